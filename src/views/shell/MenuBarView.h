#pragma once

#include <QWidget>

#include <functional>

class QVBoxLayout;
class QTimer;

// The tray panel: product header, the five newest DNS changes, and "Open Larkspan", "Settings",
// "Quit Larkspan". It does no work itself: the actions are the application's callbacks.
class MenuBarView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int recentCount = 5;
    static constexpr int panelWidth = 280;

    // Without `onQuit` the Quit row quits the application.
    MenuBarView(std::function<void()> onOpenApp, std::function<void()> onOpenSettings,
                std::function<void()> onQuit = {}, QWidget *parent = nullptr);

    // The history rows on show (tests).
    int shownRowCount() const { return m_rowCount; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuildRecent();
    QWidget *makeHistoryRow(int index);
    QWidget *makeButton(const QString &icon, const QString &label, bool isDestructive, std::function<void()> action);
    void refreshTimes();

    std::function<void()> m_onOpenApp;
    std::function<void()> m_onOpenSettings;
    std::function<void()> m_onQuit;
    QVBoxLayout *m_recentLayout = nullptr;
    QWidget *m_recent = nullptr;
    QTimer *m_clock = nullptr;
    int m_rowCount = 0;
};
