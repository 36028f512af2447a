#pragma once

#include "config/CloudflareAPIConfig.h"
#include "models/Account.h"
#include "models/CloudflareTunnel.h"
#include "models/AnalyticsGraphQL.h"
#include "models/DNSRecord.h"
#include "models/ImportResult.h"
#include "models/JsonDecoder.h"
#include "models/KVNamespace.h"
#include "models/Listing.h"
#include "models/PagesProject.h"
#include "models/R2Bucket.h"
#include "models/RateLimitInfo.h"
#include "models/SSLSettings.h"
#include "models/User.h"
#include "models/WorkerScript.h"
#include "models/Zone.h"
#include "models/ZoneDetail.h"
#include "models/ZoneExport.h"
#include "models/ZoneSetting.h"
#include "networking/APIError.h"
#include "networking/OffThread.h"
#include "platform/HttpSession.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class Cancellation;
class R2UploadSent;

// Tells observers (the API-usage page) that CloudflareAPIClient::currentRateLimit() changed, and the
// app that a read refused with 429 waits that many seconds before it is sent again.
class RateLimitNotifier : public QObject
{
    Q_OBJECT
signals:
    void rateLimitChanged();
    void readWaiting(qint64 seconds);
    // A wait told by readWaiting is over (its time passed, or it was ended early).
    void readWaitEnded();

private:
    friend class CloudflareAPIClient;
    RateLimitNotifier() = default;
};

// Tells screens that a change was sent and its connection failed before any answer, so that the screen
// showing what it changed reloads to show whether it was made. The path is the request's encoded path.
class ChangeOutcomeNotifier : public QObject
{
    Q_OBJECT
signals:
    void outcomeUnknown(const QString &encodedPath);

private:
    friend class CloudflareAPIClient;
    ChangeOutcomeNotifier() = default;
};

// A local file of a transfer could not be read or written; what() is the text shown to the user.
class LocalFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The one client of the Cloudflare API v4. An instance holds a token and, from a screen that can go, the
// cancellation that ends its reads' waits; every endpoint runs the same request contract (perform) and
// only states its own choices as an Endpoint.
class CloudflareAPIClient
{
public:
    // A read refused with 429 waits before it is sent again; `readWaitsEnd` (when given) ends that wait,
    // and the read fails with its refusal.
    explicit CloudflareAPIClient(QString token, std::shared_ptr<Cancellation> readWaitsEnd = {});

    QString token() const { return m_token; }

    // --- Shared by all instances -------------------------------------------------------------------
    // The one HTTP session of all API traffic: 30 s without data, 60 s for a whole transfer.
    static HttpSession &session();
    // Sets the session up and opens a connection to the API ahead of the first request.
    static void prepareConnection();
    static std::optional<RateLimitInfo> currentRateLimit();
    static RateLimitNotifier &rateLimitNotifier();
    static ChangeOutcomeNotifier &changeOutcomeNotifier();
    // Where requests go; defaults to the configured API base. Tests point it at a local fake.
    static void setBaseURL(const QUrl &url);
    static QUrl baseURL();
    // Tests shorten the limits to exercise stalls; the session is rebuilt with them.
    static void setTimeoutsForTesting(std::chrono::milliseconds request, std::chrono::milliseconds resource,
                                      std::chrono::milliseconds perRequest);
    static void restoreDefaultTimeouts();

    // Replaces currentRateLimit when the response carries a rate-limit header; keeps it otherwise.
    static void storeRateLimitInfo(const HttpResponse &response);
    // The error text of a failure body ("errors" messages joined by ", ", bounded as
    // CloudflareError::joinedTexts bounds them), or nothing.
    static std::optional<QString> parseErrorFromResponse(const QByteArray &data);

    // --- Endpoints ---------------------------------------------------------------------------------
    // Checks the token and answers its status text ("active" for a usable token).
    QCoro::Task<QString> verifyToken() const;

    QCoro::Task<User> getUser() const;
    // The first page of accounts, of the API's default size (no page is asked for).
    QCoro::Task<Listing<Account>> listAccounts() const;
    static constexpr int accountsPerPage = 20;
    // One page of zones, the whole envelope. An empty search text sends no filter.
    QCoro::Task<ZonesResponse> listZones(std::optional<QString> accountId, int page, int perPage,
                                         std::optional<QString> searchQuery) const;
    QCoro::Task<ZoneDetail> getZoneDetails(QString zoneId) const;
    // Every record of the zone (all pages); resultInfo describes the whole list.
    QCoro::Task<DNSRecordsResponse> listDNSRecords(QString zoneId) const;

