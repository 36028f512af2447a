#include "app/LarkspanApp.h"

#include "app/AboutWindowManager.h"
#include "app/MenuBarKeys.h"
#include "models/FieldLimits.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ListingNotes.h"
#include "networking/RequestBudget.h"
#include "platform/Defaults.h"
#include "platform/HttpSession.h"
#include "platform/LocalFiles.h"
#include "platform/NotificationCenter.h"
#include "platform/Symbols.h"
#include "services/AutomationLogService.h"
#include "services/AutomationMonitor.h"
#include "services/AutomationService.h"
#include "services/DNSHistoryService.h"
#include "services/HistorySettler.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "services/UserPreferencesService.h"
#include "services/ZonesCacheService.h"
#include "updates/UpdateManager.h"
#include "viewmodels/RateLimitWait.h"
#include "viewmodels/WorkersViewModel.h"
#include "views/components/AfterFirstFrame.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/KeyboardFocusRing.h"
#include "views/components/FocusReturn.h"
#include "views/components/GestureGuard.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalSheet.h"
#include "views/shell/MenuBarView.h"
#include "views/shell/RootView.h"
#include "views/shell/WindowFit.h"
#include "views/updates/AboutView.h"

#include <QAction>
#include <QApplication>
#include <QScrollArea>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// A sheet or a file dialog is modal, and a popup menu takes every key while it is open: either blocks the
// menu's shortcuts, so the Quit key reaches the focused widget or the popup unhandled. Taken there, it quits as
// the menu would, whatever is open.
class QuitKeyFromModal : public QObject
{
public:
    explicit QuitKeyFromModal(QAction *quit) : QObject(quit), m_quit(quit) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
            (!QApplication::activeModalWidget() && !QApplication::activePopupWidget()))
            return false;
        const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
        const QList<QKeySequence> quitKeys = m_quit->shortcuts();
        if (std::none_of(quitKeys.cbegin(), quitKeys.cend(), [&](const QKeySequence &keys) {
                return pressed.matches(keys) == QKeySequence::ExactMatch;
            }))
            return false;
        m_quit->trigger();
        return true;
    }

private:
    QAction *m_quit;
};

// Only for the end-to-end tests: when LARKSPAN_TEST_LOG names a file, a line per received URL trigger.
void testLog(const QString &line)
{
    const QString path = qEnvironmentVariable("LARKSPAN_TEST_LOG");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write(line.toUtf8() + '\n');
}

// The main window hides instead of closing while the tray keeps the app reachable.
class MainWindow : public QMainWindow
{
public:
    explicit MainWindow(std::function<bool()> keepRunning) : m_keepRunning(std::move(keepRunning)) {}

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (m_keepRunning && m_keepRunning()) {
            hide();
            event->ignore();
            return;
        }
        QMainWindow::closeEvent(event);
        QApplication::quit();
    }

private:
    std::function<bool()> m_keepRunning;
};

struct Shortcut
{
    const char *title;
    QKeySequence keys;
    const char *notification;
};

} // namespace

