/*
 * Rewrites matching DNS records across the selected zones with one set of new values, one request
 * at a time. The start call opens the run synchronously, then hands copies of its input to a
 * coroutine. That coroutine adapts the values to each zone, lists the zone's records, filters them
 * by name and type, and sends an update for each one that does not hold the values yet. Made and
 * unconfirmed updates go to History under the run's batch id. One tally, shared by reference with
 * the base class helpers, collects every result and feeds the closing summary.
 */
#include "viewmodels/BulkDNSUpdateRecordsViewModel.h"

#include "models/HiddenCharacters.h"
#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "services/DNSHistoryService.h"
#include "viewmodels/BulkDNSRules.h"
#include "viewmodels/TaskGuard.h"

namespace {

std::optional<qint64> integerValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    const auto integer = static_cast<qint64>(number);
    // The round trip through qint64 detects a fraction: 300 comes back as 300 and is returned,
    // while 300.5 comes back as 300, differs, and gives nothing.
    return static_cast<double>(integer) == number ? std::optional<qint64>(integer) : std::nullopt;
}

} // namespace

// With no match the list is empty, and the zone then adds nothing to the tally.
QList<DNSRecord> BulkDNSUpdateRecordsViewModel::matchingRecords(const QList<DNSRecord> &records,
                                                                const QString &searchName,
                                                                const std::optional<QString> &searchType,
                                                                const QString &zoneName)
{
    const QString target = BulkDNSRules::searchTarget(searchName, zoneName);
    // An empty type counts as no type, so records of every type pass.
    const bool typeGiven = searchType && !searchType->isEmpty();
    QList<DNSRecord> matches;
    for (const DNSRecord &record : records) {
        if (!BulkDNSRules::matchesSearch(record.name, target))
            continue;
        // The comparison is exact, including letter case.
        if (typeGiven && record.type != *searchType)
            continue;
        matches << record;
    }
    return matches;
}

void BulkDNSUpdateRecordsViewModel::updateDNSRecordsForZones(const QStringList &zoneIds, const QList<Zone> &zones,
                                                             const QString &token,
                                                             const std::optional<QString> &searchName,
                                                             const std::optional<QString> &searchType,
                                                             const QJsonObject &updateData, Completion completion)
{
    // Taken now and passed by value, because a newer run would replace the engine's stored batch
    // id.
    const QString batchId = beginRun(token);
    startTask(TaskGuard(this), [zoneIds, zones, searchName, searchType, updateData, batchId,
                                completion = std::move(completion)](TaskGuard<BulkDNSUpdateRecordsViewModel> self) {
        // run takes its arguments by value, so its coroutine frame owns them across every
        // suspension.
        return run(std::move(self), zoneIds, zones, searchName, searchType, updateData, batchId, completion);
    });
}

QCoro::Task<> BulkDNSUpdateRecordsViewModel::run(TaskGuard<BulkDNSUpdateRecordsViewModel> self,
                                                 QStringList zoneIds, QList<Zone> zones,
                                                 std::optional<QString> searchName, std::optional<QString> searchType,
                                                 QJsonObject updateData, QString batchId, Completion completion)
{
    Tally tally;
    // Named, so the coroutine's captures live in this frame for the whole run.
    const auto updateInZone = [&](const Zone &zone) -> QCoro::Task<> {
        // A fresh copy for each zone: the substitutions below depend on the zone's name and must
        // not carry over to the next zone.
        QJsonObject body = updateData;
        if (body.value(QStringLiteral("name")).isString())
            body.insert(QStringLiteral("name"),
                        BulkDNSRules::substituteApexInName(body.value(QStringLiteral("name")).toString(), zone.name));
        if (body.value(QStringLiteral("content")).isString())
            body.insert(QStringLiteral("content"), BulkDNSRules::substituteApexInContent(
                                                       body.value(QStringLiteral("content")).toString(), zone.name));
        // An earlier run's update with this same body, left unconfirmed: read first, or nothing is sent.
        const auto earlierTry = [&body](const DNSHistoryEntry &entry) {
            return entry.comment == historyComment && !entry.reversesEntryId && entry.sent == body;
        };
        // earlierTry is consulted only when the read fails, and it compares the body after
        // substitution.
        const auto records = co_await self->listRecords(zone, tally, earlierTry);
        if (!records)
            co_return;
        // Tested inside the step, so each zone that was read adds its own error line. The
        // dereference of searchName below relies on it.
        if (!searchName || searchName->isEmpty()) {
            tally.fail(shownName(zone.name) + QStringLiteral(": Search name is required"));
            co_return;
        }

        for (const DNSRecord &record : matchingRecords(*records, *searchName, searchType, zone.name)) {
            // Already as the run would make it (an earlier run's change that was made after all): nothing
            // to send, nothing to record.
            if (ChangeReadBack::holdsEverySent(record, body, zone.name)) {
                ++tally.alreadyCount;
                continue;
            }
            // Both lambdas hold record and body by reference, which is sound because changeRecord
            // is awaited before the loop moves on.
            const auto send = [&](const CloudflareAPIClient &client) {
                return client.updateDNSRecord(record.id, zone.id, body);
            };
            const auto readBack = [&](const CloudflareAPIClient &client) {
                return ChangeReadBack::recordUpdated(client, zone.id, record, body, zone.name);
            };
            const ChangeEnd end = co_await self->changeRecord(zone, record, QStringLiteral("update"),
                                                              QStringLiteral("updating"), send, readBack, tally);
            // Only made and unknown changes get past here to be recorded.
            if (end == ChangeEnd::failed)
                continue;
            // An exception here would otherwise reach forEachZone and skip the zone's remaining
            // records.
            try {
                // Type and name as the record was, so a rollback finds and restores it.
                auto entry = DNSHistoryEntry::make(zone.name, zone.id, DNSHistoryAction::edited, record.type, record.name);
                entry.oldValue = record.content;
                if (body.value(QStringLiteral("content")).isString())
                    entry.newValue = body.value(QStringLiteral("content")).toString();
                entry.comment = historyComment;
                entry.recordId = record.id;
                entry.oldTTL = record.ttl;
                // Stays empty when the body has no ttl or a fractional one.
                entry.newTTL = integerValue(body.value(QStringLiteral("ttl")));
                entry.oldProxied = record.proxied;
                if (body.value(QStringLiteral("proxied")).isBool())
                    entry.newProxied = body.value(QStringLiteral("proxied")).toBool();
                entry.priority = record.priority;
                entry.batchId = batchId;
                if (end == ChangeEnd::unknown) {
                    // Kept until a later read of the zone shows whether it was made.
                    entry.unconfirmed = true;
                    // The substituted body, since a later run's earlierTry compares against
                    // exactly this.
                    entry.sent = body;
                }
                // Recorded before finishRun, which looks up the batch's unconfirmed entries.
                DNSHistoryService::shared().record(entry);
            } catch (...) {
            }
        }
    };
    co_await self->forEachZone(zoneIds, zones, tally, updateInZone);
    // For example, three error lines with one not made and one unknown leave one counted as
    // failed.
    self->finishRun(BulkDNSRules::updateSummary(tally.counts(), int(zones.size())),
                    BulkDNSRules::changeSucceeded(tally.counts()), tally, completion);
}