    QCoro::Task<bool> updateDNSRecord(QString recordId, QString zoneId, QJsonObject updateData) const;
    QCoro::Task<DNSRecord> createDNSRecord(QString zoneId, QJsonObject recordData) const;
    QCoro::Task<bool> deleteDNSRecord(QString recordId, QString zoneId) const;
    QCoro::Task<bool> deleteZone(QString zoneId) const;
    // accountId given (even empty) puts the zone in that account.
    QCoro::Task<ZoneDetail> createZone(QString name, std::optional<QString> accountId, QString type) const;
    // The reply's "success"; true when the reply does not say. Only non-2xx answers fail.
    QCoro::Task<bool> checkZoneActivation(QString zoneId) const;
    QCoro::Task<void> purgeEverything(QString zoneId) const;

    // Traffic totals over at most the last 24 hours before until; nothing when the answer has no totals.
    QCoro::Task<std::optional<AccountAnalyticsGraphQLResult>> getAccountAnalyticsGraphQL(QString accountId, QDateTime since,
                                                                                          QDateTime until) const;
    QCoro::Task<std::optional<ZoneAnalyticsGraphQLResult>> getZoneAnalyticsGraphQL(QString zoneId, QDateTime since,
                                                                                    QDateTime until) const;

    // Reads the zones one after another with all their records; the first failure ends the export.
    // Every request waits for a fan-out turn of the request budget; `progress` hears the zones read so
    // far and the budget's wait (nothing once it ends). A cancelled export sends nothing more and
    // throws TransportError (OperationCanceledError).
    using ExportProgress = std::function<void(int zonesRead, std::optional<Clock::Instant> waitUntil)>;
    QCoro::Task<ZoneExportData> exportZones(QStringList zoneIds, std::shared_ptr<Cancellation> cancel = {},
                                            ExportProgress progress = {}) const;
    // What one import's earlier runs read, so that running it again sends nothing the server holds: for each
    // zone (its account and name), the ids of the zones of that name before its first create was sent.
    using ImportTries = QHash<QString, QSet<QString>>;
    // Recreates the zones and their records, zone by zone; every failure is reported in the result.
    // pauseBeforeRecords is the wait between creating a zone and its records (tests shorten it). Run again
    // with the same `tries`, it reads first: a zone of that name that was not there before the first run is
    // the one an earlier run made, so it is not created again, and of its records only those it does not
    // hold are sent.
    QCoro::Task<ImportResult> importZones(ZoneExportData exportData, std::optional<QString> accountId,
                                          std::chrono::milliseconds pauseBeforeRecords = std::chrono::seconds(1),
                                          std::shared_ptr<ImportTries> tries = {}) const;

    // Writes one zone setting as {"value": value}; T is any type JsonCoder can write and read.
    template <typename T>
    QCoro::Task<void> updateZoneSetting(QString zoneId, QString name, T value) const
    {
        Endpoint endpoint;
        endpoint.method = "PATCH";
        endpoint.path = path({QStringLiteral("zones"), zoneId, QStringLiteral("settings"), name});
        QJsonObject body;
        body.insert(QStringLiteral("value"), toJsonValue(value));
        endpoint.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        endpoint.failure = failureChain({errorBodyReader()},
                                        [name](int) { return QStringLiteral("Failed to update ") + name; });
        const HttpResponse response = co_await perform(m_token, std::move(endpoint));
        const auto envelope = co_await decodeChangeAnswerOffThread<ZoneSettingResponse<T>>(response.body);
        if (!envelope.success)
            throw envelopeFailure(envelope, QStringLiteral("Unknown error updating ") + name);
    }

