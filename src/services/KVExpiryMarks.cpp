/*
 * Keeps a table of recent expiry writes, keyed by namespace and key name, and mirrors it to one
 * JSON setting. The constructor fills the table through reload; after that find answers from
 * memory, while put and remove change the table and then save it whole. Age is judged against the
 * time a caller passes or the time of the newest write, so no clock is read here.
 */
#include "services/KVExpiryMarks.h"

#include "platform/Defaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

KVExpiryMarks &KVExpiryMarks::shared()
{
    static KVExpiryMarks instance;
    return instance;
}

KVExpiryMarks::KVExpiryMarks()
{
    reload();
}

void KVExpiryMarks::reload()
{
    // Cleared first, so a setting that is missing or does not parse leaves an empty table.
    m_marks.clear();
    const QJsonDocument doc = QJsonDocument::fromJson(Defaults::shared().bytesValue(settingsKey));
    // A mark that does not read is left out: without it an edit reads the listing, as for any key.
    const QJsonArray array = doc.array();
    QList<std::pair<std::pair<QString, QString>, Mark>> read;
    for (const QJsonValue &value : array) {
        const QJsonObject o = value.toObject();
        const QString ns = o.value(QStringLiteral("namespace")).toString();
        const QString key = o.value(QStringLiteral("key")).toString();
        const QJsonValue at = o.value(QStringLiteral("writtenAt"));
        const QJsonArray stale = o.value(QStringLiteral("stale")).toArray();
        // Both parts of the name and a numeric time are required; a missing "removed" or
        // "anyStale" just reads as false.
        if (ns.isEmpty() || ns.size() > namespaceIdChars || key.isEmpty() || key.size() > keyChars || !at.isDouble() ||
            stale.size() > staleCount)
            continue;
        Mark mark;
        mark.writtenAt = qint64(at.toDouble());
        mark.removed = o.value(QStringLiteral("removed")).toBool();
        mark.anyStale = o.value(QStringLiteral("anyStale")).toBool();
        for (const QJsonValue &s : stale)
            mark.stale.append(qint64(s.toDouble()));
        read.append({{ns, key}, std::move(mark)});
    }
    // A file with more than the store keeps (an older or damaged one) gives its newest marks.
    std::stable_sort(read.begin(), read.end(), [](const auto &a, const auto &b) {
        return a.second.writtenAt > b.second.writtenAt;
    });
    // Newest first, so of two marks for one key the later wins: with times 500 and 900, the one
    // from 900 goes in and the other is skipped. Marks past the horizon are loaded too; find hides
    // them.
    for (auto &[key, mark] : read) {
        if (m_marks.size() >= maxCount)
            break;
        if (!m_marks.contains(key))
            m_marks.insert(key, std::move(mark));
    }
}

std::optional<KVExpiryMarks::Mark> KVExpiryMarks::find(const QString &namespaceId, const QString &key, qint64 now) const
{
    const auto it = m_marks.constFind({namespaceId, key});
    if (it == m_marks.cend())
        return std::nullopt;
    // A clock set back by more than the horizon gives no measure either: the mark is as good as gone.
    const qint64 age = now - it->writtenAt;
    // Both ends are inclusive: a mark written at 1000 is found from 400 to 1600, and not at 399 or
    // 1601.
    if (age > horizonSeconds || age < -horizonSeconds)
        return std::nullopt;
    return *it;
}

void KVExpiryMarks::put(const QString &namespaceId, const QString &key, Mark mark)
{
    // Drops from the front of the list: of 20 values the last 16 stay. reload refuses a mark with
    // a longer list, so an untrimmed one would be lost at the next start.
    if (mark.stale.size() > staleCount)
        mark.stale = mark.stale.last(staleCount);
    // Marks past the horizon of the newest write settle nothing any more.
    const qint64 writtenAt = mark.writtenAt;
    // A write at 2000 drops a mark from 1399 and keeps one from 1400. Marks dated later than this
    // write give a negative difference and stay.
    for (auto it = m_marks.begin(); it != m_marks.end();)
        it = writtenAt - it->writtenAt > horizonSeconds ? m_marks.erase(it) : std::next(it);
    // Replaces the key's earlier mark, stale list included. Nothing is merged, so the caller must
    // pass the complete mark.
    m_marks.insert({namespaceId, key}, std::move(mark));
    while (m_marks.size() > maxCount) {
        const auto oldest = std::min_element(m_marks.cbegin(), m_marks.cend(), [](const Mark &a, const Mark &b) {
            return a.writtenAt < b.writtenAt;
        });
        m_marks.erase(oldest);
    }
    save();
}

void KVExpiryMarks::remove(const QString &namespaceId, const QStringList &keys)
{
    bool removed = false;
    // The removal stands left of ||, so it runs for each key; the other way round, the first hit
    // would skip the rest.
    for (const QString &key : keys)
        removed = m_marks.remove({namespaceId, key}) || removed;
    if (removed)
        save();
}

void KVExpiryMarks::save() const
{
    QJsonArray array;
    // The hash gives no fixed order, which does no harm since reload sorts by time. The field
    // names must match the ones read there.
    for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it) {
        QJsonArray stale;
        for (const qint64 s : it->stale)
            stale.append(s);
        array.append(QJsonObject{{QStringLiteral("namespace"), it.key().first},
                                 {QStringLiteral("key"), it.key().second},
                                 {QStringLiteral("writtenAt"), it->writtenAt},
                                 {QStringLiteral("removed"), it->removed},
                                 {QStringLiteral("anyStale"), it->anyStale},
                                 {QStringLiteral("stale"), stale}});
    }
    if (array.isEmpty())
        Defaults::shared().remove(settingsKey);
    else
        Defaults::shared().setValue(settingsKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
}
