/*
 * Converts automation actions and the results of running them to and from JSON, and supplies the
 * labels for action types and security levels. One table per enum drives its listing, its raw text
 * and its decoding, so these three cannot drift apart; the labels live in separate switches. An
 * action holds the settings of all its possible types at once, with `type` telling which kind it
 * is. decode() and toJson() of each record use the same keys and must be changed as a pair.
 */
#include "models/AutomationAction.h"

#include "config/AppConfig.h"
#include "models/OwnedText.h"

#include <QUuid>

namespace {

// These strings are the JSON form, so renaming one breaks the match with JSON already written. The
// row order is the order of allAutomationActionTypes(). A new action type needs a row here and a
// case in displayName().
const JsonEnumEntry<AutomationActionType> actionTypes[] = {
    {"updateDNSRecord", AutomationActionType::updateDNSRecord},
    {"toggleProxy", AutomationActionType::toggleProxy},
    {"setSecurityLevel", AutomationActionType::setSecurityLevel},
    {"purgeCache", AutomationActionType::purgeCache},
    {"toggleAlwaysUseHTTPS", AutomationActionType::toggleAlwaysUseHTTPS},
    {"sendNtfyNotification", AutomationActionType::sendNtfyNotification},
    {"sendWebhook", AutomationActionType::sendWebhook},
};

// The raw text is not always the enumerator's name: essentiallyOff is "essentially_off" and
// underAttack is "under_attack". Rows run from the weakest level to the strongest, and the listing
// keeps that order.
const JsonEnumEntry<CloudflareSecurityLevel> securityLevels[] = {
    {"off", CloudflareSecurityLevel::off},
    {"essentially_off", CloudflareSecurityLevel::essentiallyOff},
    {"low", CloudflareSecurityLevel::low},
    {"medium", CloudflareSecurityLevel::medium},
    {"high", CloudflareSecurityLevel::high},
    {"under_attack", CloudflareSecurityLevel::underAttack},
};

} // namespace

QList<AutomationActionType> allAutomationActionTypes()
{
    QList<AutomationActionType> all;
    for (const auto &entry : actionTypes)
        all.append(entry.value);
    return all;
}

QString rawValue(AutomationActionType type)
{
    return jsonEnumText(type, actionTypes);
}

QString displayName(AutomationActionType type)
{
    switch (type) {
    case AutomationActionType::updateDNSRecord: return QStringLiteral("Update DNS Record");
    case AutomationActionType::toggleProxy: return QStringLiteral("Toggle Proxy Status");
    case AutomationActionType::setSecurityLevel: return QStringLiteral("Set Security Level");
    case AutomationActionType::purgeCache: return QStringLiteral("Purge Cache");
    case AutomationActionType::toggleAlwaysUseHTTPS: return QStringLiteral("Toggle Always Use HTTPS");
    case AutomationActionType::sendNtfyNotification: return QStringLiteral("Send ntfy Notification");
    case AutomationActionType::sendWebhook: return QStringLiteral("Send Webhook");
    }
    // Reached when no case matches. Having no default label lets compilers warn about an
    // enumerator without a case.
    return {};
}

AutomationActionType JsonCoder<AutomationActionType>::decode(const JsonValue &v)
{
    return decodeJsonEnum(v, actionTypes, typeName());
}

QList<CloudflareSecurityLevel> allCloudflareSecurityLevels()
{
    QList<CloudflareSecurityLevel> all;
    for (const auto &entry : securityLevels)
        all.append(entry.value);
    return all;
}

QString rawValue(CloudflareSecurityLevel level)
{
    return jsonEnumText(level, securityLevels);
}

QString displayName(CloudflareSecurityLevel level)
{
    switch (level) {
    case CloudflareSecurityLevel::off: return QStringLiteral("Off");
    case CloudflareSecurityLevel::essentiallyOff: return QStringLiteral("Essentially Off");
    case CloudflareSecurityLevel::low: return QStringLiteral("Low");
    case CloudflareSecurityLevel::medium: return QStringLiteral("Medium");
    case CloudflareSecurityLevel::high: return QStringLiteral("High");
    case CloudflareSecurityLevel::underAttack: return QStringLiteral("Under Attack");
    }
    return {};
}

CloudflareSecurityLevel JsonCoder<CloudflareSecurityLevel>::decode(const JsonValue &v)
{
    return decodeJsonEnum(v, securityLevels, typeName());
}

