#include "services/AutomationMonitor.h"

#include <QCoreApplication>

AutomationMonitor &AutomationMonitor::shared()
{
    static AutomationMonitor *monitor = new AutomationMonitor();
    return *monitor;
}

AutomationMonitor::AutomationMonitor()
{
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &AutomationMonitor::stopAll);
}

void AutomationMonitor::startPolling()
{
}

void AutomationMonitor::refreshNtfySubscriptions()
{
}

void AutomationMonitor::startScheduleChecker()
{
}

void AutomationMonitor::handleURLTrigger(const QString &ruleId)
{
    Q_UNUSED(ruleId);
}

void AutomationMonitor::stopAll()
{
}
