// Over 600 lines on purpose: the store, the judging of each entry against a zone's listing and the closing of
// entries share one set of entries and one save, so they stay together rather than passing the list around.

#include "services/DNSHistoryService.h"

#include "models/BoundedText.h"
#include "models/DNSRecordMatch.h"
#include "models/HiddenCharacters.h"
#include "networking/ChangeOutcome.h"
#include "networking/OffThread.h"
#include "networking/RequestBudget.h"
#include "platform/Defaults.h"
#include "services/StatusBarService.h"
#include "services/ZoneListingIndex.h"
#include "services/ZoneReach.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <utility>

DNSHistoryService &DNSHistoryService::shared()
{
    static DNSHistoryService instance;
    return instance;
}

DNSHistoryService::DNSHistoryService()
{
    load();
}

void DNSHistoryService::reload()
{
    load();
    ZoneReach::shared().reload(); // as at start-up: only the stored marks of the zones read back
    emit entriesChanged();
}

void DNSHistoryService::load()
{
    readStored();
    // After a restart the waiting entries are aged from now: when their requests left is not known on this
    // run's monotonic clock, and their dates are on a wall clock that may have been set since.
    const Clock::Instant now = RequestBudget::shared().clock().monotonic();
    for (const DNSHistoryEntry &e : std::as_const(m_entries))
        if (e.unconfirmed || e.unread)
            m_recordedAt.insert(e.id, now);
}

void DNSHistoryService::readStored()
{
    m_entries.clear();
    m_encoded.clear();
    m_unreadableValue.clear();
    m_recordedAt.clear();
    const QByteArray data = Defaults::shared().bytesValue(key);
    if (data.isEmpty())
        return;

    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isArray()) {
        m_unreadableValue = data;
        StatusBarService::shared().show(damagedText, StatusBarType::error, 8.0);
        return;
    }
    // Entry by entry, so one unreadable entry does not cost the rest of the history.
    bool droppedAny = false;
    const QJsonArray array = doc.array();
    for (const QJsonValue &value : array) {
        if (!value.isObject()) {
            droppedAny = true;
            continue;
        }
        try {
            DNSHistoryEntry entry = DNSHistoryEntry::fromJson(value.toObject());
            // An earlier version kept a reason whole, however much of a listing it named: shown and kept cut.
            if (entry.waitingWhy)
                entry.waitingWhy = BoundedText::cut(*entry.waitingWhy, BoundedText::reasonChars);
            keepBounded(entry);
            m_entries.append(std::move(entry));
        } catch (const DNSHistoryDecodingError &) {
            droppedAny = true;
        }
    }
    if (droppedAny) {
        m_unreadableValue = data;
        StatusBarService::shared().show(damagedText, StatusBarType::error, 8.0);
    }
    if (m_entries.size() > maxCount)
        m_entries.resize(maxCount);
}

QList<DNSHistoryEntry> DNSHistoryService::entries(const QString &batchId) const
{
    QList<DNSHistoryEntry> result;
    for (const DNSHistoryEntry &e : m_entries)
        if (e.batchId && *e.batchId == batchId)
            result.append(e);
    return result;
}

std::optional<DNSHistoryEntry> DNSHistoryService::entry(const QUuid &id) const
{
    for (const DNSHistoryEntry &e : m_entries)
        if (e.id == id)
            return e;
    return std::nullopt;
}

namespace {

// A rollback entry that was made: one whose answer was lost and is not yet settled, or could not be, reverses
// nothing yet.
bool madeReversal(const DNSHistoryEntry &e)
{
    return e.reversesEntryId && !e.unconfirmed && !e.closed;
}

} // namespace

bool DNSHistoryService::isReversed(const QUuid &id) const
{
    for (const DNSHistoryEntry &e : m_entries)
        if (madeReversal(e) && *e.reversesEntryId == id)
            return true;
    return false;
}

QSet<QUuid> DNSHistoryService::reversedIds() const
{
    QSet<QUuid> ids;
    for (const DNSHistoryEntry &e : m_entries)
        if (madeReversal(e))
            ids.insert(*e.reversesEntryId);
    return ids;
}

std::optional<DNSHistoryEntry> DNSHistoryService::pendingReversal(const QUuid &id) const
{
    for (const DNSHistoryEntry &e : m_entries)
        if (e.unconfirmed && e.reversesEntryId && *e.reversesEntryId == id)
            return e;
    return std::nullopt;
}

