#include "models/DNSRecord.h"

#include "models/ModelHash.h"

DNSRecord DNSRecord::decode(const JsonReader &r)
{
    DNSRecord d;
    d.id = r.text(FieldLimits::recordId);
    d.type = r.text(FieldLimits::recordTypeField);
    d.name = r.text(FieldLimits::recordNameField);
    d.content = r.text(FieldLimits::recordContentField);
    d.ttl = r.optional<qint64>("ttl");
    d.priority = r.optional<qint64>("priority");
    d.proxied = r.optional<bool>("proxied");
    d.proxiable = r.optional<bool>("proxiable");
    d.locked = r.optional<bool>("locked");
    d.zoneId = r.optionalText(FieldLimits::recordZoneId);
    d.zoneName = r.optionalText(FieldLimits::recordZoneName);
    d.createdOn = r.optionalText(FieldLimits::recordCreatedOn);
    d.modifiedOn = r.optionalText(FieldLimits::recordModifiedOn);
    d.comment = r.optionalText(FieldLimits::recordCommentField);
    d.tags = r.optionalTexts(FieldLimits::recordTags);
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
    return {r.text(FieldLimits::deletedRecordId)};
}
