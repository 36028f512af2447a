/*
 * Turns live zones and DNS records into the form of the export file and back, and builds the body
 * that recreates a record on import. Going out, the two from() functions copy ZoneDetail and
 * DNSRecord, and nested toJson calls lead to the bytes; coming in, nested decode calls undo that.
 * Each decode must use the same keys as its toJson, or a written file would not read back.
 * importBody stands apart from this round trip: it leaves out some values and may derive "data"
 * from the content.
 */
#include "models/ZoneExport.h"

#include "models/DNSRecord.h"
#include "models/ZoneDetail.h"

#include <QRegularExpression>

ExportedDNSRecord ExportedDNSRecord::from(const DNSRecord &record)
{
    ExportedDNSRecord e;
    e.name = record.name;
    e.type = record.type;
    e.content = record.content;
    // decode requires a ttl, so a record without one still needs a number in the file.
    e.ttl = record.ttl.value_or(1);
    e.proxied = record.proxied;
    e.priority = record.priority;
    e.comment = record.comment;
    e.data = record.data;
    return e;
}

namespace {

// Reads the whole text as a decimal number, with both ends of the range included: for a max of
// 65535, "0" and "65535" pass, while "65536", "-1" and "10a" give nothing.
std::optional<qint64> boundedNumber(const QString &text, qint64 max)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok || n < 0 || n > max)
        return std::nullopt;
    return n;
}

} // namespace

std::optional<QJsonObject> ExportedDNSRecord::dataFromContent(const QString &type, const QString &content,
                                                              std::optional<qint64> priority)
{
    // Runs of spaces or tabs count as one separator, so uneven spacing cannot change the number of
    // parts.
    const QStringList parts = content.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (type == QLatin1String("SRV")) {
        // "priority weight port target"; the API may also list the priority on its own.
        QStringList numbers = parts;
        // With priority 10, "5 5060 sip.example.com" becomes the four parts 10, 5, 5060 and
        // sip.example.com. Three parts without a priority stay three and are refused below. When
        // the content has four parts its own priority is used and the parameter is ignored.
        if (parts.size() == 3 && priority)
            numbers.prepend(QString::number(*priority));
        if (numbers.size() != 4)
            return std::nullopt;
        // An SRV record holds priority, weight and port as 16-bit numbers, hence the upper bound.
        const auto prio = boundedNumber(numbers[0], 65535);
        const auto weight = boundedNumber(numbers[1], 65535);
        const auto port = boundedNumber(numbers[2], 65535);
        if (!prio || !weight || !port)
            return std::nullopt;
        return QJsonObject{{QStringLiteral("priority"), *prio},
                           {QStringLiteral("weight"), *weight},
                           {QStringLiteral("port"), *port},
                           {QStringLiteral("target"), numbers[3]}};
    }
    if (type == QLatin1String("CAA")) {
        // "flags tag value"; the value may hold spaces and is often quoted.
        static const QRegularExpression form(QStringLiteral("^\\s*(\\d+)\\s+(\\S+)\\s+(.*?)\\s*$"),
                                             QRegularExpression::DotMatchesEverythingOption);
        // Matches the raw content rather than the parts, which would lose the spacing inside the
        // value. For 0 issue "ca.example" the groups are 0, issue and "ca.example" with its
        // quotes.
        const auto match = form.match(content);
        if (!match.hasMatch())
            return std::nullopt;
        const auto flags = boundedNumber(match.captured(1), 255);
        QString value = match.captured(3);
        // The last group can match nothing, as in "0 issue " with a trailing space. This check
        // comes before the quotes go, so a quoted empty value passes and is sent as an empty
        // string.
        if (!flags || value.isEmpty())
            return std::nullopt;
        // The size check keeps a lone quote, which both starts and ends the text, from being taken
        // for a pair. Only the outer pair is removed.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        return QJsonObject{{QStringLiteral("flags"), *flags},
                           {QStringLiteral("tag"), match.captured(2)},
                           {QStringLiteral("value"), value}};
    }
    return std::nullopt;
}

QJsonObject ExportedDNSRecord::importBody() const
{
    JsonWriter w;
    w.set("name", name).set("type", type).set("content", content).set("ttl", ttl);
    // An explicit false is sent as well; for other types the value is dropped even when the file
    // has one.
    if (proxied && (type == QLatin1String("A") || type == QLatin1String("AAAA") || type == QLatin1String("CNAME")))
        w.set("proxied", *proxied);
    w.setIfPresent("priority", priority);
    if (comment && !comment->isEmpty())
        w.set("comment", *comment);
    // Kept data wins over anything read from the content. When neither gives an object the body
    // simply has no "data" key.
    if (data)
        w.set("data", *data);
    else if (const auto built = dataFromContent(type, content, priority))
        w.set("data", *built);
    return w.object();
}

