#include "services/WorkerTailConnection.h"

#include "config/AppConfig.h"
#include "networking/CloudflareAPIClient.h"
#include "platform/HttpSession.h"
#include "platform/LoopbackHost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QAbstractSocket>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringDecoder>
#include <QThreadPool>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

#include <array>
#include <cmath>
#include <memory>

namespace {

QString elementText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // The range check comes first: converting a double beyond qint64 is undefined.
        if (std::abs(d) < 9e15 && d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

// The proxy the API's requests would take to this address. A socket left to itself asks for a tcp:// address,
// which the system's settings answer from http_proxy alone: asked for as https:// (or http://), the tail takes
// the same proxy as every other road.
QNetworkProxy proxyFor(const QUrl &url)
{
    QUrl asked = url;
    asked.setScheme(url.scheme() == QLatin1String("wss") ? QStringLiteral("https") : QStringLiteral("http"));
    for (QNetworkProxy proxy : QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(asked))) {
        switch (proxy.type()) {
        case QNetworkProxy::NoProxy:
        case QNetworkProxy::HttpProxy:
        case QNetworkProxy::Socks5Proxy:
            return proxy;
        case QNetworkProxy::HttpCachingProxy: // the same proxy; a socket goes through it by CONNECT
            proxy.setType(QNetworkProxy::HttpProxy);
            return proxy;
        default:
            break;
        }
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

// A handshake the server did not take up is told in the socket's internals ("QWebSocketPrivate::
// processHandshake: Unhandled http status code: 302 (Found)."): said as the API's roads say an answer.
// The socket does not tell where a redirect pointed.
QString handshakeFailure(const QString &socketText)
{
    static const QRegularExpression status(QStringLiteral("Unhandled http status code: (\\d{3})"));
    if (const QRegularExpressionMatch match = status.match(socketText); match.hasMatch()) {
        const int code = match.captured(1).toInt();
        if (code >= 300 && code <= 399)
            return QStringLiteral("HTTP %1: The server redirected the request.").arg(code);
        return CloudflareAPIClient::httpErrorFallback(code);
    }
    // An answer that is not a WebSocket upgrade the client asked for (a bad status line or headers, another
    // key, protocol or version), matched as the socket writes them: "Error during SSL handshake: …" is TLS's.
    for (const char *internal : {"processHandshake", "Handshake:", "handshake request", "Accept-Key",
                                 "has chosen protocol", "protocol upgrade", "Header is too large"})
        if (socketText.contains(QLatin1String(internal)))
            return QString::fromLatin1(HttpSession::unreadableText);
    return socketText;
}

// Why the socket failed. A proxy asking for credentials is named as the proxy (the socket's own words, an
// "Authentication required", read as the token's fault), as the API's requests name it.
QString failureOf(const QWebSocket &socket)
{
    if (socket.error() == QAbstractSocket::ProxyAuthenticationRequiredError)
        return QString::fromLatin1(HttpSession::proxyAuthenticationText);
    // Through an HTTP proxy the socket reaches only the proxy: a host refused or not found is the proxy's answer
    // to CONNECT, named as the proxy's.
    const QNetworkProxy proxy = socket.proxy().type() == QNetworkProxy::DefaultProxy
        ? QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(socket.requestUrl())).value(0)
        : socket.proxy();
    if (proxy.type() == QNetworkProxy::HttpProxy) {
        if (socket.error() == QAbstractSocket::HostNotFoundError)
            return QString::fromLatin1(HttpSession::proxyHostNotFoundText);
        if (socket.error() == QAbstractSocket::ConnectionRefusedError)
            return QString::fromLatin1(HttpSession::proxyTargetRefusedText);
    }
    return handshakeFailure(socket.errorString());
}

// What one socket holds to write itself. Over TLS, once encrypted, that is the plain text not yet encrypted;
// before, the socket writes through to the connection beneath it, which is counted on its own.
qint64 heldToWrite(const QAbstractSocket &socket)
{
    if (const auto *tls = qobject_cast<const QSslSocket *>(&socket))
        return tls->mode() == QSslSocket::UnencryptedMode ? 0 : tls->bytesToWrite();
    return socket.bytesToWrite();
}

// All that this side has queued and not yet seen leave, at the lowest layer Qt lets the app see: the socket's
// own buffer and that of every connection beneath it, each counting only what it holds itself. Over TLS that
// is the encrypted bytes beneath the socket; through a proxy (a CONNECT tunnel, TLS or not) the tunnel's
// connection to the proxy, which the proxy's socket engine owns beneath the socket and writes to at once, so
// that everything the peer does not read waits there.
qint64 waitingToGoOut(const QAbstractSocket &transport)
{
    qint64 waiting = heldToWrite(transport);
    for (const QAbstractSocket *beneath : transport.findChildren<QAbstractSocket *>())
        waiting += heldToWrite(*beneath);
    return waiting;
}

// The most each of the latest reads can have added to what waits to go out. What a read adds leaves on a
// later turn (over TLS, once encrypted, a turn later still): answers younger than these reads may still
// wait however promptly the peer reads; older ones wait only when it does not read them as fast as it pings.
struct RecentReads
{
    std::array<qint64, 8> made{};
    size_t next = 0;
};

// The bytes a text takes in UTF-8, as it came.
qint64 utf8Size(const QString &text)
{
    qint64 size = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        size += u < 0x80 ? 1 : u < 0x800 || c.isSurrogate() ? 2 : 3; // a pair is 4 in all
    }
    return size;
}

bool allObjects(const QJsonArray &array)
{
    for (const QJsonValue &v : array)
        if (!v.isObject())
            return false;
    return true;
}

} // namespace

