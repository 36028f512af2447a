#pragma once

#include "support/RawHttpServer.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

// A tail socket that floods a client as soon as it has connected: with one text message of `messageBytes`,
// in one frame or in frames of 64 KiB; or with whole frames (`unit`) sent `times` over, in bursts as fast as
// the client takes them or at a steady pace (a few KiB every millisecond). It writes only as fast as the client
// takes it, holding at most a few pieces itself, so what the test process holds beyond that is the client's. It counts the bytes handed to the connection and stops when the client goes. One
// that reads nothing leaves what the client writes back (its answers to pings) waiting in the client; one that
// reads sends whole units no further ahead of the answers it has read than two of the client's reads.
class FloodingTailServer
{
public:
    enum class Shape { oneFrame, fragments, repeated };
    enum class Reading { reads, readsNothing };
    enum class Pace { bursts, steady };
    static constexpr qint64 piece = 64 * 1024;
    // At a steady pace: this much every tick.
    static constexpr qint64 steadyBytes = 4 * 1024;
    static constexpr int steadyTickMs = 1;

    FloodingTailServer(Shape shape, qint64 messageBytes, qint64 fragmentBytes = piece)
        : FloodingTailServer(shape, messageBytes, {}, Reading::reads)
    {
        m_fragment = fragmentBytes;
    }
    FloodingTailServer(QByteArray unit, qint64 times, Reading reading = Reading::reads, Pace pace = Pace::bursts)
        : FloodingTailServer(Shape::repeated, unit.size() * times, unit, reading)
    {
        if (pace == Pace::steady) {
            m_steadyBatch = unit.repeated(std::max<qsizetype>(1, steadyBytes / unit.size()));
            m_tick.setTimerType(Qt::PreciseTimer);
            m_tick.setInterval(steadyTickMs);
            QObject::connect(&m_tick, &QTimer::timeout, &m_tick, [this] { tick(); });
        }
    }

    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/tail/flood").arg(m_http.port())); }
    quint16 port() const { return m_http.port(); }
    qint64 sent() const { return m_sent; }
    bool clientGone() const { return m_clientGone; }
    bool allSent() const { return m_sent == m_messageBytes; }

    // A text frame as a server sends it (unmasked), and a ping with no payload.
    static QByteArray textFrame(const QByteArray &text) { return frameHeader(0x81, text.size()) + text; }
    static QByteArray ping() { return QByteArray("\x89\x00", 2); }

private:
    FloodingTailServer(Shape shape, qint64 messageBytes, const QByteArray &unit, Reading reading)
        : m_shape(shape), m_messageBytes(messageBytes), m_reading(reading),
          m_http([this](QTcpSocket *socket, const RawHttpServer::Request &request) {
              start(socket);
              return RawHttpServer::Reply{RawHttpServer::Action::Stall, handshake(request)};
          })
    {
        if (shape == Shape::repeated && !unit.isEmpty())
            m_batch = unit.repeated(std::max<qsizetype>(1, piece / unit.size()));
        m_pingsPaced = reading == Reading::reads && unit == ping();
    }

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
        if (m_reading == Reading::readsNothing) {
            // After the handshake nothing more is read: what comes stays in the kernel's buffers, then the client's.
            QMetaObject::invokeMethod(socket, [socket] {
                QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
                socket->setReadBufferSize(1);
            }, Qt::QueuedConnection);
        } else {
            // After the handshake what comes (the answers to pings) is read as fast as it comes, and dropped.
            QMetaObject::invokeMethod(socket, [this, socket] {
                QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
                const auto take = [this, socket] {
                    m_answered += socket->skip(socket->bytesAvailable());
                    pump();
                };
                QObject::connect(socket, &QTcpSocket::readyRead, socket, take);
                take();
            }, Qt::QueuedConnection);
        }
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] {
            m_clientGone = true;
            m_tick.stop();
        });
        if (!m_steadyBatch.isEmpty()) {
            // After the handshake's answer has been written.
            QMetaObject::invokeMethod(socket, [this] { m_tick.start(); }, Qt::QueuedConnection);
            return;
        }
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this] { pump(); });
        QMetaObject::invokeMethod(socket, [this] { pump(); }, Qt::QueuedConnection);
    }

    // One tick of the steady pace: a few KiB of whole units, unless the client has not taken the last ones.
    void tick()
    {
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState || m_sent >= m_messageBytes) {
            m_tick.stop();
            return;
        }
        if (m_socket->bytesToWrite() >= 4 * piece || aheadOfAnswers())
            return;
        const qint64 size = std::min<qint64>(m_steadyBatch.size(), m_messageBytes - m_sent);
        m_socket->write(m_steadyBatch.constData(), size);
        m_sent += size;
    }

    void pump()
    {
        if (!m_steadyBatch.isEmpty())
            return; // the ticks send
        static const QByteArray filler(piece, 'a');
        while (m_socket && m_socket->state() == QAbstractSocket::ConnectedState && m_sent < m_messageBytes &&
               m_socket->bytesToWrite() < 4 * piece && !aheadOfAnswers()) {
            if (m_shape == Shape::repeated) {
                const qint64 size = std::min<qint64>(m_batch.size(), m_messageBytes - m_sent);
                m_socket->write(m_batch.constData(), size); // whole units: the total is a multiple of one
                m_sent += size;
                continue;
            }
            const qint64 size = std::min(m_shape == Shape::fragments ? m_fragment : piece, m_messageBytes - m_sent);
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

    // A peer that reads its answers (pings, when it reads) pings only as far ahead of them as two reads of the client's take (pings
    // of 2 bytes, answered in 6): it never outruns its own reading, but each read makes more answers than the
    // client's bound on what waits.
    bool aheadOfAnswers() const
    {
        return m_pingsPaced && m_sent - m_answered / 3 >= 2 * piece;
    }

    Shape m_shape;
    qint64 m_messageBytes;
    qint64 m_fragment = piece;
    Reading m_reading;
    QByteArray m_batch; // as many units as fit in a piece
    QByteArray m_steadyBatch; // a tick's units at a steady pace (empty: bursts)
    QTimer m_tick;
    qint64 m_sent = 0;
    qint64 m_answered = 0; // bytes read back from the client after the handshake
    bool m_pingsPaced = false;
    bool m_clientGone = false;
    QPointer<QTcpSocket> m_socket;
    RawHttpServer m_http;
};
