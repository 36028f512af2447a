#include "journeys/Journey.h"

#include "platform/MemorySecretStore.h"
#include "services/KeychainService.h"
#include "services/LaunchAtLoginService.h"
#include "views/settings/SettingsView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Points the autostart folder at a private directory for the length of a test.
class PrivateConfigHome
{
public:
    PrivateConfigHome() : m_old(qgetenv("XDG_CONFIG_HOME")) { qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8()); }
    ~PrivateConfigHome()
    {
        if (m_old.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_old);
    }
    QString entry() const { return m_dir.path() + QStringLiteral("/autostart/larkspan.desktop"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

} // namespace

// Signed out, the way back in is the connect screen's setup: a new token on the API-key page brings the
// main screen back, and only that token is used from then on.
TEST_F(Journey, ANewTokenAfterLogoutLeadsBackToTheMainScreen)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme Holdings"), QStringLiteral("acc-acme"));
    launch();
    waitFor(QStringLiteral("domainsList"));
    settle();

    clickButton(QStringLiteral("Logout"));
    waitFor(QStringLiteral("connect"));
    // Signing out may bring the sheet up by itself; the road under test is the connect screen's own control.
    if (auto *sheet = shown(QStringLiteral("settings"))) {
        QTest::keyClick(sheet, Qt::Key_Escape);
        waitUntil([&] { return shown(QStringLiteral("settings")) == nullptr; }, QStringLiteral("the sheet to close"));
    }
    clickButton(QStringLiteral("Open Setup"));
    waitFor(QStringLiteral("apiKeySettings"));
    waitForText(QStringLiteral("Connect your Cloudflare account"));
    EXPECT_FALSE(isTextShown(QStringLiteral("API token active")));

    const QString newToken = QStringLiteral("journey-new-token-9876543210");
    const int before = mark();
    typeInto(QStringLiteral("apiTokenField"), newToken);
    clickButton(QStringLiteral("Save & Verify Token"));
    waitFor(QStringLiteral("domainsList"));
    waitUntil([&] { return shown(QStringLiteral("apiKeySettings")) == nullptr; }, QStringLiteral("the sheet to close"));
    settle();

    EXPECT_EQ(keyring->get(QString::fromLatin1(KeychainService::serviceName),
                           QString::fromLatin1(KeychainService::accountName)),
              newToken.toUtf8());
    const auto verified = sent("GET", QStringLiteral("^/user/tokens/verify$"));
    ASSERT_FALSE(verified.isEmpty());
    EXPECT_EQ(bearer(verified.last()), newToken);
    for (const Request &request : sentSince(before))
        EXPECT_EQ(bearer(request), newToken) << request.requestLine.toStdString();
}

// The main screen's Settings command opens the sheet; every row of its sidebar shows its page, and
// Escape closes it.
TEST_F(Journey, EverySettingsPageOpensFromTheSidebar)
{
    signedIn();
    launch();
    waitFor(QStringLiteral("domainsList"));
    clickButton(QStringLiteral("Settings"));
    auto *sheet = waitFor<SettingsView>(QStringLiteral("settings"));
    EXPECT_EQ(sheet->currentTab(), SettingsTab::general);

    const struct
    {
        QString row;
        QString page;
        QString text;
    } pages[] = {
        {QStringLiteral("API Key"), QStringLiteral("apiKeySettings"), QStringLiteral("API token active")},
        {QStringLiteral("API Usage"), QStringLiteral("apiUsageSettings"), QStringLiteral("Cloudflare API rate limit for this account")},
        {QStringLiteral("General"), QStringLiteral("generalSettings"), QStringLiteral("Launch at Login")},
        {QStringLiteral("Appearance"), QStringLiteral("appearanceSettings"), QStringLiteral("Tint Color")},
        {QStringLiteral("Hotkeys"), QString(), QStringLiteral("Keyboard shortcuts active in Larkspan")},
        {QStringLiteral("Updates"), QStringLiteral("updateSettings"), QStringLiteral("Updates come from your system's package manager.")},
        {QStringLiteral("About"), QStringLiteral("aboutSettings"), QStringLiteral("Privacy Policy")},
    };
    for (const auto &p : pages) {
        click(waitForButton(p.row));
        if (!p.page.isEmpty())
            waitFor(p.page);
        waitForText(p.text);
    }
    // Without a feed the check cannot start.
    click(waitForButton(QStringLiteral("Updates")));
    auto *check = waitFor<QAbstractButton>(QStringLiteral("checkForUpdates"));
    EXPECT_FALSE(check->isEnabled());

    QTest::keyClick(sheet, Qt::Key_Escape, Qt::ShiftModifier);
    waitUntil([&] { return shown(QStringLiteral("settings")) == nullptr; }, QStringLiteral("the sheet to close"));
    waitFor(QStringLiteral("domainsList"));
}

