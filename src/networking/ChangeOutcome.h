#pragma once

#include "models/DNSRecord.h"
#include "models/ZoneDetail.h"
#include "platform/Clock.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class CloudflareAPIClient;

// What a road tells of how a change ended, and which kind of end that is. Every screen draws the text in its
// kind's colour, whatever the text says: a change that may or may not have been made, and a retry that sent
// nothing while its earlier try may or may not have been made, are never drawn as failures.
struct ToldEnd
{
    enum class Kind {
        done,           // made
        failed,         // refused, not sent, or shown not made
        mayOrMayNot,    // sent, and nothing told whether it was made
        earlierTryOpen, // a retry that sent nothing: the earlier try it repeats may or may not have been made
    };
    Kind kind = Kind::done;
    QString text;

    bool isDone() const { return kind == Kind::done; }
    bool operator==(const ToldEnd &) const = default;
};

// How a change ended. Every road that changes something on the server takes its end from here, so that a
// change the server made is told and recorded as made on every screen, whatever became of its answer.
class ChangeOutcome
{
public:
    enum class Kind {
        made,           // the answer was read
        madeAnswerLost, // a success status arrived; the rest of the answer was cut or could not be read
        refused,        // a whole answer that is an error (or a failure of our own before or after sending)
        notSent,        // the transfer failed in a way that shows nothing went out
        unknown,        // no answer of the API's own came (closed before a status, no answer in time after
                        // sending, a gateway's error): it may or may not have been made
        notMade,        // it was unknown, and what the server holds shows it was not made
    };

    static constexpr const char *mayOrMayNotText = "The change may or may not have been made.";
    static constexpr const char *notMadeText = "The change was not made.";
    // A create is sent only once what the zone holds of its type and name is known: said when neither the
    // screen's listing nor a read first could tell it.
    static constexpr const char *zoneUnreadText = "The zone could not be read, so nothing was sent.";
    // A retry after "may or may not" reads the zone first; unread, it sends nothing. Every road says the same:
    // "The zone could not be read, so nothing was sent. <why> The earlier try may or may not have been made."
    // and, where History holds that try, "; History keeps it until a read of the zone settles it." in place
    // of the full stop. `readFailure` may be null (no cause to tell).
    static QString unreadRetryText(std::exception_ptr readFailure, bool keptInHistory);
    // "The earlier try may or may not have been made." (or, kept in History, with what History does).
    static QString earlierTryText(bool keptInHistory);
    // A retry refused while its zone cannot be read (unreadRetryText), told as one whose earlier try is open.
    static ToldEnd unreadRetry(std::exception_ptr readFailure, bool keptInHistory);
    // A retry whose own end (`why`, a refusal, say) tells nothing of its earlier try: "<why> <earlierTryText>".
    static ToldEnd earlierTryStillOpen(const QString &why, bool keptInHistory);
    // A first try refused because the zone cannot be read: "<zoneUnreadText> <why>", a failure (nothing is open).
    static ToldEnd zoneUnread(std::exception_ptr readFailure);
    // The kind of a run's summary: failed when anything failed, else "may or may not" when anything may or may
    // not have been made (an earlier try left open counts so), else done.
    static ToldEnd::Kind summaryKind(int failed, int mayOrMayNot);
    // The summary of a run of `total` changes of one kind, each counted by how it ended: "1 of 3 deletions
    // failed, 1 may or may not have been made." (`one`/`many` name a change: "deletion", "deletions"); done
    // when every change was made.
    static ToldEnd runSummary(int total, int failed, int mayOrMayNot, const QString &one, const QString &many);
    // "A gateway answered HTTP 502 in place of the server.": how every road names a gateway's answer.
    static QString gatewayText(int status);

    // A cause that another sentence follows, ending as a sentence: a full stop added where it has none
    // ("Internal error" becomes "Internal error.").
    static QString asSentence(QString cause);

    ChangeOutcome() = default;
    // The outcome of a change that threw `error`; a null pointer is a change made and read.
    static ChangeOutcome of(std::exception_ptr error);

    Kind kind() const { return m_kind; }
    bool wasMade() const { return m_kind == Kind::made || m_kind == Kind::madeAnswerLost; }
    bool answerLost() const { return m_kind == Kind::madeAnswerLost; }
    bool isUnknown() const { return m_kind == Kind::unknown; }
    // How a road tells this end: made is done, unknown is "may or may not", anything else failed.
    ToldEnd::Kind toldKind() const;
    ToldEnd told(QString text) const { return {toldKind(), std::move(text)}; }
    // Why no answer of the API's own came, for an unknown or not-made outcome ("The connection closed
    // before the server answered."); empty for the others.
    QString cause() const { return m_cause; }

