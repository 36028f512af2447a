#pragma once

#include "models/AutomationLog.h"

#include <QList>
#include <QObject>

// The automation run log, oldest first. Until the automation engine writes runs it stays empty.
class AutomationLogService : public QObject
{
    Q_OBJECT
public:
    static AutomationLogService &shared();

    const QList<AutomationLog> &logs() const { return m_logs; }
    void clearLogs();

    // Tests and previews fill the log directly.
    void setLogsForTesting(QList<AutomationLog> logs);

signals:
    void logsChanged();

private:
    AutomationLogService() = default;
    QList<AutomationLog> m_logs;
};