    // --- Workers (account scripts, zone routes, secrets, live tail) -------------------------------
    QCoro::Task<Listing<WorkerScript>> listWorkerScripts(QString accountId) const;
    QCoro::Task<void> deleteWorkerScript(QString accountId, QString scriptName) const;
    QCoro::Task<Listing<WorkerRoute>> listWorkerRoutes(QString zoneId) const;
    QCoro::Task<WorkerRoute> createWorkerRoute(QString zoneId, QString pattern, QString scriptName) const;
    QCoro::Task<void> deleteWorkerRoute(QString zoneId, QString routeId) const;
    QCoro::Task<Listing<WorkerSecret>> listWorkerSecrets(QString accountId, QString scriptName) const;
    QCoro::Task<void> putWorkerSecret(QString accountId, QString scriptName, QString name, QString value) const;
    QCoro::Task<void> deleteWorkerSecret(QString accountId, QString scriptName, QString secretName) const;
    QCoro::Task<WorkerTailSession> startWorkerTail(QString accountId, QString scriptName) const;
    // The answer is never looked at: only an address that cannot be formed, and a transfer that brought no
    // answer (TransportError: the deletion may be sent again, a tail deleted twice is no harm), fail.
    QCoro::Task<void> stopWorkerTail(QString accountId, QString scriptName, QString tailId) const;

    // Records per page when listing DNS records (the API's maximum is higher).
    static constexpr int dnsRecordsPerPage = 5000;

    // --- The request contract --------------------------------------------------------------------
    // A failure body reader: a text for the error, or nothing to let the next reader try.
    using FailureReader = std::function<std::optional<QString>(const QByteArray &body)>;
    // Turns a non-2xx answer into the error to throw.
    using FailureHandler = std::function<APIError(int status, const QByteArray &body)>;

    struct Endpoint
    {
        QByteArray method = "GET";
        // Encoded path after the base, from CloudflareAPIConfig::path({...}) or its builders.
        QString path;
        QList<QPair<QString, QString>> query; // in this order, names and values fully encoded
        std::optional<QByteArray> body;
        // Defaults to "application/json" for every method but DELETE, which sends none; an empty
        // value sends none either.
        std::optional<QByteArray> contentType;
        bool recordsRateLimit = true;
        FailureHandler failure; // defaults to "HTTP error: <status>"
    };

    // Sends the endpoint's request and returns a 2xx answer; a non-2xx answer throws the endpoint's
    // failure (after the rate-limit step). Bad URL/token: APIError before anything is sent. A read
    // refused with 429 is sent again after the wait, which `readWaitsEnd` or RequestBudget::endWaits()
    // ends (the refusal is then its failure).
    static QCoro::Task<HttpResponse> perform(QString token, Endpoint endpoint, std::shared_ptr<Cancellation> readWaitsEnd);
    // The same with this client's cancellation (read here, before anything waits).
    QCoro::Task<HttpResponse> perform(QString token, Endpoint endpoint) const
    {
        return perform(std::move(token), std::move(endpoint), m_readWaitsEnd);
    }
    // The same contract for a streamed transfer (HttpSession::stream): the body is read from `upload`
    // (none: no body) and a 2xx body goes to `sink`; only the per-request limit, as inactivity, applies.
    static QCoro::Task<HttpResponse> performStream(QString token, Endpoint endpoint, QIODevice *upload,
                                                   HttpSession::BodySink sink, HttpSession::UploadTap uploaded = {});

    // The URL an endpoint goes to (exposed for tests); nothing when it cannot be formed.
    static std::optional<QUrl> endpointURL(const QString &encodedPath, const QList<QPair<QString, QString>> &query);
    // "/" + the segments, each percent-encoded ("/" included).
    static QString path(const QStringList &rawSegments) { return CloudflareAPIConfig::path(rawSegments); }

    // Failure chains: the readers in order, then the fixed fallback text.
    static FailureHandler failureChain(QList<FailureReader> readers, std::function<QString(int status)> fallback);
    static FailureHandler failureChain(QList<FailureReader> readers); // falls back to "HTTP error: <status>"
    static QString httpErrorFallback(int status);
    // The integer codes of an error body's "errors" (APIError::codes); none when it does not read as JSON.
    static QList<qint64> errorCodes(const QByteArray &body);
    static FailureReader errorBodyReader();
    // The error body's messages, else `text` whatever the status.
    static FailureHandler errorBodyOr(const QString &text);
    // A 2xx answer of an operation without a result: an envelope that says "success": false is a failure
    // all the same, with its messages (`withoutErrors` when they say nothing); an empty or non-JSON body
    // counts as done.
    static void throwIfEnvelopeFailed(const QByteArray &body,
                                      const QString &withoutErrors = QStringLiteral("Unknown error"));
    // The same, off the window's thread for a large body.
    static QCoro::Task<void> checkEnvelope(QByteArray body, QString withoutErrors = QStringLiteral("Unknown error"));
    // The failure of an envelope that says "success": false: its messages joined by ", ", or `fallback`
    // (the endpoint's own failure text) when it has none or they are empty, so no screen shows an empty error.
    template <typename Errors>
    static APIError envelopeFailureOr(const std::optional<Errors> &errors, const QString &fallback)
    {
        const QString text = joinedMessages(errors, QString());
        return APIError::apiError(text.isEmpty() ? fallback : text);
    }

