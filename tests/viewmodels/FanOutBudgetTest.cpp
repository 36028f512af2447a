// The fan-outs across zones against a fake API with a small rate limit: each reads every zone, waits for
// the window instead of running into 429, says so while it waits, leaves room for the user's own read,
// and stops when its screen goes.
#include "networking/CloudflareAPIClient.h"
#include "networking/RequestBudget.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "support/RunSync.h"
#include "support/ScaledClock.h"
#include "viewmodels/DashboardViewModel.h"
#include "viewmodels/SubDomainsViewModel.h"
#include "viewmodels/WorkersViewModel.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;

namespace {

// How a test drives one fan-out.
struct FanOut
{
    const char *name;
    int listings;        // listing requests the whole fan-out sends
    QString listingPath; // their path
    std::function<void()> start;
    std::function<bool()> done;
    std::function<bool()> waiting; // the model says it waits for the budget
    std::function<int()> read;     // zones read so far, as the model says
    std::function<void()> leave;   // what leaving its screen does
};

class FanOutBudgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(fake.baseURL());
        RequestBudget::shared().setClock(&clock);
        fake.setClock(&clock);
        // 60 requests per 30 s, and 30 s pass in a second.
        fake.setRateLimitPolicy(60, 30);
        workers.install(fake);
        workers.addScript(account, QStringLiteral("alpha"));
    }
    void TearDown() override
    {
        clock.resume();
        RequestBudget::shared().setClock(nullptr);
    }

    void addZones(int count)
    {
        const auto zones = fake.addZones(count, account);
        for (int i = 0; i < zones.size(); ++i) {
            fake.addRecord(zones[i]->id, QStringLiteral("CNAME"), QStringLiteral("www"), zones[i]->name);
            if (i % 50 == 0)
                workers.addRoute(zones[i]->id, zones[i]->name + QStringLiteral("/*"), QStringLiteral("alpha"));
        }
    }

    int answered(int status) const
    {
        int n = 0;
        for (const auto &r : fake.requests())
            n += r.status == status ? 1 : 0;
        return n;
    }

    QList<FanOut> fanOuts()
    {
        return {
            {"Sub Domain", 200, QStringLiteral("/zones/[^/]+/dns_records"),
             [this] {
                 subdomains->loadZones(token, account);
                 ASSERT_TRUE(waitUntil([&] { return !subdomains->isLoading(); }, 20s));
                 ASSERT_EQ(subdomains->zones().size(), 200);
                 subdomains->loadSubdomains(token);
             },
             [this] { return !subdomains->isLoadingSubdomains() && subdomains->subdomainEntries().size() == 200; },
             [this] { return subdomains->rateLimitWaitUntil().has_value(); },
             [this] { return int(subdomains->subdomainEntries().size()); }, [this] { subdomains->stop(); }},
            {"Worker routes", 200, QStringLiteral("/zones/[^/]+/workers/routes"),
             [this] {
                 workersModel->loadScripts(token, account);
                 ASSERT_TRUE(waitUntil([&] { return !workersModel->isLoadingScripts(); }, 20s));
                 ASSERT_EQ(workersModel->availableZones().size(), 200);
                 workersModel->selectScript(workersModel->scripts().first());
             },
             [this] { return !workersModel->isLoadingRoutes() && workersModel->routes().size() == 4; },
             [this] { return workersModel->routeWaitUntil().has_value(); },
             [this] { return workersModel->routeZonesRead(); }, [this] { workersModel->stopRouteLoad(); }},
            // The dashboard counts over its first 100 zones.
            {"Dashboard count", 100, QStringLiteral("/zones/[^/]+/dns_records"),
             [this] { dashboard.loadDashboardData(token, account); },
             [this] { return !dashboard.isLoading() && !dashboard.isLoadingAnalytics() && dashboard.totalSubdomains() == 100; },
             [this] { return dashboard.countWaitUntil().has_value(); }, [this] { return dashboard.countZonesRead(); },
             [this] { dashboard.cancelLoads(); }},
        };
    }

    const QString token = QStringLiteral("token");
    const QString account = QStringLiteral("acc");
    ScaledClock clock{QDateTime::currentDateTimeUtc(), 30.0};
    FakeCloudflareServer fake;
    FakeWorkersStore workers;
    std::shared_ptr<SubDomainsViewModel> subdomains = std::make_shared<SubDomainsViewModel>();
    std::shared_ptr<WorkersViewModel> workersModel = std::make_shared<WorkersViewModel>();
    DashboardViewModel dashboard;
};

} // namespace

TEST_F(FanOutBudgetTest, EachFanOutReadsEveryZoneWithinTheBudgetAndTheUsersReadGoesMeanwhile)
{
    fake.addAccount(QStringLiteral("Acme"), account);
    addZones(200);
    for (FanOut fanOut : fanOuts()) {
        SCOPED_TRACE(fanOut.name);
        // A fresh window: the screen's own first reads do not wait and must not meet a spent one.
        ASSERT_TRUE(waitUntil([&] { return RequestBudget::shared().remaining() >= 50; }, 20s));
        fake.clearRequests();
        // The window lasts until the fan-out has met it, however slow the machine.
        clock.hold();
        fanOut.start();

        // It waits for the window, with what it has read so far.
        ASSERT_TRUE(waitUntil([&] { return fanOut.waiting() || fanOut.done(); }, 20s));
        ASSERT_FALSE(fanOut.done()) << "the budget should have made it wait";
        EXPECT_GT(fanOut.read(), 0);
        // A read the user asks for meanwhile is answered at once.
        EXPECT_EQ(runSync(CloudflareAPIClient(token).getUser()).id, fake.user().id);
        clock.resume();

        ASSERT_TRUE(waitUntil([&] { return fanOut.done(); }, 60s));
        EXPECT_EQ(fake.requests("GET", fanOut.listingPath).size(), fanOut.listings);
        EXPECT_EQ(answered(429), 0) << "no request ran into the limit";
        EXPECT_FALSE(fanOut.waiting());
    }
}

TEST_F(FanOutBudgetTest, LeavingTheScreenStopsAWaitingFanOut)
{
    fake.addAccount(QStringLiteral("Acme"), account);
    addZones(200);
    for (FanOut fanOut : fanOuts()) {
        SCOPED_TRACE(fanOut.name);
        RequestBudget::shared().reset();
        fake.setRateLimitPolicy(60, 30); // a fresh window
        fake.clearRequests();
        clock.hold();
        fanOut.start();
        ASSERT_TRUE(waitUntil([&] { return fanOut.waiting(); }, 20s));
        fanOut.leave();
        // What was already on its way when the screen closed still arrives: count once it has.
        ASSERT_TRUE(waitUntil([] { return RequestBudget::shared().inFlight() == 0; }, 20s));
        const int sent = int(fake.requests("GET", fanOut.listingPath).size());
        clock.resume();
        // Two windows later nothing more went out.
        QTest::qWait(2500);
        EXPECT_EQ(fake.requests("GET", fanOut.listingPath).size(), sent);
        EXPECT_LT(sent, fanOut.listings);
    }
}
