#include "ClientFixture.h"

#include "networking/RequestBudget.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/HttpSession.h"
#include "services/StatusBarService.h"
#include "viewmodels/RateLimitWait.h"
#include "support/ScaledClock.h"


using namespace std::chrono_literals;
using Fault = FakeCloudflareServer::Fault;

// ---- Sleeps longer than a timer holds --------------------------------------------------------------

namespace {

// A timer holds 2^31 - 1 ms; these are past it, and past 2^32 where a cut to 32 bits wraps to a short wait.
const std::chrono::milliseconds longSleeps[] = {std::chrono::milliseconds(qint64(1) << 31),
                                                 std::chrono::milliseconds((qint64(1) << 32) + 700)};

} // namespace

TEST(LongSleep, EndsOnTimeOnTheClockItRunsOn)
{
    for (const auto duration : longSleeps) {
        // About 60 ms of real time for the whole sleep; a sleep that ran on the real clock instead would outlast
        // runSync's bound.
        const ScaledClock clock(QDateTime::currentDateTimeUtc(), double(duration.count()) / 60.0);
        const QDateTime start = clock.now();
        EXPECT_TRUE(runSync(clock.sleep(duration)));
        EXPECT_GE(start.msecsTo(clock.now()), duration.count()) << "ended early: " << duration.count();
    }
}

TEST(LongSleep, OnTheSystemClockItNeitherEndsEarlyNorStaysWhenCancelled)
{
    for (const auto duration : longSleeps) {
        auto cancel = Cancellation::make();
        std::optional<bool> result;
        auto sleeper = [&]() -> QCoro::Task<> { result = co_await Clock::system().sleep(duration, cancel); };
        auto running = sleeper();
        EXPECT_FALSE(waitUntil([&] { return result.has_value(); }, 800ms)) << "ended early: " << duration.count();
        cancel->cancel();
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(*result);
    }
}

namespace {

// A clock that moves only when the test moves it, and counts how often its monotonic reading is looked at: a
// sleep looks once a millisecond of real time, so the test knows when the sleeper has seen a move.
class DrivenClock : public Clock
{
public:
    QDateTime now() const override { return m_wallStart.addMSecs(m_offset.count() + m_wallStep.count()); }
    Instant monotonic() const override
    {
        ++m_reads;
        return Instant(std::chrono::hours(1)) + m_offset;
    }
    std::chrono::milliseconds realTimeFor(std::chrono::milliseconds) const override { return 1ms; }
    void advance(std::chrono::milliseconds by) { m_offset += by; }
    void stepWall(std::chrono::milliseconds by) { m_wallStep += by; }
    qint64 reads() const { return m_reads; }

private:
    QDateTime m_wallStart = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    std::chrono::milliseconds m_offset{0};
    std::chrono::milliseconds m_wallStep{0};
    mutable qint64 m_reads = 0;
};

} // namespace

// A sleep ends when the clock's monotonic reading has moved on by its span: the wall clock set back or
// forward meanwhile neither stretches it nor ends it early.
TEST(LongSleep, AWallClockStepNeitherStretchesNorCutsIt)
{
    constexpr auto span = 60s;
    for (const auto step : {-1s, -10s, std::chrono::seconds(-3600), std::chrono::seconds(-86400), std::chrono::seconds(3600)}) {
        SCOPED_TRACE(step.count());
        DrivenClock clock;
        std::optional<bool> result;
        auto sleeper = [&]() -> QCoro::Task<> { result = co_await clock.sleep(span); };
        auto running = sleeper();
        clock.stepWall(step);
        clock.advance(span - 1ms);
        // The sleeper has looked at the clock twice since: it saw the step and all but the last millisecond.
        const qint64 seen = clock.reads();
        ASSERT_TRUE(waitUntil([&] { return result.has_value() || clock.reads() >= seen + 2; }, 60s));
        EXPECT_FALSE(result.has_value()) << "ended early";
        clock.advance(1ms);
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 60s)) << "held past its span";
        EXPECT_TRUE(*result);
    }
}

// ---- A read waiting to be sent again ---------------------------------------------------------------