    // Settles an unknown outcome by what the server holds. `holds` reads it back: true, the server holds
    // the change (it becomes madeAnswerLost, so the road tells and records it as made and reads back what
    // the answer would have told); false, what was changed reads as it was before the change (notMade, but
    // only from a read begun past the server's horizon: before it the change stays unknown); nothing, the
    // read failed or shows neither (still unknown). Any other outcome is returned as it is, and nothing is read.
    using ReadBack = std::function<QCoro::Task<std::optional<bool>>()>;
    static QCoro::Task<ChangeOutcome> settledByReading(ChangeOutcome outcome, ReadBack holds);
    // How long after a request left the server may still act on it: beyond the 100 s in which the API's edge
    // ends any request, so a read begun later shows what the change left for good.
    static constexpr std::chrono::seconds serverHorizon{120};
    // Whether a read begun at `readStart` (RequestBudget's clock, monotonic) may say "not made": past the
    // horizon counted from when this outcome was known (the request had left by then).
    bool pastHorizonAt(Clock::Instant readStart) const { return readStart - m_knownAt >= serverHorizon; }
    // Whether the server may still be acting on the change: it left and no answer of the API's own came.
    bool serverMayStillAct() const { return m_kind == Kind::unknown; }
    // Said after "may or may not" where History keeps the change as unconfirmed.
    static constexpr const char *historyKeepsText = "History keeps it until a read of the zone settles it.";
    // What went wrong: the failure, or for a made change whose answer was lost, the reading failure.
    std::exception_ptr error() const { return m_error; }
    // The user's text of a failure, an HTTP failure without and with its status ("HTTP 400: …"). For
    // an unknown outcome this is its cause and that the change may or may not have been made; for a
    // not-made one, its cause and that the change was not made (neither carries a status prefix).
    QString failureText() const;
    QString failureTextWithStatus() const;
    // As failureTextWithStatus, on a road whose unknown change History keeps: that is said too.
    QString failureTextKeptInHistory() const;

private:
    Kind m_kind = Kind::made;
    std::exception_ptr m_error;
    QString m_cause;
    Clock::Instant m_knownAt{};
};

// A change's outcome and, when its answer was read, the answer.
template <typename T>
struct SettledChange
{
    ChangeOutcome outcome;
    std::optional<T> answer;
};

// Awaits a change and settles how it ended; it never throws what the change threw.
template <typename T>
QCoro::Task<SettledChange<T>> settleChange(QCoro::Task<T> change)
{
    SettledChange<T> settled;
    std::exception_ptr error;
    try {
        settled.answer.emplace(co_await std::move(change));
    } catch (...) {
        error = std::current_exception();
    }
    settled.outcome = ChangeOutcome::of(error);
    co_return settled;
}

QCoro::Task<ChangeOutcome> settleChange(QCoro::Task<> change);

