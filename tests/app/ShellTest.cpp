/*
 * Covers the path from launch to the right screen: which links start an automation, which screen
 * and settings tab are chosen, and how RootView moves between onboarding, keyring, connect and
 * main. The rules are checked first as plain functions, then a real RootView is driven with an
 * in-memory secret store whose delay, failure and content each test sets. Reading the store is
 * asynchronous, so most screen changes are awaited and not checked at once. The last test adds a
 * real window and a fake API server to try signing in by keyboard.
 */
#include <gtest/gtest.h>

#include "app/LarkspanApp.h"
#include "networking/CloudflareAPIClient.h"
#include "platform/Defaults.h"
#include "platform/MemorySecretStore.h"
#include "platform/NotificationCenter.h"
#include "services/KeychainService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "viewmodels/AuthViewModel.h"
#include "viewmodels/OnboardingState.h"
#include "views/components/PrimaryButton.h"
#include "views/components/SecondaryButton.h"
#include "views/shell/ConnectView.h"
#include "views/shell/RootView.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

using namespace std::chrono_literals;

// Scheme and host match in any case, but the key `rule` does not. Of several rules the first
// counts, and path, port, fragment and other keys are ignored. The value is percent-decoded before
// the test for emptiness, so %20 gives one space and still triggers. Without the two slashes
// `automate` is a path and not a host, so nothing is triggered.
TEST(IncomingURL, OnlyLarkspanAutomateWithANonEmptyRuleTriggers)
{
    struct Case
    {
        const char *url;
        // nullopt means that the link triggers nothing, which is distinct from a rule with an
        // empty id.
        std::optional<QString> rule;
    };
    const Case cases[] = {
        {"larkspan://automate?rule=abc", QString("abc")},
        {"LARKSPAN://AUTOMATE?rule=abc", QString("abc")},
        {"larkspan://automate?Rule=abc", std::nullopt},
        {"larkspan://automate?rule=", std::nullopt},
        {"larkspan://automate", std::nullopt},
        {"larkspan://automate?rule=a&rule=b", QString("a")},
        {"larkspan://automate/more?rule=a", QString("a")},
        {"larkspan://automate:8080/x?other=1&rule=r1#frag", QString("r1")},
        {"larkspan://automate?rule=a%20b", QString("a b")},
        {"larkspan://automate?rule=%20", QString(" ")},
        {"larkspan://run?rule=a", std::nullopt},
        {"https://automate?rule=a", std::nullopt},
        {"larkspan:automate?rule=a", std::nullopt},
        {"not a url", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(LarkspanApp::automationRuleId(QUrl(QString::fromUtf8(c.url))), c.rule);
    }
}

// Onboarding wins over the signed-in state, which decides only between main and connect. For the
// tab an explicit request wins; without one a signed-in user gets the general page and others the
// API-key page.
TEST(RootViewRules, ScreenChoiceAndSettingsTab)
{
    using S = RootView::Screen;
    EXPECT_EQ(RootView::chooseScreen(true, true), S::onboarding);
    EXPECT_EQ(RootView::chooseScreen(true, false), S::onboarding);
    EXPECT_EQ(RootView::chooseScreen(false, true), S::main);
    EXPECT_EQ(RootView::chooseScreen(false, false), S::connect);

    EXPECT_EQ(RootView::settingsTabToOpen(std::nullopt, true), SettingsTab::general);
    EXPECT_EQ(RootView::settingsTabToOpen(std::nullopt, false), SettingsTab::apiKey);
    EXPECT_EQ(RootView::settingsTabToOpen(SettingsTab::about, false), SettingsTab::about);
    EXPECT_EQ(RootView::settingsTabToOpen(SettingsTab::apiKey, true), SettingsTab::apiKey);
}

// Starts each test with an empty store, no token flag and onboarding done, which is the state of a
// returning user who is signed out. Tests that need something else change it before they create
// the view.
class RootViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store = std::make_shared<MemorySecretStore>();
        KeychainService::useStoreForTesting(store);
        KeychainService::resetForTesting();
        Defaults::shared().remove(KeychainService::tokenExistsKey);
        Defaults::shared().setValue(RootView::hasCompletedOnboardingKey, true);
    }
    void TearDown() override
    {
        KeychainService::resetForTesting();
        Defaults::shared().remove(KeychainService::tokenExistsKey);
        Defaults::shared().remove(RootView::hasCompletedOnboardingKey);
    }
    // Kept by the fixture as well as the service, so a test can add a token or a failure while the
    // view is already using the store.
    std::shared_ptr<MemorySecretStore> store;
};

