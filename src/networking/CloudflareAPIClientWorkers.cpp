/*
 * Manages Cloudflare Workers: scripts, the routes that map a zone's patterns to them, script
 * secrets and live log tails. Scripts, secrets and tails are addressed below an account, routes
 * below a zone. The methods build an Endpoint, send it with perform and, apart from
 * stopWorkerTail, check the envelope, with one fallback text for HTTP and envelope failures.
 * startWorkerTail and stopWorkerTail form a pair, and stopping is deliberately lenient, as it is a
 * clean-up step.
 */
#include "networking/CloudflareAPIClient.h"
#include "platform/HttpSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString accountsSegment = QStringLiteral("accounts");
const QString workersSegment = QStringLiteral("workers");
const QString scriptsSegment = QStringLiteral("scripts");

// Gives a finished, encoded path, unlike the segment lists used for R2. Anything added to it
// afterwards is not encoded any more.
QString scriptsPath(const QString &accountId)
{
    return CloudflareAPIClient::path({accountsSegment, accountId, workersSegment, scriptsSegment});
}

// The script name goes in as a segment of its own, so it is encoded separately from the slashes
// around it.
QString scriptPath(const QString &accountId, const QString &scriptName)
{
    return CloudflareAPIClient::path({accountsSegment, accountId, workersSegment, scriptsSegment, scriptName});
}

QString routesPath(const QString &zoneId)
{
    return CloudflareAPIClient::path({QStringLiteral("zones"), zoneId, workersSegment, QStringLiteral("routes")});
}

} // namespace

// Lists the scripts with one request; there is no page loop.
QCoro::Task<Listing<WorkerScript>> CloudflareAPIClient::listWorkerScripts(QString accountId) const
{
    Endpoint endpoint;
    endpoint.path = scriptsPath(accountId);
    // A null value, not an unset one, is what keeps the Content-Type header off this GET.
    endpoint.contentType = QByteArray();
    const QString fallback = QStringLiteral("Failed to list Worker scripts");
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    // The limit is a fixed maximum for this kind of listing, as the request asks for no page size.
    auto listed = co_await decodeListingOffThread<WorkerScriptsResponse>(response.body, FieldLimits::workerScriptListing.most);
    if (!listed.value.success)
        throw envelopeFailureOr(listed.value.errors, fallback);
    // A missing result becomes an empty list. leftOut and beyondPage go along, so a shortened list
    // can be recognised as such.
    co_return Listing<WorkerScript>(listed.value.result.value_or(QList<WorkerScript>()), listed.leftOut, listed.beyondPage);
}

QCoro::Task<void> CloudflareAPIClient::deleteWorkerScript(QString accountId, QString scriptName) const
{
    const QString fallback = QStringLiteral("Failed to delete Worker script");
    Endpoint endpoint;
    endpoint.method = "DELETE";
    endpoint.path = scriptPath(accountId, scriptName);
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    // The answer holds nothing to return; it is read only to catch an envelope that reports a
    // failure.
    co_await checkEnvelope(response.body, fallback);
}

// Routes belong to the zone, so this takes a zone ID where the script calls take an account ID.
QCoro::Task<Listing<WorkerRoute>> CloudflareAPIClient::listWorkerRoutes(QString zoneId) const
{
    const QString fallback = QStringLiteral("Failed to list routes");
    Endpoint endpoint;
    endpoint.path = routesPath(zoneId);
    endpoint.contentType = QByteArray();
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    auto listed = co_await decodeListingOffThread<WorkerRoutesResponse>(response.body, FieldLimits::workerRouteListing.most);
    if (!listed.value.success)
        throw envelopeFailureOr(listed.value.errors, fallback);
    co_return Listing<WorkerRoute>(listed.value.result.value_or(QList<WorkerRoute>()), listed.leftOut, listed.beyondPage);
}

// Binds a URL pattern of the zone to a script and returns the route as the API stored it,
// including what deleteWorkerRoute needs to address it later.
QCoro::Task<WorkerRoute> CloudflareAPIClient::createWorkerRoute(QString zoneId, QString pattern, QString scriptName) const
{
    Endpoint endpoint;
    endpoint.method = "POST";
    endpoint.path = routesPath(zoneId);
    QJsonObject body;
    body.insert(QStringLiteral("pattern"), pattern);
    // The key is sent whatever the name is: an empty scriptName goes out as an empty string, not
    // as a missing field.
    body.insert(QStringLiteral("script"), scriptName);
    endpoint.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    endpoint.contentType = QByteArrayLiteral("application/json");
    const QString fallback = QStringLiteral("Failed to create route");
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    auto envelope = co_await decodeOffThread<WorkerRouteResponse>(response.body);
    // A success flag alone is not enough, because the caller is promised a route.
    if (!envelope.success || !envelope.result)
        throw envelopeFailureOr(envelope.errors, fallback);
    co_return *envelope.result;
}

