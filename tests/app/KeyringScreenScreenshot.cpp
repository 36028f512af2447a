// Renders the screen shown when the keyring could not be read into LARKSPAN_SCREENSHOT_DIR/keyring-error.png.
// Run on purpose only:
//   LARKSPAN_SCREENSHOT_DIR=docs/screenshots dbus-run-session -- xvfb-run -a env QT_QPA_PLATFORM=xcb build/<dir>/tests/test_app
//       --gtest_also_run_disabled_tests --gtest_filter='*KeyringScreenScreenshot*'
#include "platform/Defaults.h"
#include "platform/MemorySecretStore.h"
#include "services/KeychainService.h"
#include "support/RunSync.h"
#include "views/shell/RootView.h"
#include "support/ScreenshotDir.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

// Disabled so that a normal run passes it by, and skipped when no output directory is set.
TEST(KeyringScreenScreenshot, DISABLED_Capture)
{
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "LARKSPAN_SCREENSHOT_DIR not set";
    auto store = std::make_shared<MemorySecretStore>();
    KeychainService::useStoreForTesting(store);
    KeychainService::resetForTesting();
    Defaults::shared().setValue(RootView::hasCompletedOnboardingKey, true);
    // The flag claims a saved token while the store is empty, and this contradiction is what
    // brings up the keyring screen.
    Defaults::shared().setValue(KeychainService::tokenExistsKey, true);
    RootView view;
    view.resize(900, 640);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Until the first read has ended the screen still shows its waiting text, so the picture must
    // not be taken earlier. The fixed wait after it lets the event loop deliver pending updates
    // and paints.
    ASSERT_TRUE(waitUntil([&] { return KeychainService::didBootstrap(); }));
    QTest::qWait(300);
    const QString out = screenshotFile(QStringLiteral("keyring-error.png"));
    ASSERT_TRUE(view.grab().save(out));
    Defaults::shared().remove(KeychainService::tokenExistsKey);
    KeychainService::resetForTesting();
}
