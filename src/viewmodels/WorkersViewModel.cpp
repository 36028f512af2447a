/*
 * Holds the state of a Workers screen: the account's scripts and, for the selected one, its zone
 * routes, its secrets and a live log tail. The methods check what they need, raise a busy flag,
 * emit changed() and hand the request to WorkersViewModelTasks with a shared pointer to the model.
 * Loads also carry a raised generation number, while changes carry callbacks that edit the lists.
 * loadScripts has to come first, as it stores the client, token and account id. A static list of
 * models and a static count of tail requests let the tails be closed at quit.
 */
#include "viewmodels/WorkersViewModel.h"

#include "models/BoundedText.h"
#include "models/HiddenCharacters.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/RequestBudget.h"
#include "networking/UnsentNamed.h"
#include "platform/Cancellation.h"
#include "platform/LoopbackHost.h"
#include "services/StatusBarService.h"
#include "services/WorkerTailConnection.h"
#include "viewmodels/WorkersViewModelTasks.h"

#include <QCollator>
#include <QEventLoop>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>

// The tail connection is a child of this object, so it is deleted with it, and it is built in the
// initializer list so that it exists before the connect below.
WorkersViewModel::WorkersViewModel(QObject *parent)
    : QObject(parent), m_tailConnection(new WorkerTailConnection(this))
{
    // Lets endTailsAtQuit() reach this model. The destructor takes the entry out again.
    s_models.append(this);
    // The server ended the stream: the tail is over, so the screen offers to start a new one.
    connect(m_tailConnection, &WorkerTailConnection::connectionErrorChanged, this, [this] {
        // A change that leaves no error text must not end a tail: startTail() clears the old error
        // after it has already raised m_isTailing.
        if (m_isTailing && !m_tailConnection->isConnected() && m_tailConnection->connectionError())
            stopTail();
    });
}

// Tells three cases apart: no address at all, one without a usable scheme or host, and one with
// both that was refused. The middle message quotes nothing of the address, because no part of it
// could be named with certainty.
QString WorkersViewModel::unusableTailURLText(const std::optional<QString> &url)
{
    // An absent, empty or blank address gets the same message.
    if (!url || url->trimmed().isEmpty())
        return QStringLiteral("Tail session did not return a URL");
    // Only where it points is named: the address may carry the session's key.
    const QUrl parsed(*url, QUrl::StrictMode);
    // In strict mode a malformed address gives an invalid QUrl, whose parts are empty, so it ends
    // in the "not valid" message below.
    const QString scheme = parsed.scheme().toLower();
    const QString host = parsed.host();
    if (scheme.isEmpty() || host.isEmpty())
        return QStringLiteral("The log stream address of the tail session is not valid");
    // The two-argument arg() fills both places in one pass, so a percent sign in the host is not
    // taken for another marker.
    return QStringLiteral("The log stream address %1://%2 was refused: only secure (wss) addresses are used")
        .arg(scheme, host);
}

WorkersViewModel::~WorkersViewModel()
{
    s_models.removeOne(this);
}

