// The actions that work on zones through the Cloudflare API, and the record-name rule they share.
#include "services/AutomationService.h"

#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "networking/RequestBudget.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "services/DNSHistoryService.h"
#include "services/ZoneRecordsRead.h"
#include "services/IPMonitoringService.h"

namespace {

using Results = QList<AutomationActionResult>;

QString wantedType(const AutomationAction &action)
{
    return action.recordType.isEmpty() ? QStringLiteral("A") : action.recordType.toUpper();
}

std::optional<DNSRecord> findRecord(const QList<DNSRecord> &records, const QString &fullName, const QString &type)
{
    const QString name = fullName.toLower();
    for (const DNSRecord &record : records) {
        if (record.name.toLower() == name && record.type.toUpper() == type)
            return record;
    }
    return std::nullopt;
}

const QString arrow = QStringLiteral(" \u2192 ");

// What settles a setting's change that got no answer of the API's own: the setting read back.
template <typename T>
ChangeOutcome::ReadBack settingHeld(CloudflareAPIClient client, QString zoneId, QString name, T value)
{
    return ChangeReadBack::readBack([=] { return client.fetchZoneSetting<T>(zoneId, name); },
                                    [value](const T &held) { return held == value; });
}

} // namespace

QString AutomationService::resolveRecordName(const QString &name, const QString &zoneName)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("@"))
        return zoneName;
    const QString lower = trimmed.toLower();
    const QString zoneLower = zoneName.toLower();
    if (lower == zoneLower)
        return zoneName;
    if (lower.endsWith(QLatin1Char('.') + zoneLower))
        return trimmed;
    return trimmed + QLatin1Char('.') + zoneName;
}

AutomationActionResult AutomationService::stoppedResult(AutomationActionType type, const Zone *zone)
{
    if (!zone)
        return AutomationActionResult::failed(type, QStringLiteral("Stopped"),
                                              QStringLiteral("Automation stopped before this action ran"));
    return AutomationActionResult::failed(type, QStringLiteral("Stopped"),
                                          QStringLiteral("Automation stopped before this zone's turn"), zone->id,
                                          zone->name);
}

