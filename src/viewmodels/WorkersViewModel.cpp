#include "viewmodels/WorkersViewModel.h"

#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "networking/RequestBudget.h"
#include "platform/Cancellation.h"
#include "services/StatusBarService.h"
#include "services/WorkerTailConnection.h"
#include "viewmodels/AccountListTasks.h"

#include <QCollator>
#include <QHostAddress>
#include <QPointer>
#include <QSet>

#include <QCoroTask>

#include <algorithm>
#include <vector>

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString errorText(std::exception_ptr error)
{
    const QString text = errorMessageOnly(error);
    return text;
}

} // namespace

// The background work of the model; each task holds the model alive and checks it is still wanted.
struct WorkersViewModelTasks
{
    struct RouteLoad
    {
        QList<Zone> zones;
        qsizetype next = 0;
        QString scriptId;
        QList<WorkersViewModel::ZoneRoute> found;
        QList<Zone> failed;
        int done = 0;
        std::shared_ptr<Cancellation> cancel;
        quint64 generation = 0;
    };

    static bool isCurrent(const WorkersViewModel &self, const RouteLoad &load)
    {
        return self.m_routesGeneration == load.generation && self.isSelected(load.scriptId) && !load.cancel->isCancelled();
    }

    static void setRouteProgress(WorkersViewModel &self, int read, int total, std::optional<Clock::Instant> waitUntil)
    {
        if (self.m_routeZonesRead == read && self.m_routeZonesTotal == total && self.m_routeWaitUntil == waitUntil)
            return;
        const bool waitChanged = bool(self.m_routeWaitUntil) != bool(waitUntil);
        self.m_routeZonesRead = read;
        self.m_routeZonesTotal = total;
        self.m_routeWaitUntil = waitUntil;
        emit self.routeProgressChanged();
        if (waitChanged)
            emit self.changed();
    }

    // Stops before the next page once *stop is set.
    static QCoro::Task<QList<Zone>> allZones(CloudflareAPIClient client, QString accountId, std::shared_ptr<bool> stop)
    {
        QList<Zone> zones;
        for (int page = 1; !*stop; ++page) {
            const ZonesResponse answer =
                co_await client.listZones(accountId, page, WorkersViewModel::zonesPerPage, std::nullopt);
            zones.append(answer.result);
            const std::optional<qint64> totalPages = answer.resultInfo ? answer.resultInfo->totalPages : std::nullopt;
            if (!totalPages || page >= *totalPages || answer.result.isEmpty())
                break;
        }
        co_return zones;
    }

    static QCoro::Task<> loadScripts(std::shared_ptr<WorkersViewModel> self, CloudflareAPIClient client,
                                     QString accountId, quint64 generation)
    {
        try {
            // Both listings start at once; the scripts' answer is looked at first.
            auto stopZones = std::make_shared<bool>(false);
            auto scriptsTask = client.listWorkerScripts(accountId);
            auto zonesTask = allZones(client, accountId, stopZones);
            std::optional<QList<WorkerScript>> scripts;
            std::optional<QList<Zone>> zones;
            std::optional<QString> failure;
            try {
                scripts = co_await std::move(scriptsTask);
            } catch (...) {
                failure = errorText(std::current_exception());
            }
            if (failure) {
                // No use for the zones: no further page is asked for, and the error shows at once.
                *stopZones = true;
                if (self->m_scriptsGeneration == generation) {
                    self->m_scriptsErrorMessage = failure;
                    self->m_isLoadingScripts = false;
                    emit self->changed();
                }
                try {
                    co_await std::move(zonesTask); // the page in flight ends on its own
                } catch (...) {
                }
                co_return;
            }
            try {
                zones = co_await std::move(zonesTask);
            } catch (...) {
                failure = errorText(std::current_exception());
            }
            if (self->m_scriptsGeneration != generation)
                co_return;
            if (failure) {
                self->m_scriptsErrorMessage = failure;
            } else {
                self->m_scripts = WorkersViewModel::sortedScripts(std::move(*scripts));
                self->m_availableZones = std::move(*zones);
            }
            self->m_isLoadingScripts = false;
            emit self->changed();
        } catch (...) {
        }
    }

