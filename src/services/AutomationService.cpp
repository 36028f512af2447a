/*
 * Keeps the rules in a file and runs them. A change loads the whole list, alters it, writes it
 * back and queues rulesChanged. The trigger handlers differ in the address they bring and in
 * whether an unchanged address ends the run; they meet in runSafely(), which lets one run per rule
 * go at a time, and then in run(), which picks address and zones, performs the actions, rolls back
 * if asked, logs and records the address. A run carries the cancellation current when its handler
 * took it, so cancelOutsideCalls() ends the runs under way while later triggers still work.
 */
#include "services/AutomationService.h"

#include "networking/CloudflareAPIClient.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/HttpSession.h"
#include "platform/LocalFiles.h"
#include "services/AutomationLogService.h"
#include "services/AutomationStore.h"
#include "services/DNSHistoryService.h"
#include "services/IPMonitoringService.h"
#include "services/NtfyClient.h"
#include "services/RollbackService.h"

#include <QDir>
#include <QFile>

AutomationService &AutomationService::shared()
{
    static AutomationService *instance = new AutomationService(LocalFiles::appDataDir());
    return *instance;
}

AutomationService::AutomationService(QString folder, QObject *parent)
    : QObject(parent), m_folder(std::move(folder)), m_clock(&Clock::system()), m_outsideCalls(Cancellation::make())
{
}

AutomationService::~AutomationService()
{
    m_outsideCalls->cancel();
}

AutomationLogService &AutomationService::logService() const
{
    return m_logService ? *m_logService : AutomationLogService::shared();
}

void AutomationService::cancelOutsideCalls()
{
    // The member is replaced before the old cancellation is set: runs that resume inside cancel()
    // hold the old one and stop, while a trigger that starts from then on gets the fresh one and
    // can run.
    auto previous = std::exchange(m_outsideCalls, Cancellation::make());
    previous->cancel();
}

// ---- Rules file ----------------------------------------------------------------------------------------

QString AutomationService::rulesFilePath() const
{
    QDir().mkpath(m_folder);
    return QDir(m_folder).filePath(rulesFileName);
}

QList<AutomationRule> AutomationService::loadRules() const
{
    const QString path = rulesFilePath();
    auto read = AutomationStore::readList<AutomationRule>(path);
    if (read.unreadable) {
        // Kept under another name at once, so nothing later replaces it and the screen can say where it went.
        const QString movedTo = AutomationStore::moveAside(path);
        // The signal makes the monitor load the rules again. If the file could not be moved, that
        // load fails the same way with the same result, and this comparison ends the circle
        // instead of signalling forever.
        if (m_rulesFileMovedTo != movedTo) {
            m_rulesFileMovedTo = movedTo;
            auto *self = const_cast<AutomationService *>(this);
            // Queued, so the signal goes out after this load has returned; a direct one would
            // enter loadRules() again from inside it.
            QMetaObject::invokeMethod(self, [self] { emit self->rulesChanged(); }, Qt::QueuedConnection);
        }
    }
    return std::move(read.items);
}

bool AutomationService::saveRules(const QList<AutomationRule> &rules)
{
    const QString path = rulesFilePath();
    m_lastSaveFailure.clear();
    // Whatever cannot be read is kept under another name before the new list replaces it; when it
    // cannot be moved, nothing replaces it.
    if (AutomationStore::readList<AutomationRule>(path).unreadable) {
        m_rulesFileMovedTo = AutomationStore::moveAside(path);
        if (m_rulesFileMovedTo->isEmpty())
            return false;
    }
    return AutomationStore::writeList(path, rules, &m_lastSaveFailure);
}

bool AutomationService::addRule(const AutomationRule &rule)
{
    QList<AutomationRule> rules = loadRules();
    rules.append(rule);
    const bool saved = saveRules(rules);
    // Sent even after a failed save, so listeners reload what the file really holds.
    notifyRulesChanged();
    return saved;
}

bool AutomationService::updateRule(const AutomationRule &rule)
{
    QList<AutomationRule> rules = loadRules();
    for (AutomationRule &stored : rules) {
        if (stored.id == rule.id) {
            stored = rule;
            const bool saved = saveRules(rules);
            notifyRulesChanged();
            return saved;
        }
    }
    // An unknown id writes nothing and signals nothing, so a rule deleted meanwhile does not come
    // back.
    return false;
}

