// Renders the zone screen (Overview) and the add-zone sheet against the fake's demo data into
// LARKSPAN_SCREENSHOT_DIR. Run on purpose only:
//   LARKSPAN_SCREENSHOT_DIR=docs/screenshots dbus-run-session -- xvfb-run -a env QT_QPA_PLATFORM=xcb build/<dir>/tests/test_zone
//       --gtest_also_run_disabled_tests --gtest_filter='*ZoneScreenshot*'
#include "networking/CloudflareAPIClient.h"
#include "services/KeychainService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "views/sites/AddZoneView.h"
#include "views/zone/ManageDomainView.h"
#include "support/ScreenshotDir.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {


} // namespace

// Shows two real views against one fake server and saves a picture of each: first the zone screen,
// once its analytics have arrived, then the add-zone sheet, once its zone has been created.
// Without a target folder it skips before any server or window exists.
TEST(ZoneScreenshot, DISABLED_Capture)
{
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "LARKSPAN_SCREENSHOT_DIR not set";
    FakeCloudflareServer fake;
    fake.seedDemo();
    CloudflareAPIClient::setBaseURL(fake.baseURL());
    KeychainService::setCachedTokenForTesting(QStringLiteral("demo-token"));

    const auto zones = fake.zones();
    // Guards the first() below, which must not be called on an empty list.
    ASSERT_FALSE(zones.isEmpty());
    const auto &z = zones.first();
    fake.setZoneAnalytics(z.id, {1'284'512, 3'221'225'472LL, 48'210});

    ManageDomainView screen(Zone{z.id, z.name, z.status});
    screen.resize(980, 1000);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.viewModel()->zoneAnalytics().has_value(); }));
    // The value is in the view model by now; this wait runs the event loop so the widgets can lay
    // out and repaint before the grab.
    QTest::qWait(300);
    EXPECT_TRUE(screen.grab().save(screenshotFile("zone-overview.png")));

    // The test keeps its own share of the model to watch for the created zone and to stop the
    // polling.
    auto model = std::make_shared<AddZoneViewModel>();
    AddZoneView sheet(std::nullopt, [] {}, model);
    sheet.show();
    sheet.setZoneName(QStringLiteral("new-shop.example"));
    sheet.createZone();
    ASSERT_TRUE(waitUntil([&] { return model->createdZone().has_value(); }));
    QTest::qWait(300);
    EXPECT_TRUE(sheet.grab().save(screenshotFile("add-zone-sheet.png")));
    model->stopActivationPolling();
    // The cached token is static state that outlives this test, so it is cleared for whatever runs
    // next in the process.
    KeychainService::setCachedTokenForTesting(std::nullopt);
}