    static QCoro::Task<> routeWorker(std::shared_ptr<WorkersViewModel> self, std::shared_ptr<RouteLoad> load,
                                     CloudflareAPIClient client)
    {
        const auto waiting = [self, load](std::optional<Clock::Instant> until) {
            if (!isCurrent(*self, *load))
                return;
            if (until) { // the routes found so far stay usable while the budget makes the load wait
                self->m_routes = load->found;
                self->m_partialRoutes = true;
            }
            setRouteProgress(*self, load->done, int(load->zones.size()), until);
        };
        while (load->next < load->zones.size()) {
            if (!co_await RequestBudget::shared().fanOutTurn(load->cancel, waiting))
                co_return;
            if (load->next >= load->zones.size())
                break;
            const Zone zone = load->zones.at(load->next++);
            try {
                const QList<WorkerRoute> routes = co_await client.listWorkerRoutes(zone.id);
                for (const WorkerRoute &route : routes) {
                    if (route.script && *route.script == load->scriptId)
                        load->found.append({route, zone.id});
                }
            } catch (...) {
                load->failed.append(zone);
            }
            ++load->done;
            if (isCurrent(*self, *load))
                setRouteProgress(*self, load->done, int(load->zones.size()), self->m_routeWaitUntil);
        }
    }

    static QCoro::Task<> loadRoutes(std::shared_ptr<WorkersViewModel> self, CloudflareAPIClient client,
                                    QString scriptId, QList<Zone> zones, QList<WorkersViewModel::ZoneRoute> kept,
                                    quint64 generation, std::shared_ptr<Cancellation> cancel)
    {
        client = CloudflareAPIClient(client.token(), cancel);
        try {
            auto load = std::make_shared<RouteLoad>();
            load->zones = std::move(zones);
            load->scriptId = scriptId;
            load->found = std::move(kept);
            load->cancel = cancel;
            load->generation = generation;
            setRouteProgress(*self, 0, int(load->zones.size()), std::nullopt);
            std::vector<QCoro::Task<>> workers;
            const qsizetype count = std::min<qsizetype>(RequestBudget::fanOutWidth, load->zones.size());
            for (qsizetype i = 0; i < count; ++i)
                workers.push_back(routeWorker(self, load, client));
            for (auto &worker : workers)
                co_await std::move(worker);
            if (!isCurrent(*self, *load))
                co_return;
            self->m_routes = std::move(load->found);
            self->m_failedRouteZones = int(load->failed.size());
            self->m_failedRouteZoneList = std::move(load->failed);
            self->m_isLoadingRoutes = false;
            setRouteProgress(*self, 0, 0, std::nullopt);
            emit self->changed();
        } catch (...) {
        }
    }

    static QCoro::Task<> loadSecrets(std::shared_ptr<WorkersViewModel> self, CloudflareAPIClient client,
                                     QString accountId, QString scriptId, quint64 generation)
    {
        std::optional<QList<WorkerSecret>> secrets;
        QString failure;
        try {
            secrets = co_await client.listWorkerSecrets(accountId, scriptId);
        } catch (...) {
            failure = errorText(std::current_exception());
        }
        if (self->m_secretsGeneration != generation || !self->isSelected(scriptId))
            co_return;
        self->m_isLoadingSecrets = false;
        if (secrets)
            self->m_secrets = std::move(*secrets);
        else
            self->toast(failure, false);
        emit self->changed();
    }

    // Runs one change and reports it: toast, then the completion. A change that may or may not have
    // been made reads again what it touched (`reread`), under the toast.
    template <typename Apply, typename Reread>
    static QCoro::Task<> change(std::shared_ptr<WorkersViewModel> self, QCoro::Task<> request, QString successText,
                                WorkersViewModel::Completion completion, Apply apply, Reread reread)
    {
        bool ok = false;
        bool unknown = false;
        QString failure;
        try {
            co_await std::move(request);
            ok = true;
        } catch (...) {
            failure = errorText(std::current_exception());
            unknown = AccountListTasks::outcomeUnknown(std::current_exception());
        }
        if (ok)
            apply();
        self->setMutating(false);
        self->toast(ok ? successText : failure, ok);
        emit self->changed();
        if (unknown)
            reread();
        if (completion)
            completion(ok);
    }

    static QCoro::Task<> addRoute(std::shared_ptr<WorkersViewModel> self, CloudflareAPIClient client, QString zoneId,
                                  QString pattern, QString scriptId, WorkersViewModel::Completion completion)
    {
        std::optional<WorkerRoute> created;
        QString failure;
        bool unknown = false;
        try {
            created = co_await client.createWorkerRoute(zoneId, pattern, scriptId);
        } catch (...) {
            failure = errorText(std::current_exception());
            unknown = AccountListTasks::outcomeUnknown(std::current_exception());
        }
        if (created && self->isSelected(scriptId))
            self->m_routes.append({*created, zoneId});
        self->setMutating(false);
        self->toast(created ? QStringLiteral("Route added") : failure, bool(created));
        emit self->changed();
        if (unknown && self->isSelected(scriptId))
            self->loadRoutes();
        if (completion)
            completion(bool(created));
    }

