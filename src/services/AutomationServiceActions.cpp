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

// The type an action works on, "A" when it names none. The upper case matters: findRecord
// upper-cases only the record's side, and executeUpdateDNSRecord compares the result with "A" and
// "AAAA" as they stand.
QString wantedType(const AutomationAction &action)
{
    return action.recordType.isEmpty() ? QStringLiteral("A") : action.recordType.toUpper();
}

// The name is matched without regard to case; `type` must come in upper case already, as
// wantedType gives it. The first match in list order wins, so of two A records with the same name
// only the first is ever touched.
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
    // Builds the read without starting it; ChangeOutcome::settledByReading gets it along with the
    // outcome. Client, zone id, name and value are captured by copy, so the read doesn't depend on
    // this function's arguments still being there.
    return ChangeReadBack::readBack([=] { return client.fetchZoneSetting<T>(zoneId, name); },
                                    [value](const T &held) { return held == value; });
}

using ZoneStep = std::function<QCoro::Task<AutomationActionResult>(const Zone &)>;
using StoppedResult = std::function<AutomationActionResult(AutomationActionType, const Zone *)>;

// The loop every zone action runs: one zone a turn of the request budget (one request or more per zone: a
// fan-out), one result a zone. A stop ends the wait and the action, the zone whose turn it was told as stopped.
QCoro::Task<Results> eachZone(AutomationActionType type, QList<Zone> zones, std::shared_ptr<Cancellation> stop,
                              ZoneStep step, StoppedResult stopped)
{
    // With an empty zone list the loop never runs and the action returns no results at all,
    // neither a success nor a failure.
    Results results;
    for (const Zone &zone : zones) {
        // The turn is taken before the step sends anything. Example with three zones and a stop
        // during the second wait: the first keeps its real result, the second is told as stopped,
        // and the third gets no entry.
        const bool turn = co_await RequestBudget::shared().fanOutTurn(stop);
        if (!turn) {
            results.append(stopped(type, &zone));
            break;
        }
        // The step gets a reference into `zones`, which this coroutine owns, so it stays valid
        // while the step waits. A step that has begun is awaited to its end: the stop is looked at
        // only between zones, so a change already sent still gets its result. A failed result
        // doesn't end the loop either.
        AutomationActionResult result = co_await step(zone);
        results.append(std::move(result));
    }
    co_return results;
}

using RecordStep = std::function<QCoro::Task<AutomationActionResult>(Zone, DNSRecord)>;

// A zone step for a record action: a whole read of the zone (which settles what History still holds as
// unconfirmed), then the record of the action's name and type, or why there is none.
ZoneStep withRecord(AutomationActionType type, CloudflareAPIClient apiClient, QString recordName, QString recordType,
                    QString notFoundWhy, RecordStep step)
{
    // The captures live in the function object, not in the coroutine it starts, so that object has
    // to outlive each call. eachZone holds it by value and awaits every call, which keeps `step`
    // and the strings alive through the waits.
    return [=](const Zone &given) -> QCoro::Task<AutomationActionResult> {
        const Zone zone = given; // kept across the waits below
        // The record is looked up in a fresh read for each zone, so its id and current values come
        // from this run. A failed read is a failure of this zone alone, and the loop goes on to
        // the next.
        const ZoneRecordsRead read = co_await readZoneRecords(apiClient, zone.id);
        if (!read)
            co_return AutomationActionResult::failed(type, QStringLiteral("Error"), errorMessageOnly(read.failure),
                                                     zone.id, zone.name);
        // Resolved per zone because one action can span several: the record name "home" means
        // home.example.com in one zone and home.example.org in another.
        const QString fullName = AutomationService::resolveRecordName(recordName, zone.name);
        const auto record = findRecord(*read.records, fullName, recordType);
        if (!record)
            co_return AutomationActionResult::failed(
                type, recordType + QStringLiteral(" record ") + fullName + QStringLiteral(" not found"), notFoundWhy,
                zone.id, zone.name);
        // Zone and record are passed by value, so the step has its own copies across its waits.
        AutomationActionResult result = co_await step(zone, *record);
        co_return result;
    };
}

