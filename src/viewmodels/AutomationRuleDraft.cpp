/*
 * Turns a stored rule into editable values and back. make fills the draft, the predicates decide
 * whether it may be saved, and rule merges it with the zones on offer and the rule being edited.
 * The draft carries only what the editor changes, so anything else must come from the rule passed
 * to rule at the end.
 */
#include "viewmodels/AutomationRuleDraft.h"

#include "config/AppConfig.h"
#include "services/AutomationService.h"

#include <QSet>

namespace {

QString trimmedText(const QString &text)
{
    return text.trimmed();
}

} // namespace

AutomationRuleDraft AutomationRuleDraft::make(const std::optional<AutomationRule> &rule)
{
    AutomationRuleDraft draft;
    if (!rule) {
        draft.ntfyServerURL = QString::fromLatin1(AppConfig::publicNtfyServerURL);
        // A rule without actions can't be saved, so a new draft starts with one. The remaining
        // fields keep their member defaults, such as the schedule at 03:00.
        draft.actions = {AutomationAction::make(AutomationActionType::updateDNSRecord)};
        return draft;
    }
    draft.ruleName = rule->name;
    draft.updateAllZones = rule->updateAllZones;
    draft.selectedZoneIds = rule->zoneIds;
    draft.useCustomIP = rule->useCustomIP;
    draft.customIP = rule->customIP.value_or(QString());
    draft.triggerType = rule->triggerType;
    draft.ntfyServerURL = rule->ntfyServerURL;
    draft.ntfyTopic = rule->ntfyTopic;
    draft.scheduleWeekdays = rule->scheduleWeekdays;
    // An hour or minute no clock has opens as the time now.
    const QTime stored(rule->scheduleHour, rule->scheduleMinute);
    draft.scheduleTimeOfDay = stored.isValid() ? stored : QTime::currentTime();
    // Drops the seconds the current time brings along: 14:05:37 becomes 14:05, which is all a rule
    // stores.
    draft.scheduleTimeOfDay = QTime(draft.scheduleTimeOfDay.hour(), draft.scheduleTimeOfDay.minute());
    draft.actions = rule->actions;
    if (draft.actions.isEmpty())
        draft.actions = {AutomationAction::make(AutomationActionType::updateDNSRecord)};
    draft.rollbackOnFailure = rule->rollbackOnFailure;
    return draft;
}

bool AutomationRuleDraft::needsIPAddress() const
{
    for (const AutomationAction &action : actions)
        if (action.type == AutomationActionType::updateDNSRecord)
            return true;
    return false;
}

// An unreadable address counts only while some action needs one, so text left in the field does
// not block a rule that updates no record.
bool AutomationRuleDraft::isCustomIPInvalid() const
{
    return needsIPAddress() && useCustomIP && !AutomationService::parseIPAddress(customIP.trimmed());
}

// The topic is required only for the ntfy trigger and weekdays only for the schedule, so leftovers
// of another trigger don't matter. A blank name is accepted.
bool AutomationRuleDraft::isSaveDisabled(bool isLoadingZones) const
{
    // While zones load, rule would treat the picked ids as unlisted and could not find their
    // names.
    if (isLoadingZones)
        return true;
    if (!updateAllZones && selectedZoneIds.isEmpty())
        return true;
    if (isCustomIPInvalid())
        return true;
    if (triggerType == AutomationTriggerType::ntfy && trimmedText(ntfyTopic).isEmpty())
        return true;
    if (triggerType == AutomationTriggerType::schedule && scheduleWeekdays.empty())
        return true;
    return actions.isEmpty();
}

AutomationRule AutomationRuleDraft::rule(const QList<Zone> &zones, const std::optional<AutomationRule> &ruleToEdit,
                                         const QDateTime &now) const
{
    QSet<QString> loadedIds;
    QSet<QString> loadedNames;
    for (const Zone &zone : zones) {
        loadedIds.insert(zone.id);
        loadedNames.insert(zone.name);
    }

    // Picked zones in list order, then the stored ones the list does not have.
    QStringList zoneIds;
    QStringList pickedNames;
    for (const Zone &zone : zones) {
        if (selectedZoneIds.contains(zone.id) && !zoneIds.contains(zone.id)) {
            zoneIds << zone.id;
            pickedNames << zone.name;
        }
    }
    // With A, B and C listed and C, X, A picked, the first loop gives A, C and this one adds X. An
    // unlisted id has no name here, so ids and names must not be paired by position.
    for (const QString &id : selectedZoneIds)
        if (!loadedIds.contains(id) && !zoneIds.contains(id))
            zoneIds << id;

    QStringList zoneNames;
    // With all zones chosen the names are those of the whole list, while zoneIds still holds the
    // picks, so they are there when the option is turned off again.
    if (updateAllZones) {
        for (const Zone &zone : zones)
            zoneNames << zone.name;
    } else {
        zoneNames = pickedNames;
        if (ruleToEdit)
            for (const QString &name : ruleToEdit->zoneNames)
                if (!loadedNames.contains(name) && !zoneNames.contains(name))
                    zoneNames << name;
    }

    std::optional<QString> custom;
    // A readable address is stored in the form the parser returns, any other text as typed, which
    // can happen when no action needs an address. With the option off, nothing is stored.
    if (useCustomIP)
        custom = AutomationService::parseIPAddress(customIP.trimmed()).value_or(customIP);

    const QString server = trimmedText(ntfyServerURL);

    // Starting from a copy keeps what the draft does not hold, such as the id, the enabled flag
    // and the last address.
    AutomationRule result = ruleToEdit ? *ruleToEdit : AutomationRule::make();
    if (!ruleToEdit) {
        result.isEnabled = true;
        result.lastIP.reset();
        result.lastUpdated.reset();
        result.createdAt = wholeSeconds(now);
        result.lastScheduleFiredAt.reset();
    }
    result.name = trimmedText(ruleName);
    result.zoneIds = zoneIds;
    result.zoneNames = zoneNames;
    result.updateAllZones = updateAllZones;
    result.useCustomIP = useCustomIP;
    result.customIP = custom;
    result.triggerType = triggerType;
    // A blank server falls back to the public one, so clearing the field never stores an empty
    // address.
    result.ntfyServerURL = server.isEmpty() ? QString::fromLatin1(AppConfig::publicNtfyServerURL) : server;
    result.ntfyTopic = trimmedText(ntfyTopic);
    result.scheduleWeekdays = scheduleWeekdays;
    result.scheduleHour = scheduleTimeOfDay.hour();
    result.scheduleMinute = scheduleTimeOfDay.minute();
    result.actions = actions;
    result.rollbackOnFailure = rollbackOnFailure;
    return result;
}
