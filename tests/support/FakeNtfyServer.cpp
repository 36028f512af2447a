/*
 * Answers raw HTTP requests through one handler, which stores each subscription and publish before
 * it picks the answer. An accepted subscription leaves its socket in m_streams, through which the
 * push, count and close methods reach clients. An entry leaves that list when the client hangs up,
 * which is counted, or when the test ends the stream, which is not.
 */
#include "support/FakeNtfyServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrl>

FakeNtfyServer::FakeNtfyServer(QObject *parent)
    : QObject(parent),
      m_http([this](QTcpSocket *socket, const RawHttpServer::Request &request) { return handle(socket, request); })
{
    connect(&m_http, &RawHttpServer::connectionClosed, this, &FakeNtfyServer::onConnectionClosed);
}

FakeNtfyServer::~FakeNtfyServer() = default;

void FakeNtfyServer::onConnectionClosed(QTcpSocket *socket)
{
    for (qsizetype i = 0; i < m_streams.size(); ++i) {
        // Only a socket still listed counts as a client hang-up: closeStreams() takes its entries
        // out before it disconnects, and publishes or refused subscriptions were never listed.
        if (m_streams[i].second == socket) {
            ++m_closedByClient;
            m_streams.removeAt(i);
            break;
        }
    }
}

QString FakeNtfyServer::baseUrl() const
{
    return QString::fromLatin1(m_http.baseUrl());
}

int FakeNtfyServer::subscriptionCount(const QString &topic) const
{
    // Counts attempts, so one refused with a status other than 200 is included.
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
            // A chunk is the size in hex, CRLF, the data, CRLF. The size includes the newline, so
            // the line "abc" is sent with size 4.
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
    // Compact JSON holds no line breaks, so the message stays one line of the stream.
    pushLine(topic, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void FakeNtfyServer::closeStreams(const QString &topic)
{
    // Backwards, since removeAt() shifts the later entries down.
    for (qsizetype i = m_streams.size() - 1; i >= 0; --i) {
        if (m_streams[i].first != topic)
            continue;
        QPointer<QTcpSocket> socket = m_streams[i].second;
        m_streams.removeAt(i);
        if (socket) {
            // The zero-length chunk ends the body properly, so the client sees a finished response
            // rather than a truncated one.
            socket->write("0\r\n\r\n");
            socket->flush();
            socket->disconnectFromHost();
        }
    }
}

RawHttpServer::Reply FakeNtfyServer::handle(QTcpSocket *socket, const RawHttpServer::Request &raw)
{
    using Action = RawHttpServer::Action;
    Request request{raw, {}};
    QByteArray path = request.target;
    const qsizetype query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);
    if (request.method == "GET" && path.endsWith("/json")) {
        // Drops the leading slash and the five characters of "/json": "/alerts/json" has 12
        // characters, so 6 are kept, "alerts".
        request.topic = QUrl::fromPercentEncoding(path.mid(1, path.size() - 1 - 5));
        m_subscriptions.append(request);
        // Emitted before the stream is listed, so a directly connected slot cannot push to it yet.
        emit subscribed(int(m_subscriptions.size()));
        if (m_streamStatus != 200)
            return {Action::Respond,
                    RawHttpServer::response(m_streamStatus, R"({"code":40401,"http":404,"error":"page not found"})")};
        m_streams.append({request.topic, QPointer<QTcpSocket>(socket)});
        // The connection stays open for the lines the test pushes.
        return {Action::Stall, "HTTP/1.1 200 OK\r\nContent-Type: application/x-ndjson; charset=utf-8\r\n"
                               "Transfer-Encoding: chunked\r\n\r\n"};
    }
    if (request.method == "POST") {
        request.topic = QUrl::fromPercentEncoding(path.mid(1));
        m_publishes.append(request);
        emit published(int(m_publishes.size()));
        if (m_publishHangs)
            return {Action::Stall, {}};
        return {Action::Respond, RawHttpServer::response(m_publishStatus, R"({"id":"p1","event":"message"})")};
    }
    return {Action::Respond, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
}