WorkerTailConnection::WorkerTailConnection(QObject *parent) : QObject(parent) {}

WorkerTailConnection::~WorkerTailConnection()
{
    if (m_socket) {
        QWebSocket *socket = m_socket;
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        socket->deleteLater();
    }
}

void WorkerTailConnection::connect(const QUrl &url, const QString &token)
{
    disconnect();
    setConnectionError(std::nullopt);

    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Above this the socket closes with 1009 and reads no more: one message never holds more.
    socket->setMaxAllowedIncomingFrameSize(quint64(maxMessageBytes));
    socket->setMaxAllowedIncomingMessageSize(quint64(maxMessageBytes));
    m_socket = socket;
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    m_handshakeTimer = timer;

    QObject::connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket == m_socket && m_handshakeTimer)
            m_handshakeTimer->stop();
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        if (socket == m_socket)
            take(text);
    });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &bytes) {
        if (socket != m_socket)
            return;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        if (decoder.hasError())
            return; // not UTF-8: dropped
        take(text);
    });
    // The bytes of a message whose frames have come but not its last: one that never ends is refused at the
    // bound, but Qt may close for what it reads after the refusal (a continuation with nothing to continue),
    // and the close code then no longer says why.
    auto unfinished = std::make_shared<qint64>(0);
    QObject::connect(socket, &QWebSocket::textFrameReceived, this, [unfinished](const QString &frame, bool last) {
        *unfinished = last ? 0 : *unfinished + utf8Size(frame);
    });
    QObject::connect(socket, &QWebSocket::binaryFrameReceived, this, [unfinished](const QByteArray &frame, bool last) {
        *unfinished = last ? 0 : *unfinished + frame.size();
    });
    QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                     [this, socket](QAbstractSocket::SocketError) { fail(socket, failureOf(*socket)); });
    // A socket that cannot get through (a proxy that refuses, a host not found) says it is disconnected before
    // it says why, from the same call: the end is told once that call is over, so that its cause is what the
    // screen shows.
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket, unfinished] {
        QMetaObject::invokeMethod(
            this,
            [this, guard = QPointer<QWebSocket>(socket), unfinished] {
                if (!guard)
                    return;
                // The socket refused a message over the bound (the server has no reason to send 1009: the
                // client sends it nothing), or the stream ended within a frame of the bound in a message
                // that had not ended.
                if (guard->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData ||
                    *unfinished > maxMessageBytes - readPerTurn) {
                    fail(guard, QString::fromLatin1(tooLargeText));
                    return;
                }
                QString reason = failureOf(*guard);
                if (reason.isEmpty() || reason == QLatin1String("Unknown error"))
                    reason = QStringLiteral("The connection was closed");
                fail(guard, reason);
            },
            Qt::QueuedConnection);
    });
    QObject::connect(timer, &QTimer::timeout, this,
                     [this, socket] { fail(socket, QStringLiteral("Connection timed out")); });

    // A local stand-in of the tail brings its own authority (as the suite gives it): trusted besides the
    // system's, for a loopback host only.
    if (url.scheme() == QLatin1String("wss") && isLoopbackHost(url.host())) {
        const QString caFile = AppConfig::extraCaFile();
        if (!caFile.isEmpty()) {
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            ssl.addCaCertificates(QSslCertificate::fromPath(caFile));
            socket->setSslConfiguration(ssl);
        }
    }

    socket->setProxy(proxyFor(url));

    QNetworkRequest request(url);
    request.setTransferTimeout(m_handshakeTimeoutMs);
    request.setRawHeader("User-Agent", HttpSession::userAgent);
    QWebSocketHandshakeOptions options;
    options.setSubprotocols({QStringLiteral("trace-v1"), token});
    setConnected(true);
    timer->start(m_handshakeTimeoutMs);
    socket->open(request, options);

    // The connection under the socket reads at most readPerTurn per turn. The socket answers every ping itself
    // and tells nothing of it: after each read (its own handler runs first), what waits to go out is looked at.
    if (auto *transport = socket->findChild<QAbstractSocket *>(QString(), Qt::FindDirectChildrenOnly)) {
        transport->setReadBufferSize(readPerTurn);
        auto recent = std::make_shared<RecentReads>();
        QObject::connect(transport, &QIODevice::readyRead, this, [this, socket, transport, recent] {
            if (socket != m_socket)
                return;
            // The answers this read can have made: a ping of n bytes is answered in at most 3n (a masked pong).
            recent->made[recent->next++ % recent->made.size()] = 3 * transport->readBufferSize();
            qint64 madeLately = 0;
            for (const qint64 made : recent->made)
                madeLately += made;
            if (waitingToGoOut(*transport) > maxUnansweredBytes + madeLately) {
                socket->abort(); // what it held goes with it
                fail(socket, QString::fromLatin1(unansweredText));
                return;
            }
            // The socket takes a frame only once all of it is in the buffer: a frame larger than a turn's
            // read may fill it up to the message bound, until it has been taken.
            constexpr qint64 headerMost = 14;
            transport->setReadBufferSize(transport->bytesAvailable() >= readPerTurn - headerMost
                                             ? maxMessageBytes + headerMost
                                             : readPerTurn);
        });
    }
}

