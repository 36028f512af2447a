#pragma once

#include "models/JsonDecoder.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct DNSRecord;
struct ZoneDetail;

// One DNS record in a zone export file.
struct ExportedDNSRecord
{
    QString name;
    QString type;
    QString content;
    qint64 ttl = 1; // 1 = automatic
    std::optional<bool> proxied;
    std::optional<qint64> priority;
    std::optional<QString> comment;
    // The record's parts for types the API creates from "data" only (SRV, CAA, ...). Files written before
    // it was kept have none; the import then builds it from the content where the form is known.
    std::optional<QJsonObject> data;

    // name, type, content copied; ttl or 1 when the record has none; proxied, priority, comment, data as
    // they are.
    static ExportedDNSRecord from(const DNSRecord &record);

    // The body that recreates this record on import: "name", "type", "content", "ttl" always; "proxied"
    // only for types exactly "A", "AAAA" or "CNAME"; "priority" when present; "comment" when not empty;
    // "data" when kept, or built from the content of an SRV ("priority weight port target") or CAA
    // ("flags tag value") record.
    QJsonObject importBody() const;

    // The "data" of an SRV or CAA record read from its content; nothing for other types or another form.
    static std::optional<QJsonObject> dataFromContent(const QString &type, const QString &content,
                                                      std::optional<qint64> priority = std::nullopt);

    static constexpr const char *jsonTypeName = "ExportedDNSRecord";
    static ExportedDNSRecord decode(const JsonReader &r);
    QJsonObject toJson() const;
    bool operator==(const ExportedDNSRecord &) const = default;
};

// One zone in a zone export file.
struct ExportedZone
{
    QString id;
    QString name;
    QString status;
    QString type;
    std::optional<bool> paused;
    std::optional<QString> accountId;
    std::optional<QString> accountName;
    std::optional<QStringList> nameServers;
    std::optional<QStringList> originalNameServers;
    QList<ExportedDNSRecord> dnsRecords;

    // From a zone's details and its exported records: status "unknown" and type "full" when the details
    // carry none; account id and name from the details' account.
    static ExportedZone from(const ZoneDetail &detail, QList<ExportedDNSRecord> records);

    static constexpr const char *jsonTypeName = "ExportedZone";
    static ExportedZone decode(const JsonReader &r);
    QJsonObject toJson() const;
    bool operator==(const ExportedZone &) const = default;
};

// The whole zone export file: {"version", "exportDate", "zones"}.
struct ZoneExportData
{
    QString version = QStringLiteral("1.0");
    QDateTime exportDate; // ISO 8601 in UTC with whole seconds in the file
    QList<ExportedZone> zones;

    static constexpr const char *jsonTypeName = "ZoneExportData";
    static ZoneExportData decode(const JsonReader &r);
    QJsonObject toJson() const;
    bool operator==(const ZoneExportData &other) const;

    // The file as written: UTF-8, indented, keys sorted; absent optional values leave their key out.
    QByteArray toFileBytes() const;
    // Strict reading of a file; throws DecodingError (nothing of a bad file is used).
    static ZoneExportData fromFileBytes(const QByteArray &bytes);
};
