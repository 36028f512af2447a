/*
 * Turns a poll interval, a minute boundary, an ntfy message or an opened link into runs of the
 * stored rules. Two detached loops serve the first two, each ended by its own cancellation;
 * messages and links pass a per-rule backlog first and then run as separate tasks. All four paths
 * need a cached token, list the zones and hand both to AutomationService, which carries out the
 * run. That service's rulesChanged signal brings the ntfy clients in line with the rules. Loops
 * and tasks can outlive the monitor, so they hold it by QPointer and look at it again after
 * waiting.
 */
#include "services/AutomationMonitor.h"

#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "networking/RequestBudget.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "services/AutomationService.h"
#include "services/KeychainService.h"
#include "services/NtfyClient.h"

#include <QCoreApplication>

using namespace std::chrono_literals;

namespace {

constexpr qint64 minuteMs = 60'000;

// The start of the minute the instant lies in (time-zone offsets are whole minutes, so this is the
// local minute too).
QDateTime minuteStart(const QDateTime &time)
{
    // The remainder is negative for instants before 1970, so a minute is added and the result
    // reduced again. For ms = 125000 it is 5000, which gives 120000; for ms = -1 it becomes 59999,
    // which gives -60000, the minute that instant lies in.
    const qint64 ms = time.toMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(ms - ((ms % minuteMs) + minuteMs) % minuteMs, Qt::UTC);
}

// Whether two instants fall in the same minute of the local calendar (date, hour, minute). On the
// autumn clock change the repeated hour's minutes are the same calendar minutes as the first time round.
bool sameCalendarMinute(const QDateTime &a, const QDateTime &b)
{
    const QDateTime la = a.toLocalTime();
    const QDateTime lb = b.toLocalTime();
    return la.date() == lb.date() && la.time().hour() == lb.time().hour() && la.time().minute() == lb.time().minute();
}

// Runs fn later from the monitor's event loop instead of inside the client's callback, so fn does
// not run in the middle of the client's own work. Qt drops the queued call if the monitor is
// destroyed first.
template <typename F>
void post(const QPointer<AutomationMonitor> &self, F fn)
{
    if (self)
        QMetaObject::invokeMethod(self.data(), std::move(fn), Qt::QueuedConnection);
}

} // namespace

AutomationMonitor &AutomationMonitor::shared()
{
    static AutomationMonitor *monitor = new AutomationMonitor(AutomationService::shared(), Clock::system(), Timing{});
    return *monitor;
}

AutomationMonitor::AutomationMonitor(AutomationService &service, const Clock &clock, Timing timing, QObject *parent)
    : QObject(parent), m_service(&service), m_clock(&clock), m_timing(timing)
{
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &AutomationMonitor::stopAll);
    // Marks and addresses written through patchRule() arrive here too, so a refresh comes often
    // and has to leave unchanged subscriptions running.
    connect(&service, &AutomationService::rulesChanged, this, &AutomationMonitor::refreshNtfySubscriptions);
}

AutomationMonitor::~AutomationMonitor()
{
    if (m_pollCancel)
        m_pollCancel->cancel();
    if (m_scheduleCancel)
        m_scheduleCancel->cancel();
    // The callbacks are cleared before stop(), so nothing reported during the stop reaches a
    // monitor that is being destroyed. The same order is kept wherever a client is dropped.
    for (auto &[id, client] : m_ntfyClients) {
        client->onConnectedChange = nullptr;
        client->onMessage = nullptr;
        client->onLinesDropped = nullptr;
        client->stop();
    }
}

