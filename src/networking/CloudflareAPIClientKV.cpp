/*
 * Lists, creates, renames and deletes KV namespaces, and lists, reads, writes and deletes the keys
 * inside them. Each request method fills an Endpoint with path, body and failure handler, sends it
 * through perform with the client's token, and then checks or decodes the JSON envelope of the
 * answer. Reading a value is the exception, as its answer is the bare value. The same fallback
 * text usually serves both the failure handler and the envelope check, so a refusal reads alike
 * whichever way it arrives.
 */
#include "networking/CloudflareAPIClient.h"
#include "networking/RequestBudget.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {

QStringList namespacesPath(const QString &accountId)
{
    // These are raw segments, not a finished path: callers may append more with << and then pass
    // the list to path() for encoding.
    return {QStringLiteral("accounts"), accountId, QStringLiteral("storage"), QStringLiteral("kv"),
            QStringLiteral("namespaces")};
}

QStringList namespacePath(const QString &accountId, const QString &namespaceId)
{
    // The append works on the temporary list from namespacesPath, so nothing is shared between
    // calls.
    return namespacesPath(accountId) << namespaceId;
}

// The value path for a raw key name. The path rule encodes the name as one segment ("/" too); a name
// that is empty, "." or ".." would address another resource, so it is refused before anything is sent.
QString valuePath(const QString &accountId, const QString &namespaceId, const QString &keyName)
{
    if (keyName.isEmpty() || keyName == QLatin1String(".") || keyName == QLatin1String(".."))
        throw APIError::invalidURL();
    return CloudflareAPIConfig::KV::writeValue(accountId, namespaceId, keyName);
}

// No "Content-Type" at all: a null value leaves the header unset.
const QByteArray noContentType;

QByteArray compact(const QJsonValue &value)
{
    return encodeJsonValue(value);
}

} // namespace

QCoro::Task<KVNamespacesPage> CloudflareAPIClient::listKVNamespaces(QString accountId, int page, int perPage) const
{
    // The parameters are taken by value because the coroutine may suspend: its own copies stay
    // valid after the caller's arguments are gone.
    Endpoint endpoint;
    endpoint.path = path(namespacesPath(accountId));
    endpoint.query = {{QStringLiteral("page"), QString::number(page)},
                      {QStringLiteral("per_page"), QString::number(perPage)}};
    endpoint.contentType = noContentType;
    const QString fallback = QStringLiteral("Failed to list KV namespaces");
    endpoint.failure = errorBodyOr(fallback);
    // m_token is read here, before the coroutine can suspend on the request, and no member field
    // is read after it.
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    // The requested page size goes along to the decoder, which also hands back a leftOut count
    // that travels with the page to the caller.
    auto listed = co_await decodeListingOffThread<KVNamespacesResponse>(response.body, perPage);
    const auto &envelope = listed.value;
    // A request that perform lets through can still carry success = false, so the envelope is
    // checked before its result is used.
    if (!envelope.success)
        throw envelopeFailureOr(envelope.errors, fallback);
    // A successful envelope without a result gives an empty page, not an error.
    co_return KVNamespacesPage{envelope.result.value_or(QList<KVNamespace>()), envelope.resultInfo, listed.leftOut};
}

QCoro::Task<Listing<KVNamespace>> CloudflareAPIClient::listAllKVNamespaces(QString accountId) const
{
    const CloudflareAPIClient client(m_token); // the instance may be gone between pages
    Listing<KVNamespace> all;
    // With totalPages = 3 the loop reads pages 1, 2 and 3 and stops because 3 >= 3. Without a
    // total it stops after page 1. If the total says 5 but page 3 comes back empty, it stops
    // there.
    for (int page = 1;; ++page) {
        const KVNamespacesPage current = co_await client.listKVNamespaces(accountId, page, kvNamespacesPerPage);
        all.append(current.namespaces);
        // leftOut adds up over the pages. In the stop test below, a page with no namespaces but a
        // leftOut above zero does not count as empty, so paging goes on behind it.
        all.leftOut += current.leftOut;
        const auto totalPages = current.resultInfo ? current.resultInfo->totalPages : std::nullopt;
        // An empty page ends a list that claims more pages than it has.
        if (!totalPages || page >= *totalPages || (current.namespaces.isEmpty() && current.leftOut == 0))
            break;
    }
    co_return all;
}

