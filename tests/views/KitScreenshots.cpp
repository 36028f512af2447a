// Saves pictures of the onboarding, the permissions guide and the shortcuts page when
// LARKSPAN_SCREENSHOT_DIR is set (run under Xvfb for real fonts); otherwise skipped.

#include "config/DesignSystem.h"
#include "platform/Defaults.h"
#include "services/UserPreferencesService.h"
#include "support/RunSync.h"
#include "support/ScreenshotDir.h"
#include "views/onboarding/OnboardingView.h"
#include "views/onboarding/PermissionsGuideSheet.h"
#include "views/settings/HotkeysSettingsView.h"

#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The wait comes before the repaint and the grab, so the picture shows the end of a transition. A
// failed ASSERT here only leaves this helper: the calling test goes on to its next picture.
void save(QWidget &w, const QString &name)
{
    QTest::qWait(450); // animations settle
    w.repaint();
    const QString path = screenshotFile(name + QStringLiteral(".png"));
    ASSERT_TRUE(w.grab().save(path)) << path.toStdString();
}

class Screenshots : public ::testing::TestWithParam<bool>
{
protected:
    // A skip leaves before the preference is touched, and the test body does not run. googletest
    // still calls TearDown after a skip.
    void SetUp() override
    {
        if (screenshotDir().isEmpty())
            GTEST_SKIP() << "LARKSPAN_SCREENSHOT_DIR not set";
        UserPreferencesService::shared().saveColorScheme(GetParam() ? ColorSchemePreference::dark
                                                                    : ColorSchemePreference::light);
    }
    // The preference is shared by the whole process, so a dark run must not leak into the next
    // test. It goes back to light, not to the value held before.
    void TearDown() override { UserPreferencesService::shared().saveColorScheme(ColorSchemePreference::light); }
    QString suffix() const { return GetParam() ? QStringLiteral("-dark") : QString(); }
};

TEST_P(Screenshots, OnboardingSteps)
{
    // The test keeps its own handle on the state the view reads, so it can move between steps
    // without pressing buttons.
    auto state = std::make_shared<OnboardingState>();
    // Refuses whatever token it is given, at once and without a network, so the error picture can
    // be repeated.
    auto saver = [](QString) -> QCoro::Task<OnboardingFlow::SaveOutcome> {
        co_return OnboardingFlow::SaveOutcome{false, QStringLiteral("Invalid API Token")};
    };
    auto none = []() -> QCoro::Task<bool> { co_return false; };
    OnboardingView view(state, [] {}, saver, none);
    view.resize(1000, 700);
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QString names[] = {QStringLiteral("onboarding-1-welcome"), QStringLiteral("onboarding-2-token"),
                             QStringLiteral("onboarding-3-features"), QStringLiteral("onboarding-4-done")};
    // The step number doubles as the index into names, so the two must stay in the same order:
    // step 2 gives onboarding-3-features.png.
    for (int step = 0; step < 4; ++step) {
        state->setCurrentStep(step);
        save(view, names[step] + suffix());
    }
    // The token step with text typed, and after a refused token.
    state->setCurrentStep(1);
    view.tokenField()->setText(QStringLiteral("not-a-real-token"));
    save(view, QStringLiteral("onboarding-2-token-typed") + suffix());
    // The result comes from a coroutine, so the error is waited for. Without an error there is
    // nothing to photograph, hence the ASSERT.
    view.flow()->saveToken();
    ASSERT_TRUE(waitUntil([&] { return view.flow()->errorMessage().has_value(); }));
    save(view, QStringLiteral("onboarding-2-token-error") + suffix());
}

TEST_P(Screenshots, PermissionsGuideSheet)
{
    QWidget window;
    window.resize(1000, 700);
    window.show();
    PermissionsGuideSheet sheet(&window);
    sheet.open();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    save(sheet, QStringLiteral("permissions-guide-sheet") + suffix());
}

TEST_P(Screenshots, ShortcutsPage)
{
    HotkeysSettingsView page;
    page.resize(640, 620);
    page.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
    save(page, QStringLiteral("shortcuts-page") + suffix());
}

// Each test runs twice. The light run adds no suffix and the dark one adds "-dark", so
// shortcuts-page.png and shortcuts-page-dark.png lie side by side.
INSTANTIATE_TEST_SUITE_P(Appearance, Screenshots, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? std::string("Dark") : std::string("Light"); });

} // namespace