namespace {

bool sameChange(const DNSHistoryEntry &earlier, const DNSHistoryEntry &entry)
{
    if (!earlier.unconfirmed || earlier.zoneId != entry.zoneId || earlier.action != entry.action)
        return false;
    // A rollback pressed again is the same change as its earlier unconfirmed try; never the same as any other.
    if (entry.reversesEntryId || earlier.reversesEntryId)
        return entry.reversesEntryId == earlier.reversesEntryId;
    const QJsonObject sent = DNSHistoryService::sentBody(entry);
    switch (entry.action) {
    case DNSHistoryAction::added:
        return ChangeReadBack::holdsSent(ChangeReadBack::sentRecord(DNSHistoryService::sentBody(earlier)), sent,
                                         entry.zoneName);
    case DNSHistoryAction::edited: {
        if (!earlier.recordId || earlier.recordId != entry.recordId)
            return false;
        if (earlier.sent && entry.sent)
            return *earlier.sent == *entry.sent;
        // A made edit's entry holds what the record became: the same content as sent.
        const QJsonValue content = earlier.sent ? earlier.sent->value(QStringLiteral("content")) : QJsonValue();
        return !content.isString() || content.toString() == entry.newValue.value_or(QString());
    }
    case DNSHistoryAction::deleted:
        return earlier.recordId && earlier.recordId == entry.recordId;
    }
    return false;
}

} // namespace

std::optional<DNSHistoryEntry> DNSHistoryService::earlierTry(const DNSHistoryEntry &entry) const
{
    for (const DNSHistoryEntry &e : m_entries)
        if (e.id != entry.id && sameChange(e, entry))
            return e;
    return std::nullopt;
}

bool DNSHistoryService::keepBounded(DNSHistoryEntry &entry)
{
    bool cut = false;
    const auto bound = [&](QString &text, qsizetype most) {
        if (text.size() <= most)
            return;
        text = BoundedText::cut(text, most);
        cut = true;
    };
    const auto boundOptional = [&](std::optional<QString> &text, qsizetype most) {
        if (text)
            bound(*text, most);
    };
    bound(entry.zoneName, nameChars);
    bound(entry.recordName, recordNameChars);
    bound(entry.zoneId, idChars);
    bound(entry.recordType, typeChars);
    boundOptional(entry.recordId, idChars);
    boundOptional(entry.oldValue, contentChars);
    boundOptional(entry.newValue, contentChars);
    boundOptional(entry.comment, commentChars);
    if (entry.before && std::any_of(entry.before->cbegin(), entry.before->cend(),
                                    [](const QString &id) { return id.size() > idChars; })) {
        entry.before.reset();
        cut = true;
    }
    if (entry.sent && QJsonDocument(*entry.sent).toJson(QJsonDocument::Compact).size() > sentBytes) {
        entry.sent.reset();
        cut = true;
    }
    if (!cut)
        return false;
    entry.cut = true;
    // What it names is not whole: no read can be judged against it, and nothing of it is ever sent.
    if (entry.unconfirmed || entry.unread) {
        entry.unconfirmed = false;
        entry.unread = false;
        entry.closed = true;
        entry.before.reset();
        entry.waitingWhy = cutWhy;
    }
    return true;
}

bool DNSHistoryService::record(const DNSHistoryEntry &given)
{
    encodeAll();
    DNSHistoryEntry entry = given;
    keepBounded(entry);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (!sameChange(m_entries[i], entry))
            continue;
        // A retry of it: its outcome is the earlier try's.
        entry.id = m_entries[i].id;
        if (m_entries[i].batchId)
            entry.batchId = m_entries[i].batchId;
        if (entry.action == DNSHistoryAction::added && !entry.before)
            entry.before = m_entries[i].before;
        m_entries.removeAt(i);
        m_encoded.removeAt(i);
        m_recordedAt.remove(entry.id);
        break;
    }
    m_entries.prepend(entry);
    m_entries.first().ownTexts();
    if (entry.unconfirmed || entry.unread)
        m_recordedAt.insert(entry.id, RequestBudget::shared().clock().monotonic());
    m_encoded.prepend(encode(entry));
    if (m_entries.size() > maxCount) {
        m_entries.resize(maxCount);
        m_encoded.resize(maxCount);
    }
    const bool saved = save();
    emit entriesChanged();
    return saved;
}