// Stops the tail of each live model, then waits up to bound for the requests that this and earlier
// stops have sent. stopTail() only starts such a request, so without the wait the end of the
// process could cut it off.
void WorkersViewModel::endTailsAtQuit(std::chrono::milliseconds bound)
{
    // Walks a copy, because stopTail() emits changed() and a listener may create or destroy
    // models, which edits s_models. A model destroyed on the way leaves a null QPointer and is
    // passed over.
    for (const QPointer<WorkersViewModel> &model : QList<QPointer<WorkersViewModel>>(s_models.cbegin(), s_models.cend()))
        if (model)
            model->stopTail();
    // Deletions waiting to go again go now, and again after short waits, within this bound.
    WorkersViewModelTasks::beginQuit();
    // With no request outstanding the wait is skipped and quitting is not held up.
    if (s_tailRequestsOnTheirWay > 0) {
        // No event loop runs at quit: this one runs until those requests have ended, or the bound has passed on
        // the request budget's clock.
        const Clock &clock = RequestBudget::shared().clock();
        const Clock::Instant deadline = clock.monotonic() + bound;
        QEventLoop wait;
        QTimer bounds;
        bounds.setSingleShot(true);
        bounds.setTimerType(Qt::PreciseTimer);
        // The timer counts real time while the deadline lies on the budget's clock, so it may fire
        // early. The rest is then measured again: with a bound of 3000 ms and 2990 ms passed on
        // that clock, it starts once more for the real time of the last 10 ms.
        QObject::connect(&bounds, &QTimer::timeout, &wait, [&] {
            const auto left = Clock::until(clock.monotonic(), deadline);
            if (left.count() <= 0)
                wait.quit();
            else
                bounds.start(std::max(clock.realTimeFor(left), std::chrono::milliseconds(1)));
        });
        // At least 1 ms, since a timer of zero length would fire over and over without giving the
        // clock time to move.
        bounds.start(std::max(clock.realTimeFor(bound), std::chrono::milliseconds(1)));
        // Shared through the static only while exec() runs. The loop is a local object, so the
        // pointer would dangle if it stayed set after this block.
        s_tailRequestsWait = &wait;
        // Clicks and keys are held back so that the user cannot start new work during the wait,
        // while network replies and timers are still handled.
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        s_tailRequestsWait = nullptr;
    }
    // Pairs with beginQuit() whether or not there was anything to wait for.
    WorkersViewModelTasks::endQuit();
}

// Gives a task shared ownership, so that the model outlives the request. In the borrowed case the
// deleter does nothing, and whoever owns the model must keep it until its tasks have ended.
std::shared_ptr<WorkersViewModel> WorkersViewModel::keepAlive()
{
    if (auto self = weak_from_this().lock())
        return self;
    // Not owned by a shared_ptr (a test on the stack): borrow without owning.
    return std::shared_ptr<WorkersViewModel>(this, [](WorkersViewModel *) {});
}

// Asked by the callbacks when an answer arrives, because another Worker may have been selected
// since the request was sent. It is false when none is selected.
bool WorkersViewModel::isSelected(const QString &scriptId) const
{
    return m_selectedScript && m_selectedScript->id == scriptId;
}

void WorkersViewModel::toast(const QString &message, bool success)
{
    // A failure without text would show an empty message, so it gets a general one. An empty
    // success text is passed on as it is.
    StatusBarService::shared().show(message.isEmpty() && !success ? QStringLiteral("Unknown error") : message,
                                    success ? StatusBarType::success : StatusBarType::error, 4.0);
}

// Does not emit changed(); the methods here emit it themselves right after the call.
void WorkersViewModel::setMutating(bool mutating)
{
    m_isMutating = mutating;
}

QList<WorkerScript> WorkersViewModel::sortedScripts(QList<WorkerScript> scripts)
{
    // Sorted by id, which is also the name a Worker has in the messages. Ids that differ only in
    // case keep the order they came in, as the sort is stable.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(scripts.begin(), scripts.end(), [&collator](const WorkerScript &a, const WorkerScript &b) {
        return collator.compare(a.id, b.id) < 0;
    });
    return scripts;
}

// Accepts wss with any host, and plain ws only when both the stream and the API base are on a
// loopback host. A ws address on this machine is therefore still refused while the API is
// somewhere else.
bool WorkersViewModel::isUsableTailURL(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("wss"))
        return true;
    // Plain ws is not encrypted, so log lines may travel over it only where they do not leave the
    // machine.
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
    // The counter is raised in the call itself, so the task and the model start with the same
    // number and an earlier load can tell that it was overtaken. The scripts already shown stay
    // until then.
    WorkersViewModelTasks::loadScripts(keepAlive(), *m_apiClient, accountId, ++m_scriptsGeneration);
}

