/*
 * Drives the monitor that starts automation runs from its four triggers: the public address poll,
 * the schedule, ntfy messages and links. Each test saves rules in the fixture's service or in the
 * shared one, sets off a trigger, and then reads the outcome from the run log, the fake servers'
 * request counts and the sleeps the clock recorded. Scaled clocks make minutes pass in fractions
 * of a second. Because the work is asynchronous, results are awaited with waitUntil, and a
 * waitUntil whose condition never holds is a pause in which unwanted work would show itself. Token
 * cache, defaults and shared services outlive a test, so each test or TearDown has to put them
 * back.
 */
#include "AutomationFixture.h"

#include "app/LarkspanApp.h"
#include "platform/Cancellation.h"
#include "platform/Defaults.h"
#include "platform/MemorySecretStore.h"
#include "platform/SingleInstance.h"
#include "services/AutomationMonitor.h"
#include "services/NtfyClient.h"

#include <QFile>
#include <QJsonArray>
#include <QCoreApplication>
#include <QSignalSpy>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <thread>

using namespace std::chrono_literals;

namespace {

class AutomationMonitorTest : public AutomationFixture
{
protected:
    void SetUp() override
    {
        // The base goes first: the record added below needs zoneA, which the base fills in.
        AutomationFixture::SetUp();
        KeychainService::setCachedTokenForTesting(QString(token));
        Defaults::shared().remove(AutomationMonitor::pollIntervalKey);
        // The record starts with an address that none of the tests report as the new one, so a
        // first run has something to change.
        api.addRecord(zoneA, "A", "alpha.com", "192.0.2.1");
    }
    void TearDown() override
    {
        // The monitor is built on *service, so it has to go before the base class destroys the
        // service.
        monitor.reset();
        KeychainService::resetForTesting();
        Defaults::shared().remove(AutomationMonitor::pollIntervalKey);
        AutomationFixture::TearDown();
    }
    void makeMonitor(const Clock &c)
    {
        monitor = std::make_unique<AutomationMonitor>(*service, c, AutomationMonitor::Timing{});
    }
    // A rule that updates zone A's record when a message comes on the topic "home" of `ntfy`, saved.
    AutomationRule addNtfyRule(const FakeNtfyServer &ntfy)
    {
        AutomationRule r = rule({updateA()});
        r.triggerType = AutomationTriggerType::ntfy;
        r.ntfyServerURL = ntfy.baseUrl();
        r.ntfyTopic = "home";
        // An ASSERT needs a function that returns void. A failed save is therefore just recorded
        // here, and the callers stop with ASSERT_FALSE(HasFailure()).
        EXPECT_TRUE(service->addRule(r));
        return r;
    }
    // A local time on Monday 3 June 2024.
    static QDateTime monday(int hour, int minute, int second)
    {
        // Schedules are in local time while the monitor is given UTC, so the conversion makes
        // these tests hold in whatever zone the machine is set to.
        return QDateTime(QDate(2024, 6, 3), QTime(hour, minute, second), Qt::LocalTime).toUTC();
    }

    std::unique_ptr<AutomationMonitor> monitor;
};

} // namespace

TEST_F(AutomationMonitorTest, PollWaitTable)
{
    // Zero and negative values mean that nothing useful is stored and give the default of 300 s.
    // Other values are held between a minute and a day: 45 becomes 60, and 90000 becomes 86400.
    const std::pair<double, std::chrono::seconds> cases[] = {
        {0, 300s}, {-5, 300s}, {45, 60s}, {60, 60s}, {61, 61s}, {3600, 3600s}, {90000, 86400s}};
    for (const auto &[stored, wait] : cases)
        EXPECT_EQ(AutomationMonitor::pollWait(stored), wait) << stored;
}