bool DNSHistoryService::clearHistory()
{
    QSet<QUuid> waiting;
    for (const DNSHistoryEntry &e : std::as_const(m_entries))
        if (e.unconfirmed)
            waiting.insert(e.id);
    if (!waiting.isEmpty())
        StatusBarService::shared().entriesSettled(waiting); // nothing is left to settle them
    m_entries.clear();
    m_encoded.clear();
    m_recordedAt.clear();
    const bool saved = Defaults::shared().remove(key);
    emit entriesChanged();
    return saved;
}

bool DNSHistoryService::save()
{
    encodeAll();
    // The same bytes QJsonDocument writes for the whole array in compact form.
    qsizetype size = 2 + std::max<qsizetype>(0, m_encoded.size() - 1);
    for (const QByteArray &e : std::as_const(m_encoded))
        size += e.size();
    QByteArray out;
    out.reserve(size);
    out += '[';
    for (qsizetype i = 0; i < m_encoded.size(); ++i) {
        if (i)
            out += ',';
        out += m_encoded[i];
    }
    out += ']';
    if (m_unreadableValue.isEmpty())
        return Defaults::shared().setValue(key, out);
    // Keep what could not be read beside the list that replaces it, in the same write, so nothing is
    // lost without a trace; an earlier damage kept aside stays as it is.
    QString aside = corruptKey;
    for (int n = 2; !Defaults::shared().bytesValue(aside).isEmpty(); ++n)
        aside = corruptKey + QLatin1Char('.') + QString::number(n);
    const QVariantMap values{{aside, std::exchange(m_unreadableValue, {})}, {key, out}};
    return Defaults::shared().setValues(values);
}

QByteArray DNSHistoryService::encode(const DNSHistoryEntry &entry)
{
    return QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact);
}

void DNSHistoryService::encodeAll()
{
    if (m_encoded.size() == m_entries.size())
        return;
    m_encoded.clear();
    m_encoded.reserve(m_entries.size());
    for (const DNSHistoryEntry &e : std::as_const(m_entries))
        m_encoded.append(encode(e));
}

// ---- Unconfirmed changes ---------------------------------------------------------------------------------

namespace {

// A record body of the entry's type and name with the given values, as far as the entry captured them.
QJsonObject bodyWith(const DNSHistoryEntry &entry, const std::optional<QString> &content,
                     const std::optional<qint64> &ttl, const std::optional<bool> &proxied)
{
    QJsonObject body{{QStringLiteral("type"), entry.recordType}, {QStringLiteral("name"), entry.recordName}};
    if (content)
        body.insert(QStringLiteral("content"), *content);
    if (ttl)
        body.insert(QStringLiteral("ttl"), *ttl);
    if (proxied)
        body.insert(QStringLiteral("proxied"), *proxied);
    return body;
}

// The record as it was before an edit.
QJsonObject beforeBody(const DNSHistoryEntry &entry)
{
    return bodyWith(entry, entry.oldValue, entry.oldTTL, entry.oldProxied);
}

} // namespace

QJsonObject DNSHistoryService::sentBody(const DNSHistoryEntry &entry)
{
    return entry.sent ? *entry.sent : bodyWith(entry, entry.newValue, entry.newTTL, entry.newProxied);
}

namespace {

QString pastTense(DNSHistoryAction action)
{
    switch (action) {
    case DNSHistoryAction::added: return QStringLiteral("added");
    case DNSHistoryAction::edited: return QStringLiteral("edited");
    case DNSHistoryAction::deleted: return QStringLiteral("deleted");
    }
    return {};
}

QString whatChanged(const DNSHistoryEntry &entry)
{
    return QStringLiteral("%1 (%2)").arg(shownName(entry.recordName), entry.recordType);
}

// What a record holds, as a reason says it: "192.0.2.82, TTL 300, proxied".
QString heldValues(const DNSRecord &record)
{
    using namespace BoundedText;
    QString text = cut(shownName(cut(record.content, valueChars)), valueChars);
    if (record.ttl)
        text += QStringLiteral(", TTL ") + (*record.ttl == 1 ? QStringLiteral("Auto") : QString::number(*record.ttl));
    if (record.proxied.value_or(false))
        text += QStringLiteral(", proxied");
    return text;
}

// The first few records' values, then how many more: a zone may hold thousands of one type and name.
QString heldValues(const QList<DNSRecord> &records)
{
    QStringList held;
    for (const DNSRecord &record : records) {
        if (held.size() == BoundedText::listedValues)
            break;
        held << heldValues(record);
    }
    if (records.size() > held.size())
        held << QStringLiteral("and %1 more").arg(records.size() - held.size());
    return held.join(QStringLiteral("; "));
}

} // namespace

