#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QIODevice;

// One streamed HTTP transfer run by libcurl on a worker thread (HttpSession::stream's road). The worker
// hands the body to this thread in whole pieces through a queue of at most `heldCap` bytes (the piece it
// fills included) and waits while it is full, so nothing more is read from the socket until the sink has
// taken some: what is held does not depend on how fast this thread or the sink is. An upload from a file is
// read by the worker itself, straight into curl's send buffer, as curl asks for it (as `curl -T` reads it);
// any other device is read on this thread, in pieces whose buffers are used again, into a queue of the same
// size that the worker sends from.
class CurlStream
{
public:
    static constexpr qint64 heldCap = 2 * 1024 * 1024;

    struct Setup
    {
        QUrl url;
        QByteArray method;
        QList<QPair<QByteArray, QByteArray>> headers;
        QIODevice *upload = nullptr; // open, read on this thread (unless uploadFile is given)
        // The descriptor of `upload` when it is a regular file: the worker reads it (pread, from uploadOffset)
        // and `upload` itself is left alone meanwhile.
        int uploadFile = -1;
        qint64 uploadOffset = 0;
        qint64 uploadSize = 0;
        // Hears every piece of the upload as it is read for the transfer: each byte sent, once, in order, on
        // the thread that read it (the worker's for a file). The piece lives only as long as the call.
        std::function<void(const QByteArray &piece)> uploadRead;
        bool sendsBody = false; // a change without a device sends an empty body
        std::chrono::milliseconds inactivity{0};
        // The connection, the proxy's tunnel and the TLS handshake must be through within this (0: the inactivity
        // limit bounds them).
        std::chrono::milliseconds connectLimit{0};
        QByteArray extraCaPem; // certificates to trust besides the system's (loopback hosts only)
        QByteArray proxy;      // "" for none: curl never reads proxy settings of its own
        QByteArray proxyUserPassword;
    };

    enum class Failure {
        none,
        cancelled,       // the sink refused a chunk, or abort()
        timedOut,        // the inactivity limit
        connectStalled,  // the connection was not made within its limit: nothing was sent
        refused,         // nothing was sent: no connection
        hostNotFound,
        tls,             // the TLS handshake or the certificate check failed
        closed,          // the connection or stream ended before the answer was whole
        uploadUnreadable,
        proxyRefused,    // the proxy could not be reached, or would not open the tunnel: nothing was sent
        other,
    };

    static constexpr int proxyClosedUnanswered = -1;
    struct Result
    {
        Failure failure = Failure::none;
        QString text;    // for a failure
        int status = 0;  // 0 when no status line arrived
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray errorBody; // the body of a non-2xx answer, up to 1 MiB
        int proxyStatus = 0;  // proxyRefused: the proxy's answer to CONNECT; 0 when it could not be reached,
                              // proxyClosedUnanswered when it closed the CONNECT without an answer
        bool requestWentOut = false; // the request began to be sent (the connection, tunnel and TLS were up)
    };

    using Sink = std::function<bool(const QByteArray &chunk)>;

    // Starts the worker. `finished` runs on this thread, from the event loop, once the transfer has ended
    // and the sink has had every chunk (never after abort()).
    CurlStream(Setup setup, Sink sink, std::function<void()> finished);
    // Aborts and waits for the worker.
    ~CurlStream();
    CurlStream(const CurlStream &) = delete;
    CurlStream &operator=(const CurlStream &) = delete;

    // Ends the transfer now: the worker stops at its next step and is waited for here. No event loop needed.
    void abort();
    // Whether the request began to be sent (its connection, tunnel and TLS were up). While the worker runs, as its
    // last word told; once it has ended, for sure.
    bool requestWentOut() const;
    Result result() const;

    // The most bytes any transfer held in its queues at once since the last reset (tests, benchmarks).
    static qint64 heldPeak();
    static void resetHeldPeak();

private:
    struct State;
    std::shared_ptr<State> m_state;
};