QCoro::Task<QList<AutomationActionResult>>
AutomationService::executeUpdateDNSRecord(AutomationAction action, AutomationRule rule, QList<Zone> zones,
                                          std::optional<QString> targetIP, CloudflareAPIClient apiClient,
                                          QString triggerSource, QString runBatchId)
{
    constexpr auto type = AutomationActionType::updateDNSRecord;
    if (!targetIP)
        co_return Results{AutomationActionResult::failed(type, QStringLiteral("No IP available"),
                                                         QStringLiteral("Couldn't resolve an IP for this action"))};
    const QString recordType = wantedType(action);
    const QString ip = *targetIP;
    // An A record only takes an IPv4 address and an AAAA record only an IPv6 one.
    if (const auto parsed = parseIPAddress(ip)) {
        const bool v6 = isIPv6Address(*parsed);
        if ((recordType == QLatin1String("A") && v6) || (recordType == QLatin1String("AAAA") && !v6)) {
            co_return Results{AutomationActionResult::failed(
                type, QStringLiteral("%1 doesn't fit %2 records").arg(ip, recordType),
                v6 ? QStringLiteral("An A record needs an IPv4 address") : QStringLiteral("An AAAA record needs an IPv6 address"))};
        }
    }

    const auto stop = m_outsideCalls; // a stop swaps in a new one: keep the one this action began under
    Results results;
    for (const Zone &zone : zones) {
        // One request or more per zone: keep to the budget. A stop ends the wait and the action.
        if (!co_await RequestBudget::shared().fanOutTurn(stop)) {
            results.append(stoppedResult(type, &zone));
            break;
        }
        // A whole read of the zone settles what History still holds as unconfirmed.
        ZoneRecordsRead read = co_await readZoneRecords(apiClient, zone.id);
        if (!read) {
            results.append(AutomationActionResult::failed(type, QStringLiteral("Error"), errorMessageOnly(read.failure),
                                                          zone.id, zone.name));
            continue;
        }
        const QList<DNSRecord> records = std::move(*read.records);
        const QString fullName = resolveRecordName(action.recordName, zone.name);
        const auto record = findRecord(records, fullName, recordType);
        if (!record) {
            results.append(AutomationActionResult::failed(
                type, recordType + QStringLiteral(" record ") + fullName + QStringLiteral(" not found"),
                QStringLiteral("No matching record. This action doesn't create new records."), zone.id, zone.name));
            continue;
        }
        if (sameIPAddress(record->content, ip)) {
            results.append(AutomationActionResult::succeeded(type, record->name + QStringLiteral(" already ") + ip,
                                                             zone.id, zone.name));
            continue;
        }
        QJsonObject data{{QStringLiteral("type"), recordType},
                         {QStringLiteral("name"), record->name},
                         {QStringLiteral("content"), ip},
                         {QStringLiteral("ttl"), record->ttl.value_or(1)},
                         {QStringLiteral("proxied"), record->proxied.value_or(false)}};
        // Made with its answer lost is made: recorded, so that it can be rolled back. No answer of the API's
        // own: the record holding what was sent shows that it was made.
        bool unconfirmed = false; // no answer and no read-back: recorded, and settled by a later read
        const auto settled = co_await settleChange(apiClient.updateDNSRecord(record->id, zone.id, data));
        const ChangeOutcome::ReadBack holds = ChangeReadBack::recordUpdated(apiClient, zone.id, *record, data, zone.name);
        if (const ChangeOutcome outcome = co_await ChangeOutcome::settledByReading(settled.outcome, holds);
            !outcome.wasMade()) {
            results.append(AutomationActionResult::failed(type, QStringLiteral("Error"), outcome.failureText(), zone.id, zone.name));
            if (!outcome.isUnknown())
                continue;
            unconfirmed = true;
        }
        DNSHistoryEntry entry = DNSHistoryEntry::make(zone.name, zone.id, DNSHistoryAction::edited, recordType,
                                                      record->name, m_clock->now());
        entry.oldValue = record->content;
        entry.newValue = ip;
        entry.comment = QStringLiteral("Automation: ") + rule.displayName() + QStringLiteral(" (") + triggerSource +
                        QStringLiteral(")");
        entry.recordId = record->id;
        entry.oldTTL = record->ttl;
        entry.newTTL = record->ttl;
        entry.oldProxied = record->proxied;
        entry.newProxied = record->proxied;
        entry.priority = record->priority;
        entry.batchId = runBatchId;
        entry.unconfirmed = unconfirmed;
        if (unconfirmed)
            entry.sent = data;
        DNSHistoryService::shared().record(entry);
        if (!unconfirmed)
            results.append(AutomationActionResult::succeeded(type, record->name + arrow + ip, zone.id, zone.name));
    }
    co_return results;
}

