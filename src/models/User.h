#pragma once

#include "models/APIResponse.h"
#include "models/JsonDecoder.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

// The token owner's profile.
struct User
{
    QString id;
    QString email;
    std::optional<QString> username;
    std::optional<QString> firstName;
    std::optional<QString> lastName;

    static constexpr const char *jsonTypeName = "User";
    static User decode(const JsonReader &r);
    bool operator==(const User &) const = default;
};

size_t qHash(const User &user, size_t seed = 0);

// GET /user: "result" may be absent or null.
using UserResponse = APIResponse<User, ResultPresence::optional>;
