#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWebSocketProtocol>

#include <memory>

class QWebSocket;
class TestCertificate;
class QWebSocketServer;

// The Workers tail socket on 127.0.0.1: accepts the subprotocol "trace-v1", records what each client
// offered and how it closed, and sends frames when the test says so. Given a certificate it speaks TLS
// (wss://, as the real tail address is).
class FakeTailServer : public QObject
{
    Q_OBJECT
public:
    struct Session
    {
        QPointer<QWebSocket> socket;
        QString path;
        QStringList offeredSubprotocols; // as the client listed them
        QString chosenSubprotocol;
        QByteArray userAgent;             // the handshake's User-Agent, empty when none was sent
        int closeCode = -1;               // the client's close code, -1 while open
        bool closed = false;
    };

    explicit FakeTailServer(QObject *parent = nullptr);
    explicit FakeTailServer(std::shared_ptr<const TestCertificate> certificate, QObject *parent = nullptr);
    ~FakeTailServer() override;

    bool listen();
    // ws://127.0.0.1:<port>/tail/<id> (wss:// with a certificate)
    QUrl url(const QString &tailId = QStringLiteral("tail1")) const;

    const QList<Session> &sessions() const { return m_sessions; }
    int openSessionCount() const;

    // To the newest session, or to session `index`.
    void sendText(const QString &text, int index = -1);
    void sendBinary(const QByteArray &bytes, int index = -1);
    void close(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal, int index = -1);
    void drop(int index = -1); // the TCP connection goes without a close frame

signals:
    void sessionOpened(int index);
    void sessionClosed(int index);

private:
    QWebSocket *socketAt(int index) const;

    std::shared_ptr<const TestCertificate> m_certificate;
    QWebSocketServer *m_server;
    QList<Session> m_sessions;
};