QCoro::Task<KVNamespace> CloudflareAPIClient::createKVNamespace(QString accountId, QString title) const
{
    Endpoint endpoint;
    endpoint.method = "POST";
    endpoint.path = path(namespacesPath(accountId));
    endpoint.body = compact(QJsonObject{{QStringLiteral("title"), title}});
    endpoint.contentType = QByteArrayLiteral("application/json");
    const QString fallback = QStringLiteral("Failed to create KV namespace");
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    const auto envelope = co_await decodeOffThread<KVNamespaceResponse>(response.body);
    // The caller is promised a namespace, so a success without a result falls through to the throw
    // as well.
    if (envelope.success && envelope.result)
        co_return *envelope.result;
    throw envelopeFailureOr(envelope.errors, fallback);
}

QCoro::Task<void> CloudflareAPIClient::renameKVNamespace(QString accountId, QString namespaceId,
                                                         QString newTitle) const
{
    Endpoint endpoint;
    endpoint.method = "PUT";
    endpoint.path = path(namespacePath(accountId, namespaceId));
    endpoint.body = compact(QJsonObject{{QStringLiteral("title"), newTitle}});
    endpoint.contentType = QByteArrayLiteral("application/json");
    const QString fallback = QStringLiteral("Failed to rename KV namespace");
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    // The answer is checked for success and nothing from it is returned; a refusal surfaces as an
    // exception when the caller awaits the task.
    co_await checkEnvelope(response.body, fallback);
}

QCoro::Task<void> CloudflareAPIClient::deleteKVNamespace(QString accountId, QString namespaceId) const
{
    Endpoint endpoint;
    endpoint.method = "DELETE";
    endpoint.path = path(namespacePath(accountId, namespaceId));
    endpoint.contentType = noContentType;
    const QString fallback = QStringLiteral("Failed to delete KV namespace");
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    // Completing without an exception is the sole sign of success here, as the task carries no
    // value.
    co_await checkEnvelope(response.body, fallback);
}

QCoro::Task<KVKeysPage> CloudflareAPIClient::listKVKeys(QString accountId, QString namespaceId,
                                                        std::optional<QString> prefix, std::optional<QString> cursor,
                                                        int limit) const
{
    Endpoint endpoint;
    endpoint.path = path(namespacePath(accountId, namespaceId) << QStringLiteral("keys"));
    // One call fetches one page. The caller passes the cursor of the returned KVKeysPage back in
    // for the next one, and leaves it unset for the first. An empty prefix is dropped from the
    // query, which makes it the same as no prefix.
    endpoint.query.append({QStringLiteral("limit"), QString::number(limit)});
    if (prefix && !prefix->isEmpty())
        endpoint.query.append({QStringLiteral("prefix"), *prefix});
    if (cursor)
        endpoint.query.append({QStringLiteral("cursor"), *cursor});
    endpoint.contentType = noContentType;
    const QString fallback = QStringLiteral("Failed to list KV keys");
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    auto listed = co_await decodeListingOffThread<KVKeysResponse>(response.body, limit);
    const auto &envelope = listed.value;
    if (!envelope.success)
        throw envelopeFailureOr(envelope.errors, fallback);
    // The date read from the answer goes out as whole seconds since the epoch, or as nullopt when
    // there is none, so callers must be ready for a page without a time.
    const std::optional<QDateTime> date = RequestBudget::answerDate(response);
    co_return KVKeysPage{envelope.result.value_or(QList<KVKey>()),
                         envelope.resultInfo ? envelope.resultInfo->cursor : std::nullopt, listed.leftOut,
                         date ? std::optional<qint64>(date->toSecsSinceEpoch()) : std::nullopt};
}

QCoro::Task<QByteArray> CloudflareAPIClient::readKVValue(QString accountId, QString namespaceId,
                                                         QString keyName) const
{
    Endpoint endpoint;
    endpoint.path = valuePath(accountId, namespaceId, keyName);
    endpoint.contentType = noContentType;
    // The general handler is captured by value because the lambda is stored in the endpoint. It
    // deals with every status but 404, which gets its own text without a look at the body.
    const FailureHandler chain = errorBodyOr(QStringLiteral("Failed to read KV value"));
    endpoint.failure = [chain](int status, const QByteArray &body) {
        if (status == 404)
            return APIError::apiError(QStringLiteral("Key not found"));
        return chain(status, body);
    };
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    // The bytes are returned as they came, with no envelope check: a stored value may itself be
    // JSON that looks like an envelope.
    co_return response.body;
}

