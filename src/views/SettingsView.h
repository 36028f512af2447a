#pragma once

#include <QDialog>

#include <memory>
#include <optional>

class AuthViewModel;

// The settings pages, in order.
enum class SettingsTab { apiKey, apiUsage, general, hotkeys, appearance, integrations, scripting, about, updates };

// The settings sheet. It works on the presenting screen's AuthViewModel, so a token saved or removed here
// changes that screen's signed-in state.
class SettingsView : public QDialog
{
    Q_OBJECT
public:
    // Opens at `initialTab`, or without one at `general` when "com.larkspan.tokenExists" reads true and at
    // `apiKey` otherwise.
    SettingsView(std::optional<SettingsTab> initialTab, std::shared_ptr<AuthViewModel> authViewModel,
                 QWidget *parent = nullptr);

    SettingsTab currentTab() const { return m_currentTab; }
    static SettingsTab defaultTab();

private:
    std::shared_ptr<AuthViewModel> m_authViewModel;
    SettingsTab m_currentTab;
};
