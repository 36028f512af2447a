#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

// A bare HTTP/1.1 server on 127.0.0.1 for transport tests: each request gets the bytes the handler
// returns, written as they are (so a test can send half an answer, nothing at all, or close).
class RawHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray target;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray &name) const;
    };
    enum class Action { Respond, Stall, Close };
    struct Reply
    {
        Action action = Action::Respond;
        QByteArray bytes; // written as is for Respond (and before stalling or closing for the others)
    };
    using Handler = std::function<Reply(const Request &)>;
    // Also given the connection, for a server that goes on writing to it after the answer (a stream).
    using ConnectionHandler = std::function<Reply(QTcpSocket *, const Request &)>;

    explicit RawHttpServer(Handler handler, QObject *parent = nullptr);
    explicit RawHttpServer(ConnectionHandler handler, QObject *parent = nullptr);
    ~RawHttpServer() override;

    quint16 port() const { return m_server.serverPort(); }
    QByteArray baseUrl() const;
    int requestCount() const { return m_requests; }

    static QByteArray response(int status, const QByteArray &body,
                               const QList<QPair<QByteArray, QByteArray>> &headers = {},
                               const QByteArray &contentType = "application/json");

signals:
    // The client closed the connection; the socket is deleted later.
    void connectionClosed(QTcpSocket *socket);

private:
    void onReadyRead(QTcpSocket *socket);

    ConnectionHandler m_handler;
    int m_requests = 0;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QTcpServer m_server; // declared last: its sockets must go before the buffers
};
