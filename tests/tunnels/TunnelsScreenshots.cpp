// Saves pictures of the tunnel list and of a tunnel's configuration when LARKSPAN_SCREENSHOT_DIR is set
// (run under Xvfb for real fonts); otherwise skipped.

#include "networking/CloudflareAPIClient.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerTunnels.h"
#include "support/RunSync.h"
#include "support/ScreenshotDir.h"
#include "viewmodels/TunnelsViewModel.h"
#include "views/tunnels/TunnelConfigView.h"
#include "views/tunnels/TunnelsView.h"

#include <QAbstractButton>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

TEST(TunnelsScreenshots, ListAndConfiguration)
{
    // Checked first, so a skipped run starts no server and opens no window.
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "LARKSPAN_SCREENSHOT_DIR not set";
    FakeCloudflareServer server;
    CloudflareAPIClient::setBaseURL(server.baseURL());
    const QString account = server.addAccount("Main", "acc1").id;
    auto *store = FakeCloudflareServerTunnels::install(server);
    store->seedDemo(account);
    // These show the inactive state beside the demo tunnels. None of them is called home-lab, so
    // the tunnel opened below has to come from the demo data.
    for (const char *name : {"ci-runners", "backup-nas", "media-server"})
        store->addTunnel(account, name, "inactive");

    TunnelsView view(QStringLiteral("tok"), account);
    view.resize(860, 620);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.viewModel()->isLoadingTunnels() && !view.viewModel()->tunnels().isEmpty(); }));
    // The wait above ends on the model's state, not on painting. This pause keeps the event loop
    // running so the screen can settle before it is grabbed.
    QTest::qWait(400);
    ASSERT_TRUE(view.grab().save(screenshotFile("tunnels-list.png")));

    for (const auto &tunnel : view.viewModel()->tunnels())
        if (tunnel.name == QLatin1String("home-lab"))
            view.openTunnel(tunnel);
    // Fails when no tunnel had the wanted name, instead of saving the list under the
    // configuration's file name.
    ASSERT_TRUE(view.configView());
    // The add button becomes enabled once the configuration has loaded, so the picture shows
    // routes and not a loading state.
    ASSERT_TRUE(waitUntil([&] { return view.configView()->addRouteButton()->isEnabled(); }));
    QTest::qWait(400);
    ASSERT_TRUE(view.grab().save(screenshotFile("tunnel-configuration.png")));
}
