// Zone creation and activation polling against the fake API, with short intervals.
#include "networking/CloudflareAPIClient.h"
#include "networking/RequestBudget.h"
#include "platform/Clock.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "support/ScaledClock.h"
#include "viewmodels/AddZoneViewModel.h"

#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The id part, [^/]+, takes exactly one path segment, so this matches the check of whichever zone
// a test creates. It serves as a fault target and, through pattern(), as a filter for count().
const QRegularExpression activationPath(QStringLiteral(R"(^/zones/[^/]+/activation_check$)"));

// GoogleTest builds a new fixture for each test, so each starts with its own server, manual clock
// and account. The base URL and the request budget are shared by the whole process, which is why
// SetUp() sets them again each time.
class AddZoneViewModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(fake.baseURL());
        account = fake.addAccount(QStringLiteral("Main"), QStringLiteral("acc-main")).id;
        // A read refused with 429 waits before it goes again: on a fast clock here.
        static ScaledClock clock(QDateTime::currentDateTimeUtc(), 1000.0);
        // The shared budget outlives a single test, so its clock is static. Inside this function
        // that local hides the member of the same name: the budget runs on scaled time, while the
        // models get the ManualClock.
        RequestBudget::shared().setClock(&clock);
    }

    std::shared_ptr<AddZoneViewModel> makeModel(std::chrono::milliseconds interval = 30ms)
    {
        AddZoneViewModel::Timing timing;
        timing.pollInterval = interval;
        // The cap follows the interval: 20ms gives 160ms, which is three doublings.
        timing.maxPollInterval = 8 * interval;
        return std::make_shared<AddZoneViewModel>(timing, clock);
    }

    int count(const QByteArray &method, const QString &pathRegex) const
    {
        return int(fake.requests(method, pathRegex).size());
    }

    // Creates the zone and waits until the creation has been applied.
    QString create(AddZoneViewModel &model, const QString &name = "new-site.com")
    {
        // createZone() returns before the answer is in, so the zone may be read only once
        // isLoading() has dropped.
        model.createZone(name, "full", account, "token");
        // EXPECT rather than ASSERT, because ASSERT macros need a function returning void. A
        // failed creation therefore runs on and yields an empty id below instead of reading an
        // empty optional.
        EXPECT_TRUE(waitUntil([&] { return !model.isLoading(); }));
        EXPECT_TRUE(model.createdZone().has_value());
        return model.createdZone() ? model.createdZone()->id : QString();
    }

    FakeCloudflareServer fake;
    ManualClock clock;
    QString account;
};

} // namespace

TEST_F(AddZoneViewModelTest, PollSeesActivationWhileTheCheckIsRefused)
{
    // The activation check is refused (rate limit, or a plain 400); the details read goes on regardless.
    const QList<FakeCloudflareServer::Fault> refusals = {
        FakeCloudflareServer::Fault::rateLimited(300),
        FakeCloudflareServer::Fault::error(400, 1224, "You may only perform this action once every 5 minutes"),
    };
    int n = 0;
    for (const auto &refusal : refusals) {
        SCOPED_TRACE(refusal.status);
        // The fault of the previous pass stays in force until cleared, and its requests would add
        // to the counts below.
        fake.clearFaults();
        fake.clearRequests();
        fake.injectFault("PUT", activationPath, refusal, -1);
        auto model = makeModel();
        // The zone of the first pass is still in the fake, so each pass takes a new name:
        // site-1.com, then site-2.com.
        const QString zoneId = create(*model, QStringLiteral("site-%1.com").arg(++n));
        EXPECT_FALSE(model->isActivated());
        EXPECT_EQ(model->createdZone()->status, "pending");
        EXPECT_TRUE(model->isPolling());

        // A few details reads while the zone is pending.
        ASSERT_TRUE(waitUntil([&] { return count("GET", "/zones/" + zoneId) >= 3; }));
        EXPECT_FALSE(model->isActivated());
        EXPECT_FALSE(model->errorMessage()) << "poll failures are never shown";

        // Changes the server's side only; the model learns of it from its next details read.
        auto *zone = fake.zone(zoneId);
        zone->status = "active";
        zone->activatedOn = "2024-01-15T10:30:00.123456Z";
        ASSERT_TRUE(waitUntil([&] { return model->isActivated(); }));
        EXPECT_EQ(model->createdZone()->status, "active");
        EXPECT_EQ(model->createdZone()->activatedOn, "2024-01-15T10:30:00.123456Z");
        EXPECT_FALSE(model->isPolling());

        // The check went out once (at the first step), never again; nothing more after activation.
        EXPECT_EQ(count("PUT", activationPath.pattern()), 1);
        const int reads = count("GET", "/zones/" + zoneId);
        QTest::qWait(150);
        EXPECT_EQ(count("GET", "/zones/" + zoneId), reads);
        // Only the single check meets the 429, so the interval doubles once, from 30ms to 60ms.
        // The 400 leaves it alone.
        if (refusal.status == 429)
            EXPECT_EQ(model->pollInterval(), 60ms) << "a 429 doubles the interval";
        else
            EXPECT_EQ(model->pollInterval(), 30ms);
    }
}

