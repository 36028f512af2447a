/*
 * Reads and hashes the token owner's profile; id and email are required, the three names optional.
 */
#include "models/User.h"

#include "models/ModelHash.h"

User User::decode(const JsonReader &r)
{
    User u;
    u.id = r.text(FieldLimits::userId);
    u.email = r.text(FieldLimits::userEmail);
    u.username = r.optionalText(FieldLimits::userUsername);
    u.firstName = r.optionalText(FieldLimits::userFirstName);
    u.lastName = r.optionalText(FieldLimits::userLastName);
    return u;
}

size_t qHash(const User &user, size_t seed)
{
    ModelHash h(seed);
    // Takes the same five fields that == compares, so equal users hash alike.
    h << user.id << user.email << user.username << user.firstName << user.lastName;
    return h.value();
}
