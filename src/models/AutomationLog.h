#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One automation run as the history screen lists it.
struct AutomationLog
{
    QString id;
    QDateTime timestamp;
    QString zoneName;
    QString recordName;
    std::optional<QString> ruleName;
};
