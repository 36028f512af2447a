/*
 * Connects the automation screens to the rule store, the monitor and the address lookup. Changes
 * to rules go to the service first and are then read back through loadRules, so the list shown is
 * what was stored and not what was asked for. Zone listing and address lookup run as detached
 * tasks that test a guard before they write. The monitoring state is likewise taken from the saved
 * setting.
 */
#include "viewmodels/AutomationViewModel.h"

#include "platform/Defaults.h"
#include "services/AutomationMonitor.h"
#include "services/AutomationService.h"
#include "services/IPMonitoringService.h"
#include "viewmodels/NotifyingSetter.h"
#include "viewmodels/TaskGuard.h"

#include <QTimer>

AutomationViewModel::AutomationViewModel()
    : AutomationViewModel(AutomationService::shared(), AutomationMonitor::shared(), IPMonitoringService::shared())
{
}

// The three services are held as plain pointers and not owned, so they must outlive the model.
AutomationViewModel::AutomationViewModel(AutomationService &service, AutomationMonitor &monitor,
                                         IPMonitoringService &ipService)
    : m_service(&service), m_monitor(&monitor), m_ipService(&ipService), m_rules(service.loadRules()),
      m_rulesFileMovedTo(service.rulesFileMovedTo())
{
    // The engine's own writes (last address, schedule marks) show as soon as they are saved.
    connect(m_service, &AutomationService::rulesChanged, this, &AutomationViewModel::loadRules);
}

AutomationViewModel::~AutomationViewModel() = default;

void AutomationViewModel::setZones(const QList<Zone> &zones)
{
    replaceNotifying(this, m_allZones, zones, &AutomationViewModel::zonesChanged);
}

void AutomationViewModel::loadRules()
{
    QList<AutomationRule> rules = m_service->loadRules();
    const auto movedTo = m_service->rulesFileMovedTo();
    // The list is redrawn only when the file says something new.
    if (rules == m_rules && movedTo == m_rulesFileMovedTo)
        return;
    m_rules = std::move(rules);
    m_rulesFileMovedTo = movedTo;
    emit rulesChanged();
}

QString AutomationViewModel::rulesFileNotice() const
{
    // The field has three states: absent means no trouble, empty means the file could not be
    // moved, and a path tells where it went.
    if (!m_rulesFileMovedTo)
        return {};
    if (m_rulesFileMovedTo->isEmpty())
        return QStringLiteral("The automation rules file \u201c%1\u201d could not be read, so no rules were loaded. "
                              "It could not be moved aside either: it is left as it is, and rules cannot be saved "
                              "until it is moved or removed.")
            .arg(m_service->rulesFilePath());
    return QStringLiteral("The automation rules file could not be read, so no rules were loaded. The old file was "
                          "moved to \u201c%1\u201d; nothing in it was lost.")
        .arg(*m_rulesFileMovedTo);
}

void AutomationViewModel::loadZones(const QString &token)
{
    // Numbers the load so that only the newest may publish. If load 2 starts while 1 is running,
    // the answer to 1 is dropped and the loading flag stays set until 2 is done.
    const quint64 generation = ++m_zonesGeneration;
    m_isLoadingZones = true;
    emit zonesChanged();
    // The lambda captures nothing on purpose: it is a temporary that is gone after this statement,
    // while parameters taken by value live on in the coroutine.
    [](TaskGuard<AutomationViewModel> guard, QString token, quint64 generation) -> QCoro::Task<> {
        ZoneListing listing;
        try {
            listing = co_await AutomationMonitor::fetchAllZones(token);
        } catch (...) {
            // The listing was never assigned here, so the code below still ends the loading state,
            // with the listing as it was constructed.
            listing.complete = false;
        }
        if (!guard || guard->m_zonesGeneration != generation)
            co_return;
        guard->m_isLoadingZones = false;
        guard->setZones(listing.zones);
    }(TaskGuard(this), token, generation);
}

bool AutomationViewModel::addRule(const AutomationRule &rule)
{
    const bool saved = m_service->addRule(rule);
    // Run after a failed save too, so the list falls back to what the store holds. If the
    // service's signal has already reloaded it, this call finds no difference and emits nothing.
    loadRules();
    return saved;
}

