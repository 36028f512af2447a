#include "views/shell/RootView.h"

#include "platform/Defaults.h"
#include "platform/NotificationCenter.h"
#include "services/KeychainService.h"
#include "services/UserPreferencesService.h"
#include "updates/UpdateManager.h"
#include "viewmodels/AuthViewModel.h"
#include "viewmodels/OnboardingState.h"
#include "views/components/AfterFirstFrame.h"
#include "views/components/GestureGuard.h"
#include "views/onboarding/OnboardingView.h"
#include "views/shell/ConnectView.h"
#include "views/shell/DomainsListView.h"
#include "views/updates/UpdateBannerView.h"

#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QCoro::Task<> runStartUp(QPointer<RootView> view, std::shared_ptr<AuthViewModel> authViewModel)
{
    try {
        co_await KeychainService::bootstrapIfNeeded();
    } catch (...) {
    }
    if (!view || KeychainService::waitsEnded())
        co_return;
    authViewModel->reconcileAuthenticationFromKeychain();
    emit view->startUpFinished();
}

QCoro::Task<> runKeyringRetry(QPointer<RootView> view, std::shared_ptr<AuthViewModel> authViewModel)
{
    try {
        co_await KeychainService::retryBootstrap();
    } catch (...) {
    }
    if (!view || KeychainService::waitsEnded())
        co_return;
    authViewModel->reconcileAuthenticationFromKeychain();
    emit view->startUpFinished();
}

} // namespace

RootView::RootView(QWidget *parent)
    : QWidget(parent),
      m_authViewModel(std::make_shared<AuthViewModel>()),
      m_onboardingState(std::make_shared<OnboardingState>()),
      m_showOnboarding(!Defaults::shared().boolValue(hasCompletedOnboardingKey, false))
{
    setObjectName(QStringLiteral("root"));

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_stack = new QStackedLayout();
    m_layout->addLayout(m_stack, 1);

    connect(m_authViewModel.get(), &AuthViewModel::isAuthenticatedChanged, this,
            &RootView::onAuthenticationChanged);
    connect(&NotificationCenter::shared(), &NotificationCenter::posted, this, &RootView::onNotification);
    connect(&UpdateManager::shared(), &UpdateManager::pendingUpdateVersionChanged, this, &RootView::updateBanner);
    connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, this, &RootView::applyTint);
    // The signed-in state may not change when the keyring answers (a flag said signed in, and the token is
    // there), so the screen is chosen again at the end of each read.
    connect(this, &RootView::startUpFinished, this, &RootView::updateScreen);

    applyTint();
    updateBanner();
    updateScreen();
}

RootView::~RootView()
{
    if (m_settingsSheet)
        delete m_settingsSheet.data();
}

RootView::Screen RootView::chooseScreen(bool showOnboarding, bool isAuthenticated)
{
    if (showOnboarding)
        return Screen::onboarding;
    return isAuthenticated ? Screen::main : Screen::connect;
}

SettingsTab RootView::settingsTabToOpen(std::optional<SettingsTab> chosen, bool isAuthenticated)
{
    if (chosen)
        return *chosen;
    return isAuthenticated ? SettingsTab::general : SettingsTab::apiKey;
}

void RootView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The keyring is read once the window is on screen: loading its libraries takes longer than the frame.
    if (!m_startUpScheduled) {
        m_startUpScheduled = true;
        afterFirstFrame(this, [this] { startUp(); });
    }
}

void RootView::startUp()
{
    if (m_startedUp)
        return;
    m_startedUp = true;
    runStartUp(QPointer<RootView>(this), m_authViewModel);
    updateScreen();
}

void RootView::retryKeyring()
{
    runKeyringRetry(QPointer<RootView>(this), m_authViewModel);
    updateScreen();
}

void RootView::setShowOnboarding(bool show)
{
    if (m_showOnboarding == show)
        return;
    m_showOnboarding = show;
    updateScreen();
}

void RootView::completeOnboarding()
{
    m_onboardingState->reset();
    setShowOnboarding(false);
}

void RootView::openSetup()
{
    m_settingsTab = SettingsTab::apiKey;
    setShowSettings(true);
}

void RootView::setShowSettings(bool show)
{
    if (m_showSettings == show)
        return;
    m_showSettings = show;
    if (show) {
        auto *sheet = new SettingsView(settingsTabToOpen(m_settingsTab, m_authViewModel->isAuthenticated()),
                                       m_authViewModel, this);
        // Building the sheet may already bring the signed-in state up to date, which asks to close it:
        // then it never opens.
        if (!m_showSettings) {
            sheet->deleteLater();
            m_settingsTab.reset();
            return;
        }
        m_settingsSheet = sheet;
        connect(sheet, &QDialog::finished, this, [this, sheet] {
            if (m_settingsSheet == sheet)
                setShowSettings(false);
        });
        sheet->open();
        return;
    }
    if (m_settingsSheet) {
        SettingsView *sheet = m_settingsSheet;
        m_settingsSheet = nullptr;
        sheet->disconnect(this);
        sheet->close();
        sheet->deleteLater();
    }
    m_settingsTab.reset();
}

