#pragma once

#include "models/AutomationAction.h"
#include "models/JsonDecoder.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>

// What fires a rule. Stored as its raw value.
enum class AutomationTriggerType { publicIPChange, ntfy, schedule };

QList<AutomationTriggerType> allAutomationTriggerTypes();
QString rawValue(AutomationTriggerType type);

template <>
struct JsonCoder<AutomationTriggerType>
{
    static QString typeName() { return QStringLiteral("AutomationTriggerType"); }
    static AutomationTriggerType decode(const JsonValue &v);
    static QJsonValue encode(AutomationTriggerType type) { return rawValue(type); }
};

// A day of the week, numbered Sunday = 1 ... Saturday = 7 (stored as that number).
enum class AutomationWeekday { sunday = 1, monday, tuesday, wednesday, thursday, friday, saturday };

QList<AutomationWeekday> allAutomationWeekdays(); // Sunday first
QString shortName(AutomationWeekday day);          // "Sun", "Mon", ...
// Qt counts Monday = 1 ... Sunday = 7; this is the one conversion to the Sunday-first numbering.
int automationWeekdayNumber(int qtDayOfWeek);
std::optional<AutomationWeekday> automationWeekday(int number); // none outside 1...7

template <>
struct JsonCoder<AutomationWeekday>
{
    static QString typeName() { return QStringLiteral("AutomationWeekday"); }
    static AutomationWeekday decode(const JsonValue &v);
    static QJsonValue encode(AutomationWeekday day) { return int(day); }
};

// A date in the automation files: exactly "yyyy-MM-ddTHH:mm:ssZ" (UTC, whole seconds); any other form
// fails the value.
struct AutomationDate
{
    QDateTime value;
};

template <>
struct JsonCoder<AutomationDate>
{
    static QString typeName() { return QStringLiteral("Date"); }
    static AutomationDate decode(const JsonValue &v);
    static QJsonValue encode(const AutomationDate &d);
};

// The current time cut to whole seconds (what the files can hold).
QDateTime wholeSeconds(const QDateTime &time);

// One automation rule. Only "id" is required when decoding; every other key may be missing or null.
struct AutomationRule
{
    QString id;
    QString name;
    QStringList zoneIds;
    QStringList zoneNames;
    bool updateAllZones = false;
    bool useCustomIP = false;
    std::optional<QString> customIP;
    bool isEnabled = true;
    std::optional<QString> lastIP;
    std::optional<QDateTime> lastUpdated;
    QDateTime createdAt;
    AutomationTriggerType triggerType = AutomationTriggerType::publicIPChange;
    QString ntfyServerURL;
    QString ntfyTopic;
    std::set<AutomationWeekday> scheduleWeekdays;
    int scheduleHour = 3;
    int scheduleMinute = 0;
    std::optional<QDateTime> lastScheduleFiredAt;
    QList<AutomationAction> actions;
    bool rollbackOnFailure = false;

    // A new rule with the defaults of a decoded {"id": ...} but no actions, made now.
    static AutomationRule make(QString id = newAutomationId());

    // The name to show: the trimmed name, else "All Zones Automation", "Automation Rule" or the zones.
    QString displayName() const;
    // "No actions configured", or "2 actions: Update DNS Record → Purge Cache".
    QString actionsSummary() const;
    // "Mon, Fri, Sun at 07:05" (Sunday last), or "No days selected".
    QString scheduleSummary() const;
    // A disabled copy with new ids, " (Copy)" after a non-blank name, no last-run marks, made now.
    AutomationRule duplicated() const;

    static constexpr const char *jsonTypeName = "AutomationRule";
    static AutomationRule decode(const JsonReader &r);
    QJsonObject toJson() const;
    bool operator==(const AutomationRule &) const = default;
};

size_t qHash(const AutomationRule &rule, size_t seed = 0);