QString newAutomationId()
{
    // QUuid writes its hex digits in lower case, so toUpper() is what gives the 36-character id
    // its capitals. Actions and results both take their ids from here.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Fields not set here keep the struct's defaults. The ntfy server is filled in whatever the type,
// so an action later switched to a notification already has one.
AutomationAction AutomationAction::make(AutomationActionType type)
{
    AutomationAction action;
    action.id = newAutomationId();
    action.type = type;
    action.ntfyServerURL = QString::fromLatin1(AppConfig::publicNtfyServerURL);
    return action;
}

// All eleven keys are required, even those the action's type has no use for: a "purgeCache" object
// without "webhookURL" does not decode.
AutomationAction AutomationAction::decode(const JsonReader &r)
{
    AutomationAction a;
    a.id = r.required<QString>("id");
    a.type = r.required<AutomationActionType>("type");
    a.recordType = r.required<QString>("recordType");
    a.recordName = r.required<QString>("recordName");
    a.proxiedValue = r.required<bool>("proxiedValue");
    a.securityLevel = r.required<CloudflareSecurityLevel>("securityLevel");
    a.alwaysUseHTTPSValue = r.required<bool>("alwaysUseHTTPSValue");
    a.ntfyServerURL = r.required<QString>("ntfyServerURL");
    a.ntfyTopic = r.required<QString>("ntfyTopic");
    a.ntfyMessage = r.required<QString>("ntfyMessage");
    a.webhookURL = r.required<QString>("webhookURL");
    return a;
}

// Writes every field whatever the type, because decode() requires each key. Leaving out the
// settings that do not apply would make the output unreadable to it.
QJsonObject AutomationAction::toJson() const
{
    return JsonWriter()
        .set("id", id)
        .set("type", type)
        .set("recordType", recordType)
        .set("recordName", recordName)
        .set("proxiedValue", proxiedValue)
        .set("securityLevel", securityLevel)
        .set("alwaysUseHTTPSValue", alwaysUseHTTPSValue)
        .set("ntfyServerURL", ntfyServerURL)
        .set("ntfyTopic", ntfyTopic)
        .set("ntfyMessage", ntfyMessage)
        .set("webhookURL", webhookURL)
        .object();
}

size_t qHash(const AutomationAction &a, size_t seed)
{
    // The id is part of the hash, so two actions with equal settings but different ids normally
    // hash apart.
    return qHashMulti(seed, a.id, int(a.type), a.recordType, a.recordName, a.proxiedValue, int(a.securityLevel),
                      a.alwaysUseHTTPSValue, a.ntfyServerURL, a.ntfyTopic, a.ntfyMessage, a.webhookURL);
}

AutomationActionResult AutomationActionResult::succeeded(AutomationActionType type, QString detail,
                                                         std::optional<QString> zoneId, std::optional<QString> zoneName)
{
    // The braces follow the declaration order of the fields, ending with the success flag and the
    // error text, which stays empty here. The texts are taken by value and moved in, so a
    // temporary passed by the caller is not copied again.
    return {newAutomationId(), type, std::move(zoneId), std::move(zoneName), std::move(detail), true, std::nullopt};
}

AutomationActionResult AutomationActionResult::failed(AutomationActionType type, QString detail, QString error,
                                                      std::optional<QString> zoneId, std::optional<QString> zoneName)
{
    // The error is a plain QString rather than an optional, so a failure built here has an
    // errorMessage, even if its text is empty.
    return {newAutomationId(), type, std::move(zoneId), std::move(zoneName), std::move(detail), false, std::move(error)};
}

// The zone fields and the error may be missing, which matches the setIfPresent() calls in
// toJson(): a result without a zone still reads back.
AutomationActionResult AutomationActionResult::decode(const JsonReader &r)
{
    AutomationActionResult result;
    result.id = r.required<QString>("id");
    result.actionType = r.required<AutomationActionType>("actionType");
    result.zoneId = r.optional<QString>("zoneId");
    result.zoneName = r.optional<QString>("zoneName");
    result.detail = r.required<QString>("detail");
    result.success = r.required<bool>("success");
    result.errorMessage = r.optional<QString>("errorMessage");
    return result;
}

// Covers the five text fields, optional ones included; a text field added to the struct needs a
// line here as well.
void AutomationActionResult::ownTexts()
{
    ownCharacters(id);
    ownCharacters(zoneId);
    ownCharacters(zoneName);
    ownCharacters(detail);
    ownCharacters(errorMessage);
}

QJsonObject AutomationActionResult::toJson() const
{
    return JsonWriter()
        .set("id", id)
        .set("actionType", actionType)
        .setIfPresent("zoneId", zoneId)
        .setIfPresent("zoneName", zoneName)
        .set("detail", detail)
        .set("success", success)
        .setIfPresent("errorMessage", errorMessage)
        .object();
}

size_t qHash(const AutomationActionResult &r, size_t seed)
{
    // value_or() turns an absent text into an empty one, so has_value() is hashed beside it.
    // Without that, a result with no zone id and one with an empty zone id would feed the same
    // values into the hash.
    return qHashMulti(seed, r.id, int(r.actionType), r.zoneId.value_or(QString()), r.zoneId.has_value(),
                      r.zoneName.value_or(QString()), r.zoneName.has_value(), r.detail, r.success,
                      r.errorMessage.value_or(QString()), r.errorMessage.has_value());
}