class ReadWaitTest : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        RequestBudget::shared().setClock(&clock);
        server.setClock(&clock);
    }
    void TearDown() override
    {
        RequestBudget::shared().setClock(nullptr);
        RequestBudget::shared().reset();
        ClientTest::TearDown();
    }
    // Real time: a read told to wait 30 s is still waiting when the test ends it.
    ScaledClock clock{QDateTime::currentDateTimeUtc(), 1.0};
};

TEST_F(ReadWaitTest, EndsWithItsScreenOrWhenTheAppQuitsAndFailsWithItsRefusal)
{
    struct Case
    {
        const char *what;
        bool screenCancellation; // else the process-wide end
    };
    for (const Case c : {Case{"the screen goes", true}, Case{"the app quits", false}}) {
        SCOPED_TRACE(c.what);
        RequestBudget::shared().reset();
        server.clearFaults();
        server.clearRequests();
        server.injectFault("GET", "/zones/" + zoneId, Fault::rateLimited(30), -1);
        auto screen = Cancellation::make();
        const CloudflareAPIClient reader(QStringLiteral("test-token"), c.screenCancellation ? screen : nullptr);

        QList<qint64> announced;
        const auto announcement = QObject::connect(&CloudflareAPIClient::rateLimitNotifier(), &RateLimitNotifier::readWaiting,
                                                   [&](qint64 seconds) { announced << seconds; });
        // The app's toast of the wait, as the app wires it.
        ReadWaitNotice notice;
        const auto started = QObject::connect(&CloudflareAPIClient::rateLimitNotifier(), &RateLimitNotifier::readWaiting,
                                              &notice, &ReadWaitNotice::waitStarted);
        const auto over = QObject::connect(&CloudflareAPIClient::rateLimitNotifier(), &RateLimitNotifier::readWaitEnded,
                                           &notice, &ReadWaitNotice::waitEnded);
        bool ended = false;
        std::exception_ptr error;
        auto read = [&]() -> QCoro::Task<> {
            try {
                co_await reader.getZoneDetails(zoneId);
            } catch (...) {
                error = std::current_exception();
            }
            ended = true;
        };
        auto running = read();
        ASSERT_TRUE(waitUntil([&] { return !announced.isEmpty(); }));
        EXPECT_EQ(announced, QList<qint64>{30});
        EXPECT_FALSE(waitUntil([&] { return ended; }, 100ms)) << "it should be waiting";
        EXPECT_TRUE(waitUntil([] { return StatusBarService::shared().isVisible() &&
                                          StatusBarService::shared().messageText().startsWith("Waiting for the API's rate limit ("); }));

        if (c.screenCancellation)
            screen->cancel();
        else
            RequestBudget::shared().endWaits();
        // Well short of the 30 s it was told to wait: it ended with the screen or the app.
        ASSERT_TRUE(waitUntil([&] { return ended; }, 20s));
        expectAPIError(error, APIError::Kind::httpError, 429, "Please wait and consider throttling your request speed");
        EXPECT_EQ(server.requests("GET", "/zones/" + zoneId).size(), 1) << "sent again after its wait was ended";
        EXPECT_TRUE(waitUntil([] { return !StatusBarService::shared().isVisible(); })) << "the wait's toast leaves with it";
        QObject::disconnect(announcement);
        QObject::disconnect(started);
        QObject::disconnect(over);
    }
}

TEST_F(ReadWaitTest, AReadSharedWithAScreenThatGoesIsSentByTheOneThatStays)
{
    server.injectFault("GET", "/zones", Fault::rateLimited(30));
    auto leaving = Cancellation::make();
    const CloudflareAPIClient leavingScreen(QStringLiteral("test-token"), leaving);
    std::exception_ptr leftWith;
    bool left = false;
    auto first = [&]() -> QCoro::Task<> {
        try {
            co_await leavingScreen.listZones(account, 1, 20, std::nullopt);
        } catch (...) {
            leftWith = std::current_exception();
        }
        left = true;
    };
    auto running = first();
    ASSERT_TRUE(waitUntil([&] { return server.requests("GET", "/zones").size() == 1; }));
    // The same read from a screen that stays shares the one waiting for the rate limit.
    auto staying = client.listZones(account, 1, 20, std::nullopt);
    leaving->cancel();
    ASSERT_TRUE(waitUntil([&] { return left; }, 20s)); // well short of the 30 s wait
    expectAPIError(leftWith, APIError::Kind::httpError, 429, "Please wait and consider throttling your request speed");
    EXPECT_EQ(runSync(std::move(staying)).result.size(), 1);
    EXPECT_EQ(server.requests("GET", "/zones").size(), 2);
}

