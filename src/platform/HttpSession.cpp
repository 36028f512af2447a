// One file for the whole life of a request (send, time limits, whether it left, bounded and inflated answers,
// proxies, the quit): the rules that decide an outcome depend on each other and are read together.
#include "platform/HttpSession.h"

#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/ConnectWatch.h"
#include "platform/CurlStream.h"
#include "platform/GzipInflater.h"
#include "platform/LoopbackHost.h"
#include "platform/AddedAuthorities.h"
#include "platform/AnswerBody.h"

#include <QBuffer>
#include <QFile>
#include <QCoroNetworkReply>
#include <QNetworkProxy>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <utility>

using namespace std::chrono_literals;

static_assert(HttpSession::streamHeldCap == CurlStream::heldCap);

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool HttpResponse::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

TransportError::TransportError(QNetworkReply::NetworkError code, QString text, bool timedOut, bool outcomeUnknown,
                               int statusArrived)
    : m_code(code), m_timedOut(timedOut), m_outcomeUnknown(outcomeUnknown), m_statusArrived(statusArrived),
      m_what(text.toStdString())
{
}

namespace {

// The body of a change. Qt re-sends a request by rewinding its body; this one cannot be rewound, so
// Qt gives up with ContentReSendError instead of sending the change a second time. (A QBuffer would
// not do: Qt reads its bytes directly and rewinds them itself.)
class SendOnceBody : public QIODevice
{
public:
    explicit SendOnceBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    // Whether Qt took any of it to send. Read on this thread as it happens, unlike Qt's word that it went.
    bool handedOut() const { return m_offset > 0; }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }
    bool seek(qint64 pos) override { return pos == QIODevice::pos() && QIODevice::seek(pos); }
    // Not one byte of a body read yet is not one byte sent: Qt may send it on another connection then. An empty
    // body tells nothing of whether the request went.
    bool reset() override { return m_offset == 0 && !m_data.isEmpty() && QIODevice::reset(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, qint64(m_data.size()) - m_offset);
        if (n <= 0)
            return 0;
        std::memcpy(data, m_data.constData() + m_offset, size_t(n));
        m_offset += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_offset = 0;
};

bool isChange(const QByteArray &method)
{
    const QByteArray m = method.toUpper();
    return m != "GET" && m != "HEAD" && m != "OPTIONS";
}

// Failures after which a change cannot have reached the server: nothing was sent.
bool sentNothing(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    // The proxy's own refusal of the tunnel, before anything went through it.
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::ProtocolUnknownError:
        return true;
    default:
        return false;
    }
}

// Qt's words for a proxy that would not open the tunnel, or could not be reached: the tunnel never came up, so
// nothing went through it. Over TLS Qt tells most of these by its words alone (an unknown network error).
bool tunnelNeverOpened(const QNetworkReply &reply, bool proxied)
{
    if (!proxied || reply.error() == QNetworkReply::NoError)
        return false;
    static const QStringList words{
        QString::fromLatin1(HttpSession::proxyAuthenticationText),
        QString::fromLatin1(HttpSession::proxyDeniedText),
        QString::fromLatin1(HttpSession::proxyUnreachableText),
        QString::fromLatin1(HttpSession::proxyProtocolText),
        QStringLiteral("Did not receive HTTP response from proxy"),
        QStringLiteral("Proxy connection closed prematurely"),
        QStringLiteral("Proxy server not found"),
        QStringLiteral("Proxy server connection timed out"),
    };
    return words.contains(reply.errorString());
}

// How many times a request that never left is sent in all: Qt fails the requests queued for a host with the
// error of one of its connections.
constexpr int sendsOfOneNeverLeft = 3;

// Whether a failure is Qt's own, with its reply ended by a cause of the connection, not of the host, the time
// limits or the caller.
bool failedByQt(QNetworkReply::NetworkError error, bool timedOut)
{
    return !timedOut && !sentNothing(error) && error != QNetworkReply::OperationCanceledError &&
           error != QNetworkReply::TimeoutError;
}

// A reply that ended before its request left (no status, nothing of it written) for a cause of the connection:
// it was never sent, and may go again. `unsent`: the proof of it (see send()).
bool neverLeft(const QNetworkReply &reply, bool timedOut, int status, bool unsent)
{
    return status == 0 && unsent && failedByQt(reply.error(), timedOut);
}

// Qt's words for a failure, or where it has none ("Unknown error": a change it could not send again, say)
// what is known of it.
QString failureText(const QNetworkReply &reply, bool mayHaveLeft, bool proxied)
{
    // Through an HTTP proxy Qt reaches only the proxy: a host refused or not found is the proxy's answer to
    // CONNECT (503, 404), named as the proxy's as the streamed road names it.
    if (proxied && reply.error() == QNetworkReply::ConnectionRefusedError)
        return QString::fromLatin1(HttpSession::proxyTargetRefusedText);
    if (proxied && reply.error() == QNetworkReply::HostNotFoundError)
        return QString::fromLatin1(HttpSession::proxyHostNotFoundText);
    const QString text = reply.errorString();
    if (!text.isEmpty() && text != QLatin1String("Unknown error"))
        return text;
    return QString::fromLatin1(mayHaveLeft ? HttpSession::closedText : HttpSession::notSentText);
}