    static QCoro::Task<> startTail(std::shared_ptr<WorkersViewModel> self, CloudflareAPIClient client,
                                   QString accountId, QString scriptId, QString token, quint64 generation)
    {
        std::optional<WorkerTailSession> session;
        QString failure;
        try {
            session = co_await client.startWorkerTail(accountId, scriptId);
        } catch (...) {
            failure = errorText(std::current_exception());
        }
        if (self->m_tailGeneration != generation || !self->m_isTailing) {
            // Stopped or restarted while the session was being opened: close this one on the server.
            if (session)
                client.stopWorkerTail(accountId, scriptId, session->id);
            co_return;
        }
        if (!session) {
            self->m_isTailing = false;
            self->toast(failure, false);
            emit self->changed();
            co_return;
        }
        self->m_currentTailSession = session;
        const QUrl url = session->url ? QUrl(*session->url, QUrl::StrictMode) : QUrl();
        if (!session->url || !WorkersViewModel::isUsableTailURL(url)) {
            // The tail exists on the server all the same: close it there.
            client.stopWorkerTail(accountId, scriptId, session->id);
            self->m_currentTailSession.reset();
            self->m_isTailing = false;
            self->toast(WorkersViewModel::unusableTailURLText(session->url), false);
            emit self->changed();
            co_return;
        }
        self->m_tailConnection->connect(url, token);
        emit self->changed();
    }
};

WorkersViewModel::WorkersViewModel(QObject *parent)
    : QObject(parent), m_tailConnection(new WorkerTailConnection(this))
{
    // The server ended the stream: the tail is over, so the screen offers to start a new one.
    connect(m_tailConnection, &WorkerTailConnection::connectionErrorChanged, this, [this] {
        if (m_isTailing && !m_tailConnection->isConnected() && m_tailConnection->connectionError())
            stopTail();
    });
}

QString WorkersViewModel::unusableTailURLText(const std::optional<QString> &url)
{
    if (!url || url->trimmed().isEmpty())
        return QStringLiteral("Tail session did not return a URL");
    // Only where it points is named: the address may carry the session's key.
    const QUrl parsed(*url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    const QString host = parsed.host();
    if (scheme.isEmpty() || host.isEmpty())
        return QStringLiteral("The log stream address of the tail session is not valid");
    return QStringLiteral("The log stream address %1://%2 was refused: only secure (wss) addresses are used")
        .arg(scheme, host);
}

WorkersViewModel::~WorkersViewModel() = default;

std::shared_ptr<WorkersViewModel> WorkersViewModel::keepAlive()
{
    if (auto self = weak_from_this().lock())
        return self;
    // Not owned by a shared_ptr (a test on the stack): borrow without owning.
    return std::shared_ptr<WorkersViewModel>(this, [](WorkersViewModel *) {});
}

bool WorkersViewModel::isSelected(const QString &scriptId) const
{
    return m_selectedScript && m_selectedScript->id == scriptId;
}

void WorkersViewModel::toast(const QString &message, bool success)
{
    StatusBarService::shared().show(message.isEmpty() && !success ? QStringLiteral("Unknown error") : message,
                                    success ? StatusBarType::success : StatusBarType::error, 4.0);
}

void WorkersViewModel::setMutating(bool mutating)
{
    m_isMutating = mutating;
}

QList<WorkerScript> WorkersViewModel::sortedScripts(QList<WorkerScript> scripts)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(scripts.begin(), scripts.end(), [&collator](const WorkerScript &a, const WorkerScript &b) {
        return collator.compare(a.id, b.id) < 0;
    });
    return scripts;
}

bool WorkersViewModel::isUsableTailURL(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("wss"))
        return true;
    if (scheme == QLatin1String("ws"))
        return isLoopbackHost(url.host()) && isLoopbackHost(CloudflareAPIClient::baseURL().host());
    return false;
}

void WorkersViewModel::loadScripts(const QString &token, const QString &accountId)
{
    m_token = token;
    m_accountId = accountId;
    m_apiClient = std::make_unique<CloudflareAPIClient>(token);
    m_isLoadingScripts = true;
    m_scriptsErrorMessage.reset();
    emit changed();
    WorkersViewModelTasks::loadScripts(keepAlive(), *m_apiClient, accountId, ++m_scriptsGeneration);
}