void WorkerTailConnection::fail(QWebSocket *socket, const QString &reason)
{
    if (socket != m_socket || !m_isConnected)
        return; // a replaced socket, or the failure was already reported
    if (m_handshakeTimer)
        m_handshakeTimer->stop();
    setConnected(false);
    setConnectionError(QStringLiteral("Log stream disconnected: ") + reason);
}

void WorkerTailConnection::disconnect()
{
    if (m_socket) {
        QWebSocket *socket = m_socket;
        m_socket = nullptr;
        // Its events are no longer ours: detach before closing, so the close reports nothing.
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        socket->deleteLater();
    }
    setConnected(false);
}

void WorkerTailConnection::clearLogLines()
{
    m_taken.clear();
    if (m_formattedPoll)
        m_formattedPoll->stop();
    m_countLines.clear();
    m_firstLineNumber = 0;
    if (m_logLines.isEmpty())
        return;
    m_logLines.clear();
    emit logLinesChanged();
}

std::optional<QString> WorkerTailConnection::formatEvent(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject event = document.object();
    const QJsonValue outcome = event.value(QStringLiteral("outcome"));
    QString line = QStringLiteral("[") + (outcome.isString() ? outcome.toString() : QStringLiteral("unknown")) +
                   QStringLiteral("]");

    const QJsonValue logs = event.value(QStringLiteral("logs"));
    if (logs.isArray() && allObjects(logs.toArray())) {
        for (const QJsonValue &entry : logs.toArray()) {
            const QJsonValue message = entry.toObject().value(QStringLiteral("message"));
            if (!message.isArray())
                continue;
            QStringList parts;
            for (const QJsonValue &part : message.toArray())
                parts << elementText(part);
            line += QLatin1Char(' ') + parts.join(QLatin1Char(' '));
        }
    }

    const QJsonValue exceptions = event.value(QStringLiteral("exceptions"));
    if (exceptions.isArray() && !exceptions.toArray().isEmpty() && allObjects(exceptions.toArray())) {
        QStringList messages;
        for (const QJsonValue &entry : exceptions.toArray()) {
            const QJsonValue message = entry.toObject().value(QStringLiteral("message"));
            if (message.isString())
                messages << message.toString();
        }
        line += QStringLiteral(" \u274C ") + messages.join(QStringLiteral("; "));
    }
    return line;
}

