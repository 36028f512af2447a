/*
 * Checks how a shared request budget decides when bulk reads may go out, first by its own figures
 * and then through a client talking to a fake server. The rule tests feed the budget by hand:
 * noteSent when a request leaves, noteAnswer with its status and headers, then noteFinished, after
 * which they read the remaining count and the time to wait until. A manual clock moves time, so
 * waits of minutes cost nothing. The client tests put budget and server on one fast clock and look
 * at what the server recorded. The budget outlives each test, so the fixtures attach their clock
 * and detach it again.
 */
#include "ClientFixture.h"

#include "networking/RequestBudget.h"
#include "platform/Cancellation.h"
#include "support/ScaledClock.h"

#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

#include <limits>

using namespace std::chrono_literals;
using Fault = FakeCloudflareServer::Fault;

namespace {

// Builds an answer with a status and headers only. The body stays empty, since these tests hand
// the budget nothing else to judge by.
HttpResponse answer(int status, FakeCloudflareServer::Headers headers)
{
    HttpResponse response;
    response.status = status;
    response.headers = std::move(headers);
    return response;
}

// Counts by the status the fake gave in answer, so a refusal that the client later made good by a
// retry still shows up here.
int countStatus(const FakeCloudflareServer &server, int status)
{
    int n = 0;
    for (const auto &r : server.requests())
        n += r.status == status ? 1 : 0;
    return n;
}

} // namespace

// ---- The budget's own figures ----------------------------------------------------------------------

class RequestBudgetRules : public ::testing::Test
{
protected:
    // The clock goes in before the reset, so whatever the reset reads of the time comes from the
    // manual clock and the deadlines in the tests can be compared exactly.
    void SetUp() override
    {
        budget.setClock(&clock);
        budget.reset();
    }
    // The budget holds a pointer to this fixture's clock, which dies with the fixture. The pointer
    // must be taken back here, and the reset keeps one test's counts out of the next.
    void TearDown() override
    {
        budget.setClock(nullptr);
        budget.reset();
    }
    RequestBudget &budget = RequestBudget::shared();
    ManualClock clock;
};

