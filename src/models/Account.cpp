/*
 * Reads an account with a limit for each field, and hashes the same four fields that operator==
 * compares, so equal accounts hash alike.
 */
#include "models/Account.h"

#include "models/ModelHash.h"

Account Account::decode(const JsonReader &r)
{
    Account a;
    a.id = r.text(FieldLimits::accountId);
    a.name = r.text(FieldLimits::accountName);
    a.type = r.text(FieldLimits::accountType);
    a.status = r.optionalText(FieldLimits::accountStatus);
    return a;
}

size_t qHash(const Account &account, size_t seed)
{
    ModelHash h(seed);
    h << account.id << account.name << account.type << account.status;
    return h.value();
}