QVariantMap AutomationMonitor::ntfyConnectionStatusMap() const
{
    QVariantMap map;
    for (auto it = m_ntfyConnectionStatus.begin(); it != m_ntfyConnectionStatus.end(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QStringList AutomationMonitor::subscribedRuleIds() const
{
    QStringList ids;
    for (const auto &entry : m_ntfyClients)
        ids << entry.first;
    return ids;
}

void AutomationMonitor::startAll()
{
    if (m_hasStarted)
        return;
    m_hasStarted = true;
    if (Defaults::shared().boolValue(pollingEnabledKey, false))
        startPolling();
    refreshNtfySubscriptions();
    startScheduleChecker();
}

// ---- Polling --------------------------------------------------------------------------------------------

void AutomationMonitor::setPollingActive(bool active)
{
    if (m_isPollingActive == active)
        return;
    m_isPollingActive = active;
    emit isPollingActiveChanged(active);
}

void AutomationMonitor::startPolling()
{
    setPollingActive(true);
    if (m_pollCancel)
        return;
    m_pollCancel = Cancellation::make();
    // The returned task is dropped: a QCoro task starts at once and goes on without its handle, so
    // only the QPointer and the cancellation bound the loop's life.
    pollLoop(QPointer<AutomationMonitor>(this), m_pollCancel);
}

void AutomationMonitor::stopPolling()
{
    if (m_pollCancel) {
        auto cancel = std::move(m_pollCancel);
        cancel->cancel();
    }
    setPollingActive(false);
}

std::chrono::seconds AutomationMonitor::pollWait(double stored)
{
    // Written as a negation so that NaN, for which the comparison is false, gets 300 s along with
    // zero and negative values. A small positive value such as 0.5 gets 60 s instead.
    if (!(stored > 0))
        return 300s;
    if (stored <= 60)
        return 60s;
    if (stored > 86400)
        return 86400s;
    return std::chrono::seconds(qint64(stored));
}

void AutomationMonitor::setPollInterval(double seconds)
{
    const double clamped = seconds <= 60 ? 60.0 : (seconds > 86400 ? 86400.0 : seconds);
    Defaults::shared().setValue(pollIntervalKey, clamped);
    if (m_isPollingActive) {
        // A new loop that checks at once; polling stays on throughout.
        if (m_pollCancel)
            std::exchange(m_pollCancel, nullptr)->cancel();
        // m_pollCancel has to be empty by now, or startPolling() would see a loop and start none.
        // The active flag is still true, so no change is signalled.
        startPolling();
    }
}

QCoro::Task<> AutomationMonitor::pollLoop(QPointer<AutomationMonitor> self, std::shared_ptr<Cancellation> cancel)
{
    try {
        // At launch the token store has not been read yet: the first check waits for that read
        // instead of skipping a whole interval.
        if (!KeychainService::didBootstrap())
            co_await KeychainService::bootstrapIfNeeded();
        while (self && !cancel->isCancelled() && !KeychainService::waitsEnded()) {
            AutomationService *service = self->m_service;
            const Clock *clock = self->m_clock;
            if (const auto token = KeychainService::cachedToken()) {
                const ZoneListing zones = co_await fetchAllZones(*token, cancel);
                // A listing cut short by the cancellation must not go on to the rules: it is
                // incomplete, and a run would log it as a failure to list zones.
                if (!self || cancel->isCancelled())
                    co_return;
                co_await service->checkAndUpdateIPs(*token, zones);
                if (!self || cancel->isCancelled())
                    co_return;
            }
            const double stored = Defaults::shared().value(pollIntervalKey, 0.0).toDouble();
            co_await clock->sleep(pollWait(stored), cancel);
        }
    } catch (...) {
        // a detached loop must not let anything escape
    }
}

QCoro::Task<ZoneListing> AutomationMonitor::fetchAllZones(QString token, std::shared_ptr<Cancellation> cancel)
{
    const CloudflareAPIClient client(token);
    ZoneListing listing;
    for (int page = 1;; ++page) {
        ZonesResponse response;
        bool go = !(cancel && cancel->isCancelled());
        if (page > 1)
            go = co_await RequestBudget::shared().fanOutTurn(cancel); // many pages on a large account: keep to the budget
        if (!go) {
            // Zones from earlier pages stay in the listing, but run() refuses one that is not
            // complete, so no rule acts on part of the account.
            listing.complete = false;
            listing.error = QStringLiteral("Automation stopped before every zone was listed");
            co_return listing;
        }
        try {
            response = co_await client.listZones(std::nullopt, page, 50, std::nullopt);
        } catch (const std::exception &error) {
            listing.complete = false;
            listing.error = errorMessageOnly(error);
            co_return listing;
        }
        listing.zones.append(response.result);
        // An empty page, a missing total or the last page ends the listing. With totalPages 3,
        // pages 1, 2 and 3 are requested and the third stops it, as 3 <= 3. The test for an empty
        // page also ends it when the total is too high.
        if (response.result.isEmpty() || !response.resultInfo || !response.resultInfo->totalPages ||
            *response.resultInfo->totalPages <= page)
            break;
    }
    co_return listing;
}

// ---- Schedule ------------------------------------------------------------------------------------------

void AutomationMonitor::startScheduleChecker()
{
    if (m_scheduleCancel)
        return;
    m_scheduleCancel = Cancellation::make();
    scheduleLoop(QPointer<AutomationMonitor>(this), m_scheduleCancel);
}

QCoro::Task<> AutomationMonitor::scheduleLoop(QPointer<AutomationMonitor> self, std::shared_ptr<Cancellation> cancel)
{
    try {
        // Empty on the first pass, which therefore examines the current minute alone: minutes from
        // before the start are not replayed.
        std::optional<QDateTime> lastExamined;
        while (self && !cancel->isCancelled()) {
            const Clock *clock = self->m_clock;
            const Timing timing = self->m_timing;
            const QDateTime now = clock->now();
            const QDateTime current = minuteStart(now);
            // Every minute since the last one examined, so a late pass misses none; after a long
            // sleep only the last few are replayed.
            QList<QDateTime> minutes;
            if (!lastExamined) {
                minutes << current;
            } else {
                // With 10:00 examined last and a pass at 10:03:01 this lists 10:01, 10:02 and
                // 10:03. If the clock was set back, it lists nothing.
                for (QDateTime m = lastExamined->addMSecs(minuteMs); m <= current; m = m.addMSecs(minuteMs))
                    minutes << m;
                // A gap from 10:00 to 12:00 lists 120 minutes, of which the default limit of 10
                // keeps 11:51 to 12:00.
                if (minutes.size() > timing.maxCatchUpMinutes)
                    minutes = minutes.mid(minutes.size() - timing.maxCatchUpMinutes);
            }
            for (const QDateTime &minute : minutes) {
                co_await self->checkScheduledRules(minute, now, cancel);
                if (!self || cancel->isCancelled())
                    co_return;
            }
            // Set to the minute the pass began with, not the one it ended in, so minutes that went
            // by during long runs are picked up by the next pass.
            lastExamined = current;
            const QDateTime after = clock->now();
            // The clock is read again because the runs may have taken time. At 10:03:20 the
            // boundary is 40 s away, and the default delay of 1 s makes the sleep 41 s. The delay
            // keeps a slightly early wake from landing in the old minute.
            const qint64 toBoundary = minuteStart(after).addMSecs(minuteMs).toMSecsSinceEpoch() - after.toMSecsSinceEpoch();
            co_await clock->sleep(std::chrono::milliseconds(toBoundary) + timing.scheduleWakeDelay, cancel);
        }
    } catch (...) {
    }
}

QCoro::Task<> AutomationMonitor::checkScheduledRules(QDateTime minute, QDateTime now, std::shared_ptr<Cancellation> cancel)
{
    // Copied before the first wait: nothing after it reads a member, so the pass does not touch a
    // monitor that was destroyed meanwhile.
    AutomationService *service = m_service;
    const QDateTime local = minute.toLocalTime();
    const int weekday = automationWeekdayNumber(local.date().dayOfWeek());
    const int hour = local.time().hour();
    const int minuteOfHour = local.time().minute();

    QList<AutomationRule> due;
    for (const AutomationRule &rule : service->loadRules()) {
        if (!rule.isEnabled || rule.triggerType != AutomationTriggerType::schedule)
            continue;
        const auto day = automationWeekday(weekday);
        if (!day || !rule.scheduleWeekdays.count(*day))
            continue;
        if (rule.scheduleHour != hour || rule.scheduleMinute != minuteOfHour)
            continue;
        if (rule.lastScheduleFiredAt && sameCalendarMinute(*rule.lastScheduleFiredAt, minute))
            continue;
        due.append(rule);
    }
    if (due.isEmpty())
        co_return;
    const auto token = KeychainService::cachedToken();
    if (!token)
        co_return;
    const ZoneListing zones = co_await fetchAllZones(*token, cancel);
    // The mark is the moment the rule fired, or its minute when this pass came late.
    const QDateTime mark = wholeSeconds(minuteStart(now) == minute ? now : minute);
    for (AutomationRule rule : due) {
        if (cancel && cancel->isCancelled())
            co_return; // stopped: a rule not run keeps its minute unmarked
        // For the minute 08:15, a pass at 08:15:01 marks 08:15:01, while one catching up at 08:18
        // marks 08:15:00, so the mark still matches the rule's minute.
        rule.lastScheduleFiredAt = mark;
        // Saved before the run starts, so a process that ends during the run does not fire the
        // same minute again when it restarts. Only this one field is patched, which leaves edits
        // made during the listing in place.
        service->patchRule(rule.id, [&](AutomationRule &stored) { stored.lastScheduleFiredAt = mark; });
        co_await service->handleScheduleTrigger(rule, *token, zones);
    }
}

// ---- ntfy ----------------------------------------------------------------------------------------------

void AutomationMonitor::setConnected(const QString &ruleId, bool connected)
{
    if (!m_ntfyClients.count(ruleId))
        return; // a report from a client that is gone
    const auto it = m_ntfyConnectionStatus.find(ruleId);
    if (it != m_ntfyConnectionStatus.end() && *it == connected)
        return;
    m_ntfyConnectionStatus.insert(ruleId, connected);
    emit ntfyConnectionStatusChanged();
}

void AutomationMonitor::refreshNtfySubscriptions()
{
    if (m_stopped)
        return; // after stopAll() nothing starts again in this process
    QList<AutomationRule> wanted;
    QSet<QString> wantedIds;
    for (const AutomationRule &rule : m_service->loadRules()) {
        if (rule.isEnabled && rule.triggerType == AutomationTriggerType::ntfy && !rule.ntfyTopic.trimmed().isEmpty() &&
            !rule.ntfyServerURL.trimmed().isEmpty()) {
            wanted.append(rule);
            wantedIds.insert(rule.id);
        }
    }
    bool statusChanged = false;
    for (auto it = m_ntfyClients.begin(); it != m_ntfyClients.end();) {
        if (wantedIds.contains(it->first)) {
            ++it;
            continue;
        }
        it->second->onConnectedChange = nullptr;
        it->second->onMessage = nullptr;
        it->second->onLinesDropped = nullptr;
        it->second->stop();
        statusChanged |= m_ntfyConnectionStatus.remove(it->first) > 0;
        it = m_ntfyClients.erase(it);
    }

    const QPointer<AutomationMonitor> self(this);
    for (const AutomationRule &rule : wanted) {
        NtfyClient::Timing timing;
        timing.firstBackoff = m_timing.ntfyFirstBackoff;
        timing.maxBackoff = m_timing.ntfyMaxBackoff;
        // Built for each wanted rule in order to compare subscriptionKey(). When the key is
        // unchanged the new client is thrown away unstarted and the running connection goes on
        // undisturbed.
        auto client = NtfyClient::create(rule.ntfyServerURL, rule.ntfyTopic, *m_clock, timing);
        if (!client)
            continue;
        const auto existing = m_ntfyClients.find(rule.id);
        if (existing != m_ntfyClients.end()) {
            if (existing->second->subscriptionKey() == client->subscriptionKey())
                continue;
            existing->second->onConnectedChange = nullptr;
            existing->second->onMessage = nullptr;
            existing->second->onLinesDropped = nullptr;
            existing->second->stop();
            m_ntfyClients.erase(existing);
            if (m_ntfyConnectionStatus.value(rule.id, false)) {
                m_ntfyConnectionStatus.insert(rule.id, false);
                statusChanged = true;
            }
        }
        const QString ruleId = rule.id;
        // Compared in the callback but never dereferenced there: by the time the queued call runs,
        // the client may have been replaced and destroyed.
        NtfyClient *raw = client.get();
        client->onConnectedChange = [self, ruleId, raw](bool connected) {
            post(self, [self, ruleId, raw, connected] {
                // only the client currently kept for the rule speaks for it
                if (self && self->m_ntfyClients.count(ruleId) && self->m_ntfyClients.at(ruleId).get() == raw)
                    self->setConnected(ruleId, connected);
            });
        };
        client->onMessage = [self, ruleId](const QString &text) {
            post(self, [self, ruleId, text] {
                if (self)
                    self->acceptNtfyMessage(ruleId, text);
            });
        };
        client->onLinesDropped = [self, ruleId](int count) {
            post(self, [self, ruleId, count] {
                if (self)
                    self->m_service->logLongNtfyLines(ruleId, count);
            });
        };
        m_ntfyClients.emplace(ruleId, std::move(client));
        // Started only with its callbacks set and its place in the map taken, because
        // setConnected() ignores a rule that has no client.
        raw->start();
    }
    if (statusChanged)
        emit ntfyConnectionStatusChanged();
}

int AutomationMonitor::triggersInFlight(Trigger trigger, const QString &ruleId) const
{
    return m_backlogs[int(trigger)].value(ruleId).inFlight;
}

bool AutomationMonitor::admit(Trigger trigger, const QString &ruleId)
{
    Backlog &backlog = m_backlogs[int(trigger)][ruleId];
    // The one running comes on top of the waiting ones: with a limit of 20, triggers are admitted
    // while 0 to 20 are in flight, and one that arrives at 21 is dropped. A new entry starts at 0
    // and is admitted, so no entry is left without a run to remove it.
    if (backlog.inFlight > maxWaitingRuns) {
        ++backlog.dropped;
        return false;
    }
    ++backlog.inFlight;
    return true;
}

void AutomationMonitor::runEnded(Trigger trigger, const QString &ruleId)
{
    auto &backlogs = m_backlogs[int(trigger)];
    const auto it = backlogs.find(ruleId);
    if (it == backlogs.end() || --it->inFlight > 0)
        return;
    // The burst is over: one line for all it dropped.
    const int dropped = it->dropped;
    backlogs.erase(it);
    if (dropped > 0)
        m_service->logDroppedTriggers(ruleId, trigger, dropped, maxWaitingRuns);
}

// However a run ends, its place in the rule's backlog is given back.
struct AutomationMonitor::BacklogPlace
{
    QPointer<AutomationMonitor> self;
    Trigger trigger;
    QString ruleId;
    ~BacklogPlace()
    {
        if (self)
            self->runEnded(trigger, ruleId);
    }
};

void AutomationMonitor::acceptNtfyMessage(const QString &ruleId, const QString &message)
{
    if (admit(Trigger::ntfyMessage, ruleId))
        ntfyMessage(QPointer<AutomationMonitor>(this), ruleId, message);
}

QCoro::Task<> AutomationMonitor::ntfyMessage(QPointer<AutomationMonitor> self, QString ruleId, QString message)
{
    // Made before the first wait and outside the try, so an early co_return, an exception or a
    // normal end all give the place back through its destructor.
    const BacklogPlace place{self, Trigger::ntfyMessage, ruleId};
    try {
        // A message that comes before the token store has been read waits for it, in its place.
        if (!KeychainService::didBootstrap())
            co_await KeychainService::bootstrapIfNeeded();
        const auto token = KeychainService::cachedToken();
        if (!self || !token)
            co_return;
        AutomationService *service = self->m_service;
        const QList<AutomationRule> rules = service->loadRules();
        const auto it = std::find_if(rules.begin(), rules.end(), [&](const AutomationRule &r) { return r.id == ruleId; });
        if (it == rules.end())
            co_return;
        const AutomationRule rule = *it;
        // Taken before the listing and checked after it, because handleNtfyMessage() uses the
        // cancellation current at its own call. After cancelOutsideCalls() that is a fresh one,
        // under which a stopped message would still run.
        const auto stop = service->outsideCalls();
        const ZoneListing zones = co_await fetchAllZones(*token, stop);
        if (!self || stop->isCancelled())
            co_return;
        co_await service->handleNtfyMessage(message, rule, *token, zones);
    } catch (...) {
    }
}

// ---- URL trigger ---------------------------------------------------------------------------------------

void AutomationMonitor::handleURLTrigger(const QString &ruleId)
{
    // A link for no rule would run nothing: it takes no place, so any number of them cost one read each.
    const QList<AutomationRule> rules = m_service->loadRules();
    if (std::none_of(rules.begin(), rules.end(), [&](const AutomationRule &r) { return r.id == ruleId; }))
        return;
    if (admit(Trigger::link, ruleId))
        urlTrigger(QPointer<AutomationMonitor>(this), ruleId);
}

QCoro::Task<> AutomationMonitor::urlTrigger(QPointer<AutomationMonitor> self, QString ruleId)
{
    const BacklogPlace place{self, Trigger::link, ruleId};
    try {
        // A link opened at launch can arrive before the token store has been read.
        if (!KeychainService::didBootstrap())
            co_await KeychainService::bootstrapIfNeeded();
        const auto token = KeychainService::cachedToken();
        if (!self || !token)
            co_return;
        AutomationService *service = self->m_service;
        const auto stop = service->outsideCalls();
        const ZoneListing zones = co_await fetchAllZones(*token, stop);
        if (!self || stop->isCancelled())
            co_return;
        co_await service->handleURLTrigger(ruleId, *token, zones);
    } catch (...) {
    }
}

// ---- Stop ----------------------------------------------------------------------------------------------

void AutomationMonitor::stopAll()
{
    // Set first, so a rulesChanged still waiting in the event queue finds it and opens no
    // subscription.
    m_stopped = true;
    stopPolling();
    for (auto &[id, client] : m_ntfyClients) {
        client->onConnectedChange = nullptr;
        client->onMessage = nullptr;
        client->onLinesDropped = nullptr;
        client->stop();
    }
    m_ntfyClients.clear();
    if (!m_ntfyConnectionStatus.isEmpty()) {
        m_ntfyConnectionStatus.clear();
        emit ntfyConnectionStatusChanged();
    }
    if (m_scheduleCancel) {
        auto cancel = std::move(m_scheduleCancel);
        cancel->cancel();
    }
    // Last, once both loops are cancelled: a loop whose run ends here finds its own cancellation
    // set and leaves, instead of starting the next rule under the fresh cancellation this call
    // puts in place.
    m_service->cancelOutsideCalls();
}
