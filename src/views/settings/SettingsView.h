#pragma once

#include "config/DesignSystem.h"

#include <QDialog>
#include <QList>

#include <memory>
#include <optional>

class AuthViewModel;
class QAbstractButton;
class QVBoxLayout;

// The settings pages, in order.
enum class SettingsTab { apiKey, apiUsage, general, hotkeys, appearance, integrations, scripting, about, updates };

namespace SettingsTabs {
QList<SettingsTab> all();
QString id(SettingsTab tab);
QString title(SettingsTab tab);
QString icon(SettingsTab tab);
DesignSystem::Color badgeColor(SettingsTab tab);
// The features announced on a placeholder page, in order (empty for built pages).
QStringList plannedFeatures(SettingsTab tab);
} // namespace SettingsTabs

// The settings sheet: a sidebar of tabs and the selected tab's page. It works on the presenting screen's
// AuthViewModel, so a token saved or removed here changes that screen's signed-in state. While it is
// open, Escape anywhere in the application closes it, unless a dialog opened from it is showing.
class SettingsView : public QDialog
{
    Q_OBJECT
public:
    static constexpr int sheetWidth = 860;
    static constexpr int sheetHeight = 640;

    // Opens at `initialTab`, or without one at `general` when "com.larkspan.tokenExists" reads true and at
    // `apiKey` otherwise.
    SettingsView(std::optional<SettingsTab> initialTab, std::shared_ptr<AuthViewModel> authViewModel,
                 QWidget *parent = nullptr);
    ~SettingsView() override;

    SettingsTab currentTab() const { return m_currentTab; }
    void selectTab(SettingsTab tab);
    QWidget *currentPage() const { return m_page; }
    static SettingsTab defaultTab();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildSidebar();
    QWidget *makePage(SettingsTab tab);
    void setEscapeMonitor(bool on);
    // At most the size of the window it opens over, and placed inside it.
    void fitInWindow();

    std::shared_ptr<AuthViewModel> m_authViewModel;
    SettingsTab m_currentTab;
    QList<QAbstractButton *> m_rows;
    QVBoxLayout *m_pageColumn = nullptr;
    QWidget *m_page = nullptr;
    bool m_monitoring = false;
};