TEST_F(AutomationMonitorTest, PollingChecksAtOnceThenWaitsAndRestartsOnANewInterval)
{
    // At this speed the default wait of 300 s takes 0.3 s of real time.
    ScaledClock fast(QDateTime::currentDateTimeUtc(), 1000);
    makeMonitor(fast);
    ASSERT_TRUE(service->addRule(rule({updateA()})));
    QSignalSpy active(monitor.get(), &AutomationMonitor::isPollingActiveChanged);

    monitor->startPolling();
    monitor->startPolling(); // still one loop
    EXPECT_TRUE(monitor->isPollingActive());
    // The first sleep is recorded after the first check, so once it is there the lookup and the
    // run can be counted without a further wait.
    ASSERT_TRUE(waitUntil([&] { return fast.sleeps().size() == 1; }));
    EXPECT_EQ(fast.sleeps()[0], 300000ms);
    EXPECT_EQ(lookups.requestCount(1), 1);
    ASSERT_EQ(logs->logs().size(), 1);
    EXPECT_EQ(logs->logs()[0].triggerSource, "Public IP poll");
    // The poll lists the zones itself, 50 to a page and without limiting them to one account.
    EXPECT_EQ(api.requests("GET", "/zones").first().queryValue("per_page"), "50");
    EXPECT_FALSE(api.requests("GET", "/zones").first().hasQuery("account.id"));

    monitor->setPollInterval(30);
    // The value is clamped before it is stored, so 30 is kept as 60.
    EXPECT_EQ(Defaults::shared().value(AutomationMonitor::pollIntervalKey).toDouble(), 60.0);
    monitor->setPollInterval(120);
    // The two changes follow each other directly, so the restart for 60 s may add a sleep or a
    // lookup of its own. That is why this asks for at least two and the next check looks at the
    // last sleep.
    ASSERT_TRUE(waitUntil([&] { return fast.sleeps().size() >= 2 && lookups.requestCount(1) >= 2; }));
    EXPECT_EQ(fast.sleeps().last(), 120000ms);
    EXPECT_EQ(logs->logs().size(), 1) << "the address is unchanged: no second run";

    monitor->stopPolling();
    EXPECT_FALSE(monitor->isPollingActive());
    // One signal for the start and one for the stop: a restart for a new interval must not look
    // like polling going off and on.
    EXPECT_EQ(active.count(), 2);
    monitor->setPollInterval(100000); // only stored while not polling
    EXPECT_EQ(Defaults::shared().value(AutomationMonitor::pollIntervalKey).toDouble(), 86400.0);
    const int before = lookups.requestCount(1);
    // 200 ms is 200 s on this clock, longer than the 120 s interval, so a loop that had survived
    // the stop would have polled again.
    waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(lookups.requestCount(1), before);
}

TEST_F(AutomationMonitorTest, PollingWithoutATokenChecksNothing)
{
    KeychainService::setCachedTokenForTesting(std::nullopt);
    ScaledClock fast(QDateTime::currentDateTimeUtc(), 1000);
    makeMonitor(fast);
    monitor->startPolling();
    // Two sleeps mean that one whole pass and the next have gone by, so the counts below show that
    // passes without a token send nothing, while the loop itself keeps going.
    ASSERT_TRUE(waitUntil([&] { return fast.sleeps().size() == 2; }));
    EXPECT_EQ(api.requestCount(), 0);
    EXPECT_EQ(lookups.requestCount(1), 0);
}

TEST_F(AutomationMonitorTest, AllZonesAreListedPageByPageAndAFailureMakesTheListIncomplete)
{
    // With the fixture's two zones this makes 120: pages of 50, 50 and 20, hence three requests.
    api.addZones(118);
    ZoneListing listing = runSync(AutomationMonitor::fetchAllZones(token));
    EXPECT_TRUE(listing.complete);
    EXPECT_EQ(listing.zones.size(), 120);
    EXPECT_EQ(api.requests("GET", "/zones").size(), 3);

    // Page 2 fails.
    int seen = 0;
    api.route("GET", "/zones", [&](const FakeCloudflareServer::Request &request) {
        // The handler counts requests, so the first page succeeds and the second breaks.
        if (++seen == 2)
            return FakeCloudflareServer::error(500, 1000, "zones broke");
        QJsonArray all;
        for (int i = 0; i < 120; ++i)
            all.append(QJsonObject{{"id", QString::number(i)}, {"name", QString("z%1.com").arg(i)}, {"status", "active"}});
        return FakeCloudflareServer::page(request, all);
    });
    listing = runSync(AutomationMonitor::fetchAllZones(token));
    EXPECT_FALSE(listing.complete);
    // The first page's zones are kept, but complete is false and the error is passed on, so a
    // caller can tell a partial list from a full one.
    EXPECT_EQ(listing.zones.size(), 50);
    EXPECT_EQ(listing.error, "zones broke");
}

