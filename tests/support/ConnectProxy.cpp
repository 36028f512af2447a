/*
 * Accepts client connections, collects each request head in m_heads and, for a CONNECT whose
 * target has a route, joins the client's socket to a new one on loopback. A client listed in
 * m_heads is still being read by onReadyRead; taking it out hands it to the tunnel's handlers, the
 * held list or a closing answer. Client sockets are children of m_server and outgoing ones
 * children of the proxy, so code that must reach both walks both. Call listen() before url(),
 * since it sets the port that stop() and comeBack() rely on.
 */
#include "support/ConnectProxy.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>

#include <utility>

namespace {
// What a tunnel holds each way, as a proxy's fixed buffers do: a peer that does not read holds the other side
// back, rather than this process's memory growing with what it is sent.
constexpr qint64 relayWindow = 256 * 1024;

// Tops `to` up to the window and leaves the rest in `from`. With 200 KiB still unsent in `to`, at
// most 56 KiB more is read.
void pass(QTcpSocket *from, QTcpSocket *to)
{
    while (to->bytesToWrite() < relayWindow && from->bytesAvailable() > 0)
        to->write(from->read(relayWindow - to->bytesToWrite()));
}
} // namespace

ConnectProxy::ConnectProxy(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *client = m_server.nextPendingConnection()) {
            m_heads.insert(client, {});
            connect(client, &QTcpSocket::readyRead, this, [this, client] { onReadyRead(client); });
            connect(client, &QTcpSocket::disconnected, this, [this, client] {
                m_heads.remove(client);
                client->deleteLater();
            });
        }
    });
}

ConnectProxy::~ConnectProxy()
{
    // Destroying a socket can emit disconnected, whose handlers use m_heads; they are cut off
    // while the members still exist.
    for (QTcpSocket *socket : findChildren<QTcpSocket *>())
        QObject::disconnect(socket, nullptr, this, nullptr);
    for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>())
        QObject::disconnect(socket, nullptr, this, nullptr);
}

bool ConnectProxy::listen()
{
    if (!m_server.isListening() && !m_server.listen(QHostAddress::LocalHost, 0))
        return false;
    // Remembered apart from m_server, because comeBack() needs the number after close().
    m_port = m_server.serverPort();
    return true;
}

void ConnectProxy::stop()
{
    m_server.close();
    dropTunnels();
}

bool ConnectProxy::comeBack()
{
    return m_server.isListening() || m_server.listen(QHostAddress::LocalHost, m_port);
}

QByteArray ConnectProxy::url() const
{
    return "http://127.0.0.1:" + QByteArray::number(port());
}

void ConnectProxy::dropTunnels()
{
    for (QTcpSocket *socket : findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly))
        socket->abort();
    for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>())
        socket->abort();
}

void ConnectProxy::releaseHeld()
{
    // The list is emptied before the aborts, which run handlers at once. A client that left while
    // held is a null pointer here.
    for (const QPointer<QTcpSocket> &client : std::exchange(m_held, {}))
        if (client)
            client->abort();
}

void ConnectProxy::relay(const QByteArray &target, quint16 loopbackPort)
{
    m_routes.insert(target.toLower(), loopbackPort);
}

void ConnectProxy::answer(QTcpSocket *client, int status, const QByteArray &reason)
{
    m_heads.remove(client);
    const QByteArray challenge = status == 407 ? "\r\nProxy-Authenticate: Basic realm=\"proxy\"" : "";
    client->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + challenge +
                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    client->disconnectFromHost();
}

