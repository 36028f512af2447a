#pragma once

#include "models/DNSHistoryEntry.h"
#include "models/DNSRecord.h"
#include "models/FieldLimits.h"
#include "platform/Clock.h"

#include <QCoroTask>
#include <QHash>

#include <QList>
#include <QSet>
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
class ZoneListingIndex;

class DNSHistoryService : public QObject
{
    Q_OBJECT
public:
    static DNSHistoryService &shared();

    static inline const QString key = QStringLiteral("com.larkspan.dnsHistory");
    // Where an unreadable stored value is copied before the first write replaces it (a later one beside it,
    // under ".2", ".3", …), and what is said when one is found.
    static inline const QString corruptKey = QStringLiteral("com.larkspan.dnsHistory.corrupt");
    static inline const QString damagedText =
        QStringLiteral("Part of History could not be read. It is kept aside, unchanged.");
    static constexpr int maxCount = 1000;
    // What an entry keeps of a server's text, within the API's limits: a zone's name, a record's name (the limit
    // the decoder takes it within, so every record the app lists can be kept whole and rolled back), a record's
    // content (every type's, TXT's 2,048 among them), an identifier, a type, a comment, and a request body sent
    // whole.
    static constexpr qsizetype nameChars = FieldLimits::zoneName;
    static constexpr qsizetype recordNameChars = FieldLimits::recordName;
    static constexpr qsizetype contentChars = 4096;
    static constexpr qsizetype idChars = 32;
    static constexpr qsizetype typeChars = 16;
    static constexpr qsizetype commentChars = 1000;
    static constexpr qsizetype sentBytes = 16 * 1024;
    // Cuts in its middle each text of `entry` past its bound and marks it `cut` (shown, never judged, sent or
    // rolled back: a waiting one is closed, saying so); returns whether anything was.
    static bool keepBounded(DNSHistoryEntry &entry);
    static inline const QString cutWhy =
        QStringLiteral("The server gave a name or value longer than the API allows; History keeps it cut, so it "
                       "can't be settled or rolled back.");

    const QList<DNSHistoryEntry> &entries() const { return m_entries; }
    // The entries of one bulk or automation run, newest first.
    QList<DNSHistoryEntry> entries(const QString &batchId) const;
    std::optional<DNSHistoryEntry> entry(const QUuid &id) const;
    // True when a later rollback entry, made, names this entry as the one it reversed.
    bool isReversed(const QUuid &id) const;
    // The entries that a made rollback reversed.
    QSet<QUuid> reversedIds() const;
    // The unconfirmed rollback of this entry (its answer was lost), if any: a rollback pressed again reads first.
    std::optional<DNSHistoryEntry> pendingReversal(const QUuid &id) const;

    // Inserts the entry first, drops the oldest past maxCount, saves. False when the save failed: the
    // entry stays in the list shown, the stored history is the one before (Defaults reports the failure).
    // A retry of a change History holds as unconfirmed (the same zone and action, and the same record sent,
    // or for an edit or a delete the same record and body) takes over that entry instead: one change, one
    // entry, keeping its id and batch.
    bool record(const DNSHistoryEntry &entry);
    // The unconfirmed entry an entry for `entry`'s change would take over, if any.
    std::optional<DNSHistoryEntry> earlierTry(const DNSHistoryEntry &entry) const;
    // Empties the history and removes the stored value; false when that could not be saved.
    bool clearHistory();

    // ---- Unconfirmed changes ----
    // A change that got no answer and could not be read back is recorded with `unconfirmed` set. Every
    // whole read of a zone's records is handed to settle(), which judges the zone's unconfirmed entries by
    // it: made, the entry is confirmed (an add learns the record's id and values as the server stores them);
    // not made, the entry is removed; neither shown, it waits for the next read, or once past the horizon it is
    // closed (`closed`: it could not be settled, and says why).
    //
    // "Not made" needs the zone as it was before the change, read when the server can no longer be acting
    // on it: only a read begun ChangeOutcome::serverHorizon after the change was sent removes an entry;
    // before that it is only ever confirmed. That age is taken on the monotonic clock (RequestBudget's), from
    // when the entry was recorded, or for an entry read from the stored list, from when it was read (start-up):
    // a wall clock set back or forward, or the entry's own date, never ages it.
    struct ReadStart
    {
        QDateTime wall; // kept for the callers' convenience; the horizon is on `monotonic`
        Clock::Instant monotonic;
        // Now, on RequestBudget's clock: taken before a read is sent.
        static ReadStart now();
    };

    enum class Verdict { made, notMade, unsettled };
    struct Judgement
    {
        Verdict verdict = Verdict::unsettled;
        std::optional<DNSRecord> record; // for `made`: the record that shows it (none for a deletion)
        std::optional<QString> why;      // for `unsettled`, when the read shows something that does not tell
    };
    // How `records` (a whole listing of the entry's zone) judge an unconfirmed entry.
    static Judgement judge(const DNSHistoryEntry &entry, const QList<DNSRecord> &records, bool oldEnough);
    // The same by an index of the listing built once for every entry judged.
    static Judgement judge(const DNSHistoryEntry &entry, ZoneListingIndex &index, bool oldEnough);
    // What an unconfirmed add or edit sent: its `sent` body, or one built from the entry's own fields.
    static QJsonObject sentBody(const DNSHistoryEntry &entry);

