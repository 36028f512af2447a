// Renders the screen shown when the keyring could not be read into docs/screenshots/keyring-error.png.
// Run on purpose only:
//   dbus-run-session -- xvfb-run -a env QT_QPA_PLATFORM=xcb build/<dir>/tests/test_app
//       --gtest_also_run_disabled_tests --gtest_filter='*KeyringScreenScreenshot*'
#include "platform/Defaults.h"
#include "platform/MemorySecretStore.h"
#include "services/KeychainService.h"
#include "support/RunSync.h"
#include "views/shell/RootView.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

TEST(KeyringScreenScreenshot, DISABLED_Capture)
{
    auto store = std::make_shared<MemorySecretStore>();
    KeychainService::useStoreForTesting(store);
    KeychainService::resetForTesting();
    Defaults::shared().setValue(RootView::hasCompletedOnboardingKey, true);
    Defaults::shared().setValue(KeychainService::tokenExistsKey, true);
    RootView view;
    view.resize(900, 640);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(waitUntil([&] { return KeychainService::didBootstrap(); }));
    QTest::qWait(300);
    const QString out = qEnvironmentVariable("LARKSPAN_SCREENSHOT_OUT",
        QFileInfo(QStringLiteral(__FILE__)).dir().absoluteFilePath("../../docs/screenshots/keyring-error.png"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    ASSERT_TRUE(view.grab().save(out));
    Defaults::shared().remove(KeychainService::tokenExistsKey);
    KeychainService::resetForTesting();
}
