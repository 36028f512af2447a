#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class ActivityIndicator;
class AddAutomationRuleView;
class AutomationRulesView;
class AutomationViewModel;
class KitLabel;
class QLabel;
class QTimer;
class QToolButton;
class SwitchCheckBox;

// The automation screen: the machine's public IP, the "Auto Monitor" polling switch and its interval,
// the link to the history (where runs are listed), and the rule list. It loads every zone of every
// account for the rule editor, and presents the editor for a new rule.
class AutomationView : public QWidget
{
    Q_OBJECT
public:
    struct PollIntervalPreset
    {
        QString label;
        double seconds;
    };
    static const QList<PollIntervalPreset> &pollIntervalPresets();
    // The preset's label, else the whole minutes followed by " minutes".
    static QString pollIntervalLabel(double seconds);
    // The stored interval: 300 when unset or not above 0, else within 60...86400.
    static double storedPollInterval(double stored);

    explicit AutomationView(QWidget *parent = nullptr);
    explicit AutomationView(std::shared_ptr<AutomationViewModel> viewModel, QWidget *parent = nullptr);
    ~AutomationView() override;

    AutomationViewModel *viewModel() const { return m_viewModel.get(); }
    AutomationRulesView *rulesView() const { return m_rules; }
    AddAutomationRuleView *addSheet() const;
    SwitchCheckBox *monitorSwitch() const { return m_monitor; }
    double pollIntervalSeconds() const { return m_pollIntervalSeconds; }
    QString intervalMenuText() const;
    // Said (as the address label's tooltip) when the lookup answered an address the runs would refuse.
    static QString refusedAddressText(const QString &address);

    void openAddRuleSheet();
    void choosePollInterval(double seconds);
    void setMonitoring(bool on);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildHeader();
    void refreshIP();
    void refreshInterval();

    std::shared_ptr<AutomationViewModel> m_viewModel;
    double m_pollIntervalSeconds = 300;
    bool m_startedLoads = false;
    ActivityIndicator *m_ipSpinner = nullptr;
    QLabel *m_ipIcon = nullptr;
    KitLabel *m_ipLabel = nullptr;
    SwitchCheckBox *m_monitor = nullptr;
    QToolButton *m_intervalMenu = nullptr;
    AutomationRulesView *m_rules = nullptr;
    QPointer<AddAutomationRuleView> m_addSheet;
    QTimer *m_clock = nullptr;
};
