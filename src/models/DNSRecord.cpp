/*
 * Builds a DNSRecord from one JSON object, finds the priority it carries, and hashes it. Decoding
 * fills a local record field by field, mostly against entries of FieldLimits. A ttl or priority
 * that can't be used leaves a flag beside its value, and the flags are hashed with the rest.
 */
#include "models/DNSRecord.h"

#include "models/ModelHash.h"

#include <cmath>

DNSRecord DNSRecord::decode(const JsonReader &r)
{
    DNSRecord d;
    d.id = r.text(FieldLimits::recordId);
    d.type = r.text(FieldLimits::recordTypeField);
    d.name = r.text(FieldLimits::recordNameField);
    d.content = r.text(FieldLimits::recordContentField);
    // The flag tells an unusable ttl from an absent one, which an empty optional alone could not.
    d.ttl = r.number(FieldLimits::recordTtl, &d.ttlUnreadable);
    d.priority = r.number(FieldLimits::recordPriority, &d.priorityUnreadable);
    d.proxied = r.optional<bool>("proxied");
    d.proxiable = r.optional<bool>("proxiable");
    d.locked = r.optional<bool>("locked");
    d.zoneId = r.optionalText(FieldLimits::recordZoneId);
    d.zoneName = r.optionalText(FieldLimits::recordZoneName);
    d.createdOn = r.optionalText(FieldLimits::recordCreatedOn);
    d.modifiedOn = r.optionalText(FieldLimits::recordModifiedOn);
    d.comment = r.optionalText(FieldLimits::recordCommentField);
    d.tags = r.optionalTexts(FieldLimits::recordTags, FieldLimits::recordTagList);
    if (const auto data = r.value(FieldLimits::recordData)) {
        // toObject() gives an empty object for any other type, so a wrong type is refused before
        // it.
        if (!data->isObject())
            JsonValue(*data, JsonPath(r.path(), QLatin1StringView("data"))).failTypeMismatch(QStringLiteral("Dictionary"));
        d.data = data->toObject();
    }
    return d;
}

std::optional<qint64> DNSRecord::priorityOrFromData() const
{
    if (priority)
        return priority;
    if (!data)
        return std::nullopt;
    // Only a priority within its range: one that is not is never shown nor sent back.
    const QJsonValue value = data->value(QStringLiteral("priority"));
    // 10 passes, 10.5 fails the whole-number test and 70000 the range. Both tests come before the
    // cast, so the double fits a qint64.
    const double d = value.toDouble(-1);
    if (value.isDouble() && std::trunc(d) == d && d >= double(FieldLimits::recordPriority.least)
        && d <= double(FieldLimits::recordPriority.most))
        return qint64(d);
    return std::nullopt;
}

size_t qHash(const DNSRecord &d, size_t seed)
{
    // Equality compares these same fields, so equal records feed the same values and hash alike.
    ModelHash h(seed);
    h << d.id << d.type << d.name << d.content << d.ttl << d.priority << d.ttlUnreadable << d.priorityUnreadable << d.proxied << d.proxiable << d.locked
      << d.zoneId << d.zoneName << d.createdOn << d.modifiedOn << d.comment << d.tags << d.data;
    return h.value();
}

DNSDeleteResult DNSDeleteResult::decode(const JsonReader &r)
{
    return {r.text(FieldLimits::deletedRecordId)};
}