DNSHistoryService::Judgement DNSHistoryService::judge(const DNSHistoryEntry &entry, const QList<DNSRecord> &records,
                                                      bool oldEnough)
{
    ZoneListingIndex index(records, entry.zoneName);
    return judge(entry, index, oldEnough);
}

DNSHistoryService::Judgement DNSHistoryService::judge(const DNSHistoryEntry &entry, ZoneListingIndex &index,
                                                      bool oldEnough)
{
    const Verdict notMadeYet = oldEnough ? Verdict::notMade : Verdict::unsettled;
    const auto byId = [&]() -> const DNSRecord * { return entry.recordId ? index.byId(*entry.recordId) : nullptr; };
    switch (entry.action) {
    case DNSHistoryAction::added: {
        std::optional<QSet<QString>> before;
        if (entry.before)
            before = QSet<QString>(entry.before->cbegin(), entry.before->cend());
        const QJsonObject sent = sentBody(entry);
        // Only records of its type and name can show it made or not (judgeCreated).
        const QList<DNSRecord> &records = index.sameTypeAndName(sent, entry.zoneName);
        // Kept without the ids before it (an earlier version's entry), any record holding what was sent may
        // have been there already: it never shows the add made, only a zone without one shows it not made.
        const auto judged = before ? ChangeReadBack::judgeCreated(records, sent, entry.zoneName, before)
                                   : ChangeReadBack::judgeCreated(records, sent, entry.zoneName, QSet<QString>());
        if (judged.made == true && judged.record && before)
            return {Verdict::made, judged.record, std::nullopt};
        if (judged.made == false)
            return {notMadeYet, std::nullopt, std::nullopt};
        // What the zone holds of that type and name that was not there before, said with the reason.
        QList<DNSRecord> showing, others;
        for (const DNSRecord &record : records) {
            if ((before && before->contains(record.id)) || !DNSRecordMatch::sameTypeAndName(record, sent, entry.zoneName))
                continue;
            (ChangeReadBack::holdsSent(record, sent, entry.zoneName) ? showing : others).append(record);
        }
        if (judged.made == true && !before)
            return {Verdict::unsettled, std::nullopt, noIdsBeforeWhy};
        if (judged.made == true)
            return {Verdict::unsettled, std::nullopt,
                    QStringLiteral("%1 new records hold what was sent: %2.").arg(showing.size()).arg(heldValues(showing))};
        if (others.size() == 1)
            return {Verdict::unsettled, std::nullopt,
                    QStringLiteral("A new record of this type and name holds other values than were sent: %1.")
                        .arg(heldValues(others))};
        return {Verdict::unsettled, std::nullopt,
                QStringLiteral("%1 new records of this type and name hold other values than were sent: %2.")
                    .arg(others.size())
                    .arg(heldValues(others))};
    }
    case DNSHistoryAction::edited: {
        const DNSRecord *record = byId();
        if (!record) // gone since: the listing cannot tell what the edit did
            return {Verdict::unsettled, std::nullopt, QStringLiteral("Its record is no longer listed.")};
        if (ChangeReadBack::holdsEverySent(*record, sentBody(entry), entry.zoneName))
            return {Verdict::made, *record, std::nullopt};
        if (ChangeReadBack::holdsEverySent(*record, beforeBody(entry), entry.zoneName))
            return {notMadeYet, std::nullopt, std::nullopt};
        return {Verdict::unsettled, std::nullopt,
                QStringLiteral("Its record holds other values than were sent or held before: %1.").arg(heldValues(*record))};
    }
    case DNSHistoryAction::deleted:
        if (!entry.recordId)
            return {};
        if (byId())
            return {notMadeYet, std::nullopt, std::nullopt};
        return {Verdict::made, std::nullopt, std::nullopt};
    }
    return {};
}

QList<DNSHistoryEntry> DNSHistoryService::unconfirmedEntries(const QString &zoneId) const
{
    QList<DNSHistoryEntry> result;
    for (const DNSHistoryEntry &e : m_entries)
        if (e.unconfirmed && e.zoneId == zoneId)
            result.append(e);
    return result;
}

