/*
 * Lists, creates and deletes Cloudflare tunnels, and reads and replaces a tunnel's configuration.
 * The delicate part is creation: a random secret is encoded, written into a request body built by
 * hand, and wiped from each buffer of this code as soon as it is no longer needed. Two
 * function-local statics, the source of the secret and an observer of the request body, are shared
 * by all client instances and can be replaced through the test setters.
 */
#include "networking/CloudflareAPIClient.h"

#include "platform/Crypto.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cstring>

namespace {

const QString accountsSegment = QStringLiteral("accounts");
const QString tunnelsSegment = QStringLiteral("cfd_tunnel");

// Returns a reference to the static, so the test setter can swap the function that createTunnel
// calls. Random bytes from Crypto are the default.
std::function<QByteArray(int)> &secretSource()
{
    static std::function<QByteArray(int)> source = [](int count) { return Crypto::randomBytes(count); };
    return source;
}

// Fit only for a buffer with a single holder: begin() detaches shared data, and the zeros would
// then land in a new copy while the old bytes stay.
void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        std::fill(bytes.begin(), bytes.end(), '\0');
    bytes.clear();
}

// Zeroes bytes in place for every holder of them: the request body is shared with the copies made on its
// way out, and writing through a non-const iterator would only zero a private copy.
void wipeShared(const QByteArray &bytes)
{
    // constData() does not detach, which is the point. The buffer must be writable heap memory, so
    // do not pass a QByteArrayLiteral, whose data may be read-only.
    if (!bytes.isEmpty())
        std::memset(const_cast<char *>(bytes.constData()), 0, size_t(bytes.size()));
}

// Empty unless a test sets it, so it has to be checked before the call; calling an empty
// std::function throws.
std::function<void(const QByteArray &)> &tunnelBodyObserver()
{
    static std::function<void(const QByteArray &)> observer;
    return observer;
}

// GETs carry no Content-Type: a null value keeps the header off the request.
constexpr auto noContentType = [] { return std::optional<QByteArray>(QByteArray()); };

} // namespace

void CloudflareAPIClient::setTunnelCreateBodyObserverForTesting(std::function<void(const QByteArray &)> observer)
{
    tunnelBodyObserver() = std::move(observer);
}

void CloudflareAPIClient::setTunnelSecretSourceForTesting(std::function<QByteArray(int count)> source)
{
    // An empty function restores the random source, so a test can undo its change by passing
    // nullptr.
    secretSource() = source ? std::move(source) : [](int count) { return Crypto::randomBytes(count); };
}

// Walks numbered pages, unlike the cursor used for R2, and joins them into one Listing.
QCoro::Task<Listing<CloudflareTunnel>> CloudflareAPIClient::listTunnels(QString accountId, bool includeDeleted) const
{
    const QString token = m_token; // the instance may be gone between pages
    // Copied for the same reason as the token: after the first suspension no member may be
    // touched.
    const auto readWaitsEnd = m_readWaitsEnd;
    Listing<CloudflareTunnel> all;
    // Pages count from 1. With a page count of 3 the loop asks for 1, 2 and 3 and stops there,
    // because 3 >= 3.
    for (qint64 page = 1;; ++page) {
        Endpoint endpoint;
        endpoint.path = path({accountsSegment, accountId, tunnelsSegment});
        // To include deleted tunnels the filter is left out, not sent as true.
        if (!includeDeleted)
            endpoint.query.append({QStringLiteral("is_deleted"), QStringLiteral("false")});
        endpoint.query.append({QStringLiteral("per_page"), QString::number(tunnelsPerPage)});
        endpoint.query.append({QStringLiteral("page"), QString::number(page)});
        endpoint.contentType = noContentType();
        const QString fallback = QStringLiteral("Failed to list tunnels");
        endpoint.failure = errorBodyOr(fallback);
        const HttpResponse response = co_await perform(token, std::move(endpoint), readWaitsEnd);
        const auto listed = co_await decodeListingOffThread<TunnelsResponse>(response.body, tunnelsPerPage);
        const auto &envelope = listed.value;
        if (!envelope.success)
            throw envelopeFailureOr(envelope.errors, fallback);
        const QList<CloudflareTunnel> result = envelope.result.value_or(QList<CloudflareTunnel>{});
        all.append(result);
        all.leftOut += listed.leftOut;
        // A reply without a page count is the only page; an empty page ends a list that miscounts.
        if (!envelope.totalPages || page >= *envelope.totalPages || (result.isEmpty() && listed.leftOut == 0))
            break;
    }
    co_return all;
}

