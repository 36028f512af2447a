#include "services/RollbackService.h"

#include "models/ZoneExport.h"

#include "models/DNSRecord.h"
#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "services/DNSHistoryService.h"
#include "services/ZoneRecordsRead.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// The record as the entry's change left it: what it holds while a rollback of that change is not made.
DNSRecord leftByEntry(const DNSHistoryEntry &entry)
{
    DNSRecord record;
    record.id = entry.recordId.value_or(QString());
    record.type = entry.recordType.toUpper();
    record.name = entry.recordName;
    record.content = entry.newValue.value_or(QString());
    record.ttl = entry.newTTL;
    record.proxied = entry.newProxied;
    record.priority = entry.priority;
    return record;
}

// A rollback pressed again whose try is refused (the record already gone, an identical one already there): the
// zone shows whether the earlier press made it; then it is made, by that press.
QCoro::Task<ChangeOutcome> madeByEarlierPress(ChangeOutcome outcome, bool pressedAgain, ChangeOutcome::ReadBack holds)
{
    if (!pressedAgain || outcome.kind() != ChangeOutcome::Kind::refused)
        co_return outcome;
    const std::optional<bool> held = co_await holds();
    if (held == true)
        co_return ChangeOutcome::of(nullptr);
    co_return outcome;
}

// Records the reversal by how its change ended: made, as it is; unknown, as an unconfirmed reversal that the next
// read of the zone settles (and says so); otherwise nothing is recorded and the change's failure is thrown.
void recordReversal(DNSHistoryEntry reversal, const ChangeOutcome &outcome)
{
    if (outcome.wasMade()) {
        reversal.sent.reset();
        reversal.before.reset();
        DNSHistoryService::shared().record(reversal);
        return;
    }
    if (outcome.isUnknown()) {
        reversal.unconfirmed = true;
        DNSHistoryService::shared().record(reversal);
        throw RollbackError::mayOrMayNot(outcome.failureTextKeptInHistory());
    }
    if (outcome.kind() == ChangeOutcome::Kind::notMade)
        throw RollbackError::notSettled(outcome.failureText());
    std::rethrow_exception(outcome.error());
}

QStringList sortedIds(const QSet<QString> &ids)
{
    QStringList list(ids.cbegin(), ids.cend());
    list.sort();
    return list;
}

} // namespace

RollbackError RollbackError::notSupported()
{
    return {Kind::notSupported, "This entry was logged before rollback tracking existed, so it can't be safely reversed."};
}

RollbackError RollbackError::missingRecordId()
{
    return {Kind::missingRecordId, "No record ID was captured for this entry."};
}

RollbackError RollbackError::alreadyReversed()
{
    return {Kind::alreadyReversed, "This change has already been rolled back."};
}

RollbackError RollbackError::recordExists()
{
    return {Kind::recordExists, "A record with the same type, name and content already exists, so it was not recreated."};
}

RollbackError RollbackError::unconfirmed()
{
    return {Kind::unconfirmed, "This change may or may not have been made, so it can't be rolled back until the "
                               "zone's records are read again."};
}

RollbackError RollbackError::notSettled(const QString &text)
{
    return {Kind::notSettled, text.toStdString()};
}

RollbackError RollbackError::mayOrMayNot(const QString &text)
{
    return {Kind::mayOrMayNot, text.toStdString()};
}

RollbackError RollbackError::closed()
{
    return {Kind::closed, "What this change did could not be settled, so it can't be rolled back."};
}

RollbackError RollbackError::zoneUnread(const QString &text)
{
    return {Kind::zoneUnread, ("The zone's records could not be read, so nothing was sent. " + text).toStdString()};
}

bool RollbackService::isProxiable(const QString &recordType)
{
    // Exact spelling: the API's upper-case type names only.
    return recordType == QLatin1String("A") || recordType == QLatin1String("AAAA")
        || recordType == QLatin1String("CNAME");
}

bool RollbackService::carriesPriority(const QString &recordType)
{
    return recordType == QLatin1String("MX") || recordType == QLatin1String("SRV");
}

