/*
 * Turns an Endpoint into a checked network request, sends it, counts it with RequestBudget and
 * lets the answer's status decide between a returned response and a thrown error. Ordinary calls
 * go through perform: buildRequest, then sendCounted, which repeats a GET refused with 429, then
 * checkAnswerOffThread. Streamed transfers take performStream, which sends once and ends in
 * checkAnswer. The session, base address, time limit, last rate-limit reading and table of reads
 * on their way are process-wide and have no lock of their own. The endpoint methods at the end
 * decode the body as an envelope, so a 2xx answer can still become an error.
 */
#include "networking/CloudflareAPIClient.h"

#include "config/AppConfig.h"
#include "models/BoundedText.h"
#include "networking/InFlightRead.h"
#include "networking/RequestBudget.h"
#include "platform/Cancellation.h"
#include "platform/LoopbackHost.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>


#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr auto defaultRequestTimeout = 30s;
constexpr auto defaultResourceTimeout = 60s;
constexpr auto defaultPerRequestTimeout = 60s;

struct SharedState
{
    // Empty until a response that carries rate-limit information has been stored.
    std::optional<RateLimitInfo> currentRateLimit;
    std::optional<QUrl> baseURL;
    std::chrono::milliseconds perRequestTimeout = defaultPerRequestTimeout;
    HttpSession *session = nullptr; // lives until the process ends
};

SharedState &shared()
{
    static SharedState state;
    return state;
}

// The key is token, line feed and full URL, so reads under different tokens do not share an
// answer. An entry stays until its read ends or a request other than GET clears the table. Waiting
// callers hold their own shared_ptr, so removing an entry does not take the result from them.
QHash<QString, std::shared_ptr<InFlightRead>> &inFlightReads()
{
    static QHash<QString, std::shared_ptr<InFlightRead>> reads;
    return reads;
}

QUrl defaultBaseURL()
{
    return QUrl(AppConfig::apiBaseURL());
}

// A header value must not carry CR, LF or any other control character (header injection).
bool isSafeHeaderValue(const QString &value)
{
    for (const QChar c : value) {
        // The category covers U+0000 to U+001F, U+007F and also U+0080 to U+009F. An empty value
        // passes.
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

bool isSafeHeaderValue(const QByteArray &value)
{
    for (const char c : value) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fall below 0x20.
        // The cast keeps bytes from 0x80 up acceptable.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            return false;
    }
    return true;
}

} // namespace

CloudflareAPIClient::CloudflareAPIClient(QString token, std::shared_ptr<Cancellation> readWaitsEnd)
    : m_token(std::move(token)), m_readWaitsEnd(std::move(readWaitsEnd))
{
}

HttpSession &CloudflareAPIClient::session()
{
    // Function-local static: set up once even when the first requests start together.
    static const bool created = [] {
        if (!shared().session)
            shared().session = new HttpSession(defaultRequestTimeout, defaultResourceTimeout);
        return true;
    }();
    (void)created;
    // Read from the shared state at each call, so that a session swapped in by
    // setTimeoutsForTesting is used although the block above runs just once.
    return *shared().session;
}

void CloudflareAPIClient::prepareConnection()
{
    // Opening the connection (and, for https, loading the TLS backend and shaking hands) costs the first
    // request of a process far more than any later one; doing it while the window is being built hides it.
    const QUrl base = baseURL();
    // This has to be the manager that sends the later requests, because a QNetworkAccessManager
    // reuses only connections of its own.
    QNetworkAccessManager *manager = session().manager();
    if (base.scheme() == QLatin1String("https"))
        manager->connectToHostEncrypted(base.host(), quint16(base.port(443)));
    else
        manager->connectToHost(base.host(), quint16(base.port(80)));
}

void CloudflareAPIClient::setTimeoutsForTesting(std::chrono::milliseconds request, std::chrono::milliseconds resource,
                                                std::chrono::milliseconds perRequest)
{
    // Makes sure a session exists, so that `old` is not null when deleteLater() is called on it
    // below.
    session();
    auto *old = shared().session;
    shared().session = new HttpSession(request, resource);
    shared().perRequestTimeout = perRequest;
    // Deletion waits for the event loop, so a call of the old session that is still on the stack
    // can return first.
    old->deleteLater();
}

