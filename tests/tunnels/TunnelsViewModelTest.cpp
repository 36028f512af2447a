/*
 * Drives a TunnelsViewModel over real requests to a fake server and checks its state, the requests
 * sent and the toasts shown. The usual order is to load the list, select a tunnel, load its
 * configuration and then save or delete; calls made too early must be refused. Replies arrive
 * through the event loop, so a test stores a callback's answer in an optional and waits for it to
 * be filled. Injected faults delay or fail single requests, which makes overlapping loads and
 * failed saves repeatable. The last test puts a TunnelConfigView on the same model to see its
 * buttons follow.
 */
#include "networking/CloudflareAPIClient.h"
#include "services/StatusBarService.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerTunnels.h"
#include "support/RunSync.h"
#include "viewmodels/TunnelsViewModel.h"
#include "views/tunnels/TunnelConfigView.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Fault = FakeCloudflareServer::Fault;

// Every test starts with two tunnels on the server, alpha and beta. Alpha has one route, a
// catch-all and a "warp-routing" setting, so lost settings and replies mixed up between tunnels
// can be noticed.
class TunnelsModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(server.baseURL());
        account = server.addAccount("Main", "acc1").id;
        store = FakeCloudflareServerTunnels::install(server);
        a = store->addTunnel(account, "alpha").id;
        b = store->addTunnel(account, "beta").id;
        store->setConfig(a, QJsonObject{{"ingress", QJsonArray{QJsonObject{{"hostname", "a.com"}, {"service", "http://a"}},
                                                                QJsonObject{{"service", "http://localhost:8080"}}}},
                                        {"warp-routing", QJsonObject{{"enabled", true}}}});
    }

    // A failed ASSERT_TRUE leaves only this helper, so after a timeout the calling test still runs
    // on with the failure recorded.
    void loaded()
    {
        vm->loadTunnels("tok", account);
        ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingTunnels(); }));
    }
    // An unknown name gives a default tunnel with an empty id, not an error.
    CloudflareTunnel tunnelNamed(const QString &name) const
    {
        for (const auto &t : vm->tunnels())
            if (t.name == name)
                return t;
        return {};
    }
    // Returns while the load is still running, which lets tests look at the loading state or start
    // a second load. Callers wait for themselves.
    void open(const QString &name)
    {
        vm->setSelectedTunnel(tunnelNamed(name));
        vm->loadConfiguration();
    }
    static QString toast() { return StatusBarService::shared().messageText(); }

    // Members are destroyed in reverse order, so the fixture lets go of the model before the
    // server it talks to.
    FakeCloudflareServer server;
    FakeCloudflareServerTunnels *store = nullptr;
    std::shared_ptr<TunnelsViewModel> vm = std::make_shared<TunnelsViewModel>();
    QString account, a, b;
};

CloudflareTunnel tunnelWith(const QString &id, const QString &name)
{
    CloudflareTunnel tunnel;
    tunnel.id = id;
    tunnel.name = name;
    return tunnel;
}

} // namespace

TEST_F(TunnelsModel, SortsByNameKeepingTheAPIOrderAmongEqualNames)
{
    const auto t = [](const char *id, const char *name) { return tunnelWith(id, name); };
    // The comparison ignores case, so "Alpha" and "alpha" are equal and stay in the order given, 2
    // before 3. A case-sensitive tie-break could change that order on other input.
    const auto sorted = TunnelsViewModel::sortedByName({t("1", "beta"), t("2", "Alpha"), t("3", "alpha")});
    EXPECT_EQ(sorted[0].id, "2");
    EXPECT_EQ(sorted[1].id, "3");
    EXPECT_EQ(sorted[2].id, "1");
}

