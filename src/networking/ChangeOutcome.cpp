/*
 * Works out what became of a change sent to the API and words it for the user. of() sorts the
 * error into a kind; only an unknown outcome goes on to settledByReading, which reads the zone and
 * may turn it into made or not made. The functions of ChangeReadBack supply those reads as
 * callbacks answering true, false or nothing, where nothing means the read could not tell and the
 * outcome stays unknown. settledCreate joins both halves for a new DNS record and also finds the
 * record to hand back.
 */
#include "networking/ChangeOutcome.h"

#include "models/DNSRecordMatch.h"
#include "networking/APIError.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "networking/RequestBudget.h"
#include "platform/HttpSession.h"

#include <algorithm>

namespace {

// A gateway's answer in the API's stead: the request reached it, and whether the API made the change is not
// told. 502, 503 and 504 are what gateways send; any other 5xx counts when its body is no API envelope.
bool isGatewayFailure(const APIError &e)
{
    // A 502 is a gateway failure whatever its message says, while a 500 whose message is the API's
    // own text is not, and of() then counts it as refused.
    if (e.kind() != APIError::Kind::httpError || e.status() < 500 || e.status() > 599)
        return false;
    const int s = e.status();
    return s == 502 || s == 503 || s == 504 || e.message() == CloudflareAPIClient::httpErrorFallback(s);
}

// The cause in an unknown transfer's text, which ends by saying the change may or may not have been made.
QString causeOf(const TransportError &e)
{
    // failureText adds the same closing sentence again, so it is cut here to keep it from
    // appearing twice.
    QString text = e.text();
    const QString tail = QLatin1Char(' ') + QString::fromUtf8(ChangeOutcome::mayOrMayNotText);
    if (text.endsWith(tail))
        text.chop(tail.size());
    return text;
}

} // namespace

QString ChangeOutcome::asSentence(QString cause)
{
    // Trailing white space goes first so that the test below sees the last real character. "timed
    // out" gains a full stop, 'said "done."' stays as it is, and 'said "done"' gets one after the
    // quote. A cause of nothing but spaces comes back empty, not as a lone full stop.
    while (!cause.isEmpty() && cause.back().isSpace())
        cause.chop(1);
    if (cause.isEmpty())
        return cause;
    const auto ends = [](QChar c) { return c == u'.' || c == u'!' || c == u'?' || c == u'\u2026'; };
    // A sentence may close inside its quote or bracket: 'said "done."'.
    const qsizetype last = cause.size() - 1;
    const QChar closing = cause.at(last);
    const bool quoteOrBracket = closing == u'"' || closing == u'\'' || closing == u')' || closing == u'\u201D';
    if (ends(closing) || (quoteOrBracket && last > 0 && ends(cause.at(last - 1))))
        return cause;
    return cause + QLatin1Char('.');
}

QString ChangeOutcome::gatewayText(int status)
{
    return QStringLiteral("A gateway answered HTTP %1 in place of the server.").arg(status);
}

ChangeOutcome ChangeOutcome::of(std::exception_ptr error)
{
    ChangeOutcome outcome;
    outcome.m_error = error;
    // Comes from the same monotonic clock as the read start in settledByReading, so the two
    // instants can be compared and a change of the system time has no effect.
    outcome.m_knownAt = RequestBudget::shared().clock().monotonic();
    if (!error)
        return outcome;
    try {
        // An exception_ptr does not show its type; throwing it again lets the handlers below sort
        // it.
        std::rethrow_exception(error);
    } catch (const ChangeAnswerUnreadable &) {
        // The server accepted the change and only its answer failed to read, so this is no failure
        // of the change.
        outcome.m_kind = Kind::madeAnswerLost;
    } catch (const TransportError &e) {
        outcome.m_kind = e.outcomeUnknown() ? Kind::unknown : Kind::notSent;
        if (e.outcomeUnknown())
            outcome.m_cause = causeOf(e);
    } catch (const APIError &e) {
        outcome.m_kind = isGatewayFailure(e) ? Kind::unknown : Kind::refused;
        if (outcome.m_kind == Kind::unknown) {
            outcome.m_cause = gatewayText(e.status());
        }
    } catch (...) {
        // An exception of any other type counts as refused too; its text is later taken from
        // m_error.
        outcome.m_kind = Kind::refused;
    }
    return outcome;
}