TEST_F(RequestBudgetRules, WithoutHeadersItCountsItsOwnRequestsAgainstTheDocumentedLimit)
{
    // 1,200 per 5 minutes, a tenth kept back: fan-outs stop after 1,080 requests of one window.
    const Clock::Instant start = clock.monotonic();
    // After 1,079 requests 121 remain, one above the reserve of 120, so fan-outs may still go. The
    // next request brings the count to 120, and reaching the reserve is enough to close them.
    for (int i = 0; i < 1079; ++i) {
        budget.noteSent();
        budget.noteAnswer(answer(200, {}));
        budget.noteFinished();
    }
    EXPECT_FALSE(budget.fanOutWaitUntil());
    budget.noteSent();
    budget.noteAnswer(answer(200, {}));
    budget.noteFinished();
    ASSERT_TRUE(budget.fanOutWaitUntil());
    // The wait ends with the window, counted from its start: the manual clock has not moved since,
    // so that is a full 300 s away.
    EXPECT_EQ(*budget.fanOutWaitUntil(), start + 300s);

    // The window turns: the whole limit again.
    clock.advance(300'000);
    // The clock advances in milliseconds and now stands exactly on the deadline, which already
    // counts as open.
    EXPECT_FALSE(budget.fanOutWaitUntil());
    EXPECT_EQ(budget.remaining(), 1200);
}

TEST_F(RequestBudgetRules, HeadersSetTheLimitTheWindowAndWhatRemains)
{
    budget.noteSent();
    // The two headers carry different things: r and t are what remains and the seconds to the
    // reset, q and w the limit and the window's length. The reserve follows the announced limit, a
    // tenth of 60, and no longer the default 1,200.
    budget.noteAnswer(answer(200, {{"Ratelimit", "\"default\";r=7;t=30"}, {"Ratelimit-Policy", "\"default\";q=60;w=40"}}));
    budget.noteFinished();
    EXPECT_EQ(budget.limit(), 60);
    EXPECT_EQ(budget.windowSeconds(), 40);
    EXPECT_EQ(budget.reserve(), 6);
    EXPECT_EQ(budget.remaining(), 7);
    EXPECT_FALSE(budget.fanOutWaitUntil()) << "7 left is above the reserve of 6";

    budget.noteSent(); // one more goes out: down to the reserve
    ASSERT_TRUE(budget.fanOutWaitUntil());
    // The deadline comes from t=30, the reset of the running window, and not from w=40, the length
    // of a whole one.
    EXPECT_EQ(*budget.fanOutWaitUntil(), clock.monotonic() + 30s);
}

// The server's figure may have been written before it saw the other requests, so the budget takes
// off those still unanswered: four sent, one of them answered, gives 50 - 3 = 47.
TEST_F(RequestBudgetRules, RequestsStillInFlightCountAgainstAHeadersFigure)
{
    for (int i = 0; i < 4; ++i)
        budget.noteSent();
    // The first answer's figure cannot include the three still on their way.
    budget.noteAnswer(answer(200, {{"Ratelimit", "r=50;t=10"}}));
    budget.noteFinished();
    EXPECT_EQ(budget.remaining(), 47);
}

// Two views of one refusal are compared: retryDelay says how long the refused read itself waits,
// fanOutWaitUntil how long bulk reads hold back. Both must come to the same 12 s, and then to the
// same 20 s when only the reset is known.
TEST_F(RequestBudgetRules, A429ClosesFanOutsUntilItsRetryAfter)
{
    budget.noteSent();
    budget.noteAnswer(answer(429, {{"Retry-After", "12"}}));
    budget.noteFinished();
    ASSERT_TRUE(budget.fanOutWaitUntil());
    EXPECT_EQ(*budget.fanOutWaitUntil(), clock.monotonic() + 12s);
    EXPECT_EQ(budget.retryDelay(answer(429, {{"Retry-After", "12"}})), 12s);
    clock.advance(12'000);
    EXPECT_FALSE(budget.fanOutWaitUntil());

    // Without Retry-After: the reset that the header gave.
    const HttpResponse refused = answer(429, {{"Ratelimit", "r=0;t=20"}});
    budget.noteSent();
    budget.noteAnswer(refused);
    budget.noteFinished();
    EXPECT_EQ(budget.retryDelay(refused), 20s);
    ASSERT_TRUE(budget.fanOutWaitUntil());
    EXPECT_EQ(*budget.fanOutWaitUntil(), clock.monotonic() + 20s);
}

// Each row feeds one answer to a freshly reset budget. Readable waits are kept within 1 to 300 s,
// unreadable ones count as absent, and a 429 with nothing usable waits for the whole default
// window of 300 s.
TEST_F(RequestBudgetRules, EveryWaitAHeaderAsksForIsBoundedAndEnds)
{
    using Headers = FakeCloudflareServer::Headers;
    const QLocale c = QLocale::c();
    const QDateTime now = clock.now();
    // The C locale gives English day and month names whatever the machine is set to, as HTTP dates
    // need. The offset counts from the same instant that the loop sets the clock to before each
    // row.
    const auto date = [&](qint64 secondsFromNow, const char *format) {
        return c.toString(now.addSecs(secondsFromNow), QString::fromLatin1(format)).toLatin1();
    };
    // The quotes make GMT plain text. Without them Qt would read the M as a month.
    const char *imfFixdate = "ddd, dd MMM yyyy hh:mm:ss 'GMT'";
    // Without a usable Retry-After a 429 waits for the reset, here 20 s.
    const QByteArray reset20 = "\"default\";r=0;t=20";
    struct Case
    {
        // This is more than a label: the check of the limit below looks at how it begins, so
        // renaming a row can change what is expected of it.
        const char *what;
        int status;
        Headers headers;
        std::optional<qint64> retrySeconds; // what a refused read waits, where it is one
        std::optional<qint64> fanOutSeconds; // what fan-outs wait; nothing: they go at once
        qint64 inFlight = 0; // other requests on their way when the answer comes
    };
    // Some large values are picked by their size in milliseconds. 4,294,968 s is 4,294,968,000 ms,
    // just past 2^32, and would wrap to 704 ms in 32 bits. 9.3e15 s fits in 64 bits, but a
    // thousand times that does not. The cut to 300 s therefore has to hold before or without such
    // a multiplication.
    const Case cases[] = {
        {"Retry-After 0", 429, {{"Retry-After", "0"}}, 1, 1},
        {"Retry-After 12", 429, {{"Retry-After", " 12 "}}, 12, 12},
        {"Retry-After -1 is absent", 429, {{"Retry-After", "-1"}, {"Ratelimit", reset20}}, 20, 20},
        {"Retry-After 3600 is cut", 429, {{"Retry-After", "3600"}}, 300, 300},
        {"Retry-After 1e12 is cut", 429, {{"Retry-After", "1000000000000"}}, 300, 300},
        {"Retry-After 4294968 is cut", 429, {{"Retry-After", "4294968"}}, 300, 300},
        {"Retry-After 9.3e15 is cut", 429, {{"Retry-After", "9300000000000000"}}, 300, 300},
        {"Retry-After beyond 64 bits is absent", 429, {{"Retry-After", "99999999999999999999999"}, {"Ratelimit", reset20}}, 20, 20},
        {"Retry-After abc is absent", 429, {{"Retry-After", "abc"}, {"Ratelimit", reset20}}, 20, 20},
        {"Retry-After 1.5 is absent", 429, {{"Retry-After", "1.5"}, {"Ratelimit", reset20}}, 20, 20},
        {"an HTTP date 40 s on", 429, {{"Retry-After", date(40, imfFixdate)}}, 40, 40},
        {"an HTTP date 2 h on is cut", 429, {{"Retry-After", date(7200, imfFixdate)}}, 300, 300},
        {"an HTTP date past is now", 429, {{"Retry-After", "Sun, 06 Nov 1994 08:49:37 GMT"}}, 1, 1},
        // A date is the server's: counted from the answer's own Date, this machine's clock may be hours off.
        {"an HTTP date 40 s after the answer's Date, this clock 2 h ahead", 429,
         {{"Date", date(-7200, imfFixdate)}, {"Retry-After", date(-7160, imfFixdate)}}, 40, 40},
        {"an HTTP date 40 s after the answer's Date, this clock 2 h behind", 429,
         {{"Date", date(7200, imfFixdate)}, {"Retry-After", date(7240, imfFixdate)}}, 40, 40},
        {"an HTTP date before the answer's Date is now", 429,
         {{"Date", date(7200, imfFixdate)}, {"Retry-After", date(40, imfFixdate)}}, 1, 1},
        {"an unreadable Date leaves this clock", 429, {{"Date", "soon"}, {"Retry-After", date(40, imfFixdate)}}, 40, 40},
        {"an RFC 850 date 40 s on", 429, {{"Retry-After", date(40, "dddd, dd-MMM-yy hh:mm:ss 'GMT'")}}, 40, 40},
        {"an asctime date 40 s on", 429, {{"Retry-After", date(40, "ddd MMM d hh:mm:ss yyyy")}}, 40, 40},
        {"an asctime date past", 429, {{"Retry-After", "Sun Nov  6 08:49:37 1994"}}, 1, 1},
        {"a date that does not exist is absent", 429, {{"Retry-After", "Sun, 31 Feb 2027 08:49:37 GMT"}, {"Ratelimit", reset20}}, 20, 20},
        {"t negative is absent", 429, {{"Ratelimit", "r=0;t=-5"}}, 300, 300},
        {"t INT64_MIN is absent", 429, {{"Ratelimit", "r=0;t=-9223372036854775808"}}, 300, 300},
        {"t huge is cut", 429, {{"Ratelimit", "r=0;t=99999999999"}}, 300, 300},
        {"t missing", 429, {{"Ratelimit", "r=0"}}, 300, 300},
        {"t not a number", 429, {{"Ratelimit", "r=0;t=soon"}}, 300, 300},
        {"r negative is absent", 200, {{"Ratelimit", "\"default\";r=-5;t=99999999999"}}, {}, {}},
        {"r INT64_MIN with requests on their way", 200, {{"Ratelimit", "r=-9223372036854775808;t=10"}}, {}, {}, 3},
        {"r INT64_MAX with requests on their way", 200, {{"Ratelimit", "r=9223372036854775807;t=10"}}, {}, {}, 3},
        {"r not a number", 200, {{"Ratelimit", "r=many;t=10"}}, {}, {}},
        {"r 0 and t huge", 200, {{"Ratelimit", "r=0;t=99999999999"}}, {}, 300},
        {"q=0 and w=0 are ignored", 200, {{"Ratelimit", "r=0"}, {"Ratelimit-Policy", "q=0;w=0"}}, {}, 300},
        {"w huge is cut", 200, {{"Ratelimit", "r=0"}, {"Ratelimit-Policy", "q=10;w=99999999999"}}, {}, 300},
        {"w negative is ignored", 200, {{"Ratelimit", "r=0"}, {"Ratelimit-Policy", "q=10;w=-60"}}, {}, 300},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Earlier rows have moved the clock on. Setting it back keeps the prepared date headers at
        // their intended distance from now.
        clock.set(now);
        budget.reset();
        const Clock::Instant start = clock.monotonic();
        // The loop runs once more than inFlight, because the answered request has to be sent as
        // well. With inFlight 3, four go out and three are still open when the answer is noted.
        for (qint64 i = 0; i <= k.inFlight; ++i)
            budget.noteSent();
        const HttpResponse response = answer(k.status, k.headers);
        budget.noteAnswer(response);
        budget.noteFinished();

        // The delay is asked for with every row, also those answered 200, since the bounds of 1 s
        // and 300 s must hold for whatever headers come in. The exact figure is compared only
        // where a row gives one.
        const auto delay = budget.retryDelay(response);
        EXPECT_GE(delay, 1s);
        EXPECT_LE(delay, 300s);
        if (k.retrySeconds) {
            EXPECT_EQ(delay, std::chrono::seconds(*k.retrySeconds));
        }
        // Taking three open requests off INT64_MIN would overflow. A count far above the minimum
        // shows that such an r never entered the sum.
        EXPECT_GT(budget.remaining(), std::numeric_limits<qint64>::min() / 2);
        EXPECT_LE(budget.windowSeconds(), 300);
        // The rows whose name starts with "w " announce q=10, which must be taken even though
        // their w is unusable or cut. The other rows leave the limit at 1,200, including the one
        // with q=0.
        EXPECT_EQ(budget.limit(), k.status == 200 && QByteArray(k.what).startsWith("w ") ? 10 : 1200);

        const auto until = budget.fanOutWaitUntil();
        if (k.fanOutSeconds) {
            ASSERT_TRUE(until);
            EXPECT_EQ(*until, start + std::chrono::seconds(*k.fanOutSeconds));
        } else {
            EXPECT_FALSE(until) << Clock::until(start, until.value_or(start)).count();
        }
        // Whatever was asked, the wait is over once the longest wait has passed.
        clock.advance(RequestBudget::longestWaitSeconds * 1000 + 1);
        EXPECT_FALSE(budget.fanOutWaitUntil());
    }
}

// A refusal's end is a deadline on the monotonic clock: setting the wall clock back or forward, at once or
// halfway through, neither holds fan-outs past the refusal nor lets them go before it ends.
TEST_F(RequestBudgetRules, AWallClockStepNeitherHoldsNorEndsARefusal)
{
    // The refusals differ in where their end comes from: a number of seconds, the default window,
    // or a date. The date is the delicate one, as it is wall time and has to be turned into a
    // monotonic deadline when the answer arrives, before the wall clock is stepped.
    const QLocale c = QLocale::c();
    const QDateTime wallStart = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    struct Refusal
    {
        const char *what;
        FakeCloudflareServer::Headers headers;
        qint64 seconds; // how long the API refuses, from its answer
    };
    const Refusal refusals[] = {
        {"Retry-After 1", {{"Retry-After", "1"}}, 1},
        {"Retry-After 60", {{"Retry-After", "60"}}, 60},
        {"Retry-After 300", {{"Retry-After", "300"}}, 300},
        {"no Retry-After: the window's end", {}, 300},
        {"an HTTP date 90 s on",
         {{"Retry-After", c.toString(wallStart.addSecs(90), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1()}},
         90},
    };
    // A shift of the wall clock alone, in seconds; negative values set it back.
    struct Step
    {
        const char *what;
        qint64 seconds;
    };
    const Step steps[] = {{"back 1 s", -1},       {"back 10 s", -10},          {"back an hour", -3600},
                          {"back a day", -86400}, {"forward an hour", 3600}};
    for (const Refusal &refusal : refusals) {
        for (const Step &step : steps) {
            // Stepping at once tests the deadline as it was first set, stepping halfway tests that
            // a wait already running is not worked out anew from the wall clock.
            for (const bool halfway : {false, true}) {
                SCOPED_TRACE(std::string(refusal.what) + ", " + step.what + (halfway ? " halfway" : " at once"));
                clock.set(wallStart);
                budget.reset();
                const Clock::Instant start = clock.monotonic();
                budget.noteSent();
                budget.noteAnswer(answer(429, refusal.headers));
                budget.noteFinished();
                const auto end = start + std::chrono::seconds(refusal.seconds);

                // Seconds times 500 is half the refusal in milliseconds. For a refusal of 1 s the
                // clock goes 500 ms, then 1000 - 500 - 1 = 499 ms, then the last 1 ms, so both
                // sides of the deadline are looked at.
                const qint64 before = halfway ? refusal.seconds * 500 : 0;
                clock.advance(before);
                clock.stepWall(step.seconds * 1000);
                const auto until = budget.fanOutWaitUntil();
                ASSERT_TRUE(until) << "the refusal ended with the wall clock's step";
                EXPECT_EQ(*until, end);
                EXPECT_LE(Clock::until(start, *until), std::chrono::seconds(RequestBudget::longestWaitSeconds));

                clock.advance(refusal.seconds * 1000 - before - 1);
                EXPECT_TRUE(budget.fanOutWaitUntil()) << "a millisecond before the refusal ends";
                clock.advance(1);
                EXPECT_FALSE(budget.fanOutWaitUntil()) << "once the refusal has ended";
                // With the refusal over, a turn is granted without waiting. The manual clock does
                // not move by itself here, so a turn that still had to wait would have no one to
                // advance the time for it.
                EXPECT_TRUE(runSync(budget.fanOutTurn({})));
            }
        }
    }
}

// Whatever the quota the API announces, fan-outs go again within one window plus the longest wait after
// any answer, and go on going, one request per window at the least (a quota of 1 keeps nothing back).
TEST_F(RequestBudgetRules, FanOutsGoUnderAnyQuota)
{
    using Headers = FakeCloudflareServer::Headers;
    constexpr qint64 window = 60;
    // One window of 60 s plus the longest wait of 300 s: no single request may be held for more
    // than 360 s.
    const auto bound = std::chrono::seconds(window + RequestBudget::longestWaitSeconds);
    struct Answer
    {
        const char *what;
        int status;
        QByteArray ratelimit; // "r=…;t=…"; empty: none
        Headers more;
    };
    const Answer answers[] = {
        {"r=0", 200, "r=0;t=60", {}},
        {"r=1", 200, "r=1;t=60", {}},
        {"a 429", 429, "r=0;t=60", {{"Retry-After", "60"}}},
    };
    for (const qint64 quota : {1, 2, 10, 1200}) {
        for (const Answer &a : answers) {
            SCOPED_TRACE(std::to_string(quota) + " per window, after " + a.what);
            budget.reset();
            const QByteArray policy = "\"default\";q=" + QByteArray::number(quota) + ";w=" + QByteArray::number(window);
            budget.noteSent();
            // The first answer makes the quota known and leaves quota - 1, so with a quota of 1
            // nothing is left from the start. The second answer then brings the state under test.
            budget.noteAnswer(answer(200, {{"Ratelimit", "\"default\";r=" + QByteArray::number(quota - 1) + ";t=60"},
                                           {"Ratelimit-Policy", policy}}));
            budget.noteFinished();
            Headers headers = a.more;
            headers.append({"Ratelimit", "\"default\";" + a.ratelimit});
            headers.append({"Ratelimit-Policy", policy});
            budget.noteSent();
            budget.noteAnswer(answer(a.status, headers));
            budget.noteFinished();
            // Fan-outs need more left than the reserve. Were the reserve as large as the limit,
            // even a fresh window would not let one go.
            EXPECT_LT(budget.reserve(), budget.limit());

            // Five fan-out requests in a row, each waiting for its turn as fanOutTurn does.
            for (int request = 0; request < 5; ++request) {
                SCOPED_TRACE(request);
                const Clock::Instant asked = clock.monotonic();
                int waits = 0;
                // The budget is asked again after each wait, as a passed deadline alone is no
                // permission. The clock goes 250 ms beyond the deadline, and a deadline already
                // past counts as zero so that time does not run backwards.
                while (const auto until = budget.fanOutWaitUntil()) {
                    ASSERT_LT(++waits, 10) << "held window after window";
                    clock.advance(std::max<qint64>(Clock::until(clock.monotonic(), *until).count(), 0) + 250);
                }
                EXPECT_LE(Clock::until(asked, clock.monotonic()), bound);
                budget.noteSent();
                // These answers carry no headers, so from here on the budget has to count by
                // itself under the quota it learned before. With a quota of 1 each request uses up
                // a window and the next one waits for the following.
                budget.noteAnswer(answer(200, {}));
                budget.noteFinished();
            }
        }
    }
}

// The budget is fresh and would let a fan-out go at once, so false can only come from the
// cancellation. Callers must take false as an order not to send.
TEST_F(RequestBudgetRules, ACancelledTurnSendsNothing)
{
    auto cancel = Cancellation::make();
    cancel->cancel();
    EXPECT_FALSE(runSync(budget.fanOutTurn(cancel)));
}

// The rows cover the grouped thousands, the singular for a total of one, and the split of the
// time: 100 s reads as 1 min 40 s, 120 s drops its empty seconds part, and a negative rest shows
// as 0 s.
TEST(RequestBudgetText, WaitingText)
{
    struct Case
    {
        int done, total;
        qint64 seconds;
        QString text;
    };
    const Case cases[] = {
        {980, 1200, 100, QStringLiteral("Read 980 of 1,200 zones · waiting for the API's rate limit (1 min 40 s)")},
        {0, 5, 40, QStringLiteral("Read 0 of 5 zones · waiting for the API's rate limit (40 s)")},
        {0, 1, 40, QStringLiteral("Read 0 of 1 zone · waiting for the API's rate limit (40 s)")},
        {12, 200, 120, QStringLiteral("Read 12 of 200 zones · waiting for the API's rate limit (2 min)")},
        {12, 200, -3, QStringLiteral("Read 12 of 200 zones · waiting for the API's rate limit (0 s)")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fanOutWaitingText(c.done, c.total, c.seconds), c.text);
}

// ---- Against the fake ------------------------------------------------------------------------------

class BudgetedClientTest : public ClientTest
{
protected:
    // The base fixture sets up first. Budget and fake then share one clock, so the window that the
    // client waits for and the one the server enforces turn together.
    void SetUp() override
    {
        ClientTest::SetUp();
        RequestBudget::shared().setClock(&clock);
        server.setClock(&clock);
    }
    void TearDown() override
    {
        RequestBudget::shared().setClock(nullptr);
        ClientTest::TearDown();
    }
    // A minute passes in a second.
    ScaledClock clock{QDateTime::currentDateTimeUtc(), 60.0};
};

// The fault is used up by the first request, so the second gets the zone. On this clock the 7 s
// pass in about 0.12 s of real time.
TEST_F(BudgetedClientTest, AReadAnswered429IsSentAgainAfterTheWait)
{
    server.injectFault("GET", "/zones/" + zoneId, Fault::rateLimited(7));
    const ZoneDetail detail = runSync(client.getZoneDetails(zoneId));
    EXPECT_EQ(detail.id, zoneId);
    ASSERT_EQ(server.requests("GET", "/zones/" + zoneId).size(), 2);
    EXPECT_TRUE(clock.sleeps().contains(7s)) << "waited for Retry-After";
}

TEST_F(BudgetedClientTest, AReadRefusedEveryTimeShowsItsErrorAfterTheRetries)
{
    // The -1 keeps the fault in place for as long as the test runs, so the first try and all its
    // retries are refused and the last refusal reaches the caller.
    server.injectFault("GET", "/zones/" + zoneId, Fault::rateLimited(2), -1);
    const auto error = failureOf(client.getZoneDetails(zoneId));
    expectAPIError(error, APIError::Kind::httpError, 429, "Please wait and consider throttling your request speed");
    EXPECT_EQ(server.requests("GET", "/zones/" + zoneId).size(), 1 + RequestBudget::readRetries);
}

TEST_F(BudgetedClientTest, AWriteAnswered429IsSentExactlyOnce)
{
    server.injectFault("POST", "/zones/" + zoneId + "/dns_records", Fault::rateLimited(2), -1);
    const QJsonObject body{{"type", "A"}, {"name", "www.example.com"}, {"content", "192.0.2.1"}, {"ttl", 1}};
    const auto error = failureOf(client.createDNSRecord(zoneId, body));
    ASSERT_TRUE(error);
    EXPECT_EQ(server.requests("POST", "/zones/" + zoneId + "/dns_records").size(), 1);
    EXPECT_TRUE(server.records(zoneId).isEmpty());
}

// Reads that overlap share one request, and the sharing ends with the answer. Both calls must
// therefore be started before either is awaited; awaiting the first one right away would give two
// requests.
TEST_F(BudgetedClientTest, TheSameReadAskedTwiceAtOnceIsSentOnce)
{
    auto first = client.getUser();
    auto second = client.getUser();
    auto other = client.listAccounts();
    EXPECT_EQ(runSync(std::move(first)).id, runSync(std::move(second)).id);
    runSync(std::move(other));
    EXPECT_EQ(server.requests("GET", "/user").size(), 1);
    EXPECT_EQ(server.requests("GET", "/accounts").size(), 1);
    // One after the other is two requests.
    runSync(client.getUser());
    EXPECT_EQ(server.requests("GET", "/user").size(), 2);

    // A change sent while a read is on its way: the same read asked for after it goes out afresh.
    const QString doomed = server.addZone("doomed.example", account).id;
    // The delay keeps the first listing open while the zone is deleted. The second listing must
    // not join it, or it would show the deleted zone: the first returns two zones, the second one.
    server.injectFault("GET", "/zones", Fault::delay(150));
    auto before = client.listZones(account, 1, 20, std::nullopt);
    runSync(client.deleteZone(doomed));
    auto after = client.listZones(account, 1, 20, std::nullopt);
    EXPECT_EQ(runSync(std::move(before)).result.size(), 2);
    EXPECT_EQ(runSync(std::move(after)).result.size(), 1);
    EXPECT_EQ(server.requests("GET", "/zones").size(), 2);
}

// With 30 per window and 3 kept back, 27 listings can go per window, so 70 zones need at least
// three windows and the fan-out is sure to wait.
TEST_F(BudgetedClientTest, AFanOutWaitsForTheWindowAndNever429sWhileTheUsersReadGoesAtOnce)
{
    // 30 requests per minute: fan-outs keep 3 back.
    server.setRateLimitPolicy(30, 60);
    const auto zones = server.addZones(70, account);
    // Time stands until the fan-out is seen waiting: a slow machine must not let the window end before that.
    clock.hold();
    int listed = 0;
    bool done = false;
    // The captures live in the lambda object and not in the coroutine, so the lambda has a name
    // and stays alive until the fan-out is done.
    auto fanOut = [&]() -> QCoro::Task<> {
        for (auto *zone : zones) {
            co_await RequestBudget::shared().fanOutTurn({});
            co_await client.listDNSRecords(zone->id);
            ++listed;
        }
        done = true;
    };
    auto running = fanOut();
    const auto listings = [&] { return server.requests("GET", "/zones/[^/]+/dns_records").size(); };
    // Waiting, with nothing of the fan-out still on its way (the fake records a request when it reads it).
    ASSERT_TRUE(waitUntil([&] {
        return RequestBudget::shared().fanOutWaitUntil().has_value() && listings() > 20 &&
               RequestBudget::shared().inFlight() == 0;
    }, 60s));
    EXPECT_FALSE(done);
    // The user's own read goes at once, from the reserve.
    const auto before = listings();
    EXPECT_EQ(runSync(client.getUser()).id, server.user().id);
    // It went out before any further listing: it did not queue behind the waiting fan-out. (Once sent, the
    // window may end on the fast clock while it is answered, and the fan-out goes on.)
    qsizetype listingsBeforeUser = 0;
    const QRegularExpression listing(QStringLiteral("^/zones/[^/]+/dns_records$"));
    // The fake lists requests in the order it read them, so counting up to /user shows what went
    // ahead of it. The count must equal the one taken before the call.
    for (const auto &r : server.requests()) {
        if (r.path == "/user")
            break;
        listingsBeforeUser += listing.match(QString::fromLatin1(r.path)).hasMatch() ? 1 : 0;
    }
    EXPECT_EQ(listingsBeforeUser, before) << "the user's read waited for the fan-out";
    clock.resume();
    ASSERT_TRUE(waitUntil([&] { return done; }, 60s));
    EXPECT_EQ(listed, 70);
    // The fan-out crossed several windows, and keeping to the budget meant the server had no
    // request to refuse.
    EXPECT_EQ(countStatus(server, 429), 0);
}
