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
    enum class Kind { notSupported, missingRecordId, alreadyReversed, recordExists, notSettled, unconfirmed };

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
    // change that got no answer of the API's own is settled by reading back what the zone holds; a deleted
    // record that is already there exactly as the rollback would make it counts as reversed.
    QCoro::Task<> rollback(DNSHistoryEntry entry, QString token) const;
    // Newest first, one after another; entries already reversed are skipped. Never throws.
    QCoro::Task<RollbackBatchResult> rollbackBatch(QList<DNSHistoryEntry> entries, QString token) const;

    // The body that restores the entry's old record (edit and delete reversals).
    static QJsonObject recordBody(const DNSHistoryEntry &entry);
    static bool isProxiable(const QString &recordType);
    static bool carriesPriority(const QString &recordType);

private:
    static QCoro::Task<> rollbackOne(DNSHistoryEntry entry, QString token, const Clock *clock);
    const Clock *m_clock;
};

// The name other parts of the app know it by.
using DNSRollbackService = RollbackService;