QString ChangeOutcome::failureText() const
{
    // The cause is kept when settledByReading turns unknown into notMade, so both kinds build
    // their text from it and differ only in the closing sentence. The others use the text of the
    // error itself.
    if (m_kind == Kind::unknown)
        return asSentence(m_cause) + QLatin1Char(' ') + QString::fromUtf8(mayOrMayNotText);
    if (m_kind == Kind::notMade)
        return asSentence(m_cause) + QLatin1Char(' ') + QString::fromUtf8(notMadeText);
    return m_error ? errorMessageOnly(m_error) : QString();
}

QString ChangeOutcome::failureTextWithStatus() const
{
    // A gateway's status is already part of the cause through gatewayText, so these kinds need no
    // status added.
    if (m_kind == Kind::unknown || m_kind == Kind::notMade)
        return failureText();
    return m_error ? errorMessageWithStatus(m_error) : QString();
}

QString ChangeOutcome::earlierTryText(bool keptInHistory)
{
    return keptInHistory ? QStringLiteral("The earlier try may or may not have been made; History keeps it until a "
                                          "read of the zone settles it.")
                         : QStringLiteral("The earlier try may or may not have been made.");
}

ToldEnd ChangeOutcome::unreadRetry(std::exception_ptr readFailure, bool keptInHistory)
{
    return {ToldEnd::Kind::earlierTryOpen, unreadRetryText(std::move(readFailure), keptInHistory)};
}

ToldEnd ChangeOutcome::earlierTryStillOpen(const QString &why, bool keptInHistory)
{
    return {ToldEnd::Kind::earlierTryOpen, asSentence(why) + QLatin1Char(' ') + earlierTryText(keptInHistory)};
}

ToldEnd ChangeOutcome::zoneUnread(std::exception_ptr readFailure)
{
    QString text = QString::fromUtf8(zoneUnreadText);
    // The failure may be null; the text is then the fixed sentence alone.
    if (readFailure)
        text += QLatin1Char(' ') + asSentence(errorMessageOnly(readFailure));
    return {ToldEnd::Kind::failed, text};
}

ToldEnd::Kind ChangeOutcome::summaryKind(int failed, int mayOrMayNot)
{
    // A certain failure outranks an open one: 1 failed and 2 open gives failed.
    if (failed > 0)
        return ToldEnd::Kind::failed;
    return mayOrMayNot > 0 ? ToldEnd::Kind::mayOrMayNot : ToldEnd::Kind::done;
}

ToldEnd ChangeOutcome::runSummary(int total, int failed, int mayOrMayNot, const QString &one, const QString &many)
{
    // The total and its noun are joined first and reused in each sentence. A total of 3 with 1
    // failed, 1 open and the noun "records" gives "1 of 3 records failed, and 1 may or may not
    // have been made."
    const QString changes = QStringLiteral("%1 %2").arg(total).arg(total == 1 ? one : many);
    QString text;
    if (failed > 0 && mayOrMayNot > 0)
        text = QStringLiteral("%1 of %2 failed, and %3 may or may not have been made.").arg(failed).arg(changes).arg(mayOrMayNot);
    else if (failed > 0)
        text = QStringLiteral("%1 of %2 failed.").arg(failed).arg(changes);
    else if (mayOrMayNot > 0)
        text = QStringLiteral("%1 of %2 may or may not have been made.").arg(mayOrMayNot).arg(changes);
    else
        text = QStringLiteral("All %1 made.").arg(changes);
    return {summaryKind(failed, mayOrMayNot), text};
}

ToldEnd::Kind ChangeOutcome::toldKind() const
{
    if (wasMade())
        return ToldEnd::Kind::done;
    // Of the kinds that wasMade() does not cover, only unknown is told as open; the others end as
    // failed.
    return m_kind == Kind::unknown ? ToldEnd::Kind::mayOrMayNot : ToldEnd::Kind::failed;
}