void WorkersViewModel::clearAccount()
{
    stopTail();
    m_tailConnection->clearLogLines();
    ++m_scriptsGeneration;
    ++m_routesGeneration;
    ++m_secretsGeneration;
    ++m_tailGeneration;
    m_scripts.clear();
    m_isLoadingScripts = false;
    m_scriptsErrorMessage.reset();
    m_selectedScript.reset();
    m_routes.clear();
    m_isLoadingRoutes = false;
    m_failedRouteZones = 0;
    m_failedRouteZoneList.clear();
    if (m_routesCancel)
        m_routesCancel->cancel();
    m_secrets.clear();
    m_isLoadingSecrets = false;
    m_currentTailSession.reset();
    m_apiClient.reset();
    m_accountId.reset();
    m_token.reset();
    m_availableZones.clear();
    emit changed();
}

void WorkersViewModel::deleteScript(const WorkerScript &script, Completion completion)
{
    if (!m_apiClient || !m_accountId) {
        if (completion)
            completion(false);
        return;
    }
    setMutating(true);
    emit changed();
    auto self = keepAlive();
    const QString id = script.id;
    WorkersViewModelTasks::change(self, m_apiClient->deleteWorkerScript(*m_accountId, id),
                                  QStringLiteral("Worker \"%1\" deleted").arg(id), std::move(completion),
                                  [raw = self.get(), id] {
                                      raw->m_scripts.removeIf([&](const WorkerScript &s) { return s.id == id; });
                                      if (raw->isSelected(id)) {
                                          raw->m_selectedScript.reset();
                                          raw->m_routes.clear();
                                          raw->m_secrets.clear();
                                      }
                                  },
                                  [raw = self.get(), token = m_apiClient->token(), accountId = *m_accountId] {
                                      if (raw->m_accountId == accountId)
                                          raw->loadScripts(token, accountId);
                                  });
}

void WorkersViewModel::selectScript(const WorkerScript &script)
{
    stopTail();
    m_selectedScript = script;
    emit changed();
    loadRoutes();
    loadSecrets();
}

void WorkersViewModel::loadRoutes()
{
    if (!m_apiClient || !m_selectedScript)
        return;
    if (m_routesCancel)
        m_routesCancel->cancel();
    m_routesCancel = Cancellation::make();
    m_isLoadingRoutes = true;
    m_partialRoutes = false;
    m_failedRouteZoneList.clear();
    emit changed();
    WorkersViewModelTasks::loadRoutes(keepAlive(), *m_apiClient, m_selectedScript->id, m_availableZones, {},
                                      ++m_routesGeneration, m_routesCancel);
}

void WorkersViewModel::retryFailedRouteZones()
{
    if (!m_apiClient || !m_selectedScript || m_isLoadingRoutes || m_failedRouteZoneList.isEmpty())
        return;
    QSet<QString> failedIds;
    for (const Zone &zone : m_failedRouteZoneList)
        failedIds.insert(zone.id);
    QList<ZoneRoute> kept;
    for (const ZoneRoute &route : m_routes)
        if (!failedIds.contains(route.zoneId))
            kept.append(route);
    if (m_routesCancel)
        m_routesCancel->cancel();
    m_routesCancel = Cancellation::make();
    m_isLoadingRoutes = true;
    m_partialRoutes = false;
    emit changed();
    WorkersViewModelTasks::loadRoutes(keepAlive(), *m_apiClient, m_selectedScript->id, m_failedRouteZoneList,
                                      std::move(kept), ++m_routesGeneration, m_routesCancel);
}

void WorkersViewModel::stopRouteLoad()
{
    if (!m_routesCancel || m_routesCancel->isCancelled())
        return;
    m_routesCancel->cancel();
    ++m_routesGeneration;
    const bool wasLoading = m_isLoadingRoutes;
    m_isLoadingRoutes = false;
    WorkersViewModelTasks::setRouteProgress(*this, 0, 0, std::nullopt);
    if (wasLoading)
        emit changed();
}

QStringList WorkersViewModel::failedRouteZoneNames() const
{
    QStringList names;
    for (const Zone &zone : m_failedRouteZoneList)
        names.append(zone.name);
    return names;
}