// A request that never left in all its sends. A connection closed is the error Qt gives the requests waiting for
// a connection when another one closed: its words ("Connection closed") would blame a connection this request
// never used, so what happened to it is said. Any other error (a proxy's refusal, say) met every try alike.
TransportError neverSent(const QNetworkReply &reply, bool proxied, bool stalled)
{
    if (stalled)
        return TransportError(QNetworkReply::UnknownNetworkError, HttpSession::connectStalledText);
    if (reply.error() != QNetworkReply::RemoteHostClosedError)
        return TransportError(reply.error(), failureText(reply, false, proxied));
    const QString qtText = reply.errorString();
    QString text = QString::fromLatin1(HttpSession::notSentWhileWaitingText);
    if (!qtText.isEmpty() && qtText != QLatin1String("Unknown error"))
        text += QStringLiteral(" (%1)").arg(qtText);
    return TransportError(reply.error(), text + QLatin1Char('.'));
}

// How a reply that ended without a whole answer failed, once the caller's own cancellation is ruled out: any
// other cancellation is one of the session's time limits. `mayHaveLeft`: nothing proves the request never reached
// the server (see send()).
TransportError transportFailure(const QNetworkReply &reply, bool change, bool timedOut, int statusArrived, bool mayHaveLeft,
                                bool proxied)
{
    const auto error = reply.error();
    if (timedOut || error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        // The server may have read the change whole and made it, with its answer still to come.
        if (change && mayHaveLeft && statusArrived == 0)
            return TransportError(QNetworkReply::TimeoutError, HttpSession::noAnswerInTimeText, true, true);
        return TransportError(QNetworkReply::TimeoutError, HttpSession::timedOutText, true, false, statusArrived);
    }
    // Cut after its status line, however the transport said so (over HTTP/2 a reset stream reads as a
    // protocol or server error): the status tells whether a change was made.
    if (statusArrived > 0)
        return TransportError(QNetworkReply::RemoteHostClosedError, HttpSession::closedText, false, false, statusArrived);
    // The connection failed after the change may have reached the server (a refused or unresolved
    // connection sent nothing, and so did one whose request never left: a proxy that would not open the
    // tunnel, which Qt may tell only by its words).
    if (change && !sentNothing(error) && mayHaveLeft)
        return TransportError(error, HttpSession::outcomeUnknownText, false, true);
    return TransportError(error, failureText(reply, mayHaveLeft, proxied));
}

// A proxy that would not carry the tunnel (`status` its answer to CONNECT, 0 when it could not be reached), told
// as Qt's road tells it.
TransportError proxyRefusal(int status)
{
    switch (status) {
    case 0: return TransportError(QNetworkReply::ProxyConnectionRefusedError, HttpSession::proxyUnreachableText);
    case 407:
        return TransportError(QNetworkReply::ProxyAuthenticationRequiredError, HttpSession::proxyAuthenticationText);
    case 403:
    case 405: return TransportError(QNetworkReply::ProxyConnectionRefusedError, HttpSession::proxyDeniedText);
    case 404: return TransportError(QNetworkReply::HostNotFoundError, HttpSession::proxyHostNotFoundText);
    case 503: return TransportError(QNetworkReply::ConnectionRefusedError, HttpSession::proxyTargetRefusedText);
    // It closed the CONNECT without an answer.
    case CurlStream::proxyClosedUnanswered:
        return TransportError(QNetworkReply::ProxyConnectionClosedError, HttpSession::proxyClosedText);
    default: return TransportError(QNetworkReply::UnknownProxyError, HttpSession::proxyProtocolText);
    }
}

