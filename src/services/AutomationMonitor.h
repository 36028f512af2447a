#pragma once

#include <QObject>
#include <QString>

// The automation monitor: polling for public-IP changes, ntfy subscriptions, the schedule checker and
// URL triggers. The application starts it once per process.
class AutomationMonitor : public QObject
{
    Q_OBJECT
public:
    static AutomationMonitor &shared();

    // Set by the application's one-time start; read to start the monitor once per process.
    bool hasStarted = false;

    // Each returns at once; the work runs in the monitor's own tasks.
    void startPolling();
    void refreshNtfySubscriptions();
    void startScheduleChecker();
    void handleURLTrigger(const QString &ruleId);
    void stopAll();

private:
    AutomationMonitor();
};
