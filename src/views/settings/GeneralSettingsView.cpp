/*
 * Holds the switches for tray icon, taskbar icon and launch at login, plus buttons for onboarding
 * and for clearing the DNS history. The two icon switches are tied by one rule, that the app must
 * stay reachable, which acceptsVisibilityChange() decides and both setters consult. Their state is
 * mirrored in m_showMenuBar and m_showDock, loaded whenever the page is shown. The login switch
 * instead mirrors LaunchAtLoginService and is redrawn from its state.
 */
#include "views/settings/GeneralSettingsView.h"

#include "config/DesignSystem.h"
#include "platform/Defaults.h"
#include "platform/NotificationCenter.h"
#include "services/DNSHistoryService.h"
#include "services/LaunchAtLoginService.h"
#include "services/UserPreferencesService.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/KitLabel.h"
#include "views/components/RoundedPanel.h"
#include "views/components/SecondaryButton.h"
#include "views/components/SectionHeader.h"
#include "views/components/ServerText.h"
#include "views/components/SettingsPageHeader.h"
#include "views/components/SymbolView.h"
#include "views/settings/SettingsKit.h"
#include "views/shell/RootView.h"
#include "views/zone/RecordSwitch.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

using C = DesignSystem::Color;

namespace {

// Unset means that the system is asked. Once set, the value holds for the whole process until it
// is set to nullopt again.
std::optional<bool> trayOverride;

RecordSwitch *toggle(const QString &name, QWidget *parent = nullptr)
{
    auto *s = new RecordSwitch(UserPreferencesService::shared().getPrimaryColor(), parent);
    s->setObjectName(name);
    s->setCheckable(true);
    s->setFocusPolicy(Qt::StrongFocus);
    return s;
}

// Hands out the card's row layout through rows, which must not be null. The optional outer gives
// the column around the card, for content that belongs below it.
QWidget *group(const QString &title, QWidget *parent, QVBoxLayout **rows, QVBoxLayout **outer = nullptr)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(sectionHeader(title, box));
    auto *card = SettingsKit::card(box);
    column->addWidget(card);
    *rows = static_cast<QVBoxLayout *>(card->layout());
    if (outer)
        *outer = column;
    return box;
}

} // namespace

// Showing an icon is accepted without further checks. Hiding one is accepted if the other still
// gives a way in: the tray icon may go while the taskbar icon is shown, and the taskbar icon may
// go if the tray icon is on and the desktop really has a tray.
bool GeneralSettingsView::acceptsVisibilityChange(Icon icon, bool newValue, bool showMenuBar, bool showDock,
                                                  bool trayAvailable)
{
    if (newValue)
        return true;
    if (icon == Icon::systemTray)
        return showDock;
    // A tray icon that is switched on but has no tray to sit in is no way back, so without a tray
    // the taskbar icon stays whatever showMenuBar says.
    return showMenuBar && trayAvailable;
}

void GeneralSettingsView::setTrayAvailableForTesting(std::optional<bool> available)
{
    trayOverride = available;
}