QString WorkerTailConnection::cutLine(QString line)
{
    if (line.size() <= maxLineLength)
        return line;
    qsizetype keep = maxLineLength;
    if (line.at(keep - 1).isHighSurrogate())
        --keep; // a character is kept whole or left out whole
    qsizetype leftOut = 0;
    for (qsizetype i = keep; i < line.size(); ++i, ++leftOut)
        if (line.at(i).isHighSurrogate() && i + 1 < line.size() && line.at(i + 1).isLowSurrogate())
            ++i;
    line.truncate(keep);
    line += QStringLiteral(" \u2026 (%1 more %2 not shown)")
                .arg(QLocale(QLocale::English).toString(qlonglong(leftOut)),
                     leftOut == 1 ? QStringLiteral("character") : QStringLiteral("characters"));
    line.squeeze();
    return line;
}

QString WorkerTailConnection::notShownLine(qint64 count)
{
    return QStringLiteral("%1 %2 not shown")
        .arg(QLocale(QLocale::English).toString(count), count == 1 ? QStringLiteral("event") : QStringLiteral("events"));
}

void WorkerTailConnection::take(const QString &text)
{
    ++m_messagesTaken;
    // A long message becomes its cut line (what waits is bounded by the lines' bound, not the message's), made
    // on another thread: parsing a message near the bound whole would hold this one for hundreds of ms.
    if (text.size() > maxLineLength) {
        if (m_formatting->load() >= formattingAtOnce) {
            passOver();
        } else {
            auto formatting = std::make_shared<Formatting>();
            m_taken.push_back({QString(), true, formatting});
            ++*m_formatting;
            QThreadPool::globalInstance()->start([formatting, text, jobs = m_formatting] {
                const std::optional<QString> line = formatEvent(text);
                formatting->line = cutLine(line ? *line : text);
                formatting->done = true;
                --*jobs;
            });
        }
    } else {
        m_taken.push_back({text, false, nullptr});
    }
    trimTaken();
    if (!m_showPosted) {
        m_showPosted = true;
        QMetaObject::invokeMethod(this, &WorkerTailConnection::showTaken, Qt::QueuedConnection);
    }
}

