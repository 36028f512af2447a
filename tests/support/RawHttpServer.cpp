/*
 * Accepts loopback connections, gathers the bytes of each in a buffer of its own and cuts whole
 * requests out of it for the handler, whose reply bytes go back unchanged. Accepting and reading
 * hang on Qt signals, so the thread that owns the server must run its event loop. A buffer lasts
 * from a socket's first data until it disconnects.
 */
#include "support/RawHttpServer.h"

QByteArray RawHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

RawHttpServer::RawHttpServer(Handler handler, QObject *parent)
    : RawHttpServer(ConnectionHandler([handler = std::move(handler)](QTcpSocket *, const Request &request) {
                        return handler(request);
                    }),
                    parent)
{
}

RawHttpServer::RawHttpServer(ConnectionHandler handler, QObject *parent) : QObject(parent), m_handler(std::move(handler))
{
    // Port 0 lets the system choose a free one, which port() then reports.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                emit connectionClosed(socket);
                socket->deleteLater();
            });
        }
    });
}

RawHttpServer::~RawHttpServer()
{
    // Destroying m_server closes its sockets, and their disconnected signals would otherwise run
    // the lambda on a half-destroyed object.
    for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>())
        QObject::disconnect(socket, nullptr, this, nullptr);
}

QByteArray RawHttpServer::baseUrl() const
{
    return "http://127.0.0.1:" + QByteArray::number(port());
}

QByteArray RawHttpServer::response(int status, const QByteArray &body,
                                   const QList<QPair<QByteArray, QByteArray>> &headers,
                                   const QByteArray &contentType)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const auto &h : headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "\r\n" + body;
    return out;
}

void RawHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        // Without a Content-Length, or with one that is no number, the body counts as empty.
        qsizetype length = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // With "POST /a HTTP/1.1", "Content-Length: 5" and the body "hello", end is 35, so the
        // request is whole at 35 + 4 + 5 = 44 bytes. At 40 the bytes stay buffered and the head is
        // parsed again on the next read.
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        ++m_requests;
        const Reply reply = m_handler(socket, request);
        if (!reply.bytes.isEmpty())
            socket->write(reply.bytes);
        if (reply.action == Action::Close) {
            socket->flush();
            // The disconnected signal may come from inside this call and remove the buffer, so
            // nothing may touch it afterwards.
            socket->disconnectFromHost();
            return;
        }
        // The connection stays open, and requests already buffered wait until more data arrives.
        if (reply.action == Action::Stall)
            return;
    }
}
