#pragma once

#include "models/AutomationAction.h"
#include "models/JsonDecoder.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QList>
#include <QString>

#include <optional>

// The log entry of one run of a rule, as the run log stores it and the history screen lists it.
struct AutomationLog
{
    QString id;
    QDateTime timestamp;
    QString zoneId;
    QString zoneName;   // the one zone's name, or "<n> zones"
    QString recordName; // the rule's actions summary, or "No actions ran"
    std::optional<QString> oldIP;
    QString newIP;      // the address the run used; empty when it had none
    bool success = false;
    std::optional<QString> errorMessage;
    std::optional<QString> triggerSource;
    std::optional<QString> ruleId;
    std::optional<QString> ruleName;
    std::optional<QList<AutomationActionResult>> actionResults;

    // Every text with characters of its own (see OwnedText.h): a run log keeps entries for weeks.
    void ownTexts();

    static constexpr const char *jsonTypeName = "AutomationLog";
    static AutomationLog decode(const JsonReader &r);
    QJsonObject toJson() const;
};

Q_DECLARE_METATYPE(AutomationLog)
