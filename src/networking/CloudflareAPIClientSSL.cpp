/*
 * Reads and changes a zone's HTTPS settings: three on/off switches, certificate packs, Universal
 * SSL and CT alerting. The switches go through the shared fetchZoneSetting, while the other
 * methods build their own Endpoint, send it with perform and decode the envelope. They differ in
 * how much they tell on failure: the certificate and Universal SSL calls pass on the API's
 * messages, the CT read gives one fixed text, and the CT update accepts any 2xx answer that does
 * not plainly report a failure.
 */
#include "networking/CloudflareAPIClient.h"

#include <QJsonDocument>

namespace {

const QString zonesSegment = QStringLiteral("zones");
const QString sslSegment = QStringLiteral("ssl");

// Gives an empty string when there is no error list, or when its messages join to nothing. Callers
// take empty as the sign to use their fallback text.
QString joinedErrorText(const std::optional<QList<CloudflareError>> &errors)
{
    if (!errors)
        return {};
    QStringList texts;
    for (const auto &error : *errors)
        texts << error.text();
    return CloudflareError::joinedTexts(texts);
}

// Ignores the response body and keeps only the status. The text is captured by value because the
// handler runs after the function that built it has returned.
CloudflareAPIClient::FailureHandler fixedFailure(const QString &text)
{
    return [text](int status, const QByteArray &) { return APIError::httpError(status, text); };
}

} // namespace

// Builds the error and leaves the throwing to the caller. It carries no HTTP status, as it is
// meant for answers that were received and decoded but report a failure.
APIError CloudflareAPIClient::sslEnvelopeFailure(const std::optional<QList<CloudflareError>> &errors,
                                                 const QString &fallback)
{
    // An empty list, or messages that join to nothing, would make an empty error text.
    const QString text = joinedErrorText(errors);
    return APIError::apiError(text.isEmpty() ? fallback : text);
}

// This getter and the next two differ only in the setting name; onOffBool turns the fetched value
// into the bool.
QCoro::Task<bool> CloudflareAPIClient::getAlwaysUseHTTPS(QString zoneId) const
{
    co_return onOffBool(co_await fetchZoneSetting<OnOffValue>(zoneId, QStringLiteral("always_use_https")));
}

QCoro::Task<bool> CloudflareAPIClient::getOpportunisticEncryption(QString zoneId) const
{
    co_return onOffBool(co_await fetchZoneSetting<OnOffValue>(zoneId, QStringLiteral("opportunistic_encryption")));
}

QCoro::Task<bool> CloudflareAPIClient::getAutomaticHTTPSRewrites(QString zoneId) const
{
    co_return onOffBool(co_await fetchZoneSetting<OnOffValue>(zoneId, QStringLiteral("automatic_https_rewrites")));
}

// Loads the packs with one request and no page loop. The decoder is given a maximum number of
// entries instead of a page size.
QCoro::Task<Listing<CertificatePack>> CloudflareAPIClient::getCertificatePacks(QString zoneId) const
{
    Endpoint endpoint;
    endpoint.path = path({zonesSegment, zoneId, sslSegment, QStringLiteral("certificate_packs")});
    endpoint.failure = failureChain({errorBodyReader()}, [](int) { return QStringLiteral("Failed to load certificate packs"); });
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    const auto listed = co_await decodeListingOffThread<CertificatePacksResponse>(response.body,
                                                                             FieldLimits::certificatePackListing.most);
    if (!listed.value.success)
        throw sslEnvelopeFailure(listed.value.errors, QStringLiteral("Unknown error"));
    // A successful answer without a result gives an empty list. leftOut and beyondPage travel
    // along, so the caller can see that the list may not be complete.
    co_return Listing<CertificatePack>(listed.value.result.value_or(QList<CertificatePack>()), listed.leftOut,
                                       listed.beyondPage);
}

QCoro::Task<bool> CloudflareAPIClient::getUniversalSSLEnabled(QString zoneId) const
{
    Endpoint endpoint;
    endpoint.path = path({zonesSegment, zoneId, sslSegment, QStringLiteral("universal"), QStringLiteral("settings")});
    endpoint.failure =
        failureChain({errorBodyReader()}, [](int) { return QStringLiteral("Failed to load Universal SSL status"); });
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    const auto envelope = co_await decodeOffThread<UniversalSSLSettingsResponse>(response.body);
    // A result is required here even on success, since without it there is no state to report and
    // "off" would be a guess.
    if (!envelope.success || !envelope.result)
        throw sslEnvelopeFailure(envelope.errors, QStringLiteral("Unknown error"));
    co_return envelope.result->enabled;
}

