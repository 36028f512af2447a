#include "services/AutomationLogService.h"

AutomationLogService &AutomationLogService::shared()
{
    static AutomationLogService instance;
    return instance;
}

void AutomationLogService::clearLogs()
{
    m_logs.clear();
    emit logsChanged();
}

void AutomationLogService::setLogsForTesting(QList<AutomationLog> logs)
{
    m_logs = std::move(logs);
    emit logsChanged();
}
