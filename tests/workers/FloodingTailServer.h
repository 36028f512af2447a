#pragma once

#include "support/RawHttpServer.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>
#include <QtEndian>

// A tail socket that sends one text message of `messageBytes` as soon as a client has connected: in one
// frame, or in frames of 64 KiB. It writes only as fast as the client takes it, holding at most a few
// pieces itself, so what the test process holds beyond that is the client's. It counts the payload handed
// to the connection and stops when the client goes.
class FloodingTailServer
{
public:
    enum class Shape { oneFrame, fragments };
    static constexpr qint64 piece = 64 * 1024;

    FloodingTailServer(Shape shape, qint64 messageBytes)
        : m_shape(shape), m_messageBytes(messageBytes),
          m_http([this](QTcpSocket *socket, const RawHttpServer::Request &request) {
              start(socket);
              return RawHttpServer::Reply{RawHttpServer::Action::Stall, handshake(request)};
          })
    {
    }

    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/tail/flood").arg(m_http.port())); }
    qint64 sent() const { return m_sent; }
    bool clientGone() const { return m_clientGone; }

private:
    static QByteArray handshake(const RawHttpServer::Request &request)
    {
        const QByteArray accept = QCryptographicHash::hash(request.header("Sec-WebSocket-Key") +
                                                               "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                           QCryptographicHash::Sha1)
                                      .toBase64();
        return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Accept: " + accept + "\r\nSec-WebSocket-Protocol: trace-v1\r\n\r\n";
    }

    static QByteArray frameHeader(quint8 first, qint64 length)
    {
        QByteArray header(1, char(first));
        if (length < 126) {
            header += char(length);
        } else if (length <= 0xFFFF) {
            header += char(126);
            header += char(length >> 8);
            header += char(length & 0xFF);
        } else {
            header += char(127);
            quint64 big = qToBigEndian(quint64(length));
            header += QByteArray(reinterpret_cast<const char *>(&big), 8);
        }
        return header;
    }

    void start(QTcpSocket *socket)
    {
        m_socket = socket;
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this] { pump(); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { m_clientGone = true; });
        // After the handshake's answer has been written.
        QMetaObject::invokeMethod(socket, [this] { pump(); }, Qt::QueuedConnection);
    }

    void pump()
    {
        static const QByteArray filler(piece, 'a');
        while (m_socket && m_socket->state() == QAbstractSocket::ConnectedState && m_sent < m_messageBytes &&
               m_socket->bytesToWrite() < 4 * piece) {
            const qint64 size = std::min(piece, m_messageBytes - m_sent);
            if (m_shape == Shape::oneFrame) {
                if (m_sent == 0)
                    m_socket->write(frameHeader(0x81, m_messageBytes));
            } else {
                const bool first = m_sent == 0, last = m_sent + size == m_messageBytes;
                m_socket->write(frameHeader(quint8((last ? 0x80 : 0x00) | (first ? 0x01 : 0x00)), size));
            }
            m_socket->write(filler.constData(), size);
            m_sent += size;
        }
    }

    Shape m_shape;
    qint64 m_messageBytes;
    qint64 m_sent = 0;
    bool m_clientGone = false;
    QPointer<QTcpSocket> m_socket;
    RawHttpServer m_http;
};
