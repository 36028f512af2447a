#pragma once

#include "models/APIResponse.h"
#include "models/JsonDecoder.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// One DNS record of a zone. Compared and hashed over all fields in this order; identified by id.
struct DNSRecord
{
    QString id;
    QString type; // "A", "AAAA", "CNAME", "MX", "TXT", ...; any text is accepted
    QString name;
    QString content;
    std::optional<qint64> ttl; // 1 means automatic
    std::optional<qint64> priority;
    // A ttl or priority the answer gave out of its range: none is kept, and none is shown as a figure.
    bool ttlUnreadable = false;
    bool priorityUnreadable = false;
    std::optional<bool> proxied;
    std::optional<bool> proxiable;
    std::optional<bool> locked;
    std::optional<QString> zoneId;
    std::optional<QString> zoneName;
    std::optional<QString> createdOn;
    std::optional<QString> modifiedOn;
    std::optional<QString> comment;
    std::optional<QStringList> tags;
    // The parts of a structured record (SRV, CAA, ...), as the API gives them, within FieldLimits::recordData.
    std::optional<QJsonObject> data;

    static constexpr const char *jsonTypeName = "DNSRecord";
    static constexpr bool listedItem = true; // an item of a listing (JsonListedRecord)
    static DNSRecord decode(const JsonReader &r);
    bool operator==(const DNSRecord &) const = default;

    // The record's priority, or an SRV's that travels only in its data.
    std::optional<qint64> priorityOrFromData() const;
};

size_t qHash(const DNSRecord &record, size_t seed = 0);

// The result of deleting a record: the deleted record's id.
struct DNSDeleteResult
{
    QString id;

    static constexpr const char *jsonTypeName = "DNSDeleteResult";
    static DNSDeleteResult decode(const JsonReader &r);
};

using DNSRecordsResponse = APIResponse<QList<DNSRecord>, ResultPresence::required, Paging::resultInfo>;
using DNSRecordResponse = APIResponse<DNSRecord>;
using DNSDeleteResponse = APIResponse<DNSDeleteResult>;
