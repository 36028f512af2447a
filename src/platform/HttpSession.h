#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Cancellation;

// A finished HTTP exchange: any status, the headers as received, the whole body.
struct HttpResponse
{
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers; // names as sent by the server
    QByteArray body;

    // First value of a header, compared without regard to case; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

// The transfer itself failed: no connection, dropped, timed out or cancelled. No whole answer came back:
// at most its status and part of its body, which are never handed on as an answer.
class TransportError : public std::exception
{
public:
    TransportError(QNetworkReply::NetworkError code, QString text, bool timedOut = false, bool outcomeUnknown = false,
                   int statusArrived = 0);
    const char *what() const noexcept override { return m_what.c_str(); }
    QNetworkReply::NetworkError code() const { return m_code; }
    bool timedOut() const { return m_timedOut; }
    // A change went out and no status came back (its connection failed, or a time limit passed): it may or
    // may not have been made.
    bool outcomeUnknown() const { return m_outcomeUnknown; }
    // The status of an answer that was cut after its status line, 0 when none arrived. For a change a
    // success status means it was made.
    int statusArrived() const { return m_statusArrived; }
    QString text() const { return QString::fromStdString(m_what); }

private:
    QNetworkReply::NetworkError m_code;
    bool m_timedOut;
    bool m_outcomeUnknown;
    int m_statusArrived;
    std::string m_what;
};

// One named HTTP session: a connection pool with two limits. The request limit is the longest wait for
// more data; the resource limit caps the whole transfer. A request may bring a tighter cap of its own.
class HttpSession : public QObject
{
    Q_OBJECT
public:
    HttpSession(std::chrono::milliseconds requestTimeout, std::chrono::milliseconds resourceTimeout,
                QObject *parent = nullptr);
    ~HttpSession() override;

    // The platform's shared session with default limits (public-IP lookups, streams).
    static HttpSession &shared();

    // Sends and awaits the whole answer. Throws TransportError when no HTTP answer arrives in time, or
    // when `cancel` is set before it does (the transfer is aborted), and when the answer is over the
    // session's bound or does not read as its Content-Encoding says (the status it came with is kept).
    // A change (any method but GET, HEAD and OPTIONS) goes out at most once: Qt re-sends a request whose
    // kept-alive connection closed before the answer, and for a change that may do it twice. A request that
    // provably never left (Qt fails the requests waiting for a host with the error one of its connections met)
    // is sent again, at most twice; a change that may have left is never sent again, and without an answer it
    // may or may not have been made (TransportError::outcomeUnknown).
    QCoro::Task<HttpResponse> send(QNetworkRequest request, QByteArray method, QByteArray body = {},
                                   std::chrono::milliseconds requestCap = std::chrono::milliseconds::zero(),
                                   std::shared_ptr<Cancellation> cancel = {});

    // The sends of this session under way: from the call until its answer or error is given, its retries and
    // the putting together of its body included. (A test settles on it: the answer its fake wrote may still
    // be on its way to this thread.)
    int sendsUnderWay() const { return *m_underWay; }

    // Takes each chunk of a 2xx answer's body as it arrives; false ends the transfer.
    using BodySink = std::function<bool(const QByteArray &chunk)>;

    // A transfer that is never held whole in memory: the body is read from `upload` (open, not owned,
    // kept alive by the caller until this ends; none for a request without a body) as it goes out, and
    // the body of a 2xx answer goes to `sink` as it arrives (the returned response's body stays empty;
    // a non-2xx body is kept, up to 1 MiB, to read the error from). Only the inactivity limit applies,
    // no whole-transfer cap. Throws TransportError as send() does, also when the sink refused a chunk.
    // It runs on libcurl in a worker thread that reads no more from the network while streamHeldCap bytes
    // wait for the sink (or, uploading, are read ahead from `upload`); the sink is used on this thread only.
    // An open regular file is read by the worker as curl sends it (not through the QFile, which stays as it
    // was); any other `upload` is read on this thread. The request's URL, raw headers, proxy and extra CA
    // certificates (loopback hosts only) are what is taken from it.
    // `uploaded` hears each piece of the upload as it is handed to the transfer: every byte once, in order, on
    // the thread that read it (what an upload sent can be told by it, with no second pass over the file); the
    // piece lives only for the call.
    using UploadTap = std::function<void(const QByteArray &piece)>;
    QCoro::Task<HttpResponse> stream(QNetworkRequest request, QByteArray method, QIODevice *upload, BodySink sink,
                                     std::chrono::milliseconds inactivity, UploadTap uploaded = {});
    // At most this much of a streamed transfer waits in memory: a bound by construction (CurlStream.cpp).
    static constexpr qint64 streamHeldCap = 2 * 1024 * 1024;
    // The most a streamed transfer has held at once since the last reset, over all of them.
    static qint64 streamHeldPeak();
    static void resetStreamHeldPeak();

