#include "services/RollbackService.h"

#include "models/ZoneExport.h"

#include "models/DNSRecord.h"
#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "services/DNSHistoryService.h"

#include <QSet>

#include <algorithm>

namespace {

// A rollback's change that was not made fails the rollback with its own failure; one that got no answer
// of the API's own, with what reading the zone settled.
void throwUnlessMade(const ChangeOutcome &outcome)
{
    if (outcome.wasMade())
        return;
    if (outcome.kind() == ChangeOutcome::Kind::unknown || outcome.kind() == ChangeOutcome::Kind::notMade)
        throw RollbackError::notSettled(outcome.failureText());
    std::rethrow_exception(outcome.error());
}

// Whether `record` is what re-creating the entry's record from `body` would make.
bool madeAsBody(const DNSRecord &record, const QJsonObject &body, const QString &zoneName)
{
    return ChangeReadBack::holdsEverySent(record, body, zoneName);
}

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
    return rollbackOne(std::move(entry), std::move(token), m_clock);
}

QCoro::Task<> RollbackService::rollbackOne(DNSHistoryEntry entry, QString token, const Clock *clock)
{
    // A read since the list was taken may have settled it: then as History holds it now.
    if (entry.unconfirmed)
        if (const auto current = DNSHistoryService::shared().entry(entry.id); current && !current->unconfirmed)
            entry = *current;
    if (entry.unconfirmed)
        throw RollbackError::unconfirmed();
    if (!entry.supportsReliableRollback())
        throw RollbackError::notSupported();
    if (DNSHistoryService::shared().isReversed(entry.id))
        throw RollbackError::alreadyReversed();

    CloudflareAPIClient client(token);
    DNSHistoryEntry reversal;
    switch (entry.action) {
    case DNSHistoryAction::added: {
        if (!entry.recordId)
            throw RollbackError::missingRecordId();
        const auto settled = co_await settleChange(client.deleteDNSRecord(*entry.recordId, entry.zoneId));
        const ChangeOutcome::ReadBack gone = ChangeReadBack::recordDeleted(client, entry.zoneId, *entry.recordId);
        throwUnlessMade(co_await ChangeOutcome::settledByReading(settled.outcome, gone));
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
        throwUnlessMade(co_await ChangeOutcome::settledByReading(settled.outcome, held));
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
        break;
    }
    case DNSHistoryAction::deleted: {
        const QString content = entry.oldValue.value_or(QString());
        const QJsonObject body = recordBody(entry);
        const DNSRecordsResponse existing = co_await client.listDNSRecords(entry.zoneId);
        std::optional<DNSRecord> already;
        for (const DNSRecord &record : existing.result) {
            if (record.type.compare(entry.recordType, Qt::CaseInsensitive) != 0
                || record.name.compare(entry.recordName, Qt::CaseInsensitive) != 0 || record.content != content)
                continue;
            // Already there as the rollback would make it (an earlier rollback whose answer never came):
            // reversed, by that record. Otherwise the API would refuse an equal record.
            if (!madeAsBody(record, body, entry.zoneName))
                throw RollbackError::recordExists();
            already = record;
            break;
        }
        SettledChange<DNSRecord> settled;
        if (already) {
            settled.answer = already;
        } else {
            QSet<QString> before;
            for (const DNSRecord &record : existing.result)
                before.insert(record.id);
            const auto answered = co_await settleChange(client.createDNSRecord(entry.zoneId, body));
            // The read that settles it also tells the new record's id, so that the reversal can be rolled back
            // in turn.
            settled = co_await ChangeReadBack::settledCreate(client, entry.zoneId, entry.zoneName, body, before,
                                                             answered);
            throwUnlessMade(settled.outcome);
        }
        const DNSRecord created = *settled.answer;
        reversal = DNSHistoryEntry::make(entry.zoneName, entry.zoneId, DNSHistoryAction::added, created.type,
                                         created.name, clock->now());
        reversal.newValue = created.content;
        reversal.comment = QStringLiteral("Rollback of an earlier delete (Cloudflare assigned a new record ID)");
        if (!created.id.isEmpty())
            reversal.recordId = created.id;
        reversal.newTTL = created.ttl;
        reversal.newProxied = created.proxied;
        reversal.priority = created.priority;
        break;
    }
    }
    reversal.reversesEntryId = entry.id;
    DNSHistoryService::shared().record(reversal);
}

QCoro::Task<RollbackBatchResult> RollbackService::rollbackBatch(QList<DNSHistoryEntry> entries, QString token) const
{
    const Clock *clock = m_clock;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DNSHistoryEntry &a, const DNSHistoryEntry &b) { return a.date > b.date; });
    RollbackBatchResult result;
    // Each record is reversed once: two entries adding (or deleting) one record are one change recorded twice.
    QSet<QString> reversedRecords;
    for (const DNSHistoryEntry &entry : entries) {
        // An add or a delete names its record once; two edits of one record are two changes.
        const QString record = entry.recordId && entry.action != DNSHistoryAction::edited
            ? entry.zoneId + QLatin1Char('/') + *entry.recordId + dnsHistoryActionRawValue(entry.action)
            : QString();
        if (DNSHistoryService::shared().isReversed(entry.id) || (!record.isEmpty() && reversedRecords.contains(record))) {
            ++result.alreadyReversed;
            continue;
        }
        try {
            co_await rollbackOne(entry, token, clock);
            ++result.success;
            if (!record.isEmpty())
                reversedRecords.insert(record);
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