// What a lost answer would have told, read back with a GET.
namespace ChangeReadBack {

// A read-back from `read()` (a coroutine) and `held(what it read)`; a read that fails tells nothing.
template <typename Read, typename Held>
ChangeOutcome::ReadBack readBack(Read read, Held held)
{
    return [read = std::move(read), held = std::move(held)]() -> QCoro::Task<std::optional<bool>> {
        try {
            co_return held(co_await read());
        } catch (...) {
            co_return std::nullopt;
        }
    };
}

// The record name the API stores for `name` sent to the zone `zoneName` ("@" is the apex, a relative name is
// qualified), in lower case, Unicode labels in Punycode.
QString qualifiedName(const QString &name, const QString &zoneName);

// The record as `sent` (a create's body), for a change made whose answer was lost: no id.
DNSRecord sentRecord(const QJsonObject &sent);

// Whether `record` is the record the data sent describes: its type, name and content (an SRV's or CAA's
// data), compared as the API stores them (models/DNSRecordMatch).
bool holdsSent(const DNSRecord &record, const QJsonObject &sent, const QString &zoneName);

// A create's record among `records`, as madeRecord judges it.
struct CreatedJudgement
{
    std::optional<bool> made;        // true, made; false, as before (no new record of that type and name)
    std::optional<DNSRecord> record; // for made: the one record that shows it, when only one does
};
// `before`, the ids the zone held before the create was sent (at least those of its type and name): a new
// record (not among them) holding what was sent as its identity (type, name, content or data) shows it made,
// whatever its TTL, proxied or comment now; none of that type and name is as before; another new one of that
// type and name tells nothing. Without `before`, only a record holding every field sent shows it made.
CreatedJudgement judgeCreated(const QList<DNSRecord> &records, const QJsonObject &sent, const QString &zoneName,
                              const std::optional<QSet<QString>> &before);
// The ids among `records` of the type and name `sent` names: what a create's `before` needs to keep.
QSet<QString> sameTypeAndNameIds(const QList<DNSRecord> &records, const QJsonObject &sent, const QString &zoneName);

// The one record of the zone that shows the create made (judgeCreated); nothing when none or more than one
// does, or the listing fails.
QCoro::Task<std::optional<DNSRecord>> createdRecord(const CloudflareAPIClient &client, QString zoneId,
                                                    QString zoneName, QJsonObject sent,
                                                    std::optional<QSet<QString>> before = std::nullopt);

// The zone named exactly `name` (in the account, when given) whose id is not in `excluding`; nothing when the
// read fails or finds none.
QCoro::Task<std::optional<QString>> zoneIdByName(const CloudflareAPIClient &client, QString name,
                                                 std::optional<QString> accountId, QSet<QString> excluding = {});
// The ids of every zone named exactly `name` (in the account, when given); nothing when the read fails.
QCoro::Task<std::optional<QSet<QString>>> zoneIdsByName(const CloudflareAPIClient &client, QString name,
                                                        std::optional<QString> accountId);

// Whether `record` holds every field of the record data sent, as the API stores it: name, type, content
// or data, and the TTL (automatic for a proxied record), proxied, priority, comment and tags when sent.
bool holdsEverySent(const DNSRecord &record, const QJsonObject &sent, const QString &zoneName);

// What the server holds of an unknown change, for ChangeOutcome::settledByReading: each reads the zone's
// records or the zone and answers true when the change is there, false when what it changed reads as it
// was before, and nothing when the read fails or shows neither.
// A create, as judgeCreated judges it.
ChangeOutcome::ReadBack recordCreated(CloudflareAPIClient client, QString zoneId, QString zoneName, QJsonObject sent,
                                      std::optional<QSet<QString>> before = std::nullopt);
// A create's settled answer, and for a create made whose answer did not read, the zone's records as the read
// that found its record saw them (a screen shows them rather than reading again).
struct SettledCreate : SettledChange<DNSRecord>
{
    std::optional<QList<DNSRecord>> read;
};
// A create's settled answer, settled by reading where it is unknown (as recordCreated judges it). A create made
// whose answer did not read gets its record, so that it can be rolled back: the one new record the settling
// read found holding what was sent (a create settled as made costs that one read), else one read now when no
// read settled it, else the record as sent (no id).
QCoro::Task<SettledCreate> settledCreate(CloudflareAPIClient client, QString zoneId, QString zoneName,
                                         QJsonObject sent, std::optional<QSet<QString>> before,
                                         SettledChange<DNSRecord> answered);
// The record `before.id` holds every field sent; as before: it still holds what `before` held of them.
ChangeOutcome::ReadBack recordUpdated(CloudflareAPIClient client, QString zoneId, DNSRecord before, QJsonObject sent,
                                      QString zoneName);
// The record `recordId` is gone; as before: it is still listed.
ChangeOutcome::ReadBack recordDeleted(CloudflareAPIClient client, QString zoneId, QString recordId);
// A zone named exactly `name` is in the account (any account, when none is given). With `before`, the ids of
// the zones of that name read before the create, only another one counts, and finding none other is as
// before.
ChangeOutcome::ReadBack zoneCreated(CloudflareAPIClient client, QString name, std::optional<QString> accountId,
                                    std::optional<QSet<QString>> before = std::nullopt);
// The zone `zoneId` is gone: reading it is answered as a zone the API does not know (APIError::provesZoneGone),
// or the zones list no longer holds it; as before: it reads or is listed.
ChangeOutcome::ReadBack zoneDeleted(CloudflareAPIClient client, QString zoneId);

} // namespace ChangeReadBack
