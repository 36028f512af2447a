// A figure or list that could not be read is drawn as unknown beside its error, never as 0 or as an account
// without zones.

#include "networking/CloudflareAPIClient.h"
#include "services/KeychainService.h"
#include "services/ZonesCacheService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "viewmodels/DashboardViewModel.h"
#include "viewmodels/ZoneSelectionModel.h"
#include "viewmodels/ZonesViewModel.h"
#include "views/dashboard/DashboardView.h"
#include "views/sites/SitesView.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class FailedReadsTest : public ::testing::Test
{
protected:
    // The base URL, the cached token and the zone cache are reached through static calls, so they
    // outlive a single test. Setting them here points requests at this fixture's server and keeps
    // zones cached by an earlier test out of the figures checked below.
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(server.baseURL());
        KeychainService::setCachedTokenForTesting(QStringLiteral("token"));
        ZonesCacheService::shared().clearCache();
    }
    void TearDown() override { KeychainService::resetForTesting(); }

    // GoogleTest builds a new fixture for each test, so accounts, zones and faults added to the
    // server in one test are gone in the next.
    FakeCloudflareServer server;
};

TEST_F(FailedReadsTest, TheDashboardDrawsFiguresItCouldNotReadAsUnknown)
{
    const QString account = server.addAccount("Acme", "acc").id;
    server.addZones(3, account, "site");
    const QString unknown = DashboardView::unknownFigure;
    const struct
    {
        const char *what;
        // Used as the body of a regular expression anchored at both ends, so "/zones" does not
        // also match "/zones/<id>/dns_records". The "[^/]+" stands for one path segment, whichever
        // zone is asked for first.
        QString faultPath;
        // Handed to injectFault as its last argument. The rows whose read must keep failing use
        // -1, the row that spoils a single zone's records uses 1, and 0 injects nothing.
        int faults;
        QStringList figures; // Total Sites, Accounts, Active Sites, Subdomains
        bool errorShown;
        QString countNote;
    } cases[] = {
        {"nothing could be read", QStringLiteral("/accounts"), -1, {unknown, unknown, unknown, unknown}, true, {}},
        {"the zones could not be read", QStringLiteral("/zones"), -1, {unknown, "1", unknown, unknown}, true, {}},
        {"one zone's records could not be read", QStringLiteral("/zones/[^/]+/dns_records"), 1,
         {"3", "1", "3", unknown}, false, QStringLiteral("Subdomains could not be counted for 1 zone.")},
        {"everything was read", {}, 0, {"3", "1", "3", "0"}, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from a server without the previous row's faults. The request log must go
        // too, or the wait below would find the previous row's "/accounts" request and could end
        // before this view has loaded.
        server.clearFaults();
        server.clearRequests();
        if (c.faults != 0)
            server.injectFault("GET", QRegularExpression(QStringLiteral("^") + c.faultPath + QStringLiteral("$")),
                               FakeCloudflareServer::Fault::error(500, 1, "Proxy connection refused"), c.faults);
        DashboardView view;
        view.resize(1000, 800);
        view.setAccountContext(std::nullopt, {}, std::nullopt);
        view.show();
        auto model = view.viewModel();
        // The loading flags alone would not do, as they can also be false before loading has
        // begun. The recorded request shows that it has.
        ASSERT_TRUE(waitUntil([&] {
            return !server.requests("GET", "/accounts").isEmpty() && !model->isLoading() && !model->isLoadingAnalytics();
        }, std::chrono::seconds(20)));
        const QStringList figures{view.statValue("Total Sites"), view.statValue("Accounts"), view.statValue("Active Sites"),
                                  view.statValue("Subdomains")};
        EXPECT_EQ(figures, c.figures);
        EXPECT_EQ(!view.errorText().isEmpty(), c.errorShown) << view.errorText().toStdString();
        if (c.errorShown) {
            EXPECT_EQ(view.errorText(), QStringLiteral("Proxy connection refused"));
        }
        EXPECT_FALSE(view.isEmptyStateShown()) << "a failed read drawn as an account without zones";
        // With one of three zones unread, the other figures stand and no error is shown.
        // Subdomains turns unknown instead of showing a partial sum, and the note tells why.
        EXPECT_EQ(view.countProgressText(), c.countNote);
    }
}

TEST_F(FailedReadsTest, SitesShowsItsErrorAndTriesAgainInsteadOfAnEmptyAccount)
{
    const QString account = server.addAccount("Acme", "acc").id;
    server.addZones(12, account, "site");
    // The fault is limited to one request, so the first load fails and the one started by the
    // retry button gets through.
    server.injectFault("GET", QStringLiteral("/zones"), FakeCloudflareServer::Fault::error(500, 1, "Proxy connection refused"), 1);
    auto zones = std::make_shared<ZonesViewModel>();
    auto selection = std::make_shared<ZoneSelectionModel>();
    SitesView view(zones, selection, [] { return std::optional<QString>(QStringLiteral("token")); },
                   [] { return std::optional<QString>(); }, ListGridMode::list, QString());
    // The view only signals that it wants a reload, and the test does the loading in its owner's
    // place. The last argument is the opposite of force, so a forced reload passes false, just as
    // the first load below does.
    QObject::connect(&view, &SitesView::reloadRequested, &view, [&](int page, bool force) {
        zones->loadZones(QStringLiteral("token"), std::nullopt, page, std::nullopt, !force);
    });
    view.resize(900, 700);
    view.show();
    zones->loadZones(QStringLiteral("token"), std::nullopt, 1, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return view.contentState() == SitesView::ContentState::error; }));
    EXPECT_EQ(view.errorText(), QStringLiteral("Proxy connection refused"));
    EXPECT_FALSE(view.isInfoCountShown());

    auto *retry = view.findChild<QAbstractButton *>(QStringLiteral("zonesTryAgain"));
    // ASSERT leaves the test here if the button was not found, so the click below never gets a
    // null pointer.
    ASSERT_TRUE(retry && retry->isVisible());
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view.contentState() == SitesView::ContentState::zones; }));
    EXPECT_EQ(view.errorText(), QString());
    // The server holds 12 zones but the model lists 10, since a load brings in one page and not
    // the whole account.
    EXPECT_EQ(zones->zones().size(), 10);
}

} // namespace
