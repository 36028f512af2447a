#pragma once

#include "models/AutomationLog.h"
#include "models/AutomationRule.h"
#include "models/Zone.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AutomationLogService;
class Cancellation;
class Clock;
class CloudflareAPIClient;
class HttpSession;
class IPMonitoringService;
struct HttpResponse;

// Every zone the token reaches, and whether that list is the whole list.
struct ZoneListing
{
    QList<Zone> zones;
    bool complete = true;
    QString error; // why the list is incomplete
};

// The automation rules and their runs. The rules live only in "automation_rules.json" (every operation
// reads the whole file, changes the list and writes it back atomically); the triggers (public-IP poll,
// URL, schedule, ntfy message) run rules through run(): resolve the address, act on the zones, roll back
// on a DNS failure when asked, log the run and record the applied address.
//
// Screens bind to the run state through runningRulesChanged / runFinished and isRunning() / lastRun().
class AutomationService : public QObject
{
    Q_OBJECT
public:
    static AutomationService &shared();
    static inline const QString rulesFileName = QStringLiteral("automation_rules.json");

    // A service whose rules file lives in `folder` (tests); the shared one uses the app data folder.
    explicit AutomationService(QString folder, QObject *parent = nullptr);
    ~AutomationService() override;

    // ---- Collaborators (the shared ones unless replaced) ------------------------------------------
    void setClock(const Clock &clock) { m_clock = &clock; }
    const Clock &clock() const { return *m_clock; }
    void setIPService(IPMonitoringService *service) { m_ipService = service; }
    void setLogService(AutomationLogService *service) { m_logService = service; }
    AutomationLogService &logService() const;
    // The session of webhooks and ntfy publishing: 10 s without data, 12 s in all.
    static HttpSession &externalCallSession();
    // Ends the runs under way: their outside calls (publishing, address lookups) and their waits for a
    // budget turn end inside this call, and they send nothing more. Runs that begin later go as usual.
    void cancelOutsideCalls();
    // What the next cancelOutsideCalls() cancels: the monitor ends a trigger's zone listing with it.
    std::shared_ptr<Cancellation> outsideCalls() const { return m_outsideCalls; }

    // ---- Rules file ---------------------------------------------------------------------------------
    QString rulesFilePath() const;
    // The rules in the file; empty when there is none or it cannot be read as a whole. A file that cannot
    // be read is moved aside at once (see rulesFileMovedTo) and rulesChanged follows.
    QList<AutomationRule> loadRules() const;
    // Where this process moved an unreadable rules file: the new path, or "" when it could not be moved
    // (it then stays in place and no save replaces it). Nothing when no such file was met.
    std::optional<QString> rulesFileMovedTo() const { return m_rulesFileMovedTo; }
    // Writes the whole list; an unreadable file is moved aside first. False when nothing was written.
    bool saveRules(const QList<AutomationRule> &rules);
    // Why the last save failed ("Could not save "automation_rules.json": No space left on device"); empty
    // after a save that worked, or when the cause is not known.
    QString lastSaveFailure() const { return m_lastSaveFailure; }
    bool addRule(const AutomationRule &rule);
    // Replaces the first rule with that id. False when there is none (nothing written) or the write failed.
    bool updateRule(const AutomationRule &rule);
    // Removes every rule with that id (and writes the list even when none matched).
    bool deleteRule(const QString &ruleId);
    // Re-reads the file and changes only what `change` sets on the first rule with that id, so edits
    // saved meanwhile survive. False when there is no such rule or the write failed.
    bool patchRule(const QString &ruleId, const std::function<void(AutomationRule &)> &change);

    // ---- Triggers (never fail towards the caller) ---------------------------------------------------
    // Every enabled rule, whatever its trigger, in file order, skipping rules whose address is unchanged.
    QCoro::Task<> checkAndUpdateIPs(QString token, ZoneListing allZones);
    QCoro::Task<> handleURLTrigger(QString ruleId, QString token, ZoneListing allZones);
    QCoro::Task<> handleScheduleTrigger(AutomationRule rule, QString token, ZoneListing allZones);
    QCoro::Task<> handleNtfyMessage(QString message, AutomationRule rule, QString token, ZoneListing allZones);

    // A trigger from outside: a message on the rule's ntfy topic, or a larkspan:// link (opened here or handed
    // over by a later copy of the app).
    enum class OutsideTrigger { ntfyMessage, link };
    // Logs one line for the rule: `count` of its triggers were dropped, `waiting` runs already waiting.
    void logDroppedTriggers(const QString &ruleId, OutsideTrigger what, int count, int waiting);
    // One line in the rule's log for ntfy lines dropped for their length (NtfyClient::maxLineBytes).
    void logLongNtfyLines(const QString &ruleId, int count);

    // The text as an IPv4 or IPv6 literal in canonical form (white space around it ignored), or nothing.
    static std::optional<QString> parseIPAddress(const QString &text);
    // The full record name for an action's record name in a zone ("" and "@" mean the apex).
    static QString resolveRecordName(const QString &name, const QString &zoneName);