// Sends the new state and checks only the success flag; the state in the answer is not compared
// with the one asked for.
QCoro::Task<void> CloudflareAPIClient::updateUniversalSSLEnabled(QString zoneId, bool enabled) const
{
    Endpoint endpoint;
    endpoint.method = "PATCH";
    endpoint.path = path({zonesSegment, zoneId, sslSegment, QStringLiteral("universal"), QStringLiteral("settings")});
    endpoint.body = encodeJson(UniversalSSLSettings{enabled});
    endpoint.failure = failureChain({errorBodyReader()}, [](int) { return QStringLiteral("Failed to update Universal SSL"); });
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    const auto envelope = co_await decodeChangeAnswerOffThread<UniversalSSLSettingsResponse>(response.body);
    if (!envelope.success)
        throw sslEnvelopeFailure(envelope.errors, QStringLiteral("Unknown error"));
}

// An HTTP error and an envelope without success or result end in the same message, so the API's
// own wording does not reach the caller.
QCoro::Task<bool> CloudflareAPIClient::getCTMonitoringEnabled(QString zoneId) const
{
    const QString unavailable = QStringLiteral("CT monitoring unavailable");
    Endpoint endpoint;
    endpoint.path = path({zonesSegment, zoneId, QStringLiteral("ct"), QStringLiteral("alerting")});
    endpoint.failure = fixedFailure(unavailable);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    const auto envelope = co_await decodeOffThread<CTAlertingResponse>(response.body);
    if (!envelope.success || !envelope.result)
        throw APIError::apiError(unavailable);
    // A result that lacks the flag counts as switched off, unlike a missing result, which is an
    // error.
    co_return envelope.result->enabled.value_or(false);
}

// Sends the flag and the address list together, so a caller who only flips the switch must still
// pass the emails.
QCoro::Task<void> CloudflareAPIClient::updateCTMonitoringEnabled(QString zoneId, bool enabled, QStringList emails) const
{
    const QString fallback = QStringLiteral("CT monitoring update failed");
    Endpoint endpoint;
    endpoint.method = "PATCH";
    endpoint.path = path({zonesSegment, zoneId, QStringLiteral("ct"), QStringLiteral("alerting")});
    endpoint.body = encodeJsonValue(CTAlertingUpdateRequest{enabled, emails}.toJson());
    // Decoding may throw on a body that is not the expected JSON. That is swallowed so that the
    // HTTP status survives: a 403 with an HTML page becomes httpError with 403 and the fallback
    // text.
    endpoint.failure = [fallback](int status, const QByteArray &body) {
        QString text;
        try {
            text = joinedErrorText(decodeJson<CTAlertingResponse>(body).errors);
        } catch (const std::exception &) {
        }
        return APIError::httpError(status, text.isEmpty() ? fallback : text);
    };
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    // A 2xx answer is read only far enough to catch an envelope that reports a failure; an empty or
    // non-JSON body still counts as done.
    const std::function<QString(const QByteArray &)> read = [fallback](const QByteArray &body) {
        // A body that does not parse gives a null document, which is not an object, so the reader
        // returns an empty string, meaning no refusal.
        const QJsonDocument document = QJsonDocument::fromJson(body);
        if (!document.isObject())
            return QString();
        const QJsonValue success = document.object().value(QStringLiteral("success"));
        // Only a real JSON false counts as a refusal. A missing "success", or the string "false",
        // is let through as done.
        if (!success.isBool() || success.toBool())
            return QString();
        QString text;
        try {
            text = joinedErrorText(decodeJson<CTAlertingResponse>(body).errors);
        } catch (const std::exception &) {
        }
        // Must not be empty at this point: the caller recognises a refusal by its text, and an
        // empty one would pass as success.
        return text.isEmpty() ? fallback : text;
    };
    const QString refusal = co_await readOffThread<QString>(response.body, read);
    if (!refusal.isEmpty())
        throw APIError::apiError(refusal);
}
