#pragma once

#include "models/AutomationRule.h"
#include "models/Zone.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AutomationMonitor;
class AutomationService;
class IPMonitoringService;

// The state behind the automation screen: the rules as the rules file holds them, the machine's public
// IP with the time it was looked up, the stored polling switch, and every zone the token reaches (for the
// rule editor). Rules change only through the rules store; after each change the file is read again.
//
// Writes never undo the engine's: enabling changes only `isEnabled` and an edit only the editor's fields,
// each on the rule as stored at that moment. Every write reports whether it reached the file.
//
// Owned by std::shared_ptr: a lookup or zone listing in flight keeps the model alive.
class AutomationViewModel : public QObject, public std::enable_shared_from_this<AutomationViewModel>
{
    Q_OBJECT
public:
    using DeleteCompletion = std::function<void(bool success, std::optional<QString> errorMessage)>;

    // Over the shared service, monitor and IP lookup.
    AutomationViewModel();
    // Over the given ones (tests).
    AutomationViewModel(AutomationService &service, AutomationMonitor &monitor, IPMonitoringService &ipService);
    ~AutomationViewModel() override;

    const QList<AutomationRule> &rules() const { return m_rules; }
    // Said on the screen when the rules file could not be read: that it could not, and where the old
    // file went. Empty when there is nothing to say.
    QString rulesFileNotice() const;
    // Only an address the runs would use: a global unicast one (isGlobalUnicastAddress).
    const std::optional<QString> &currentPublicIP() const { return m_currentPublicIP; }
    // What the last lookup answered when the runs would refuse it (a private or special address); then
    // there is no current address.
    const std::optional<QString> &refusedPublicIP() const { return m_refusedPublicIP; }
    bool isCheckingIP() const { return m_checkingCount > 0; }
    bool isMonitoring() const { return m_isMonitoring; }
    const std::optional<QDateTime> &lastCheckTime() const { return m_lastCheckTime; }
    const QList<Zone> &allZones() const { return m_allZones; }
    bool isLoadingZones() const { return m_isLoadingZones; }
    AutomationMonitor &monitor() const { return *m_monitor; }

    void setZones(const QList<Zone> &zones);
    void loadRules();
    // Every zone of every account, every page, for the rule editor.
    void loadZones(const QString &token);

    // Appends the rule to the file. False when the write failed.
    bool addRule(const AutomationRule &rule);
    // Writes what the rule editor edits onto the stored rule with that id. False when the rule is gone or
    // the write failed.
    bool saveEditedRule(const AutomationRule &edited);
    // Sets only `isEnabled` of the stored rule. False when the rule is gone or the write failed.
    bool setRuleEnabled(const QString &ruleId, bool enabled);
    // Why the last save of the rules failed; empty when it worked or the cause is not known.
    QString lastSaveFailure() const;
    // Removes the rule; the completion runs later, after the reload, with the outcome.
    void deleteRule(const QString &ruleId, DeleteCompletion completion);

    void checkCurrentIP();
    void startMonitoring(const QString &token);
    void stopMonitoring();
    void syncMonitoringState();

    // The fields the rule editor sets, copied from `edited` onto `stored`.
    static void applyEditorFields(AutomationRule &stored, const AutomationRule &edited);

signals:
    void rulesChanged();
    void publicIPChanged();
    void isMonitoringChanged();
    void zonesChanged();

private:
    AutomationService *m_service;
    AutomationMonitor *m_monitor;
    IPMonitoringService *m_ipService;
    QList<AutomationRule> m_rules;
    std::optional<QString> m_rulesFileMovedTo;
    std::optional<QString> m_currentPublicIP;
    std::optional<QString> m_refusedPublicIP;
    int m_checkingCount = 0;
    bool m_isMonitoring = false;
    std::optional<QDateTime> m_lastCheckTime;
    QList<Zone> m_allZones;
    bool m_isLoadingZones = false;
    quint64 m_zonesGeneration = 0;
};