TEST_F(RootViewTest, FirstLaunchShowsOnboardingWhateverTheSignedInState)
{
    Defaults::shared().remove(RootView::hasCompletedOnboardingKey);
    // The token flag is set on purpose: onboarding must come up although the user looks signed in.
    Defaults::shared().setValue(KeychainService::tokenExistsKey, true);
    RootView view;
    EXPECT_EQ(view.currentScreen(), RootView::Screen::onboarding);
    EXPECT_FALSE(view.showSettings());
}

TEST_F(RootViewTest, FlagWithoutAReadableTokenWaitsThenTellsWhyAndKeepsTheFlag)
{
    // A saved token that the keyring does not give out (locked, or unlocking was cancelled): not an empty
    // account while it is read, not a signed-out user after.
    Defaults::shared().setValue(KeychainService::tokenExistsKey, true);
    // The delay makes the waiting state last long enough to be observed before the read ends.
    store->setDelay(50ms);
    RootView view;
    EXPECT_EQ(view.currentScreen(), RootView::Screen::keyring);
    view.startUp();
    auto *screen = qobject_cast<ConnectView *>(view.currentScreenWidget());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->statusText(), ConnectView::waitingText);
    // The view is never shown in this test, so isVisible would be false for every button; isHidden
    // tells whether the button itself was hidden.
    EXPECT_TRUE(screen->tryAgainButton()->isHidden());
    ASSERT_TRUE(waitUntil([&] {
        // The widget is fetched again on each poll because the view may have replaced it, and for
        // the same reason `screen` is renewed below before its buttons are used.
        const auto *shown = qobject_cast<ConnectView *>(view.currentScreenWidget());
        return shown && shown->statusText() == KeychainService::lockedText;
    }));
    EXPECT_EQ(view.currentScreen(), RootView::Screen::keyring);
    screen = qobject_cast<ConnectView *>(view.currentScreenWidget());
    EXPECT_FALSE(screen->tryAgainButton()->isHidden());
    EXPECT_FALSE(screen->openSetupButton()->isHidden());
    EXPECT_FALSE(view.showSettings());
    // The flag has to survive the failed read, or the next launch would treat the user as signed
    // out.
    EXPECT_TRUE(Defaults::shared().boolValue(KeychainService::tokenExistsKey));

    // Unlocked meanwhile: "Try Again" reads it and the main screen follows.
    store->put(KeychainService::serviceName, KeychainService::accountName, "tok");
    QTest::mouseClick(screen->tryAgainButton(), Qt::LeftButton);
    // The retry is asynchronous too, so the keyring screen must stay until the token has been read
    // and not flash the connect screen.
    EXPECT_EQ(view.currentScreen(), RootView::Screen::keyring);
    ASSERT_TRUE(waitUntil([&] { return view.currentScreen() == RootView::Screen::main; }));
}

TEST_F(RootViewTest, UnreachableKeyringIsAnErrorWithItsReason)
{
    // The token flag is not set here, so it is the read error alone that leads to the keyring
    // screen instead of the connect screen.
    store->failReadsWith(QPair<int, QString>(5, "No keyring daemon"));
    RootView view;
    view.startUp();
    ASSERT_TRUE(waitUntil([&] { return KeychainService::didBootstrap(); }));
    EXPECT_EQ(view.currentScreen(), RootView::Screen::keyring);
    auto *screen = qobject_cast<ConnectView *>(view.currentScreenWidget());
    ASSERT_NE(screen, nullptr);
    // The store's own message is appended to the fixed prefix, so the user sees the actual reason.
    EXPECT_EQ(screen->statusText(), KeychainService::unavailablePrefix + "No keyring daemon");
    // Open Setup still leads to the API-key page.
    QTest::mouseClick(screen->openSetupButton(), Qt::LeftButton);
    ASSERT_NE(view.settingsSheet(), nullptr);
    EXPECT_EQ(view.settingsSheet()->currentTab(), SettingsTab::apiKey);
}