bool AutomationService::deleteRule(const QString &ruleId)
{
    QList<AutomationRule> rules = loadRules();
    rules.removeIf([&](const AutomationRule &rule) { return rule.id == ruleId; });
    const bool saved = saveRules(rules);
    notifyRulesChanged();
    return saved;
}

// Changes a freshly loaded copy, so a long run that records its address or mark keeps the edits
// saved while it was going. The callback is called at most once, and not at all for an unknown id.
bool AutomationService::patchRule(const QString &ruleId, const std::function<void(AutomationRule &)> &change)
{
    QList<AutomationRule> rules = loadRules();
    for (AutomationRule &stored : rules) {
        if (stored.id == ruleId) {
            change(stored);
            const bool saved = saveRules(rules);
            notifyRulesChanged();
            return saved;
        }
    }
    return false;
}

void AutomationService::notifyRulesChanged()
{
    QMetaObject::invokeMethod(this, [this] { emit rulesChanged(); }, Qt::QueuedConnection);
}

// ---- Triggers ------------------------------------------------------------------------------------------

QCoro::Task<> AutomationService::checkAndUpdateIPs(QString token, ZoneListing allZones)
{
    QList<AutomationRule> enabled;
    for (const AutomationRule &rule : loadRules()) {
        if (rule.isEnabled)
            enabled.append(rule);
    }
    // Held for the whole round: cancelOutsideCalls() replaces the member, so reading it anew for
    // each rule would miss a stop.
    const auto stop = m_outsideCalls;
    for (const AutomationRule &rule : enabled) {
        if (stop->isCancelled())
            break;
        // The true lets a rule end quietly when the address is the one last applied. The filter
        // above looks at isEnabled alone, so rules with a schedule or ntfy trigger are polled too.
        co_await runSafely(rule, std::nullopt, allZones, token, QStringLiteral("Public IP poll"), true, stop);
    }
}

QCoro::Task<> AutomationService::handleURLTrigger(QString ruleId, QString token, ZoneListing allZones)
{
    const QList<AutomationRule> rules = loadRules();
    const auto it = std::find_if(rules.begin(), rules.end(), [&](const AutomationRule &r) { return r.id == ruleId; });
    if (it == rules.end() || !it->isEnabled)
        co_return;
    // A link brings no address, so the run uses the rule's own or looks up the public one; the
    // false makes it act even when that address has not changed.
    co_await runSafely(*it, std::nullopt, std::move(allZones), token, QStringLiteral("URL trigger"), false, m_outsideCalls);
}

QCoro::Task<> AutomationService::handleScheduleTrigger(AutomationRule rule, QString token, ZoneListing allZones)
{
    if (!rule.isEnabled)
        co_return;
    const QString source = QStringLiteral("Schedule: ") + rule.scheduleSummary();
    co_await runSafely(std::move(rule), std::nullopt, std::move(allZones), token, source, false, m_outsideCalls);
}

QCoro::Task<> AutomationService::handleNtfyMessage(QString message, AutomationRule rule, QString token,
                                                   ZoneListing allZones)
{
    if (!rule.isEnabled)
        co_return;
    const QString source = QStringLiteral("ntfy: ") + rule.ntfyTopic;
    // A message that is an address becomes the one to apply; other text gives nullopt, and the run
    // looks up the public one. A custom address of the rule comes before both.
    co_await runSafely(std::move(rule), parseIPAddress(message), std::move(allZones), token, source, true, m_outsideCalls);
}

void AutomationService::logDroppedTriggers(const QString &ruleId, OutsideTrigger what, int count, int waiting)
{
    const QList<AutomationRule> rules = loadRules();
    const auto it = std::find_if(rules.begin(), rules.end(), [&](const AutomationRule &r) { return r.id == ruleId; });
    if (it == rules.end())
        return; // the rule is gone, and its log with it
    const bool ntfy = what == OutsideTrigger::ntfyMessage;
    const QString one = ntfy ? QStringLiteral("1 ntfy message was dropped") : QStringLiteral("1 link was dropped");
    const QString many = ntfy ? QStringLiteral("%1 ntfy messages were dropped") : QStringLiteral("%1 links were dropped");
    // The empty result list makes logRun() write an unsuccessful entry. With count 3 and waiting
    // 20 the message for links reads "3 links were dropped: 20 runs of this rule were already
    // waiting".
    logRun(*it, {}, ntfy ? QStringLiteral("ntfy: ") + it->ntfyTopic : QStringLiteral("URL trigger"), std::nullopt, {},
           (count == 1 ? one : many.arg(count))
               + QStringLiteral(": %1 runs of this rule were already waiting").arg(waiting));
}

