#pragma once

#include "config/CloudflareAPIConfig.h"
#include "models/Account.h"
#include "models/AnalyticsGraphQL.h"
#include "models/DNSRecord.h"
#include "models/ImportResult.h"
#include "models/JsonDecoder.h"
#include "models/RateLimitInfo.h"
#include "models/User.h"
#include "models/Zone.h"
#include "models/ZoneDetail.h"
#include "models/ZoneExport.h"
#include "models/ZoneSetting.h"
#include "networking/APIError.h"
#include "platform/HttpSession.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// Tells observers (the API-usage page) that CloudflareAPIClient::currentRateLimit() changed.
class RateLimitNotifier : public QObject
{
    Q_OBJECT
signals:
    void rateLimitChanged();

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

// The one client of the Cloudflare API v4. An instance holds a token and nothing else; every endpoint
// runs the same request contract (perform) and only states its own choices as an Endpoint.
class CloudflareAPIClient
{
public:
    explicit CloudflareAPIClient(QString token);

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
    // The error text of a failure body ("errors" messages joined by ", "), or nothing.
    static std::optional<QString> parseErrorFromResponse(const QByteArray &data);

    // --- Endpoints ---------------------------------------------------------------------------------
    // Checks the token and answers its status text ("active" for a usable token).
    QCoro::Task<QString> verifyToken() const;

    QCoro::Task<User> getUser() const;
    QCoro::Task<QList<Account>> listAccounts() const;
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
    QCoro::Task<ZoneExportData> exportZones(QStringList zoneIds) const;
    // Recreates the zones and their records, zone by zone; every failure is reported in the result.
    // pauseBeforeRecords is the wait between creating a zone and its records (tests shorten it).
    QCoro::Task<ImportResult> importZones(ZoneExportData exportData, std::optional<QString> accountId,
                                          std::chrono::milliseconds pauseBeforeRecords = std::chrono::seconds(1)) const;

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
        const auto envelope = decodeJson<ZoneSettingResponse<T>>(response.body);
        if (!envelope.success)
            throw envelopeFailure(envelope, QStringLiteral("Unknown error updating ") + name);
    }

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
        // Defaults to "application/json" for every method but DELETE, which sends none.
        std::optional<QByteArray> contentType;
        bool recordsRateLimit = true;
        FailureHandler failure; // defaults to "HTTP error: <status>"
    };

    // Sends the endpoint's request and returns a 2xx answer; a non-2xx answer throws the endpoint's
    // failure (after the rate-limit step). Bad URL/token: APIError before anything is sent.
    static QCoro::Task<HttpResponse> perform(QString token, Endpoint endpoint);

    // The URL an endpoint goes to (exposed for tests); nothing when it cannot be formed.
    static std::optional<QUrl> endpointURL(const QString &encodedPath, const QList<QPair<QString, QString>> &query);
    // "/" + the segments, each percent-encoded ("/" included).
    static QString path(const QStringList &rawSegments) { return CloudflareAPIConfig::path(rawSegments); }

    // Failure chains: the readers in order, then the fixed fallback text.
    static FailureHandler failureChain(QList<FailureReader> readers, std::function<QString(int status)> fallback);
    static FailureHandler failureChain(QList<FailureReader> readers); // falls back to "HTTP error: <status>"
    static QString httpErrorFallback(int status);
    static FailureReader errorBodyReader();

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

    // Messages of an envelope's errors joined by ", ", or unknownText when errors is absent.
    template <typename Errors>
    static QString joinedMessages(const std::optional<Errors> &errors, const QString &unknownText)
    {
        if (!errors)
            return unknownText;
        QStringList texts;
        for (const auto &error : *errors)
            texts << error.message;
        return texts.join(QStringLiteral(", "));
    }

private:
    // Posts a GraphQL document; returns the body of a 2xx answer without a GraphQL error.
    static QCoro::Task<QByteArray> performGraphQLRequest(QString token, QByteArray body);

    QString m_token;
};