TEST_F(AutomationMonitorTest, AScheduledRuleFiresOnceInItsMinute)
{
    // The clock starts 3 s before the rule's minute, which is 30 ms of real time. The minute
    // itself lasts 0.6 s, long enough for several passes to find the rule due.
    ScaledClock clock100(monday(8, 4, 57), 100);
    // Service and monitor have to share a clock, or the rule's marks and the minutes examined
    // would belong to different times.
    service->setClock(clock100);
    makeMonitor(clock100);
    AutomationRule r = rule({updateA()});
    r.triggerType = AutomationTriggerType::schedule;
    r.scheduleWeekdays = {AutomationWeekday::monday};
    r.scheduleHour = 8;
    r.scheduleMinute = 5;
    ASSERT_TRUE(service->addRule(r));

    monitor->startScheduleChecker();
    ASSERT_TRUE(waitUntil([&] { return logs->logs().size() == 1; }));
    EXPECT_TRUE(logs->logs()[0].triggerSource->startsWith("Schedule: Mon at 08:05"));
    // The mark is read back from the saved rules, since it is what keeps later passes from firing
    // the rule again.
    const auto fired = service->loadRules().first().lastScheduleFiredAt;
    ASSERT_TRUE(fired);
    EXPECT_EQ(fired->toLocalTime().time().minute(), 5);
    // By 08:06:30 the rule's minute is well over, so a second firing would already be in the log.
    ASSERT_TRUE(waitUntil([&] { return clock100.now() > monday(8, 6, 30); }));
    EXPECT_EQ(logs->logs().size(), 1);

    // A second pass over the same minute finds the mark.
    runSync(monitor->checkScheduledRules(monday(8, 5, 0), monday(8, 5, 40)));
    EXPECT_EQ(logs->logs().size(), 1);
    // The same rule on the next Monday.
    runSync(monitor->checkScheduledRules(monday(8, 5, 0).addDays(7), monday(8, 5, 2).addDays(7)));
    EXPECT_EQ(logs->logs().size(), 2);
}

TEST_F(AutomationMonitorTest, ALatePassStillExaminesTheMinutesItMissed)
{
    // Far enough before 08:05 that a slow start of the checker (seconds on a loaded machine) stays before it.
    ScaledClock clock100(monday(8, 0, 30), 100);
    service->setClock(clock100);
    makeMonitor(clock100);
    AutomationRule r = rule({updateA()});
    r.triggerType = AutomationTriggerType::schedule;
    r.scheduleWeekdays = {AutomationWeekday::monday};
    r.scheduleHour = 8;
    r.scheduleMinute = 5;
    ASSERT_TRUE(service->addRule(r));

    monitor->startScheduleChecker();
    // From 08:00:30 the jump leads to 08:06:30, past the rule's minute. Looking at the current
    // minute alone would miss it, so the checker has to go through all the minutes since its last
    // pass.
    clock100.jump(6min); // the machine slept through 08:01 … 08:05
    ASSERT_TRUE(waitUntil([&] { return logs->logs().size() == 1; }));
    // The mark holds the minute that was due and not the later time at which the pass found it;
    // otherwise the same minute could not be recognised again.
    EXPECT_EQ(service->loadRules().first().lastScheduleFiredAt, monday(8, 5, 0));
    waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(logs->logs().size(), 1);
}

TEST_F(AutomationMonitorTest, WithoutATokenADueRuleIsNeitherMarkedNorRun)
{
    KeychainService::setCachedTokenForTesting(std::nullopt);
    makeMonitor(clock);
    AutomationRule r = rule({updateA()});
    r.triggerType = AutomationTriggerType::schedule;
    r.scheduleWeekdays = {AutomationWeekday::monday};
    r.scheduleHour = 8;
    r.scheduleMinute = 5;
    ASSERT_TRUE(service->addRule(r));
    // Calling the check directly, with a span that holds the due minute, leaves the missing token
    // as the one reason not to fire.
    runSync(monitor->checkScheduledRules(monday(8, 5, 0), monday(8, 5, 1)));
    EXPECT_TRUE(logs->logs().isEmpty());
    // The rule is not marked either, so the minute does not count as used when nothing was run.
    EXPECT_FALSE(service->loadRules().first().lastScheduleFiredAt);
}

