#pragma once

#include "support/RawHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

// An ntfy server on 127.0.0.1: GET /<topic>/json opens a JSON-lines stream (chunked) that stays open
// until the test pushes lines or closes it; POST /<topic> publishes. Records every subscription attempt
// and publish with its headers; the stream status and the publish answer can be set (or made to hang).
class FakeNtfyServer : public QObject
{
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    // The target as sent (percent-encoded), with the topic decoded.
    struct Request : RawHttpServer::Request
    {
        QString topic; // without "/json"
    };

    FakeNtfyServer(QObject *parent = nullptr);
    ~FakeNtfyServer() override;

    QString baseUrl() const; // http://127.0.0.1:<port>

    // Streams: status 200 streams; any other status answers at once with that status.
    void setStreamStatus(int status) { m_streamStatus = status; }
    QList<Request> subscriptions() const { return m_subscriptions; }
    int subscriptionCount(const QString &topic) const;
    int openStreamCount(const QString &topic = {}) const;
    // Writes one line (plus "\n") to every open stream of the topic.
    void pushLine(const QString &topic, const QByteArray &line);
    void pushMessage(const QString &topic, const QString &message);
    // Ends every open stream of the topic (as a server restart would).
    void closeStreams(const QString &topic);
    int streamsClosedByClient() const { return m_closedByClient; }

    // Publishing.
    void setPublishStatus(int status) { m_publishStatus = status; }
    void setPublishHangs(bool hang) { m_publishHangs = hang; }
    QList<Request> publishes() const { return m_publishes; }

signals:
    void subscribed(int count);
    void published(int count);

private:
    RawHttpServer::Reply handle(QTcpSocket *socket, const RawHttpServer::Request &request);
    void onConnectionClosed(QTcpSocket *socket);

    int m_streamStatus = 200;
    int m_publishStatus = 200;
    bool m_publishHangs = false;
    QList<Request> m_subscriptions;
    QList<Request> m_publishes;
    QList<QPair<QString, QPointer<QTcpSocket>>> m_streams;
    int m_closedByClient = 0;
    RawHttpServer m_http; // declared last: its sockets go first
};