// What an automation's record edit records in History: the record as it was, its new values set by the caller.
DNSHistoryEntry editEntry(const Zone &zone, const DNSRecord &record, const QString &type, const QDateTime &now,
                          const AutomationRule &rule, const QString &triggerSource, const QString &runBatchId)
{
    // Old and new start out equal, and the caller then overwrites the one value it changes: the
    // address update sets newValue, the proxy change newProxied. An entry therefore shows a
    // difference only where the action made one.
    DNSHistoryEntry entry = DNSHistoryEntry::make(zone.name, zone.id, DNSHistoryAction::edited, type, record.name, now);
    entry.oldValue = record.content;
    entry.newValue = record.content;
    entry.comment = QStringLiteral("Automation: ") + rule.displayName() + QStringLiteral(" (") + triggerSource +
                    QStringLiteral(")");
    // The id ties the entry to this very record, where a name and type could fit several.
    entry.recordId = record.id;
    entry.oldTTL = record.ttl;
    entry.newTTL = record.ttl;
    entry.oldProxied = record.proxied;
    entry.newProxied = record.proxied;
    entry.priority = record.priority;
    // The same batch id goes on the entry of each zone, so the edits of one run can be found
    // together.
    entry.batchId = runBatchId;
    return entry;
}

// Sends a record edit and records it. Made with its answer lost is made: recorded, so that it can be rolled back.
// No answer of the API's own: the record holding what was sent shows that it was made; no read-back either, it is
// recorded unconfirmed and settled by a later read.
QCoro::Task<AutomationActionResult> editRecord(AutomationActionType type, CloudflareAPIClient apiClient, Zone zone,
                                               DNSRecord record, QJsonObject data, DNSHistoryEntry entry, QString done)
{
    // Three outcomes are told apart below: made (recorded, success), definitely not made (not
    // recorded, failure) and unknown (recorded as unconfirmed, failure).
    const auto settled = co_await settleChange(apiClient.updateDNSRecord(record.id, zone.id, data));
    const ChangeOutcome::ReadBack holds = ChangeReadBack::recordUpdated(apiClient, zone.id, record, data, zone.name);
    const ChangeOutcome outcome = co_await ChangeOutcome::settledByReading(settled.outcome, holds);
    // Leaving here before record() keeps edits that surely didn't happen out of History, so
    // nothing is there to undo for them.
    if (!outcome.wasMade() && !outcome.isUnknown())
        co_return AutomationActionResult::failed(type, QStringLiteral("Error"), outcome.failureText(), zone.id, zone.name);
    // Only made and unknown get this far, so "not made" here means unknown. The data sent is kept
    // for that case alone, since a later read needs it to tell whether the record took the edit.
    entry.unconfirmed = !outcome.wasMade();
    if (entry.unconfirmed)
        entry.sent = data;
    // Recorded before the result is returned, also when that result is a failure: an unknown edit
    // may have reached the zone, and without the entry there would be no trace of the old value.
    DNSHistoryService::shared().record(entry);
    if (entry.unconfirmed)
        co_return AutomationActionResult::failed(type, QStringLiteral("Error"), outcome.failureText(), zone.id, zone.name);
    co_return AutomationActionResult::succeeded(type, done, zone.id, zone.name);
}

// A zone setting changed, settled by reading it back where its answer was lost.
template <typename T>
ZoneStep settingStep(AutomationActionType type, CloudflareAPIClient apiClient, QString setting, T value, QString done)
{
    return [=](const Zone &given) -> QCoro::Task<AutomationActionResult> {
        const Zone zone = given;
        // The value written and the value compared on reading back are the same typed `value`, so
        // the two can't drift apart. Settings leave no History entry, unlike record edits.
        const ChangeOutcome sent = co_await settleChange(apiClient.updateZoneSetting(zone.id, setting, value));
        const ChangeOutcome::ReadBack held = settingHeld(apiClient, zone.id, setting, value);
        const ChangeOutcome outcome = co_await ChangeOutcome::settledByReading(sent, held);
        // An outcome that is still unknown after the read-back falls through to the failure below,
        // with its own text, so success is reported only for a change known to be made.
        if (outcome.wasMade())
            co_return AutomationActionResult::succeeded(type, done, zone.id, zone.name);
        co_return AutomationActionResult::failed(type, QStringLiteral("Error"), outcome.failureText(), zone.id, zone.name);
    };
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
    // The dot is part of the test, so that only whole labels count: "notexample.com" in the zone
    // example.com is not taken as a full name and becomes notexample.com.example.com.
    if (lower.endsWith(QLatin1Char('.') + zoneLower))
        return trimmed;
    return trimmed + QLatin1Char('.') + zoneName;
}