    // Once the app quits nothing more is sent, by any session: send() and stream() throw TransportError
    // (cancelled) without a request. Tests may open the road again.
    static void stopSending();
    static void resumeSendingForTesting();
    // Tests: the sends under way that `which` picks (by method and URL) meet their time limit now, as if it had
    // passed on the wall clock, so a test decides when it passes however slow the machine is.
    static void passTimeLimitsForTesting(const std::function<bool(const QByteArray &method, const QUrl &url)> &which);
    // Tests: likewise the connect limit of the sends that `which` picks whose new connection has not finished
    // its handshake.
    static void passConnectLimitsForTesting(const std::function<bool(const QByteArray &method, const QUrl &url)> &which);
    // At exit, after the event loop and stopSending(), while the application object still exists: takes
    // every session's network machinery down. Qt's network thread cannot take down the connection of an
    // aborted transfer later, at static destruction, and what it held would be lost. Nothing may be sent
    // through any session afterwards.
    static void releaseNetworkAtExit();

    // An answer read whole (send()) is bounded as it arrives and as it is inflated: past `bytes`, or
    // inflating by more than `inflateRatio` to one once past inflateRatioCheckFrom (0: no ratio check), the
    // read stops and fails with tooLargeText. Above the largest answer the API documents (a KV value is at
    // most 25 MiB) by default; a session that expects small answers sets less.
    void setAnswerLimit(qint64 bytes, int inflateRatio = defaultInflateRatio);
    qint64 answerLimit() const { return m_answerLimit; }
    static constexpr qint64 defaultAnswerLimit = 32 * 1024 * 1024;
    // As Qt's own inflating checks it: no ordinary answer inflates by 40 to 1 over 10 MiB.
    static constexpr int defaultInflateRatio = 40;
    static constexpr qint64 inflateRatioCheckFrom = 10 * 1024 * 1024;

    QNetworkAccessManager *manager() { return m_manager.get(); }
    std::chrono::milliseconds requestTimeout() const { return m_requestTimeout; }
    std::chrono::milliseconds resourceTimeout() const { return m_resourceTimeout; }

    static constexpr const char *timedOutText = "The request timed out.";
    static constexpr const char *cancelledText = "The request was cancelled.";
    // A change that got no answer: its cause, then that it may or may not have been made (ChangeOutcome
    // reads the cause back from this form).
    static constexpr const char *outcomeUnknownText =
        "The connection closed before the server answered. The change may or may not have been made.";
    static constexpr const char *noAnswerInTimeText =
        "The server did not answer in time. The change may or may not have been made.";

    static constexpr const char *closedText = "Connection closed";
    // A request that never left, its connection failed before it did, where Qt has no words for the failure.
    static constexpr const char *notSentText = "The connection closed before the request was sent.";
    // A request whose new connection did not get through its handshake in time, so it never left.
    static constexpr const char *connectStalledText =
        "The connection to the server was not made in time, so the request was not sent.";
    // A request Qt failed three times while it waited for a connection, each time because a connection it never
    // used closed: this, then Qt's words for that error in brackets where it has any, then a full stop.
    static constexpr const char *notSentWhileWaitingText =
        "The request was not sent: three times, a connection to the server failed while the request waited to go out";
    // The whole answer arrived and cannot be taken: over the session's bound, or not what its
    // Content-Encoding says (not gzip, or bytes after the gzip stream).
    static constexpr const char *tooLargeText = "The server's answer was too large.";
    static constexpr const char *unreadableText = "The server's answer could not be read.";

    // A proxy's refusal of the tunnel, in the words Qt's road uses, so that every road (the streamed one and
    // the live log's socket too) names the proxy alike. Nothing went through it.
    static constexpr const char *proxyAuthenticationText = "Proxy requires authentication";
    static constexpr const char *proxyDeniedText = "Proxy denied connection";
    static constexpr const char *proxyUnreachableText = "Proxy connection refused";
    static constexpr const char *proxyProtocolText = "Error communicating with HTTP proxy";
    static constexpr const char *proxyHostNotFoundText = "Proxy found no such host";         // its 404
    static constexpr const char *proxyTargetRefusedText = "Proxy could not connect to the host"; // its 503
    static constexpr const char *proxyClosedText = "Proxy connection closed prematurely"; // CONNECT closed unanswered

    // What every connection the app opens says it is (Qt's own default on its road).
    static constexpr const char *userAgent = "Mozilla/5.0";

private:
    // Whether the host still offers HTTP/2 in a TLS handshake of its own: nothing when that could not be told.
    QCoro::Task<std::optional<bool>> offersHttp2(QNetworkRequest request, std::chrono::milliseconds bound);
    // New requests go through a manager of their own, with no connection kept: the one `used` (when it is still
    // the current one) is kept until its replies have ended.
    void renewConnections(QNetworkAccessManager *used);
    void dropIdleRetired();

    // Cancelled as the session goes: a send waiting on it ends then, while its reply still lives, and touches
    // nothing of the session after any wait without asking it.
    std::shared_ptr<Cancellation> m_ended;
    // Shared with the sends, which may end after the session.
    std::shared_ptr<int> m_underWay = std::make_shared<int>(0);
    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::vector<std::unique_ptr<QNetworkAccessManager>> m_retired;
    // For each host ("host:port") reached over TLS, whether its last whole answer came over HTTP/2.
    QHash<QString, bool> m_lastOverHttp2;
    std::chrono::milliseconds m_requestTimeout;
    std::chrono::milliseconds m_resourceTimeout;
    qint64 m_answerLimit = defaultAnswerLimit;
    int m_inflateRatio = defaultInflateRatio;
};
