/*
 * Runs the API requests of the Workers screens as coroutines and writes their answers into the
 * model. A load carries the generation number it was started with and, after waiting, compares it
 * with the model's counter, so an outdated answer is dropped. One route load is split among
 * several workers that take zones from a shared RouteLoad. Changes are settled first, then
 * applied, toasted and handed to their completion. Tail deletions run on their own without
 * touching the model; a shared count and a quit state let the app's quit wait for them and hurry
 * them.
 */
#include "viewmodels/WorkersViewModelTasks.h"

#include "platform/HttpSession.h"

#include "networking/RequestBudget.h"
#include "platform/Cancellation.h"
#include "services/WorkerTailConnection.h"

#include <QEventLoop>

#include <algorithm>
#include <utility>
#include <vector>

// What the workers of one route load share. It has no lock: it relies on the workers taking turns
// on one thread, where another can run only at a co_await.
struct WorkersViewModelTasks::RouteLoad
{
    QList<Zone> zones;
    // Index of the first zone no worker has taken yet.
    qsizetype next = 0;
    QString scriptId;
    // Starts with the routes kept by the caller and grows as listings arrive, so the order follows
    // the answers, not the zones.
    QList<WorkersViewModel::ZoneRoute> found;
    QList<Zone> failed;
    // Zones finished, failed ones included. It trails `next` by the zones still being read: with 7
    // taken and 4 on their way, it is 3.
    int done = 0;
    std::shared_ptr<Cancellation> cancel;
    quint64 generation = 0;
};

// Asked after a wait, before the model is written to. A newer load, another selected script or a
// cancelled load each make the answer unwanted.
bool WorkersViewModelTasks::isCurrent(const WorkersViewModel &self, const RouteLoad &load)
{
    return self.m_routesGeneration == load.generation && self.isSelected(load.scriptId) && !load.cancel->isCancelled();
}

void WorkersViewModelTasks::setRouteProgress(WorkersViewModel &self, int read, int total,
                                             std::optional<Clock::Instant> waitUntil)
{
    // Nothing moved, so no signal goes out.
    if (self.m_routeZonesRead == read && self.m_routeZonesTotal == total && self.m_routeWaitUntil == waitUntil)
        return;
    // Compared before the old value is overwritten. Only the start or end of a wait counts: a wait
    // moved from one instant to another sends routeProgressChanged alone.
    const bool waitChanged = bool(self.m_routeWaitUntil) != bool(waitUntil);
    self.m_routeZonesRead = read;
    self.m_routeZonesTotal = total;
    self.m_routeWaitUntil = waitUntil;
    emit self.routeProgressChanged();
    if (waitChanged)
        emit self.changed();
}

// Reads the pages one after another. A page that fails throws to the caller and the zones read
// before it are lost; a set `stop` returns those read so far.
QCoro::Task<QList<Zone>> WorkersViewModelTasks::allZones(CloudflareAPIClient client, QString accountId,
                                                         std::shared_ptr<bool> stop)
{
    QList<Zone> zones;
    for (int page = 1; !*stop; ++page) {
        const ZonesResponse answer =
            co_await client.listZones(accountId, page, WorkersViewModel::zonesPerPage, std::nullopt);
        zones.append(answer.result);
        const std::optional<qint64> totalPages = answer.resultInfo ? answer.resultInfo->totalPages : std::nullopt;
        // With 120 zones at 50 a page there are 3 pages, and the loop ends after page 3. An answer
        // without a page count is taken as the only page, and an empty page ends the loop whatever
        // the count says.
        if (!totalPages || page >= *totalPages || answer.result.isEmpty())
            break;
    }
    co_return zones;
}