// A null zone means the action never began, and the result then names no zone. The function is
// private, so the executors hand its pointer to eachZone, which stands outside the class and
// couldn't name it.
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
    // Without an address no zone could succeed, so the action ends with a single result that names
    // no zone, before any request or budget turn.
    if (!targetIP)
        co_return Results{AutomationActionResult::failed(type, QStringLiteral("No IP available"),
                                                         QStringLiteral("Couldn't resolve an IP for this action"))};
    const QString recordType = wantedType(action);
    const QString ip = *targetIP;
    // An A record only takes an IPv4 address and an AAAA record only an IPv6 one.
    if (const auto parsed = parseIPAddress(ip)) {
        // The mismatch is the same for every zone, so it too is reported once and up front. An
        // IPv6 address for an "A" action stops here; the check concerns A and AAAA only, and other
        // record types pass it by.
        const bool v6 = isIPv6Address(*parsed);
        if ((recordType == QLatin1String("A") && v6) || (recordType == QLatin1String("AAAA") && !v6)) {
            co_return Results{AutomationActionResult::failed(
                type, QStringLiteral("%1 doesn't fit %2 records").arg(ip, recordType),
                v6 ? QStringLiteral("An A record needs an IPv4 address") : QStringLiteral("An AAAA record needs an IPv6 address"))};
        }
    }
    // The pointer is copied so that the step needs no `this`. A clock set while the action runs
    // isn't picked up, and the one in use has to stay alive until the action ends. The time itself
    // is read per record, just before its edit.
    const Clock *clock = m_clock;
    const RecordStep update = [=](Zone zone, DNSRecord record) -> QCoro::Task<AutomationActionResult> {
        // A record that already holds the address counts as a success: no edit is sent and no
        // History entry made, so a later rollback has nothing to undo here.
        if (sameIPAddress(record.content, ip))
            co_return AutomationActionResult::succeeded(type, record.name + QStringLiteral(" already ") + ip, zone.id,
                                                        zone.name);
        // Name, TTL and proxied state are carried over from the record just read, so the content
        // is the only value meant to change. A record without a TTL is sent 1, one without a
        // proxied state false.
        const QJsonObject data{{QStringLiteral("type"), recordType},
                               {QStringLiteral("name"), record.name},
                               {QStringLiteral("content"), ip},
                               {QStringLiteral("ttl"), record.ttl.value_or(1)},
                               {QStringLiteral("proxied"), record.proxied.value_or(false)}};
        DNSHistoryEntry entry = editEntry(zone, record, recordType, clock->now(), rule, triggerSource, runBatchId);
        entry.newValue = ip;
        const QString done = record.name + arrow + ip;
        AutomationActionResult result = co_await editRecord(type, apiClient, zone, record, data, entry, done);
        co_return result;
    };
    // The steps nest: eachZone gives the turn, withRecord reads the zone and finds the record,
    // `update` decides whether an edit is needed, and editRecord sends, settles and records it.
    const ZoneStep step = withRecord(type, apiClient, action.recordName, recordType,
                                     QStringLiteral("No matching record. This action doesn't create new records."), update);
    // A stop swaps in a new switch: the loop keeps the one this action began under.
    Results results = co_await eachZone(type, zones, m_outsideCalls, step, &AutomationService::stoppedResult);
    co_return results;
}

