#pragma once

#include "models/AutomationRule.h"
#include "models/Zone.h"
#include "viewmodels/AutomationRuleDraft.h"
#include "views/components/ModalSheet.h"

#include <functional>
#include <optional>

class AutomationActionRowEditor;
class KitLabel;
class ModalFooterButtons;
class QCheckBox;
class QLineEdit;
class QStackedWidget;
class QTimeEdit;
class QToolButton;
class QVBoxLayout;
class SwitchCheckBox;
class ZoneMultiSelectView;

// The sheet that creates a rule or edits one: name, trigger, ordered actions, zones and the address
// to use. It keeps a working copy (AutomationRuleDraft) and hands the finished rule to its presenter,
// which stores it and closes the sheet, or leaves it open with the failure shown (showSaveFailure) and
// the typed rule kept; it never writes anything itself. The zones may still be loading
// when it opens: it shows them when setZones() brings them and cannot save before.
class AddAutomationRuleView : public ModalSheet
{
    Q_OBJECT
public:
    AddAutomationRuleView(const QList<Zone> &zones, bool isLoadingZones, const QString &currentIP,
                          std::optional<AutomationRule> ruleToEdit, std::function<void(const AutomationRule &)> onSave,
                          std::function<void()> onCancel, QWidget *parent = nullptr);

    void setZones(const QList<Zone> &zones, bool isLoadingZones);

    static QString triggerLabel(AutomationTriggerType type);
    static QString triggerDescription(AutomationTriggerType type);
    static QString triggerIPCaption(AutomationTriggerType type);
    static QString runningWarning(bool hasTray);
    // The example command under the ntfy fields.
    static QString ntfyHelpLine(const QString &server, const QString &topic);

    const AutomationRuleDraft &draft() const { return m_draft; }
    bool isSaveDisabled() const;
    ModalFooterButtons *footer() const { return m_footer; }
    QList<AutomationActionRowEditor *> actionRows() const { return m_rows; }
    ZoneMultiSelectView *zoneSelector() const { return m_zoneSelect; }
    QTimeEdit *timeEdit() const { return m_time; }
    // Presses the primary button when it is enabled.
    void save();
    // A save that failed: the sheet stays as typed and says why under its sections.
    void showSaveFailure(const QString &text);
    // The failure line as shown; empty when hidden.
    QString saveErrorLine() const;

private:
    QWidget *buildTriggerSection();
    QWidget *buildActionsSection();
    QWidget *buildZonesSection();
    QWidget *buildIPSection();
    void rebuildActionRows();
    void refresh();
    void cancel();

    QList<Zone> m_zones;
    bool m_isLoadingZones = false;
    QString m_currentIP;
    std::optional<AutomationRule> m_ruleToEdit;
    std::function<void(const AutomationRule &)> m_onSave;
    std::function<void()> m_onCancel;
    AutomationRuleDraft m_draft;
    bool m_ended = false;

    ModalFooterButtons *m_footer = nullptr;
    QList<QToolButton *> m_triggerSegments;
    KitLabel *m_triggerHint = nullptr;
    QWidget *m_scheduleBlock = nullptr;
    QList<QToolButton *> m_dayChips;
    QTimeEdit *m_time = nullptr;
    QWidget *m_ntfyBlock = nullptr;
    QLineEdit *m_ntfyServer = nullptr;
    QLineEdit *m_ntfyTopic = nullptr;
    KitLabel *m_ntfyHelp = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<AutomationActionRowEditor *> m_rows;
    KitLabel *m_noActions = nullptr;
    QWidget *m_rollbackBlock = nullptr;
    SwitchCheckBox *m_rollback = nullptr;
    SwitchCheckBox *m_allZones = nullptr;
    QStackedWidget *m_zonesStack = nullptr;
    KitLabel *m_loadingZones = nullptr;
    KitLabel *m_allZonesText = nullptr;
    ZoneMultiSelectView *m_zoneSelect = nullptr;
    QWidget *m_ipSectionHost = nullptr;
    class ModalSection *m_ipSection = nullptr;
    QWidget *m_ntfyFallbackHint = nullptr;
    SwitchCheckBox *m_useCustomIP = nullptr;
    QWidget *m_customBlock = nullptr;
    QLineEdit *m_customIP = nullptr;
    KitLabel *m_customHint = nullptr;
    QWidget *m_currentBlock = nullptr;
    KitLabel *m_currentIPLabel = nullptr;
    KitLabel *m_currentCaption = nullptr;
    QWidget *m_saveError = nullptr;
    KitLabel *m_saveErrorText = nullptr;
};