void WorkerTailConnection::passOver()
{
    if (!m_taken.empty() && m_taken.back().passedOver > 0)
        ++m_taken.back().passedOver;
    else
        m_taken.push_back({QString(), false, nullptr, 1});
}

void WorkerTailConnection::trimTaken()
{
    while (m_taken.size() > size_t(maxLines)) {
        // The oldest message waiting stands right after what is shown, or after the count there.
        if (m_taken.front().passedOver == 0) {
            m_taken.front() = Taken{QString(), false, nullptr, 1};
        } else {
            m_taken.erase(m_taken.begin() + 1);
            ++m_taken.front().passedOver;
        }
        if (m_taken.size() > 1 && m_taken[1].passedOver > 0) { // two counts side by side are one
            m_taken.front().passedOver += m_taken[1].passedOver;
            m_taken.erase(m_taken.begin() + 1);
        }
    }
}

// What was taken, as lines in one append and in the order it came, up to a long message whose line is still
// being made. Only what can be shown is formatted.
void WorkerTailConnection::showTaken()
{
    m_showPosted = false;
    size_t ready = 0;
    while (ready < m_taken.size() && (!m_taken[ready].formatting || m_taken[ready].formatting->done.load()))
        ++ready;
    if (ready < m_taken.size()) {
        if (!m_formattedPoll) {
            m_formattedPoll = new QTimer(this);
            m_formattedPoll->setInterval(10);
            QObject::connect(m_formattedPoll, &QTimer::timeout, this, &WorkerTailConnection::showTaken);
        }
        m_formattedPoll->start();
    } else if (m_formattedPoll) {
        m_formattedPoll->stop();
    }
    if (ready == 0)
        return;
    const qsizetype before = m_logLines.size();
    QStringList added;
    added.reserve(qsizetype(ready));
    for (size_t i = 0; i < ready; ++i) {
        const Taken &taken = m_taken.front();
        if (taken.passedOver > 0) {
            m_countLines.push_back({m_firstLineNumber + before + added.size(), taken.passedOver});
            added << notShownLine(taken.passedOver);
        } else if (taken.formatting) {
            added << taken.formatting->line;
        } else if (taken.isLine) {
            added << taken.text;
        } else {
            const std::optional<QString> line = formatEvent(taken.text);
            added << cutLine(line ? *line : taken.text);
        }
        m_taken.pop_front();
    }
    m_logLines.append(added);
    qsizetype dropped = 0;
    if (m_logLines.size() > maxLines) {
        dropped = m_logLines.size() - maxLines;
        m_logLines.remove(0, dropped);
    }
    m_firstLineNumber += dropped;
    qint64 countsGone = 0;
    while (!m_countLines.empty() && m_countLines.front().number < m_firstLineNumber) {
        countsGone += m_countLines.front().count;
        m_countLines.pop_front();
    }
    // A flood that fills the box from a count on pushes an earlier count out: the new one at the top carries it
    // on, as every line before it has gone. Ordinary lines push a count out with the lines it stood among.
    if (countsGone > 0 && dropped >= before && !m_countLines.empty() &&
        m_countLines.front().number == m_firstLineNumber) {
        m_countLines.front().count += countsGone;
        m_logLines.first() = notShownLine(m_countLines.front().count);
    }
    emit linesAppended(dropped, added.size());
}

void WorkerTailConnection::appendFormattedLine(const QString &text)
{
    // At once, whatever its length.
    ++m_messagesTaken;
    const std::optional<QString> line = formatEvent(text);
    m_taken.push_back({cutLine(line ? *line : text), true, nullptr});
    trimTaken();
    showTaken();
}

void WorkerTailConnection::setConnected(bool connected)
{
    if (m_isConnected == connected)
        return;
    m_isConnected = connected;
    emit isConnectedChanged();
}

void WorkerTailConnection::setConnectionError(std::optional<QString> error)
{
    if (m_connectionError == error)
        return;
    m_connectionError = std::move(error);
    emit connectionErrorChanged();
}
