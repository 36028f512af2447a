#pragma once

#include "models/AutomationRule.h"

#include <QStringList>
#include <QWidget>

#include <optional>

class AutomationMonitor;
class KitLabel;
class QLabel;
class SwitchCheckBox;

// The card of one rule in the rule list: what fires it, where it acts, what it does, which address it
// uses and when it last changed something; its enable switch and its copy-URL, duplicate, edit and delete
// buttons. It writes nothing itself: the list carries out what the card asks for.
class AutomationRuleRow : public QWidget
{
    Q_OBJECT
public:
    AutomationRuleRow(const AutomationRule &rule, AutomationMonitor &monitor, QWidget *parent = nullptr);

    const AutomationRule &rule() const { return m_rule; }

    // The lines of the card.
    static QString triggerSymbol(AutomationTriggerType type);
    static QString triggerBadge(AutomationTriggerType type);
    // The texts of the badge line after the trigger badge: the ntfy topic (or "no topic"), the schedule
    // summary, "Rollback on failure".
    static QStringList badgeTexts(const AutomationRule &rule);
    static QString zonesLine(const AutomationRule &rule);
    // "+ <n> more zones" past the third name.
    static std::optional<QString> moreZonesLine(const AutomationRule &rule);
    // "Custom IP: 1.2.3.4" or "Auto: Current Public IP", then " • <last IP>" when there is one.
    static QString ipLine(const AutomationRule &rule);
    static QString triggerURL(const AutomationRule &rule);

    // Redraws the relative "Last updated" time.
    void refreshTimes();
    SwitchCheckBox *enableSwitch() const { return m_enabled; }
    bool isNtfyDotGreen() const { return m_dotGreen; }

signals:
    void enabledToggled(bool enabled);
    void copyTriggerURLRequested();
    void duplicateRequested();
    void editRequested();
    void deleteRequested();

private:
    void refreshDot();

    AutomationRule m_rule;
    AutomationMonitor *m_monitor;
    QLabel *m_dot = nullptr;
    bool m_dotGreen = false;
    KitLabel *m_lastUpdated = nullptr;
    SwitchCheckBox *m_enabled = nullptr;
};
