// The engine's waits for a turn in the request budget end when the engine stops: a trigger's zone listing
// and an action's zone loop end inside stopAll(), and nothing more goes out afterwards.
#include "AutomationFixture.h"

#include "networking/RequestBudget.h"
#include "platform/Cancellation.h"
#include "services/AutomationMonitor.h"

#include <QSignalSpy>

#include <functional>

using namespace std::chrono_literals;

namespace {

// Puts the shared request budget and the fake API on one scaled clock, so both count the same
// rate-limit window, and leaves room for a single request. A test starts some work, waits until
// the budget holds its next request back, stops the work, and then lets the window run out to see
// that nothing follows.
class StopDuringBudgetWaitTest : public AutomationFixture
{
protected:
    void SetUp() override
    {
        AutomationFixture::SetUp();
        KeychainService::setCachedTokenForTesting(QString(token));
        // The budget and the fake server must read the same clock: on different ones the window
        // would end at different moments for the two sides.
        RequestBudget::shared().setClock(&budgetClock);
        api.setClock(&budgetClock);
        api.addRecord(zoneA, "A", "alpha.com", "192.0.2.1");
        api.addRecord(zoneB, "A", "beta.com", "192.0.2.1");
        exhaustAfterOneRequest();
    }
    void TearDown() override
    {
        // The shared budget outlives this fixture, while the clock is a member of it. The budget
        // has to let go of the clock here, before the member is destroyed.
        budgetClock.resume();
        RequestBudget::shared().setClock(nullptr);
        KeychainService::resetForTesting();
        AutomationFixture::TearDown();
    }

    // 20 requests per 5 minutes (a reserve of 2), of which 3 are left: after one request a fan-out
    // waits for the window's end, which comes a second of real time after outlastTheWait() lets the
    // clock run (held until then, so that a busy machine cannot end the window before the wait).
    void exhaustAfterOneRequest()
    {
        // Held before the reset, so that no window time passes while the limits are being set.
        // Calling this again gives a loop's next case a fresh budget.
        budgetClock.hold();
        RequestBudget::shared().reset();
        api.setRateLimitPolicy(20, 300);
        api.setRateLimit(3, 300);
    }

    // A sleep recorded on the budget's clock is the sign that a request is being held back. The
    // record stays after the sleep ends, so a test with several cases clears it before each one.
    bool budgetWaitStarted() const { return !budgetClock.sleeps().isEmpty(); }

    // Longer than the budget's wait would last: whatever it held back would have gone by then.
    void outlastTheWait()
    {
        // At 300 times real speed the 300 s window takes 1 s, and the 1.8 s below are 540 s on
        // this clock. The condition is always false, so the wait runs for its full length.
        budgetClock.resume();
        waitUntil([] { return false; }, 1800ms);
    }

    int requestsTo(const QString &zoneId) const
    {
        // Looks for the zone's ID anywhere in the path, so record, setting and purge calls count
        // alike, whatever their method.
        int n = 0;
        for (const auto &request : api.requests())
            n += QString::fromUtf8(request.path).contains(zoneId) ? 1 : 0;
        return n;
    }

    ScaledClock budgetClock{QDateTime::currentDateTimeUtc(), 300};
};

} // namespace

TEST_F(StopDuringBudgetWaitTest, AStoppedZoneListingEndsInsideTheCancellationWithThePagesReadSoFar)
{
    // The first page uses up the one request the budget grants and brings 50 zones; the second
    // page is what waits.
    api.addZones(100); // three pages
    auto cancel = Cancellation::make();
    std::optional<ZoneListing> listing;
    // The coroutine reaches its captures through the lambda object, so the lambda needs a name and
    // must outlive the suspended task. A temporary lambda would leave the captures dangling after
    // the first wait.
    auto body = [&]() -> QCoro::Task<> { listing = co_await AutomationMonitor::fetchAllZones(token, cancel); };
    auto task = body();
    ASSERT_TRUE(waitUntil([&] { return budgetWaitStarted(); }));
    ASSERT_FALSE(listing);

    // No event loop runs between this call and the check below, so the listing can pass only if
    // cancel() itself resumes it and runs it to its end.
    cancel->cancel();
    ASSERT_TRUE(listing) << "the listing still waits after the cancellation";
    EXPECT_FALSE(listing->complete);
    EXPECT_EQ(listing->zones.size(), 50);
    outlastTheWait();
    EXPECT_EQ(api.requests("GET", "/zones").size(), 1);

    // A listing begun under a cancellation sends nothing.
    listing.reset();
    // The same cancellation is still in force. The call has to finish without suspending, as the
    // result is read right after it with no wait between.
    auto again = body();
    ASSERT_TRUE(listing);
    EXPECT_FALSE(listing->complete);
    EXPECT_EQ(api.requests("GET", "/zones").size(), 1);
}