    // Reads the body of a failure as the envelope; yields its joined error messages only when it decodes
    // and errors is present and not empty.
    template <typename Envelope>
    static FailureReader strictEnvelopeReader()
    {
        return [](const QByteArray &body) -> std::optional<QString> {
            try {
                const auto envelope = decodeJson<Envelope>(body);
                if (envelope.errors && !envelope.errors->isEmpty())
                    return joinedMessages(envelope.errors, QString());
            } catch (const std::exception &) {
            }
            return std::nullopt;
        };
    }

    // Like the strict reader, but any decodable body yields a text: the joined messages (empty for an
    // empty list) or "Unknown error" when errors is absent.
    template <typename Envelope>
    static FailureReader lenientEnvelopeReader()
    {
        return [](const QByteArray &body) -> std::optional<QString> {
            try {
                const auto envelope = decodeJson<Envelope>(body);
                return joinedMessages(envelope.errors, QStringLiteral("Unknown error"));
            } catch (const std::exception &) {
            }
            return std::nullopt;
        };
    }

    // The envelope success rule's failure: apiError with the joined messages, or unknownText when the
    // envelope has no errors.
    template <typename Envelope>
    static APIError envelopeFailure(const Envelope &envelope, const QString &unknownText = QStringLiteral("Unknown error"))
    {
        return APIError::apiError(joinedMessages(envelope.errors, unknownText));
    }

    // Texts of an envelope's errors (each with its reasons) joined by ", " and bounded
    // (CloudflareError::joinedTexts), or unknownText when errors is absent.
    template <typename Errors>
    static QString joinedMessages(const std::optional<Errors> &errors, const QString &unknownText)
    {
        if (!errors)
            return unknownText;
        QStringList texts;
        for (const auto &error : *errors)
            texts << error.text();
        return CloudflareError::joinedTexts(texts);
    }

    // --- SSL/TLS (CloudflareAPIClientSSL.cpp) ------------------------------------------------------
    // Reads one zone setting's value as T. Failures: "Failed to load <name>" when a failed answer says
    // nothing, "Unknown error loading <name>" when the envelope fails without a message.
    template <typename T>
    QCoro::Task<T> fetchZoneSetting(QString zoneId, QString name) const
    {
        Endpoint endpoint;
        endpoint.path = path({QStringLiteral("zones"), zoneId, QStringLiteral("settings"), name});
        endpoint.failure = failureChain({errorBodyReader()}, [name](int) { return QStringLiteral("Failed to load ") + name; });
        const HttpResponse response = co_await perform(m_token, std::move(endpoint));
        const auto envelope = co_await decodeOffThread<ZoneSettingResponse<T>>(response.body);
        if (!envelope.success || !envelope.result)
            throw sslEnvelopeFailure(envelope.errors, QStringLiteral("Unknown error loading ") + name);
        co_return envelope.result->value;
    }
    // The on/off settings as Booleans: anything but "off" reads as on.
    QCoro::Task<bool> getAlwaysUseHTTPS(QString zoneId) const;
    QCoro::Task<bool> getOpportunisticEncryption(QString zoneId) const;
    QCoro::Task<bool> getAutomaticHTTPSRewrites(QString zoneId) const;
    // The zone's edge certificate packs (an absent result is an empty list).
    QCoro::Task<Listing<CertificatePack>> getCertificatePacks(QString zoneId) const;
    QCoro::Task<bool> getUniversalSSLEnabled(QString zoneId) const;
    QCoro::Task<void> updateUniversalSSLEnabled(QString zoneId, bool enabled) const;
    // Certificate Transparency alerting. Any failure of the read is "CT monitoring unavailable"; the
    // update fails on a failed status or on a 2xx envelope that says "success": false.
    QCoro::Task<bool> getCTMonitoringEnabled(QString zoneId) const;
    QCoro::Task<void> updateCTMonitoringEnabled(QString zoneId, bool enabled, QStringList emails) const;
    // apiError with the joined messages, or `fallback` when there are none (absent, or joined to nothing).
    static APIError sslEnvelopeFailure(const std::optional<QList<CloudflareError>> &errors, const QString &fallback);
    // --- R2 (CloudflareAPIClientR2.cpp) -------------------------------------------------------------
    // Every bucket of the account: cursor pages of r2BucketsPerPage until the reply gives no cursor.
    QCoro::Task<Listing<R2Bucket>> listR2Buckets(QString accountId) const;
    // One cursor page of buckets.
    QCoro::Task<R2BucketsPage> listR2BucketsPage(QString accountId, std::optional<QString> cursor) const;
    // A location hint given (even empty) goes into the body as "locationHint".
    QCoro::Task<R2Bucket> createR2Bucket(QString accountId, QString name, std::optional<QString> locationHint) const;
    QCoro::Task<void> deleteR2Bucket(QString accountId, QString bucketName) const;
    // One page of objects. An empty prefix sends none; a given cursor is sent even when empty. The cursor
    // returned is the reply's only when it says is_truncated.
    QCoro::Task<R2ObjectsPage> listR2Objects(QString accountId, QString bucketName, std::optional<QString> prefix,
                                             std::optional<QString> cursor, int perPage) const;
    // Streams the file at filePath as the object's body. Its size is checked before a byte is read: over
    // r2UploadLimit bytes nothing is sent. `sent`, when given, is told when the upload began, the file as it
    // was then and every byte handed to the transfer, so that an upload whose answer is lost can be judged by
    // what the bucket holds.
    QCoro::Task<void> uploadR2Object(QString accountId, QString bucketName, QString objectKey, QString filePath,
                                     QString contentType, std::shared_ptr<R2UploadSent> sent = {}) const;
    // Streams the object into destinationPath; the file there is replaced only once the whole body arrived.
    QCoro::Task<void> downloadR2Object(QString accountId, QString bucketName, QString objectKey,
                                       QString destinationPath) const;
    QCoro::Task<void> deleteR2Object(QString accountId, QString bucketName, QString objectKey) const;