QString DNSHistoryService::confirmedText(const DNSHistoryEntry &entry)
{
    return QStringLiteral("Confirmed: %1 was %2 in %3.")
        .arg(whatChanged(entry), pastTense(entry.action), shownName(entry.zoneName));
}

QString DNSHistoryService::notMadeText(const DNSHistoryEntry &entry)
{
    return QStringLiteral("Not made: %1 was not %2 in %3; History no longer lists it.")
        .arg(whatChanged(entry), pastTense(entry.action), shownName(entry.zoneName));
}

QString DNSHistoryService::closedText(const DNSHistoryEntry &entry)
{
    QString text = QStringLiteral("Could not settle: %1 may or may not have been %2 in %3.")
                       .arg(whatChanged(entry), pastTense(entry.action), shownName(entry.zoneName));
    if (entry.waitingWhy)
        text += QLatin1Char(' ') + *entry.waitingWhy;
    return text;
}

DNSHistoryService::ReadStart DNSHistoryService::ReadStart::now()
{
    const Clock &clock = RequestBudget::shared().clock();
    return {clock.now(), clock.monotonic()};
}

bool DNSHistoryService::pastHorizon(const DNSHistoryEntry &entry, const ReadStart &readStart) const
{
    const auto at = horizonAt(entry);
    return at && readStart.monotonic >= *at;
}

std::optional<Clock::Instant> DNSHistoryService::horizonAt(const DNSHistoryEntry &entry) const
{
    if (!entry.unconfirmed && !entry.unread)
        return std::nullopt;
    const auto it = m_recordedAt.constFind(entry.id);
    if (it == m_recordedAt.constEnd())
        return std::nullopt;
    return *it + ChangeOutcome::serverHorizon;
}

DNSHistoryService::Waiting DNSHistoryService::waiting(const QString &zoneId, const ReadStart &readStart)
{
    Waiting w;
    encodeAll();
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const DNSHistoryEntry &e = m_entries[i];
        if (!(e.unconfirmed || e.unread) || e.zoneId != zoneId)
            continue;
        w.entries.append(e);
        w.encoded.append(m_encoded[i]);
        w.oldEnough.append(pastHorizon(e, readStart));
    }
    return w;
}

QList<std::optional<DNSHistoryService::Judgement>> DNSHistoryService::judgeWaiting(const Waiting &waiting,
                                                                                   const QList<DNSRecord> &records)
{
    // One index of the listing for all of them: the cost follows the listing plus the entries.
    ZoneListingIndex index(records, waiting.entries.isEmpty() ? QString() : waiting.entries.first().zoneName);
    QList<std::optional<Judgement>> judged;
    judged.reserve(waiting.entries.size());
    for (qsizetype i = 0; i < waiting.entries.size(); ++i) {
        const DNSHistoryEntry &entry = waiting.entries[i];
        if (!entry.unread) {
            judged.append(judge(entry, index, waiting.oldEnough[i]));
            continue;
        }
        // Made: only its record is to be found. An earlier version's entry, kept without the ids before it, is
        // never given one (a record holding what was sent may be one there before it).
        if (!entry.before) {
            judged.append(std::nullopt);
            continue;
        }
        const QSet<QString> before(entry.before->cbegin(), entry.before->cend());
        const QJsonObject sent = sentBody(entry);
        const auto created =
            ChangeReadBack::judgeCreated(index.sameTypeAndName(sent, entry.zoneName), sent, entry.zoneName, before);
        judged.append(Judgement{created.record ? Verdict::made : Verdict::unsettled, created.record, std::nullopt});
    }
    return judged;
}

QStringList DNSHistoryService::settle(const QString &zoneId, const QList<DNSRecord> &records, const ReadStart &readStart)
{
    const Waiting w = waiting(zoneId, readStart);
    if (w.entries.isEmpty())
        return {};
    return apply(w, judgeWaiting(w, records));
}

namespace {

// Judging a listing this long goes to a pool thread: indexing it costs more than the hop.
constexpr qsizetype judgedHereBelow = 500;

} // namespace