// Creates a tunnel with a fresh secret generated here. The order matters: encode, copy into the
// body, wipe the sources, send, wipe the body, and only then decode the answer.
QCoro::Task<CloudflareTunnel> CloudflareAPIClient::createTunnel(QString accountId, QString name) const
{
    QByteArray secret;
    try {
        // A source that throws is handled like one that returns the wrong number of bytes: both
        // end in the same error, before any request is made.
        secret = secretSource()(tunnelSecretLength);
    } catch (const std::exception &) {
        secret.clear();
    }
    if (secret.size() != tunnelSecretLength) {
        wipe(secret);
        throw APIError::apiError(QStringLiteral("Failed to create tunnel"));
    }
    QByteArray encoded = secret.toBase64();
    // The body is written into one buffer of its final size, so the secret leaves no copies behind in
    // JSON values or grown buffers, and that buffer is zeroed once the request is over.
    QByteArray nameJson = QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact);
    // QJsonDocument takes no bare string, hence the array. The name my "lab" is serialised as ["my
    // \"lab\""], and cutting one character from each end leaves the quoted and escaped string.
    nameJson = nameJson.mid(1, nameJson.size() - 2); // the string without its array brackets
    const QByteArray head = R"({"name":)" + nameJson + R"(,"config_src":"cloudflare","tunnel_secret":")";
    const QByteArray tail = R"("})";
    QByteArray body;
    // Without the reservation an append could move the buffer and leave part of the secret in
    // freed memory. The base64 alphabet needs no JSON escaping, so the encoded text can be
    // appended as it is.
    body.reserve(head.size() + encoded.size() + tail.size());
    body.append(head).append(encoded).append(tail);
    wipe(secret);
    wipe(encoded);

    Endpoint endpoint;
    endpoint.method = "POST";
    endpoint.path = path({accountsSegment, accountId, tunnelsSegment});
    // This shares the buffer instead of copying it, so wipeShared(body) also reaches the bytes
    // held by the request. Changing `body` after this line would detach it and break that link.
    endpoint.body = body;
    const QString fallback = QStringLiteral("Failed to create tunnel");
    endpoint.failure = errorBodyOr(fallback);
    // The observer sees the body before it is zeroed. If it keeps a plain QByteArray copy, that
    // shares the buffer and is wiped too; it needs a deep copy to compare later.
    if (tunnelBodyObserver())
        tunnelBodyObserver()(body);
    HttpResponse response;
    try {
        response = co_await perform(m_token, std::move(endpoint));
    } catch (...) {
        // The body is wiped on the failure path as well, before the exception goes on.
        wipeShared(body);
        throw;
    }
    wipeShared(body);
    const auto envelope = co_await decodeChangeAnswerOffThread<TunnelResponse>(response.body);
    // The new tunnel is the return value, so success without a result is an error as well.
    if (!envelope.success || !envelope.result)
        throw envelopeFailureOr(envelope.errors, fallback);
    co_return *envelope.result;
}

QCoro::Task<void> CloudflareAPIClient::deleteTunnel(QString accountId, QString tunnelId) const
{
    // Used for HTTP failures and for envelopes that report one; it tells the user what has to be
    // done first.
    const QString fallback =
        QStringLiteral("Failed to delete tunnel. Tunnels must have no active connections before deletion.");
    Endpoint endpoint;
    endpoint.method = "DELETE";
    endpoint.path = path({accountsSegment, accountId, tunnelsSegment, tunnelId});
    // The API documents a JSON body for this DELETE; an empty object says nothing more.
    endpoint.body = QByteArrayLiteral("{}");
    endpoint.contentType = QByteArrayLiteral("application/json");
    endpoint.failure = failureChain({errorBodyReader()}, [fallback](int) { return fallback; });
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    co_await checkEnvelope(response.body, fallback);
}

// Returns the stored configuration, or an empty TunnelConfig when the answer succeeded but holds
// none. That case is not an error, so callers cannot tell it from a configuration that is really
// empty.
QCoro::Task<TunnelConfig> CloudflareAPIClient::getTunnelConfiguration(QString accountId, QString tunnelId) const
{
    const QString fallback = QStringLiteral("Failed to load tunnel configuration");
    Endpoint endpoint;
    endpoint.path = path({accountsSegment, accountId, tunnelsSegment, tunnelId, QStringLiteral("configurations")});
    endpoint.contentType = noContentType();
    endpoint.failure = failureChain({errorBodyReader()}, [fallback](int) { return fallback; });
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    const auto envelope = co_await decodeOffThread<TunnelConfigurationResponse>(response.body);
    if (!envelope.success)
        throw envelopeFailureOr(envelope.errors, fallback);
    if (envelope.result && envelope.result->config)
        co_return *envelope.result->config;
    co_return TunnelConfig{};
}

// The whole configuration is sent with PUT, not a difference. Start from what
// getTunnelConfiguration returned and change that, or settings missing from `config` are lost.
QCoro::Task<void> CloudflareAPIClient::updateTunnelConfiguration(QString accountId, QString tunnelId,
                                                                TunnelConfig config) const
{
    const QString fallback = QStringLiteral("Failed to update tunnel configuration");
    QJsonObject body;
    // The normalised form is what gets sent, so it can differ from the object the caller passed
    // in.
    body.insert(QStringLiteral("config"), config.normalized().toJson());
    Endpoint endpoint;
    endpoint.method = "PUT";
    endpoint.path = path({accountsSegment, accountId, tunnelsSegment, tunnelId, QStringLiteral("configurations")});
    endpoint.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    endpoint.failure = failureChain({errorBodyReader()}, [fallback](int) { return fallback; });
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    co_await checkEnvelope(response.body, fallback);
}