TEST_F(AutomationMonitorTest, AnNtfyMessageRunsItsRuleAndSubscriptionsFollowTheRulesFile)
{
    FakeNtfyServer ntfy;
    makeMonitor(clock);
    AutomationRule r = addNtfyRule(ntfy);
    ASSERT_FALSE(HasFailure());
    QSignalSpy statusChanged(monitor.get(), &AutomationMonitor::ntfyConnectionStatusChanged);

    monitor->refreshNtfySubscriptions();
    ASSERT_TRUE(waitUntil([&] { return monitor->isNtfyConnected(r.id); }));
    EXPECT_GE(statusChanged.count(), 1);
    // The map and isNtfyConnected have to agree on the same rule id.
    EXPECT_EQ(monitor->ntfyConnectionStatusMap().value(r.id), true);

    // The message text is the new address. The spaces and the line break around it are trimmed
    // before it is used, so the log and the record hold the bare address.
    ntfy.pushMessage("home", " 198.51.100.50\n");
    ASSERT_TRUE(waitUntil([&] { return logs->logs().size() == 1; }));
    const AutomationLog log = logs->logs()[0];
    EXPECT_EQ(log.newIP, "198.51.100.50");
    EXPECT_EQ(log.triggerSource, "ntfy: home");
    EXPECT_EQ(api.records(zoneA)[0].content, "198.51.100.50");
    EXPECT_EQ(DNSHistoryService::shared().entries().size(), 1);
    // Changes made by a run carry a batch id, which ties together the history entries that belong
    // to it.
    EXPECT_TRUE(DNSHistoryService::shared().entries()[0].batchId);
    EXPECT_EQ(service->loadRules().first().lastIP, "198.51.100.50");

    // Saving the address re-reads the rules: same server and topic, same connection.
    waitUntil([] { return false; }, 100ms);
    // The count covers all subscriptions so far, so a needless reconnection would make it 2 even
    // if the old stream had closed.
    EXPECT_EQ(ntfy.subscriptionCount("home"), 1);

    // The same message again is skipped (the address is the last one).
    ntfy.pushMessage("home", "198.51.100.50");
    waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(logs->logs().size(), 1);

    // A new topic replaces the client; disabling removes it.
    r = service->loadRules().first();
    r.ntfyTopic = "office";
    ASSERT_TRUE(service->updateRule(r));
    // Both halves matter: the new topic must be open and the old stream closed, or messages on the
    // old topic would still run the rule.
    ASSERT_TRUE(waitUntil([&] { return ntfy.openStreamCount("office") == 1 && ntfy.openStreamCount("home") == 0; }));
    r.isEnabled = false;
    ASSERT_TRUE(service->updateRule(r));
    ASSERT_TRUE(waitUntil([&] { return monitor->subscribedRuleIds().isEmpty() && ntfy.openStreamCount() == 0; }));
    EXPECT_FALSE(monitor->ntfyConnectionStatus().contains(r.id));
}

// Anyone who knows a topic can post to it: a flood costs a bounded number of runs and requests, and the
// run log says once how many messages were dropped. Below the bound every message runs, once.
TEST_F(AutomationMonitorTest, AnNtfyFloodRunsABoundedNumberOfTimesAndLogsTheDroppedOnce)
{
    FakeNtfyServer ntfy;
    makeMonitor(clock);
    AutomationRule r = addNtfyRule(ntfy);
    ASSERT_FALSE(HasFailure());
    monitor->refreshNtfySubscriptions();
    ASSERT_TRUE(waitUntil([&] { return monitor->isNtfyConnected(r.id); }));
    // The two bursts use addresses with different beginnings, so the runs of each can be counted
    // apart in the same log.
    const auto runsOf = [&](const QString &prefix) {
        int runs = 0;
        for (const AutomationLog &log : logs->logs())
            runs += log.newIP.startsWith(prefix) ? 1 : 0;
        return runs;
    };
    const auto droppedLines = [&] {
        QStringList lines;
        for (const AutomationLog &log : logs->logs())
            if (log.errorMessage && log.errorMessage->contains("dropped"))
                lines << *log.errorMessage;
        return lines;
    };

    // A burst within the bound: one run per message.
    const int few = AutomationMonitor::maxWaitingRuns;
    // Each message has its own address, since a repeated address would be skipped and not counted
    // as a run.
    for (int i = 1; i <= few; ++i)
        ntfy.pushMessage("home", QStringLiteral("198.51.100.%1").arg(i));
    // Waiting until the rule is idle as well keeps the last run's requests out of the count for
    // the flood.
    ASSERT_TRUE(waitUntil([&] { return runsOf("198.51.100.") == few && !service->isRunning(r.id); }, 60s));
    waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(runsOf("198.51.100."), few);
    EXPECT_TRUE(droppedLines().isEmpty());
    // Division rounded up, so that the limit for the flood is not set too low: 10 requests over 4
    // runs would give 3.
    const int requestsPerRun = (api.requestCount() + few - 1) / few;

    // A flood.
    api.clearRequests();
    const int flood = 1000;
    // This gives 1000 different addresses: message 0 ends in 0.1, message 249 in 0.250, message
    // 250 in 1.1 and message 999 in 3.250.
    for (int i = 0; i < flood; ++i)
        ntfy.pushMessage("home", QStringLiteral("203.0.%1.%2").arg(i / 250).arg(i % 250 + 1));
    ASSERT_TRUE(waitUntil([&] { return !droppedLines().isEmpty(); }, 60s));
    const int runs = runsOf("203.0.");
    // The stream hands its lines over in slices, one turn of the loop each; a run that ends between two
    // slices frees one place, so at most one more run per slice is let in.
    const int slices = (flood + NtfyClient::linesPerTurn - 1) / NtfyClient::linesPerTurn;
    // One run in progress, the waiting places, and one more for each slice of lines.
    const int mostRuns = AutomationMonitor::maxWaitingRuns + 1 + slices;
    EXPECT_GE(runs, 1);
    EXPECT_LE(runs, mostRuns);
    EXPECT_LE(api.requestCount(), mostRuns * requestsPerRun);
    // Each message either ran or was counted as dropped, so the number in the text must be the
    // flood less the runs.
    EXPECT_EQ(droppedLines(), QStringList{QStringLiteral("%1 ntfy messages were dropped: %2 runs of this rule were "
                                                         "already waiting")
                                              .arg(flood - runs)
                                              .arg(AutomationMonitor::maxWaitingRuns)});
    waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(runsOf("203.0."), runs) << "nothing more runs after the burst";
    EXPECT_EQ(droppedLines().size(), 1);
}