LarkspanApp::LarkspanApp(QObject *parent) : QObject(parent)
{
    KeyboardFocusRing::install();
    GestureGuard::install();
    FocusReturn::install();
    // Created in this order, each once per process.
    auto &preferences = UserPreferencesService::shared();
    AboutWindowManager::shared();
    DNSHistoryService::shared();
    // History's waiting entries are settled by reads of their zones while the app runs; it stops at quit.
    m_historySettler = new HistorySettler(this);
    UpdateManager::shared();
    // A settings change (the DNS history included) that could not be written stays on screen; say so.
    connect(&Defaults::shared(), &Defaults::writeFailed, this,
            [](const QString &message) { StatusBarService::shared().show(message, StatusBarType::error, 4.0); });
    // A listing that left out an item whose name or value is past the API's limit says so in one line.
    ListingNotes::setHandler([](int leftOut) {
        StatusBarService::shared().show(FieldLimits::leftOutText(leftOut), StatusBarType::warning, 4.0);
    });
    // So is a run that could not be written to the run log.
    connect(&AutomationLogService::shared(), &AutomationLogService::saveFailed, this,
            [](const QString &message) { StatusBarService::shared().show(message, StatusBarType::error, 4.0); });
    // The updater's results ("up to date", "available", a failed check) reach the user here.
    connect(UpdateManager::shared().updater(), &SoftwareUpdater::messageForUser, this,
            [this](const QString &title, const QString &text) {
                auto *box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, m_mainWindow);
                box->setTextFormat(Qt::PlainText); // a failed check's text comes from the feed's server
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->setWindowModality(m_mainWindow ? Qt::WindowModal : Qt::ApplicationModal);
                box->open();
            });

    m_isMenuBarExtraInserted = Defaults::shared().boolValue(showMenuBarKey, true);
    m_showInTaskbar = preferences.showDockIcon();

    connect(&preferences, &UserPreferencesService::showMenuBarIconChanged, this, [this] {
        m_isMenuBarExtraInserted = UserPreferencesService::shared().showMenuBarIcon();
        updateTray();
    });
    connect(&preferences, &UserPreferencesService::dockPolicyApplied, this, &LarkspanApp::applyTaskbarPolicy);
    // Widgets under a style sheet keep the palette they were polished with; polished again they follow.
    connect(&preferences, &UserPreferencesService::appearanceApplied, this, [] { reapplyStyleSheets(); });
    connect(&AboutWindowManager::shared(), &AboutWindowManager::showAboutWindowChanged, this,
            &LarkspanApp::onShowAboutWindowChanged);
    // A read waiting for the rate limit says so; at quit every such wait ends.
    auto *readWaits = new ReadWaitNotice(this);
    connect(&CloudflareAPIClient::rateLimitNotifier(), &RateLimitNotifier::readWaiting, readWaits,
            &ReadWaitNotice::waitStarted);
    connect(&CloudflareAPIClient::rateLimitNotifier(), &RateLimitNotifier::readWaitEnded, readWaits,
            &ReadWaitNotice::waitEnded);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &LarkspanApp::endWaitsAtQuit);
}

void LarkspanApp::endWaitsAtQuit()
{
    // A tail the app started ends on the server: its deletion goes out first, and again after short waits
    // while it fails (a proxy restarting), for at most the quit's bound.
    WorkersViewModel::endTailsAtQuit();
    // What resumes now may fail, but not go out.
    HttpSession::stopSending();
    RequestBudget::shared().endWaits();
    KeychainService::endWaits();
}

LarkspanApp::~LarkspanApp()
{
    delete m_trayPanel.data();
    delete m_aboutSheet.data();
    delete m_mainWindow.data();
    delete m_trayMenu;
}

void LarkspanApp::start(const QString &argument)
{
    // A write killed half-way leaves its temporary beside the file; this copy is now the only writer.
    const QString data = LocalFiles::appDataDir();
    for (const QString &path : {data + QLatin1Char('/') + AutomationService::rulesFileName,
                                data + QLatin1Char('/') + AutomationLogService::logsFileName, Defaults::shared().fileName(),
                                ZonesCacheService::shared().filePath(), LocalFiles::writesInProgressFile()})
        LocalFiles::removeStaleTemporaries(path);
    // The same beside the user's files (exports, downloads, the autostart entry): those the record names.
    LocalFiles::removeLeftTemporaries();
    updateTray();
    openMainWindow();
    if (!argument.isEmpty())
        handleInstanceMessage(argument);
}

bool LarkspanApp::hasTray() const
{
    return m_tray && m_tray->isVisible();
}

RootView *LarkspanApp::rootView() const
{
    return m_mainWindow ? m_mainWindow->findChild<RootView *>() : nullptr;
}

// ---- window ----

