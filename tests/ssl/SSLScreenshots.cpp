// Renders the SSL/TLS tab (light and dark) and the HSTS editor against the fake API into LARKSPAN_SCREENSHOT_DIR.
// Run on purpose only:
//   LARKSPAN_SCREENSHOT_DIR=docs/screenshots dbus-run-session -- xvfb-run -a env QT_QPA_PLATFORM=xcb build/<dir>/tests/test_ssl
//       --gtest_also_run_disabled_tests --gtest_filter='*SSLScreenshot*'
#include "networking/CloudflareAPIClient.h"
#include "services/KeychainService.h"
#include "services/UserPreferencesService.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerSSL.h"
#include "support/RunSync.h"
#include "viewmodels/SSLSettingsViewModel.h"
#include "views/zone/HSTSEditorSheet.h"
#include "views/zone/SSLRows.h"
#include "views/zone/SSLView.h"
#include "views/zone/SegmentedPicker.h"
#include "support/ScreenshotDir.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace {


// The parameter is true for the dark appearance and false for the light one.
class SSLScreenshot : public ::testing::TestWithParam<bool>
{
};

} // namespace

TEST_P(SSLScreenshot, DISABLED_Capture)
{
    // A second gate besides the DISABLED_ prefix: without a target directory there is nowhere to
    // save, so the test skips instead of failing.
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "LARKSPAN_SCREENSHOT_DIR not set";
    const bool dark = GetParam();
    // Set before any widget is built, so the view is created in the wanted appearance. The
    // preference is shared, which is why the end of the test puts it back to system.
    UserPreferencesService::shared().saveColorScheme(dark ? ColorSchemePreference::dark : ColorSchemePreference::light);
    FakeCloudflareServer fake;
    CloudflareAPIClient::setBaseURL(fake.baseURL());
    KeychainService::setCachedTokenForTesting(QStringLiteral("demo-token"));
    const auto &z = fake.addZone("larkspan-demo.com");
    // Copied, because it is used throughout the test while z is a reference into the fake.
    const QString id = z.id;
    auto *ssl = FakeSSLRoutes::install(fake);
    ssl->setCTAlerting(id, {true, {}});
    fake.setSetting(id, "ssl", "strict");
    fake.setSetting(id, "min_tls_version", "1.2");
    fake.setSetting(id, "always_use_https", "on");
    // An enabled policy makes the tab show a summary and the editor open with its options visible.
    // 15552000 seconds are 180 days.
    fake.setSetting(id, "security_header",
                    QJsonObject{{"strict_transport_security", QJsonObject{{"enabled", true},
                                                                          {"max_age", 15552000},
                                                                          {"include_subdomains", true},
                                                                          {"preload", false},
                                                                          {"nosniff", true}}}});
    // Reads the present list, adds to it and writes it back, because the setter takes the whole
    // list; the picture then shows the fake's own pack and an advanced one.
    QJsonArray packs = ssl->certificatePacks(id);
    packs.append(QJsonObject{{"id", "b1"},
                             {"type", "advanced"},
                             {"hosts", QJsonArray{"shop.larkspan-demo.com"}},
                             {"status", "active"},
                             {"certificates", QJsonArray{QJsonObject{{"id", "c9"}, {"expires_on", "2027-02-14T08:30:00Z"}}}}});
    ssl->setCertificatePacks(id, packs);
    // A plan without this feature shows how a refused read looks.
    fake.injectFault("GET", QRegularExpression(".*/settings/opportunistic_encryption"),
                     FakeCloudflareServer::Fault::error(400, 1, "Not on this plan"));

    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    auto *view = new SSLView(Zone{id, z.name, z.status});
    // The scroll area takes ownership of the view, so the test does not delete it.
    scroll.setWidget(view);
    scroll.resize(820, 900);
    scroll.show();
    // These values arrive from separate requests in no fixed order, so the wait covers several of
    // them rather than the first to come.
    ASSERT_TRUE(waitUntil([&] {
        return view->viewModel()->sslMode() && view->viewModel()->universalSSLEnabled() &&
               view->viewModel()->ctMonitoringAvailable() && !view->viewModel()->isLoadingCertificates();
    }));
    // Gives the remaining rows and their repaint time to settle before the grab.
    QTest::qWait(400);
    // grab() draws the widget itself and not the screen, so giving it its full preferred height
    // puts the whole tab in the picture, beyond the 900 pixels of the scroll area.
    view->resize(800, view->sizeHint().height());
    // Keeps the two runs from overwriting each other: zone-ssl.png for light, zone-ssl-dark.png
    // for dark.
    const QString suffix = dark ? QStringLiteral("-dark") : QString();
    EXPECT_TRUE(view->grab().save(screenshotFile("zone-ssl" + suffix + ".png")));

    if (!dark) {
        view->showHSTSEditor();
        HSTSEditorSheet *sheet = view->hstsEditor();
        ASSERT_TRUE(sheet);
        // Ticking preload brings up its note and the acknowledgement enables Save, so the picture
        // shows the editor filled in.
        sheet->preloadBox()->click();
        sheet->acknowledgementBox()->click();
        QTest::qWait(300);
        EXPECT_TRUE(sheet->grab().save(screenshotFile("zone-ssl-hsts-editor.png")));
        // Closes the editor without saving.
        sheet->reject();
    }
    KeychainService::setCachedTokenForTesting(std::nullopt);
    UserPreferencesService::shared().saveColorScheme(ColorSchemePreference::system);
}

// The lambda turns false and true into Light and Dark, so the test names in a filter or a report
// say which appearance ran.
INSTANTIATE_TEST_SUITE_P(Appearance, SSLScreenshot, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? std::string("Dark") : std::string("Light"); });