TEST_F(AddZoneViewModelTest, RateLimitedReadsDoubleTheIntervalUpToTheCap)
{
    auto model = makeModel(20ms);
    const QString zoneId = create(*model);
    // Set after create() because the path needs the zone id. Each refused read doubles the
    // interval: 20, 40, 80, 160ms.
    fake.injectFault("GET", "/zones/" + zoneId, FakeCloudflareServer::Fault::rateLimited(1), -1);
    ASSERT_TRUE(waitUntil([&] { return model->pollInterval() == 160ms; }));
    // Long enough for two more refused reads at 160ms; without the cap the interval would reach
    // 320ms.
    QTest::qWait(400);
    EXPECT_EQ(model->pollInterval(), 160ms) << "capped";
    EXPECT_TRUE(model->isPolling()) << "the poll goes on";
    model->stopActivationPolling();
}

TEST_F(AddZoneViewModelTest, StopDuringTheSleepSendsNothing)
{
    // The long interval leaves time to take the count and stop while the poll is still in its
    // first sleep. The wait below then spans three intervals.
    auto model = makeModel(200ms);
    create(*model);
    const int before = fake.requestCount();
    model->stopActivationPolling();
    EXPECT_FALSE(model->isPolling());
    QTest::qWait(600);
    EXPECT_EQ(fake.requestCount(), before);
}

TEST_F(AddZoneViewModelTest, DroppingTheModelEndsThePoll)
{
    auto model = makeModel(100ms);
    create(*model);
    const int before = fake.requestCount();
    // Drops the test's only reference. A poll that kept the model alive would go on sending during
    // the four intervals waited for below.
    model.reset();
    QTest::qWait(400);
    EXPECT_EQ(fake.requestCount(), before);
}

TEST_F(AddZoneViewModelTest, CreationFinishingAfterTheSheetLeftStartsNoPoll)
{
    // Holds the answer back so that the stop below comes while the creation is still under way,
    // before there is a poll to stop. The model has to remember it when the answer arrives.
    fake.injectFault("POST", "/zones", FakeCloudflareServer::Fault::delay(150));
    auto model = makeModel(20ms);
    model->createZone("late.com", "full", account, "token");
    model->stopActivationPolling(); // the sheet went away meanwhile
    ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    EXPECT_TRUE(model->createdZone().has_value());
    EXPECT_FALSE(model->isPolling());
    QTest::qWait(150);
    EXPECT_EQ(count("GET", R"(/zones/[^/]+)"), 0);
    EXPECT_EQ(count("PUT", activationPath.pattern()), 0);
}

TEST_F(AddZoneViewModelTest, ZoneCreatedActiveNeedsNoPoll)
{
    // Replaces the fake's own handling of the creation, so the activation can come only from this
    // answer and not from a later read.
    fake.route("POST", "/zones", [](const FakeCloudflareServer::Request &) {
        return FakeCloudflareServer::ok(QJsonObject{{"id", "z-1"}, {"name", "ready.com"}, {"status", "active"},
                                                    {"activated_on", "2024-01-15T10:30:00.123456Z"}});
    });
    auto model = makeModel(20ms);
    create(*model, "ready.com");
    EXPECT_TRUE(model->isActivated());
    EXPECT_FALSE(model->isPolling());
    QTest::qWait(100);
    EXPECT_EQ(count("PUT", activationPath.pattern()), 0);
}