void CloudflareAPIClient::restoreDefaultTimeouts()
{
    setTimeoutsForTesting(defaultRequestTimeout, defaultResourceTimeout, defaultPerRequestTimeout);
}

std::optional<RateLimitInfo> CloudflareAPIClient::currentRateLimit()
{
    return shared().currentRateLimit;
}

RateLimitNotifier &CloudflareAPIClient::rateLimitNotifier()
{
    // Held by pointer and not destroyed at exit, so its lifetime does not depend on the order in
    // which statics are destroyed.
    static RateLimitNotifier *notifier = new RateLimitNotifier();
    return *notifier;
}

ChangeOutcomeNotifier &CloudflareAPIClient::changeOutcomeNotifier()
{
    static ChangeOutcomeNotifier *notifier = new ChangeOutcomeNotifier();
    return *notifier;
}

void CloudflareAPIClient::setBaseURL(const QUrl &url)
{
    shared().baseURL = url;
    // Reads in the in-flight table stay there. Their keys hold the full URL, so a read for a
    // different base does not match them.
    RequestBudget::shared().reset();
}

QUrl CloudflareAPIClient::baseURL()
{
    // The test is on the optional and not on its content, so an empty QUrl that was set also
    // replaces the configured base.
    if (shared().baseURL)
        return *shared().baseURL;
    return defaultBaseURL();
}

void CloudflareAPIClient::storeRateLimitInfo(const HttpResponse &response)
{
    auto reading = RateLimitInfo::from(response);
    if (!reading)
        return;
    // Stored before the signal goes out, so a slot that calls currentRateLimit() gets the new
    // reading.
    shared().currentRateLimit = std::move(reading);
    emit rateLimitNotifier().rateLimitChanged();
}

// Tries the "errors" list first and hands the raw body to CloudflareErrorResponse::errorText when
// that gives no text. A body that is not a JSON object, such as a gateway's HTML page, gives
// nothing, and the caller's next reader gets its turn.
std::optional<QString> CloudflareAPIClient::parseErrorFromResponse(const QByteArray &data)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue errors = object.value(QStringLiteral("errors"));
    if (errors.isArray()) {
        const QJsonArray list = errors.toArray();
        // One element that is not an object sends the whole body to errorText, rather than showing
        // part of the list. An empty list passes this test but yields no texts, so it ends there
        // too.
        bool allObjects = true;
        for (const QJsonValue &element : list)
            allObjects = allObjects && element.isObject();
        if (allObjects) {
            QStringList texts;
            for (const QJsonValue &element : list) {
                if (const auto text = CloudflareError::textOf(element))
                    texts << *text;
            }
            if (!texts.isEmpty())
                return CloudflareError::joinedTexts(texts);
        }
    }
    return CloudflareErrorResponse::errorText(data);
}

std::optional<QUrl> CloudflareAPIClient::endpointURL(const QString &encodedPath,
                                                     const QList<QPair<QString, QString>> &query)
{
    QString base = baseURL().toString(QUrl::FullyEncoded);
    // The encoded path brings its own leading slash: a base ending in "/v4//" is cut to "/v4"
    // before "/zones" is joined to it.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url = CloudflareAPIConfig::url(base, encodedPath);
    if (!url.isValid())
        return std::nullopt;
    if (query.isEmpty())
        return url;
    QByteArrayList items;
    // Names and values are encoded one by one before joining, so separators inside them stay data:
    // the value "a&b=c" is sent as "a%26b%3Dc", and "+" as "%2B".
    for (const auto &item : query)
        items << QUrl::toPercentEncoding(item.first) + '=' + QUrl::toPercentEncoding(item.second);
    // The text is already encoded. StrictMode rejects a malformed one, where the default tolerant
    // mode would try to repair it.
    const QUrl withQuery = QUrl::fromEncoded(url.toEncoded() + '?' + items.join('&'), QUrl::StrictMode);
    if (!withQuery.isValid())
        return std::nullopt;
    return withQuery;
}