TEST_F(ReadWaitTest, AfterTheProcessWideEndARefusedReadFailsAtOnceAndFanOutsGetNoTurn)
{
    RequestBudget::shared().endWaits();
    server.injectFault("GET", "/zones/" + zoneId, Fault::rateLimited(30), -1);
    int waits = 0;
    const auto announcement = QObject::connect(&CloudflareAPIClient::rateLimitNotifier(), &RateLimitNotifier::readWaiting,
                                               [&] { ++waits; });
    expectAPIError(failureOf(client.getZoneDetails(zoneId)), APIError::Kind::httpError, 429,
                   "Please wait and consider throttling your request speed");
    QObject::disconnect(announcement);
    EXPECT_EQ(waits, 0) << "it failed without waiting the 30 s it was told to";
    EXPECT_EQ(server.requests("GET", "/zones/" + zoneId).size(), 1);
    // The 429 closed the budget to fan-outs: the turn does not wait for it.
    EXPECT_FALSE(runSync(RequestBudget::shared().fanOutTurn({}), 5s));
}

TEST_F(ReadWaitTest, AFanOutWaitingForItsTurnEndsWhenTheAppQuits)
{
    RequestBudget &budget = RequestBudget::shared();
    HttpResponse refused;
    refused.status = 429;
    refused.headers = {{"Retry-After", "300"}};
    budget.noteSent();
    budget.noteAnswer(refused);
    budget.noteFinished();
    std::optional<bool> turn;
    auto fanOut = [&]() -> QCoro::Task<> { turn = co_await budget.fanOutTurn({}); };
    auto running = fanOut();
    EXPECT_FALSE(waitUntil([&] { return turn.has_value(); }, 100ms));
    budget.endWaits();
    ASSERT_TRUE(waitUntil([&] { return turn.has_value(); }, 20s)); // well short of the 300 s wait
    EXPECT_FALSE(*turn);
}

// ---- Quitting ----------------------------------------------------------------------------------------

// What the app does when it quits: after that nothing goes out, whoever asks.
void quitBegins()
{
    HttpSession::stopSending();
    RequestBudget::shared().endWaits();
}