QCoro::Task<QList<AutomationActionResult>> AutomationService::executeToggleProxy(AutomationAction action,
                                                                                 AutomationRule rule, QList<Zone> zones,
                                                                                 CloudflareAPIClient apiClient,
                                                                                 QString triggerSource, QString runBatchId)
{
    constexpr auto type = AutomationActionType::toggleProxy;
    const QString recordType = wantedType(action);
    const bool wanted = action.proxiedValue;
    const QString state = wanted ? QStringLiteral("proxied") : QStringLiteral("unproxied");
    const auto stop = m_outsideCalls; // a stop swaps in a new one: keep the one this action began under
    Results results;
    for (const Zone &zone : zones) {
        // One request or more per zone: keep to the budget. A stop ends the wait and the action.
        if (!co_await RequestBudget::shared().fanOutTurn(stop)) {
            results.append(stoppedResult(type, &zone));
            break;
        }
        // A whole read of the zone settles what History still holds as unconfirmed.
        ZoneRecordsRead read = co_await readZoneRecords(apiClient, zone.id);
        if (!read) {
            results.append(AutomationActionResult::failed(type, QStringLiteral("Error"), errorMessageOnly(read.failure),
                                                          zone.id, zone.name));
            continue;
        }
        const QList<DNSRecord> records = std::move(*read.records);
        const QString fullName = resolveRecordName(action.recordName, zone.name);
        const auto record = findRecord(records, fullName, recordType);
        if (!record) {
            results.append(AutomationActionResult::failed(
                type, recordType + QStringLiteral(" record ") + fullName + QStringLiteral(" not found"),
                QStringLiteral("No matching record"), zone.id, zone.name));
            continue;
        }
        static const QStringList proxiable = {QStringLiteral("A"), QStringLiteral("AAAA"), QStringLiteral("CNAME")};
        if (!proxiable.contains(record->type.toUpper())) {
            results.append(AutomationActionResult::failed(type, record->type + QStringLiteral(" records can't be proxied"),
                                                          QStringLiteral("Only A/AAAA/CNAME records support proxying"),
                                                          zone.id, zone.name));
            continue;
        }
        if (record->proxied && *record->proxied == wanted) {
            results.append(AutomationActionResult::succeeded(type, record->name + QStringLiteral(" already ") + state,
                                                             zone.id, zone.name));
            continue;
        }
        QJsonObject data{{QStringLiteral("type"), record->type},
                         {QStringLiteral("name"), record->name},
                         {QStringLiteral("content"), record->content},
                         {QStringLiteral("ttl"), record->ttl.value_or(1)},
                         {QStringLiteral("proxied"), wanted}};
        // Made with its answer lost is made: recorded, so that it can be rolled back. No answer of the API's
        // own: the record holding what was sent shows that it was made.
        bool unconfirmed = false; // no answer and no read-back: recorded, and settled by a later read
        const auto settled = co_await settleChange(apiClient.updateDNSRecord(record->id, zone.id, data));
        const ChangeOutcome::ReadBack holds = ChangeReadBack::recordUpdated(apiClient, zone.id, *record, data, zone.name);
        if (const ChangeOutcome outcome = co_await ChangeOutcome::settledByReading(settled.outcome, holds);
            !outcome.wasMade()) {
            results.append(AutomationActionResult::failed(type, QStringLiteral("Error"), outcome.failureText(), zone.id, zone.name));
            if (!outcome.isUnknown())
                continue;
            unconfirmed = true;
        }
        DNSHistoryEntry entry = DNSHistoryEntry::make(zone.name, zone.id, DNSHistoryAction::edited, record->type,
                                                      record->name, m_clock->now());
        entry.oldValue = record->content;
        entry.newValue = record->content;
        entry.comment = QStringLiteral("Automation: ") + rule.displayName() + QStringLiteral(" (") + triggerSource +
                        QStringLiteral(")");
        entry.recordId = record->id;
        entry.oldTTL = record->ttl;
        entry.newTTL = record->ttl;
        entry.oldProxied = record->proxied;
        entry.newProxied = wanted;
        entry.priority = record->priority;
        entry.batchId = runBatchId;
        entry.unconfirmed = unconfirmed;
        if (unconfirmed)
            entry.sent = data;
        DNSHistoryService::shared().record(entry);
        if (!unconfirmed)
            results.append(AutomationActionResult::succeeded(type, record->name + arrow + state, zone.id, zone.name));
    }
    co_return results;
}

