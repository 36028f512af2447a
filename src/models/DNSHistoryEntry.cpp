/*
 * Converts DNS history entries to their stored JSON form and back, and decides whether an entry
 * holds enough to be reversed. Reading is strict: fromJson() takes each field through helpers that
 * end in fail(), so one bad field rejects the whole entry with an error naming its key. Writing
 * goes through the put() overloads, which leave absent values out. The keys in toJson() and
 * fromJson() have to stay in step, and so do the action texts, which are converted in both
 * directions from one table.
 */
#include "models/DNSHistoryEntry.h"

#include "models/OwnedText.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// 2001-01-01T00:00:00Z in seconds since 1970.
constexpr qint64 referenceEpochOffset = 978307200;

// Never returns, which is why callers can use a value right after their check without an else
// branch. The message reads, for example: History entry field "date" is missing.
[[noreturn]] void fail(const QString &key, const char *why)
{
    throw DNSHistoryDecodingError(QStringLiteral("History entry field \"%1\" %2").arg(key, QLatin1String(why)).toStdString());
}

// Treats null like a missing key. The type is not checked here; that is left to the caller.
QJsonValue required(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        fail(key, "is missing");
    return v;
}

QString requiredString(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = required(o, key);
    if (!v.isString())
        fail(key, "is not a string");
    return v.toString();
}

// Only a missing key or null counts as absent. A value of another type throws instead of being
// dropped, so damaged data does not pass for an empty field.
std::optional<QString> optionalString(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        fail(key, "is not a string");
    return v.toString();
}

std::optional<qint64> optionalInt(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble())
        fail(key, "is not a number");
    const double d = v.toDouble();
    // Exactly representable range of a double, so no silent rounding.
    constexpr double limit = 9007199254740992.0; // 2^53
    // 300 passes, 300.5 fails the comparison with its truncated value, and 1e300 fails the range
    // test. The cast below relies on these tests, since converting a double outside the range of
    // qint64 is undefined.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -limit || d > limit)
        fail(key, "is not an integer");
    return qint64(d);
}

std::optional<bool> optionalBool(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    // The numbers 0 and 1 are not taken as booleans.
    if (!v.isBool())
        fail(key, "is not a boolean");
    return v.toBool();
}

void put(QJsonObject &o, const QString &key, const std::optional<QString> &v)
{
    if (v)
        o.insert(key, *v);
}
void put(QJsonObject &o, const QString &key, const std::optional<qint64> &v)
{
    if (v)
        o.insert(key, *v);
}
void put(QJsonObject &o, const QString &key, const std::optional<bool> &v)
{
    if (v)
        o.insert(key, *v);
}

} // namespace

// These texts are part of the stored format: changing one would make entries already stored with
// it fail to decode.
QString dnsHistoryActionRawValue(DNSHistoryAction action)
{
    switch (action) {
    case DNSHistoryAction::added: return QStringLiteral("Added");
    case DNSHistoryAction::edited: return QStringLiteral("Edited");
    case DNSHistoryAction::deleted: return QStringLiteral("Deleted");
    }
    return {};
}

std::optional<DNSHistoryAction> dnsHistoryActionFromRawValue(const QString &raw)
{
    // Searching the forward mapping keeps both directions in agreement. The match is exact, so
    // "added" finds nothing.
    for (DNSHistoryAction a : allDNSHistoryActions())
        if (dnsHistoryActionRawValue(a) == raw)
            return a;
    return std::nullopt;
}

QList<DNSHistoryAction> allDNSHistoryActions()
{
    // The reverse lookup walks this list: an action left out of it could be written but not read
    // back.
    return {DNSHistoryAction::added, DNSHistoryAction::edited, DNSHistoryAction::deleted};
}

DNSHistoryEntry DNSHistoryEntry::make(const QString &zoneName, const QString &zoneId, DNSHistoryAction action,
                                      const QString &recordType, const QString &recordName, const QDateTime &date)
{
    DNSHistoryEntry e;
    e.id = QUuid::createUuid();
    // Kept in UTC, as fromReferenceSeconds() returns it, so new and reread entries agree.
    e.date = date.toUTC();
    e.zoneName = zoneName;
    e.zoneId = zoneId;
    e.action = action;
    e.recordType = recordType;
    e.recordName = recordName;
    return e;
}