TEST_F(ReadWaitTest, AfterQuitBeginsNothingIsSent)
{
    struct Case
    {
        const char *what;
        Fault fault;
    };
    // A read waits to go again, or is still on its way, while a second screen's read shares it; then the
    // app quits.
    const Case cases[] = {{"waiting after a 429", Fault::rateLimited(30)}, {"on its way", Fault::delay(30000)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HttpSession::resumeSendingForTesting();
        RequestBudget::shared().reset();
        server.clearFaults();
        server.clearRequests();
        server.injectFault("GET", "/zones", c.fault, -1);
        std::exception_ptr waitedWith;
        bool waited = false;
        auto first = [&]() -> QCoro::Task<> {
            try {
                co_await client.listZones(account, 1, 20, std::nullopt);
            } catch (...) {
                waitedWith = std::current_exception();
            }
            waited = true;
        };
        auto running = first();
        ASSERT_TRUE(waitUntil([&] { return server.requests("GET", "/zones").size() == 1; }));
        auto sharing = client.listZones(account, 1, 20, std::nullopt);
        EXPECT_FALSE(waitUntil([&] { return waited || sharing.isReady(); }, 100ms));
        quitBegins();
        // Both ended inside the quit: no event loop runs after it in the app.
        EXPECT_TRUE(waited);
        EXPECT_TRUE(waitedWith);
        ASSERT_TRUE(sharing.isReady()) << "the read sharing the first one is still waiting";
        EXPECT_TRUE(failureOf(std::move(sharing)));

        // Reads, changes and transfers asked for afterwards fail at once without a request.
        const std::function<QCoro::Task<>()> asks[] = {
            [&]() -> QCoro::Task<> { co_await client.getZoneDetails(zoneId); },
            [&]() -> QCoro::Task<> { co_await client.purgeEverything(zoneId); },
            [&]() -> QCoro::Task<> { co_await client.listZones(account, 1, 20, std::nullopt); },
        };
        for (const auto &ask : asks) {
            auto asked = ask();
            ASSERT_TRUE(asked.isReady());
            EXPECT_TRUE(failureOf(std::move(asked)));
        }
        // Only now the fake, in this thread, gets to see whatever may have been sent.
        EXPECT_FALSE(waitUntil([&] { return server.requests().size() > 1; }, 200ms))
            << "sent after quit began: " << server.requests().size();
        EXPECT_EQ(server.requests().size(), 1);
    }
}

// ---- The shared-read table -------------------------------------------------------------------------

TEST_F(ClientTest, OnlyAChangeMakesAReadOnItsWayUnshareable)
{
    struct Case
    {
        const char *what;
        std::function<void()> between;
        qsizetype zoneListings; // 1: the later read shared the first one's answer
    };
    const Case cases[] = {
        {"a read of another address", [this] { runSync(client.getZoneDetails(zoneId)); }, 1},
        {"a paged read that is not shared", [this] { runSync(client.listDNSRecords(zoneId)); }, 1},
        {"a change", [this] { runSync(client.purgeEverything(zoneId)); }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        server.clearRequests();
        // Long enough that the first read is still on its way after the request between.
        server.injectFault("GET", "/zones", Fault::delay(1500));
        auto before = client.listZones(account, 1, 20, std::nullopt);
        c.between();
        auto after = client.listZones(account, 1, 20, std::nullopt);
        runSync(std::move(before));
        runSync(std::move(after));
        EXPECT_EQ(server.requests("GET", "/zones").size(), c.zoneListings);
        server.clearFaults();
    }
}

// The toast of reads waiting after a 429 counts down on the budget's clock, to the latest of the
// running waits, and leaves when the last one ends; a toast of something else shown meanwhile stays.
TEST(ReadWaitToast, CountsDownAndLeavesWithTheLastWait)
{
    ManualClock clock;
    RequestBudget::shared().setClock(&clock);
    StatusBarService &toast = StatusBarService::shared();
    const auto shows = [&](const QString &text) {
        return waitUntil([&] { return toast.isVisible() && toast.messageText() == text; });
    };
    struct Case
    {
        const char *what;
        bool otherToastMeanwhile;
    };
    for (const Case c : {Case{"its own toast", false}, Case{"another toast came meanwhile", true}}) {
        SCOPED_TRACE(c.what);
        ReadWaitNotice notice;
        notice.waitStarted(40);
        EXPECT_TRUE(shows("Waiting for the API's rate limit (40 s)…"));
        clock.advance(15'000);
        notice.refresh();
        EXPECT_TRUE(shows("Waiting for the API's rate limit (25 s)…"));
        // A second read waits longer: the countdown runs to the later end.
        notice.waitStarted(70);
        EXPECT_TRUE(shows("Waiting for the API's rate limit (1 min 10 s)…"));
        if (c.otherToastMeanwhile) {
            toast.show(QStringLiteral("Record saved"), StatusBarType::success, 60);
            ASSERT_TRUE(shows("Record saved"));
        }
        clock.advance(10'000);
        notice.refresh();
        notice.waitEnded(); // the first ends on time, the second goes on
        if (!c.otherToastMeanwhile) {
            EXPECT_TRUE(shows("Waiting for the API's rate limit (1 min)…"));
        }
        clock.advance(5'000);
        notice.waitEnded(); // ended early
        EXPECT_EQ(notice.runningWaits(), 0);
        if (c.otherToastMeanwhile) {
            EXPECT_FALSE(waitUntil([&] { return toast.messageText() != "Record saved" || !toast.isVisible(); }, 100ms))
                << "the other toast is neither replaced nor hidden";
            toast.hide();
        } else {
            EXPECT_TRUE(waitUntil([&] { return !toast.isVisible(); })) << toast.messageText().toStdString();
        }
        ASSERT_TRUE(waitUntil([&] { return !toast.isVisible(); }));
    }
    RequestBudget::shared().setClock(nullptr);
}