QString ChangeOutcome::unreadRetryText(std::exception_ptr readFailure, bool keptInHistory)
{
    QString text = QString::fromUtf8(zoneUnreadText);
    if (readFailure)
        text += QLatin1Char(' ') + asSentence(errorMessageOnly(readFailure));
    return text + QLatin1Char(' ') + earlierTryText(keptInHistory);
}

QString ChangeOutcome::failureTextKeptInHistory() const
{
    // Only an unknown outcome still has something for History to settle, so the other kinds get
    // their ordinary text.
    if (m_kind != Kind::unknown)
        return failureTextWithStatus();
    return failureText() + QLatin1Char(' ') + QString::fromUtf8(historyKeepsText);
}

// Takes its arguments by value because a coroutine can outlive the call that started it; a
// reference could dangle while the read is awaited.
QCoro::Task<ChangeOutcome> ChangeOutcome::settledByReading(ChangeOutcome outcome, ReadBack holds)
{
    // A settled outcome, or a missing callback, returns at once without a request.
    if (outcome.m_kind != Kind::unknown || !holds)
        co_return outcome;
    // Taken before the read, since the zone may be looked at any time after this point. An instant
    // taken afterwards would include the read's own duration and could make a look that came too
    // early seem late enough.
    const Clock::Instant readStart = RequestBudget::shared().clock().monotonic();
    // Three answers are possible: true settles it as made at any time, false as not made only once
    // the horizon has passed, and nothing leaves it unknown.
    const std::optional<bool> held = co_await holds();
    // Seen as before while the server may still act: it stays unknown, for History's later reads to settle.
    if (held == true)
        outcome.m_kind = Kind::madeAnswerLost;
    else if (held == false && outcome.pastHorizonAt(readStart))
        outcome.m_kind = Kind::notMade;
    co_return outcome;
}

// A failure of the change is not thrown on to the caller but comes back as a ChangeOutcome;
// success hands of() a null error.
QCoro::Task<ChangeOutcome> settleChange(QCoro::Task<> change)
{
    std::exception_ptr error;
    try {
        co_await std::move(change);
    } catch (...) {
        error = std::current_exception();
    }
    co_return ChangeOutcome::of(error);
}