// Three ways to start the monitor each lead to a zone listing of their own. Each is stopped while
// its second page waits for the budget.
TEST_F(StopDuringBudgetWaitTest, StopAllEndsEachTriggersZoneListingAndNothingFollows)
{
    api.addZones(100);
    struct Case
    {
        const char *trigger;
        std::function<void(AutomationMonitor &, const QString &ruleId)> start;
    };
    const Case cases[] = {
        {"poll", [](AutomationMonitor &m, const QString &) { m.startPolling(); }},
        {"schedule", [](AutomationMonitor &m, const QString &) { m.startScheduleChecker(); }},
        {"URL trigger", [](AutomationMonitor &m, const QString &id) { m.handleURLTrigger(id); }},
    };
    // Monday 3 June 2024, 08:05 local time: the schedule rule's minute.
    const QDateTime due = QDateTime(QDate(2024, 6, 3), QTime(8, 5, 10), Qt::LocalTime).toUTC();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.trigger);
        // The case before has spent its one request and left a sleep on record. Without both
        // resets the wait below would either not come about or seem to have started already.
        exhaustAfterOneRequest();
        budgetClock.clearSleeps();
        service->saveRules({});
        AutomationRule r = rule({updateA()});
        r.triggerType = AutomationTriggerType::schedule;
        r.scheduleWeekdays = {AutomationWeekday::monday};
        r.scheduleHour = 8;
        r.scheduleMinute = 5;
        ASSERT_TRUE(service->addRule(r));
        // A clock of its own at real speed, starting at 08:05:10, stays within the rule's minute
        // for 50 s. On the budget's fast clock that minute would be over in a fraction of a
        // second.
        ScaledClock monitorClock(due, 1);
        AutomationMonitor monitor(*service, monitorClock, AutomationMonitor::Timing{});
        // The fake API keeps the requests of earlier cases, so the counts are compared with what
        // was there before the start.
        const int listingsBefore = api.requests("GET", "/zones").size();
        const int requestsBefore = api.requestCount();

        c.start(monitor, r.id);
        ASSERT_TRUE(waitUntil([&] { return budgetWaitStarted(); }));
        EXPECT_EQ(api.requests("GET", "/zones").size(), listingsBefore + 1);

        monitor.stopAll();
        outlastTheWait();
        EXPECT_EQ(api.requestCount(), requestsBefore + 1) << "a request went out after the stop";
        EXPECT_EQ(lookups.requestCount(1), 0);
        EXPECT_TRUE(logs->logs().isEmpty());
        EXPECT_FALSE(service->loadRules().first().lastScheduleFiredAt) << "a minute marked whose rule never ran";
    }
}