// The error Qt sets for an answer with this status alone, its body whole.
QNetworkReply::NetworkError errorForStatus(int status)
{
    if (status < 400)
        return QNetworkReply::NoError;
    switch (status) {
    case 400: return QNetworkReply::ProtocolInvalidOperationError;
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 418: return QNetworkReply::ProtocolInvalidOperationError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default: return status > 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}

// Whether the body is as long as the answer said.
bool bodyIsWhole(const QNetworkReply &reply, const QByteArray &method, int status, qsizetype received)
{
    if (method.toUpper() == "HEAD" || status == 204 || status == 304 || !reply.hasRawHeader("Content-Length"))
        return true;
    bool ok = false;
    const qint64 announced = reply.rawHeader("Content-Length").trimmed().toLongLong(&ok);
    return !ok || announced == received;
}

// The certificates a request trusts besides the system's, as PEM, for a loopback host only.
QByteArray extraCaPem(const QNetworkRequest &request)
{
    if (!isLoopbackHost(request.url().host()))
        return {};
    const QList<QSslCertificate> mine = request.sslConfiguration().caCertificates();
    const QList<QSslCertificate> system = QSslConfiguration::defaultConfiguration().caCertificates();
    if (mine.size() <= system.size() && mine == system)
        return {};
    QByteArray pem;
    for (const QSslCertificate &certificate : mine) {
        if (!system.contains(certificate))
            pem += certificate.toPem();
    }
    return pem;
}

// What Qt's road sends for a request that names no User-Agent: the streamed road looks the same to the server.
constexpr const char *qtUserAgent = HttpSession::userAgent;

// The proxy Qt would take for this URL (the system's settings unless the app set its own).
QNetworkProxy proxyOf(QNetworkAccessManager &manager, const QUrl &url)
{
    QNetworkProxy proxy = manager.proxy();
    if (proxy.type() == QNetworkProxy::DefaultProxy) {
        const QNetworkProxyQuery query(url);
        const QList<QNetworkProxy> list = manager.proxyFactory() ? manager.proxyFactory()->queryProxy(query)
                                                                 : QNetworkProxyFactory::proxyForQuery(query);
        proxy = list.value(0);
    }
    return proxy;
}

// That proxy, for curl.
void proxyFor(QNetworkAccessManager &manager, const QUrl &url, CurlStream::Setup &setup)
{
    const QNetworkProxy proxy = proxyOf(manager, url);
    QByteArray scheme;
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy: scheme = "http://"; break;
    case QNetworkProxy::Socks5Proxy: scheme = "socks5h://"; break;
    default: return;
    }
    setup.proxy = scheme + QUrl::toAce(proxy.hostName()) + ':' + QByteArray::number(proxy.port());
    if (!proxy.user().isEmpty())
        setup.proxyUserPassword = QUrl::toPercentEncoding(proxy.user()) + ':' + QUrl::toPercentEncoding(proxy.password());
}

} // namespace

namespace {
QList<HttpSession *> &liveSessions()
{
    static QList<HttpSession *> sessions;
    return sessions;
}
} // namespace

namespace {
std::unique_ptr<QNetworkAccessManager> newManager()
{
    auto manager = std::make_unique<QNetworkAccessManager>();
    manager->setAutoDeleteReplies(false);
    return manager;
}
} // namespace

HttpSession::HttpSession(std::chrono::milliseconds requestTimeout, std::chrono::milliseconds resourceTimeout,
                         QObject *parent)
    : QObject(parent), m_ended(Cancellation::make()), m_manager(newManager()), m_requestTimeout(requestTimeout),
      m_resourceTimeout(resourceTimeout)
{
    liveSessions().append(this);
}

HttpSession::~HttpSession()
{
    liveSessions().removeAll(this);
    // The sends still waiting end now, with an error, before their replies go with the managers.
    m_ended->cancel();
}

void HttpSession::setAnswerLimit(qint64 bytes, int inflateRatio)
{
    m_answerLimit = bytes;
    m_inflateRatio = inflateRatio;
}

void HttpSession::releaseNetworkAtExit()
{
    for (HttpSession *session : std::as_const(liveSessions())) {
        session->m_retired.clear();
        session->m_manager.reset();
    }
}

void HttpSession::renewConnections(QNetworkAccessManager *used)
{
    if (!m_manager || used != m_manager.get())
        return; // renewed already, by another request that met the same
    m_retired.push_back(std::move(m_manager));
    m_manager = newManager();
    dropIdleRetired();
}

void HttpSession::dropIdleRetired()
{
    std::erase_if(m_retired, [](const std::unique_ptr<QNetworkAccessManager> &manager) {
        return manager->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly).isEmpty();
    });
}

namespace {
bool &stopped()
{
    static bool value = false;
    return value;
}

// Cancelled by stopSending(): every transfer on its way is aborted then, so whoever waits for it resumes
// inside the quit (no event loop runs after it).
CancellationPtr &quitting()
{
    static CancellationPtr value = Cancellation::make();
    return value;
}

void abortAtQuit(QNetworkReply *reply)
{
    QPointer<QNetworkReply> guard(reply);
    QObject::connect(
        quitting().get(), &Cancellation::cancelled, reply,
        [guard] {
            if (guard)
                guard->abort();
        },
        Qt::DirectConnection);
}

// The time limits of the sends under way, for a test to pass on its own word.
struct PendingLimit
{
    QByteArray method;
    QUrl url;
    std::function<bool()> pass; // whether it was armed
};
std::list<PendingLimit> &pendingLimits()
{
    static std::list<PendingLimit> limits;
    return limits;
}
// The connect limits of the sends whose new connection is under way.
std::list<PendingLimit> &pendingConnectLimits()
{
    static std::list<PendingLimit> limits;
    return limits;
}

int passListed(const std::list<PendingLimit> &listed, const std::function<bool(const QByteArray &, const QUrl &)> &which)
{
    QList<std::function<bool()>> due;
    for (const PendingLimit &limit : listed)
        if (which(limit.method, limit.url))
            due << limit.pass;
    int armed = 0;
    for (const auto &pass : due)
        armed += pass() ? 1 : 0;
    return armed;
}
} // namespace

