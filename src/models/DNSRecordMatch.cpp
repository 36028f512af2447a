/*
 * Compares a stored DNS record with the JSON object a change sent, after bringing both sides to
 * one spelling. The checks build on each other: holdsEvery starts with holdsIdentity, which starts
 * with sameTypeAndName, and each returns false at the first difference. Hosts and names go through
 * storedHost and storedName on both sides. heldValues goes the other way and writes a record's
 * values in the shape of a sent object, which the same checks can read. No state is kept between
 * calls.
 */
#include "models/DNSRecordMatch.h"

#include "models/ZoneExport.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QSet>
#include <QStringList>
#include <QUrl>

namespace DNSRecordMatch {

namespace {

// The keys looked up in a sent object and written by heldValues, shared so that both spell them
// alike.
const QString typeKey = QStringLiteral("type");
const QString nameKey = QStringLiteral("name");
const QString contentKey = QStringLiteral("content");
const QString dataKey = QStringLiteral("data");
const QString ttlKey = QStringLiteral("ttl");
const QString proxiedKey = QStringLiteral("proxied");
const QString priorityKey = QStringLiteral("priority");
const QString commentKey = QStringLiteral("comment");
const QString tagsKey = QStringLiteral("tags");

bool isAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() > 0x7f)
            return false;
    return true;
}

bool isType(const QString &type, const char *wanted)
{
    return type.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
}

// Types whose content is a host name.
bool hasHostContent(const QString &type)
{
    return isType(type, "CNAME") || isType(type, "MX") || isType(type, "NS") || isType(type, "PTR") ||
           isType(type, "DNAME");
}

bool sameContent(const QString &type, const QString &stored, const QString &sent)
{
    // Equal text settles it for every type. A type not handled below, such as TXT, has no other
    // way to match.
    if (stored == sent)
        return true;
    if (isType(type, "A") || isType(type, "AAAA")) {
        const QHostAddress a(stored);
        const QHostAddress b(sent);
        // Text that is no address parses to a null QHostAddress, and two nulls would compare
        // equal, so null is ruled out first. 2001:DB8:0:0:0:0:0:1 and 2001:db8::1 are the same
        // address here.
        return !a.isNull() && a == b;
    }
    if (hasHostContent(type))
        return storedHost(stored) == storedHost(sent);
    return false;
}

// The record's data as listed, or read from its content where a listing left it out.
QJsonObject dataOf(const DNSRecord &record)
{
    if (record.data)
        return *record.data;
    // Content that can't be read as data gives an empty object, in which every field sent is then
    // missing.
    return ExportedDNSRecord::dataFromContent(record.type, record.content, record.priority).value_or(QJsonObject());
}

bool sameData(const DNSRecord &record, const QJsonObject &sent)
{
    const QJsonObject held = dataOf(record);
    // Walks the sent fields, so a field the record holds beyond them makes no difference.
    for (auto it = sent.begin(); it != sent.end(); ++it) {
        const QJsonValue want = it.value();
        const QJsonValue have = held.value(it.key());
        // A target is a host name: "SIP.Example.com." sent matches "sip.example.com" held.
        if (it.key() == QLatin1String("target") && want.isString()) {
            if (!have.isString() || storedHost(have.toString()) != storedHost(want.toString()))
                return false;
        } else if (it.key() == QLatin1String("tag") && want.isString()) {
            // CAA tags are case-insensitive (RFC 8659).
            if (!have.isString() || have.toString().compare(want.toString(), Qt::CaseInsensitive) != 0)
                return false;
        } else if (want.isDouble()) {
            if (!have.isDouble() || have.toDouble() != want.toDouble())
                return false;
        } else if (have != want) {
            // A key the record lacks reads as Undefined, which differs even from a sent null.
            return false;
        }
    }
    return true;
}

} // namespace

QString storedHost(const QString &host)
{
    QString name = host.trimmed();
    while (name.endsWith(QLatin1Char('.')))
        name = name.chopped(1).trimmed(); // "www ." and "www" are one name, however often it is stored
    QStringList labels = name.split(QLatin1Char('.'));
    for (QString &label : labels) {
        if (isAscii(label)) {
            label = label.toLower();
            continue;
        }
        // toAce gives an empty result for a label it can't convert. The label is then kept in
        // lower case, so that it doesn't vanish from the name.
        const QByteArray ace = QUrl::toAce(label);
        label = ace.isEmpty() ? label.toLower() : QString::fromLatin1(ace);
    }
    return labels.join(QLatin1Char('.'));
}

QString storedName(const QString &name, const QString &zoneName)
{
    const QString zone = storedHost(zoneName);
    QString given = storedHost(name);
    // Tested after storedHost, so a lone "." has already become empty and also means the apex.
    if (given.isEmpty() || given == QLatin1String("@"))
        return zone;
    if (given.endsWith(QLatin1String(".@")))
        given.chop(2);
    if (zone.isEmpty() || given == zone || given.endsWith(QLatin1Char('.') + zone))
        return given;
    return given + QLatin1Char('.') + zone;
}