void AutomationService::logLongNtfyLines(const QString &ruleId, int count)
{
    const QList<AutomationRule> rules = loadRules();
    const auto it = std::find_if(rules.begin(), rules.end(), [&](const AutomationRule &r) { return r.id == ruleId; });
    if (it == rules.end())
        return;
    const QString limit = QStringLiteral("longer than %1 KiB").arg(NtfyClient::maxLineBytes / 1024);
    logRun(*it, {}, QStringLiteral("ntfy: ") + it->ntfyTopic, std::nullopt, {},
           count == 1 ? QStringLiteral("1 ntfy message was dropped: it was %1").arg(limit)
                      : QStringLiteral("%1 ntfy messages were dropped: each was %2").arg(count).arg(limit));
}

std::optional<QString> AutomationService::parseIPAddress(const QString &text)
{
    return parseIPAddressLiteral(text);
}

QCoro::Task<> AutomationService::runSafely(AutomationRule rule, std::optional<QString> forcedIP, ZoneListing allZones,
                                           QString token, QString triggerSource, bool skipIfUnchanged,
                                           std::shared_ptr<Cancellation> stop)
{
    // One run per rule at a time. A trigger that arrives meanwhile waits for the run to end (the end
    // resumes the waiters one by one, and each finds the next run's gate if one began).
    const QString ruleId = rule.id;
    while (const auto gate = m_ruleGates.value(ruleId))
        co_await Ended(gate);
    if (stop->isCancelled())
        co_return; // stopped while the rule's earlier run went on
    // Nothing is awaited between the last look at the gates and this insert, so on one event loop
    // two runs of a rule cannot both get here.
    m_ruleGates.insert(ruleId, Cancellation::make());
    try {
        // Judged on the rule as stored now, so a run that just ended (its saved address) counts.
        const QList<AutomationRule> stored = loadRules();
        const auto it = std::find_if(stored.begin(), stored.end(), [&](const AutomationRule &r) { return r.id == ruleId; });
        if (it != stored.end())
            rule = *it;
        if (rule.isEnabled)
            co_await run(std::move(rule), std::move(forcedIP), std::move(allZones), CloudflareAPIClient(token),
                         std::move(triggerSource), skipIfUnchanged, stop);
    } catch (...) {
        // A run reports through its log entry; nothing escapes to the trigger.
    }
    // Taken out of the map before it is ended, so a woken waiter does not find a gate that has
    // already opened. Reached after an exception as well, or later triggers of the rule would wait
    // forever.
    if (const auto gate = m_ruleGates.take(ruleId))
        gate->cancel();
}

namespace {

// These are the actions whose failure can cause a rollback and keeps the run's address from being
// recorded; a failed notification or purge does neither.
bool changesRecords(AutomationActionType type)
{
    return type == AutomationActionType::updateDNSRecord || type == AutomationActionType::toggleProxy;
}

} // namespace

