/*
 * Turns one run-log entry into JSON and back, and gives a kept entry texts of its own. The keys
 * that decode requires are the ones toJson sets unconditionally, and the rest go through the
 * optional calls on both sides, so a change to one method needs the same change in the other.
 */
#include "models/AutomationLog.h"

#include "models/AutomationRule.h"
#include "models/OwnedText.h"

AutomationLog AutomationLog::decode(const JsonReader &r)
{
    AutomationLog log;
    log.id = r.required<QString>("id");
    // The wrapper selects the strict UTC form with whole seconds; .value takes the plain QDateTime
    // back out.
    log.timestamp = r.required<AutomationDate>("timestamp").value;
    log.zoneId = r.required<QString>("zoneId");
    log.zoneName = r.required<QString>("zoneName");
    log.recordName = r.required<QString>("recordName");
    log.oldIP = r.optional<QString>("oldIP");
    log.newIP = r.required<QString>("newIP");
    log.success = r.required<bool>("success");
    log.errorMessage = r.optional<QString>("errorMessage");
    log.triggerSource = r.optional<QString>("triggerSource");
    log.ruleId = r.optional<QString>("ruleId");
    log.ruleName = r.optional<QString>("ruleName");
    log.actionResults = r.optional<QList<AutomationActionResult>>("actionResults");
    return log;
}

void AutomationLog::ownTexts()
{
    ownCharacters(id);
    ownCharacters(zoneId);
    ownCharacters(zoneName);
    ownCharacters(recordName);
    ownCharacters(oldIP);
    ownCharacters(newIP);
    ownCharacters(errorMessage);
    ownCharacters(triggerSource);
    ownCharacters(ruleId);
    ownCharacters(ruleName);
    // An absent list must not be dereferenced. The loop takes references so that the stored
    // results change, not copies.
    if (actionResults)
        for (AutomationActionResult &result : *actionResults)
            result.ownTexts();
}

QJsonObject AutomationLog::toJson() const
{
    // newIP is written even when empty, because decode requires its key.
    return JsonWriter()
        .set("id", id)
        .set("timestamp", AutomationDate{timestamp})
        .set("zoneId", zoneId)
        .set("zoneName", zoneName)
        .set("recordName", recordName)
        .setIfPresent("oldIP", oldIP)
        .set("newIP", newIP)
        .set("success", success)
        .setIfPresent("errorMessage", errorMessage)
        .setIfPresent("triggerSource", triggerSource)
        .setIfPresent("ruleId", ruleId)
        .setIfPresent("ruleName", ruleName)
        .setIfPresent("actionResults", actionResults)
        .object();
}