bool sameTypeAndName(const DNSRecord &record, const QJsonObject &sent, const QString &zoneName)
{
    const QString type = sent.value(typeKey).toString();
    if (!type.isEmpty() && record.type.compare(type, Qt::CaseInsensitive) != 0)
        return false;
    if (sent.contains(nameKey) &&
        storedName(record.name, zoneName) != storedName(sent.value(nameKey).toString(), zoneName))
        return false;
    return true;
}

bool holdsIdentity(const DNSRecord &record, const QJsonObject &sent, const QString &zoneName)
{
    if (!sameTypeAndName(record, sent, zoneName))
        return false;
    // The API builds an SRV's or CAA's content from its data: what was typed as content is not kept.
    if (sent.value(dataKey).isObject())
        return sameData(record, sent.value(dataKey).toObject());
    // The record's type picks the comparison because `sent` may name none. If it names one,
    // sameTypeAndName has already matched it.
    if (sent.contains(contentKey) && !sameContent(record.type, record.content, sent.value(contentKey).toString()))
        return false;
    return true;
}

bool holdsEvery(const DNSRecord &record, const QJsonObject &sent, const QString &zoneName)
{
    if (!holdsIdentity(record, sent, zoneName))
        return false;
    // A record that gives no proxied value counts as not proxied.
    const QJsonValue proxied = sent.value(proxiedKey);
    if (proxied.isBool() && record.proxied.value_or(false) != proxied.toBool())
        return false;
    const QJsonValue ttl = sent.value(ttlKey);
    if (ttl.isDouble()) {
        // A proxied record's TTL is automatic, whatever was sent.
        const bool proxiedAfter = proxied.isBool() ? proxied.toBool() : record.proxied.value_or(false);
        // The proxied state sent goes before the one held: a ttl of 300 sent with proxied true
        // expects 1, and with proxied false expects 300.
        const qint64 stored = proxiedAfter ? 1 : ttl.toInteger();
        if (!record.ttl || *record.ttl != stored)
            return false;
    }
    const QJsonValue priority = sent.value(priorityKey);
    // An empty optional differs from any number, so a record without a usable priority fails when
    // one was sent.
    if (priority.isDouble() && record.priorityOrFromData() != priority.toInteger())
        return false;
    if (sent.contains(commentKey)) {
        // An empty comment (or null) takes it away.
        const QString comment = sent.value(commentKey).toString();
        if (record.comment.value_or(QString()) != comment)
            return false;
    }
    const QJsonValue tags = sent.value(tagsKey);
    // A null asks for no tags, as an empty list does. A missing key is Undefined, neither array
    // nor null, and leaves the tags unchecked.
    if (tags.isArray() || tags.isNull()) {
        QSet<QString> wanted;
        for (const QJsonValue &tag : tags.toArray())
            wanted.insert(tag.toString());
        const QStringList held = record.tags.value_or(QStringList());
        // Compared as sets, so order and repeats don't count: a, b, a equals b, a.
        if (QSet<QString>(held.begin(), held.end()) != wanted)
            return false;
    }
    return true;
}

// Each field is written under the condition that `sent` names it, with absent values spelled as
// holdsEvery reads them: proxied as false, a comment as empty text, tags as an empty list.
QJsonObject heldValues(const DNSRecord &record, const QJsonObject &sent)
{
    QJsonObject held;
    if (sent.contains(typeKey))
        held.insert(typeKey, record.type);
    if (sent.contains(nameKey))
        held.insert(nameKey, record.name);
    if (sent.contains(contentKey) || sent.contains(dataKey)) {
        held.insert(contentKey, record.content);
        if (sent.value(dataKey).isObject()) {
            // Only the fields sent are compared, as the record held them.
            const QJsonObject data = dataOf(record);
            QJsonObject fields;
            const QJsonObject sentData = sent.value(dataKey).toObject();
            // A field the record lacks reads as Undefined, and inserting that into a QJsonObject
            // adds no key, so it is left out of the result.
            for (auto it = sentData.begin(); it != sentData.end(); ++it)
                fields.insert(it.key(), data.value(it.key()));
            held.insert(dataKey, fields);
        }
    }
    // Without a ttl there is no figure to give, so the key is left out and a later comparison
    // doesn't ask for it.
    if (sent.contains(ttlKey) && record.ttl)
        held.insert(ttlKey, *record.ttl);
    if (sent.contains(proxiedKey))
        held.insert(proxiedKey, record.proxied.value_or(false));
    if (sent.contains(priorityKey)) {
        if (const auto priority = record.priorityOrFromData())
            held.insert(priorityKey, *priority);
    }
    if (sent.contains(commentKey))
        held.insert(commentKey, record.comment.value_or(QString()));
    if (sent.contains(tagsKey))
        held.insert(tagsKey, QJsonArray::fromStringList(record.tags.value_or(QStringList())));
    return held;
}

} // namespace DNSRecordMatch