// Scripts and zones are replaced together or not at all: if either listing fails, both old lists
// stay and the error is set.
QCoro::Task<> WorkersViewModelTasks::loadScripts(std::shared_ptr<WorkersViewModel> self, CloudflareAPIClient client,
                                                 QString accountId, quint64 generation)
{
    try {
        // Both listings start at once; the scripts' answer is looked at first.
        auto stopZones = std::make_shared<bool>(false);
        // A QCoro task starts running when it is called; the co_await further down only collects
        // its result.
        auto scriptsTask = client.listWorkerScripts(accountId);
        auto zonesTask = allZones(client, accountId, stopZones);
        std::optional<QList<WorkerScript>> scripts;
        std::optional<QList<Zone>> zones;
        std::optional<QString> failure;
        try {
            scripts = co_await std::move(scriptsTask);
        } catch (...) {
            // Kept as text and handled after the block, because co_await is not allowed inside a
            // catch handler.
            failure = readFailureText(std::current_exception());
        }
        if (failure) {
            // No use for the zones: no further page is asked for, and the error shows at once.
            *stopZones = true;
            // If a newer load has started, the error and the loading flag are that load's to set.
            if (self->m_scriptsGeneration == generation) {
                self->m_scriptsErrorMessage = failure;
                self->m_isLoadingScripts = false;
                emit self->changed();
            }
            // Waited for so that the zones task ends within this one. Its own error is dropped, as
            // the scripts' error is already told.
            try {
                co_await std::move(zonesTask); // the page in flight ends on its own
            } catch (...) {
            }
            co_return;
        }
        try {
            zones = co_await std::move(zonesTask);
        } catch (...) {
            failure = readFailureText(std::current_exception());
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

// One of several workers running side by side. Each takes the next free zone until none is left; a
// zone that fails is noted and does not stop the others.
QCoro::Task<> WorkersViewModelTasks::routeWorker(std::shared_ptr<WorkersViewModel> self,
                                                 std::shared_ptr<RouteLoad> load, CloudflareAPIClient client)
{
    const auto waiting = [self, load](std::optional<Clock::Instant> until) {
        // An outdated load must not put its routes over those of the newer one.
        if (!isCurrent(*self, *load))
            return;
        if (until) { // the routes found so far stay usable while the budget makes the load wait
            // Copied rather than moved, since the workers go on adding to `found`.
            self->m_routes = load->found;
            self->m_partialRoutes = true;
        }
        // Comes last, so that whoever hears its signals finds the partial routes in place.
        setRouteProgress(*self, load->done, int(load->zones.size()), until);
    };
    while (load->next < load->zones.size()) {
        if (!co_await RequestBudget::shared().fanOutTurn(load->cancel, waiting))
            co_return;
        // Looked at again because other workers may have taken the last zones while this one
        // waited for its turn; the index below would then be out of range.
        if (load->next >= load->zones.size())
            break;
        // Taken and advanced with no co_await between, so no two workers read the same zone.
        const Zone zone = load->zones.at(load->next++);
        try {
            const QList<WorkerRoute> routes = co_await client.listWorkerRoutes(zone.id);
            for (const WorkerRoute &route : routes) {
                // A zone's listing covers all its routes: those of other scripts, and those
                // without a script, are passed over.
                if (route.script && *route.script == load->scriptId)
                    load->found.append({route, zone.id});
            }
        } catch (...) {
            load->failed.append(zone);
        }
        // Counted after a failure too, so that the progress can reach the total.
        ++load->done;
        if (isCurrent(*self, *load))
            setRouteProgress(*self, load->done, int(load->zones.size()), self->m_routeWaitUntil);
    }
}

// Reads `zones` and adds what it finds to `kept`, the routes that need no new reading. With no
// zones to read, no worker starts and `kept` is applied as it is.
QCoro::Task<> WorkersViewModelTasks::loadRoutes(std::shared_ptr<WorkersViewModel> self, CloudflareAPIClient client,
                                                QString scriptId, QList<Zone> zones, QList<WorkersViewModel::ZoneRoute> kept,
                                                quint64 generation, std::shared_ptr<Cancellation> cancel)
{
    // The same token, but a client that carries this load's cancellation.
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
        // Never more workers than zones: two zones start at most two.
        const qsizetype count = std::min<qsizetype>(RequestBudget::fanOutWidth, load->zones.size());
        for (qsizetype i = 0; i < count; ++i)
            workers.push_back(routeWorker(self, load, client));
        // The workers already run side by side; this waits until the last has ended, because the
        // lists they share are moved away below.
        for (auto &worker : workers)
            co_await std::move(worker);
        if (!isCurrent(*self, *load))
            co_return;
        self->m_routes = std::move(load->found);
        // The size is read before the next line moves the list away.
        self->m_failedRouteZones = int(load->failed.size());
        self->m_failedRouteZoneList = std::move(load->failed);
        // Also ends hasPartialRoutes(), which asks for this flag besides m_partialRoutes.
        self->m_isLoadingRoutes = false;
        setRouteProgress(*self, 0, 0, std::nullopt);
        emit self->changed();
    } catch (...) {
    }
}

// A failed read leaves the secrets last read in place and sets the error beside them.
QCoro::Task<> WorkersViewModelTasks::loadSecrets(std::shared_ptr<WorkersViewModel> self, CloudflareAPIClient client,
                                                 QString accountId, QString scriptId, quint64 generation)
{
    std::optional<Listing<WorkerSecret>> secrets;
    QString failure;
    try {
        secrets = co_await client.listWorkerSecrets(accountId, scriptId);
    } catch (...) {
        failure = readFailureText(std::current_exception());
    }
    // Left without touching the loading flag, which by now may speak for another load.
    if (self->m_secretsGeneration != generation || !self->isSelected(scriptId))
        co_return;
    self->m_isLoadingSecrets = false;
    // A failed read is told as failed, never as a Worker without secrets.
    if (secrets) {
        // Read first, as the next line moves the listing's contents away.
        self->m_secretsMore = secrets->more;
        self->m_secrets = std::move(*secrets);
        self->m_secretsError.reset();
    } else {
        self->m_secretsError = failure;
        self->toast(failure, false);
    }
    emit self->changed();
}

// Differs from change() in that the answer brings the new route itself, which is added to the list
// without another read.
QCoro::Task<> WorkersViewModelTasks::addRoute(std::shared_ptr<WorkersViewModel> self, CloudflareAPIClient client,
                                              QString zoneId, QString pattern, QString scriptId,
                                              WorkersViewModel::Completion completion)
{
    auto settled = co_await settleChange(client.createWorkerRoute(zoneId, pattern, scriptId));
    // No answer came: the zone's routes tell whether it was made.
    ChangeOutcome::ReadBack listed = AccountListTasks::readBack(
        [client, zoneId] { return client.listWorkerRoutes(zoneId); },
        [pattern, scriptId](const QList<WorkerRoute> &routes) {
            return std::any_of(routes.cbegin(), routes.cend(),
                               [&](const WorkerRoute &r) { return r.pattern == pattern && r.script == scriptId; });
        });
    settled.outcome = co_await ChangeOutcome::settledByReading(settled.outcome, std::move(listed));
    const bool made = settled.outcome.wasMade();
    // m_routes holds the selected script's routes only, so a route made for a script left
    // meanwhile is not added.
    if (settled.answer && self->isSelected(scriptId))
        self->m_routes.append({*settled.answer, zoneId});
    // Done whatever script is selected now: the change is over and its result is still told.
    self->setMutating(false);
    self->toast(made ? QStringLiteral("Route added") : settled.outcome.failureText(), made);
    emit self->changed();
    // Made with its answer lost, or perhaps made: the routes show what is there.
    if ((settled.outcome.answerLost() || settled.outcome.isUnknown()) && self->isSelected(scriptId))
        self->loadRoutes();
    // Called last, when the list, the flag and the toast are settled.
    if (completion)
        completion(made);
}

// Expects the caller to have set m_isTailing and taken `generation` from m_tailGeneration;
// otherwise the session is closed again as soon as it opens.
QCoro::Task<> WorkersViewModelTasks::startTail(std::shared_ptr<WorkersViewModel> self, CloudflareAPIClient client,
                                               QString accountId, QString scriptId, QString token, quint64 generation)
{
    // Until the tail it opens is connected or deleted.
    const TailRequestOnItsWay counted;
    const auto settled = co_await settleChange(client.startWorkerTail(accountId, scriptId));
    const std::optional<WorkerTailSession> &session = settled.answer;
    // A session opened whose answer was lost brought no address to connect to.
    const QString failure = settled.outcome.answerLost() ? WorkersViewModel::unusableTailURLText(std::nullopt)
                                                         : settled.outcome.failureText();
    if (self->m_tailGeneration != generation || !self->m_isTailing) {
        // Stopped or restarted while the session was being opened: close this one on the server.
        if (session)
            stopTailOnServer(client, accountId, scriptId, session->id);
        // The deletion has already counted itself when this start's count ends: 1, then 2, then 1.
        // The count does not touch zero in between, so the quit keeps waiting.
        co_return;
    }
    if (!session) {
        self->m_isTailing = false;
        self->toast(failure, false);
        emit self->changed();
        co_return;
    }
    self->m_currentTailSession = session;
    // Strict parsing turns a malformed address into an invalid URL instead of mending it.
    const QUrl url = session->url ? QUrl(*session->url, QUrl::StrictMode) : QUrl();
    if (!session->url || !WorkersViewModel::isUsableTailURL(url)) {
        // The tail exists on the server all the same: close it there.
        stopTailOnServer(client, accountId, scriptId, session->id);
        self->m_currentTailSession.reset();
        self->m_isTailing = false;
        self->toast(WorkersViewModel::unusableTailURLText(session->url), false);
        emit self->changed();
        co_return;
    }
    self->m_tailConnection->connect(url, token);
    emit self->changed();
}

void WorkersViewModelTasks::tailRequestStarted()
{
    ++WorkersViewModel::s_tailRequestsOnTheirWay;
}

void WorkersViewModelTasks::tailRequestEnded()
{
    // Only the last request to end wakes the quit: with two on their way the first leaves 1 and
    // the loop runs on. The pointer is null while no loop waits.
    if (--WorkersViewModel::s_tailRequestsOnTheirWay == 0 && WorkersViewModel::s_tailRequestsWait)
        WorkersViewModel::s_tailRequestsWait->quit();
}

namespace {
// One quit: `begun` is cut when it begins (a deletion's long wait ends), `over` when it waits no longer.
struct QuitState
{
    CancellationPtr begun = Cancellation::make();
    CancellationPtr over = Cancellation::make();
};

// Returned by reference so that endQuit() can put a new state in its place.
std::shared_ptr<QuitState> &quitState()
{
    static std::shared_ptr<QuitState> state = std::make_shared<QuitState>();
    return state;
}
} // namespace

void WorkersViewModelTasks::beginQuit()
{
    quitState()->begun->cancel();
}

void WorkersViewModelTasks::endQuit()
{
    // The new state is in place before the old one is cut, so a deletion started from then on
    // belongs to the next quit.
    const std::shared_ptr<QuitState> ended = std::exchange(quitState(), std::make_shared<QuitState>());
    // Both are cut, because a long wait listens to `begun` and a short one to `over`.
    ended->begun->cancel();
    ended->over->cancel();
}

QCoro::Task<> WorkersViewModelTasks::stopTailOnServer(CloudflareAPIClient client, QString accountId, QString scriptId,
                                                      QString tailId)
{
    const TailRequestOnItsWay counted;
    // Held for the whole run: after endQuit() has replaced the shared state, this deletion still
    // sees its own quit end.
    const std::shared_ptr<QuitState> quit = quitState();
    // Deleting a tail twice is no harm; one left open goes on streaming to nobody. The waits are the request
    // budget's, so the quit's end of every wait ends these too.
    std::chrono::milliseconds wait = tailDeletionFirstWait;
    for (int attempt = 1; !quit->over->isCancelled(); ++attempt) {
        // Tried again after a connection failure, a timeout or a gateway's 502, 503 or 504. Any
        // other answer of the API, such as 404, is final.
        try {
            co_await client.stopWorkerTail(accountId, scriptId, tailId);
            co_return;
        } catch (const TransportError &e) {
            if (e.code() == QNetworkReply::OperationCanceledError && !e.timedOut())
                co_return; // sending has stopped: the quit is over
        } catch (const APIError &e) {
            // A gateway's answer in the API's stead says nothing of the tail.
            if (e.kind() != APIError::Kind::httpError || e.status() < 502 || e.status() > 504)
                co_return;
        } catch (const std::exception &) {
            co_return;
        }
        if (quit->begun->isCancelled()) {
            // The quit waits for this deletion: again soon, until it waits no longer.
            if (!co_await RequestBudget::shared().wait(tailDeletionWaitAtQuit, quit->over))
                co_return;
            // Skips the limit on tries below: during the quit only its end stops them.
            continue;
        }
        // After the seventh failed try there is no further wait. The six before it last 1, 2, 4,
        // 8, 16 and 32 seconds, 63 in all.
        if (attempt >= tailDeletionTries)
            co_return;
        // The quit beginning during the wait ends it: the next try goes at once.
        if (!co_await RequestBudget::shared().wait(wait, quit->begun) && !quit->begun->isCancelled())
            co_return; // every wait of the budget has ended
        wait *= 2;
    }
}