TEST_F(AutomationMonitorTest, StopAllLeavesNothingRunning)
{
    FakeNtfyServer ntfy;
    ScaledClock fast(QDateTime::currentDateTimeUtc(), 1000);
    makeMonitor(fast);
    AutomationRule r = addNtfyRule(ntfy);
    ASSERT_FALSE(HasFailure());
    // startAll reads this setting to decide whether to poll. It is removed right after the call so
    // that a later test does not start polling too.
    Defaults::shared().setValue(AutomationMonitor::pollingEnabledKey, true);
    monitor->startAll();
    Defaults::shared().remove(AutomationMonitor::pollingEnabledKey);
    // The first poll's run has finished (a Cloudflare request in flight would finish on its own).
    ASSERT_TRUE(waitUntil([&] { return ntfy.openStreamCount() == 1 && logs->logs().size() == 1; }));
    EXPECT_TRUE(monitor->isScheduleCheckerRunning());

    monitor->stopAll();
    EXPECT_FALSE(monitor->isPollingActive());
    EXPECT_FALSE(monitor->isScheduleCheckerRunning());
    EXPECT_TRUE(monitor->subscribedRuleIds().isEmpty());
    EXPECT_TRUE(monitor->ntfyConnectionStatus().isEmpty());
    // The server notices the closed stream some time after stopAll has returned, so this is
    // awaited while the monitor's own state is checked at once.
    ASSERT_TRUE(waitUntil([&] { return ntfy.streamsClosedByClient() == 1; }));
    const int lookupsBefore = lookups.requestCount(1);
    const int apiBefore = api.requestCount();
    const int sleepsBefore = fast.sleeps().size();
    // On this clock the pause is 500 s, more than one poll interval of 300 s, so a loop left
    // behind would raise one of the counts.
    waitUntil([] { return false; }, 500ms);
    EXPECT_EQ(lookups.requestCount(1), lookupsBefore);
    EXPECT_EQ(api.requestCount(), apiBefore);
    EXPECT_EQ(fast.sleeps().size(), sleepsBefore);
    EXPECT_EQ(ntfy.subscriptionCount("home"), 1);

    monitor->startAll(); // once per process
    EXPECT_FALSE(monitor->isScheduleCheckerRunning());
}

TEST_F(AutomationMonitorTest, TheUrlTriggerArrivesThroughTheShell)
{
    // The app uses the shared service and not the fixture's, so the shared one gets the fake
    // lookups and the log for this test.
    AutomationService &shared = AutomationService::shared();
    shared.setIPService(ipServices.get());
    shared.setLogService(logs.get());
    AutomationRule r = rule({updateA()});
    ASSERT_TRUE(shared.addRule(r));
    {
        // The app lives in its own block so that it is gone before the shared service is taken
        // apart below.
        LarkspanApp app;
        // The scheme and the action are in mixed case on purpose: both have to match regardless of
        // case.
        app.handleIncomingURL(QUrl("LARKSPAN://Automate?rule=" + r.id));
        ASSERT_TRUE(waitUntil([&] { return logs->logs().size() == 1; }));
    }
    const AutomationLog log = logs->logs()[0];
    EXPECT_EQ(log.triggerSource, "URL trigger");
    EXPECT_EQ(log.ruleId, r.id);
    EXPECT_EQ(api.records(zoneA)[0].content, "198.51.100.7");
    EXPECT_EQ(DNSHistoryService::shared().entries().size(), 1);
    EXPECT_EQ(shared.loadRules().first().lastIP, "198.51.100.7");

    // The shared service outlives this test. Its rule must go, and its pointers must be cleared
    // before the fixture destroys the objects they point to.
    shared.deleteRule(r.id);
    shared.setIPService(nullptr);
    shared.setLogService(nullptr);
}