QJsonObject RollbackService::recordBody(const DNSHistoryEntry &entry)
{
    QJsonObject body;
    // The API knows record types in capitals only; an entry written elsewhere may spell them otherwise.
    body.insert(QStringLiteral("type"), entry.recordType.toUpper());
    body.insert(QStringLiteral("name"), entry.recordName);
    const bool isEdit = entry.action == DNSHistoryAction::edited;
    // An edit restores only what was captured; a re-created record needs every field.
    if (entry.oldValue || !isEdit) {
        const QString content = entry.oldValue.value_or(QString());
        body.insert(QStringLiteral("content"), content);
        // SRV and CAA records are created from their parts, not from the content text.
        if (const auto data = ExportedDNSRecord::dataFromContent(entry.recordType.toUpper(), content, entry.priority))
            body.insert(QStringLiteral("data"), *data);
    }
    if (entry.oldTTL || !isEdit)
        body.insert(QStringLiteral("ttl"), entry.oldTTL.value_or(1));
    if (entry.oldProxied && isProxiable(entry.recordType))
        body.insert(QStringLiteral("proxied"), *entry.oldProxied);
    if (entry.priority && carriesPriority(entry.recordType))
        body.insert(QStringLiteral("priority"), *entry.priority);
    return body;
}

QCoro::Task<> RollbackService::rollback(DNSHistoryEntry entry, QString token) const
{
    return rollbackOne(std::move(entry), std::move(token), m_clock, false);
}