    QList<DNSHistoryEntry> unconfirmedEntries(const QString &zoneId) const;
    // Settles the zone's unconfirmed entries by `records` and says each one settled once (a toast).
    // Returns the texts said, one per settled entry.
    QStringList settle(const QString &zoneId, const QList<DNSRecord> &records, const ReadStart &readStart);
    // The same, judged on a pool thread for a long listing (readZoneRecords settles through it), so the window's
    // thread only takes the verdicts. An entry changed while it was judged is left to the next read.
    QCoro::Task<QStringList> settleOffThread(QString zoneId, QList<DNSRecord> records, ReadStart readStart);
    // A read proved the zone gone (APIError::provesZoneGone): no read can tell what its unconfirmed entries did,
    // so each is closed, saying so once. Its other entries, made, stay as they are. Returns the texts said.
    QStringList settleGoneZone(const QString &zoneId);
    // Why an add kept by an earlier version, without the ids of its type and name before it, is never confirmed
    // (and an unread one never given a record): a record holding what was sent may have been there already.
    static inline const QString noIdsBeforeWhy =
        QStringLiteral("It was kept without the records of its type and name from before it was sent, so a record "
                       "holding what was sent may have been there already.");
    static inline const QString zoneGoneWhy =
        QStringLiteral("The zone no longer exists, so what this change did can't be read.");
    // Why a zone's waiting entries still wait when its records can't be read with this token: the API refused the
    // token the zone, or answered as for a zone it does not know, which it says alike of a zone gone and of one
    // outside every account the token belongs to (ZoneReach).
    static inline const QString outOfReachWhy =
        QStringLiteral("This token can't reach the zone, so History can't check this change.");
    // Why they still wait after a read whose answer held more records than the page asked for: those past it
    // are not kept, so the read is not the whole zone.
    static inline const QString cutReadWhy = QStringLiteral(
        "The server sent more records than a page holds, so the read was not the whole zone and History can't check "
        "this change.");
    static inline const QString unknownToTokenWhy = QStringLiteral(
        "This token can't reach the zone, or the zone no longer exists, so History can't check this change.");
    // Says on each waiting entry of the zone (unconfirmed, or made and unread) why it still waits; the next read
    // that settles or judges it replaces the reason.
    void noteZoneUnread(const QString &zoneId, const QString &why);
    // Whether a read begun at `readStart` is past the server's horizon for the entry.
    bool pastHorizon(const DNSHistoryEntry &entry, const ReadStart &readStart) const;
    // When (RequestBudget's monotonic clock) a read of its zone can settle a waiting entry (unconfirmed, or made
    // and unread) for good; nothing for an entry that does not wait.
    std::optional<Clock::Instant> horizonAt(const DNSHistoryEntry &entry) const;
    // The unconfirmed deletion of the record `recordId` History holds for the zone (its id), if any: a deletion
    // pressed again reads first, whichever screen sent the earlier try.
    std::optional<QUuid> unsettledDeletion(const QString &zoneId, const QString &recordId) const;
    // Whether a confirmed, unreversed entry records adding the record `recordId` to the zone.
    bool recordsAddition(const QString &zoneId, const QString &recordId) const;
    // Whether a confirmed, unreversed entry records deleting the record `recordId` from the zone: a retry that
    // found its earlier try made is not a change of its own.
    bool recordsDeletion(const QString &zoneId, const QString &recordId) const;
    // Whether the newest entry of the record `entry` edits is a confirmed, unreversed edit to the same values:
    // a retry that found its earlier try made (and settled since) is not a change of its own.
    bool holdsEdit(const DNSHistoryEntry &entry) const;
    // The texts said when an entry is settled.
    static QString confirmedText(const DNSHistoryEntry &entry);
    static QString notMadeText(const DNSHistoryEntry &entry);
    static QString closedText(const DNSHistoryEntry &entry);

    // Reads the stored list again, as at start-up (tests simulate a relaunch with it).
    void reload();

signals:
    void entriesChanged();

private:
    // The zone's waiting entries as they were when a read was handed over, and whether the read is past each one's
    // horizon: what a judging (on any thread) needs, and what applying its verdicts checks against.
    struct Waiting
    {
        QList<DNSHistoryEntry> entries;
        QList<QByteArray> encoded;
        QList<bool> oldEnough;
    };
    Waiting waiting(const QString &zoneId, const ReadStart &readStart);
    // Each entry's judgement (nothing for an unread entry kept without the ids before it). Uses only its arguments.
    static QList<std::optional<Judgement>> judgeWaiting(const Waiting &waiting, const QList<DNSRecord> &records);
    QStringList apply(const Waiting &waiting, const QList<std::optional<Judgement>> &judged);

    DNSHistoryService();
    void load();
    void readStored();
    bool save();
    void encodeAll();
    static QByteArray encode(const DNSHistoryEntry &entry);
    bool recordsChange(DNSHistoryAction action, const QString &zoneId, const QString &recordId) const;
    // Closes the unconfirmed entry at `index`: no read can tell what it did, for `why`. Returns the text said.
    QString closeEntry(qsizetype index, const QString &why);

    QList<DNSHistoryEntry> m_entries;
    // When each waiting entry was recorded in this run, or read at start-up, on the monotonic clock.
    QHash<QUuid, Clock::Instant> m_recordedAt;
    // Each entry's compact JSON, index for index with m_entries, so an append encodes one entry rather
    // than the whole list. Empty until the first save after a load.
    QList<QByteArray> m_encoded;
    // The raw stored value when loading dropped anything; copied aside before the first write.
    QByteArray m_unreadableValue;
};