void HttpSession::passTimeLimitsForTesting(const std::function<bool(const QByteArray &, const QUrl &)> &which)
{
    passListed(pendingLimits(), which);
}

void HttpSession::passConnectLimitsForTesting(const std::function<bool(const QByteArray &, const QUrl &)> &which)
{
    passListed(pendingConnectLimits(), which);
}

void HttpSession::stopSending()
{
    stopped() = true;
    quitting()->cancel();
}

void HttpSession::resumeSendingForTesting()
{
    stopped() = false;
    quitting() = Cancellation::make();
}

HttpSession &HttpSession::shared()
{
    static HttpSession session(60s, 7 * 24h);
    return session;
}

QCoro::Task<std::optional<bool>> HttpSession::offersHttp2(QNetworkRequest request, std::chrono::milliseconds bound)
{
    if (!m_manager)
        co_return std::nullopt;
    const CancellationPtr sessionEnded = m_ended;
    const QUrl url = request.url();
    // Deleted later, never inside its own signal (the wait below resumes inside it).
    auto *socket = new QSslSocket();
    auto *limit = new QTimer();
    const auto cleanUp = qScopeGuard([socket, limit] {
        socket->abort();
        socket->deleteLater();
        limit->deleteLater();
    });
    socket->setProxy(proxyOf(*m_manager, url));
    QSslConfiguration configuration = request.sslConfiguration();
    configuration.setAllowedNextProtocols({QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1});
    socket->setSslConfiguration(configuration);
    const CancellationPtr ended = Cancellation::make();
    const auto end = [ended] { ended->cancel(); };
    QObject::connect(socket, &QSslSocket::encrypted, ended.get(), end);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, ended.get(), end);
    QObject::connect(quitting().get(), &Cancellation::cancelled, ended.get(), end, Qt::DirectConnection);
    QObject::connect(sessionEnded.get(), &Cancellation::cancelled, ended.get(), end, Qt::DirectConnection);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, ended.get(), end);
    limit->start(std::max(1ms, bound));
    socket->connectToHostEncrypted(url.host(), quint16(url.port(443)));
    co_await Ended(ended);
    if (sessionEnded->isCancelled() || !socket->isEncrypted())
        co_return std::nullopt;
    co_return socket->sslConfiguration().nextNegotiatedProtocol() == QSslConfiguration::ALPNProtocolHTTP2;
}