QCoro::Task<QList<AutomationActionResult>> AutomationService::executeToggleProxy(AutomationAction action,
                                                                                 AutomationRule rule, QList<Zone> zones,
                                                                                 CloudflareAPIClient apiClient,
                                                                                 QString triggerSource, QString runBatchId)
{
    constexpr auto type = AutomationActionType::toggleProxy;
    const QString recordType = wantedType(action);
    // Despite the name nothing is flipped: the action sets a fixed state, so running it twice
    // leaves the record the same.
    const bool wanted = action.proxiedValue;
    const QString state = wanted ? QStringLiteral("proxied") : QStringLiteral("unproxied");
    const Clock *clock = m_clock;
    const RecordStep toggle = [=](Zone zone, DNSRecord record) -> QCoro::Task<AutomationActionResult> {
        static const QStringList proxiable = {QStringLiteral("A"), QStringLiteral("AAAA"), QStringLiteral("CNAME")};
        // This is reached only once a record was found. An action for an MX record fails with
        // "can't be proxied" where the record exists, and with "not found" where it doesn't.
        if (!proxiable.contains(record.type.toUpper()))
            co_return AutomationActionResult::failed(type, record.type + QStringLiteral(" records can't be proxied"),
                                                     QStringLiteral("Only A/AAAA/CNAME records support proxying"),
                                                     zone.id, zone.name);
        // A record whose proxied state is unset doesn't count as already right, not even when
        // "unproxied" is wanted: the edit is sent to make the state definite.
        if (record.proxied && *record.proxied == wanted)
            co_return AutomationActionResult::succeeded(type, record.name + QStringLiteral(" already ") + state, zone.id,
                                                        zone.name);
        const QJsonObject data{{QStringLiteral("type"), record.type},
                               {QStringLiteral("name"), record.name},
                               {QStringLiteral("content"), record.content},
                               {QStringLiteral("ttl"), record.ttl.value_or(1)},
                               {QStringLiteral("proxied"), wanted}};
        // The content is sent back as it was read, and the entry's old and new values stay equal;
        // only the proxied state differs between them.
        DNSHistoryEntry entry = editEntry(zone, record, record.type, clock->now(), rule, triggerSource, runBatchId);
        entry.newProxied = wanted;
        const QString done = record.name + arrow + state;
        AutomationActionResult result = co_await editRecord(type, apiClient, zone, record, data, entry, done);
        co_return result;
    };
    const ZoneStep step =
        withRecord(type, apiClient, action.recordName, recordType, QStringLiteral("No matching record"), toggle);
    Results results = co_await eachZone(type, zones, m_outsideCalls, step, &AutomationService::stoppedResult);
    co_return results;
}

QCoro::Task<QList<AutomationActionResult>> AutomationService::executeSetSecurityLevel(AutomationAction action,
                                                                                      QList<Zone> zones,
                                                                                      CloudflareAPIClient apiClient)
{
    constexpr auto type = AutomationActionType::setSecurityLevel;
    // The result text is built once, before the loop, because it is the same for every zone.
    const ZoneStep step = settingStep(type, apiClient, QStringLiteral("security_level"), action.securityLevel,
                                      QStringLiteral("Security level") + arrow + displayName(action.securityLevel));
    Results results = co_await eachZone(type, zones, m_outsideCalls, step, &AutomationService::stoppedResult);
    co_return results;
}

QCoro::Task<QList<AutomationActionResult>> AutomationService::executePurgeCache(QList<Zone> zones,
                                                                                CloudflareAPIClient apiClient)
{
    constexpr auto type = AutomationActionType::purgeCache;
    // A purge leaves nothing to read back: one without an answer of the API's own stays unknown.
    const ZoneStep step = [=](const Zone &given) -> QCoro::Task<AutomationActionResult> {
        const Zone zone = given;
        // With no read-back here, a purge whose answer was lost is reported as an error even
        // though the cache may have been emptied.
        const ChangeOutcome outcome = co_await settleChange(apiClient.purgeEverything(zone.id));
        if (outcome.wasMade())
            co_return AutomationActionResult::succeeded(type, QStringLiteral("Cache purged"), zone.id, zone.name);
        co_return AutomationActionResult::failed(type, QStringLiteral("Error"), outcome.failureText(), zone.id, zone.name);
    };
    Results results = co_await eachZone(type, zones, m_outsideCalls, step, &AutomationService::stoppedResult);
    co_return results;
}

QCoro::Task<QList<AutomationActionResult>> AutomationService::executeToggleAlwaysUseHTTPS(AutomationAction action,
                                                                                          QList<Zone> zones,
                                                                                          CloudflareAPIClient apiClient)
{
    constexpr auto type = AutomationActionType::toggleAlwaysUseHTTPS;
    // The flag is turned into OnOffValue, the type used both to write the setting and to read it
    // back for comparison; `text` is only for the result shown.
    const OnOffValue value = action.alwaysUseHTTPSValue ? OnOffValue::on : OnOffValue::off;
    const QString text = action.alwaysUseHTTPSValue ? QStringLiteral("On") : QStringLiteral("Off");
    const ZoneStep step = settingStep(type, apiClient, QStringLiteral("always_use_https"), value,
                                      QStringLiteral("Always Use HTTPS") + arrow + text);
    Results results = co_await eachZone(type, zones, m_outsideCalls, step, &AutomationService::stoppedResult);
    co_return results;
}