void RootView::onAuthenticationChanged(bool isAuthenticated)
{
    if (isAuthenticated && m_showSettings) {
        // A token saved on the sheet's API-key page closes the sheet.
        setShowSettings(false);
    } else if (!isAuthenticated && m_hasScreen && m_screen == Screen::main) {
        // Signed out from the sheet this view presents: the connect screen takes over and the sheet stays
        // open at the API-key page.
        m_settingsTab = SettingsTab::apiKey;
        setShowSettings(true);
    }
    updateScreen();
}

void RootView::onNotification(const QString &name)
{
    if (name == openSettingsFromMenuBar) {
        m_settingsTab.reset();
        setShowSettings(true);
        if (m_settingsSheet)
            m_settingsSheet->raise();
    } else if (name == showOnboardingAgain) {
        setShowOnboarding(true);
    }
}

void RootView::updateScreen()
{
    Screen next = chooseScreen(m_showOnboarding, m_authViewModel->isAuthenticated());
    // A pending keyring read is not an empty account, and a keyring that could not be read is not a
    // signed-out user.
    if (next != Screen::onboarding && !KeychainService::cachedToken()) {
        const bool waiting = KeychainService::isBootstrapping() ||
                             (next == Screen::main && !KeychainService::didBootstrap());
        if (waiting || KeychainService::loadFailure())
            next = Screen::keyring;
    }
    if (m_hasScreen && next == m_screen) {
        if (next == Screen::keyring)
            updateKeyringScreen();
        return;
    }
    QWidget *old = m_screenWidget;
    m_screen = next;
    m_hasScreen = true;
    m_screenWidget = makeScreen(next);
    m_stack->addWidget(m_screenWidget);
    m_stack->setCurrentWidget(m_screenWidget);
    GestureGuard::endGesture();
    if (old) {
        m_stack->removeWidget(old);
        old->deleteLater();
    }
    if (next == Screen::keyring)
        updateKeyringScreen();
    emit screenChanged(next);
    if (next == Screen::connect)
        openSetup(); // the connect screen opens the setup each time it comes on screen
}

QWidget *RootView::makeScreen(Screen screen)
{
    switch (screen) {
    case Screen::onboarding: {
        // Completion is queued: the onboarding screen is deleted by the switch it causes.
        auto *onboarding = new OnboardingView(m_onboardingState, [guard = QPointer<RootView>(this)] {
            if (RootView *self = guard.data())
                QTimer::singleShot(0, self, [self] { self->completeOnboarding(); });
        }, this);
        onboarding->setObjectName(QStringLiteral("onboarding"));
        return onboarding;
    }
    case Screen::main: {
        auto *mainScreen = new DomainsListView(this);
        // The main screen signs out through its own model (the footer's Logout, its settings sheet):
        // this view follows the token store so that the connect screen replaces it.
        connect(mainScreen->authViewModel().get(), &AuthViewModel::isAuthenticatedChanged, this,
                [this](bool isAuthenticated) {
                    if (!isAuthenticated)
                        m_authViewModel->reconcileAuthenticationFromKeychain();
                });
        return mainScreen;
    }
    case Screen::connect:
    case Screen::keyring: {
        auto *connectView = new ConnectView(this);
        connect(connectView, &ConnectView::openSetupRequested, this, &RootView::openSetup);
        connect(connectView, &ConnectView::tryAgainRequested, this, &RootView::retryKeyring);
        return connectView;
    }
    }
    return new QWidget(this);
}

void RootView::updateKeyringScreen()
{
    auto *connectView = qobject_cast<ConnectView *>(m_screenWidget.data());
    if (!connectView)
        return;
    if (const auto failure = KeychainService::loadFailure(); failure && !KeychainService::isBootstrapping())
        connectView->showKeyringFailure(*failure);
    else
        connectView->showWaitingForKeyring();
}

void RootView::updateBanner()
{
    const auto version = UpdateManager::shared().pendingUpdateVersion();
    if (m_banner) {
        m_layout->removeWidget(m_banner);
        m_banner->deleteLater();
        m_banner = nullptr;
    }
    if (version) {
        m_banner = new UpdateBannerView(*version, this);
        m_layout->insertWidget(0, m_banner);
    }
}

void RootView::applyTint()
{
    QPalette pal = palette();
    const QColor primary = UserPreferencesService::shared().getPrimaryColor();
    pal.setColor(QPalette::Highlight, primary);
    pal.setColor(QPalette::Link, primary);
    setPalette(pal);
}
