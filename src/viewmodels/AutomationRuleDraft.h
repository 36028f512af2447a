#pragma once

#include "models/AutomationRule.h"
#include "models/Zone.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>
#include <set>

// The rule editor's working copy of a rule: what the sheet's controls change, whether it can be saved,
// and the finished rule. Zones are picked by id; stored ids and names of zones not in the offered list
// are kept on saving, so a zone that failed to list is not dropped from the rule.
struct AutomationRuleDraft
{
    QString ruleName;
    bool updateAllZones = false;
    QStringList selectedZoneIds;
    bool useCustomIP = false;
    QString customIP;
    AutomationTriggerType triggerType = AutomationTriggerType::publicIPChange;
    QString ntfyServerURL;
    QString ntfyTopic;
    std::set<AutomationWeekday> scheduleWeekdays;
    QTime scheduleTimeOfDay{3, 0};
    QList<AutomationAction> actions;
    bool rollbackOnFailure = false;

    // The values of a new rule, or those of `rule`.
    static AutomationRuleDraft make(const std::optional<AutomationRule> &rule);

    // Some action points a record at the resolved address.
    bool needsIPAddress() const;
    // The custom IP is in use and does not read as an address.
    bool isCustomIPInvalid() const;
    bool isSaveDisabled(bool isLoadingZones) const;

    // The finished rule: a new one made `now`, or `ruleToEdit` with the edited fields replaced.
    AutomationRule rule(const QList<Zone> &zones, const std::optional<AutomationRule> &ruleToEdit, const QDateTime &now) const;

    static inline const QString invalidCustomIPHint = QStringLiteral("Enter a valid IPv4 or IPv6 address");
};