QCoro::Task<> RollbackService::rollbackOne(DNSHistoryEntry entry, QString token, const Clock *clock, bool zoneRead)
{
    DNSHistoryService &history = DNSHistoryService::shared();
    // A read since the list was taken may have settled it: then as History holds it now.
    if (entry.unconfirmed)
        if (const auto current = history.entry(entry.id); current && !current->unconfirmed)
            entry = *current;
    if (entry.unconfirmed)
        throw RollbackError::unconfirmed();
    if (entry.closed)
        throw RollbackError::closed();
    if (!entry.supportsReliableRollback())
        throw RollbackError::notSupported();
    if (history.isReversed(entry.id))
        throw RollbackError::alreadyReversed();

    CloudflareAPIClient client(token);
    // Pressed again while the earlier press's reversal waits: the zone is read first, and that read settles it.
    std::optional<DNSHistoryEntry> earlier = history.pendingReversal(entry.id);
    const bool pressedAgain = earlier.has_value();
    std::optional<QList<DNSRecord>> listing;
    if ((pressedAgain && !zoneRead) || entry.action == DNSHistoryAction::deleted) {
        // The read settles what History holds unconfirmed in the zone, the earlier press's reversal among it.
        ZoneRecordsRead read = co_await readZoneRecords(client, entry.zoneId);
        if (!read && pressedAgain)
            throw RollbackError::zoneUnread(errorMessageOnly(read.failure));
        if (!read)
            std::rethrow_exception(read.failure);
        listing = std::move(read.records);
        if (pressedAgain) {
            if (history.isReversed(entry.id))
                co_return; // the earlier press's reversal was made: it is the one recorded
            earlier = history.pendingReversal(entry.id);
        }
    }

    DNSHistoryEntry reversal;
    ChangeOutcome outcome;
    switch (entry.action) {
    case DNSHistoryAction::added: {
        if (!entry.recordId)
            throw RollbackError::missingRecordId();
        const auto settled = co_await settleChange(client.deleteDNSRecord(*entry.recordId, entry.zoneId));
        const ChangeOutcome::ReadBack gone = ChangeReadBack::recordDeleted(client, entry.zoneId, *entry.recordId);
        // One await a statement: GCC 12 mishandles an await inside the arguments of another.
        outcome = co_await ChangeOutcome::settledByReading(settled.outcome, gone);
        outcome = co_await madeByEarlierPress(outcome, pressedAgain, gone);
        reversal = DNSHistoryEntry::make(entry.zoneName, entry.zoneId, DNSHistoryAction::deleted, entry.recordType,
                                         entry.recordName, clock->now());
        reversal.oldValue = entry.newValue;
        reversal.comment = QStringLiteral("Rollback of an earlier add");
        reversal.recordId = entry.recordId;
        reversal.oldTTL = entry.newTTL;
        reversal.oldProxied = entry.newProxied;
        reversal.priority = entry.priority;
        break;
    }
    case DNSHistoryAction::edited: {
        if (!entry.recordId)
            throw RollbackError::missingRecordId();
        // Nothing captured to restore: refuse rather than blank the record.
        if (!entry.oldValue && !entry.oldTTL && !(entry.oldProxied && isProxiable(entry.recordType)))
            throw RollbackError::notSupported();
        const QJsonObject body = recordBody(entry);
        const auto settled = co_await settleChange(client.updateDNSRecord(*entry.recordId, entry.zoneId, body));
        const ChangeOutcome::ReadBack held = ChangeReadBack::recordUpdated(client, entry.zoneId, leftByEntry(entry), body, entry.zoneName);
        outcome = co_await ChangeOutcome::settledByReading(settled.outcome, held);
        outcome = co_await madeByEarlierPress(outcome, pressedAgain, held);
        reversal = DNSHistoryEntry::make(entry.zoneName, entry.zoneId, DNSHistoryAction::edited, entry.recordType,
                                         entry.recordName, clock->now());
        reversal.oldValue = entry.newValue;
        reversal.newValue = entry.oldValue;
        reversal.comment = QStringLiteral("Rollback of an earlier edit");
        reversal.recordId = entry.recordId;
        reversal.oldTTL = entry.newTTL;
        reversal.newTTL = entry.oldTTL;
        reversal.oldProxied = entry.newProxied;
        reversal.newProxied = entry.oldProxied;
        reversal.sent = body; // judged by it while unconfirmed
        break;
    }
    case DNSHistoryAction::deleted: {
        const QString content = entry.oldValue.value_or(QString());
        const QJsonObject body = recordBody(entry);
        for (const DNSRecord &record : *listing)
            // The API would refuse an equal record; one there is not this rollback's (an earlier press's made
            // record settled its reversal above), so it is not taken as the one re-created.
            if (record.type.compare(entry.recordType, Qt::CaseInsensitive) == 0
                && record.name.compare(entry.recordName, Qt::CaseInsensitive) == 0 && record.content == content)
                throw RollbackError::recordExists();
        // What a read says of the create is judged against the records of its type and name before it was
        // sent: before the earlier press, when this is that press's change sent again.
        QSet<QString> before = ChangeReadBack::sameTypeAndNameIds(*listing, body, entry.zoneName);
        if (earlier && earlier->before)
            before = QSet<QString>(earlier->before->cbegin(), earlier->before->cend());
        const auto answered = co_await settleChange(client.createDNSRecord(entry.zoneId, body));
        // The read that settles it also tells the new record's id, so that the reversal can be rolled back in
        // turn.
        auto settled = co_await ChangeReadBack::settledCreate(client, entry.zoneId, entry.zoneName, body, before,
                                                              answered);
        // Pressed again and refused (an identical record already there): the earlier press's record, if the zone
        // shows one made since it was sent.
        if (pressedAgain && settled.outcome.kind() == ChangeOutcome::Kind::refused) {
            const std::optional<DNSRecord> made =
                co_await ChangeReadBack::createdRecord(client, entry.zoneId, entry.zoneName, body, before);
            if (made) {
                settled.outcome = ChangeOutcome::of(nullptr);
                settled.answer = made;
            }
        }
        outcome = settled.outcome;
        if (outcome.wasMade()) {
            const DNSRecord created = *settled.answer;
            reversal = DNSHistoryEntry::make(entry.zoneName, entry.zoneId, DNSHistoryAction::added, created.type,
                                             created.name, clock->now());
            reversal.newValue = created.content;
            if (!created.id.isEmpty())
                reversal.recordId = created.id;
            reversal.newTTL = created.ttl;
            reversal.newProxied = created.proxied;
            reversal.priority = created.priority;
        } else {
            // As sent, for the read that settles it.
            reversal = DNSHistoryEntry::make(entry.zoneName, entry.zoneId, DNSHistoryAction::added,
                                             entry.recordType.toUpper(), entry.recordName, clock->now());
            reversal.newValue = content;
            reversal.newTTL = body.value(QStringLiteral("ttl")).toInteger();
            if (body.contains(QStringLiteral("proxied")))
                reversal.newProxied = body.value(QStringLiteral("proxied")).toBool();
            reversal.priority = entry.priority;
            reversal.sent = body;
            reversal.before = sortedIds(before);
        }
        reversal.comment = QStringLiteral("Rollback of an earlier delete (Cloudflare assigned a new record ID)");
        break;
    }
    }
    reversal.reversesEntryId = entry.id;
    recordReversal(reversal, outcome);
}