ExportedDNSRecord ExportedDNSRecord::decode(const JsonReader &r)
{
    ExportedDNSRecord e;
    e.name = r.required<QString>("name");
    e.type = r.required<QString>("type");
    e.content = r.required<QString>("content");
    e.ttl = r.required<qint64>("ttl");
    e.proxied = r.optional<bool>("proxied");
    e.priority = r.optional<qint64>("priority");
    e.comment = r.optional<QString>("comment");
    // Sent again by an import: bounded as a record's data is where it is read from the API.
    if (const auto data = r.value(FieldLimits::recordData)) {
        // Without this check toObject() would turn a string or number into an empty object, and
        // importBody would send that instead of building the data from the content.
        if (!data->isObject())
            JsonValue(*data, JsonPath(r.path(), QLatin1StringView("data"))).failTypeMismatch(QStringLiteral("Dictionary"));
        e.data = data->toObject();
    }
    return e;
}

QJsonObject ExportedDNSRecord::toJson() const
{
    // Unlike importBody, this keeps a proxied value for any type and an empty comment, so the file
    // mirrors the struct.
    return JsonWriter()
        .set("name", name)
        .set("type", type)
        .set("content", content)
        .set("ttl", ttl)
        .setIfPresent("proxied", proxied)
        .setIfPresent("priority", priority)
        .setIfPresent("comment", comment)
        .setIfPresent("data", data)
        .object();
}

ExportedZone ExportedZone::from(const ZoneDetail &detail, QList<ExportedDNSRecord> records)
{
    ExportedZone z;
    z.id = detail.id;
    z.name = detail.name;
    // decode requires both status and type, so they need a text here even when the details have
    // none.
    z.status = detail.status.value_or(QStringLiteral("unknown"));
    z.type = detail.type.value_or(QStringLiteral("full"));
    z.paused = detail.paused;
    if (detail.account) {
        z.accountId = detail.account->id;
        z.accountName = detail.account->name;
    }
    z.nameServers = detail.nameServers;
    z.originalNameServers = detail.originalNameServers;
    z.dnsRecords = std::move(records);
    return z;
}

// The account is flat in the file, as "account_id" and "account_name", and either may be missing
// without the other.
ExportedZone ExportedZone::decode(const JsonReader &r)
{
    ExportedZone z;
    z.id = r.required<QString>("id");
    z.name = r.required<QString>("name");
    z.status = r.required<QString>("status");
    z.type = r.required<QString>("type");
    z.paused = r.optional<bool>("paused");
    z.accountId = r.optional<QString>("account_id");
    z.accountName = r.optional<QString>("account_name");
    z.nameServers = r.optional<QStringList>("name_servers");
    z.originalNameServers = r.optional<QStringList>("original_name_servers");
    z.dnsRecords = r.required<QList<ExportedDNSRecord>>("dns_records");
    return z;
}

QJsonObject ExportedZone::toJson() const
{
    return JsonWriter()
        .set("id", id)
        .set("name", name)
        .set("status", status)
        .set("type", type)
        .setIfPresent("paused", paused)
        .setIfPresent("account_id", accountId)
        .setIfPresent("account_name", accountName)
        .setIfPresent("name_servers", nameServers)
        .setIfPresent("original_name_servers", originalNameServers)
        .set("dns_records", dnsRecords)
        .object();
}

ZoneExportData ZoneExportData::decode(const JsonReader &r)
{
    ZoneExportData d;
    d.version = r.required<QString>("version");
    d.exportDate = r.required<QDateTime>("exportDate");
    d.zones = r.required<QList<ExportedZone>>("zones");
    return d;
}

QJsonObject ZoneExportData::toJson() const
{
    return JsonWriter().set("version", version).set("exportDate", exportDate).set("zones", zones).object();
}

// Not defaulted, because a date of 12:00:00.250 reads back as 12:00:00 and the data would then
// differ from its own file.
bool ZoneExportData::operator==(const ZoneExportData &other) const
{
    // The file keeps whole seconds in UTC, so dates compare as written.
    return version == other.version
        && JsonCoder<QDateTime>::format(exportDate) == JsonCoder<QDateTime>::format(other.exportDate)
        && zones == other.zones;
}

QByteArray ZoneExportData::toFileBytes() const
{
    return encodeJson(*this, true);
}

ZoneExportData ZoneExportData::fromFileBytes(const QByteArray &bytes)
{
    return decodeJson<ZoneExportData>(bytes);
}