TEST_F(AddZoneViewModelTest, CreationFailureCarriesTheStatus)
{
    auto model = makeModel();
    // Called directly, since create() expects a zone to come back.
    model->createZone("not a domain", "full", account, "token");
    ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    EXPECT_EQ(model->errorMessage(), "HTTP 400: Invalid domain name: not a domain");
    EXPECT_FALSE(model->createdZone());
    EXPECT_FALSE(model->isPolling());
}

TEST_F(AddZoneViewModelTest, CheckNowIsSpacedAndReadsTheDetails)
{
    auto model = makeModel(10s); // no automatic step during this test
    const QString zoneId = create(*model);

    // First "Check Now": the check is sent; it answers true, the details are read (still pending).
    model->checkActivation(zoneId, "token");
    // The flag must be up as soon as the call returns, or the wait below would end before the
    // check had run.
    EXPECT_TRUE(model->isCheckingActivation());
    ASSERT_TRUE(waitUntil([&] { return !model->isCheckingActivation(); }));
    EXPECT_EQ(count("PUT", activationPath.pattern()), 1);
    // With a 10s interval the poll has not read yet, so this one read belongs to the manual check.
    EXPECT_EQ(count("GET", "/zones/" + zoneId), 1);

    // Within 5 minutes the check is not sent again; the details read still shows the activation.
    fake.zone(zoneId)->status = "active";
    fake.zone(zoneId)->activatedOn = "2024-01-15T10:30:00.123456Z";
    // One minute of the five, so the second call skips the check and goes straight to the details.
    clock.advance(60'000);
    model->checkActivation(zoneId, "token");
    ASSERT_TRUE(waitUntil([&] { return !model->isCheckingActivation(); }));
    EXPECT_EQ(count("PUT", activationPath.pattern()), 1);
    EXPECT_TRUE(model->isActivated());
    EXPECT_FALSE(model->isPolling());
    EXPECT_FALSE(model->errorMessage());
}

TEST_F(AddZoneViewModelTest, TheCheckSpacingKeepsToElapsedTimeWhateverTheWallClockDoes)
{
    auto model = makeModel(10s);
    const QString zoneId = create(*model);
    // Returns the total number of checks sent so far, so an unchanged number means the call was
    // held back by the spacing.
    const auto checkNow = [&] {
        model->checkActivation(zoneId, "token");
        EXPECT_TRUE(waitUntil([&] { return !model->isCheckingActivation(); }));
        return count("PUT", activationPath.pattern());
    };
    ASSERT_EQ(checkNow(), 1);

    // Set back an hour, then five minutes pass: the check goes.
    clock.stepWall(-3'600'000);
    clock.advance(5 * 60'000);
    EXPECT_EQ(checkNow(), 2);

    // Set forward a day, one minute passes: still within the spacing.
    clock.stepWall(24 * 3'600'000);
    clock.advance(60'000);
    EXPECT_EQ(checkNow(), 2);
}

TEST_F(AddZoneViewModelTest, CheckNowReportsItsFailures)
{
    auto model = makeModel(10s);
    const QString zoneId = create(*model);
    fake.injectFault("PUT", activationPath, FakeCloudflareServer::Fault::error(403, 9109, "Unauthorized to access requested resource"));
    model->checkActivation(zoneId, "token");
    ASSERT_TRUE(waitUntil([&] { return !model->isCheckingActivation(); }));
    // Unlike a refusal during the poll, which stays silent and lets the read go on, a failed
    // manual check shows its message and ends there.
    EXPECT_EQ(model->errorMessage(), "HTTP 403: Unauthorized to access requested resource");
    EXPECT_EQ(count("GET", "/zones/" + zoneId), 0) << "a failed check reads no details";
    EXPECT_TRUE(model->isPolling()) << "the poll goes on";
    model->stopActivationPolling();
}