// Each action type loops over two zones: the first is served, the second waits for the budget when
// the stop comes. The zones are handed in, so no listing uses up the budget first.
TEST_F(StopDuringBudgetWaitTest, StopAllEndsAnActionsZoneLoopAndTheRunSendsNothingMore)
{
    FakeWebhookReceiver receiver;
    struct Case
    {
        const char *name;
        AutomationActionType type;
        // Appended to the first zone's path to form the pattern that finds the action's request.
        QString zoneAPath; // what the action changes in the first zone
    };
    const Case cases[] = {
        {"update record", AutomationActionType::updateDNSRecord, "/dns_records/"},
        {"proxy", AutomationActionType::toggleProxy, "/dns_records/"},
        {"security level", AutomationActionType::setSecurityLevel, "/settings/security_level"},
        {"purge", AutomationActionType::purgeCache, "/purge_cache"},
        {"always HTTPS", AutomationActionType::toggleAlwaysUseHTTPS, "/settings/always_use_https"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exhaustAfterOneRequest();
        budgetClock.clearSleeps();
        logs->clearLogs();
        service->saveRules({});
        // Placed second in the rule, the webhook shows whether a run goes on to its next action
        // after the stop.
        AutomationAction hook = AutomationAction::make(AutomationActionType::sendWebhook);
        hook.webhookURL = receiver.url();
        AutomationRule r = rule({AutomationAction::make(c.type), hook}, {zoneA, zoneB});
        // With rollback on, a failed run has a reason to undo the first zone's change. The
        // unchanged request count at the end shows that a stopped run sends nothing for it.
        r.rollbackOnFailure = true;
        ASSERT_TRUE(service->addRule(r));
        AutomationMonitor monitor(*service, clock, AutomationMonitor::Timing{});
        const int before = api.requestCount();
        QSignalSpy finished(service.get(), &AutomationService::runFinished);

        auto run = service->handleURLTrigger(r.id, token, allZones());
        ASSERT_TRUE(waitUntil([&] { return budgetWaitStarted(); }));
        // Measured and not fixed at one, so an action may take more than one request for its zone.
        // The final check compares with this number.
        const int sentToA = api.requestCount() - before;
        EXPECT_GE(sentToA, 1);
        EXPECT_FALSE(api.requests("*", "/zones/" + zoneA + c.zoneAPath + ".*").isEmpty()) << "the first zone was done";
        EXPECT_EQ(requestsTo(zoneB), 0);

        monitor.stopAll();
        // The run has ended inside stopAll(), its failure logged.
        EXPECT_FALSE(service->isRunning(r.id));
        ASSERT_EQ(finished.size(), 1);
        EXPECT_FALSE(finished[0][1].toBool());
        ASSERT_EQ(logs->logs().size(), 1);
        const AutomationLog log = logs->logs().first();
        EXPECT_FALSE(log.success);
        ASSERT_TRUE(log.actionResults);
        const auto &results = *log.actionResults;
        // One result for the finished zone and one for the zone cut off; the webhook leaves none.
        ASSERT_EQ(results.size(), 2);
        EXPECT_TRUE(results[0].success);
        EXPECT_EQ(results[0].zoneId, zoneA);
        EXPECT_FALSE(results[1].success);
        EXPECT_EQ(results[1].actionType, c.type);
        EXPECT_EQ(results[1].zoneId, zoneB);
        EXPECT_EQ(results[1].detail, "Stopped");
        EXPECT_EQ(log.errorMessage, "Automation stopped before this zone's turn");
        EXPECT_FALSE(service->loadRules().first().lastIP) << "a run cut short recorded its address";

        outlastTheWait();
        EXPECT_EQ(api.requestCount() - before, sentToA) << "no second zone, no rollback";
        EXPECT_TRUE(receiver.requests().isEmpty()) << "the webhook after the stopped action was sent";
    }
}

// Relies on the budget as SetUp() left it: the purge of the first zone goes out, the second waits,
// and the run stays open for another trigger to queue behind.
TEST_F(StopDuringBudgetWaitTest, ATriggerWaitingForTheRulesRunEndsWithItAtTheStop)
{
    AutomationRule r = rule({AutomationAction::make(AutomationActionType::purgeCache)}, {zoneA, zoneB});
    ASSERT_TRUE(service->addRule(r));
    AutomationMonitor monitor(*service, clock, AutomationMonitor::Timing{});
    auto first = service->handleURLTrigger(r.id, token, allZones());
    ASSERT_TRUE(waitUntil([&] { return budgetWaitStarted(); }));
    bool secondEnded = false;
    auto trigger = [&]() -> QCoro::Task<> {
        co_await service->handleURLTrigger(r.id, token, allZones());
        secondEnded = true;
    };
    // Runs at once up to its first wait, so the flag can be checked directly afterwards.
    auto second = trigger();
    const int before = api.requestCount();
    EXPECT_FALSE(secondEnded) << "the second trigger did not wait for the rule's run";

    monitor.stopAll();
    EXPECT_TRUE(secondEnded);
    // The single entry belongs to the first run. The second trigger ends without a run or a log of
    // its own, and still has none after the window has passed.
    EXPECT_EQ(logs->logs().size(), 1);
    outlastTheWait();
    EXPECT_EQ(api.requestCount(), before);
    EXPECT_EQ(logs->logs().size(), 1);
}