TEST_F(TunnelsModel, NothingBeforeTheListLoad)
{
    // Optionals tell a callback that never ran from one that answered false. Nothing waits before
    // the checks, so the refusal has to come within the call itself.
    std::optional<bool> created, deleted;
    vm->createTunnel("x", [&](bool ok) { created = ok; });
    vm->deleteTunnel(tunnelWith("id", "n"), [&](bool ok) { deleted = ok; });
    EXPECT_EQ(created, false);
    EXPECT_EQ(deleted, false);
    vm->setSelectedTunnel(tunnelWith(a, "alpha"));
    vm->loadConfiguration();
    EXPECT_FALSE(vm->isLoadingConfig());
    EXPECT_FALSE(vm->isMutating());
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(TunnelsModel, ListsTunnelsOverTwoPages)
{
    // One tunnel per page forces a second request, so two tunnels need two GETs.
    store->setMaxPerPage(1);
    loaded();
    EXPECT_EQ(vm->tunnels().size(), 2);
    EXPECT_EQ(server.requests("GET", ".*").size(), 2);
}

TEST_F(TunnelsModel, AnOvertakenListLoadIsDropped)
{
    loaded();
    server.injectFault("GET", QStringLiteral("/accounts/acc1/cfd_tunnel"), Fault::delay(400));
    vm->loadTunnels("tok", account); // slow: answers with both tunnels
    store->addTunnel(account, "gamma");
    QTest::qWait(50);
    vm->loadTunnels("tok", account); // newer: three tunnels
    // The three requests are the first load, the delayed one at index 1 and the newer one. A
    // status of 0 means not answered yet, so this waits until the delayed reply has gone out too.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 3 && server.requests().last().status != 0 && server.requests()[1].status != 0; }));
    // The server has answered before the client has handled the reply, so the overtaken one gets
    // time to arrive and do its damage if it were not dropped.
    QTest::qWait(50);
    EXPECT_EQ(vm->tunnels().size(), 3);
    EXPECT_FALSE(vm->isLoadingTunnels());
}

TEST_F(TunnelsModel, CreateAddsInOrderAndToastsTheTypedName)
{
    loaded();
    std::optional<bool> done;
    vm->createTunnel(" aardvark", [&](bool ok) { done = ok; });
    EXPECT_TRUE(vm->isMutating());
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
    EXPECT_TRUE(*done);
    // The new tunnel is placed by name, ahead of alpha, and keeps its leading space.
    EXPECT_EQ(vm->tunnels().first().name, " aardvark");
    EXPECT_FALSE(vm->isMutating());
    ASSERT_TRUE(waitUntil([] { return toast() == "Tunnel \" aardvark\" created"; }));
}

TEST_F(TunnelsModel, RouteEditingWaitsForThisTunnelsLoad)
{
    loaded();
    // The fault serves one request: the first load fails, and the later reload gets the stored
    // configuration.
    server.injectFault("GET", QStringLiteral("/accounts/acc1/cfd_tunnel/%1/configurations").arg(a), Fault::error(500, 1, "boom"));
    open("alpha");
    EXPECT_FALSE(vm->canEditRoutes()); // loading
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingConfig(); }));
    EXPECT_EQ(vm->configErrorMessage(), QStringLiteral("boom"));
    EXPECT_FALSE(vm->canEditRoutes()); // failed
    std::optional<bool> saved;
    // With no configuration loaded, saving an empty TunnelConfig would wipe the tunnel's routes.
    // It is refused at once and no PUT goes out.
    vm->saveConfiguration(TunnelConfig{}, [&](bool ok) { saved = ok; });
    EXPECT_EQ(saved, false);
    EXPECT_TRUE(server.requests("PUT", ".*").isEmpty());

    vm->loadConfiguration();
    // The old error is cleared as soon as the reload starts, before any reply.
    EXPECT_FALSE(vm->configErrorMessage().has_value());
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingConfig(); }));
    EXPECT_TRUE(vm->canEditRoutes());
}

TEST_F(TunnelsModel, AConfigurationReplyForAnotherTunnelIsDropped)
{
    loaded();
    // Only alpha's reply is held back, so beta's arrives first although alpha was opened first.
    server.injectFault("GET", QStringLiteral("/accounts/acc1/cfd_tunnel/%1/configurations").arg(a), Fault::delay(400));
    open("alpha");
    open("beta");
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingConfig(); }));
    const QJsonObject betaConfig = vm->config()->toJson();
    // The first configuration request is alpha's. Its status turns 200 when the late reply is
    // sent, and the short wait after it lets the model receive it.
    ASSERT_TRUE(waitUntil([&] { return server.requests("GET", ".*/configurations").first().status == 200; }));
    QTest::qWait(50);
    EXPECT_EQ(vm->config()->toJson(), betaConfig);
    // Beta has no routes and alpha has one, so a count of 0 shows that alpha's reply was not taken
    // over.
    EXPECT_EQ(vm->config()->routeIndexes().size(), 0);
    EXPECT_TRUE(vm->canEditRoutes());
}

TEST_F(TunnelsModel, SaveSendsTheLoadedConfigurationWithTheChangeOnly)
{
    loaded();
    open("alpha");
    ASSERT_TRUE(waitUntil([&] { return vm->canEditRoutes(); }));
    std::optional<bool> saved;
    const TunnelConfig edited = vm->config()->addingRoute("c.com", "http://c");
    vm->saveConfiguration(edited, [&](bool ok) { saved = ok; });
    EXPECT_FALSE(vm->canEditRoutes()); // one save at a time
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
    EXPECT_TRUE(*saved);
    const QJsonObject stored = store->tunnel(a)->config;
    EXPECT_EQ(stored.value("warp-routing").toObject().value("enabled"), true);
    const QJsonArray rules = stored.value("ingress").toArray();
    // The rules are now a.com, c.com and the catch-all: the new route went in before the last
    // rule.
    ASSERT_EQ(rules.size(), 3);
    EXPECT_EQ(rules[1].toObject().value("hostname").toString(), "c.com");
    EXPECT_EQ(rules[2].toObject().value("service").toString(), "http://localhost:8080");
    EXPECT_EQ(vm->config()->toJson(), stored); // what was sent
    ASSERT_TRUE(waitUntil([] { return toast() == "Tunnel routes updated"; }));
}