// Any program of the user's can open a link, and later copies of the app hand theirs over the single-instance
// socket. While the token store has not answered, a flood of 300 waits with at most the cap's runs, the rest
// dropped; then those runs go and the run log says once how many links were dropped. A link for no rule costs
// nothing.
TEST_F(AutomationMonitorTest, AFloodOfSocketMessagesRunsUnderTheCapAndLogsTheDroppedOnce)
{
    auto store = std::make_shared<MemorySecretStore>();
    store->put(KeychainService::serviceName, KeychainService::accountName, token);
    // The store takes requests but does not answer until releaseAnswers, which holds every trigger
    // at the point where it waits for the token.
    store->holdAnswers();
    // SetUp has put a token in the cache; without dropping it the store would not be asked at all.
    KeychainService::resetForTesting();
    KeychainService::useStoreForTesting(store);
    AutomationService &shared = AutomationService::shared();
    shared.setIPService(ipServices.get());
    shared.setLogService(logs.get());
    const AutomationRule r = rule({updateA()});
    ASSERT_TRUE(shared.addRule(r));
    QTemporaryDir socketDir;
    SingleInstance running(socketDir.filePath("instance"));
    ASSERT_TRUE(running.listen());
    const auto runs = [&] {
        int count = 0;
        // The line about dropped links has the same trigger source as a run, so it has to be left
        // out of the count.
        for (const AutomationLog &log : logs->logs())
            count += log.triggerSource == "URL trigger" && !log.errorMessage.value_or("").contains("dropped") ? 1 : 0;
        return count;
    };
    const auto droppedLines = [&] {
        QStringList lines;
        for (const AutomationLog &log : logs->logs())
            if (log.errorMessage && log.errorMessage->contains("dropped"))
                lines << *log.errorMessage;
        return lines;
    };
    {
        LarkspanApp app;
        // With app as the receiver, the connection ends by itself when app is destroyed.
        QObject::connect(&running, &SingleInstance::messageReceived, &app, &LarkspanApp::handleInstanceMessage);
        // Later copies of the app, ten at a time, each handing over its link as it does at launch.
        const int flood = 300;
        // The ten threads all add to this counter while the main thread reads it, hence the
        // atomic.
        std::atomic<int> delivered = 0;
        std::vector<std::thread> copies;
        for (int t = 0; t < 10; ++t) {
            copies.emplace_back([&, path = running.socketPath(), t] {
                // Thread t takes messages t, t + 10, t + 20 and so on, so the ten share 350
                // without overlap. The first 50 name no existing rule, and the other 300 name r.
                for (int i = t; i < 50 + flood; i += 10) {
                    SingleInstance later(path);
                    const QString rule = i < 50 ? QStringLiteral("no-such-rule") : r.id;
                    if (later.forward(QStringLiteral("larkspan://automate?rule=") + rule, 5000))
                        ++delivered;
                }
            });
        }
        // The event loop has to keep turning here, because the running instance receives on this
        // thread while the copies wait for it. Joining first would block it.
        const bool allDelivered = waitUntil([&] { return delivered == 50 + flood; }, 60s);
        for (std::thread &copy : copies)
            copy.join();
        // Checked after the joins: an ASSERT returns from the function, and destroying a thread
        // that has not been joined ends the process.
        ASSERT_TRUE(allDelivered) << delivered;
        // Handles what has been delivered but is still queued, so that the count below is final.
        QCoreApplication::processEvents();
        // One run holds the token wait and maxWaitingRuns stand behind it; the rest of the 300
        // have been turned away.
        EXPECT_EQ(AutomationMonitor::shared().triggersInFlight(AutomationService::OutsideTrigger::link, r.id),
                  AutomationMonitor::maxWaitingRuns + 1);
        EXPECT_EQ(api.requestCount(), 0);

        store->releaseAnswers();
        ASSERT_TRUE(waitUntil([&] { return !droppedLines().isEmpty(); }, 60s));
        EXPECT_EQ(runs(), AutomationMonitor::maxWaitingRuns + 1);
        // The 50 links for an unknown rule are not in this number: it is 300 less the runs let in.
        EXPECT_EQ(droppedLines(), QStringList{QStringLiteral("%1 links were dropped: %2 runs of this rule were already "
                                                             "waiting")
                                                  .arg(flood - AutomationMonitor::maxWaitingRuns - 1)
                                                  .arg(AutomationMonitor::maxWaitingRuns)});
        // All places are given back at the end, or later links for this rule would be refused.
        EXPECT_EQ(AutomationMonitor::shared().triggersInFlight(AutomationService::OutsideTrigger::link, r.id), 0);
    }
    // Links for an unknown rule leave no line in the log.
    for (const AutomationLog &log : logs->logs())
        EXPECT_EQ(log.ruleId, r.id);

    shared.deleteRule(r.id);
    shared.setIPService(nullptr);
    shared.setLogService(nullptr);
    KeychainService::useStoreForTesting(nullptr);
}