void ConnectProxy::onReadyRead(QTcpSocket *client)
{
    const auto head = m_heads.find(client);
    if (head == m_heads.end())
        return; // tunnelled: the relay reads it
    head->append(client->readAll());
    const qsizetype end = head->indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> requestLine = head->left(head->indexOf("\r\n")).split(' ');
    // Copied out now: `head` points into m_heads and is no longer valid once the entry is removed.
    const QByteArray early = head->mid(end + 4); // a client may send before the answer; kept for the server
    if (requestLine.value(0) != "CONNECT") {
        ++m_otherRequests;
        answer(client, 405, "Method Not Allowed");
        return;
    }
    const QByteArray target = requestLine.value(1).toLower();
    m_connects.append(target);
    QByteArray agent;
    // The request line goes through this loop too, but the text before its colon is not
    // "User-Agent". trimmed() drops the '\r' left by the split.
    for (const QByteArray &line : head->left(end).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("User-Agent", Qt::CaseInsensitive) == 0)
            agent = line.mid(colon + 1).trimmed();
    }
    m_connectAgents.append(agent);
    if (m_holding) {
        m_heads.remove(client);
        m_held.append(client);
        return;
    }
    if (m_refusal != 0) {
        answer(client, m_refusal, "Refused");
        return;
    }
    const auto route = m_routes.constFind(target);
    if (route == m_routes.cend()) {
        answer(client, 502, "Bad Gateway");
        return;
    }
    m_heads.remove(client);
    // The head-phase handlers give way to the tunnel's own, which pass on the remaining bytes
    // before the socket is deleted.
    QObject::disconnect(client, &QTcpSocket::readyRead, this, nullptr);
    QObject::disconnect(client, &QTcpSocket::disconnected, this, nullptr);

    auto *server = new QTcpSocket(this);
    // A full read buffer stops Qt from taking more off the network, so the sender is slowed by TCP
    // itself.
    client->setReadBufferSize(relayWindow);
    server->setReadBufferSize(relayWindow);
    QPointer<QTcpSocket> clientGuard(client);
    QPointer<QTcpSocket> serverGuard(server);
    connect(server, &QTcpSocket::connected, this, [clientGuard, serverGuard, early] {
        if (!clientGuard || !serverGuard)
            return;
        serverGuard->setProperty("tunnelled", true);
        clientGuard->write("HTTP/1.1 200 Connection established\r\n\r\n");
        if (!early.isEmpty())
            serverGuard->write(early);
        // Bytes that came while the connection was being made had their readyRead ignored by
        // toServer, so they are fetched here.
        pass(clientGuard, serverGuard);
    });
    // The stand-in behind it is not there: the proxy says so, as a proxy does.
    connect(server, &QTcpSocket::errorOccurred, this, [this, clientGuard, serverGuard](QAbstractSocket::SocketError) {
        // Once tunnelled, an error must not put a 502 into the relayed bytes; the disconnected
        // handlers end the tunnel.
        if (!serverGuard || serverGuard->state() == QAbstractSocket::ConnectedState || !clientGuard ||
            serverGuard->property("tunnelled").toBool())
            return;
        answer(clientGuard, 502, "Bad Gateway");
        serverGuard->deleteLater();
    });
    // Runs on the server's readyRead and on the client's bytesWritten: the second resumes a relay
    // that stopped at a full window, as readyRead does not repeat for bytes already buffered.
    const auto toClient = [clientGuard, serverGuard] {
        if (clientGuard && serverGuard)
            pass(serverGuard, clientGuard);
    };
    const auto toServer = [clientGuard, serverGuard] {
        if (clientGuard && serverGuard && serverGuard->state() == QAbstractSocket::ConnectedState)
            pass(clientGuard, serverGuard);
    };
    connect(server, &QTcpSocket::readyRead, this, toClient);
    connect(client, &QTcpSocket::bytesWritten, this, toClient);
    connect(client, &QTcpSocket::readyRead, this, toServer);
    connect(server, &QTcpSocket::bytesWritten, this, toServer);
    // Either side's end ends the other once what it sent has been passed on.
    connect(server, &QTcpSocket::disconnected, this, [clientGuard, serverGuard] {
        if (clientGuard) {
            if (serverGuard)
                clientGuard->write(serverGuard->readAll());
            clientGuard->disconnectFromHost();
        }
        if (serverGuard)
            serverGuard->deleteLater();
    });
    connect(client, &QTcpSocket::disconnected, this, [clientGuard, serverGuard] {
        if (serverGuard) {
            if (clientGuard && serverGuard->state() == QAbstractSocket::ConnectedState)
                serverGuard->write(clientGuard->readAll());
            serverGuard->disconnectFromHost();
        }
        if (clientGuard)
            clientGuard->deleteLater();
    });
    // Started last, with the handlers in place for its outcome.
    server->connectToHost(QHostAddress::LocalHost, *route);
}
