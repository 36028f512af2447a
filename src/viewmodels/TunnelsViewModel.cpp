/*
 * Keeps an account's tunnel list and the selected tunnel's configuration, and runs the requests
 * that load and change them. The requests are coroutines that copy the client and ids they need,
 * await the reply, test a guard on the model and only then write its fields and emit changed().
 * loadTunnels has to run first, since it stores the client and account id that the other requests
 * need. Two counters, one for the list and one for the configuration, let a load find out that it
 * was overtaken. A change whose answer was lost is settled by reading the account back.
 */
#include "viewmodels/TunnelsViewModel.h"

#include "models/HiddenCharacters.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "services/StatusBarService.h"
#include "viewmodels/AccountListTasks.h"
#include "viewmodels/TaskGuard.h"

#include <QCollator>

#include <QCoroTask>

#include <algorithm>

using AccountListTasks::finish;

TunnelsViewModel::TunnelsViewModel(QObject *parent) : QObject(parent) {}

TunnelsViewModel::~TunnelsViewModel() = default;

QString TunnelsViewModel::errorText(std::exception_ptr error)
{
    return readFailureText(error);
}

void TunnelsViewModel::toast(const QString &message, bool success) const
{
    StatusBarService::shared().show(message, success ? StatusBarType::success : StatusBarType::error, 4.0);
}

QList<CloudflareTunnel> TunnelsViewModel::sortedByName(QList<CloudflareTunnel> tunnels)
{
    // QCollator follows the locale's rules instead of character codes. With case ignored, "beta"
    // comes before "Zeta", which a plain comparison would turn round because capitals have lower
    // codes.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(tunnels.begin(), tunnels.end(), [&collator](const CloudflareTunnel &a, const CloudflareTunnel &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return tunnels;
}

bool TunnelsViewModel::canEditRoutes() const
{
    // The id test is needed because m_config can outlast its tunnel: setSelectedTunnel() clears
    // m_configLoadedFor but leaves m_config in place, so holding a configuration does not prove
    // that it belongs to the selection.
    return m_selectedTunnel && m_configLoadedFor == m_selectedTunnel->id && !m_isLoadingConfig && !m_isSavingConfig;
}

void TunnelsViewModel::setSelectedTunnel(std::optional<CloudflareTunnel> tunnel)
{
    // Worked out before the move below replaces the old selection. Clearing the selection counts
    // as a change too; only a tunnel with the same id, such as a newer copy of the open one,
    // leaves running requests valid.
    const bool other = !tunnel || !m_selectedTunnel || tunnel->id != m_selectedTunnel->id;
    m_selectedTunnel = std::move(tunnel);
    if (other) {
        ++m_configGeneration; // whatever the previous tunnel's requests bring is dropped
        // A load or save that finds another generation leaves these flags alone, so they have to
        // be lowered here or they would stay up.
        m_isLoadingConfig = false;
        m_isSavingConfig = false;
    }
    // Cleared for the same tunnel as well, so editing waits for a load to finish after this call.
    // A load already running for the same id still counts, as its generation was not raised.
    m_configLoadedFor.reset();
    emit changed();
}

void TunnelsViewModel::reset()
{
    // Loads still on their way carry the old numbers and are dropped, so they cannot fill the
    // emptied model with the previous account's data.
    ++m_listGeneration;
    ++m_configGeneration;
    m_tunnels.clear();
    m_isLoadingTunnels = false;
    m_tunnelsErrorMessage.reset();
    m_selectedTunnel.reset();
    m_config.reset();
    m_configLoadedFor.reset();
    m_isLoadingConfig = false;
    m_configErrorMessage.reset();
    m_isSavingConfig = false;
    // Running coroutines hold their own shared_ptr to the client, so it lives on until they are
    // done with it.
    m_apiClient.reset();
    m_accountId.reset();
    emit changed();
}

void TunnelsViewModel::loadTunnels(const QString &token, const QString &accountId)
{
    m_accountId = accountId;
    // A new client for each load, so later requests use the token given here while running ones
    // keep the client they captured.
    m_apiClient = std::make_shared<CloudflareAPIClient>(token);
    m_isLoadingTunnels = true;
    m_tunnelsErrorMessage.reset();
    // The number marks this load. If the first load takes 1 and a second takes 2 before the first
    // reply arrives, that reply finds 2 where it expects 1 and is ignored.
    const quint64 generation = ++m_listGeneration;
    emit changed();

    startTask(TaskGuard(this), [client = m_apiClient, accountId = accountId, generation = generation](TaskGuard<TunnelsViewModel> self) -> QCoro::Task<> {
        // Left empty only on failure. An account without tunnels gives a list that is present but
        // empty, and that still replaces the one shown.
        std::optional<QList<CloudflareTunnel>> tunnels;
        QString failure;
        try {
            tunnels = co_await client->listTunnels(accountId, false);
        } catch (...) {
            failure = errorText(std::current_exception());
        }
        // m_isLoadingTunnels is left untouched on this path, since the newer load or reset() has
        // already set it for itself.
        if (!self || self->m_listGeneration != generation)
            co_return; // a newer load decides what the list shows
        // A failed load keeps the former tunnels and only sets the error text beside them.
        if (tunnels)
            self->m_tunnels = sortedByName(std::move(*tunnels));
        else
            self->m_tunnelsErrorMessage = failure;
        self->m_isLoadingTunnels = false;
        emit self->changed();
    });
}

