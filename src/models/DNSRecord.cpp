#include "models/DNSRecord.h"

#include "models/ModelHash.h"

DNSRecord DNSRecord::decode(const JsonReader &r)
{
    DNSRecord d;
    d.id = r.required<QString>("id");
    d.type = r.required<QString>("type");
    d.name = r.required<QString>("name");
    d.content = r.required<QString>("content");
    d.ttl = r.optional<qint64>("ttl");
    d.priority = r.optional<qint64>("priority");
    d.proxied = r.optional<bool>("proxied");
    d.proxiable = r.optional<bool>("proxiable");
    d.locked = r.optional<bool>("locked");
    d.zoneId = r.optional<QString>("zone_id");
    d.zoneName = r.optional<QString>("zone_name");
    d.createdOn = r.optional<QString>("created_on");
    d.modifiedOn = r.optional<QString>("modified_on");
    d.comment = r.optional<QString>("comment");
    d.tags = r.optional<QStringList>("tags");
    d.data = r.optional<QJsonObject>("data");
    return d;
}

std::optional<qint64> DNSRecord::priorityOrFromData() const
{
    if (priority)
        return priority;
    if (data && data->value(QStringLiteral("priority")).isDouble())
        return data->value(QStringLiteral("priority")).toInteger();
    return std::nullopt;
}

size_t qHash(const DNSRecord &d, size_t seed)
{
    ModelHash h(seed);
    h << d.id << d.type << d.name << d.content << d.ttl << d.priority << d.proxied << d.proxiable << d.locked
      << d.zoneId << d.zoneName << d.createdOn << d.modifiedOn << d.comment << d.tags << d.data;
    return h.value();
}

DNSDeleteResult DNSDeleteResult::decode(const JsonReader &r)
{
    return {r.required<QString>("id")};
}
