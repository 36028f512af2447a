/*
 * Reads, writes and hashes a listed zone, whose three fields are all required.
 */
#include "models/Zone.h"

#include "models/ModelHash.h"

Zone Zone::decode(const JsonReader &r)
{
    Zone z;
    z.id = r.text(FieldLimits::zoneId);
    z.name = r.text(FieldLimits::zoneNameField);
    z.status = r.text(FieldLimits::zoneStatus);
    return z;
}

QJsonObject Zone::toJson() const
{
    return JsonWriter().set("id", id).set("name", name).set("status", status).object();
}

size_t qHash(const Zone &zone, size_t seed)
{
    ModelHash h(seed);
    // The same three fields as in ==, so equal zones hash alike.
    h << zone.id << zone.name << zone.status;
    return h.value();
}