bool GeneralSettingsView::trayAvailable()
{
    // The argument of value_or() is evaluated first, so the system is queried even if an override
    // is set.
    return trayOverride.value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

GeneralSettingsView::GeneralSettingsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("generalSettings"));
    QVBoxLayout *column = SettingsKit::scrollColumn(this);
    QWidget *content = column->parentWidget();
    column->addWidget(settingsPageHeader(QStringLiteral("gearshape.fill"), C::gray, QStringLiteral("General"),
                                         QStringLiteral("Configure how Larkspan appears on this computer"), content));
    column->addWidget(new SettingsKit::Divider(content));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 20, 24, 20);
    body->setSpacing(20);

    // App Visibility
    QVBoxLayout *rows = nullptr;
    QVBoxLayout *outer = nullptr;
    body->addWidget(group(QStringLiteral("App Visibility"), content, &rows, &outer));
    QWidget *card = rows->parentWidget();
    m_menuBarToggle = toggle(QStringLiteral("showMenuBarToggle"));
    rows->addWidget(SettingsKit::row(QStringLiteral("Show System Tray Icon"),
                                     QStringLiteral("Quick access from the system tray without opening the main window."),
                                     m_menuBarToggle, card));
    rows->addWidget(new SettingsKit::Divider(card, 16));
    m_dockToggle = toggle(QStringLiteral("showDockToggle"));
    rows->addWidget(SettingsKit::row(QStringLiteral("Show Taskbar Icon"),
                                     QStringLiteral("Show Larkspan in the taskbar. Disable to run as a pure system tray app."),
                                     m_dockToggle, card));
    rows->addWidget(new SettingsKit::Divider(card, 16));
    m_loginToggle = toggle(QStringLiteral("launchAtLoginToggle"));
    QVBoxLayout *loginTexts = nullptr;
    rows->addWidget(SettingsKit::row(QStringLiteral("Launch at Login"),
                                     QStringLiteral("Start Larkspan automatically when you sign in, so automations pick "
                                                    "back up after a restart."),
                                     m_loginToggle, card, &loginTexts));
    // Created under the card, then moved into the row's text column, where it stands below the
    // description. syncLaunchAtLogin() decides whether this line and the error line below it are
    // visible.
    m_approval = SettingsKit::label(QStringLiteral("Approve Larkspan in System Settings → General → Login Items & "
                                                   "Extensions to finish turning this on."),
                                    11, QFont::DemiBold, C::orange, card);
    m_approval->setWrapping(true);
    loginTexts->addWidget(m_approval);
    m_loginError = SettingsKit::label({}, 11, QFont::Normal, C::red, card);
    m_loginError->setObjectName(QStringLiteral("launchAtLoginError"));
    m_loginError->setWrapping(true);
    loginTexts->addWidget(m_loginError);
    auto *note = new QHBoxLayout;
    note->setSpacing(4);
    note->addWidget(new SymbolView(QStringLiteral("info.circle"), 11, C::secondaryLabel, content));
    note->addWidget(SettingsKit::label(QStringLiteral("At least one of System Tray or Taskbar must remain visible."), 11,
                                       QFont::Normal, C::secondaryLabel, content),
                    1);
    // Goes into the outer column, so the note stands under the card and not as a row inside it.
    outer->addLayout(note);

    // Onboarding
    body->addWidget(group(QStringLiteral("Onboarding"), content, &rows));
    card = rows->parentWidget();
    auto *launch = new SecondaryButton(QStringLiteral("Launch"));
    launch->setObjectName(QStringLiteral("launchOnboarding"));
    launch->setSymbol(QStringLiteral("play.circle.fill"));
    // The request goes out as a notification, so this page needs no pointer to the root view.
    connect(launch, &QAbstractButton::clicked, this,
            [] { NotificationCenter::shared().post(RootView::showOnboardingAgain); });
    rows->addWidget(SettingsKit::row(QStringLiteral("Launch Onboarding"),
                                     QStringLiteral("Re-open the first-launch welcome screen."), launch, card));

    // DNS History
    body->addWidget(group(QStringLiteral("DNS History"), content, &rows));
    card = rows->parentWidget();
    auto *clear = new SecondaryButton(QStringLiteral("Clear History"));
    clear->setObjectName(QStringLiteral("clearHistory"));
    // The style sheet holds the red as fixed text, so it must be written again for a changed
    // appearance to reach the button.
    followAppearance(clear, [clear] { clear->setStyleSheet(QStringLiteral("color: %1;").arg(DesignSystem::color(C::red).name())); });
    // The zero timer lets the click handler return before the history is cleared. Its context
    // object is the service, so the clearing does not depend on this page still existing.
    connect(clear, &QAbstractButton::clicked, this, [] {
        // The automation run log is a separate store and stays.
        QTimer::singleShot(0, &DNSHistoryService::shared(), [] { DNSHistoryService::shared().clearHistory(); });
    });
    rows->addWidget(SettingsKit::row(QStringLiteral("Clear All History"),
                                     QStringLiteral("Permanently delete all recorded DNS change events."), clear, card));

    column->addLayout(body);
    column->addStretch(1);

    // toggled also fires for setChecked() from code, so other places that set these two switches
    // block their signals first.
    connect(m_menuBarToggle, &QAbstractButton::toggled, this, &GeneralSettingsView::setShowMenuBar);
    connect(m_dockToggle, &QAbstractButton::toggled, this, &GeneralSettingsView::setShowDock);
    // clicked comes from the user and not from setChecked(), so showing the service's state never
    // asks the service to change it.
    connect(m_loginToggle, &QAbstractButton::clicked, this,
            [](bool on) { LaunchAtLoginService::shared().setEnabled(on); });
    connect(&LaunchAtLoginService::shared(), &LaunchAtLoginService::changed, this, &GeneralSettingsView::syncLaunchAtLogin);
    syncLaunchAtLogin();
}

