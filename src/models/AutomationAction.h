#pragma once

#include "models/JsonDecoder.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What an action does. Stored as its raw value ("updateDNSRecord", ...); declared in picker order.
enum class AutomationActionType {
    updateDNSRecord,
    toggleProxy,
    setSecurityLevel,
    purgeCache,
    toggleAlwaysUseHTTPS,
    sendNtfyNotification,
    sendWebhook,
};

QList<AutomationActionType> allAutomationActionTypes();
QString rawValue(AutomationActionType type);
QString displayName(AutomationActionType type);

template <>
struct JsonCoder<AutomationActionType>
{
    static QString typeName() { return QStringLiteral("AutomationActionType"); }
    static AutomationActionType decode(const JsonValue &v);
    static QJsonValue encode(AutomationActionType type) { return rawValue(type); }
};

// The values of the zone setting "security_level"; the raw value is the API's.
enum class CloudflareSecurityLevel { off, essentiallyOff, low, medium, high, underAttack };

QList<CloudflareSecurityLevel> allCloudflareSecurityLevels();
QString rawValue(CloudflareSecurityLevel level);
QString displayName(CloudflareSecurityLevel level);

template <>
struct JsonCoder<CloudflareSecurityLevel>
{
    static QString typeName() { return QStringLiteral("CloudflareSecurityLevel"); }
    static CloudflareSecurityLevel decode(const JsonValue &v);
    static QJsonValue encode(CloudflareSecurityLevel level) { return rawValue(level); }
};

// A new id: an upper-case UUID text.
QString newAutomationId();

// One step of a rule. Every action carries every field; each type reads only its own. Decoding needs
// every key.
struct AutomationAction
{
    QString id;
    AutomationActionType type = AutomationActionType::updateDNSRecord;
    QString recordType = QStringLiteral("A");
    QString recordName;
    bool proxiedValue = true;
    CloudflareSecurityLevel securityLevel = CloudflareSecurityLevel::medium;
    bool alwaysUseHTTPSValue = true;
    QString ntfyServerURL;
    QString ntfyTopic;
    QString ntfyMessage;
    QString webhookURL;

    // A new action of the type with every other field at its default.
    static AutomationAction make(AutomationActionType type);

    static constexpr const char *jsonTypeName = "AutomationAction";
    static AutomationAction decode(const JsonReader &r);
    QJsonObject toJson() const;
    bool operator==(const AutomationAction &) const = default;
};

size_t qHash(const AutomationAction &action, size_t seed = 0);

// The outcome of one action on one zone (or of the whole action when it touches no zone).
struct AutomationActionResult
{
    QString id;
    AutomationActionType actionType = AutomationActionType::updateDNSRecord;
    std::optional<QString> zoneId;
    std::optional<QString> zoneName;
    QString detail;
    bool success = false;
    std::optional<QString> errorMessage;

    static AutomationActionResult succeeded(AutomationActionType type, QString detail,
                                            std::optional<QString> zoneId = {}, std::optional<QString> zoneName = {});
    static AutomationActionResult failed(AutomationActionType type, QString detail, QString error,
                                         std::optional<QString> zoneId = {}, std::optional<QString> zoneName = {});

    // Every text with characters of its own (see OwnedText.h), for a result kept in the run log.
    void ownTexts();

    static constexpr const char *jsonTypeName = "AutomationActionResult";
    static AutomationActionResult decode(const JsonReader &r);
    QJsonObject toJson() const;
    bool operator==(const AutomationActionResult &) const = default;
};

size_t qHash(const AutomationActionResult &result, size_t seed = 0);