void TunnelsViewModel::createTunnel(const QString &name, Completion completion)
{
    // Without a loaded account the completion gets false straight away, and neither the busy flag
    // nor changed() is touched.
    if (!m_apiClient || !m_accountId) {
        finish(completion, false);
        return;
    }
    m_isMutating = true;
    emit changed();
    startTask(TaskGuard(this), [client = m_apiClient, accountId = *m_accountId, name = name, completion = std::move(completion)](TaskGuard<TunnelsViewModel> self) -> QCoro::Task<> {
        auto settled = co_await settleChange(client->createTunnel(accountId, name));
        // No answer came: the account's tunnels tell whether it was made.
        ChangeOutcome::ReadBack listed = AccountListTasks::readBack(
            [client, accountId] { return client->listTunnels(accountId, false); },
            [name](const QList<CloudflareTunnel> &tunnels) {
                // Matched by name because the new tunnel's id would have come with the very answer
                // that was lost.
                return std::any_of(tunnels.cbegin(), tunnels.cend(), [&](const CloudflareTunnel &t) { return t.name == name; });
            });
        // Only the outcome is replaced. If the list proves that the tunnel was made,
        // settled.answer is still empty, so there is nothing to append and the list is loaded
        // again instead.
        settled.outcome = co_await ChangeOutcome::settledByReading(settled.outcome, std::move(listed));
        const std::optional<CloudflareTunnel> &created = settled.answer;
        const bool answerUnread = settled.outcome.answerLost(); // made: the list is read again to show it
        const bool unknown = settled.outcome.isUnknown();
        const bool done = settled.outcome.wasMade();
        const QString failure = done ? QString() : settled.outcome.failureText();
        if (self) {
            if (created) {
                self->m_tunnels.append(*created);
                // Sorting after the append puts the new tunnel where a fresh load would show it.
                self->m_tunnels = sortedByName(std::move(self->m_tunnels));
            }
            self->m_isMutating = false;
            emit self->changed();
            self->toast(done ? QStringLiteral("Tunnel \"%1\" created").arg(shownName(name)) : failure, done);
            // Made, or perhaps made: the list shows whether it is there, under the toast.
            if ((answerUnread || unknown) && self->m_accountId == accountId)
                self->loadTunnels(client->token(), accountId);
        }
        // Outside the guard's branch, so the caller is told even without the model. It comes after
        // the update, so a completion that reads tunnels() finds a tunnel the reply brought.
        finish(completion, done);
    });
}

void TunnelsViewModel::deleteTunnel(const CloudflareTunnel &tunnel, Completion completion)
{
    if (!m_apiClient || !m_accountId) {
        finish(completion, false);
        return;
    }
    m_isMutating = true;
    emit changed();
    // The tunnel is copied because the caller's reference may point into m_tunnels, from which the
    // entry is removed below while its name is still needed for the message.
    startTask(TaskGuard(this), [client = m_apiClient, accountId = *m_accountId, tunnel = tunnel, completion = std::move(completion)](TaskGuard<TunnelsViewModel> self) -> QCoro::Task<> {
        const ChangeOutcome sent = co_await settleChange(client->deleteTunnel(accountId, tunnel.id));
        ChangeOutcome::ReadBack gone = AccountListTasks::readBack(
            [client, accountId] { return client->listTunnels(accountId, false); },
            [id = tunnel.id](const QList<CloudflareTunnel> &tunnels) {
                // An empty list also counts as gone, since none_of is true when there is nothing
                // to test.
                return std::none_of(tunnels.cbegin(), tunnels.cend(), [&](const CloudflareTunnel &t) { return t.id == id; });
            });
        const ChangeOutcome outcome = co_await ChangeOutcome::settledByReading(sent, std::move(gone));
        const bool deleted = outcome.wasMade();
        // Can be true together with deleted: a deletion whose answer was lost is reported as a
        // success and still has the list read again.
        const bool unknown = outcome.isUnknown() || outcome.answerLost();
        const QString failure = deleted ? QString() : outcome.failureText();
        if (self) {
            if (deleted) {
                // Does nothing if a list load has finished in the meantime and already left the
                // tunnel out.
                self->m_tunnels.removeIf([&](const CloudflareTunnel &t) { return t.id == tunnel.id; });
                if (self->m_selectedTunnel && self->m_selectedTunnel->id == tunnel.id) {
                    self->m_selectedTunnel.reset();
                    self->m_config.reset();
                    self->m_configLoadedFor.reset();
                    // A load or save of the deleted tunnel may still be running. Raising the
                    // number keeps its reply out, and as it then skips the flags, they are lowered
                    // here.
                    ++self->m_configGeneration;
                    self->m_isLoadingConfig = false;
                    self->m_isSavingConfig = false;
                }
            }
            self->m_isMutating = false;
            emit self->changed();
            if (unknown && self->m_accountId == accountId)
                self->loadTunnels(client->token(), accountId);
        }
        // Told even when the screen is gone. A failure names the tunnel and stays until it is closed.
        if (deleted)
            StatusBarService::shared().show(QStringLiteral("Tunnel \"%1\" deleted").arg(shownName(tunnel.name)),
                                            StatusBarType::success, 4.0);
        else
            StatusBarService::shared().showFailureList(QStringLiteral("Failed to delete tunnel\n\n") + shownName(tunnel.name)
                                                           + QStringLiteral(": ") + failure,
                                                       outcome.isUnknown() ? StatusBarType::warning : StatusBarType::error);
        finish(completion, deleted);
    });
}