// Reloads the page from the preferences each time it is shown; until the first time, both icon
// switches are unchecked and their mirrors are not yet loaded from the preferences.
void GeneralSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    auto &prefs = UserPreferencesService::shared();
    m_showMenuBar = prefs.showMenuBarIcon();
    m_showDock = prefs.showDockIcon();
    // Without the blockers, setChecked() would run the setters and write back the values just
    // read.
    const QSignalBlocker a(m_menuBarToggle), b(m_dockToggle);
    m_menuBarToggle->setChecked(m_showMenuBar);
    m_dockToggle->setChecked(m_showDock);
    // The explicit sync afterwards updates the page even if the refresh sends no changed signal.
    LaunchAtLoginService::shared().refresh();
    syncLaunchAtLogin();
}

// Handles a change of the tray switch. With both icons on, hiding the tray icon is accepted and
// m_showMenuBar becomes false; hiding the taskbar icon next is then refused, because setShowDock()
// reads that field.
void GeneralSettingsView::setShowMenuBar(bool value)
{
    if (!acceptsVisibilityChange(Icon::systemTray, value, m_showMenuBar, m_showDock, trayAvailable())) {
        // The switch has already moved when its signal arrives, so it is put back on. The blocker
        // keeps this from entering the setter a second time.
        const QSignalBlocker block(m_menuBarToggle);
        m_menuBarToggle->setChecked(true);
        cannotHideBoth();
        return;
    }
    m_showMenuBar = value;
    // The two agree if the switch itself made the call. They differ when the method is called
    // directly, and then the switch has to follow.
    if (m_menuBarToggle->isChecked() != value) {
        const QSignalBlocker block(m_menuBarToggle);
        m_menuBarToggle->setChecked(value);
    }
    UserPreferencesService::shared().setShowMenuBarIcon(value);
    // The value goes both to the service and, under its key, to the defaults store. showEvent()
    // reads it back from the service.
    Defaults::shared().setValue(UserPreferencesService::showMenuBarKey, value);
}

// The counterpart for the taskbar icon, with the same refusal path. It can also be refused while
// the tray switch is on, namely if no tray is available.
void GeneralSettingsView::setShowDock(bool value)
{
    if (!acceptsVisibilityChange(Icon::taskbar, value, m_showMenuBar, m_showDock, trayAvailable())) {
        const QSignalBlocker block(m_dockToggle);
        m_dockToggle->setChecked(true);
        cannotHideBoth();
        return;
    }
    m_showDock = value;
    if (m_dockToggle->isChecked() != value) {
        const QSignalBlocker block(m_dockToggle);
        m_dockToggle->setChecked(value);
    }
    UserPreferencesService::shared().saveShowDock(value);
}

void GeneralSettingsView::cannotHideBoth()
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Cannot Hide Both"),
                                QStringLiteral("At least one of the system tray icon or taskbar icon must remain visible "
                                               "so you can access Larkspan."),
                                QMessageBox::NoButton, window());
    // The reject role lets Escape close the box as well. It frees itself on closing, and open()
    // does not wait for the answer.
    box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

// Redraws the login row from the service, which owns the state; nothing is cached here. It serves
// the constructor, showEvent() and the service's changed signal.
void GeneralSettingsView::syncLaunchAtLogin()
{
    const auto &service = LaunchAtLoginService::shared();
    const auto state = service.state();
    const QSignalBlocker block(m_loginToggle);
    // A start still waiting for approval counts as on, because the user has already asked for it;
    // the orange line then tells what is left to do.
    m_loginToggle->setChecked(state == LaunchAtLoginService::State::enabled
                              || state == LaunchAtLoginService::State::requiresApproval);
    m_approval->setVisible(state == LaunchAtLoginService::State::requiresApproval);
    // Without an error the text is emptied and the line hidden, so an old message does not linger
    // after a later success.
    setServerText(m_loginError, service.lastErrorMessage().value_or(QString()));
    m_loginError->setVisible(service.lastErrorMessage().has_value());
}