QCoro::Task<QList<AutomationActionResult>> AutomationService::executeSetSecurityLevel(AutomationAction action,
                                                                                      QList<Zone> zones,
                                                                                      CloudflareAPIClient apiClient)
{
    constexpr auto type = AutomationActionType::setSecurityLevel;
    const auto stop = m_outsideCalls; // a stop swaps in a new one: keep the one this action began under
    Results results;
    for (const Zone &zone : zones) {
        // One request or more per zone: keep to the budget. A stop ends the wait and the action.
        if (!co_await RequestBudget::shared().fanOutTurn(stop)) {
            results.append(stoppedResult(type, &zone));
            break;
        }
        const QString setting = QStringLiteral("security_level");
        const ChangeOutcome sent = co_await settleChange(apiClient.updateZoneSetting(zone.id, setting, action.securityLevel));
        const ChangeOutcome::ReadBack held = settingHeld(apiClient, zone.id, setting, action.securityLevel);
        const ChangeOutcome outcome = co_await ChangeOutcome::settledByReading(sent, held);
        if (outcome.wasMade())
            results.append(AutomationActionResult::succeeded(
                type, QStringLiteral("Security level") + arrow + displayName(action.securityLevel), zone.id, zone.name));
        else
            results.append(AutomationActionResult::failed(type, QStringLiteral("Error"), outcome.failureText(), zone.id, zone.name));
    }
    co_return results;
}

QCoro::Task<QList<AutomationActionResult>> AutomationService::executePurgeCache(QList<Zone> zones,
                                                                                CloudflareAPIClient apiClient)
{
    constexpr auto type = AutomationActionType::purgeCache;
    const auto stop = m_outsideCalls; // a stop swaps in a new one: keep the one this action began under
    Results results;
    for (const Zone &zone : zones) {
        // One request or more per zone: keep to the budget. A stop ends the wait and the action.
        if (!co_await RequestBudget::shared().fanOutTurn(stop)) {
            results.append(stoppedResult(type, &zone));
            break;
        }
        // A purge leaves nothing to read back: one without an answer of the API's own stays unknown.
        const ChangeOutcome outcome = co_await settleChange(apiClient.purgeEverything(zone.id));
        if (outcome.wasMade())
            results.append(AutomationActionResult::succeeded(type, QStringLiteral("Cache purged"), zone.id, zone.name));
        else
            results.append(AutomationActionResult::failed(type, QStringLiteral("Error"), outcome.failureText(), zone.id, zone.name));
    }
    co_return results;
}

QCoro::Task<QList<AutomationActionResult>> AutomationService::executeToggleAlwaysUseHTTPS(AutomationAction action,
                                                                                          QList<Zone> zones,
                                                                                          CloudflareAPIClient apiClient)
{
    constexpr auto type = AutomationActionType::toggleAlwaysUseHTTPS;
    const OnOffValue value = action.alwaysUseHTTPSValue ? OnOffValue::on : OnOffValue::off;
    const QString text = action.alwaysUseHTTPSValue ? QStringLiteral("On") : QStringLiteral("Off");
    const auto stop = m_outsideCalls; // a stop swaps in a new one: keep the one this action began under
    Results results;
    for (const Zone &zone : zones) {
        // One request or more per zone: keep to the budget. A stop ends the wait and the action.
        if (!co_await RequestBudget::shared().fanOutTurn(stop)) {
            results.append(stoppedResult(type, &zone));
            break;
        }
        const QString setting = QStringLiteral("always_use_https");
        const ChangeOutcome sent = co_await settleChange(apiClient.updateZoneSetting(zone.id, setting, value));
        const ChangeOutcome::ReadBack held = settingHeld(apiClient, zone.id, setting, value);
        const ChangeOutcome outcome = co_await ChangeOutcome::settledByReading(sent, held);
        if (outcome.wasMade())
            results.append(AutomationActionResult::succeeded(type, QStringLiteral("Always Use HTTPS") + arrow + text,
                                                             zone.id, zone.name));
        else
            results.append(AutomationActionResult::failed(type, QStringLiteral("Error"), outcome.failureText(), zone.id, zone.name));
    }
    co_return results;
}
