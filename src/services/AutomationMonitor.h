#pragma once

#include "services/AutomationService.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

class Cancellation;
class Clock;
class NtfyClient;
struct ZoneListing;

// Makes rules fire by themselves: public-IP polling at the stored interval, a schedule checker that
// wakes just after every minute boundary, one ntfy subscription per enabled ntfy rule, and the URL
// trigger larkspan://automate?rule=<id>. The application starts it once per process and stops it when it
// quits. Screens bind to isPollingActive and ntfyConnectionStatus.
class AutomationMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPollingActive READ isPollingActive NOTIFY isPollingActiveChanged)
    Q_PROPERTY(QVariantMap ntfyConnectionStatus READ ntfyConnectionStatusMap NOTIFY ntfyConnectionStatusChanged)
public:
    static AutomationMonitor &shared();

    static inline const QString pollIntervalKey = QStringLiteral("com.larkspan.automation.pollIntervalSeconds");
    static inline const QString pollingEnabledKey = QStringLiteral("com.larkspan.automation.pollingEnabled");
    // Triggers from outside of one rule that may wait for their run besides the one running, counted apart for
    // ntfy messages and for links (opened here or handed over on the single-instance socket). Anyone who knows
    // a topic can post to it, and any program of the user's can open a link: the rest are dropped (and counted
    // in the run log). A trigger waiting for the token store's first read counts as waiting.
    static constexpr int maxWaitingRuns = 20;

    struct Timing
    {
        std::chrono::milliseconds scheduleWakeDelay{1000}; // how long after a minute boundary a pass starts
        int maxCatchUpMinutes = 10;                        // minutes replayed after a late pass, at most
        std::chrono::milliseconds ntfyFirstBackoff{2000};
        std::chrono::milliseconds ntfyMaxBackoff{60000};
    };

    // A monitor over the given service and clock (tests); the shared one uses the shared service.
    AutomationMonitor(AutomationService &service, const Clock &clock, Timing timing, QObject *parent = nullptr);
    ~AutomationMonitor() override;

    bool isPollingActive() const { return m_isPollingActive; }
    // Rule id -> connected; a missing rule counts as not connected.
    const QHash<QString, bool> &ntfyConnectionStatus() const { return m_ntfyConnectionStatus; }
    bool isNtfyConnected(const QString &ruleId) const { return m_ntfyConnectionStatus.value(ruleId, false); }
    QVariantMap ntfyConnectionStatusMap() const;
    bool hasStarted() const { return m_hasStarted; }
    bool isScheduleCheckerRunning() const { return bool(m_scheduleCancel); }
    QStringList subscribedRuleIds() const;
    // The rule's triggers of that kind whose run is under way or waiting (at most maxWaitingRuns + 1).
    int triggersInFlight(AutomationService::OutsideTrigger trigger, const QString &ruleId) const;

    // Once per process: polling when the stored setting asks for it, the subscriptions, the schedule checker.
    void startAll();
    void startPolling();
    void stopPolling();
    // Clamps to 60...86400 s, stores it, and restarts a running poll (which checks at once).
    void setPollInterval(double seconds);
    // The wait between polls for a stored value: 300 s for none or <= 0, then clamped to 60...86400 s.
    static std::chrono::seconds pollWait(double storedSeconds);
    void startScheduleChecker();
    // Reconciles the ntfy clients with the rules file.
    void refreshNtfySubscriptions();
    // Returns at once; runs the rule in a task (waiting for the token store's first read if needed), unless
    // the rules file has no rule with that id or the rule's waiting runs are full.
    void handleURLTrigger(const QString &ruleId);
    // Stops polling, every subscription, the schedule checker and the runs under way (their outside calls and
    // waits for a budget turn): every wait of theirs has ended when this returns.
    void stopAll();

    // Every zone of every account the token reaches (all pages, 50 a page), and whether that is all of them.
    // The cancellation ends it between pages (an incomplete listing) and inside a wait for a budget turn.
    static QCoro::Task<ZoneListing> fetchAllZones(QString token, std::shared_ptr<Cancellation> cancel = {});

    // One schedule pass over one local minute (exposed for tests); the cancellation ends it.
    QCoro::Task<> checkScheduledRules(QDateTime minute, QDateTime now, std::shared_ptr<Cancellation> cancel = {});

signals:
    void isPollingActiveChanged(bool active);
    void ntfyConnectionStatusChanged();

private:
    static QCoro::Task<> pollLoop(QPointer<AutomationMonitor> self, std::shared_ptr<Cancellation> cancel);
    static QCoro::Task<> scheduleLoop(QPointer<AutomationMonitor> self, std::shared_ptr<Cancellation> cancel);
    static QCoro::Task<> urlTrigger(QPointer<AutomationMonitor> self, QString ruleId);
    static QCoro::Task<> ntfyMessage(QPointer<AutomationMonitor> self, QString ruleId, QString message);
    using Trigger = AutomationService::OutsideTrigger;
    void acceptNtfyMessage(const QString &ruleId, const QString &message);
    // Whether a trigger of the rule may run now or wait; counts it as dropped otherwise.
    bool admit(Trigger trigger, const QString &ruleId);
    void runEnded(Trigger trigger, const QString &ruleId);
    struct BacklogPlace;
    void setPollingActive(bool active);
    void setConnected(const QString &ruleId, bool connected);

    AutomationService *m_service;
    const Clock *m_clock;
    Timing m_timing;
    bool m_isPollingActive = false;
    QHash<QString, bool> m_ntfyConnectionStatus;
    std::map<QString, std::unique_ptr<NtfyClient>> m_ntfyClients;
    // Per trigger and rule: the triggers whose run is under way or waiting, and those dropped since none were.
    struct Backlog
    {
        int inFlight = 0;
        int dropped = 0;
    };
    QHash<QString, Backlog> m_backlogs[2];
    std::shared_ptr<Cancellation> m_pollCancel;
    std::shared_ptr<Cancellation> m_scheduleCancel;
    bool m_hasStarted = false;
    bool m_stopped = false;
};