QCoro::Task<QStringList> DNSHistoryService::settleOffThread(QString zoneId, QList<DNSRecord> records, ReadStart readStart)
{
    const Waiting w = waiting(zoneId, readStart);
    if (w.entries.isEmpty())
        co_return QStringList();
    if (records.size() < judgedHereBelow || RequestBudget::shared().waitsEnded())
        co_return apply(w, judgeWaiting(w, records));
    auto job = std::make_shared<OffThread::Result<QList<std::optional<Judgement>>>>();
    const CancellationPtr done = Cancellation::make();
    // The pool thread uses only these copies.
    std::function<void()> work = [result = job.get(), w, records] {
        try {
            result->value.emplace(judgeWaiting(w, records));
        } catch (...) {
            result->error = std::current_exception();
        }
    };
    OffThread::start(job, std::move(work), done);
    co_await Ended(done);
    if (!OffThread::awaitRun(*job) || job->error || RequestBudget::shared().waitsEnded())
        co_return QStringList(); // quitting, or nothing judged: the next read settles them
    // Entries changed meanwhile (settled by another read, taken over by a retry) are left to the next read.
    co_return apply(w, *job->value);
}

QStringList DNSHistoryService::apply(const Waiting &w, const QList<std::optional<Judgement>> &judged)
{
    QStringList said;
    // As the server stores it, with the id a rollback needs.
    const auto takeRecord = [](DNSHistoryEntry &entry, const DNSRecord &record) {
        entry.recordType = record.type;
        entry.recordName = record.name;
        entry.recordId = record.id;
        entry.newValue = record.content;
        entry.newTTL = record.ttl;
        entry.newProxied = record.proxied;
        entry.priority = record.priorityOrFromData();
        entry.sent.reset();
        entry.before.reset();
        keepBounded(entry);
        entry.ownTexts();
    };
    QHash<QUuid, qsizetype> judgedAt;
    for (qsizetype k = 0; k < w.entries.size(); ++k)
        judgedAt.insert(w.entries[k].id, k);
    bool anyUnconfirmed = false;
    bool changed = false;
    QSet<QUuid> settled;
    encodeAll();
    for (qsizetype i = 0; i < m_entries.size();) {
        DNSHistoryEntry &entry = m_entries[i];
        const auto at = judgedAt.constFind(entry.id);
        // Only an entry still as it was judged.
        if (at == judgedAt.constEnd() || m_encoded[i] != w.encoded[*at]) {
            ++i;
            continue;
        }
        const std::optional<Judgement> &judgement = judged[*at];
        // The zone was read: a reason saying it could not be is past.
        if (entry.waitingWhy == outOfReachWhy || entry.waitingWhy == unknownToTokenWhy) {
            entry.waitingWhy.reset();
            m_encoded[i] = encode(entry);
            changed = true;
        }
        if (entry.unread) {
            if (!judgement) {
                // An earlier version's entry: a record holding what was sent may be one there before it, which
                // a rollback would then delete. It stays unread, and says why.
                if (entry.waitingWhy != noIdsBeforeWhy) {
                    entry.waitingWhy = noIdsBeforeWhy;
                    m_encoded[i] = encode(entry);
                    changed = true;
                }
            } else if (judgement->record) {
                entry.unread = false;
                takeRecord(entry, *judgement->record);
                m_encoded[i] = encode(entry);
                changed = true;
            }
            ++i;
            continue;
        }
        if (!judgement) {
            ++i;
            continue;
        }
        const bool oldEnough = w.oldEnough[*at];
        if (judgement->verdict == Verdict::unsettled && oldEnough) {
            // The server can no longer be acting on it, and the zone shows neither: no later read tells more.
            settled.insert(entry.id);
            said << closeEntry(i, judgement->why.value_or(
                                      QStringLiteral("The zone holds neither what was sent nor what was there before.")));
            anyUnconfirmed = true;
            changed = true;
            ++i;
            continue;
        }
        if (judgement->verdict == Verdict::unsettled) {
            const std::optional<QString> why =
                judgement->why ? std::optional<QString>(BoundedText::cut(*judgement->why, BoundedText::reasonChars))
                               : std::nullopt;
            if (entry.waitingWhy != why) {
                entry.waitingWhy = why;
                m_encoded[i] = encode(entry);
                changed = true;
            }
            ++i;
            continue;
        }
        changed = true;
        settled.insert(entry.id);
        if (judgement->verdict == Verdict::notMade) {
            said << notMadeText(entry);
            anyUnconfirmed = true;
            m_recordedAt.remove(entry.id);
            m_entries.removeAt(i);
            m_encoded.removeAt(i);
            continue;
        }
        entry.unconfirmed = false;
        entry.sent.reset();
        entry.before.reset();
        entry.waitingWhy.reset();
        if (entry.action == DNSHistoryAction::added && judgement->record) {
            takeRecord(entry, *judgement->record);
        } else if (entry.action == DNSHistoryAction::edited && judgement->record) {
            // What the server holds after the edit (a proxied record's TTL as 1).
            entry.newValue = judgement->record->content;
            entry.newTTL = judgement->record->ttl;
            entry.newProxied = judgement->record->proxied;
            keepBounded(entry);
            entry.ownTexts();
        }
        said << confirmedText(entry);
        m_recordedAt.remove(entry.id);
        m_encoded[i] = encode(entry);
        ++i;
    }
    if (!changed)
        return said;
    save();
    emit entriesChanged();
    // What was said of them as "may or may not" gives way to the verdict.
    if (!settled.isEmpty())
        StatusBarService::shared().entriesSettled(settled);
    // "Not made" is no success: only confirmations alone are shown as one.
    if (!said.isEmpty())
        StatusBarService::shared().show(said.join(QLatin1Char('\n')), anyUnconfirmed ? StatusBarType::info : StatusBarType::success);
    return said;
}

