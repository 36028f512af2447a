#include "services/AutomationLogService.h"

#include "platform/LocalFiles.h"
#include "services/AutomationStore.h"

AutomationLogService &AutomationLogService::shared()
{
    static AutomationLogService *instance = new AutomationLogService(LocalFiles::appDataDir() + "/" + logsFileName);
    return *instance;
}

AutomationLogService::AutomationLogService(QString filePath, QObject *parent)
    : QObject(parent), m_filePath(std::move(filePath))
{
    load();
}

void AutomationLogService::load()
{
    const auto read = AutomationStore::readList<AutomationLog>(m_filePath);
    m_logs = read.items;
    m_fileUnreadable = read.unreadable;
}

bool AutomationLogService::save()
{
    if (m_fileUnreadable) {
        AutomationStore::moveAside(m_filePath);
        m_fileUnreadable = false;
    }
    return AutomationStore::writeList(m_filePath, m_logs);
}

bool AutomationLogService::addLog(const AutomationLog &log)
{
    m_logs.append(log);
    if (m_logs.size() > maxCount)
        m_logs.remove(0, m_logs.size() - maxCount);
    emit logsChanged();
    return save();
}

bool AutomationLogService::clearLogs()
{
    m_logs.clear();
    emit logsChanged();
    return save();
}

void AutomationLogService::setLogsForTesting(QList<AutomationLog> logs)
{
    m_logs = std::move(logs);
    emit logsChanged();
}

void AutomationLogService::reloadForTesting()
{
    load();
    emit logsChanged();
}
