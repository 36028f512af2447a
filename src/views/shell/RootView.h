#pragma once

#include "views/settings/SettingsView.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class AuthViewModel;
class OnboardingState;
class QVBoxLayout;
class QStackedLayout;

// The content of the main window: onboarding until it has been completed, the main screen while signed
// in, otherwise the connect screen. Around it: the start-up read of the token store, the settings sheet,
// the update banner, and the notifications that reopen settings or onboarding.
class RootView : public QWidget
{
    Q_OBJECT
public:
    // keyring: the connect screen while the keyring is read, or telling why it could not be read.
    enum class Screen { onboarding, main, connect, keyring };

    static inline const QString showOnboardingAgain = QStringLiteral("com.larkspan.showOnboarding");
    static inline const QString openSettingsFromMenuBar = QStringLiteral("com.larkspan.openSettings");
    static inline const QString hasCompletedOnboardingKey = QStringLiteral("hasCompletedOnboarding");

    explicit RootView(QWidget *parent = nullptr);
    ~RootView() override;

    // First match wins: onboarding, then the main screen when signed in, else the connect screen.
    static Screen chooseScreen(bool showOnboarding, bool isAuthenticated);
    // The tab the settings sheet opens at: the chosen one, else general when signed in, else apiKey.
    static SettingsTab settingsTabToOpen(std::optional<SettingsTab> chosen, bool isAuthenticated);

    Screen currentScreen() const { return m_screen; }
    QWidget *currentScreenWidget() const { return m_screenWidget; }
    const std::shared_ptr<AuthViewModel> &authViewModel() const { return m_authViewModel; }
    const std::shared_ptr<OnboardingState> &onboardingState() const { return m_onboardingState; }
    bool showOnboarding() const { return m_showOnboarding; }
    bool showSettings() const { return m_showSettings; }
    std::optional<SettingsTab> settingsTab() const { return m_settingsTab; }
    SettingsView *settingsSheet() const { return m_settingsSheet; }
    QWidget *banner() const { return m_banner; }

    void setShowOnboarding(bool show);
    void setShowSettings(bool show);
    // "Open Setup": the settings sheet at the API-key page.
    void openSetup();
    // What the onboarding's completion runs.
    void completeOnboarding();

    // Runs the start-up task now instead of at first showing (tests).
    void startUp();
    // Reads the keyring again after it could not be read.
    void retryKeyring();

signals:
    void screenChanged(RootView::Screen screen);
    void startUpFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateScreen();
    void updateKeyringScreen();
    QWidget *makeScreen(Screen screen);
    void updateBanner();
    void applyTint();
    void onAuthenticationChanged(bool isAuthenticated);
    void onNotification(const QString &name);

    std::shared_ptr<AuthViewModel> m_authViewModel;
    std::shared_ptr<OnboardingState> m_onboardingState;
    bool m_showOnboarding = true;
    bool m_showSettings = false;
    std::optional<SettingsTab> m_settingsTab;
    bool m_startedUp = false;
    bool m_startUpScheduled = false;

    Screen m_screen = Screen::connect;
    bool m_hasScreen = false;
    QVBoxLayout *m_layout = nullptr;
    QStackedLayout *m_stack = nullptr;
    QPointer<QWidget> m_screenWidget;
    QPointer<QWidget> m_banner;
    QPointer<SettingsView> m_settingsSheet;
};