void WorkersViewModel::clearAccount()
{
    // Has to come first: ending the session on the server needs the client, the account id, the
    // selected script and the session, all of which are cleared below.
    stopTail();
    m_tailConnection->clearLogLines();
    ++m_scriptsGeneration;
    ++m_routesGeneration;
    ++m_secretsGeneration;
    // stopTail() raises this number only if a tail was running, so it is raised here for the other
    // case.
    ++m_tailGeneration;
    m_scripts.clear();
    m_isLoadingScripts = false;
    m_scriptsErrorMessage.reset();
    m_selectedScript.reset();
    m_routes.clear();
    m_isLoadingRoutes = false;
    m_failedRouteZones = 0;
    m_failedRouteZoneList.clear();
    // The raised generation lets late replies be dropped, while the token tells the load itself to
    // stop. It stays in place cancelled, so a later stopRouteLoad() returns at once.
    if (m_routesCancel)
        m_routesCancel->cancel();
    m_secrets.clear();
    m_secretsMore = 0;
    m_secretsError.reset();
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
    // The completion may be empty, and calling an empty std::function throws, hence the inner
    // test.
    if (!m_apiClient || !m_accountId) {
        if (completion)
            completion(false);
        return;
    }
    setMutating(true);
    emit changed();
    // The callbacks below carry a raw pointer and rely on this shared one, handed to the task, to
    // keep the model alive while they can run.
    auto self = keepAlive();
    const QString id = script.id;
    // The task gets the request with its success text, an edit that takes the Worker out of the
    // lists, a reload, and a read-back that holds when no listed script has this id.
    WorkersViewModelTasks::change(self, m_apiClient->deleteWorkerScript(*m_accountId, id),
                                  QStringLiteral("Worker \"%1\" deleted").arg(shownName(id)), std::move(completion),
                                  [raw = self.get(), id] {
                                      raw->m_scripts.removeIf([&](const WorkerScript &s) { return s.id == id; });
                                      // Routes and secrets describe the selected Worker only, so
                                      // they go with it. If another one is selected by now, its
                                      // data stays.
                                      if (raw->isSelected(id)) {
                                          raw->m_selectedScript.reset();
                                          raw->m_routes.clear();
                                          raw->m_secrets.clear();
                                          raw->m_secretsMore = 0;
                                          raw->m_secretsError.reset();
                                      }
                                  },
                                  [raw = self.get(), token = m_apiClient->token(), accountId = *m_accountId] {
                                      // loadScripts() stores the token and account it is given, so
                                      // without this test a late reload would switch the model
                                      // back to an account the user has left.
                                      if (raw->m_accountId == accountId)
                                          raw->loadScripts(token, accountId);
                                  },
                                  AccountListTasks::readBack(
                                      [client = *m_apiClient, accountId = *m_accountId] {
                                          // The read-back owns a copy of the client, since
                                          // m_apiClient may have been replaced or reset by the
                                          // time it runs.
                                          return client.listWorkerScripts(accountId);
                                      },
                                      [id](const QList<WorkerScript> &scripts) {
                                          return std::none_of(scripts.cbegin(), scripts.cend(),
                                                              [&](const WorkerScript &s) { return s.id == id; });
                                      }));
}

void WorkersViewModel::selectScript(const WorkerScript &script)
{
    // Has to run before m_selectedScript changes, because stopTail() takes from it the script
    // whose session the server is to end.
    stopTail();
    // Live Logs names the selected Worker: another one's lines and stream error are not its own.
    if (!m_selectedScript || m_selectedScript->id != script.id) {
        m_tailConnection->clearLogLines();
        m_tailConnection->clearConnectionError();
        m_secretsError.reset();
    }
    // Choosing the same Worker again also gets here: its log lines stay, while the tail has ended
    // and the routes and secrets are read anew.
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
    // Each load has its own token, so cancelling an older load does not stop the one that starts
    // here.
    m_routesCancel = Cancellation::make();
    m_isLoadingRoutes = true;
    m_partialRoutes = false;
    m_failedRouteZoneList.clear();
    emit changed();
    // The empty list means that no routes are carried over and every available zone is asked.
    // retryFailedRouteZones() passes the failed zones and the routes of the others instead.
    WorkersViewModelTasks::loadRoutes(keepAlive(), *m_apiClient, m_selectedScript->id, m_availableZones, {},
                                      ++m_routesGeneration, m_routesCancel);
}

