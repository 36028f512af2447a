#pragma once

#include "models/DNSHistoryEntry.h"

#include <QList>
#include <QObject>
#include <QString>

// The app-wide log of DNS changes made through the app, newest first, capped at `maxCount` entries
// and written to the defaults after every append. Every DNS writer appends through record():
//
//     auto entry = DNSHistoryEntry::make(zoneName, zoneId, DNSHistoryAction::edited, type, name);
//     entry.oldValue = before.content; entry.newValue = after.content; entry.recordId = before.id;
//     entry.oldTTL = before.ttl; entry.newTTL = after.ttl; entry.oldProxied = before.proxied; ...
//     entry.priority = before.priority;   // deleted and edited MX/SRV records
//     entry.batchId = runBatchId;   // bulk and automation runs: one id per run, e.g. QUuid text
//     DNSHistoryService::shared().record(entry);
class DNSHistoryService : public QObject
{
    Q_OBJECT
public:
    static DNSHistoryService &shared();

    static inline const QString key = QStringLiteral("com.larkspan.dnsHistory");
    // Where an unreadable stored value is copied before the first write replaces it.
    static inline const QString corruptKey = QStringLiteral("com.larkspan.dnsHistory.corrupt");
    static constexpr int maxCount = 1000;

    const QList<DNSHistoryEntry> &entries() const { return m_entries; }
    // The entries of one bulk or automation run, newest first.
    QList<DNSHistoryEntry> entries(const QString &batchId) const;
    std::optional<DNSHistoryEntry> entry(const QUuid &id) const;
    // True when a later rollback entry names this entry as the one it reversed.
    bool isReversed(const QUuid &id) const;

    // Inserts the entry first, drops the oldest past maxCount, saves. False when the save failed: the
    // entry stays in the list shown, the stored history is the one before (Defaults reports the failure).
    bool record(const DNSHistoryEntry &entry);
    // Empties the history and removes the stored value; false when that could not be saved.
    bool clearHistory();

    // Reads the stored list again, as at start-up (tests simulate a relaunch with it).
    void reload();

signals:
    void entriesChanged();

private:
    DNSHistoryService();
    void load();
    bool save();
    void encodeAll();
    static QByteArray encode(const DNSHistoryEntry &entry);

    QList<DNSHistoryEntry> m_entries;
    // Each entry's compact JSON, index for index with m_entries, so an append encodes one entry rather
    // than the whole list. Empty until the first save after a load.
    QList<QByteArray> m_encoded;
    // The raw stored value when loading dropped anything; copied aside before the first write.
    QByteArray m_unreadableValue;
};
