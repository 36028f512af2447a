#pragma once

#include "models/APIResponse.h"
#include "models/JsonDecoder.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

// An account the token can reach.
struct Account
{
    QString id;
    QString name;
    QString type;
    std::optional<QString> status;

    static constexpr const char *jsonTypeName = "Account";
    static constexpr bool listedItem = true; // an item of a listing (JsonListedRecord)
    static Account decode(const JsonReader &r);
    bool operator==(const Account &) const = default;
};

size_t qHash(const Account &account, size_t seed = 0);

using AccountsResponse = APIResponse<QList<Account>>;
