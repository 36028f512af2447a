#include "support/FakeNtfyServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrl>

QByteArray FakeNtfyServer::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

FakeNtfyServer::FakeNtfyServer(QObject *parent) : QObject(parent)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                for (qsizetype i = 0; i < m_streams.size(); ++i) {
                    if (m_streams[i].second == socket) {
                        ++m_closedByClient;
                        m_streams.removeAt(i);
                        break;
                    }
                }
                socket->deleteLater();
            });
        }
    });
}

FakeNtfyServer::~FakeNtfyServer()
{
    for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>())
        QObject::disconnect(socket, nullptr, this, nullptr);
}

QString FakeNtfyServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

int FakeNtfyServer::subscriptionCount(const QString &topic) const
{
    return int(std::count_if(m_subscriptions.begin(), m_subscriptions.end(),
                             [&](const Request &r) { return r.topic == topic; }));
}

int FakeNtfyServer::openStreamCount(const QString &topic) const
{
    int n = 0;
    for (const auto &stream : m_streams) {
        if (stream.second && (topic.isEmpty() || stream.first == topic))
            ++n;
    }
    return n;
}

void FakeNtfyServer::pushLine(const QString &topic, const QByteArray &line)
{
    const QByteArray data = line + "\n";
    for (const auto &stream : m_streams) {
        if (stream.first == topic && stream.second) {
            stream.second->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
            stream.second->flush();
        }
    }
}

void FakeNtfyServer::pushMessage(const QString &topic, const QString &message)
{
    const QJsonObject object{{QStringLiteral("id"), QStringLiteral("m1")},
                             {QStringLiteral("event"), QStringLiteral("message")},
                             {QStringLiteral("topic"), topic},
                             {QStringLiteral("message"), message}};
    pushLine(topic, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void FakeNtfyServer::closeStreams(const QString &topic)
{
    for (qsizetype i = m_streams.size() - 1; i >= 0; --i) {
        if (m_streams[i].first != topic)
            continue;
        QPointer<QTcpSocket> socket = m_streams[i].second;
        m_streams.removeAt(i);
        if (socket) {
            socket->write("0\r\n\r\n");
            socket->flush();
            socket->disconnectFromHost();
        }
    }
}

void FakeNtfyServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        qsizetype length = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        handle(socket, std::move(request));
    }
}

void FakeNtfyServer::handle(QTcpSocket *socket, Request request)
{
    QByteArray path = request.target;
    const qsizetype query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);
    if (request.method == "GET" && path.endsWith("/json")) {
        request.topic = QUrl::fromPercentEncoding(path.mid(1, path.size() - 1 - 5));
        m_subscriptions.append(request);
        emit subscribed(int(m_subscriptions.size()));
        if (m_streamStatus != 200) {
            const QByteArray body = R"({"code":40401,"http":404,"error":"page not found"})";
            socket->write("HTTP/1.1 " + QByteArray::number(m_streamStatus) + " Status\r\nContent-Type: application/json\r\n"
                          "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            return;
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/x-ndjson; charset=utf-8\r\n"
                      "Transfer-Encoding: chunked\r\n\r\n");
        socket->flush();
        m_streams.append({request.topic, QPointer<QTcpSocket>(socket)});
        return;
    }
    if (request.method == "POST") {
        request.topic = QUrl::fromPercentEncoding(path.mid(1));
        m_publishes.append(request);
        emit published(int(m_publishes.size()));
        if (m_publishHangs)
            return;
        const QByteArray body = R"({"id":"p1","event":"message"})";
        socket->write("HTTP/1.1 " + QByteArray::number(m_publishStatus) + " Status\r\nContent-Type: application/json\r\n"
                      "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        return;
    }
    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
}
