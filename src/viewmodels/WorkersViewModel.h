#pragma once

#include "models/WorkerScript.h"
#include "networking/ChangeOutcome.h"
#include "models/Zone.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Cancellation;
class CloudflareAPIClient;
class QEventLoop;
class WorkerTailConnection;

// The state of the Workers screens: an account's scripts and zones, the selected script's routes (read
// from every zone) and secrets, the changes to them, and the live tail.
//
// Latest result wins: a script load applies only while no newer one started; route and secret loads
// apply only while their script is still selected and no newer load for it started. Changes always toast,
// but touch the lists only while their script is still selected.
//
// Owned by std::shared_ptr: a running request keeps the model alive until it has applied its answer.
class WorkersViewModel : public QObject, public std::enable_shared_from_this<WorkersViewModel>
{
    Q_OBJECT
public:
    struct ZoneRoute
    {
        WorkerRoute route;
        QString zoneId;
        const QString &id() const { return route.id; }
        bool operator==(const ZoneRoute &) const = default;
    };
    using Completion = std::function<void(bool success)>;

    // Zones are read this many a page. Route listings keep to the request budget (RequestBudget).
    static constexpr int zonesPerPage = 50;

    explicit WorkersViewModel(QObject *parent = nullptr);
    ~WorkersViewModel() override;

    const QList<WorkerScript> &scripts() const { return m_scripts; }
    bool isLoadingScripts() const { return m_isLoadingScripts; }
    const std::optional<QString> &scriptsErrorMessage() const { return m_scriptsErrorMessage; }
    const std::optional<WorkerScript> &selectedScript() const { return m_selectedScript; }
    const QList<ZoneRoute> &routes() const { return m_routes; }
    bool isLoadingRoutes() const { return m_isLoadingRoutes; }
    // Zones whose route listing failed in the last route load.
    int failedRouteZoneCount() const { return m_failedRouteZones; }
    QStringList failedRouteZoneNames() const;
    // The running route load: zones read so far of all, and the budget's wait when it waits (the routes
    // found so far are in routes() then).
    int routeZonesRead() const { return m_routeZonesRead; }
    int routeZonesTotal() const { return m_routeZonesTotal; }
    const std::optional<Clock::Instant> &routeWaitUntil() const { return m_routeWaitUntil; }
    // The running load has published the routes it found so far (it had to wait).
    bool hasPartialRoutes() const { return m_isLoadingRoutes && m_partialRoutes; }
    const QList<WorkerSecret> &secrets() const { return m_secrets; }
    // Secrets the Worker has past those kept.
    qsizetype secretsMore() const { return m_secretsMore; }
    bool isLoadingSecrets() const { return m_isLoadingSecrets; }
    // Why the last read of the secrets failed; absent once they were read.
    const std::optional<QString> &secretsError() const { return m_secretsError; }
    bool isMutating() const { return m_isMutating; }
    WorkerTailConnection *tailConnection() const { return m_tailConnection; }
    bool isTailing() const { return m_isTailing; }
    const std::optional<WorkerTailSession> &currentTailSession() const { return m_currentTailSession; }
    const QList<Zone> &availableZones() const { return m_availableZones; }
    const std::optional<QString> &accountId() const { return m_accountId; }
    const std::optional<QString> &token() const { return m_token; }

    void loadScripts(const QString &token, const QString &accountId);
    void deleteScript(const WorkerScript &script, Completion completion);
    void selectScript(const WorkerScript &script);
    void loadRoutes();
    // Reads the routes of the zones whose listing failed again; the other zones' routes stay.
    void retryFailedRouteZones();
    // Ends a running route load (its screen was left): nothing more is sent.
    void stopRouteLoad();
    void addRoute(const QString &zoneId, const QString &pattern, Completion completion);
    void deleteRoute(const ZoneRoute &route, Completion completion);
    void loadSecrets();
    void putSecret(const QString &name, const QString &value, Completion completion);
    void deleteSecret(const WorkerSecret &secret, Completion completion);
    void startTail();
    void stopTail();
    // Another account: stops the tail and forgets everything of the old one (no load).
    void clearAccount();

    // At quit, before sending stops: every running tail is stopped and deleted on the server, and the quit
    // waits until the tail requests on their way (those deletions, earlier ones, and a start whose tail is
    // then deleted) have ended, for at most `bound` on the request budget's clock. A deletion whose try fails
    // meanwhile (a proxy restarting) goes again after a short wait, for as long as the bound lasts; none goes
    // after it.
    static void endTailsAtQuit(std::chrono::milliseconds bound = tailStopsAtQuitBound);
    // Tail requests (starts and deletions) on their way, a deletion waiting to go again among them.
    static int tailRequestsOnTheirWay() { return s_tailRequestsOnTheirWay; }
    // A deletion answers in well under a second; a quit held much longer would look hung.
    static constexpr std::chrono::milliseconds tailStopsAtQuitBound{2000};

    // A tail address the app may connect to: wss://, or ws:// to a loopback host while the API itself
    // is reached on a loopback address (tests and local fakes).
    static bool isUsableTailURL(const QUrl &url);
    // What a user is told when a tail session's log address is missing or refused.
    static QString unusableTailURLText(const std::optional<QString> &url);
    // Orders scripts by id, case-insensitively and locale-aware; equal ids keep their order.
    static QList<WorkerScript> sortedScripts(QList<WorkerScript> scripts);

signals:
    void changed();
    void routeProgressChanged();

private:
    friend struct WorkersViewModelTasks;
    std::shared_ptr<WorkersViewModel> keepAlive();
    // Reads the script's secrets back and judges them with `held`.
    ChangeOutcome::ReadBack secretsHold(const QString &scriptId,
                                        std::function<bool(const QList<WorkerSecret> &)> held) const;
    void toast(const QString &message, bool success);
    void setMutating(bool mutating);
    bool isSelected(const QString &scriptId) const;

    QList<WorkerScript> m_scripts;
    bool m_isLoadingScripts = false;
    std::optional<QString> m_scriptsErrorMessage;
    std::optional<WorkerScript> m_selectedScript;
    QList<ZoneRoute> m_routes;
    bool m_isLoadingRoutes = false;
    int m_failedRouteZones = 0;
    QList<Zone> m_failedRouteZoneList;
    int m_routeZonesRead = 0;
    int m_routeZonesTotal = 0;
    std::optional<Clock::Instant> m_routeWaitUntil;
    bool m_partialRoutes = false;
    std::shared_ptr<Cancellation> m_routesCancel;
    QList<WorkerSecret> m_secrets;
    qsizetype m_secretsMore = 0;
    bool m_isLoadingSecrets = false;
    std::optional<QString> m_secretsError;
    bool m_isMutating = false;
    WorkerTailConnection *m_tailConnection;
    bool m_isTailing = false;
    std::optional<WorkerTailSession> m_currentTailSession;
    std::unique_ptr<CloudflareAPIClient> m_apiClient;
    std::optional<QString> m_accountId;
    std::optional<QString> m_token;
    QList<Zone> m_availableZones;

    quint64 m_scriptsGeneration = 0;
    quint64 m_routesGeneration = 0;
    quint64 m_secretsGeneration = 0;
    quint64 m_tailGeneration = 0;

    static inline QList<WorkersViewModel *> s_models;
    static inline int s_tailRequestsOnTheirWay = 0;
    static inline QEventLoop *s_tailRequestsWait = nullptr;
};