// Asks again only the zones that failed. With ten zones of which two failed, the routes of the
// other eight are handed to the task as they are and just two zones are read. It does nothing
// while a load runs, because the list of failed zones is not settled until then.
void WorkersViewModel::retryFailedRouteZones()
{
    if (!m_apiClient || !m_selectedScript || m_isLoadingRoutes || m_failedRouteZoneList.isEmpty())
        return;
    QSet<QString> failedIds;
    for (const Zone &zone : m_failedRouteZoneList)
        failedIds.insert(zone.id);
    QList<ZoneRoute> kept;
    // Routes held for a failed zone are left out, since its new reply would bring them a second
    // time.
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
    // No load was ever started, or it has been cancelled already.
    if (!m_routesCancel || m_routesCancel->isCancelled())
        return;
    m_routesCancel->cancel();
    // Cancelling may come too late for replies already on their way, and the new number marks
    // those as outdated.
    ++m_routesGeneration;
    // Read before the flag is lowered, so that changed() is emitted here only if a load was really
    // running.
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
    // The script id is read now, so the route is meant for the Worker selected at the time of the
    // call, even if the selection changes before the answer.
    WorkersViewModelTasks::addRoute(keepAlive(), *m_apiClient, zoneId, pattern, m_selectedScript->id,
                                    std::move(completion));
}

void WorkersViewModel::deleteRoute(const ZoneRoute &route, Completion completion)
{
    // No selected Worker is required, because the route brings its own zone id and route id.
    if (!m_apiClient) {
        if (completion)
            completion(false);
        return;
    }
    setMutating(true);
    emit changed();
    auto self = keepAlive();
    const QString routeId = route.route.id;
    // Remembers whose routes m_routes holds. The callbacks touch the list only while that Worker
    // is still selected, and do nothing if none was selected at the start.
    const std::optional<QString> scriptId =
        m_selectedScript ? std::optional<QString>(m_selectedScript->id) : std::nullopt;
    WorkersViewModelTasks::change(self,
                                  UnsentNamed::naming(m_apiClient->deleteWorkerRoute(route.zoneId, routeId),
                                                      QStringLiteral("Route \"%1\" not deleted: ")
                                                          .arg(BoundedText::shown(route.route.pattern,
                                                                                  BoundedText::valueChars))),
                                  QStringLiteral("Route removed"), std::move(completion),
                                  [raw = self.get(), routeId, scriptId] {
                                      if (scriptId && raw->isSelected(*scriptId))
                                          raw->m_routes.removeIf(
                                              [&](const ZoneRoute &r) { return r.route.id == routeId; });
                                  },
                                  [raw = self.get(), scriptId] {
                                      if (scriptId && raw->isSelected(*scriptId))
                                          raw->loadRoutes();
                                  },
                                  AccountListTasks::readBack(
                                      [client = *m_apiClient, zoneId = route.zoneId] { return client.listWorkerRoutes(zoneId); },
                                      [routeId](const QList<WorkerRoute> &routes) {
                                          // Only the route's own zone is read, so the route counts
                                          // as removed once that zone no longer lists its id.
                                          return std::none_of(routes.cbegin(), routes.cend(),
                                                              [&](const WorkerRoute &r) { return r.id == routeId; });
                                      }));
}