// At launch the token store may answer late. Links and ntfy messages that come before it wait for it, in
// their places under the cap, and run once it has answered; links past the cap are dropped and logged once.
TEST_F(AutomationMonitorTest, TriggersBeforeTheTokenHasLoadedWaitForItUnderTheCap)
{
    auto store = std::make_shared<MemorySecretStore>();
    store->put(KeychainService::serviceName, KeychainService::accountName, token);
    store->holdAnswers();
    KeychainService::resetForTesting();
    KeychainService::useStoreForTesting(store);
    FakeNtfyServer ntfy;
    makeMonitor(clock);
    // A rule of its own for the links, so that their places and runs can be told from those of the
    // ntfy rule.
    const AutomationRule linked = rule({updateA()}, {zoneB});
    ASSERT_TRUE(service->addRule(linked));
    const AutomationRule posted = addNtfyRule(ntfy);
    ASSERT_FALSE(HasFailure());
    monitor->refreshNtfySubscriptions();
    ASSERT_TRUE(waitUntil([&] { return monitor->isNtfyConnected(posted.id); }));
    const auto runsOf = [&](const QString &ruleId) {
        int count = 0;
        for (const AutomationLog &log : logs->logs())
            count += log.ruleId == ruleId && !log.errorMessage.value_or("").contains("dropped") ? 1 : 0;
        return count;
    };

    const int over = 5;
    // This fills the one running and all the waiting places and then goes 5 past them.
    for (int i = 0; i < AutomationMonitor::maxWaitingRuns + 1 + over; ++i)
        monitor->handleURLTrigger(linked.id);
    for (int i = 1; i <= 3; ++i)
        ntfy.pushMessage("home", QStringLiteral("198.51.100.%1").arg(i));
    using Trigger = AutomationService::OutsideTrigger;
    // Links are handed over by a direct call, but the messages come through a socket and have to
    // be awaited. Each kind of trigger is counted for its own rule, so the full link queue does
    // not keep the three messages out.
    ASSERT_TRUE(waitUntil([&] { return monitor->triggersInFlight(Trigger::ntfyMessage, posted.id) == 3; }));
    EXPECT_EQ(monitor->triggersInFlight(Trigger::link, linked.id), AutomationMonitor::maxWaitingRuns + 1);
    EXPECT_TRUE(logs->logs().isEmpty());
    EXPECT_EQ(api.requestCount(), 0);

    store->releaseAnswers();
    // The links' places must be free as well, so that the log is read after their burst has come
    // to an end.
    ASSERT_TRUE(waitUntil([&] {
        return runsOf(linked.id) == AutomationMonitor::maxWaitingRuns + 1 && runsOf(posted.id) == 3 &&
               monitor->triggersInFlight(Trigger::link, linked.id) == 0;
    }, 60s));
    QStringList dropped;
    // The source is put in front of the text to show that links were dropped and no ntfy message
    // was.
    for (const AutomationLog &log : logs->logs())
        if (log.errorMessage && log.errorMessage->contains("dropped"))
            dropped << log.triggerSource.value_or("") + " | " + *log.errorMessage;
    EXPECT_EQ(dropped, QStringList{QStringLiteral("URL trigger | 5 links were dropped: %1 runs of this rule were "
                                                  "already waiting")
                                       .arg(AutomationMonitor::maxWaitingRuns)});
    KeychainService::useStoreForTesting(nullptr);
}