// Takes one rule from address to log entry. A run that is stopped during the lookup, finds its
// address unchanged or has nothing to act on returns without an entry; the other returns come
// after one log entry and a runFinished.
QCoro::Task<> AutomationService::run(AutomationRule rule, std::optional<QString> forcedIP, ZoneListing allZones,
                                     CloudflareAPIClient apiClient, QString triggerSource, bool skipIfUnchanged,
                                     std::shared_ptr<Cancellation> stop)
{
    // 1. The address: the rule's own, else the one the trigger brought, else the public one. A custom
    // address that is no address leaves the run without one (it is never replaced by a lookup).
    std::optional<QString> targetIP;
    std::optional<QString> notPublic; // what the lookup answered when that cannot be this machine's public address
    const bool hasCustomIP = rule.useCustomIP && rule.customIP && !rule.customIP->trimmed().isEmpty();
    if (hasCustomIP) {
        targetIP = parseIPAddress(*rule.customIP);
    } else if (forcedIP) {
        targetIP = forcedIP;
    } else {
        IPMonitoringService &lookup = m_ipService ? *m_ipService : IPMonitoringService::shared();
        try {
            targetIP = co_await lookup.getCurrentPublicIP(stop);
        } catch (...) {
            // the run goes on without an address
        }
        if (stop->isCancelled())
            co_return; // stopped before anything was done
        // The exchange moves the address into notPublic and leaves targetIP empty, so it can be
        // named in the log but not reach an action.
        if (targetIP && !isGlobalUnicastAddress(*targetIP))
            notPublic = std::exchange(targetIP, std::nullopt);
    }

    // 2. Nothing to do when the address is the one last applied.
    if (skipIfUnchanged && !rule.useCustomIP && rule.lastIP && targetIP && sameIPAddress(*rule.lastIP, *targetIP))
        co_return;

    // No run acts on part of the zones.
    if (!allZones.complete) {
        // Logged with an empty result list, which makes the entry a failure. lastIP stays as it
        // was, so a later poll tries again.
        markRunning(rule.id, 1);
        const AutomationLog log = logRun(rule, {}, triggerSource, targetIP, {},
                                         QStringLiteral("Could not list zones: ") + allZones.error);
        markRunning(rule.id, -1);
        emit runFinished(rule.id, log.success);
        co_return;
    }

    // 3. The zones.
    QList<Zone> zones;
    if (rule.updateAllZones) {
        zones = allZones.zones;
    } else {
        for (const Zone &zone : allZones.zones) {
            if (rule.zoneIds.contains(zone.id))
                zones.append(zone);
        }
    }
    // 4. Nothing to act on, or nothing to do: no trace.
    if (zones.isEmpty() || rule.actions.isEmpty())
        co_return;
    // A lookup that named a private or special address is not acted on.
    if (notPublic) {
        markRunning(rule.id, 1);
        const AutomationLog log = logRun(rule, {}, triggerSource, std::nullopt, zones,
                                         QStringLiteral("The public IP lookup answered %1, which is not a public "
                                                        "address, so nothing was changed")
                                             .arg(*notPublic));
        markRunning(rule.id, -1);
        emit runFinished(rule.id, log.success);
        co_return;
    }

    markRunning(rule.id, 1);
    // Given to both record actions and used in step 5 to find the history entries of this run
    // alone.
    const QString runBatchId = newAutomationId();
    QList<AutomationActionResult> results;
    // Actions go in the rule's order, and a failed one does not hold back the next. The
    // notification and webhook actions get the results so far, so what they can report depends on
    // their place in the list.
    for (const AutomationAction &action : rule.actions) {
        // The all_of() test is true for an empty list, so a stop before the first action adds a
        // result as well. After an earlier failure none is needed, as the entry is already
        // unsuccessful.
        if (stop->isCancelled()) {
            // The rest of the run is not done: its log entry must not read as a success.
            if (std::all_of(results.begin(), results.end(), [](const AutomationActionResult &r) { return r.success; }))
                results.append(stoppedResult(action.type));
            break;
        }
        switch (action.type) {
        case AutomationActionType::updateDNSRecord:
            results += co_await executeUpdateDNSRecord(action, rule, zones, targetIP, apiClient, triggerSource, runBatchId);
            break;
        case AutomationActionType::toggleProxy:
            results += co_await executeToggleProxy(action, rule, zones, apiClient, triggerSource, runBatchId);
            break;
        case AutomationActionType::setSecurityLevel:
            results += co_await executeSetSecurityLevel(action, zones, apiClient);
            break;
        case AutomationActionType::purgeCache:
            results += co_await executePurgeCache(zones, apiClient);
            break;
        case AutomationActionType::toggleAlwaysUseHTTPS:
            results += co_await executeToggleAlwaysUseHTTPS(action, zones, apiClient);
            break;
        case AutomationActionType::sendNtfyNotification:
            results.append(co_await executeSendNtfyNotification(action, rule, triggerSource, results));
            break;
        case AutomationActionType::sendWebhook:
            results.append(co_await executeSendWebhook(action, rule, triggerSource, targetIP, results));
            break;
        }
    }

    // 5. Roll back the run's record changes when a record action failed and the rule asks for it.
    const bool recordActionFailed = std::any_of(results.begin(), results.end(), [](const AutomationActionResult &r) {
        return !r.success && changesRecords(r.actionType);
    });
    // A stopped run sends nothing more, a rollback neither, and keeps the address it had: the next trigger
    // runs it whole.
    const bool stopped = stop->isCancelled();
    // Becomes true only when history entries were found and handed to the rollback; step 7 then
    // leaves lastIP alone, since the records were to be set back.
    bool rolledBack = false;
    if (rule.rollbackOnFailure && recordActionFailed && !stopped) {
        const QList<DNSHistoryEntry> entries = DNSHistoryService::shared().entries(runBatchId);
        if (!entries.isEmpty()) {
            co_await RollbackService(*m_clock).rollbackBatch(entries, apiClient.token());
            rolledBack = true;
        }
    }

    // 6. Log.
    const AutomationLog log = logRun(rule, results, triggerSource, targetIP, zones);

    // 7. Record the applied address, only when the records really hold it now.
    const bool anySuccess = std::any_of(results.begin(), results.end(), [](const auto &r) { return r.success; });
    // A failed webhook beside a successful record update still lets the address count, as only
    // record actions are held against it. The last test avoids rewriting the rules file, and the
    // rulesChanged that follows, when the address is the one already stored.
    if (targetIP && anySuccess && !recordActionFailed && !rolledBack && !stopped &&
        (!rule.lastIP || !sameIPAddress(*rule.lastIP, *targetIP))) {
        const QDateTime now = wholeSeconds(m_clock->now());
        const bool keepLastIP = rule.useCustomIP;
        const QString applied = *targetIP;
        patchRule(rule.id, [&](AutomationRule &stored) {
            // A custom address is not stored as lastIP, so the last looked-up one is still there
            // to compare with once useCustomIP is turned off.
            if (!keepLastIP)
                stored.lastIP = applied;
            stored.lastUpdated = now;
        });
    }
    markRunning(rule.id, -1);
    // Emitted last, so a listener already finds the rule's count taken back and this run in
    // lastRun().
    emit runFinished(rule.id, log.success);
}