void WorkersViewModel::addRoute(const QString &zoneId, const QString &pattern, Completion completion)
{
    if (!m_apiClient || !m_selectedScript)
        return;
    setMutating(true);
    emit changed();
    WorkersViewModelTasks::addRoute(keepAlive(), *m_apiClient, zoneId, pattern, m_selectedScript->id,
                                    std::move(completion));
}

void WorkersViewModel::deleteRoute(const ZoneRoute &route, Completion completion)
{
    if (!m_apiClient) {
        if (completion)
            completion(false);
        return;
    }
    setMutating(true);
    emit changed();
    auto self = keepAlive();
    const QString routeId = route.route.id;
    const std::optional<QString> scriptId =
        m_selectedScript ? std::optional<QString>(m_selectedScript->id) : std::nullopt;
    WorkersViewModelTasks::change(self, m_apiClient->deleteWorkerRoute(route.zoneId, routeId),
                                  QStringLiteral("Route removed"), std::move(completion),
                                  [raw = self.get(), routeId, scriptId] {
                                      if (scriptId && raw->isSelected(*scriptId))
                                          raw->m_routes.removeIf(
                                              [&](const ZoneRoute &r) { return r.route.id == routeId; });
                                  },
                                  [raw = self.get(), scriptId] {
                                      if (scriptId && raw->isSelected(*scriptId))
                                          raw->loadRoutes();
                                  });
}

void WorkersViewModel::loadSecrets()
{
    if (!m_apiClient || !m_accountId || !m_selectedScript)
        return;
    m_isLoadingSecrets = true;
    emit changed();
    WorkersViewModelTasks::loadSecrets(keepAlive(), *m_apiClient, *m_accountId, m_selectedScript->id,
                                       ++m_secretsGeneration);
}

void WorkersViewModel::putSecret(const QString &name, const QString &value, Completion completion)
{
    if (!m_apiClient || !m_accountId || !m_selectedScript)
        return;
    setMutating(true);
    emit changed();
    auto self = keepAlive();
    const QString scriptId = m_selectedScript->id;
    WorkersViewModelTasks::change(self, m_apiClient->putWorkerSecret(*m_accountId, scriptId, name, value),
                                  QStringLiteral("Secret \"%1\" saved").arg(name), std::move(completion),
                                  [raw = self.get(), name, scriptId] {
                                      if (!raw->isSelected(scriptId))
                                          return;
                                      const bool listed = std::any_of(
                                          raw->m_secrets.cbegin(), raw->m_secrets.cend(),
                                          [&](const WorkerSecret &s) { return s.name == name; });
                                      if (!listed)
                                          raw->m_secrets.append({name, QStringLiteral("secret_text")});
                                  },
                                  [raw = self.get(), scriptId] {
                                      if (raw->isSelected(scriptId))
                                          raw->loadSecrets();
                                  });
}

void WorkersViewModel::deleteSecret(const WorkerSecret &secret, Completion completion)
{
    if (!m_apiClient || !m_accountId || !m_selectedScript) {
        if (completion)
            completion(false);
        return;
    }
    setMutating(true);
    emit changed();
    auto self = keepAlive();
    const QString scriptId = m_selectedScript->id;
    const QString name = secret.name;
    WorkersViewModelTasks::change(self, m_apiClient->deleteWorkerSecret(*m_accountId, scriptId, name),
                                  QStringLiteral("Secret deleted"), std::move(completion),
                                  [raw = self.get(), name, scriptId] {
                                      if (raw->isSelected(scriptId))
                                          raw->m_secrets.removeIf(
                                              [&](const WorkerSecret &s) { return s.name == name; });
                                  },
                                  [raw = self.get(), scriptId] {
                                      if (raw->isSelected(scriptId))
                                          raw->loadSecrets();
                                  });
}

void WorkersViewModel::startTail()
{
    if (!m_apiClient || !m_accountId || !m_token || !m_selectedScript)
        return;
    m_isTailing = true;
    m_tailConnection->clearLogLines();
    m_tailConnection->clearConnectionError();
    emit changed();
    WorkersViewModelTasks::startTail(keepAlive(), *m_apiClient, *m_accountId, m_selectedScript->id, *m_token,
                                     ++m_tailGeneration);
}

void WorkersViewModel::stopTail()
{
    if (!m_isTailing)
        return;
    m_tailConnection->disconnect();
    m_isTailing = false;
    ++m_tailGeneration;
    if (m_apiClient && m_accountId && m_selectedScript && m_currentTailSession)
        m_apiClient->stopWorkerTail(*m_accountId, m_selectedScript->id, m_currentTailSession->id);
    m_currentTailSession.reset();
    emit changed();
}