    static constexpr qint64 r2UploadLimit = 300LL * 1024 * 1024;
    static constexpr int r2BucketsPerPage = 1000;
    static constexpr int r2ObjectsPerPage = 200;
    static QString r2UploadLimitText();

    // --- Workers KV --------------------------------------------------------------------------------
    // One page of an account's namespaces with its paging block.
    QCoro::Task<KVNamespacesPage> listKVNamespaces(QString accountId, int page, int perPage) const;
    // Every namespace: pages of kvNamespacesPerPage up to result_info.total_pages (a reply without it
    // is the last page).
    QCoro::Task<Listing<KVNamespace>> listAllKVNamespaces(QString accountId) const;
    QCoro::Task<KVNamespace> createKVNamespace(QString accountId, QString title) const;
    QCoro::Task<void> renameKVNamespace(QString accountId, QString namespaceId, QString newTitle) const;
    QCoro::Task<void> deleteKVNamespace(QString accountId, QString namespaceId) const;
    // One cursor page of keys. An empty prefix sends none; a given cursor is sent even when empty.
    QCoro::Task<KVKeysPage> listKVKeys(QString accountId, QString namespaceId, std::optional<QString> prefix,
                                       std::optional<QString> cursor, int limit) const;
    // The stored bytes of one value; 404 fails with "Key not found".
    QCoro::Task<QByteArray> readKVValue(QString accountId, QString namespaceId, QString keyName) const;
    // Writes a value as a multipart form. A TTL sends expiration_ttl alone; otherwise an expiration
    // (seconds since 1970) is sent as expiration. Metadata, when given, goes as a second part.
    QCoro::Task<void> writeKVValue(QString accountId, QString namespaceId, QString keyName, QByteArray value,
                                   std::optional<qint64> expirationTtl, std::optional<qint64> expiration = std::nullopt,
                                   std::optional<QJsonValue> metadata = std::nullopt) const;
    QCoro::Task<void> deleteKVValue(QString accountId, QString namespaceId, QString keyName) const;
    // One request with the names as a JSON array; callers keep to kvBulkDeleteLimit names.
    QCoro::Task<void> bulkDeleteKVKeys(QString accountId, QString namespaceId, QStringList keys) const;