AutomationLog AutomationService::logRun(const AutomationRule &rule, const QList<AutomationActionResult> &results,
                                        const QString &triggerSource, const std::optional<QString> &targetIP,
                                        const QList<Zone> &zones, const std::optional<QString> &errorMessage)
{
    AutomationLog log;
    log.id = newAutomationId();
    log.timestamp = wholeSeconds(m_clock->now());
    log.zoneId = zones.isEmpty() ? QString() : zones.first().id;
    log.zoneName = zones.size() == 1 ? zones.first().name : QStringLiteral("%1 zones").arg(zones.size());
    log.recordName = results.isEmpty() ? QStringLiteral("No actions ran") : rule.actionsSummary();
    log.newIP = targetIP.value_or(QString());
    // On its own, all_of() would call an empty run a success.
    log.success = !results.isEmpty() &&
                  std::all_of(results.begin(), results.end(), [](const AutomationActionResult &r) { return r.success; });
    const auto firstFailure =
        std::find_if(results.begin(), results.end(), [](const AutomationActionResult &r) { return !r.success; });
    if (firstFailure != results.end())
        log.errorMessage = firstFailure->errorMessage;
    // The caller's message wins over that of the first failed action, which is used otherwise.
    if (errorMessage)
        log.errorMessage = errorMessage;
    log.triggerSource = triggerSource;
    log.ruleId = rule.id;
    log.ruleName = rule.displayName();
    log.actionResults = results;
    logService().addLog(log);
    // Held in memory and replaced by each later entry, so lastRun() knows only rules logged since
    // this object was made.
    m_lastRuns.insert(rule.id, log);
    return log;
}

std::optional<AutomationLog> AutomationService::lastRun(const QString &ruleId) const
{
    const auto it = m_lastRuns.find(ruleId);
    if (it == m_lastRuns.end())
        return std::nullopt;
    return *it;
}

void AutomationService::markRunning(const QString &ruleId, int delta)
{
    const int count = m_running.value(ruleId) + delta;
    // An entry is removed at zero, so being in m_running means that the rule is running.
    if (count > 0)
        m_running.insert(ruleId, count);
    else
        m_running.remove(ruleId);
    if (delta > 0)
        emit runStarted(ruleId);
    emit runningRulesChanged();
}