void LarkspanApp::createMainWindow()
{
    auto *window = new MainWindow([this] { return hasTray(); });
    window->setObjectName(QStringLiteral("main"));
    window->setWindowTitle(QStringLiteral("Larkspan"));
    window->setCentralWidget(WindowFit::scrollingWhenSmall(new RootView));
    m_mainWindow = window;
    buildMenus();
    WindowFit::fit(window, QSize(1000, 700));
    if (!m_showInTaskbar && hasTray())
        window->setWindowFlag(Qt::Tool, true);
}

void LarkspanApp::buildMenus()
{
    QMenuBar *bar = m_mainWindow->menuBar();
    MenuBarKeys::install(bar);

    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    QAction *settings = file->addAction(QStringLiteral("Settings…"));
    settings->setObjectName(QStringLiteral("openSettingsAction"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settings, &QAction::triggered, this, [] { NotificationCenter::shared().post(openSettingsFromMenuBar); });
    file->addSeparator();
    QAction *quit = file->addAction(QStringLiteral("Quit Larkspan"));
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, qApp, &QApplication::quit);
    qApp->installEventFilter(new QuitKeyFromModal(quit));

    QMenu *view = bar->addMenu(QStringLiteral("&View"));
    const Shortcut navigation[] = {
        {"Dashboard", QKeySequence(Qt::CTRL | Qt::Key_1), "com.larkspan.shortcut.nav.dashboard"},
        {"Sites / Zones", QKeySequence(Qt::CTRL | Qt::Key_2), "com.larkspan.shortcut.nav.sites"},
        {"Sub Domains", QKeySequence(Qt::CTRL | Qt::Key_3), "com.larkspan.shortcut.nav.subdomain"},
        {"History", QKeySequence(Qt::CTRL | Qt::Key_4), "com.larkspan.shortcut.nav.history"},
        // Every other sidebar page, in the sidebar's order.
        {"Automation", QKeySequence(Qt::CTRL | Qt::Key_5), "com.larkspan.shortcut.nav.automation"},
        {"Workers KV", QKeySequence(Qt::CTRL | Qt::Key_6), "com.larkspan.shortcut.nav.kv"},
        {"R2 Storage", QKeySequence(Qt::CTRL | Qt::Key_7), "com.larkspan.shortcut.nav.r2"},
        {"Zero Trust Tunnels", QKeySequence(Qt::CTRL | Qt::Key_8), "com.larkspan.shortcut.nav.tunnels"},
        {"Workers", QKeySequence(Qt::CTRL | Qt::Key_9), "com.larkspan.shortcut.nav.workers"},
        {"Pages", QKeySequence(Qt::CTRL | Qt::Key_0), "com.larkspan.shortcut.nav.pages"},
    };
    const Shortcut tools[] = {
        {"Refresh", QKeySequence(Qt::CTRL | Qt::Key_R), "com.larkspan.shortcut.refresh"},
        {"Search", QKeySequence(Qt::CTRL | Qt::Key_F), "com.larkspan.shortcut.search"},
        {"Copy Zone ID", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), "com.larkspan.shortcut.copyZoneID"},
    };
    auto add = [this, view](const Shortcut &s) {
        QAction *action = view->addAction(QString::fromUtf8(s.title));
        action->setShortcut(s.keys);
        action->setObjectName(QString::fromLatin1(s.notification));
        const QString name = QString::fromLatin1(s.notification);
        connect(action, &QAction::triggered, this, [name] { NotificationCenter::shared().post(name); });
    };
    view->addSeparator();
    for (const auto &s : navigation)
        add(s);
    view->addSeparator();
    for (const auto &s : tools)
        add(s);

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    QAction *about = help->addAction(QStringLiteral("About Larkspan"));
    connect(about, &QAction::triggered, this, [] { AboutWindowManager::shared().setShowAboutWindow(true); });
    m_checkForUpdates = help->addAction(QStringLiteral("Check for Updates…"));
    m_checkForUpdates->setEnabled(UpdateManager::shared().canCheckForUpdates());
    connect(&UpdateManager::shared(), &UpdateManager::canCheckForUpdatesChanged, m_checkForUpdates,
            &QAction::setEnabled);
    connect(m_checkForUpdates, &QAction::triggered, this, [] {
        UpdateManager::shared().setPendingUpdateVersion(std::nullopt);
        UpdateManager::shared().checkForUpdates();
    });
}