QCoro::Task<HttpResponse> HttpSession::send(QNetworkRequest request, QByteArray method, QByteArray body,
                                            std::chrono::milliseconds requestCap, std::shared_ptr<Cancellation> cancel)
{
    if ((cancel && cancel->isCancelled()) || stopped())
        throw TransportError(QNetworkReply::OperationCanceledError, cancelledText);
    const std::shared_ptr<int> underWay = m_underWay;
    ++*underWay;
    const auto counted = qScopeGuard([underWay] { --*underWay; });
    // Inactivity limit. Qt reports it as a cancellation, on a coarse timer that may fire a little before
    // the limit; since nothing but these two limits and the caller's cancellation ever cancels a reply of
    // this session, any other cancellation is a time-out whichever timer fired.
    request.setTransferTimeout(int(m_requestTimeout.count()));
    auto whole = m_resourceTimeout;
    if (requestCap > 0ms && requestCap < whole)
        whole = requestCap;

    // Compression is asked for here rather than by Qt: Qt takes away the Content-Length of an answer it
    // inflates, and over HTTP/1.1 then takes a connection closed mid-body for the body's end. So the length
    // is checked on the bytes as they came, and they are inflated afterwards.
    const bool inflateHere = !request.hasRawHeader("Accept-Encoding");
    if (inflateHere)
        request.setRawHeader("Accept-Encoding", "gzip");

    const bool change = isChange(method);
    const bool tls = request.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const QString hostKey = request.url().host() + QLatin1Char(':') + QString::number(request.url().port(443));
    // After each wait the session may be gone, and its managers with the replies they own.
    const CancellationPtr sessionEnded = m_ended;
    const auto alive = [sessionEnded] { return !sessionEnded->isCancelled(); };
    dropIdleRetired();
    // One time limit over every send of it.
    const auto deadline = std::chrono::steady_clock::now() + whole;
    bool recheckedHttp2 = false;
    for (int sends = 0;;) {
        if (!alive() || !m_manager || stopped())
            throw TransportError(QNetworkReply::OperationCanceledError, cancelledText);
        QIODevice *bodyDevice = nullptr;
        QPointer<SendOnceBody> changeBody;
        if (change) {
            request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
            bodyDevice = changeBody = new SendOnceBody(body);
        } else if (!body.isEmpty()) {
            auto *buffer = new QBuffer();
            buffer->setData(body);
            buffer->open(QIODevice::ReadOnly);
            bodyDevice = buffer;
        }
        // A read without a body gets no device: with one, Qt sets up its upload machinery for every request.
        QNetworkAccessManager *const used = m_manager.get();
        QNetworkReply *raw = used->sendCustomRequest(request, method, bodyDevice);
        if (bodyDevice)
            bodyDevice->setParent(raw);
        QPointer<QNetworkReply> guard(raw);
        // Released through its manager while that lives: a manager that went took its replies with it.
        const auto release = qScopeGuard([guard] {
            if (guard)
                guard->deleteLater();
        });
        QNetworkReply *const reply = raw;

        auto timedOut = std::make_shared<bool>(false);
        // Whether the request left. Qt tells it (requestSent, body bytes written) from its network thread, through
        // this thread's queue, but not for every request: over HTTP/1.1 a change with an empty body goes without a
        // word. A time limit of ours may also come before the word is delivered, while the server already has the
        // request; and a request waiting for a connection may go out on one another reply opened, so what this
        // reply saw of connections tells nothing. A change therefore counts as never sent only on proof (unsent).
        auto told = std::make_shared<bool>(false);
        QObject::connect(raw, &QNetworkReply::requestSent, raw, [told] { *told = true; });
        QObject::connect(raw, &QNetworkReply::uploadProgress, raw, [told](qint64 sent, qint64) {
            if (sent > 0)
                *told = true;
        });
        // Proof that the request never reached the server whole: Qt's word that it failed before anything was
        // written (refused, unresolved, the handshake, the proxy's tunnel, told by its code or, through an HTTP
        // proxy, by Qt's words for the tunnel's refusal), or Qt never taking a byte of a change's
        // body, which is known on this thread at once. A time limit that passes, and Qt's failure of a change
        // without a body, prove nothing. A read may go twice: Qt's failure of it before any word that it left is
        // enough to send it again.
        const QNetworkProxy::ProxyType proxy = proxyOf(*used, request.url()).type();
        const bool proxied = proxy == QNetworkProxy::HttpProxy || proxy == QNetworkProxy::HttpCachingProxy;
        // A request over TLS goes out only once a connection's handshake is done (through a proxy, the CONNECT as
        // well). A new connection that has not got that far within ConnectWatch::limit never will: over HTTP/1.1,
        // when a kept tunnel was cut and the proxy then closed the next CONNECT unanswered, Qt keeps the requests
        // waiting for it and says nothing more. The limit is the host's connections', not this request's
        // (ConnectWatch): when it passes, every request still waiting with no word that it went out is ended, and
        // the connections are renewed. The stall proves nothing of a change: Qt's network thread may end the
        // handshake and write it before it takes the abort. So a change counts as never sent only on the proof
        // any failure needs (none of its body taken), and a change without a body may or may not have been made.
        // A read goes again.
        auto stalled = std::make_shared<bool>(false);
        std::shared_ptr<ConnectWatch::Waiter> watched;
        std::optional<std::list<PendingLimit>::iterator> connectListed;
        if (tls) {
            watched = ConnectWatch::watch(
                *used, hostKey, raw, change && body.isEmpty(), [changeBody] { return changeBody && changeBody->handedOut(); },
                [guard, stalled] {
                    if (!guard || guard->isFinished())
                        return;
                    *stalled = true;
                    guard->abort();
                });
            connectListed = pendingConnectLimits().insert(pendingConnectLimits().end(),
                                                          {method, request.url(), [watched] {
                                                               return ConnectWatch::passNow(watched);
                                                           }});
        }
        const auto connectUnlisted = qScopeGuard([connectListed] {
            if (connectListed)
                pendingConnectLimits().erase(*connectListed);
        });
        const auto unsent = [told, changeBody, change, proxied, hasChangeBody = change && !body.isEmpty()](
                                const QNetworkReply &ended, bool limitPassed) {
            if (*told || (changeBody && changeBody->handedOut()))
                return false;
            const bool refusedBefore = sentNothing(ended.error()) || tunnelNeverOpened(ended, proxied);
            if (hasChangeBody || (refusedBefore && !limitPassed))
                return true;
            return !change && failedByQt(ended.error(), limitPassed);
        };
        QTimer wholeTimer;
        wholeTimer.setSingleShot(true);
        wholeTimer.setTimerType(Qt::PreciseTimer);
        const auto passLimit = [guard, timedOut] {
            *timedOut = true;
            if (guard)
                guard->abort();
            return true;
        };
        QObject::connect(&wholeTimer, &QTimer::timeout, raw, [passLimit] { passLimit(); });
        const auto pending = pendingLimits().insert(pendingLimits().end(), {method, request.url(), passLimit});
        const auto unlisted = qScopeGuard([pending] { pendingLimits().erase(pending); });
        wholeTimer.start(std::max(1ms, Clock::until(std::chrono::steady_clock::now(), deadline)));
        // The bound on the bytes as they come: an answer announced or received past it is not read further.
        // (What the body took and what waits in the reply are all that came; Qt's downloadProgress is held back
        // when it comes too often, and may not tell the last bytes until more arrive.)
        auto tooLarge = std::make_shared<bool>(false);
        const qint64 limit = m_answerLimit;
        const bool hasBody = method.toUpper() != "HEAD";
        const auto stopPast = [guard, tooLarge] {
            *tooLarge = true;
            if (guard)
                guard->abort();
        };
        // The body is taken from the reply as it arrives, in bounded slices, and put together on a pool thread:
        // a gzip one inflated there as it comes, its compressed bytes let go as they are read, and bounded as it
        // inflates. The window's thread never copies or inflates the answer whole.
        const std::shared_ptr<AnswerBody> answerBody =
            AnswerBody::make(raw, limit, m_inflateRatio, inflateHere, stopPast);
        const std::weak_ptr<AnswerBody> bodyTaken = answerBody;
        const auto stopIfPast = [guard, tooLarge, limit, hasBody, bodyTaken, stopPast] {
            if (!guard || *tooLarge)
                return;
            const int code = guard->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            bool announced = false;
            const qint64 length = guard->rawHeader("Content-Length").trimmed().toLongLong(&announced);
            const bool announcedPast = hasBody && code != 204 && code != 304 && announced && length > limit;
            const std::shared_ptr<AnswerBody> taking = bodyTaken.lock();
            const qint64 received = (taking ? taking->taken() : 0) + guard->bytesAvailable();
            if (!announcedPast && received <= limit)
                return;
            stopPast();
        };
        QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, stopIfPast);
        QObject::connect(raw, &QNetworkReply::readyRead, raw, [bodyTaken, stopIfPast] {
            stopIfPast();
            if (const std::shared_ptr<AnswerBody> taking = bodyTaken.lock())
                taking->take();
        });
        abortAtQuit(raw);
        QMetaObject::Connection onCancel;
        if (cancel) {
            onCancel = QObject::connect(cancel.get(), &Cancellation::cancelled, raw, [guard] {
                if (guard)
                    guard->abort();
            });
        }
        QObject::connect(
            sessionEnded.get(), &Cancellation::cancelled, raw,
            [guard] {
                if (guard)
                    guard->abort();
            },
            Qt::DirectConnection);

        co_await reply;
        wholeTimer.stop();
        QObject::disconnect(onCancel);
        if (!alive()) {
            // The session went while this waited: what the reply tells is all there is, and nothing goes again.
            if (change && !unsent(*reply, false))
                throw TransportError(QNetworkReply::OperationCanceledError, outcomeUnknownText, false, true);
            throw TransportError(QNetworkReply::OperationCanceledError, cancelledText);
        }

        const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
        // The status it came with tells, for a change, whether it was made.
        if (*tooLarge)
            throw TransportError(QNetworkReply::UnknownContentError, tooLargeText, false, false, status);
        const auto error = reply->error();
        // What came: what the body took and what still waits in the reply (an aborted reply is closed).
        const qint64 received = answerBody->taken() + (reply->isOpen() ? reply->bytesAvailable() : 0);
        // Qt also sets an error for an error status whose answer is whole; any other error, or fewer bytes than
        // announced, is a cut answer, as is a compressed body that does not inflate whole.
        bool answerWhole = status > 0 && (error == QNetworkReply::NoError || error == errorForStatus(status)) &&
                           bodyIsWhole(*reply, method, status, received);
        QByteArray answer;
        if (answerWhole && received > 0 && reply->isOpen()) {
            // The rest is taken and the pool thread puts the body together; the quit, or the session's end, ends
            // the wait (the answer's status is kept: for a change it tells whether it was made).
            const CancellationPtr together = Cancellation::make();
            const auto endWait = [end = together.get()] { end->cancel(); };
            QObject::connect(quitting().get(), &Cancellation::cancelled, together.get(), endWait, Qt::DirectConnection);
            QObject::connect(sessionEnded.get(), &Cancellation::cancelled, together.get(), endWait,
                             Qt::DirectConnection);
            answerBody->end(together);
            co_await Ended(together);
            if (!answerBody->ready() || !alive())
                throw TransportError(QNetworkReply::OperationCanceledError, cancelledText, false, false, status);
            Inflated inflated = answerBody->result();
            answer = std::move(inflated.body);
            if (inflated.kind == Inflated::Kind::tooLarge)
                throw TransportError(QNetworkReply::UnknownContentError, tooLargeText, false, false, status);
            if (inflated.kind == Inflated::Kind::unreadable)
                throw TransportError(QNetworkReply::UnknownContentError, unreadableText, false, false, status);
            answerWhole = inflated.kind == Inflated::Kind::whole;
        }
        // A redirect is answered by its status and headers; its body is never read. Qt rewinds a change's body
        // for a 307 or 308 even though it does not follow it, and, as that body cannot go twice (SendOnceBody),
        // ends the reply with an error of its own after the redirect arrived.
        const bool ended = *timedOut || (cancel && cancel->isCancelled()) || stopped();
        if (!answerWhole && status >= 300 && status <= 399 && !ended) {
            answer.clear();
            answerWhole = true;
        }
        if (!answerWhole) {
            if (((cancel && cancel->isCancelled()) || stopped()) && !*timedOut)
                throw TransportError(QNetworkReply::OperationCanceledError, cancelledText);
            // Qt fails every request waiting for a connection to the host with the error one connection met (a
            // cut, a close under a kept-alive connection), and a change it cannot send again with an error of
            // its own: one that never left was never sent, and goes now.
            const bool provedUnsent = unsent(*reply, *timedOut);
            // Read now: after the wait below the reply may be gone with its session.
            const bool leftNever = neverLeft(*reply, *timedOut, status, provedUnsent) ||
                                   (*stalled && !*timedOut && (provedUnsent || !change));
            const TransportError failure = leftNever ? neverSent(*reply, proxied, *stalled)
                                                     : transportFailure(*reply, change, *timedOut, status, !provedUnsent,
                                                                        proxied);
            // A connection that failed the request before any word that it left (a tunnel the proxy cut or
            // closed unanswered, a socket Qt can no longer write to, a wait of the whole time limit) is never
            // handed a request again: Qt would keep queueing requests on it, each waiting its whole limit. The
            // session's connections are renewed, so the next request, or this one sent again, opens a fresh one.
            const bool noWordOfLeaving = !*told && !(changeBody && changeBody->handedOut());
            const bool callerEnded = (cancel && cancel->isCancelled() && !*timedOut) || stopped();
            if (status == 0 && (provedUnsent || noWordOfLeaving || *stalled) && !callerEnded && alive())
                renewConnections(used);
            // A TLS front that stopped offering HTTP/2 (a TLS-inspecting proxy switched on), or started to: Qt
            // keeps speaking what a kept connection spoke when it opens that connection again, and the front
            // refuses it ("PRI * HTTP/2.0" 400) until the connection has been idle for minutes. When the host's
            // handshake now offers otherwise than its last answer came over, the session's connections are
            // renewed (a new connection takes what the front offers) and a read goes again at once. A change
            // keeps its verdict: sent again only when it provably never left.
            const auto left = Clock::until(std::chrono::steady_clock::now(), deadline);
            if (status == 0 && tls && !recheckedHttp2 && failedByQt(error, *timedOut) && left > 0ms &&
                request.attribute(QNetworkRequest::Http2AllowedAttribute, true).toBool()) {
                recheckedHttp2 = true;
                // Renewed since it went, for another request that met the same.
                bool renewed = used != m_manager.get();
                if (!renewed && m_lastOverHttp2.contains(hostKey)) {
                    const bool lastOverHttp2 = m_lastOverHttp2.value(hostKey);
                    const std::optional<bool> offered =
                        co_await offersHttp2(request, std::min<std::chrono::milliseconds>(left, 5s));
                    if (!alive())
                        throw failure;
                    if (offered && *offered != lastOverHttp2 && !stopped()) {
                        m_lastOverHttp2.remove(hostKey);
                        renewConnections(used);
                        renewed = true;
                    }
                }
                if (renewed && !change && !stopped())
                    continue;
            }
            if (leftNever && ++sends < sendsOfOneNeverLeft)
                continue;
            throw failure;
        }
        if (tls)
            m_lastOverHttp2.insert(hostKey, reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool());
        HttpResponse response;
        response.status = status;
        response.headers = reply->rawHeaderPairs();
        response.body = std::move(answer);
        co_return response;
    }
}