QString DNSHistoryService::closeEntry(qsizetype index, const QString &why)
{
    DNSHistoryEntry &entry = m_entries[index];
    entry.unconfirmed = false;
    entry.closed = true;
    entry.before.reset();
    entry.waitingWhy = BoundedText::cut(why, BoundedText::reasonChars);
    entry.ownTexts();
    m_recordedAt.remove(entry.id);
    m_encoded[index] = encode(entry);
    return closedText(entry);
}

QStringList DNSHistoryService::settleGoneZone(const QString &zoneId)
{
    QStringList said;
    QSet<QUuid> settled;
    encodeAll();
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].unconfirmed && m_entries[i].zoneId == zoneId) {
            settled.insert(m_entries[i].id);
            said << closeEntry(i, zoneGoneWhy);
        }
    if (said.isEmpty())
        return said;
    save();
    emit entriesChanged();
    StatusBarService::shared().entriesSettled(settled);
    StatusBarService::shared().show(said.join(QLatin1Char('\n')), StatusBarType::info);
    return said;
}

void DNSHistoryService::noteZoneUnread(const QString &zoneId, const QString &why)
{
    encodeAll();
    bool changed = false;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        DNSHistoryEntry &entry = m_entries[i];
        if (entry.zoneId != zoneId || entry.closed || !(entry.unconfirmed || entry.unread) || entry.waitingWhy == why)
            continue;
        entry.waitingWhy = why;
        m_encoded[i] = encode(entry);
        changed = true;
    }
    if (!changed)
        return;
    save();
    emit entriesChanged();
}

bool DNSHistoryService::holdsEdit(const DNSHistoryEntry &entry) const
{
    for (const DNSHistoryEntry &e : m_entries) {
        if (e.zoneId != entry.zoneId || !e.recordId || e.recordId != entry.recordId)
            continue;
        return !e.unconfirmed && !e.closed && e.action == DNSHistoryAction::edited && e.newValue == entry.newValue
            && e.newTTL == entry.newTTL && e.newProxied == entry.newProxied && !isReversed(e.id);
    }
    return false;
}

bool DNSHistoryService::recordsChange(DNSHistoryAction action, const QString &zoneId, const QString &recordId) const
{
    for (const DNSHistoryEntry &e : m_entries)
        if (!e.unconfirmed && !e.closed && e.zoneId == zoneId && e.action == action && e.recordId == recordId
            && !isReversed(e.id))
            return true;
    return false;
}

std::optional<QUuid> DNSHistoryService::unsettledDeletion(const QString &zoneId, const QString &recordId) const
{
    for (const DNSHistoryEntry &e : m_entries)
        if (e.unconfirmed && e.zoneId == zoneId && e.action == DNSHistoryAction::deleted && e.recordId == recordId)
            return e.id;
    return std::nullopt;
}

bool DNSHistoryService::recordsAddition(const QString &zoneId, const QString &recordId) const
{
    return recordsChange(DNSHistoryAction::added, zoneId, recordId);
}

bool DNSHistoryService::recordsDeletion(const QString &zoneId, const QString &recordId) const
{
    return recordsChange(DNSHistoryAction::deleted, zoneId, recordId);
}