QCoro::Task<RollbackBatchResult> RollbackService::rollbackBatch(QList<DNSHistoryEntry> entries, QString token) const
{
    const Clock *clock = m_clock;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DNSHistoryEntry &a, const DNSHistoryEntry &b) { return a.date > b.date; });
    RollbackBatchResult result;
    DNSHistoryService &history = DNSHistoryService::shared();
    // Pressed again: each zone holding an earlier press's unconfirmed reversal is read once, which settles them all.
    QSet<QString> zonesRead;
    for (const DNSHistoryEntry &entry : std::as_const(entries)) {
        if (zonesRead.contains(entry.zoneId) || !history.pendingReversal(entry.id))
            continue;
        // Failed, each entry of that zone reads it again, and says so when it cannot.
        if (co_await readZoneRecords(CloudflareAPIClient(token), entry.zoneId))
            zonesRead.insert(entry.zoneId);
    }
    // Each record is reversed once: two entries adding (or deleting) one record are one change recorded twice.
    // Once its reversal is made, or sent with its answer lost, the other entry's is that same change.
    QSet<QString> reversedRecords;
    QHash<QString, QString> unsettledRecords; // the record, what its unanswered reversal was told
    for (const DNSHistoryEntry &entry : entries) {
        // An add or a delete names its record once; two edits of one record are two changes.
        const QString record = entry.recordId && entry.action != DNSHistoryAction::edited
            ? entry.zoneId + QLatin1Char('/') + *entry.recordId + dnsHistoryActionRawValue(entry.action)
            : QString();
        if (history.isReversed(entry.id) || (!record.isEmpty() && reversedRecords.contains(record))) {
            ++result.alreadyReversed;
            if (!record.isEmpty())
                reversedRecords.insert(record);
            continue;
        }
        if (const auto sent = unsettledRecords.constFind(record); !record.isEmpty() && sent != unsettledRecords.cend()) {
            ++result.unconfirmed;
            result.errors << entry.recordName + QStringLiteral(": ") + *sent;
            continue;
        }
        try {
            co_await rollbackOne(entry, token, clock, zonesRead.contains(entry.zoneId));
            ++result.success;
            if (!record.isEmpty())
                reversedRecords.insert(record);
        } catch (const RollbackError &error) {
            const bool unanswered = error.kind() == RollbackError::Kind::mayOrMayNot;
            ++(unanswered ? result.unconfirmed : result.failed);
            result.errors << entry.recordName + QStringLiteral(": ") + error.errorDescription();
            if (unanswered && !record.isEmpty())
                unsettledRecords.insert(record, error.errorDescription());
        } catch (const std::exception &error) {
            ++result.failed;
            result.errors << entry.recordName + QStringLiteral(": ") + QString::fromUtf8(error.what());
        } catch (...) {
            ++result.failed;
            result.errors << entry.recordName + QStringLiteral(": ") + QStringLiteral("Unknown error");
        }
    }
    co_return result;
}