void LarkspanApp::openMainWindow()
{
    const bool created = !m_mainWindow;
    if (created)
        createMainWindow();
    QMainWindow *window = m_mainWindow;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
    if (created) {
        // Rendering the icon at every size a window manager may want takes longer than the first frame.
        afterFirstFrame(window, [window] { window->setWindowIcon(QIcon(QStringLiteral(":/larkspan/icons/larkspan.svg"))); });
        startAutomationOnce();
        m_historySettler->start();
        // A signed-in start sends its first request as soon as the keyring answers: have the connection
        // ready by then. Nothing is contacted for a user who has not connected yet.
        if (Defaults::shared().boolValue(KeychainService::tokenExistsKey, false))
            QTimer::singleShot(0, this, [] { CloudflareAPIClient::prepareConnection(); });
    }
}

void LarkspanApp::startAutomationOnce()
{
    AutomationMonitor::shared().startAll();
}

void LarkspanApp::applyTaskbarPolicy(bool showInTaskbar)
{
    m_showInTaskbar = showInTaskbar;
    if (!m_mainWindow)
        return;
    // Without a tray the taskbar entry is the only way back to a minimised window: keep it.
    const bool tool = !showInTaskbar && hasTray();
    if (m_mainWindow->windowFlags().testFlag(Qt::Tool) == tool)
        return;
    const bool visible = m_mainWindow->isVisible();
    m_mainWindow->setWindowFlag(Qt::Tool, tool);
    if (visible)
        m_mainWindow->show();
}

// ---- About ----

void LarkspanApp::onShowAboutWindowChanged(bool show)
{
    if (!show) {
        if (m_aboutSheet) {
            m_aboutSheet->disconnect(this);
            m_aboutSheet->close();
            m_aboutSheet->deleteLater();
        }
        return;
    }
    if (m_aboutSheet || !m_mainWindow)
        return;
    auto *sheet = new ModalSheet(m_mainWindow);
    sheet->setObjectName(QStringLiteral("about"));
    sheet->setWindowTitle(QStringLiteral("About Larkspan"));
    // AboutView carries its own strip, scrolling body and "Close" bar; Escape closes the sheet as well.
    auto *content = new AboutView(sheet);
    // The sheet's own layout sizes it to its content; this sheet keeps one size instead, less on a small screen.
    sheet->layout()->addWidget(content);
    sheet->setWantedSize(QSize(440, 580));
    connect(content, &AboutView::closeRequested, sheet, &QDialog::accept);
    connect(sheet, &QDialog::finished, this, [] { AboutWindowManager::shared().setShowAboutWindow(false); });
    m_aboutSheet = sheet;
    sheet->open();
}

// ---- URLs and later launches ----

std::optional<QString> LarkspanApp::automationRuleId(const QUrl &url)
{
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("larkspan"))
        return std::nullopt;
    if (url.host().toLower() != QLatin1String("automate"))
        return std::nullopt;
    if (!url.hasQuery())
        return std::nullopt;
    const QUrlQuery query(url);
    for (const auto &item : query.queryItems(QUrl::FullyDecoded)) {
        if (item.first == QLatin1String("rule")) {
            if (item.second.isEmpty())
                return std::nullopt;
            return item.second;
        }
    }
    return std::nullopt;
}

void LarkspanApp::handleIncomingURL(const QUrl &url)
{
    const auto ruleId = automationRuleId(url);
    if (!ruleId)
        return;
    testLog(QStringLiteral("url-trigger rule=%1").arg(*ruleId));
    AutomationMonitor::shared().handleURLTrigger(*ruleId);
}