// Leaves out the id, the enabled flag, the creation time and the marks of the last run. A field
// added to the editor has to be copied here as well, or its edits are lost on saving.
void AutomationViewModel::applyEditorFields(AutomationRule &stored, const AutomationRule &edited)
{
    stored.name = edited.name;
    stored.zoneIds = edited.zoneIds;
    stored.zoneNames = edited.zoneNames;
    stored.updateAllZones = edited.updateAllZones;
    stored.useCustomIP = edited.useCustomIP;
    stored.customIP = edited.customIP;
    stored.triggerType = edited.triggerType;
    stored.ntfyServerURL = edited.ntfyServerURL;
    stored.ntfyTopic = edited.ntfyTopic;
    stored.scheduleWeekdays = edited.scheduleWeekdays;
    stored.scheduleHour = edited.scheduleHour;
    stored.scheduleMinute = edited.scheduleMinute;
    stored.actions = edited.actions;
    stored.rollbackOnFailure = edited.rollbackOnFailure;
}

bool AutomationViewModel::saveEditedRule(const AutomationRule &edited)
{
    // Patches the rule as stored now rather than writing the edited copy over it. If a run
    // recorded a new last address while the editor was open, that address stays, although the
    // edited copy still has the old one.
    const bool saved = m_service->patchRule(edited.id, [&](AutomationRule &stored) { applyEditorFields(stored, edited); });
    loadRules();
    return saved;
}

QString AutomationViewModel::lastSaveFailure() const
{
    return m_service->lastSaveFailure();
}

bool AutomationViewModel::setRuleEnabled(const QString &ruleId, bool enabled)
{
    const bool saved = m_service->patchRule(ruleId, [&](AutomationRule &stored) { stored.isEnabled = enabled; });
    loadRules();
    return saved;
}

void AutomationViewModel::deleteRule(const QString &ruleId, DeleteCompletion completion)
{
    m_service->deleteRule(ruleId);
    bool success = true;
    // Success is judged by looking for the rule afterwards, so an id that was not there to begin
    // with counts as deleted.
    for (const AutomationRule &rule : m_service->loadRules())
        if (rule.id == ruleId)
            success = false;
    // The completion runs from the event loop, after the caller has returned and the list has been
    // reloaded. With the model as context, it is not called if the model is destroyed first.
    QTimer::singleShot(0, this, [this, success, completion = std::move(completion)] {
        loadRules();
        if (!completion)
            return;
        if (success)
            completion(true, std::nullopt);
        else
            completion(false, QStringLiteral("Failed to delete automation rule"));
    });
}

void AutomationViewModel::checkCurrentIP()
{
    ++m_checkingCount;
    emit publicIPChanged();
    [](TaskGuard<AutomationViewModel> guard, IPMonitoringService *service) -> QCoro::Task<> {
        std::optional<QString> address;
        try {
            address = co_await service->getCurrentPublicIP();
        } catch (...) {
            // a failed lookup keeps what was shown
        }
        if (!guard)
            co_return;
        // Without an address the shown values and the time of the last check stay as they were.
        // With one, exactly one of the two address fields is filled.
        if (address) {
            // An answer the runs would refuse is no current address: it is said instead.
            const bool usable = isGlobalUnicastAddress(*address);
            guard->m_currentPublicIP = usable ? address : std::nullopt;
            guard->m_refusedPublicIP = usable ? std::nullopt : address;
            guard->m_lastCheckTime = QDateTime::currentDateTimeUtc();
        }
        // The first lookup to finish ends the busy state.
        guard->m_checkingCount = 0;
        emit guard->publicIPChanged();
    }(TaskGuard(this), m_ipService);
}

void AutomationViewModel::startMonitoring(const QString &token)
{
    Q_UNUSED(token);
    Defaults::shared().setValue(AutomationMonitor::pollingEnabledKey, true);
    if (!m_monitor->isPollingActive())
        m_monitor->startPolling();
    // Reads the setting back, so it must follow the write above.
    syncMonitoringState();
}

void AutomationViewModel::stopMonitoring()
{
    Defaults::shared().setValue(AutomationMonitor::pollingEnabledKey, false);
    m_monitor->stopPolling();
    syncMonitoringState();
}

// Reports the saved wish to monitor, not whether the monitor is polling at this moment. The signal
// goes out even when the value is unchanged.
void AutomationViewModel::syncMonitoringState()
{
    const bool monitoring = Defaults::shared().boolValue(AutomationMonitor::pollingEnabledKey, false);
    m_isMonitoring = monitoring;
    emit isMonitoringChanged();
}