namespace {

// Cloudflare proxies only these types, so for others an earlier proxied flag is nothing to
// restore.
bool isProxiableType(const QString &recordType)
{
    return recordType == QLatin1String("A") || recordType == QLatin1String("AAAA")
        || recordType == QLatin1String("CNAME");
}

} // namespace

bool DNSHistoryEntry::supportsReliableRollback() const
{
    if (cut)
        return false; // what it names is no longer whole: sending it would name something else
    // Each action needs something different. A deleted record is created again, so it needs its
    // type and old value but no id; an added one is deleted by its id; an edited one needs the id
    // and an earlier value. An edit that kept only oldProxied qualifies for an A record but not
    // for TXT. The unconfirmed and closed flags are not looked at here, so callers have to check
    // them separately.
    switch (action) {
    case DNSHistoryAction::deleted: return !recordType.isEmpty() && oldValue.has_value();
    case DNSHistoryAction::added: return recordId.has_value();
    case DNSHistoryAction::edited:
        // Without a captured earlier value there is nothing to restore.
        return recordId.has_value() && (oldValue.has_value() || oldTTL.has_value() ||
                                        (oldProxied.has_value() && isProxiableType(recordType)));
    }
    return false;
}

QString DNSHistoryEntry::idString() const
{
    return uuidString(id);
}

