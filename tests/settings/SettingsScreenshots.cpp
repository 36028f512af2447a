// Saves pictures of every settings page and of the About sheet, light and dark, when
// LARKSPAN_SCREENSHOT_DIR is set (run under Xvfb for real fonts); otherwise skipped.

#include "networking/CloudflareAPIClient.h"
#include "platform/Defaults.h"
#include "platform/HttpSession.h"
#include "services/KeychainService.h"
#include "services/UserPreferencesService.h"
#include "support/ScreenshotDir.h"
#include "viewmodels/AuthViewModel.h"
#include "views/settings/SettingsView.h"
#include "views/updates/AboutView.h"

#include <QDir>
#include <QMainWindow>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Lets the event loop run for 450 ms before painting, so that pending layout and drawing can
// finish. A failed ASSERT leaves just this helper, so the caller goes on to its next picture.
void save(QWidget &w, const QString &name)
{
    QTest::qWait(450);
    w.repaint();
    const QString path = screenshotFile(name + QStringLiteral(".png"));
    ASSERT_TRUE(w.grab().save(path)) << path.toStdString();
}

// The parameter picks the colour scheme, true for dark, and SetUp() writes it to the shared
// preferences before a test builds its widgets.
class SettingsScreenshots : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (screenshotDir().isEmpty())
            GTEST_SKIP() << "LARKSPAN_SCREENSHOT_DIR not set";
        UserPreferencesService::shared().saveColorScheme(GetParam() ? ColorSchemePreference::dark
                                                                    : ColorSchemePreference::light);
    }
    // Puts light back so that a dark run does not colour later tests. GoogleTest also calls this
    // after SetUp() has skipped the test.
    void TearDown() override { UserPreferencesService::shared().saveColorScheme(ColorSchemePreference::light); }
    // Keeps the two runs from overwriting each other: settings-general.png is light and
    // settings-general-dark.png is dark.
    QString suffix() const { return GetParam() ? QStringLiteral("-dark") : QString(); }
};

TEST_P(SettingsScreenshots, EveryPage)
{
    // Set before the view model and the pages are built, so that they find a token.
    KeychainService::setCachedTokenForTesting(QStringLiteral("screenshot-token"));
    HttpResponse response;
    // 850 calls left of 1200, with the reset in 42 seconds, gives the usage page real figures to
    // draw without a request.
    response.headers = {{"ratelimit", "\"default\";r=850;t=42"}, {"ratelimit-policy", "\"default\";q=1200;w=300"}};
    CloudflareAPIClient::storeRateLimitInfo(response);

    QMainWindow window;
    window.resize(900, 680);
    window.show();
    auto auth = std::make_shared<AuthViewModel>();
    const struct
    {
        SettingsTab tab;
        const char *name;
    } pages[] = {
        {SettingsTab::apiKey, "settings-api-key"},       {SettingsTab::apiUsage, "settings-api-usage"},
        {SettingsTab::general, "settings-general"},      {SettingsTab::appearance, "settings-appearance"},
        {SettingsTab::hotkeys, "settings-hotkeys"},      {SettingsTab::updates, "settings-updates"},
        {SettingsTab::about, "settings-about"},          {SettingsTab::integrations, "settings-placeholder"},
    };
    for (const auto &p : pages) {
        // A new sheet is made for each page. It lives on the stack and is destroyed before window,
        // so its parent never gets to delete it.
        SettingsView sheet(p.tab, auth, &window);
        sheet.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        if (p.tab == SettingsTab::apiUsage) {
            QTest::qWait(1200); // the first tick reads the reset
        }
        save(sheet, QString::fromLatin1(p.name) + suffix());
    }
    // The cached token is process-wide and would otherwise still be there for later tests.
    KeychainService::setCachedTokenForTesting(std::nullopt);
}

TEST_P(SettingsScreenshots, AboutSheet)
{
    AboutView view;
    QScrollArea frame;
    frame.setWidget(&view);
    frame.setWidgetResizable(true);
    frame.setFrameShape(QFrame::NoFrame);
    frame.resize(440, 580);
    frame.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
    save(frame, QStringLiteral("about-sheet") + suffix());
    // setWidget() made the frame the owner of view, which lives on the stack. The frame is
    // declared later and so destroyed first; without taking the widget back it would delete view.
    frame.takeWidget();
}

// The last argument names the runs Light and Dark in place of the indexes 0 and 1.
INSTANTIATE_TEST_SUITE_P(Appearance, SettingsScreenshots, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? std::string("Dark") : std::string("Light"); });

} // namespace