    // The multipart body of a value write: the "value" part, then the "metadata" part (compact JSON)
    // when given. The boundary is "Boundary-" followed by a new upper-case UUID per request.
    static QByteArray kvMultipartBody(const QByteArray &boundary, const QByteArray &value,
                                      const std::optional<QJsonValue> &metadata);
    static QByteArray newKVBoundary();

    static constexpr int kvNamespacesPerPage = 50;
    static constexpr int kvKeysPerPage = 1000;
    static constexpr int kvBulkDeleteLimit = 10000;
    // --- Tunnels -----------------------------------------------------------------------------------
    // Every tunnel of the account (all pages of up to 1000); deleted ones only when asked for.
    QCoro::Task<Listing<CloudflareTunnel>> listTunnels(QString accountId, bool includeDeleted) const;
    // A remotely managed tunnel with a fresh 32-byte secret that is sent once and kept nowhere.
    QCoro::Task<CloudflareTunnel> createTunnel(QString accountId, QString name) const;
    QCoro::Task<void> deleteTunnel(QString accountId, QString tunnelId) const;
    QCoro::Task<TunnelConfig> getTunnelConfiguration(QString accountId, QString tunnelId) const;
    // Replaces the tunnel's configuration with config.normalized(), every key of it as given.
    QCoro::Task<void> updateTunnelConfiguration(QString accountId, QString tunnelId, TunnelConfig config) const;
    static constexpr int tunnelsPerPage = 1000;
    static constexpr int tunnelSecretLength = 32;
    // Where tunnel secrets come from (a null function restores the secure random source).
    static void setTunnelSecretSourceForTesting(std::function<QByteArray(int count)> source);
    // Sees the body of a tunnel creation before it is sent (a null function: nothing sees it).
    static void setTunnelCreateBodyObserverForTesting(std::function<void(const QByteArray &body)> observer);

    // --- Pages (CloudflareAPIClientPages.cpp) -------------------------------------------------------
    // The listings read every page: the first request asks for the default page, later ones send page=n
    // while result_info.total_pages says there are more. Names go into the path as one encoded segment;
    // an empty name, "." or ".." fails with "Invalid URL" before anything is sent.
    QCoro::Task<Listing<PagesProject>> listPagesProjects(QString accountId) const;
    QCoro::Task<Listing<PagesDeployment>> listPagesDeployments(QString accountId, QString projectName) const;
    QCoro::Task<PagesDeployment> retryPagesDeployment(QString accountId, QString projectName, QString deploymentId) const;
    QCoro::Task<PagesDeployment> rollbackPagesDeployment(QString accountId, QString projectName,
                                                         QString deploymentId) const;
    QCoro::Task<void> deletePagesDeployment(QString accountId, QString projectName, QString deploymentId) const;
    QCoro::Task<Listing<PagesDomain>> listPagesDomains(QString accountId, QString projectName) const;
    QCoro::Task<PagesDomain> addPagesDomain(QString accountId, QString projectName, QString domainName) const;
    QCoro::Task<void> deletePagesDomain(QString accountId, QString projectName, QString domainName) const;
    // Writes the named variables of one environment (and removes removedNames) in one PATCH of the
    // project's deployment configs; variables it does not name stay as they are.
    QCoro::Task<void> setPagesEnvVars(QString accountId, QString projectName, QString environment,
                                      QList<PagesEnvVar> vars, QStringList removedNames) const;
    // The PATCH body of setPagesEnvVars.
    static QJsonObject pagesEnvVarsDocument(const QString &environment, const QList<PagesEnvVar> &vars,
                                            const QStringList &removedNames);
    // Pages a listing reads at most (a reply that keeps claiming more pages ends there).
    static constexpr int pagesMaxPages = 1000;

private:
    // The request of an endpoint: URL, token and content type checked (APIError before anything is sent).
    static QNetworkRequest buildRequest(const QString &token, const Endpoint &endpoint);
    // The rate-limit step and the status check of an answer to a request for `url`.
    static HttpResponse checkAnswer(HttpResponse response, const Endpoint &endpoint, const QUrl &url);
    // The same, with a large failure body read by the endpoint's failure off the window's thread.
    static QCoro::Task<HttpResponse> checkAnswerOffThread(HttpResponse response, Endpoint endpoint, QUrl url);
    // Posts a GraphQL document; returns the body of a 2xx answer without a GraphQL error.
    static QCoro::Task<QByteArray> performGraphQLRequest(QString token, QByteArray body);

    QString m_token;
    std::shared_ptr<Cancellation> m_readWaitsEnd;
};
