/*
 * Runs a bulk deletion of DNS records as one coroutine. The public entry point opens the run, gets
 * its batch id and starts the task; the task then goes through the zones, lists the records of
 * each, filters them by name and type, and sends one deletion per match. Deletions that did not
 * plainly fail are written to the DNS history with what is needed to restore the record. One tally
 * is passed by reference through the whole run, and the closing summary is built from it once the
 * last zone is done.
 */
#include "viewmodels/BulkDNSDeleteViewModel.h"

#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "services/DNSHistoryService.h"
#include "viewmodels/BulkDNSRules.h"
#include "viewmodels/TaskGuard.h"

// Judges listed records and, in `run`, a record built from a history entry, so both follow the
// same rule. The type is compared exactly, case included.
QList<DNSRecord> BulkDNSDeleteViewModel::matchingRecords(const QList<DNSRecord> &records,
                                                         const std::optional<QString> &recordName,
                                                         const std::optional<QString> &recordType,
                                                         const QString &zoneName)
{
    // An empty text counts as not given, like nullopt. Without the return below, a blank form
    // would select every record of the zone.
    const bool nameGiven = recordName && !recordName->isEmpty();
    const bool typeGiven = recordType && !recordType->isEmpty();
    if (!nameGiven && !typeGiven)
        return {};
    // Worked out per zone, because "@" stands for a different name in each. A name of only dots
    // gives an empty target, which matches nothing even when a type is given.
    const QString target = nameGiven ? BulkDNSRules::searchTarget(*recordName, zoneName) : QString();
    QList<DNSRecord> matches;
    for (const DNSRecord &record : records) {
        if (nameGiven && !BulkDNSRules::matchesSearch(record.name, target))
            continue;
        if (typeGiven && record.type != *recordType)
            continue;
        matches << record;
    }
    return matches;
}

void BulkDNSDeleteViewModel::deleteDNSRecordsForZones(const QStringList &zoneIds, const QList<Zone> &zones,
                                                      const QString &token, const std::optional<QString> &recordName,
                                                      const std::optional<QString> &recordType, Completion completion)
{
    const QString batchId = beginRun(token);
    // Everything is captured and passed on by value: the caller's references may be gone once the
    // coroutine suspends.
    startTask(TaskGuard(this), [zoneIds, zones, recordName, recordType, batchId,
                                completion = std::move(completion)](TaskGuard<BulkDNSDeleteViewModel> self) {
        return run(std::move(self), zoneIds, zones, recordName, recordType, batchId, completion);
    });
}

QCoro::Task<> BulkDNSDeleteViewModel::run(TaskGuard<BulkDNSDeleteViewModel> self, QStringList zoneIds,
                                          QList<Zone> zones, std::optional<QString> recordName,
                                          std::optional<QString> recordType, QString batchId, Completion completion)
{
    Tally tally;
    // Named, so the coroutine's captures live in this frame for the whole run.
    const auto deleteInZone = [&](const Zone &zone) -> QCoro::Task<> {
        // An earlier run's deletion of a record this search names, left unconfirmed: read first, or nothing is sent.
        const auto earlierTry = [&](const DNSHistoryEntry &entry) {
            DNSRecord named;
            named.name = entry.recordName;
            named.type = entry.recordType;
            // The comment text doubles as the marker of a bulk deletion, so changing
            // `historyComment` would stop older entries from being recognised here.
            return entry.action == DNSHistoryAction::deleted && entry.comment == historyComment
                && !entry.reversesEntryId && !matchingRecords({named}, recordName, recordType, zone.name).isEmpty();
        };
        // Without a listing only this zone ends; nothing is deleted in it.
        const auto records = co_await self->listRecords(zone, tally, earlierTry);
        if (!records)
            co_return;
        for (const DNSRecord &record : matchingRecords(*records, recordName, recordType, zone.name)) {
            // Both lambdas hold `record` and `zone` by reference, which is sound because
            // `changeRecord` is awaited within the same loop pass.
            const auto send = [&](const CloudflareAPIClient &client) { return client.deleteDNSRecord(record.id, zone.id); };
            const auto readBack = [&](const CloudflareAPIClient &client) {
                return ChangeReadBack::recordDeleted(client, zone.id, record.id);
            };
            const ChangeEnd end = co_await self->changeRecord(zone, record, QStringLiteral("delete"),
                                                              QStringLiteral("deleting"), send, readBack, tally);
            if (end == ChangeEnd::failed)
                continue;
            // The deletion has already been sent, so an exception while logging it is swallowed
            // and the remaining records still get their turn.
            try {
                auto entry = DNSHistoryEntry::make(zone.name, zone.id, DNSHistoryAction::deleted, record.type, record.name);
                entry.oldValue = record.content;
                entry.comment = historyComment;
                entry.recordId = record.id;
                entry.oldTTL = record.ttl;
                entry.oldProxied = record.proxied;
                // Kept so a rollback re-creates an MX/SRV record with its priority.
                entry.priority = record.priority;
                entry.batchId = batchId;
                // Kept until a later read of the zone shows whether it went.
                entry.unconfirmed = end == ChangeEnd::unknown;
                DNSHistoryService::shared().record(entry);
            } catch (...) {
            }
        }
    };
    co_await self->forEachZone(zoneIds, zones, tally, deleteInZone);
    self->finishRun(BulkDNSRules::deleteSummary(tally.counts(), int(zones.size())),
                    BulkDNSRules::changeSucceeded(tally.counts()), tally, completion);
}
