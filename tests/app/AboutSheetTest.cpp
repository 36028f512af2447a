/*
 * Runs the whole application object against an in-memory secret store and checks two dialogs on
 * its main window: the About sheet and the updater's message box. The tests act through the menu
 * action and the updater's signal, then look the resulting widgets up by object name or type. The
 * fixture sets and clears the shared state that outlives a single application object.
 */
#include <gtest/gtest.h>

#include "app/AboutWindowManager.h"
#include "app/LarkspanApp.h"
#include "platform/Defaults.h"
#include "platform/MemorySecretStore.h"
#include "services/KeychainService.h"
#include "support/RunSync.h"
#include "support/ShownText.h"
#include "updates/UpdateManager.h"
#include "platform/SoftwareUpdater.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalSheet.h"
#include "views/shell/RootView.h"
#include "views/updates/AboutView.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>

namespace {

class AboutSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The store is replaced before the reset so that whatever the service does next meets the
        // in-memory one. The onboarding flag keeps the main window from starting on the onboarding
        // screen.
        KeychainService::useStoreForTesting(std::make_shared<MemorySecretStore>());
        KeychainService::resetForTesting();
        Defaults::shared().setValue(RootView::hasCompletedOnboardingKey, true);
    }
    void TearDown() override
    {
        // The manager is a shared object, so a test that stopped half-way would otherwise leave
        // its flag on for the next one.
        AboutWindowManager::shared().setShowAboutWindow(false);
        KeychainService::resetForTesting();
        Defaults::shared().remove(RootView::hasCompletedOnboardingKey);
    }

    static ModalSheet *aboutSheet(LarkspanApp &app)
    {
        // Returns null while no sheet is open, which the first test relies on before it triggers
        // the command.
        return app.mainWindow()->findChild<ModalSheet *>(QStringLiteral("about"));
    }

    // Matches the exact text and returns the first hit, or null if the window has no such action.
    static QAction *menuAction(QMainWindow *window, const QString &text)
    {
        for (QAction *action : window->findChildren<QAction *>())
            if (action->text() == text)
                return action;
        return nullptr;
    }
};

} // namespace

TEST_F(AboutSheetTest, TheAboutCommandOpensAFramedSheetThatClosesEitherWay)
{
    LarkspanApp app;
    app.start();
    ASSERT_NE(app.mainWindow(), nullptr);
    EXPECT_EQ(aboutSheet(app), nullptr);

    QAction *about = menuAction(app.mainWindow(), QStringLiteral("About Larkspan"));
    ASSERT_NE(about, nullptr);

    // Closed by the About view's own button, and then by Escape (the sheet's reject).
    const std::function<void(ModalSheet *)> closers[] = {
        [](ModalSheet *sheet) {
            auto *close = sheet->findChild<QPushButton *>(QStringLiteral("closeAbout"));
            // A failed assertion leaves only this lambda; the checks after closeSheet still run
            // and report the sheet as open.
            ASSERT_NE(close, nullptr);
            EXPECT_EQ(close->text(), QStringLiteral("Close"));
            close->click();
        },
        [](ModalSheet *sheet) { sheet->reject(); },
    };
    // The second round also proves that the command works again after the sheet was closed once.
    for (const auto &closeSheet : closers) {
        about->trigger();
        EXPECT_TRUE(AboutWindowManager::shared().showAboutWindow());
        // The guarded pointer turns null when the sheet is destroyed, which is how the end of the
        // loop sees that it is gone and not merely hidden.
        QPointer<ModalSheet> sheet = aboutSheet(app);
        ASSERT_FALSE(sheet.isNull());
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet->windowTitle(), QStringLiteral("About Larkspan"));
        EXPECT_EQ(sheet->size(), QSize(440, 580));
        EXPECT_NE(sheet->findChild<AboutView *>(), nullptr);

        // A second About command while it is open opens no second sheet.
        about->trigger();
        EXPECT_EQ(app.mainWindow()->findChildren<ModalSheet *>(QStringLiteral("about")).size(), 1);

        closeSheet(sheet);
        EXPECT_FALSE(AboutWindowManager::shared().showAboutWindow());
        // The flag drops at once, but the sheet may be deleted later from the event loop, hence
        // the wait.
        ASSERT_TRUE(waitUntil([&] { return sheet.isNull(); }));
    }
}

// The updater's box shows a failed check's text (which names what the feed's server said) as written.
TEST_F(AboutSheetTest, TheUpdatersBoxShowsTheServersTextAsWritten)
{
    LarkspanApp app;
    app.start();
    ASSERT_NE(app.mainWindow(), nullptr);
    // Bold, image and link markup would each visibly change the message if the box took it for
    // rich text.
    const QString text = QStringLiteral("Couldn't check for updates: <b>Update now</b><img src=\"/usr/share/pixmaps/x.png\">"
                                        "<a href=\"https://elsewhere.example/\">here</a>");
    emit UpdateManager::shared().updater()->messageForUser(QStringLiteral("Software Update"), text);
    QMessageBox *box = nullptr;
    // The box is looked up by type, since the test has no name for it, and may appear some time
    // after the signal.
    ASSERT_TRUE(waitUntil([&] { return (box = app.mainWindow()->findChild<QMessageBox *>()) != nullptr; }));
    // text() returns the string that was set however it is rendered, so the next check goes
    // through shownText as well.
    EXPECT_EQ(box->text(), text);
    EXPECT_EQ(shownText(box), text);
    box->close();
}