void WorkersViewModel::loadSecrets()
{
    // Secrets are read per script within an account, so the account id is needed here, whereas
    // routes are looked up by zone.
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
    // A new secret's name in the list tells it was saved; a secret's value is never read, so for one already
    // listed a read cannot tell.
    const bool listedBefore = std::any_of(m_secrets.cbegin(), m_secrets.cend(),
                                          [&](const WorkerSecret &s) { return s.name == name; });
    ChangeOutcome::ReadBack holds;
    if (!listedBefore)
        holds = secretsHold(scriptId, [name](const QList<WorkerSecret> &secrets) {
            return std::any_of(secrets.cbegin(), secrets.cend(), [&](const WorkerSecret &s) { return s.name == name; });
        });
    WorkersViewModelTasks::change(self, m_apiClient->putWorkerSecret(*m_accountId, scriptId, name, value),
                                  QStringLiteral("Secret \"%1\" saved").arg(shownName(name)), std::move(completion),
                                  [raw = self.get(), name, scriptId] {
                                      if (!raw->isSelected(scriptId))
                                          return;
                                      // Looked up again instead of using listedBefore, because a
                                      // load may have brought the name in while the request ran.
                                      // Replacing the value of a listed secret must not add a
                                      // second entry either.
                                      const bool listed = std::any_of(
                                          raw->m_secrets.cbegin(), raw->m_secrets.cend(),
                                          [&](const WorkerSecret &s) { return s.name == name; });
                                      if (!listed)
                                          raw->m_secrets.append({name, QStringLiteral("secret_text")});
                                  },
                                  [raw = self.get(), scriptId] {
                                      if (raw->isSelected(scriptId))
                                          raw->loadSecrets();
                                  },
                                  std::move(holds));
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
    // Unlike in putSecret(), the read-back is given without a condition: a name missing from the
    // list shows the deletion whatever the list held before.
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
                                  },
                                  secretsHold(scriptId, [name](const QList<WorkerSecret> &secrets) {
                                      return std::none_of(secrets.cbegin(), secrets.cend(),
                                                          [&](const WorkerSecret &s) { return s.name == name; });
                                  }));
}

// Uses m_apiClient and m_accountId without testing them, so a caller has to check both first, as
// putSecret() and deleteSecret() do. The read owns copies and does not depend on the model's
// fields later on.
ChangeOutcome::ReadBack WorkersViewModel::secretsHold(const QString &scriptId,
                                                      std::function<bool(const QList<WorkerSecret> &)> held) const
{
    return AccountListTasks::readBack(
        [client = *m_apiClient, accountId = *m_accountId, scriptId] { return client.listWorkerSecrets(accountId, scriptId); },
        std::move(held));
}

void WorkersViewModel::startTail()
{
    if (!m_apiClient || !m_accountId || !m_token || !m_selectedScript)
        return;
    // Raised before the server has opened a session, so that stopTail() also works while that
    // request is still running.
    m_isTailing = true;
    m_tailConnection->clearLogLines();
    m_tailConnection->clearConnectionError();
    emit changed();
    // The task carries this number so that a session arriving after stopTail() or after another
    // start can be told from the current one.
    WorkersViewModelTasks::startTail(keepAlive(), *m_apiClient, *m_accountId, m_selectedScript->id, *m_token,
                                     ++m_tailGeneration);
}

void WorkersViewModel::stopTail()
{
    // A call without a running tail changes nothing and emits nothing, so selectScript(),
    // clearAccount() and endTailsAtQuit() need not ask first.
    if (!m_isTailing)
        return;
    m_tailConnection->disconnect();
    m_isTailing = false;
    ++m_tailGeneration;
    // The session is empty if the tail is stopped before the server has answered. There is then no
    // id to name, and no request is sent from here.
    if (m_apiClient && m_accountId && m_selectedScript && m_currentTailSession)
        WorkersViewModelTasks::stopTailOnServer(*m_apiClient, *m_accountId, m_selectedScript->id,
                                                m_currentTailSession->id);
    // Cleared only after its id was used above, so that a later stop does not name the same
    // session again.
    m_currentTailSession.reset();
    emit changed();
}