void TunnelsViewModel::loadConfiguration()
{
    if (!m_apiClient || !m_accountId || !m_selectedTunnel)
        return;
    m_isLoadingConfig = true;
    m_configErrorMessage.reset();
    // From here canEditRoutes() is false, and a failed load leaves it so. Routes therefore cannot
    // be saved over a configuration that could not be read.
    m_configLoadedFor.reset();
    const quint64 generation = ++m_configGeneration;
    m_isSavingConfig = false; // a save still running belongs to the generation just left
    emit changed();
    startTask(TaskGuard(this), [client = m_apiClient, accountId = *m_accountId, tunnelId = m_selectedTunnel->id, generation = generation](TaskGuard<TunnelsViewModel> self) -> QCoro::Task<> {
        std::optional<TunnelConfig> config;
        QString failure;
        try {
            config = co_await client->getTunnelConfiguration(accountId, tunnelId);
        } catch (...) {
            failure = errorText(std::current_exception());
        }
        if (!self || self->m_configGeneration != generation || !self->m_selectedTunnel
            || self->m_selectedTunnel->id != tunnelId)
            co_return; // the reply of a tunnel no longer open, or of an overtaken load
        if (config) {
            // Moving the value out leaves the optional itself engaged, so the later test of config
            // still tells success from failure.
            self->m_config = std::move(*config);
            self->m_configLoadedFor = tunnelId;
        } else {
            self->m_configErrorMessage = failure;
        }
        self->m_isLoadingConfig = false;
        // Sent once the loading flag is down, so a listener to either signal already finds
        // canEditRoutes() true after a successful load.
        emit self->changed();
        if (config)
            emit self->configPublished();
    });
}

void TunnelsViewModel::saveConfiguration(const TunnelConfig &config, Completion completion)
{
    if (!m_apiClient || !m_accountId || !m_selectedTunnel || !canEditRoutes()) {
        finish(completion, false);
        return;
    }
    m_isMutating = true;
    m_isSavingConfig = true;
    // Read without raising it: the save belongs to the configuration now loaded. If this is 5 and
    // another tunnel is selected, the counter becomes 6 and the finished save no longer writes
    // m_config.
    const quint64 generation = m_configGeneration;
    emit changed();
    startTask(TaskGuard(this), [client = m_apiClient, accountId = *m_accountId, tunnelId = m_selectedTunnel->id, config = config, generation = generation, completion = std::move(completion)](TaskGuard<TunnelsViewModel> self) -> QCoro::Task<> {
        // No answer came: the configuration the tunnel holds tells whether it was saved.
        const ChangeOutcome sent = co_await settleChange(client->updateTunnelConfiguration(accountId, tunnelId, config));
        ChangeOutcome::ReadBack holds = AccountListTasks::readBack(
            [client, accountId, tunnelId] { return client->getTunnelConfiguration(accountId, tunnelId); },
            [saved = config.normalized()](const TunnelConfig &held) { return held.normalized() == saved; });
        const ChangeOutcome outcome = co_await ChangeOutcome::settledByReading(sent, std::move(holds));
        const bool saved = outcome.wasMade();
        // Made with its answer lost, or perhaps made: the configuration is read again.
        const bool unknown = outcome.isUnknown() || outcome.answerLost();
        const QString failure = saved ? QString() : outcome.failureText();
        if (self) {
            // When this is false, m_config and the saving flag belong to a later selection or load
            // and are left alone. The toast, the mutating flag and the completion follow either
            // way, since the change itself was still made or refused.
            const bool current = self->m_configGeneration == generation && self->m_selectedTunnel
                && self->m_selectedTunnel->id == tunnelId;
            if (current) {
                // The normalized form is stored because that is what was sent, so the model holds
                // the same routes without another load.
                if (saved)
                    self->m_config = config.normalized();
                self->m_isSavingConfig = false;
            }
            self->m_isMutating = false;
            emit self->changed();
            if (saved && current)
                emit self->configPublished();
            self->toast(saved ? QStringLiteral("Tunnel routes updated") : failure, saved);
            if (unknown && current)
                self->loadConfiguration();
        }
        // A reload may have started just above, so a completion can find isLoadingConfig() true
        // and editing closed again.
        finish(completion, saved);
    });
}