QList<qint64> CloudflareAPIClient::errorCodes(const QByteArray &body)
{
    QList<qint64> codes;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return codes;
    // toArray() gives an empty array when "errors" is missing or not an array, and an element that
    // is not an object has no code, so neither needs a check of its own.
    for (const QJsonValue &error : document.object().value(QStringLiteral("errors")).toArray()) {
        const QJsonValue code = error.toObject().value(QStringLiteral("code"));
        // Keeps whole numbers only. For 1003 both sides are equal; for 1003.5 toInteger() returns
        // its default 0, which differs, so the code is left out. The string "1003" fails
        // isDouble().
        if (code.isDouble() && code.toDouble() == double(code.toInteger()))
            codes << code.toInteger();
    }
    return codes;
}

QString CloudflareAPIClient::httpErrorFallback(int status)
{
    return QStringLiteral("HTTP error: ") + QString::number(status);
}

CloudflareAPIClient::FailureHandler CloudflareAPIClient::failureChain(QList<FailureReader> readers,
                                                                      std::function<QString(int)> fallback)
{
    // The readers and the fallback move into the handler, which outlives this call and may run on
    // another thread (checkAnswerOffThread). What a reader captures must therefore be owned by it.
    // The handler returns the error and leaves throwing to its caller.
    return [readers = std::move(readers), fallback = std::move(fallback)](int status, const QByteArray &body) {
        const QList<qint64> codes = errorCodes(body);
        for (const auto &reader : readers) {
            if (auto text = reader(body))
                return APIError::httpError(status, *text, codes);
        }
        // The codes go along even when no reader found a text, so callers can still tell failures
        // apart by code.
        return APIError::httpError(status, fallback(status), codes);
    };
}

CloudflareAPIClient::FailureHandler CloudflareAPIClient::failureChain(QList<FailureReader> readers)
{
    return failureChain(std::move(readers), &CloudflareAPIClient::httpErrorFallback);
}

CloudflareAPIClient::FailureReader CloudflareAPIClient::errorBodyReader()
{
    return [](const QByteArray &body) { return parseErrorFromResponse(body); };
}

CloudflareAPIClient::FailureHandler CloudflareAPIClient::errorBodyOr(const QString &text)
{
    return failureChain({errorBodyReader()}, [text](int) { return text; });
}

void CloudflareAPIClient::throwIfEnvelopeFailed(const QByteArray &body, const QString &withoutErrors)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject object = document.object();
    const QJsonValue success = object.value(QStringLiteral("success"));
    // Only a literal false counts as failure. A missing "success", or one that is a string or a
    // number, returns without an error.
    if (!success.isBool() || success.toBool())
        return;
    const QJsonValue errors = object.value(QStringLiteral("errors"));
    if (!errors.isArray())
        throw APIError::apiError(withoutErrors);
    QStringList texts;
    for (const QJsonValue &entry : errors.toArray()) {
        if (const auto text = CloudflareError::textOf(entry))
            texts << *text;
    }
    const QString text = CloudflareError::joinedTexts(texts);
    // An empty list, or entries without a text, leaves nothing to show, so `withoutErrors` takes
    // the place of an empty message.
    throw APIError::apiError(text.isEmpty() ? withoutErrors : text);
}

// The parameters are taken by value because a coroutine keeps them in its frame; references could
// dangle once it has suspended.
QCoro::Task<void> CloudflareAPIClient::checkEnvelope(QByteArray body, QString withoutErrors)
{
    // The true is a mere placeholder for a result. A failed envelope is reported by the exception.
    const std::function<bool(const QByteArray &)> check = [withoutErrors](const QByteArray &bytes) {
        throwIfEnvelopeFailed(bytes, withoutErrors);
        return true;
    };
    co_await readOffThread<bool>(body, check);
}