QCoro::Task<HttpResponse> HttpSession::stream(QNetworkRequest request, QByteArray method, QIODevice *upload,
                                              BodySink sink, std::chrono::milliseconds inactivity,
                                              UploadTap uploaded)
{
    if (stopped())
        throw TransportError(QNetworkReply::OperationCanceledError, cancelledText);
    const bool change = isChange(method);
    // Qt's read limit bounds nothing over HTTP/2 and only now and then over HTTP/1.1: the transfer runs where
    // reading waits for the sink (CurlStream).
    CurlStream::Setup setup;
    setup.url = request.url();
    setup.method = method;
    for (const QByteArray &name : request.rawHeaderList())
        setup.headers.append({name, request.rawHeader(name)});
    if (!request.hasRawHeader("User-Agent"))
        setup.headers.append({QByteArrayLiteral("User-Agent"), QByteArray(qtUserAgent)});
    setup.upload = upload;
    setup.uploadSize = upload ? upload->size() - upload->pos() : 0;
    // A regular file is read by the transfer itself, into its send buffer: one copy, as `curl -T` makes.
    if (const auto *file = qobject_cast<QFile *>(upload); file && !file->isSequential() && file->handle() >= 0) {
        setup.uploadFile = file->handle();
        setup.uploadOffset = file->pos();
    }
    setup.uploadRead = std::move(uploaded);
    setup.sendsBody = change && !upload;
    setup.inactivity = inactivity;
    // As on Qt's road: a connection (the proxy's CONNECT and the TLS handshake included) not made within the limit
    // never will be, and nothing was sent.
    setup.connectLimit = ConnectWatch::limit;
    setup.extraCaPem = extraCaPem(request) + addedAuthoritiesPem();
    proxyFor(*m_manager, setup.url, setup);

    const CancellationPtr ended = Cancellation::make();
    CurlStream transfer(std::move(setup), std::move(sink), [ended] { ended->cancel(); });
    // The quit ends the transfer and this wait inside it: the worker is stopped and waited for there.
    const QMetaObject::Connection atQuit = QObject::connect(
        quitting().get(), &Cancellation::cancelled, ended.get(),
        [&transfer, ended] {
            transfer.abort();
            ended->cancel();
        },
        Qt::DirectConnection);
    // A test passes the connect limit on its word: the transfer ends as curl's own limit ends it, unless the
    // request began to go out.
    bool connectPassed = false;
    const auto connectListed = pendingConnectLimits().insert(
        pendingConnectLimits().end(), {method, request.url(), [&transfer, &connectPassed, ended] {
                                           if (ended->isCancelled() || transfer.requestWentOut())
                                               return false;
                                           connectPassed = true;
                                           transfer.abort();
                                           ended->cancel();
                                           return true;
                                       }});
    const auto connectUnlisted = qScopeGuard([connectListed] { pendingConnectLimits().erase(connectListed); });
    co_await Ended(ended);
    QObject::disconnect(atQuit);
    transfer.abort();
    if (connectPassed) {
        if (!transfer.requestWentOut())
            throw TransportError(QNetworkReply::UnknownNetworkError, connectStalledText);
        if (change)
            throw TransportError(QNetworkReply::TimeoutError, noAnswerInTimeText, true, true);
        throw TransportError(QNetworkReply::TimeoutError, timedOutText, true);
    }

    const CurlStream::Result result = transfer.result();
    using F = CurlStream::Failure;
    switch (result.failure) {
    case F::none: break;
    case F::connectStalled: throw TransportError(QNetworkReply::UnknownNetworkError, connectStalledText);
    case F::cancelled: throw TransportError(QNetworkReply::OperationCanceledError, cancelledText);
    case F::timedOut:
        if (change && result.requestWentOut && result.status == 0)
            throw TransportError(QNetworkReply::TimeoutError, noAnswerInTimeText, true, true);
        throw TransportError(QNetworkReply::TimeoutError, timedOutText, true, false, result.status);
    case F::proxyRefused: throw proxyRefusal(result.proxyStatus);
    case F::refused: throw TransportError(QNetworkReply::ConnectionRefusedError, result.text);
    case F::hostNotFound: throw TransportError(QNetworkReply::HostNotFoundError, result.text);
    case F::tls: throw TransportError(QNetworkReply::SslHandshakeFailedError, result.text);
    case F::uploadUnreadable: throw TransportError(QNetworkReply::UnknownNetworkError, result.text);
    case F::closed:
    case F::other:
        if (result.status > 0)
            throw TransportError(QNetworkReply::RemoteHostClosedError, closedText, false, false, result.status);
        if (change && result.requestWentOut)
            throw TransportError(QNetworkReply::RemoteHostClosedError, outcomeUnknownText, false, true);
        throw TransportError(result.failure == F::closed ? QNetworkReply::RemoteHostClosedError
                                                         : QNetworkReply::UnknownNetworkError,
                             result.text);
    }

    HttpResponse response;
    response.status = result.status;
    response.headers = result.headers;
    response.body = result.errorBody;
    co_return response;
}

qint64 HttpSession::streamHeldPeak()
{
    return CurlStream::heldPeak();
}

void HttpSession::resetStreamHeldPeak()
{
    CurlStream::resetHeldPeak();
}