TEST_F(RootViewTest, StoredTokenShowsMainAndOpenSettingsFollowsTheSignedInState)
{
    store->put(KeychainService::serviceName, KeychainService::accountName, "tok");
    // The flag is absent, so the connect screen comes first and opens the API-key page, which reads the
    // store: the token is found, the sheet closes by itself and the main screen follows.
    RootView view;
    view.startUp();
    ASSERT_TRUE(waitUntil([&] { return view.currentScreen() == RootView::Screen::main; }));
    EXPECT_FALSE(view.showSettings());

    NotificationCenter::shared().post(RootView::openSettingsFromMenuBar);
    // Checked straight after the post, so the notification must open the sheet before post
    // returns.
    ASSERT_NE(view.settingsSheet(), nullptr);
    EXPECT_EQ(view.settingsSheet()->currentTab(), SettingsTab::general);
    view.setShowSettings(false);
    // Closing also drops the requested tab, so the next opening is free to choose by the signed-in
    // state.
    EXPECT_FALSE(view.settingsTab().has_value());

    // Signing out on this view's instance moves to the connect screen with the API-key page open.
    view.authViewModel()->deleteToken();
    // Deleting the token is asynchronous; the sheet is checked only once the connect screen is
    // there.
    ASSERT_TRUE(waitUntil([&] { return view.currentScreen() == RootView::Screen::connect; }));
    ASSERT_NE(view.settingsSheet(), nullptr);
    EXPECT_EQ(view.settingsSheet()->currentTab(), SettingsTab::apiKey);
}

TEST_F(RootViewTest, ShowOnboardingNotificationBringsTheOnboardingBack)
{
    RootView view;
    // Closes any settings sheet first, so that the notification is tested on the bare screen.
    view.setShowSettings(false);
    NotificationCenter::shared().post(RootView::showOnboardingAgain);
    EXPECT_EQ(view.currentScreen(), RootView::Screen::onboarding);
    view.completeOnboarding();
    // No token is stored, so completing onboarding leads to connect, and the step is back at 0 for
    // the next time.
    EXPECT_EQ(view.currentScreen(), RootView::Screen::connect);
    EXPECT_EQ(view.onboardingState()->currentStep(), 0);
}

// True when the whole widget lies inside every ancestor up to its window: nothing of it is scrolled away.
static bool wholeInView(const QWidget *widget)
{
    // Starts in the widget's own coordinates and is moved into each parent's in turn. A button 40
    // high at y = 580 in a parent 600 high ends at 620, so it is not contained and the result is
    // false. The walk stops at the window, which is tested before its parent would be needed.
    QRect rect = widget->rect();
    for (const QWidget *w = widget; !w->isWindow(); w = w->parentWidget()) {
        rect.translate(w->pos());
        if (!w->parentWidget()->rect().contains(rect))
            return false;
    }
    return true;
}

TEST_F(RootViewTest, AfterLogoutTheSignInButtonIsInViewAndEnterInTheFieldSignsIn)
{
    FakeCloudflareServer server;
    // Must come before the view is created, so that its requests go to the fake server. The server
    // is declared before the window and therefore outlives it.
    CloudflareAPIClient::setBaseURL(server.baseURL());
    store->put(KeychainService::serviceName, KeychainService::accountName, "tok");
    // A window of fixed size is needed because the test is about what fits: the sheet may not be
    // taller than the 700 pixels here.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new RootView;
    layout->addWidget(view);
    window.resize(1000, 700);
    window.show();
    view->startUp();
    ASSERT_TRUE(waitUntil([&] { return view->currentScreen() == RootView::Screen::main; }));
    view->authViewModel()->deleteToken();
    // Both conditions are awaited together, since the sheet is used on the next line.
    ASSERT_TRUE(waitUntil([&] { return view->currentScreen() == RootView::Screen::connect && view->settingsSheet(); }));
    SettingsView *sheet = view->settingsSheet();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    auto *field = sheet->findChild<QLineEdit *>(QStringLiteral("apiTokenField"));
    auto *save = sheet->findChild<QAbstractButton *>(QStringLiteral("saveToken"));
    ASSERT_TRUE(field && save);
    EXPECT_LE(sheet->height(), window.height());
    EXPECT_TRUE(save->isVisible());
    EXPECT_TRUE(wholeInView(save)) << "the button must show without scrolling";

    // Enter with nothing typed does nothing; with a token it does what the button does.
    QTest::keyClick(field, Qt::Key_Return);
    // The sign-out has emptied the store, so a value here would mean that the empty field was
    // saved.
    EXPECT_FALSE(store->get(KeychainService::serviceName, KeychainService::accountName));
    QTest::keyClicks(field, "new-token");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return view->currentScreen() == RootView::Screen::main; }));
    // Reaching the main screen is not enough; the store must hold exactly the typed token and not
    // the earlier one.
    EXPECT_EQ(store->get(KeychainService::serviceName, KeychainService::accountName), std::optional<QByteArray>("new-token"));
}
