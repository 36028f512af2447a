#pragma once

#include <QWidget>

#include <optional>

class KitLabel;
class QAbstractButton;

// The general page: tray and taskbar icons (never both hidden), launch at login, onboarding again,
// and clearing the DNS change history.
class GeneralSettingsView : public QWidget
{
    Q_OBJECT
public:
    enum class Icon { systemTray, taskbar };
    // Whether turning `icon` to `newValue` is accepted given the other toggle; false means it snaps back
    // on with the "Cannot Hide Both" alert. Without a system tray the taskbar icon is the only way back.
    static bool acceptsVisibilityChange(Icon icon, bool newValue, bool showMenuBar, bool showDock, bool trayAvailable);
    // Tests decide whether a tray exists; unset asks the desktop.
    static void setTrayAvailableForTesting(std::optional<bool> available);
    static bool trayAvailable();

    explicit GeneralSettingsView(QWidget *parent = nullptr);

    void setShowMenuBar(bool value);
    void setShowDock(bool value);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void syncLaunchAtLogin();
    void cannotHideBoth();

    bool m_showMenuBar = true;
    bool m_showDock = true;
    QAbstractButton *m_menuBarToggle = nullptr;
    QAbstractButton *m_dockToggle = nullptr;
    QAbstractButton *m_loginToggle = nullptr;
    KitLabel *m_approval = nullptr;
    KitLabel *m_loginError = nullptr;
};