namespace ChangeReadBack {

// Rebuilds a record from the request body, for when no read can supply the real one. It carries no
// id. ttl, priority and proxied are set only when the body has the key, so "not sent" stays
// distinct from 0 or false.
DNSRecord sentRecord(const QJsonObject &sent)
{
    DNSRecord record;
    record.type = sent.value(QStringLiteral("type")).toString();
    record.name = sent.value(QStringLiteral("name")).toString();
    record.content = sent.value(QStringLiteral("content")).toString();
    if (sent.contains(QStringLiteral("ttl")))
        record.ttl = sent.value(QStringLiteral("ttl")).toInteger();
    if (sent.contains(QStringLiteral("priority")))
        record.priority = sent.value(QStringLiteral("priority")).toInteger();
    if (sent.contains(QStringLiteral("proxied")))
        record.proxied = sent.value(QStringLiteral("proxied")).toBool();
    if (sent.value(QStringLiteral("data")).isObject()) {
        record.data = sent.value(QStringLiteral("data")).toObject();
        // Has to follow the assignment of data, where the priority may be found.
        record.priority = record.priorityOrFromData(); // an SRV's travels in its data
    }
    return record;
}

QString qualifiedName(const QString &name, const QString &zoneName)
{
    return DNSRecordMatch::storedName(name, zoneName);
}

bool holdsSent(const DNSRecord &record, const QJsonObject &sent, const QString &zoneName)
{
    return DNSRecordMatch::holdsIdentity(record, sent, zoneName);
}

// The stricter partner of holdsSent; judgeCreated turns to it when the ids from before the change
// are not known, and readUpdated relies on it for both of its comparisons.
bool holdsEverySent(const DNSRecord &record, const QJsonObject &sent, const QString &zoneName)
{
    return DNSRecordMatch::holdsEvery(record, sent, zoneName);
}

namespace {

// The zone's records, or nothing when the read fails or is not the whole zone (the last answer held records past
// its page, which are not kept: a record's absence would prove nothing).
QCoro::Task<std::optional<QList<DNSRecord>>> zoneRecords(CloudflareAPIClient client, QString zoneId)
{
    try {
        DNSRecordsResponse listed = co_await client.listDNSRecords(zoneId);
        if (listed.pastLastPage > 0)
            co_return std::nullopt;
        co_return std::move(listed.result);
    } catch (...) {
        co_return std::nullopt;
    }
}

// Every zone the listing holds (in the account, when given; whose name contains `search`, when given), all
// pages; nothing when a read fails.
QCoro::Task<std::optional<QList<Zone>>> listedZones(CloudflareAPIClient client, std::optional<QString> accountId,
                                                    std::optional<QString> search)
{
    QList<Zone> all;
    try {
        for (int page = 1;; ++page) {
            const ZonesResponse zones = co_await client.listZones(accountId, page, 50, search);
            all += zones.result;
            const auto total = zones.resultInfo ? zones.resultInfo->totalPages : std::nullopt;
            // An empty page ends the loop even when the total promises more, and without a total
            // only the first page is read. With 120 zones at 50 a page the total is 3, so the loop
            // stops after page 3.
            if (zones.result.isEmpty() || !total || page >= *total)
                break;
        }
    } catch (...) {
        // Pages already read are dropped as well: a partial list would make zones on the remaining
        // pages look absent.
        co_return std::nullopt;
    }
    co_return all;
}

} // namespace

// Looks for a record that shows what was sent and was not there before. made becomes true when at
// least one does, false when no new record even has that type and name, and stays unset when one
// has them but differs otherwise. Example: with a and b in `before`, a matching c gives made true
// and record c; if d matches too, made stays true but record is emptied.
CreatedJudgement judgeCreated(const QList<DNSRecord> &records, const QJsonObject &sent, const QString &zoneName,
                              const std::optional<QSet<QString>> &before)
{
    CreatedJudgement judged;
    bool another = false; // a new record of that type and name that does not show it
    int showing = 0;
    for (const DNSRecord &record : records) {
        if (before && before->contains(record.id))
            continue; // there before: never the one made
        // Known earlier ids already rule out old records, so matching the identity is enough.
        // Without them a match might be an old record, so every sent value has to agree.
        const bool shows = before ? holdsSent(record, sent, zoneName) : holdsEverySent(record, sent, zoneName);
        if (shows) {
            if (++showing == 1)
                judged.record = record;
            continue;
        }
        another = another || DNSRecordMatch::sameTypeAndName(record, sent, zoneName);
    }
    if (showing > 1)
        judged.record.reset(); // two candidates: neither is known to be the one sent
    if (showing > 0)
        judged.made = true;
    else if (!another)
        judged.made = false;
    return judged;
}

// Taken ahead of a create, this set fits as the `before` of judgeCreated: the records it leaves
// out differ from the sent one in type or name.
QSet<QString> sameTypeAndNameIds(const QList<DNSRecord> &records, const QJsonObject &sent, const QString &zoneName)
{
    QSet<QString> ids;
    for (const DNSRecord &record : records)
        if (DNSRecordMatch::sameTypeAndName(record, sent, zoneName))
            ids.insert(record.id);
    return ids;
}

QCoro::Task<std::optional<DNSRecord>> createdRecord(const CloudflareAPIClient &client, QString zoneId,
                                                    QString zoneName, QJsonObject sent,
                                                    std::optional<QSet<QString>> before)
{
    // Without a name and a type nothing identifies the record.
    if (!sent.contains(QStringLiteral("name")) || !sent.contains(QStringLiteral("type")))
        co_return std::nullopt;
    const auto records = co_await zoneRecords(client, zoneId);
    if (!records)
        co_return std::nullopt;
    // Drops the made verdict, so nothing here can mean a failed read, no match or several matches.
    co_return judgeCreated(*records, sent, zoneName, before).record;
}

QCoro::Task<std::optional<QSet<QString>>> zoneIdsByName(const CloudflareAPIClient &client, QString name,
                                                        std::optional<QString> accountId)
{
    // The listing finds names that merely contain the search text: a search for example.com can
    // also return my-example.com. The exact comparison below sorts those out. An empty set means
    // no such zone, while nothing means the read failed.
    const QString wanted = DNSRecordMatch::storedHost(name);
    const auto zones = co_await listedZones(client, std::move(accountId), wanted);
    if (!zones)
        co_return std::nullopt;
    QSet<QString> ids;
    for (const Zone &zone : *zones)
        if (DNSRecordMatch::storedHost(zone.name) == wanted)
            ids.insert(zone.id);
    co_return ids;
}

QCoro::Task<std::optional<QString>> zoneIdByName(const CloudflareAPIClient &client, QString name,
                                                 std::optional<QString> accountId, QSet<QString> excluding)
{
    const auto ids = co_await zoneIdsByName(client, std::move(name), std::move(accountId));
    if (!ids)
        co_return std::nullopt;
    // A QSet has no fixed order, so when several ids remain, which one comes back is not
    // determined.
    for (const QString &id : *ids)
        if (!excluding.contains(id))
            co_return id;
    co_return std::nullopt;
}

namespace {

// What the read that settles a create found: the one new record holding what was sent (so that read also
// tells its id), and the zone's records it read.
struct CreateRead
{
    std::optional<DNSRecord> record;
    std::optional<QList<DNSRecord>> records;
};

// A read-back can return only yes, no or nothing, so the record and the list travel through
// `found`, which is null when the caller needs just the verdict.
QCoro::Task<std::optional<bool>> readCreated(CloudflareAPIClient client, QString zoneId, QString zoneName,
                                             QJsonObject sent, std::optional<QSet<QString>> before,
                                             std::shared_ptr<CreateRead> found)
{
    auto records = co_await zoneRecords(client, zoneId);
    if (!records)
        co_return std::nullopt;
    CreatedJudgement judged = judgeCreated(*records, sent, zoneName, before);
    if (found) {
        found->record = std::move(judged.record);
        // Moved only now, because judgeCreated above still needs the list.
        found->records = std::move(records);
    }
    co_return judged.made;
}

QCoro::Task<std::optional<bool>> readUpdated(CloudflareAPIClient client, QString zoneId, DNSRecord before,
                                             QJsonObject sent, QString zoneName)
{
    const auto records = co_await zoneRecords(client, zoneId);
    if (!records)
        co_return std::nullopt;
    for (const DNSRecord &record : *records) {
        if (record.id != before.id)
            continue;
        // The sent values are compared first, so an update that changed nothing counts as made.
        // Example: ttl was 300 and 600 was sent; reading 600 gives true, 300 gives false, and 120
        // gives nothing.
        if (holdsEverySent(record, sent, zoneName))
            co_return true;
        if (holdsEverySent(record, DNSRecordMatch::heldValues(before, sent), zoneName))
            co_return false;
        break;
    }
    co_return std::nullopt; // gone, or changed otherwise: nothing tells
}

QCoro::Task<std::optional<bool>> readDeleted(CloudflareAPIClient client, QString zoneId, QString recordId)
{
    const auto records = co_await zoneRecords(client, zoneId);
    if (!records)
        co_return std::nullopt;
    // Absence is proof here because zoneRecords gives nothing rather than a partial list.
    co_return std::none_of(records->begin(), records->end(), [&](const DNSRecord &r) { return r.id == recordId; });
}

QCoro::Task<std::optional<bool>> readZoneCreated(CloudflareAPIClient client, QString name,
                                                 std::optional<QString> accountId, std::optional<QSet<QString>> before)
{
    const auto ids = co_await zoneIdsByName(client, std::move(name), std::move(accountId));
    if (!ids)
        co_return std::nullopt;
    // Without the earlier ids, any zone of that name is taken for the created one; with them, only
    // an id not among them counts.
    if (!before)
        co_return !ids->isEmpty();
    for (const QString &id : *ids)
        if (!before->contains(id))
            co_return true;
    co_return false;
}

QCoro::Task<std::optional<bool>> readZoneDeleted(CloudflareAPIClient client, QString zoneId)
{
    try {
        co_await client.getZoneDetails(zoneId);
        // A details read that succeeds shows the zone still exists, so its content is not looked
        // at.
        co_return false;
    } catch (const APIError &e) {
        if (e.provesZoneGone())
            co_return true;
    } catch (...) {
    }
    // Any other failure tells nothing of the zone: the zones list does.
    const auto zones = co_await listedZones(std::move(client), std::nullopt, std::nullopt);
    if (!zones)
        co_return std::nullopt;
    // Relies on listedZones returning either what all its page reads gave or nothing, so a failed
    // page cannot pass for a deletion.
    co_return std::none_of(zones->begin(), zones->end(), [&](const Zone &zone) { return zone.id == zoneId; });
}

} // namespace

ChangeOutcome::ReadBack recordCreated(CloudflareAPIClient client, QString zoneId, QString zoneName, QJsonObject sent,
                                      std::optional<QSet<QString>> before)
{
    // The lambda owns copies of all arguments, so it may be called after this function's caller is
    // gone. It passes them on by value, so the coroutine does not depend on the lambda staying
    // alive either.
    return [=] { return readCreated(client, zoneId, zoneName, sent, before, nullptr); };
}

QCoro::Task<SettledCreate> settledCreate(CloudflareAPIClient client, QString zoneId, QString zoneName,
                                         QJsonObject sent, std::optional<QSet<QString>> before,
                                         SettledChange<DNSRecord> answered)
{
    SettledCreate settled;
    settled.outcome = answered.outcome;
    settled.answer = std::move(answered.answer);
    // Shared ownership, since the callback and the coroutine it starts both hold this result and
    // fill it for the code below.
    const auto found = std::make_shared<CreateRead>();
    const ChangeOutcome::ReadBack holds = [=] { return readCreated(client, zoneId, zoneName, sent, before, found); };
    // Noted before settling, which can change the kind; afterwards it could not be told whether
    // the zone had already been read.
    const bool read = settled.outcome.isUnknown(); // then `holds` reads the zone
    settled.outcome = co_await ChangeOutcome::settledByReading(settled.outcome, holds);
    // Holds both for a change whose answer was unreadable from the start, where no read has run
    // yet, and for an unknown one that the read proved made. Only the first can need the extra
    // read below.
    if (settled.outcome.answerLost()) {
        settled.answer = found->record;
        // Without a name and a type nothing identifies the record.
        if (!settled.answer && !read && sent.contains(QStringLiteral("name")) && sent.contains(QStringLiteral("type")))
            co_await readCreated(client, zoneId, zoneName, sent, before, found);
        settled.answer = found->record;
        // Last resort when the read failed or found no single match: the caller gets the sent
        // values, but no id.
        if (!settled.answer)
            settled.answer = sentRecord(sent);
        // Lets the caller reuse the list just read; it stays empty when no read succeeded.
        settled.read = std::move(found->records);
    }
    co_return settled;
}

ChangeOutcome::ReadBack recordUpdated(CloudflareAPIClient client, QString zoneId, DNSRecord before, QJsonObject sent,
                                      QString zoneName)
{
    // Here `before` is the record as it was ahead of the update, not a set of ids as in
    // recordCreated.
    return [=] { return readUpdated(client, zoneId, before, sent, zoneName); };
}

ChangeOutcome::ReadBack recordDeleted(CloudflareAPIClient client, QString zoneId, QString recordId)
{
    return [=] { return readDeleted(client, zoneId, recordId); };
}

ChangeOutcome::ReadBack zoneCreated(CloudflareAPIClient client, QString name, std::optional<QString> accountId,
                                    std::optional<QSet<QString>> before)
{
    // Passing no `before` makes the verdict weaker: a zone of that name that existed earlier then
    // counts as created.
    return [=] { return readZoneCreated(client, name, accountId, before); };
}

ChangeOutcome::ReadBack zoneDeleted(CloudflareAPIClient client, QString zoneId)
{
    // Takes no account id, so the fallback listing in readZoneDeleted is not narrowed to one
    // account.
    return [=] { return readZoneDeleted(client, zoneId); };
}

} // namespace ChangeReadBack