QCoro::Task<void> CloudflareAPIClient::deleteWorkerRoute(QString zoneId, QString routeId) const
{
    const QString fallback = QStringLiteral("Failed to delete route");
    Endpoint endpoint;
    endpoint.method = "DELETE";
    // Built from segments, not by appending to routesPath, so that routeId is encoded as well.
    endpoint.path = path({QStringLiteral("zones"), zoneId, workersSegment, QStringLiteral("routes"), routeId});
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    co_await checkEnvelope(response.body, fallback);
}

// Lists the secrets bound to one script. An unknown number of entries is held to the fixed maximum
// passed to the decoder.
QCoro::Task<Listing<WorkerSecret>> CloudflareAPIClient::listWorkerSecrets(QString accountId, QString scriptName) const
{
    const QString fallback = QStringLiteral("Failed to list secrets");
    Endpoint endpoint;
    // The suffix is added after encoding, so its slash stays a separator: script "my-worker" gives
    // scripts/my-worker/secrets. Only fixed text may be added this way.
    endpoint.path = scriptPath(accountId, scriptName) + QStringLiteral("/secrets");
    endpoint.contentType = QByteArray();
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    auto listed = co_await decodeListingOffThread<WorkerSecretsResponse>(response.body, FieldLimits::workerSecretListing.most);
    if (!listed.value.success)
        throw envelopeFailureOr(listed.value.errors, fallback);
    co_return Listing<WorkerSecret>(listed.value.result.value_or(QList<WorkerSecret>()), listed.leftOut, listed.beyondPage);
}

// Stores one secret for a script. The name travels in the body, not in the address, so it needs no
// path encoding here, while deleteWorkerSecret has to put it in the path.
QCoro::Task<void> CloudflareAPIClient::putWorkerSecret(QString accountId, QString scriptName, QString name,
                                                       QString value) const
{
    const QString fallback = QStringLiteral("Failed to set secret");
    Endpoint endpoint;
    endpoint.method = "PUT";
    endpoint.path = scriptPath(accountId, scriptName) + QStringLiteral("/secrets");
    QJsonObject body;
    body.insert(QStringLiteral("name"), name);
    // The value goes under "text", and "type" tells the API how to read it; the two belong
    // together.
    body.insert(QStringLiteral("text"), value);
    body.insert(QStringLiteral("type"), QStringLiteral("secret_text"));
    endpoint.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    endpoint.contentType = QByteArrayLiteral("application/json");
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    co_await checkEnvelope(response.body, fallback);
}

QCoro::Task<void> CloudflareAPIClient::deleteWorkerSecret(QString accountId, QString scriptName, QString secretName) const
{
    const QString fallback = QStringLiteral("Failed to delete secret");
    Endpoint endpoint;
    endpoint.method = "DELETE";
    // The secret name is caller's data and part of the address, so the path comes from a builder
    // that takes it as an argument instead of being glued on like "/secrets".
    endpoint.path = CloudflareAPIConfig::Workers::deleteSecret(accountId, scriptName, secretName);
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    co_await checkEnvelope(response.body, fallback);
}

// Opens a log tail and returns its session. Keep the session's ID: stopWorkerTail needs it,
// together with the same account and script, to end the tail.
QCoro::Task<WorkerTailSession> CloudflareAPIClient::startWorkerTail(QString accountId, QString scriptName) const
{
    Endpoint endpoint;
    endpoint.method = "POST";
    endpoint.path = scriptPath(accountId, scriptName) + QStringLiteral("/tails");
    // An empty object: the request has no options to pass but still goes out as JSON.
    endpoint.body = QByteArrayLiteral("{}");
    endpoint.contentType = QByteArrayLiteral("application/json");
    const QString fallback = QStringLiteral("Failed to start log tail");
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    auto envelope = co_await decodeOffThread<WorkerTailResponse>(response.body);
    // Without a result there is no session to connect to or stop, so that counts as a failure too.
    if (!envelope.success || !envelope.result)
        throw envelopeFailureOr(envelope.errors, fallback);
    co_return *envelope.result;
}

// Ends a tail on a best-effort basis. A normal return means that the request was answered, not
// that the API agreed to it.
QCoro::Task<void> CloudflareAPIClient::stopWorkerTail(QString accountId, QString scriptName, QString tailId) const
{
    Endpoint endpoint;
    endpoint.method = "DELETE";
    endpoint.path = CloudflareAPIConfig::Workers::deleteTail(accountId, scriptName, tailId);
    // Keeps this clean-up request out of the rate-limit record. No failure text is set either,
    // since an error answer is dropped below.
    endpoint.recordsRateLimit = false;
    // Checked ahead of the try block, because an invalid-URL error thrown inside it would be
    // swallowed with the other exceptions.
    if (!endpointURL(endpoint.path, endpoint.query))
        throw APIError::invalidURL();
    // A bad address, and a transfer that failed before any answer (TransportError), are reported; an answer
    // of any status is not.
    try {
        co_await perform(m_token, std::move(endpoint));
    } catch (const TransportError &) {
        // This handler has to stay before the one for std::exception: handlers are tried in order,
        // and the general one would otherwise hide a failed transfer.
        throw;
    } catch (const std::exception &) {
    }
}