TEST_F(AutomationMonitorTest, TheFirstPollWaitsForTheTokenStoreThenChecksAtOnce)
{
    // At launch the token store answers late; polling starts before that.
    auto store = std::make_shared<MemorySecretStore>();
    store->put(KeychainService::serviceName, KeychainService::accountName, token);
    // The delay is far longer than a pass on this clock takes, so polling surely starts while the
    // token is still unknown.
    store->setDelay(200ms);
    KeychainService::resetForTesting();
    KeychainService::useStoreForTesting(store);
    ScaledClock fast(QDateTime::currentDateTimeUtc(), 1000);
    makeMonitor(fast);
    ASSERT_TRUE(service->addRule(rule({updateA()})));

    monitor->startPolling();
    // The first sleep marks the end of the first pass. Had the loop gone on without the token, it
    // would sleep here with no lookup made, which the next check would catch.
    ASSERT_TRUE(waitUntil([&] { return !fast.sleeps().isEmpty(); }));
    EXPECT_EQ(lookups.requestCount(1), 1) << "the first check came before the first wait";
    EXPECT_EQ(logs->logs().size(), 1);
    monitor->stopPolling();
    KeychainService::useStoreForTesting(nullptr);
}

TEST_F(AutomationMonitorTest, ACancelledWaitEndsAtOnceWithoutTheEventLoop)
{
    // At quit no event loop runs any more: the loops must end inside the cancellation itself.
    auto cancel = Cancellation::make();
    bool ended = false, whole = true;
    // The lambda is kept in a variable because a coroutine reaches its captures through the lambda
    // object, which must outlive the task.
    auto body = [&]() -> QCoro::Task<> {
        // The wait returns false when it was cancelled and true when the full time has passed.
        whole = co_await Clock::system().sleep(24h, cancel);
        ended = true;
    };
    // A QCoro task runs at once up to its first wait, so the sleep has already begun when this
    // returns.
    auto task = body();
    EXPECT_FALSE(ended);
    cancel->cancel();
    // No event loop has turned since the cancel, so the coroutine was resumed inside that call.
    EXPECT_TRUE(ended);
    EXPECT_FALSE(whole);

    makeMonitor(clock);
    monitor->startScheduleChecker();
    monitor->startPolling();
    monitor->stopAll(); // the loops' frames are gone now; the leak check of the app covers the rest
    EXPECT_FALSE(monitor->isScheduleCheckerRunning());
}

TEST_F(AutomationMonitorTest, TheRepeatedHourOfTheAutumnClockChangeFiresADailyRuleOnce)
{
    const QByteArray oldTZ = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    // The C library reads TZ again when tzset is called; changing the variable alone may not take
    // effect.
    tzset();
    // Puts the zone back from its destructor, so it also happens when an ASSERT leaves the test
    // early. An empty old value is treated as unset.
    struct Restore
    {
        QByteArray tz;
        ~Restore()
        {
            if (tz.isEmpty())
                qunsetenv("TZ");
            else
                qputenv("TZ", tz);
            tzset();
        }
    } restore{oldTZ};

    makeMonitor(clock);
    AutomationRule r = rule({updateA()});
    r.triggerType = AutomationTriggerType::schedule;
    r.scheduleWeekdays = {AutomationWeekday::sunday};
    r.scheduleHour = 1;
    r.scheduleMinute = 30;
    ASSERT_TRUE(service->addRule(r));
    // Sunday 3 November 2024: 01:30 EDT is 05:30 UTC, 01:30 EST (an hour later) is 06:30 UTC.
    const QDateTime edt = QDateTime::fromString("2024-11-03T05:30:00Z", Qt::ISODate);
    const QDateTime est = QDateTime::fromString("2024-11-03T06:30:00Z", Qt::ISODate);
    // Both moments must read 01:30 locally, or the checks below would say nothing about the
    // repeated hour.
    ASSERT_EQ(edt.toLocalTime().time(), QTime(1, 30)) << "the time zone did not take";
    ASSERT_EQ(est.toLocalTime().time(), QTime(1, 30));

    // The span is one second long but starts on the minute itself, which is enough for the rule to
    // be due.
    runSync(monitor->checkScheduledRules(edt, edt.addSecs(1)));
    ASSERT_EQ(logs->logs().size(), 1);
    // The two moments are an hour apart in UTC but share date, hour and minute on the local
    // calendar, so the mark has to be compared by local time.
    runSync(monitor->checkScheduledRules(est, est.addSecs(1)));
    EXPECT_EQ(logs->logs().size(), 1) << "the same calendar minute";
    // The next Sunday it fires again.
    runSync(monitor->checkScheduledRules(est.addDays(7), est.addDays(7).addSecs(1)));
    // A week later the date differs, so the mark no longer holds the rule back.
    EXPECT_EQ(logs->logs().size(), 2);
}