void LarkspanApp::handleInstanceMessage(const QString &message)
{
    if (message.isEmpty()) {
        testLog(QStringLiteral("raise"));
        openMainWindow();
        return;
    }
    handleIncomingURL(QUrl(message, QUrl::StrictMode));
}

// ---- tray ----

void LarkspanApp::updateTray()
{
    const bool wanted = m_isMenuBarExtraInserted && QSystemTrayIcon::isSystemTrayAvailable();
    if (wanted && !m_tray) {
        m_tray = new QSystemTrayIcon(Symbols::icon(QStringLiteral("network")), this);
        m_tray->setToolTip(QStringLiteral("Larkspan"));
        m_trayMenu = new QMenu();
        connect(m_trayMenu->addAction(QStringLiteral("Open Larkspan")), &QAction::triggered, this,
                &LarkspanApp::openMainWindow);
        connect(m_trayMenu->addAction(QStringLiteral("Settings")), &QAction::triggered, this,
                &LarkspanApp::openSettingsFromTray);
        m_trayMenu->addSeparator();
        connect(m_trayMenu->addAction(QStringLiteral("Quit Larkspan")), &QAction::triggered, qApp,
                &QApplication::quit);
        m_tray->setContextMenu(m_trayMenu);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                showTrayPanel();
        });
    }
    if (m_tray)
        m_tray->setVisible(wanted);
    if (!wanted && m_trayPanel)
        m_trayPanel->hide();

    // With a tray, closing the main window leaves the app in the tray; without one, it quits.
    QApplication::setQuitOnLastWindowClosed(!hasTray());
    applyTaskbarPolicy(m_showInTaskbar);
    // Never leave the app with no way back: without a tray the main window must be on screen.
    if (!hasTray() && m_mainWindow && !m_mainWindow->isVisible())
        openMainWindow();
}

void LarkspanApp::openSettingsFromTray()
{
    if (m_trayPanel)
        m_trayPanel->hide();
    openMainWindow();
    NotificationCenter::shared().post(openSettingsFromMenuBar);
}

void LarkspanApp::showTrayPanel()
{
    if (!m_trayPanel) {
        auto *panel = new QFrame(nullptr, Qt::Popup);
        panel->setObjectName(QStringLiteral("trayPanel"));
        panel->setFrameShape(QFrame::StyledPanel);
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        QPointer<QFrame> guard(panel);
        auto hidePanel = [guard] {
            if (guard)
                guard->hide();
        };
        layout->addWidget(new MenuBarView(
            [this, hidePanel] {
                hidePanel();
                openMainWindow();
            },
            [this] { openSettingsFromTray(); }, {}, panel));
        m_trayPanel = panel;
    }
    if (m_trayPanel->isVisible()) {
        m_trayPanel->hide();
        return;
    }
    m_trayPanel->adjustSize();
    const QSize size = m_trayPanel->sizeHint();
    const QRect icon = m_tray ? m_tray->geometry() : QRect();
    const QPoint anchor = icon.isValid() && !icon.isEmpty() ? icon.center() : QCursor::pos();
    QScreen *screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(anchor, size);
    QPoint pos(anchor.x() - size.width() / 2, 0);
    // Below an icon in the top half of the screen, above one in the bottom half.
    if (anchor.y() < area.center().y())
        pos.setY((icon.isValid() && !icon.isEmpty() ? icon.bottom() : anchor.y()) + 4);
    else
        pos.setY((icon.isValid() && !icon.isEmpty() ? icon.top() : anchor.y()) - size.height() - 4);
    pos.setX(std::clamp(pos.x(), area.left(), std::max(area.left(), area.right() - size.width())));
    pos.setY(std::clamp(pos.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    m_trayPanel->move(pos);
    m_trayPanel->show();
    m_trayPanel->raise();
    m_trayPanel->activateWindow();
}