namespace {

// The certificate a local TLS stand-in brings (AppConfig::extraCaFile), read once per path.
QList<QSslCertificate> extraCertificates()
{
    static QString path;
    static QList<QSslCertificate> certificates;
    const QString wanted = AppConfig::extraCaFile();
    // Both statics start empty, so nothing is read while no file is configured. A path that gave
    // no certificates is remembered as well, and a file changed under the same path is not read
    // again.
    if (wanted != path) {
        path = wanted;
        certificates = wanted.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(wanted);
    }
    return certificates;
}

} // namespace

QNetworkRequest CloudflareAPIClient::buildRequest(const QString &token, const Endpoint &endpoint)
{
    const std::optional<QUrl> url = endpointURL(endpoint.path, endpoint.query);
    if (!url)
        throw APIError::invalidURL();

    // Checked before the token goes into a header. perform also relies on it: a token without
    // control characters cannot contain the line feed that separates the parts of its read key.
    if (!isSafeHeaderValue(token))
        throw APIError::apiError(QStringLiteral("The API token is not valid: it contains a line break or "
                                                "another control character."));

    QNetworkRequest request(*url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    // The extra certificates count for loopback hosts alone; a request to another host keeps the
    // default TLS configuration whatever file is configured.
    if (isLoopbackHost(url->host())) {
        if (const QList<QSslCertificate> extra = extraCertificates(); !extra.isEmpty()) {
            // Starts from the request's own configuration, so the extra certificates are added to
            // the usual ones and do not replace them.
            QSslConfiguration tls = request.sslConfiguration();
            tls.addCaCertificates(extra);
            request.setSslConfiguration(tls);
        }
    }
    // The token goes to the API's host only: a redirect is the answer, never followed (checkAnswer).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    std::optional<QByteArray> contentType = endpoint.contentType;
    if (!contentType && endpoint.method != "DELETE")
        contentType = QByteArrayLiteral("application/json");
    if (contentType && !contentType->isEmpty()) {
        if (!isSafeHeaderValue(*contentType))
            throw APIError::apiError(QStringLiteral("The request's content type is not valid."));
        request.setRawHeader("Content-Type", *contentType);
    }
    return request;
}

HttpResponse CloudflareAPIClient::checkAnswer(HttpResponse response, const Endpoint &endpoint, const QUrl &url)
{
    // Without an HTTP status there is nothing to judge, so this comes before the rate-limit step.
    if (response.status <= 0)
        throw APIError::invalidResponse();
    // Done before the status is judged, so that a refusal such as 429 updates the reading too.
    if (endpoint.recordsRateLimit)
        storeRateLimitInfo(response);
    if (response.status >= 200 && response.status <= 299)
        return response;
    // The API does not redirect, and a request that followed one would carry the token elsewhere: it is
    // not followed (buildRequest), and says where it pointed.
    if (response.status >= 300 && response.status <= 399 && response.hasHeader("Location")) {
        // As sent, encoded: decoded, a server's target could write words or reorder the text of this one.
        const QUrl target = url.resolved(QUrl::fromEncoded(response.header("Location").trimmed()));
        throw APIError::httpError(response.status,
                                  QStringLiteral("The server redirected the request to %1.")
                                      .arg(QString::fromLatin1(target.toEncoded(QUrl::RemovePassword))));
    }
    // A 3xx answer without a Location header also ends up here and is treated like any other
    // failure.
    if (endpoint.failure)
        throw endpoint.failure(response.status, response.body);
    throw APIError::httpError(response.status, httpErrorFallback(response.status));
}

QCoro::Task<HttpResponse> CloudflareAPIClient::checkAnswerOffThread(HttpResponse response, Endpoint endpoint, QUrl url)
{
    // These two tests mirror checkAnswer and have to change with it: only an answer that
    // checkAnswer would hand to endpoint.failure may go off the thread. A status of 0 gives false
    // here, so checkAnswer still reports it as invalid.
    const bool failed = response.status > 0 && (response.status < 200 || response.status > 299);
    const bool redirected = response.status >= 300 && response.status <= 399 && response.hasHeader("Location");
    if (!failed || redirected || !endpoint.failure || OffThread::readsHere(response.body.size()))
        co_return checkAnswer(std::move(response), endpoint, url);
    // This way skips checkAnswer, so the rate-limit step is repeated here. It runs before the
    // first suspension, on the caller's thread, because it emits a signal.
    if (endpoint.recordsRateLimit)
        storeRateLimitInfo(response);
    const int status = response.status;
    // Named, not a temporary of the awaited expression: GCC 12 mishandles those in coroutines.
    const FailureHandler failure = endpoint.failure;
    const std::function<APIError(const QByteArray &)> read = [failure, status](const QByteArray &body) {
        return failure(status, body);
    };
    const APIError error = co_await readOffThread<APIError>(response.body, read);
    throw error;
}

namespace {

// A change whose answer was cut, or could not be taken, after its status came: the status tells. A success
// status: it was made, and its answer is unreadable, told as an unreadable 2xx answer is, over every
// transport. An error status: refused as that status with nothing readable says (a gateway's stays unknown,
// ChangeOutcome). (Cut before any status, it may or may not have been.)
void throwIfStatusTells(const TransportError &e, const CloudflareAPIClient::Endpoint &endpoint)
{
    // Returning leaves the transport error to the caller; a lost answer to a read changed nothing
    // on the server.
    if (endpoint.method == "GET" || endpoint.method == "HEAD")
        return;
    const int status = e.statusArrived();
    if (status >= 200 && status <= 299)
        throw ChangeAnswerUnreadable(e.what());
    if (status >= 400 && status <= 599) {
        // The empty body gives the readers nothing to find, so with a failureChain the fallback
        // text is used: a 502 with the default chain reads "HTTP error: 502". Other statuses, or
        // none, fall through to the caller.
        if (endpoint.failure)
            throw endpoint.failure(status, QByteArray());
        throw APIError::httpError(status, CloudflareAPIClient::httpErrorFallback(status));
    }
}

// Sends the request, and a read refused with 429 again after the wait (RequestBudget::readRetries).
// The wait ends with `readWaitsEnd` or RequestBudget::endWaits(); the refusal is then the answer, and
// `waitEnded` says so.
QCoro::Task<HttpResponse> sendCounted(QNetworkRequest request, CloudflareAPIClient::Endpoint endpoint,
                                      CancellationPtr readWaitsEnd, bool &waitEnded)
{
    RequestBudget &budget = RequestBudget::shared();
    // Attempts count from 0, so a read is sent at most readRetries + 1 times: with a value of 2,
    // attempts 0, 1 and 2.
    for (int attempt = 0;; ++attempt) {
        // Fetched anew for each attempt, since the session may have been replaced during the wait.
        HttpSession &httpSession = CloudflareAPIClient::session();
        HttpResponse response;
        std::optional<TransportError> outcomeUnknown;
        // Each noteSent() is matched by one noteFinished() on every way out of the attempt,
        // exceptions included. Keep that pairing when adding an exit.
        budget.noteSent();
        try {
            response = co_await httpSession.send(request, endpoint.method, endpoint.body.value_or(QByteArray()),
                                                 shared().perRequestTimeout);
        } catch (const TransportError &e) {
            budget.noteFinished();
            // May throw a more telling error in place of this one, so noteFinished() has to come
            // first.
            throwIfStatusTells(e, endpoint);
            if (!e.outcomeUnknown())
                throw;
            // Copied, so that the signal and the throw happen after the handler has been left.
            outcomeUnknown = e;
        } catch (...) {
            budget.noteFinished();
            throw;
        }
        if (outcomeUnknown) {
            emit CloudflareAPIClient::changeOutcomeNotifier().outcomeUnknown(endpoint.path);
            throw *outcomeUnknown;
        }
        budget.noteAnswer(response);
        budget.noteFinished();
        // A refused read waits and goes again; a write is sent at most once.
        if (response.status != 429 || endpoint.method != "GET" || attempt >= RequestBudget::readRetries)
            co_return response;
        // A refusal that is followed by another attempt does not reach checkAnswer, so its
        // rate-limit headers are stored here.
        if (endpoint.recordsRateLimit)
            CloudflareAPIClient::storeRateLimitInfo(response);
        const std::chrono::milliseconds delay = budget.retryDelay(response);
        // Set ahead of both early returns, so each of them reports an ended wait. It is cleared
        // only once the wait has run its full time.
        waitEnded = true;
        if ((readWaitsEnd && readWaitsEnd->isCancelled()) || budget.waitsEnded())
            co_return response;
        // Rounds up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2, and 1000 ms gives 1.
        emit CloudflareAPIClient::rateLimitNotifier().readWaiting((delay.count() + 999) / 1000);
        const bool waited = co_await budget.wait(delay, readWaitsEnd);
        emit CloudflareAPIClient::rateLimitNotifier().readWaitEnded();
        if (!waited)
            co_return response;
        waitEnded = false;
    }
}

} // namespace

QCoro::Task<HttpResponse> CloudflareAPIClient::perform(QString token, Endpoint endpoint,
                                                       std::shared_ptr<Cancellation> readWaitsEnd)
{
    // Comes first, so that a bad URL or token throws before the table of running reads is touched.
    const QNetworkRequest request = buildRequest(token, endpoint);
    // The reads several screens ask for together (start-up, a Sites refresh over a running load): the
    // same one asked for while one is on its way shares that one's answer. A change sent meanwhile makes
    // later reads go out afresh (the one on its way may not show it).
    static const QStringList sharedReads{QStringLiteral("/user"), QStringLiteral("/accounts"), QStringLiteral("/zones")};
    // The path must match exactly, while the query may vary because it is part of the key: two
    // reads of page 2 of /zones share an answer, pages 1 and 2 do not.
    const bool shareable = endpoint.method == "GET" && !endpoint.body && sharedReads.contains(endpoint.path);
    if (endpoint.method != "GET")
        inFlightReads().clear();
    const QString readKey = shareable ? token + QLatin1Char('\n') + request.url().toString(QUrl::FullyEncoded) : QString();
    // The shared_ptr copy keeps the entry alive across the wait, after its sender has removed it
    // from the table.
    if (const std::shared_ptr<InFlightRead> running = shareable ? inFlightReads().value(readKey) : nullptr) {
        co_await Ended(running->done);
        // Ended by the screen that sent it, not by this one's: this read goes itself.
        const bool goItself = running->waitEnded && !(readWaitsEnd && readWaitsEnd->isCancelled()) &&
                              !RequestBudget::shared().waitsEnded();
        // A read that goes itself continues below and registers an entry of its own, which later
        // callers can join.
        if (!goItself) {
            if (running->error)
                std::rethrow_exception(running->error);
            // Each waiting caller judges the shared answer with its own endpoint, so its own
            // failure texts apply.
            co_return co_await checkAnswerOffThread(running->response, endpoint, request.url());
        }
    }
    std::shared_ptr<InFlightRead> mine;
    if (shareable) {
        mine = std::make_shared<InFlightRead>();
        inFlightReads().insert(readKey, mine);
    }
    const auto finished = [&mine, &readKey] {
        // The table may by now hold a newer read under this key, after a change cleared it or a
        // waiter sent its own. Removing by key alone would drop that one.
        if (inFlightReads().value(readKey) == mine)
            inFlightReads().remove(readKey);
        // Wakes the waiting callers, so error, response and waitEnded must be filled in before
        // this. The entry is removed first, so that nobody joins a finished read.
        mine->done->cancel();
    };
    HttpResponse response;
    bool waitEnded = false;
    try {
        response = co_await sendCounted(request, endpoint, std::move(readWaitsEnd), waitEnded);
    } catch (...) {
        if (mine) {
            // Waiting callers get the same exception. If `finished` were not called on this way
            // out, they would stay suspended.
            mine->error = std::current_exception();
            finished();
        }
        throw;
    }
    if (mine) {
        // Stored before the status is checked, so a refusal such as 403 is shared like a success.
        mine->response = response;
        mine->waitEnded = waitEnded;
        finished();
    }
    co_return co_await checkAnswerOffThread(std::move(response), std::move(endpoint), request.url());
}

QCoro::Task<HttpResponse> CloudflareAPIClient::performStream(QString token, Endpoint endpoint, QIODevice *upload,
                                                             HttpSession::BodySink sink,
                                                             HttpSession::UploadTap uploaded)
{
    const QNetworkRequest request = buildRequest(token, endpoint);
    // Transfers of any size: the per-request limit is a limit on silence only.
    RequestBudget &budget = RequestBudget::shared();
    budget.noteSent();
    HttpResponse response;
    try {
        // Sent once: a 429 goes on to checkAnswer like any other failure, since `upload` may
        // already have been read. The device is not owned here and has to stay valid until the
        // task ends.
        response = co_await session().stream(request, endpoint.method, upload, std::move(sink),
                                             shared().perRequestTimeout, std::move(uploaded));
    } catch (const TransportError &e) {
        budget.noteFinished();
        throwIfStatusTells(e, endpoint);
        throw;
    } catch (...) {
        budget.noteFinished();
        throw;
    }
    budget.noteAnswer(response);
    budget.noteFinished();
    co_return checkAnswer(std::move(response), endpoint, request.url());
}

namespace {

// The answer of /user/tokens/verify: only the status is read.
struct TokenStatus
{
    QString status;
    static TokenStatus decode(const JsonReader &r) { return {r.text(FieldLimits::tokenStatus)}; }
};
// Its "messages" are objects, not texts, so the usual envelope does not fit: they are not read.
struct TokenVerifyResponse
{
    bool success = false;
    std::optional<TokenStatus> result;
    std::optional<QList<CloudflareError>> errors;
    static TokenVerifyResponse decode(const JsonReader &r)
    {
        // Aggregate initialisation: these values must stay in the order of the fields above.
        return {r.required<bool>("success"), r.optional<TokenStatus>("result"),
                CloudflareError::readList(r)};
    }
};

} // namespace

QCoro::Task<QString> CloudflareAPIClient::verifyToken() const
{
    Endpoint endpoint;
    endpoint.path = path({QStringLiteral("user"), QStringLiteral("tokens"), QStringLiteral("verify")});
    // Tried in this order: the general error body, then the errors of the decoded envelope, then
    // "HTTP error: <status>".
    endpoint.failure = failureChain({errorBodyReader(), strictEnvelopeReader<TokenVerifyResponse>()});
    // The token and the cancellation are passed on before anything waits, and the rest of the
    // coroutine uses no member of the client.
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    const auto envelope = co_await decodeOffThread<TokenVerifyResponse>(response.body);
    if (envelope.success && envelope.result)
        co_return BoundedText::shown(envelope.result->status, BoundedText::fieldChars);
    throw envelopeFailure(envelope);
}

QCoro::Task<User> CloudflareAPIClient::getUser() const
{
    Endpoint endpoint;
    endpoint.path = path({QStringLiteral("user")});
    endpoint.failure = failureChain({errorBodyReader(), strictEnvelopeReader<UserResponse>()});
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    const auto envelope = co_await decodeOffThread<UserResponse>(response.body);
    // A success without a result counts as a failure too; when "errors" is absent as well, its
    // text is "Unknown error".
    if (envelope.success && envelope.result)
        co_return *envelope.result;
    throw envelopeFailure(envelope);
}

QCoro::Task<Listing<Account>> CloudflareAPIClient::listAccounts() const
{
    Endpoint endpoint;
    endpoint.path = path({QStringLiteral("accounts")});
    endpoint.failure = failureChain({errorBodyReader(), strictEnvelopeReader<AccountsResponse>()});
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    auto listed = co_await decodeListingOffThread<AccountsResponse>(response.body, accountsPerPage);
    // Here "success" alone decides, unlike in getUser: the list is taken as decoded, and leftOut
    // goes to the caller with it.
    if (listed.value.success)
        co_return Listing<Account>(std::move(listed.value.result), listed.leftOut);
    throw envelopeFailure(listed.value);
}
