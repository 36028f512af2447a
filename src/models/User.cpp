#include "models/User.h"

#include "models/ModelHash.h"

User User::decode(const JsonReader &r)
{
    User u;
    u.id = r.required<QString>("id");
    u.email = r.required<QString>("email");
    u.username = r.optional<QString>("username");
    u.firstName = r.optional<QString>("first_name");
    u.lastName = r.optional<QString>("last_name");
    return u;
}

size_t qHash(const User &user, size_t seed)
{
    ModelHash h(seed);
    h << user.id << user.email << user.username << user.firstName << user.lastName;
    return h.value();
}
