/*
 * Remembers, per zone id, digests of the tokens that read the zone, and tells whether a given
 * token is among them. The marks live in m_reached; store() writes those whose zones have History
 * entries, and runs after a new mark, after a reload and whenever the entries change. Comparing
 * with m_stored keeps these calls from writing the same bytes again.
 */
#include "services/ZoneReach.h"

#include "platform/Defaults.h"
#include "services/DNSHistoryService.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QByteArray digestOf(const QString &token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex();
}

} // namespace

ZoneReach &ZoneReach::shared()
{
    static ZoneReach reach;
    return reach;
}

ZoneReach::ZoneReach()
{
    reload();
    // An entry recorded in a zone read this run keeps that zone's marks for later runs.
    connect(&DNSHistoryService::shared(), &DNSHistoryService::entriesChanged, this, &ZoneReach::store);
}

void ZoneReach::reload()
{
    m_reached.clear();
    m_stored = Defaults::shared().bytesValue(key);
    // Bytes that do not parse give an empty object, and store() below then removes the key.
    const QJsonObject stored = QJsonDocument::fromJson(m_stored).object();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        QList<QByteArray> digests;
        for (const QJsonValue &digest : it.value().toArray())
            if (digest.isString() && digests.size() < tokensPerZone)
                digests << digest.toString().toLatin1();
        if (!digests.isEmpty())
            m_reached.insert(it.key(), digests);
    }
    // Those of zones History no longer holds entries of are dropped.
    store();
}

void ZoneReach::noteRead(const QString &zoneId, const QString &token)
{
    QList<QByteArray> &digests = m_reached[zoneId];
    const QByteArray digest = digestOf(token);
    // A known token keeps its place: the order is that of first reads, not of latest use.
    if (digests.contains(digest))
        return;
    // With digests a, b, c, d held, a fifth, e, leaves b, c, d, e.
    if (digests.size() >= tokensPerZone)
        digests.removeFirst();
    digests << digest;
    store();
}

bool ZoneReach::reached(const QString &zoneId, const QString &token) const
{
    const auto it = m_reached.constFind(zoneId);
    return it != m_reached.constEnd() && it->contains(digestOf(token));
}

void ZoneReach::store()
{
    QSet<QString> held;
    for (const DNSHistoryEntry &entry : DNSHistoryService::shared().entries())
        held.insert(entry.zoneId);
    QJsonObject kept;
    for (auto it = m_reached.constBegin(); it != m_reached.constEnd(); ++it) {
        if (!held.contains(it.key()))
            continue; // kept for the run only
        QJsonArray digests;
        for (const QByteArray &digest : it.value())
            digests << QString::fromLatin1(digest);
        kept.insert(it.key(), digests);
    }
    const QByteArray bytes = kept.isEmpty() ? QByteArray() : QJsonDocument(kept).toJson(QJsonDocument::Compact);
    // QJsonObject keeps its keys sorted, so equal marks give equal bytes whatever order the hash
    // walks in.
    if (bytes == m_stored)
        return;
    // m_stored follows only when the call reports success; otherwise the bytes still differ and
    // the next store() tries again.
    if (bytes.isEmpty() ? Defaults::shared().remove(key) : Defaults::shared().setValue(key, bytes))
        m_stored = bytes;
}