QByteArray CloudflareAPIClient::newKVBoundary()
{
    // A UUID without braces has 36 characters, so the boundary is 9 + 36 = 45 long, within the 70
    // that multipart allows. toUpper applies to the UUID part alone.
    return "Boundary-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
}

QByteArray CloudflareAPIClient::kvMultipartBody(const QByteArray &boundary, const QByteArray &value,
                                                const std::optional<QJsonValue> &metadata)
{
    // Each part is a delimiter line, one header, a blank line and the content. With boundary B and
    // value hi, the part reads --B, the Content-Disposition line, an empty line, then hi, each
    // ended by CRLF.
    const auto part = [&boundary](const QByteArray &name, const QByteArray &content) {
        return "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + content +
               "\r\n";
    };
    // The value is copied in unescaped, so binary data survives, but the boundary must not occur
    // inside it. That is why writeKVValue asks newKVBoundary for a new one on each call.
    QByteArray body = part("value", value);
    // Without metadata the part is left out altogether; a JSON null that is present still produces
    // a part.
    if (metadata)
        body += part("metadata", compact(*metadata));
    // The two dashes after the boundary mark the end of the body; without them a multipart reader
    // would expect another part.
    body += "--" + boundary + "--\r\n";
    return body;
}

QCoro::Task<void> CloudflareAPIClient::writeKVValue(QString accountId, QString namespaceId, QString keyName,
                                                    QByteArray value, std::optional<qint64> expirationTtl,
                                                    std::optional<qint64> expiration,
                                                    std::optional<QJsonValue> metadata) const
{
    // At most one expiry parameter is sent. With a TTL of 3600 and an expiration of 1700000000,
    // the query holds just expiration_ttl=3600; with neither, it stays empty.
    Endpoint endpoint;
    endpoint.method = "PUT";
    endpoint.path = valuePath(accountId, namespaceId, keyName);
    // A typed TTL replaces the key's expiration; without one the expiration it had is kept.
    if (expirationTtl)
        endpoint.query.append({QStringLiteral("expiration_ttl"), QString::number(*expirationTtl)});
    else if (expiration)
        endpoint.query.append({QStringLiteral("expiration"), QString::number(*expiration)});
    // One boundary must serve both the body and the Content-Type header, since the receiver splits
    // the body by the header's value.
    const QByteArray boundary = newKVBoundary();
    endpoint.body = kvMultipartBody(boundary, value, metadata);
    endpoint.contentType = "multipart/form-data; boundary=" + boundary;
    const QString fallback = QStringLiteral("Failed to write KV value");
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    co_await checkEnvelope(response.body, fallback);
}

QCoro::Task<void> CloudflareAPIClient::deleteKVValue(QString accountId, QString namespaceId, QString keyName) const
{
    Endpoint endpoint;
    endpoint.method = "DELETE";
    // valuePath throws on a name that cannot stand as a path segment, which matters here because
    // the request deletes whatever the path addresses.
    endpoint.path = valuePath(accountId, namespaceId, keyName);
    endpoint.contentType = noContentType;
    const QString fallback = QStringLiteral("Failed to delete KV value");
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    co_await checkEnvelope(response.body, fallback);
}

QCoro::Task<void> CloudflareAPIClient::bulkDeleteKVKeys(QString accountId, QString namespaceId, QStringList keys) const
{
    Endpoint endpoint;
    endpoint.method = "DELETE";
    endpoint.path = path(namespacePath(accountId, namespaceId) << QStringLiteral("bulk"));
    // The names travel as a JSON array, for example ["a","b"], and not in the path, so valuePath's
    // check on names does not apply. The list goes out whole in one request; it is not split here,
    // and an empty list sends [].
    endpoint.body = compact(QJsonArray::fromStringList(keys));
    endpoint.contentType = QByteArrayLiteral("application/json");
    const QString fallback = QStringLiteral("Failed to bulk delete KV keys");
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    co_await checkEnvelope(response.body, fallback);
}
