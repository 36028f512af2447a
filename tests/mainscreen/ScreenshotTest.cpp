// Renders the main screen against the fake API with 1,200 zones and saves the pictures used in the
// documentation. Runs only when LARKSPAN_SCREENSHOT_DIR is set (under Xvfb, see docs).
#include "networking/CloudflareAPIClient.h"
#include "services/KeychainService.h"
#include "services/UserPreferencesService.h"
#include "services/ZonesCacheService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "support/ScreenshotDir.h"
#include "viewmodels/DashboardViewModel.h"
#include "viewmodels/ZoneSelectionModel.h"
#include "viewmodels/ZonesViewModel.h"
#include "views/dashboard/DashboardView.h"
#include "views/shell/DomainsListView.h"
#include "views/sites/SitesView.h"

#include <QDir>
#include <QListView>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each colour scheme gets a fresh DomainsListView over the same fake server. The pictures come in
// a fixed order, dashboard, list, grid, because each step builds on the state the one before left
// in the view.
TEST(ScreenshotTest, SitesAndDashboardInLightAndDark)
{
    // GTEST_SKIP returns from the test body, so without a folder no server is started and no
    // shared setting is touched.
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "set LARKSPAN_SCREENSHOT_DIR to write the screenshots";

    FakeCloudflareServer server;
    CloudflareAPIClient::setBaseURL(server.baseURL());
    server.user().firstName = "Sam";
    server.user().lastName = "Rivera";
    const QString account = server.addAccount("Acme Corp", "acc-1").id;
    const QStringList names = {"acme.com", "shop.acme.com", "blog.example.org", "api.northwind.io", "contoso.net",
                               "fabrikam.dev", "tailspin.app", "wingtip.store", "adventure-works.co", "litware.ai"};
    for (int i = 0; i < names.size(); ++i) {
        // The pending test comes first: indexes 1, 5 and 9 are pending, 3 and 8 paused, and the
        // other five active.
        auto &zone = server.addZone(names[i], account, i % 4 == 1 ? "pending" : (i % 5 == 3 ? "paused" : "active"));
        server.setZoneAnalytics(zone.id, {1'250'000 + i * 10'000, 5'400'000'000LL, 48'000});
        server.addRecord(zone.id, "CNAME", "www", "edge.example.net");
    }
    // With the ten named zones this makes 1,200, the total the sites step waits for.
    server.addZones(1190, account, "site");
    KeychainService::setCachedTokenForTesting(QStringLiteral("screenshot-token"));
    // An entry left in the shared cache could otherwise stand in for the zones added above.
    ZonesCacheService::shared().clearCache();

    for (const bool dark : {false, true}) {
        UserPreferencesService::shared().saveColorScheme(dark ? ColorSchemePreference::dark : ColorSchemePreference::light);
        const QString suffix = dark ? "dark" : "light";
        DomainsListView view;
        view.resize(1200, 780);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // The dashboard pointer is tested first because it may still be null. A result alone is
        // not enough, as a load may still be running.
        ASSERT_TRUE(waitUntil([&] { return view.dashboardView() && view.dashboardView()->viewModel()->aggregatedAnalytics()
                                           && !view.dashboardView()->viewModel()->isLoadingAnalytics(); },
                              std::chrono::seconds(60)));
        // qWait keeps the event loop running, so pending layout and painting can finish before the
        // grab.
        QTest::qWait(300);
        view.grab().save(screenshotFile("dashboard-" + suffix + ".png"));

        view.setSelectedSidebarItem(SidebarItem::sites);
        view.zonesViewModel()->setPerPage(50);
        view.reloadZones(1, true);
        ASSERT_TRUE(waitUntil([&] { return view.zonesViewModel()->totalCount() == 1200 && !view.zonesViewModel()->isLoading(); },
                              std::chrono::seconds(30)));
        // at() needs a loaded page, so this has to follow the wait. The selection is kept for the
        // grid picture too.
        view.selectionModel()->toggleZoneSelection(view.zonesViewModel()->zones().at(1).id);
        view.selectionModel()->toggleZoneSelection(view.zonesViewModel()->zones().at(2).id);
        QTest::qWait(300);
        view.grab().save(screenshotFile("sites-list-" + suffix + ".png"));

        view.sitesView()->setViewMode(ListGridMode::grid);
        QTest::qWait(300);
        view.grab().save(screenshotFile("sites-grid-" + suffix + ".png"));

        // Paging and scrolling through the 1,200 zones.
        view.zonesViewModel()->nextPage("screenshot-token", QString("acc-1"));
        ASSERT_TRUE(waitUntil([&] { return view.zonesViewModel()->currentPage() == 2 && !view.zonesViewModel()->isLoading(); }));
        auto *bar = view.sitesView()->zonesView()->verticalScrollBar();
        // The maximum is read only after page 2 has arrived, because the scroll range depends on
        // the rows.
        bar->setValue(bar->maximum());
        QTest::qWait(100);
        view.selectionModel()->clear();
    }
    // The last pass saved dark in the shared preferences, which outlive this test.
    UserPreferencesService::shared().saveColorScheme(ColorSchemePreference::light);
    KeychainService::resetForTesting();
}

} // namespace