// Launch at login on and off: the autostart entry appears and goes.
TEST_F(Journey, LaunchAtLoginWritesAndRemovesTheAutostartEntry)
{
    PrivateConfigHome home;
    signedIn();
    launch();
    waitFor(QStringLiteral("domainsList"));
    clickButton(QStringLiteral("Settings"));
    waitFor<SettingsView>(QStringLiteral("settings"));
    click(waitForButton(QStringLiteral("General")));
    auto *toggle = waitFor<QAbstractButton>(QStringLiteral("launchAtLoginToggle"));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(QFileInfo::exists(home.entry()));

    click(toggle);
    waitUntil([&] { return QFileInfo::exists(home.entry()); }, QStringLiteral("the autostart entry"));
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(LaunchAtLoginService::shared().state(), LaunchAtLoginService::State::enabled);

    click(toggle);
    waitUntil([&] { return !QFileInfo::exists(home.entry()); }, QStringLiteral("the autostart entry to go"));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(isTextShown(QStringLiteral("Couldn't")));
}

// The keys the Hotkeys page lists for the app: Ctrl+, opens Settings (also from the File menu's
// "Settings…"), Ctrl+W closes Settings and any open sheet.
TEST_F(Journey, CtrlCommaOpensSettingsAndCtrlWClosesSettingsAndSheets)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    fake.addZones(2, account, QStringLiteral("shop"));
    launch();
    openSection(QStringLiteral("Sites/Zones"));
    waitFor(QStringLiteral("zonesList"));
    settle();

    auto *menuItem = window()->findChild<QAction *>(QStringLiteral("openSettingsAction"));
    ASSERT_TRUE(menuItem);
    EXPECT_EQ(menuItem->text(), QStringLiteral("Settings…"));
    EXPECT_EQ(menuItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));

    window()->activateWindow();
    QTest::keyClick(static_cast<QWidget *>(window()), Qt::Key_Comma, Qt::ControlModifier);
    QWidget *settings = waitFor(QStringLiteral("settings"));
    waitUntil([&] { return QApplication::activeWindow() == settings; }, QStringLiteral("Settings to be active"));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : settings, Qt::Key_W, Qt::ControlModifier);
    waitUntil([&] { return shown(QStringLiteral("settings")) == nullptr; }, QStringLiteral("Settings to close"));

    clickButton(QStringLiteral("Add New Site"));
    QDialog *sheet = waitForDialog(QStringLiteral("Add New Site"));
    waitUntil([&] { return QApplication::activeWindow() == sheet; }, QStringLiteral("the sheet to be active"));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_W, Qt::ControlModifier);
    waitUntil([&] { return shownDialog(QStringLiteral("Add New Site")) == nullptr; }, QStringLiteral("the sheet to close"));
    EXPECT_TRUE(sent("POST", QStringLiteral("/zones")).isEmpty());
}

// Ctrl+Q quits while a sheet is open: the sheet is modal and blocks the menu's own shortcut.
TEST_F(Journey, QuitKeyWorksWhileASheetIsOpen)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme Holdings"), QStringLiteral("acc-acme"));
    launch();
    waitFor(QStringLiteral("domainsList"));
    settle();
    auto *quit = window()->findChild<QAction *>(QStringLiteral("quitAction"));
    ASSERT_TRUE(quit);
    // Counted here instead of quitting the test's own application.
    QObject::disconnect(quit, &QAction::triggered, qApp, nullptr);
    int quits = 0;
    QObject::connect(quit, &QAction::triggered, quit, [&] { ++quits; });
    // The desktop's key scheme gives Quit its keys; the offscreen platform has none.
    if (quit->shortcut().isEmpty())
        quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    window()->findChild<QAction *>(QStringLiteral("openSettingsAction"))->trigger();
    QWidget *sheet = waitFor(QStringLiteral("settings"));
    ASSERT_TRUE(QApplication::activeModalWidget());
    QWidget *focused = QApplication::focusWidget() ? QApplication::focusWidget() : sheet;
    QTest::keySequence(focused, quit->shortcut());
    EXPECT_EQ(quits, 1);
    // Other keys still reach the sheet.
    QTest::keyClick(sheet, Qt::Key_Escape);
    waitUntil([&] { return shown(QStringLiteral("settings")) == nullptr; }, QStringLiteral("the sheet to close"));
    EXPECT_EQ(quits, 1);
}

// Ctrl+Q quits while a popup menu is open (the sidebar's account menu, as an account screen's "Choose Account…"
// opens it): the menu takes every key while it is open.
TEST_F(Journey, QuitKeyWorksWhileAPopupMenuIsOpen)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme Holdings"), QStringLiteral("acc-acme"));
    fake.addAccount(QStringLiteral("Bravo Works"), QStringLiteral("acc-bravo"));
    launch();
    waitFor(QStringLiteral("domainsList"));
    settle();
    auto *quit = window()->findChild<QAction *>(QStringLiteral("quitAction"));
    ASSERT_TRUE(quit);
    // Counted here instead of quitting the test's own application.
    QObject::disconnect(quit, &QAction::triggered, qApp, nullptr);
    int quits = 0;
    QObject::connect(quit, &QAction::triggered, quit, [&] { ++quits; });
    if (quit->shortcut().isEmpty())
        quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    openAccountMenu();
    QTest::keySequence(QApplication::activePopupWidget(), quit->shortcut());
    EXPECT_EQ(quits, 1);
    // Other keys still reach the menu.
    ASSERT_TRUE(QApplication::activePopupWidget());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    waitUntil([] { return QApplication::activePopupWidget() == nullptr; }, QStringLiteral("the menu to close"));
    EXPECT_EQ(quits, 1);
}