    // ---- Run state ----------------------------------------------------------------------------------
    bool isRunning(const QString &ruleId) const { return m_running.value(ruleId) > 0; }
    QStringList runningRuleIds() const { return m_running.keys(); }
    // The log entry of the rule's latest finished run in this process.
    std::optional<AutomationLog> lastRun(const QString &ruleId) const;

    // ---- Executors (each returns its results and never throws) --------------------------------------
    QCoro::Task<QList<AutomationActionResult>> executeUpdateDNSRecord(AutomationAction action, AutomationRule rule,
                                                                      QList<Zone> zones, std::optional<QString> targetIP,
                                                                      CloudflareAPIClient apiClient, QString triggerSource,
                                                                      QString runBatchId);
    QCoro::Task<QList<AutomationActionResult>> executeToggleProxy(AutomationAction action, AutomationRule rule,
                                                                  QList<Zone> zones, CloudflareAPIClient apiClient,
                                                                  QString triggerSource, QString runBatchId);
    QCoro::Task<QList<AutomationActionResult>> executeSetSecurityLevel(AutomationAction action, QList<Zone> zones,
                                                                       CloudflareAPIClient apiClient);
    QCoro::Task<QList<AutomationActionResult>> executePurgeCache(QList<Zone> zones, CloudflareAPIClient apiClient);
    QCoro::Task<QList<AutomationActionResult>> executeToggleAlwaysUseHTTPS(AutomationAction action, QList<Zone> zones,
                                                                           CloudflareAPIClient apiClient);
    QCoro::Task<AutomationActionResult> executeSendNtfyNotification(AutomationAction action, AutomationRule rule,
                                                                    QString triggerSource,
                                                                    QList<AutomationActionResult> priorResults);
    QCoro::Task<AutomationActionResult> executeSendWebhook(AutomationAction action, AutomationRule rule,
                                                           QString triggerSource, std::optional<QString> targetIP,
                                                           QList<AutomationActionResult> priorResults);

    // The webhook's JSON report of a run so far.
    static QJsonObject webhookBody(const AutomationRule &rule, const QString &triggerSource,
                                   const std::optional<QString> &targetIP, const QList<AutomationActionResult> &prior,
                                   const QDateTime &timestamp);
    // The ntfy text sent when the action has no message of its own.
    static QString defaultNtfyMessage(const AutomationRule &rule, const QString &triggerSource,
                                      const QList<AutomationActionResult> &prior);

    // The operation's answer, or its error, or a time-out error once `limit` has passed on the clock,
    // whichever comes first; the loser is cancelled (the operation through its cancellation) and both
    // have ended when this returns.
    QCoro::Task<HttpResponse> withHardTimeout(std::chrono::milliseconds limit,
                                              std::function<QCoro::Task<HttpResponse>(std::shared_ptr<Cancellation>)> operation) const;
    static constexpr std::chrono::milliseconds hardTimeout{12000};

signals:
    // The rules file changed through this service (emitted later, on the event loop).
    void rulesChanged();
    void runStarted(const QString &ruleId);
    void runFinished(const QString &ruleId, bool success);
    void runningRulesChanged();

private:
    // `stop` is the outsideCalls() of when the trigger arrived: once it is cancelled the run sends nothing more.
    QCoro::Task<> run(AutomationRule rule, std::optional<QString> forcedIP, ZoneListing allZones,
                      CloudflareAPIClient apiClient, QString triggerSource, bool skipIfUnchanged,
                      std::shared_ptr<Cancellation> stop);
    QCoro::Task<> runSafely(AutomationRule rule, std::optional<QString> forcedIP, ZoneListing allZones, QString token,
                            QString triggerSource, bool skipIfUnchanged, std::shared_ptr<Cancellation> stop);
    // The failure an action records when a stop ended it before the zone (or before it began).
    static AutomationActionResult stoppedResult(AutomationActionType type, const Zone *zone = nullptr);
    AutomationLog logRun(const AutomationRule &rule, const QList<AutomationActionResult> &results,
                         const QString &triggerSource, const std::optional<QString> &targetIP, const QList<Zone> &zones,
                         const std::optional<QString> &errorMessage = std::nullopt);
    void notifyRulesChanged();
    void markRunning(const QString &ruleId, int delta);

    QString m_folder;
    mutable std::optional<QString> m_rulesFileMovedTo;
    QString m_lastSaveFailure;
    // One run per rule at a time: the rule ids with a run under way, each with the event its end fires.
    QHash<QString, std::shared_ptr<Cancellation>> m_ruleGates;
    const Clock *m_clock;
    IPMonitoringService *m_ipService = nullptr;
    AutomationLogService *m_logService = nullptr;
    std::shared_ptr<Cancellation> m_outsideCalls;
    QHash<QString, int> m_running;
    QHash<QString, AutomationLog> m_lastRuns;
};
