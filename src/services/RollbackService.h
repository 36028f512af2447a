#pragma once

#include "models/DNSHistoryEntry.h"
#include "platform/Clock.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <exception>
#include <string>
#include <utility>

// Why a recorded change was not reversed; what() is the text shown to the user.
class RollbackError : public std::exception
{
public:
    enum class Kind {
        notSupported,
        missingRecordId,
        alreadyReversed,
        recordExists,
        notSettled,
        unconfirmed,
        mayOrMayNot,
        closed,
        zoneUnread,
    };

    static RollbackError notSupported();
    static RollbackError missingRecordId();
    // The change was already rolled back once.
    static RollbackError alreadyReversed();
    // Re-creating a deleted record found a record of the same type, name and content, but not as the
    // rollback would make it, in the zone.
    static RollbackError recordExists();
    // The reversing change got no answer of the API's own, and what the server holds shows it was not made,
    // or could not be read: `text` says which.
    static RollbackError notSettled(const QString &text);
    // The entry's own change may or may not have been made: nothing is reversed until a read of its zone
    // settles it.
    static RollbackError unconfirmed();
    // The reversing change got no answer of the API's own and nothing read yet shows whether it was made: History
    // keeps it as an unconfirmed reversal of the entry. `text` says why.
    static RollbackError mayOrMayNot(const QString &text);
    // The entry's own change could not be settled: what it did is not known, so nothing reverses it.
    static RollbackError closed();
    // A rollback pressed again reads the zone first; that read failed (`text`), so nothing was sent.
    static RollbackError zoneUnread(const QString &text);

    Kind kind() const { return m_kind; }
    QString errorDescription() const { return QString::fromStdString(m_what); }
    const char *what() const noexcept override { return m_what.c_str(); }
    bool operator==(const RollbackError &other) const { return m_kind == other.m_kind; }

private:
    RollbackError(Kind kind, std::string text) : m_kind(kind), m_what(std::move(text)) {}
    Kind m_kind;
    std::string m_what;
};

struct RollbackBatchResult
{
    int success = 0;
    int failed = 0;
    QStringList errors; // "<record name>: <error text>", in processing order
    int alreadyReversed = 0; // skipped: reversed before this run
    // May or may not have been reversed: History keeps an unconfirmed reversal of each (one for the entries of
    // one record, whose reversal is one change).
    int unconfirmed = 0;
    // `errors` holds a line for each failed and each unconfirmed reversal.
};

// Reverses recorded DNS changes through the API and records each reversal as a new history entry
// that names the entry it reversed. Keeps no state; the coroutines copy what they need, so the
// instance may go away while they run.
//
//     const RollbackBatchResult r = co_await RollbackService().rollbackBatch(
//         DNSHistoryService::shared().entries(batchId), token);
class RollbackService
{
public:
    explicit RollbackService(const Clock &clock = Clock::system()) : m_clock(&clock) {}

    // Throws RollbackError, or the API client's error unchanged; records one entry on success. A reversing
    // change that got no answer of the API's own is settled by reading back what the zone holds; one that
    // reading does not settle is recorded as an unconfirmed reversal of the entry (RollbackError::mayOrMayNot),
    // which the next read of the zone settles like any other entry. Pressed again while that reversal waits, it
    // reads the zone first: the earlier press made, nothing is sent and the reversal stays the one recorded;
    // sent again, it is the same change (one entry), and a refusal that the zone shows made is the earlier
    // press's.
    QCoro::Task<> rollback(DNSHistoryEntry entry, QString token) const;
    // Newest first, one after another; entries already reversed are skipped. Each zone holding an unconfirmed
    // reversal of one of the entries is read once first. Never throws.
    QCoro::Task<RollbackBatchResult> rollbackBatch(QList<DNSHistoryEntry> entries, QString token) const;

    // The body that restores the entry's old record (edit and delete reversals).
    static QJsonObject recordBody(const DNSHistoryEntry &entry);
    static bool isProxiable(const QString &recordType);
    static bool carriesPriority(const QString &recordType);

private:
    // `zoneRead`: the zone was read and settled since the press, so an unconfirmed reversal is not read again.
    static QCoro::Task<> rollbackOne(DNSHistoryEntry entry, QString token, const Clock *clock, bool zoneRead);
    const Clock *m_clock;
};

// The name other parts of the app know it by.
using DNSRollbackService = RollbackService;