TEST_F(TunnelsModel, AFailedSaveKeepsTheConfiguration)
{
    loaded();
    open("alpha");
    ASSERT_TRUE(waitUntil([&] { return vm->canEditRoutes(); }));
    const QJsonObject before = vm->config()->toJson();
    // Refuses the PUT with a message of its own, which the toast has to repeat.
    server.injectFault("PUT", QStringLiteral("/accounts/acc1/cfd_tunnel/%1/configurations").arg(a),
                       Fault::error(400, 1055, "Invalid ingress"));
    std::optional<bool> saved;
    vm->saveConfiguration(vm->config()->removingRule(0), [&](bool ok) { saved = ok; });
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
    EXPECT_FALSE(*saved);
    // The removal of a.com was made on a copy, so the model still shows what the server holds and
    // the user can try again.
    EXPECT_EQ(vm->config()->toJson(), before);
    EXPECT_TRUE(vm->canEditRoutes());
    ASSERT_TRUE(waitUntil([] { return toast() == "Invalid ingress"; }));
}

TEST_F(TunnelsModel, DeletingTheOpenTunnelClearsSelectionAndConfiguration)
{
    loaded();
    open("alpha");
    ASSERT_TRUE(waitUntil([&] { return vm->canEditRoutes(); }));
    std::optional<bool> done;
    // Deleting a tunnel that is not open must leave the selection and its configuration alone.
    vm->deleteTunnel(tunnelNamed("beta"), [&](bool ok) { done = ok; });
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
    EXPECT_TRUE(vm->selectedTunnel().has_value());
    EXPECT_TRUE(vm->config().has_value());
    // Emptied so the next wait really waits; the old answer would end it immediately.
    done.reset();
    vm->deleteTunnel(tunnelNamed("alpha"), [&](bool ok) { done = ok; });
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
    EXPECT_TRUE(*done);
    EXPECT_FALSE(vm->selectedTunnel().has_value());
    EXPECT_FALSE(vm->config().has_value());
    EXPECT_TRUE(vm->tunnels().isEmpty());
    ASSERT_TRUE(waitUntil([] { return toast() == "Tunnel \"alpha\" deleted"; }));
}

// The screen's buttons follow the model: off until the load, off while a save runs.
TEST_F(TunnelsModel, RouteButtonsAreDisabledWhileASaveRuns)
{
    loaded();
    // The view starts the configuration load itself, as the test never asks the model for it.
    TunnelConfigView view(vm, tunnelNamed("alpha"));
    view.show();
    EXPECT_FALSE(view.addRouteButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return view.addRouteButton()->isEnabled(); }));
    ASSERT_EQ(view.shownRouteHostnames(), QStringList{"a.com"});
    // The delay holds the save open long enough to look at the screen in the middle of it.
    server.injectFault("PUT", QStringLiteral("/accounts/acc1/cfd_tunnel/%1/configurations").arg(a), Fault::delay(300));
    view.addRoute("c.com", "http://c");
    // The new route is on screen before the server has answered.
    EXPECT_EQ(view.shownRouteHostnames(), (QStringList{"a.com", "c.com"}));
    EXPECT_FALSE(view.addRouteButton()->isEnabled());
    for (QAbstractButton *remove : view.removeButtons())
        EXPECT_FALSE(remove->isEnabled());
    // The first PUT must have reached the server before the refused removal is tried, so that a
    // count of 1 afterwards means no second one was sent.
    ASSERT_TRUE(waitUntil([&] { return server.requests("PUT", ".*").size() == 1; }));
    // Called directly and not through the disabled button, so the refusal must lie behind the
    // button as well.
    view.removeRoute(0); // refused while the save runs
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests("PUT", ".*").size(), 1);
    ASSERT_TRUE(waitUntil([&] { return view.addRouteButton()->isEnabled(); }));
    for (QAbstractButton *remove : view.removeButtons())
        EXPECT_TRUE(remove->isEnabled());
    EXPECT_EQ(view.shownRouteHostnames(), (QStringList{"a.com", "c.com"}));
}
