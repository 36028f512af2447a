#include "viewmodels/BulkDNSUpdateViewModel.h"

#include "models/HiddenCharacters.h"
#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "services/DNSHistoryService.h"
#include "viewmodels/BulkDNSRules.h"
#include "viewmodels/TaskGuard.h"

struct BulkDNSUpdateViewModel::RunState : BulkDNSRunViewModel::Tally
{
    QString batchId;
};

namespace {

std::optional<QString> stringValue(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Integers only: a JSON number with a fractional part is not a TTL.
std::optional<qint64> integerValue(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    const auto integer = static_cast<qint64>(number);
    return static_cast<double>(integer) == number ? std::optional<qint64>(integer) : std::nullopt;
}

std::optional<bool> boolValue(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

QString clashLine(const Zone &zone, const QString &recordType, const DNSRecord &existing)
{
    return shownName(zone.name) + QStringLiteral(": ")
           + QStringLiteral("Cannot create %1 record: %2 record already exists for '%3'. Cloudflare doesn't allow A, "
                            "AAAA, and CNAME records with the same name.")
                 .arg(recordType, existing.type, shownName(existing.name));
}

const DNSRecord *sameRecord(const QList<DNSRecord> &records, const QString &target, const QString &type, const QString &zone)
{
    for (const DNSRecord &record : records) {
        if (record.type == type && BulkDNSRules::qualifiedName(BulkDNSRules::normalizedName(record.name), zone) == target)
            return &record;
    }
    return nullptr;
}

const DNSRecord *clashingRecord(const QList<DNSRecord> &records, const QString &target, const QString &type, const QString &zone)
{
    if (!BulkDNSRules::isClashType(type))
        return nullptr;
    for (const DNSRecord &record : records) {
        if (BulkDNSRules::isClashType(record.type)
            && BulkDNSRules::qualifiedName(BulkDNSRules::normalizedName(record.name), zone) == target)
            return &record;
    }
    return nullptr;
}

} // namespace

void BulkDNSUpdateViewModel::updateDNSForZones(const QStringList &zoneIds, const QList<Zone> &zones,
                                               const QString &token, const QJsonObject &recordData,
                                               Completion completion)
{
    const QString batchId = beginRun(token);
    startTask(TaskGuard(this), [zoneIds, zones, recordData, batchId,
                                completion = std::move(completion)](TaskGuard<BulkDNSUpdateViewModel> self) {
        return run(std::move(self), zoneIds, zones, recordData, batchId, completion);
    });
}

QCoro::Task<> BulkDNSUpdateViewModel::run(TaskGuard<BulkDNSUpdateViewModel> self, QStringList zoneIds,
                                          QList<Zone> zones, QJsonObject recordData, QString batchId,
                                          Completion completion)
{
    RunState state;
    state.batchId = batchId;
    const auto createInZone = [&](const Zone &zone) { return processZone(self, state, zone, recordData); };
    co_await self->forEachZone(zoneIds, zones, state, createInZone);
    self->finishRun(BulkDNSRules::createSummary(state.counts()), BulkDNSRules::createSucceeded(state.counts()), state,
                    completion);
}

QCoro::Task<> BulkDNSUpdateViewModel::processZone(TaskGuard<BulkDNSUpdateViewModel> self, RunState &state,
                                                  Zone zone, QJsonObject recordData)
{
    QJsonObject body = recordData;
    QString recordName;
    if (const auto name = stringValue(recordData, QStringLiteral("name"))) {
        recordName = BulkDNSRules::substituteApexInName(*name, zone.name);
        body.insert(QStringLiteral("name"), recordName);
    }
    if (const auto content = stringValue(recordData, QStringLiteral("content")))
        body.insert(QStringLiteral("content"), BulkDNSRules::substituteApexInContent(*content, zone.name));

    const auto recordType = stringValue(recordData, QStringLiteral("type"));
    if (!recordType) {
        state.fail(shownName(zone.name) + QStringLiteral(": Missing record type"));
        co_return;
    }
    // Qualified as the API stores it, so "www" finds the existing www.<zone>.
    const QString target =
        BulkDNSRules::qualifiedName(BulkDNSRules::normalizedName(recordName), zone.name);

    if (!self->apiClient()) {
        state.fail(shownName(zone.name) + QStringLiteral(": Failed to fetch DNS records"));
        co_return;
    }
    // An earlier run's create or update of this same record, left unconfirmed: read first, or nothing is sent.
    const auto earlierTry = [&body](const DNSHistoryEntry &entry) {
        return entry.comment == historyComment && !entry.reversesEntryId && entry.sent == body;
    };
    const auto listed = co_await self->listRecords(zone, state, earlierTry);
    if (!listed)
        co_return;
    QList<DNSRecord> records = *listed;

    if (const DNSRecord *existing = sameRecord(records, target, *recordType, zone.name)) {
        const DNSRecord record = *existing;
        co_await updateRecord(self, state, zone, record, body);
        co_return;
    }
    if (const DNSRecord *clash = clashingRecord(records, target, *recordType, zone.name)) {
        state.fail(clashLine(zone, *recordType, *clash));
        co_return;
    }

    auto client = self->apiClient();
    if (!client) {
        state.fail(QStringLiteral("Failed to create DNS record for ") + shownName(zone.name));
        co_return;
    }
    const QSet<QString> before = ChangeReadBack::sameTypeAndNameIds(records, body, zone.name);
    const auto answered = co_await settleChange(client->createDNSRecord(zone.id, body));
    // No answer of the API's own: a new record holding exactly what was sent shows that it was made, and the
    // same read tells its id, so that the run can be rolled back.
    auto settled = co_await ChangeReadBack::settledCreate(*client, zone.id, zone.name, body, before, answered);
    // The run's History entry for a record added to this zone.
    const auto addedEntry = [&zone, &state](const DNSRecord &added) {
        auto entry = DNSHistoryEntry::make(zone.name, zone.id, DNSHistoryAction::added, added.type, added.name);
        entry.newValue = added.content;
        entry.comment = historyComment;
        entry.newTTL = added.ttl;
        entry.newProxied = added.proxied;
        entry.batchId = state.batchId;
        return entry;
    };
    // Kept until a later read of the zone tells what it needs: the sent record and what was there before.
    const auto waiting = [&] {
        DNSRecord asSent = ChangeReadBack::sentRecord(body);
        asSent.name = ChangeReadBack::qualifiedName(asSent.name, zone.name);
        auto entry = addedEntry(asSent);
        entry.sent = body;
        QStringList ids(before.cbegin(), before.cend());
        ids.sort();
        entry.before = ids;
        return entry;
    };
    if (settled.outcome.wasMade()) {
        const DNSRecord created = *settled.answer;
        ++state.successCount;
        auto entry = addedEntry(created);
        entry.recordId = created.id;
        if (created.id.isEmpty()) {
            // Made, its record not read: the next read of the zone fills it in.
            entry = waiting();
            entry.unread = true;
        }
        DNSHistoryService::shared().record(entry);
        co_return;
    }
    const QString createError = settled.outcome.failureTextKeptInHistory();
    if (settled.outcome.isUnknown() || settled.outcome.kind() == ChangeOutcome::Kind::notMade) {
        state.failChange(settled.outcome, shownName(zone.name) + QStringLiteral(": ") + createError);
        if (settled.outcome.isUnknown()) {
            // Kept in History until a later read of the zone shows whether it was made.
            auto entry = waiting();
            entry.unconfirmed = true;
            DNSHistoryService::shared().record(entry);
        }
        co_return;
    }
    if (!createError.contains(QLatin1String("already exists")) && !createError.contains(QLatin1String("81053"))) {
        state.fail(shownName(zone.name) + QStringLiteral(": ") + createError);
        co_return;
    }

    // The record may have appeared since the listing: list once more and update it if it is there.
    if (self->apiClient()) {
        const auto relisted = co_await self->listRecords(zone, state);
        if (!relisted)
            co_return;
        records = *relisted;
        if (const DNSRecord *existing = sameRecord(records, target, *recordType, zone.name)) {
            const DNSRecord record = *existing;
            co_await updateRecord(self, state, zone, record, body);
            co_return;
        }
        if (const DNSRecord *clash = clashingRecord(records, target, *recordType, zone.name)) {
            state.fail(clashLine(zone, *recordType, *clash));
            co_return;
        }
    }
    state.fail(shownName(zone.name) + QStringLiteral(": Record conflict detected but could not be resolved"));
}

QCoro::Task<bool> BulkDNSUpdateViewModel::updateRecord(TaskGuard<BulkDNSUpdateViewModel> self, RunState &state,
                                                       const Zone &zone, const DNSRecord &record, const QJsonObject &body)
{
    const auto client = self->apiClient();
    if (!client) {
        state.fail(QStringLiteral("Failed to update DNS record for ") + shownName(zone.name));
        co_return false;
    }
    // Already as the run would make it (an earlier run's create that was made after all): nothing to send,
    // nothing to record.
    if (ChangeReadBack::holdsEverySent(record, body, zone.name)) {
        ++state.alreadyCount;
        co_return true;
    }
    auto settled = co_await settleChange(client->updateDNSRecord(record.id, zone.id, body));
    // No answer of the API's own: the record holding what was sent shows that it was saved.
    const ChangeOutcome::ReadBack holds = ChangeReadBack::recordUpdated(*client, zone.id, record, body, zone.name);
    settled.outcome = co_await ChangeOutcome::settledByReading(settled.outcome, holds);
    const bool unknown = settled.outcome.isUnknown();
    if (!settled.outcome.wasMade()) {
        state.failChange(settled.outcome, shownName(zone.name) + QStringLiteral(": ") + settled.outcome.failureTextKeptInHistory());
        if (!unknown)
            co_return false;
    }
    // Made with its answer lost counts as done.
    if (settled.answer && !*settled.answer) {
        state.fail(QStringLiteral("Failed to update DNS record for ") + shownName(zone.name));
        co_return false;
    }
    if (!unknown)
        ++state.successCount;
    auto entry = DNSHistoryEntry::make(zone.name, zone.id, DNSHistoryAction::edited, record.type, record.name);
    entry.oldValue = record.content;
    entry.newValue = stringValue(body, QStringLiteral("content"));
    entry.comment = historyComment;
    entry.recordId = record.id;
    entry.oldTTL = record.ttl;
    entry.newTTL = integerValue(body, QStringLiteral("ttl"));
    entry.oldProxied = record.proxied;
    entry.newProxied = boolValue(body, QStringLiteral("proxied"));
    // As the server stores it: a proxied record's TTL is automatic.
    if (entry.newTTL && entry.newProxied.value_or(record.proxied.value_or(false)))
        entry.newTTL = 1;
    entry.priority = record.priority;
    entry.batchId = state.batchId;
    if (unknown) {
        // Kept until a later read of the zone shows whether it was made.
        entry.unconfirmed = true;
        entry.sent = body;
    }
    DNSHistoryService::shared().record(entry);
    co_return !unknown;
}