QString DNSHistoryEntry::uuidString(const QUuid &uuid)
{
    // QUuid writes lower-case digits, while the stored form is upper case.
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> DNSHistoryEntry::parseUuid(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    // QUuid::fromString also accepts braces and answers malformed text with a null UUID instead of
    // an error, so the form is checked first.
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

double DNSHistoryEntry::toReferenceSeconds(const QDateTime &date)
{
    // 2001-01-01T00:00:01.500Z is 978307201500 ms since 1970, which gives 978307201.5 - 978307200
    // = 1.5. Earlier dates come out negative.
    return double(date.toMSecsSinceEpoch()) / 1000.0 - double(referenceEpochOffset);
}

QDateTime DNSHistoryEntry::fromReferenceSeconds(double seconds)
{
    // Rounded, not truncated: doubles of this size are about 0.0000001 s apart, so the product can
    // land just under a whole millisecond, and truncating would lose it.
    const qint64 ms = std::llround((seconds + double(referenceEpochOffset)) * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QJsonObject DNSHistoryEntry::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), idString());
    o.insert(QStringLiteral("date"), toReferenceSeconds(date));
    o.insert(QStringLiteral("zoneName"), zoneName);
    o.insert(QStringLiteral("zoneId"), zoneId);
    o.insert(QStringLiteral("action"), dnsHistoryActionRawValue(action));
    o.insert(QStringLiteral("recordType"), recordType);
    o.insert(QStringLiteral("recordName"), recordName);
    put(o, QStringLiteral("oldValue"), oldValue);
    put(o, QStringLiteral("newValue"), newValue);
    put(o, QStringLiteral("comment"), comment);
    put(o, QStringLiteral("recordId"), recordId);
    put(o, QStringLiteral("oldTTL"), oldTTL);
    put(o, QStringLiteral("newTTL"), newTTL);
    put(o, QStringLiteral("oldProxied"), oldProxied);
    put(o, QStringLiteral("newProxied"), newProxied);
    put(o, QStringLiteral("batchId"), batchId);
    put(o, QStringLiteral("priority"), priority);
    if (reversesEntryId)
        o.insert(QStringLiteral("reversesEntryId"), uuidString(*reversesEntryId));
    // Left out when false, so a confirmed entry is stored as before.
    if (unconfirmed)
        o.insert(QStringLiteral("unconfirmed"), true);
    // Like unconfirmed, these flags are written only when true; fromJson() reads a missing one as
    // false.
    if (unread)
        o.insert(QStringLiteral("unread"), true);
    if (closed)
        o.insert(QStringLiteral("closed"), true);
    if (cut)
        o.insert(QStringLiteral("cut"), true);
    if (sent)
        o.insert(QStringLiteral("sent"), *sent);
    // An empty list is still written, as [], because knowing that no record existed before the add
    // differs from having no list.
    if (before)
        o.insert(QStringLiteral("before"), QJsonArray::fromStringList(*before));
    put(o, QStringLiteral("waitingWhy"), waitingWhy);
    return o;
}

// Nothing partial is returned: the first bad field throws. Keys not read here are ignored and so
// are gone once the entry is written again.
DNSHistoryEntry DNSHistoryEntry::fromJson(const QJsonObject &o)
{
    DNSHistoryEntry e;
    const QString idText = requiredString(o, QStringLiteral("id"));
    const auto id = parseUuid(idText);
    if (!id)
        fail(QStringLiteral("id"), "is not a UUID");
    e.id = *id;

    const QJsonValue date = required(o, QStringLiteral("date"));
    if (!date.isDouble() || !std::isfinite(date.toDouble()))
        fail(QStringLiteral("date"), "is not a number");
    e.date = fromReferenceSeconds(date.toDouble());

    e.zoneName = requiredString(o, QStringLiteral("zoneName"));
    e.zoneId = requiredString(o, QStringLiteral("zoneId"));
    const auto action = dnsHistoryActionFromRawValue(requiredString(o, QStringLiteral("action")));
    if (!action)
        fail(QStringLiteral("action"), "is not a known action");
    e.action = *action;
    e.recordType = requiredString(o, QStringLiteral("recordType"));
    e.recordName = requiredString(o, QStringLiteral("recordName"));

    e.oldValue = optionalString(o, QStringLiteral("oldValue"));
    e.newValue = optionalString(o, QStringLiteral("newValue"));
    e.comment = optionalString(o, QStringLiteral("comment"));
    e.recordId = optionalString(o, QStringLiteral("recordId"));
    e.oldTTL = optionalInt(o, QStringLiteral("oldTTL"));
    e.newTTL = optionalInt(o, QStringLiteral("newTTL"));
    e.oldProxied = optionalBool(o, QStringLiteral("oldProxied"));
    e.newProxied = optionalBool(o, QStringLiteral("newProxied"));
    e.batchId = optionalString(o, QStringLiteral("batchId"));
    e.priority = optionalInt(o, QStringLiteral("priority"));
    // The link may be absent, but one that is present and malformed rejects the entry rather than
    // being dropped.
    if (const auto link = optionalString(o, QStringLiteral("reversesEntryId"))) {
        const auto linked = parseUuid(*link);
        if (!linked)
            fail(QStringLiteral("reversesEntryId"), "is not a UUID");
        e.reversesEntryId = *linked;
    }
    // Entries stored before these fields existed carry neither: confirmed.
    e.unconfirmed = optionalBool(o, QStringLiteral("unconfirmed")).value_or(false);
    e.unread = optionalBool(o, QStringLiteral("unread")).value_or(false);
    e.closed = optionalBool(o, QStringLiteral("closed")).value_or(false);
    e.cut = optionalBool(o, QStringLiteral("cut")).value_or(false);
    const QJsonValue sent = o.value(QStringLiteral("sent"));
    // An empty object still counts as present; only a missing key or null leaves sent unset.
    if (sent.isObject())
        e.sent = sent.toObject();
    else if (!sent.isUndefined() && !sent.isNull())
        fail(QStringLiteral("sent"), "is not an object");
    const QJsonValue before = o.value(QStringLiteral("before"));
    if (before.isArray()) {
        QStringList ids;
        for (const QJsonValue &id : before.toArray()) {
            if (!id.isString())
                fail(QStringLiteral("before"), "is not a list of texts");
            ids << id.toString();
        }
        // Set even when the array was empty, which keeps the distinction toJson() writes.
        e.before = ids;
    } else if (!before.isUndefined() && !before.isNull()) {
        fail(QStringLiteral("before"), "is not a list of texts");
    }
    e.waitingWhy = optionalString(o, QStringLiteral("waitingWhy"));
    return e;
}

// Call this after the fields are filled in: QString shares its characters on assignment, so a text
// assigned later would again share memory with its source.
void DNSHistoryEntry::ownTexts()
{
    ownCharacters(zoneName);
    ownCharacters(zoneId);
    ownCharacters(recordType);
    ownCharacters(recordName);
    ownCharacters(oldValue);
    ownCharacters(newValue);
    ownCharacters(comment);
    ownCharacters(recordId);
    ownCharacters(batchId);
}
