#pragma once

#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "viewmodels/AccountListTasks.h"
#include "viewmodels/WorkersViewModel.h"

#include <QCoroTask>

#include <memory>

// The background work of WorkersViewModel, kept apart from its state and entry points: each task holds
// the model alive and checks it is still wanted before it applies an answer.
struct WorkersViewModelTasks
{
    struct RouteLoad;

    static bool isCurrent(const WorkersViewModel &self, const RouteLoad &load);

    static void setRouteProgress(WorkersViewModel &self, int read, int total, std::optional<Clock::Instant> waitUntil);

    // Stops before the next page once *stop is set.
    static QCoro::Task<QList<Zone>> allZones(CloudflareAPIClient client, QString accountId, std::shared_ptr<bool> stop);

    static QCoro::Task<> loadScripts(std::shared_ptr<WorkersViewModel> self, CloudflareAPIClient client,
                                     QString accountId, quint64 generation);

    static QCoro::Task<> routeWorker(std::shared_ptr<WorkersViewModel> self, std::shared_ptr<RouteLoad> load,
                                     CloudflareAPIClient client);

    static QCoro::Task<> loadRoutes(std::shared_ptr<WorkersViewModel> self, CloudflareAPIClient client,
                                    QString scriptId, QList<Zone> zones, QList<WorkersViewModel::ZoneRoute> kept,
                                    quint64 generation, std::shared_ptr<Cancellation> cancel);

    static QCoro::Task<> loadSecrets(std::shared_ptr<WorkersViewModel> self, CloudflareAPIClient client,
                                     QString accountId, QString scriptId, quint64 generation);

    // Runs one change and reports it: toast, then the completion. A change whose answer never came is
    // settled by what `holds` reads back (none where a read cannot tell); one that was made with its answer
    // lost, or may or may not have been made, reads again what it touched (`reread`), under the toast.
    template <typename Apply, typename Reread>
    static QCoro::Task<> change(std::shared_ptr<WorkersViewModel> self, QCoro::Task<> request, QString successText,
                                WorkersViewModel::Completion completion, Apply apply, Reread reread,
                                ChangeOutcome::ReadBack holds)
    {
        const ChangeOutcome sent = co_await settleChange(std::move(request));
        const ChangeOutcome outcome = co_await ChangeOutcome::settledByReading(sent, std::move(holds));
        const bool ok = outcome.wasMade();
        // Made with its answer lost: read again rather than applied.
        const bool answered = outcome.kind() == ChangeOutcome::Kind::made;
        const bool unknown = outcome.answerLost() || outcome.isUnknown();
        const QString failure = outcome.failureText();
        if (ok && answered)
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
                                  QString pattern, QString scriptId, WorkersViewModel::Completion completion);

    static QCoro::Task<> startTail(std::shared_ptr<WorkersViewModel> self, CloudflareAPIClient client,
                                   QString accountId, QString scriptId, QString token, quint64 generation);

    // Deletes a tail on the server in the background, holding nothing on screen. A try that no answer of the
    // API's ended (its connection failed or was refused, a gateway answered) goes again after a wait that
    // doubles from tailDeletionFirstWait, at most tailDeletionTries in all: a little over a minute, so a
    // proxy or network back after a short outage still ends the tail. Once the quit has begun it goes at once,
    // then again after tailDeletionWaitAtQuit each time, for as long as the quit waits; no try goes after
    // that. Its failure is nobody's to report.
    static QCoro::Task<> stopTailOnServer(CloudflareAPIClient client, QString accountId, QString scriptId,
                                          QString tailId);
    static constexpr int tailDeletionTries = 7;
    static constexpr std::chrono::milliseconds tailDeletionFirstWait{1000};
    // Short beside the quit's bound, so that a proxy back within it is met; long beside a refused try.
    static constexpr std::chrono::milliseconds tailDeletionWaitAtQuit{250};
    // The quit has begun: every deletion waiting to go again goes at once, and from then on after the short
    // wait.
    static void beginQuit();
    // The quit waits no longer: no deletion goes again, and those waiting end. Deletions started after this
    // are as before the quit (tests quit more than once).
    static void endQuit();

    // A tail request (a start or a deletion) on its way for as long as this lives: the quit waits for those.
    struct TailRequestOnItsWay
    {
        TailRequestOnItsWay() { tailRequestStarted(); }
        ~TailRequestOnItsWay() { tailRequestEnded(); }
        TailRequestOnItsWay(const TailRequestOnItsWay &) = delete;
        TailRequestOnItsWay &operator=(const TailRequestOnItsWay &) = delete;
    };
    static void tailRequestStarted();
    static void tailRequestEnded();
};
