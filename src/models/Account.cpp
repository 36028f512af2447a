#include "models/Account.h"

#include "models/ModelHash.h"

Account Account::decode(const JsonReader &r)
{
    Account a;
    a.id = r.required<QString>("id");
    a.name = r.required<QString>("name");
    a.type = r.required<QString>("type");
    a.status = r.optional<QString>("status");
    return a;
}

size_t qHash(const Account &account, size_t seed)
{
    ModelHash h(seed);
    h << account.id << account.name << account.type << account.status;
    return h.value();
}
