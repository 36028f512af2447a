#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

#include <QDialog>
#include <QMainWindow>
#include <QWidget>

class HistorySettler;
class QAction;
class QMenu;
class QSystemTrayIcon;
class RootView;

// The application shell: the main window with its menus and shortcuts, the About sheet, the tray icon
// with its panel, larkspan:// URLs and messages from later launches, and the one-time automation start.
class LarkspanApp : public QObject
{
    Q_OBJECT
public:
    static inline const QString focusSearchField = QStringLiteral("com.larkspan.focusSearch");
    static inline const QString openSettingsFromMenuBar = QStringLiteral("com.larkspan.openSettings");
    static inline const QString showMenuBarKey = QStringLiteral("com.larkspan.preferences.showMenuBar");
    static inline const QString pollingEnabledKey = QStringLiteral("com.larkspan.automation.pollingEnabled");

    explicit LarkspanApp(QObject *parent = nullptr);
    ~LarkspanApp() override;

    // Shows the main window (and the tray icon when there is a tray), then handles `argument` like a
    // message from a later launch: a URL is handled, anything else is ignored.
    void start(const QString &argument = {});

    // Runs the automation rule named by larkspan://automate?rule=<id>; anything else is ignored silently.
    void handleIncomingURL(const QUrl &url);
    // The rule id such a URL names, or nothing.
    static std::optional<QString> automationRuleId(const QUrl &url);
    // A later launch's argument: empty raises the window, otherwise it is taken as a URL.
    void handleInstanceMessage(const QString &message);
    // Brings the main window to the front, restoring it if minimised, creating it if needed.
    void openMainWindow();
    // The automation monitor's start, once per process.
    static void startAutomationOnce();
    // What the app does first when it quits (on aboutToQuit): nothing more is sent and every wait ends;
    // the waiters resume inside this call, since no event loop runs after it.
    static void endWaitsAtQuit();

    QMainWindow *mainWindow() const { return m_mainWindow; }
    RootView *rootView() const;
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    HistorySettler *historySettler() const { return m_historySettler; }
    QWidget *trayPanel() const { return m_trayPanel; }
    bool isMenuBarExtraInserted() const { return m_isMenuBarExtraInserted; }

    // Shows the tray panel near the tray icon (or the mouse pointer when the tray gives no place).
    void showTrayPanel();

private:
    void createMainWindow();
    void buildMenus();
    void updateTray();
    void applyTaskbarPolicy(bool showInTaskbar);
    void onShowAboutWindowChanged(bool show);
    void openSettingsFromTray();
    bool hasTray() const;

    QPointer<QMainWindow> m_mainWindow;
    QPointer<QDialog> m_aboutSheet;
    HistorySettler *m_historySettler = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_trayMenu = nullptr;
    QPointer<QWidget> m_trayPanel;
    QAction *m_checkForUpdates = nullptr;
    bool m_isMenuBarExtraInserted = true;
    bool m_showInTaskbar = true;
};
