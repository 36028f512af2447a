/*
 * Accepts WebSocket connections and keeps one record for each in m_sessions, in order of arrival.
 * A record's index is its identity: the signals carry it, and the sending and closing methods find
 * their socket by it through socketAt(). Records stay after a disconnect, so a test can still read
 * the handshake and close code. Call listen() before url(), which needs the port.
 */
#include "support/FakeTailServer.h"

#include "support/TlsFrontend.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

FakeTailServer::FakeTailServer(QObject *parent) : FakeTailServer(nullptr, parent) {}

// m_certificate is declared before m_server and so is initialized first; the mode is chosen from
// the member because the parameter has been moved from.
FakeTailServer::FakeTailServer(std::shared_ptr<const TestCertificate> certificate, QObject *parent)
    : QObject(parent),
      m_certificate(std::move(certificate)),
      m_server(new QWebSocketServer(QStringLiteral("fake-tail"),
                                    m_certificate ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode, this))
{
    if (m_certificate) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        const auto chain = QSslCertificate::fromPath(m_certificate->certFile());
        if (!chain.isEmpty())
            ssl.setLocalCertificate(chain.first());
        QFile key(m_certificate->keyFile());
        // The key file is read as an elliptic-curve key in PEM form, so a certificate with another
        // key type would not load here.
        if (key.open(QIODevice::ReadOnly))
            ssl.setPrivateKey(QSslKey(&key, QSsl::Ec));
        m_server->setSslConfiguration(ssl);
    }
    m_server->setSupportedSubprotocols({QStringLiteral("trace-v1")});
    connect(m_server, &QWebSocketServer::newConnection, this, [this] {
        // Several connections may be waiting when the signal arrives, so the queue is drained
        // until it returns null.
        while (QWebSocket *socket = m_server->nextPendingConnection()) {
            // The socket starts as a child of the WebSocket server; from here this object owns it.
            socket->setParent(this);
            Session session;
            session.socket = socket;
            session.path = socket->requestUrl().path();
            const QByteArray offered = socket->request().rawHeader("Sec-WebSocket-Protocol");
            // The header is one comma-separated list: "trace-v1, other" gives two entries without
            // the space, and a missing header gives none.
            for (const QByteArray &part : offered.split(','))
                if (!part.trimmed().isEmpty())
                    session.offeredSubprotocols << QString::fromUtf8(part.trimmed());
            session.chosenSubprotocol = socket->subprotocol();
            session.userAgent = socket->request().rawHeader("User-Agent");
            const int index = int(m_sessions.size());
            m_sessions.append(session);
            // Captures the index, not a reference to the record, since a later append may move the
            // records. The index stays right because no record is removed.
            connect(socket, &QWebSocket::disconnected, this, [this, index, socket] {
                m_sessions[index].closed = true;
                m_sessions[index].closeCode = int(socket->closeCode());
                emit sessionClosed(index);
            });
            emit sessionOpened(index);
        }
    });
}

FakeTailServer::~FakeTailServer()
{
    m_server->close();
}

bool FakeTailServer::listen()
{
    // Port 0 lets the system pick a free port, so tests running side by side do not collide.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl FakeTailServer::url(const QString &tailId) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/tail/%3")
                    .arg(m_certificate ? QStringLiteral("wss") : QStringLiteral("ws"))
                    .arg(m_server->serverPort())
                    .arg(tailId));
}

int FakeTailServer::openSessionCount() const
{
    int open = 0;
    for (const Session &s : m_sessions)
        open += s.closed ? 0 : 1;
    return open;
}

QWebSocket *FakeTailServer::socketAt(int index) const
{
    if (m_sessions.isEmpty())
        return nullptr;
    // Any negative index means the newest session, even if it has closed: with three sessions, -1
    // becomes 2. An index past the end gives null, and the callers then do nothing.
    if (index < 0)
        index = int(m_sessions.size()) - 1;
    return index < m_sessions.size() ? m_sessions.at(index).socket.data() : nullptr;
}

void FakeTailServer::sendText(const QString &text, int index)
{
    if (QWebSocket *socket = socketAt(index))
        socket->sendTextMessage(text);
}

void FakeTailServer::sendBinary(const QByteArray &bytes, int index)
{
    if (QWebSocket *socket = socketAt(index))
        socket->sendBinaryMessage(bytes);
}

void FakeTailServer::close(QWebSocketProtocol::CloseCode code, int index)
{
    if (QWebSocket *socket = socketAt(index))
        socket->close(code);
}

void FakeTailServer::drop(int index)
{
    if (QWebSocket *socket = socketAt(index))
        socket->abort();
}
