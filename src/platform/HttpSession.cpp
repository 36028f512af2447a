#include "platform/HttpSession.h"

#include "platform/Cancellation.h"

#include <QBuffer>
#include <QCoroNetworkReply>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace std::chrono_literals;

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool HttpResponse::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

TransportError::TransportError(QNetworkReply::NetworkError code, QString text, bool timedOut, bool outcomeUnknown)
    : m_code(code), m_timedOut(timedOut), m_outcomeUnknown(outcomeUnknown), m_what(text.toStdString())
{
}

namespace {

// The body of a change. Qt re-sends a request by rewinding its body; this one cannot be rewound, so
// Qt gives up with ContentReSendError instead of sending the change a second time. (A QBuffer would
// not do: Qt reads its bytes directly and rewinds them itself.)
class SendOnceBody : public QIODevice
{
public:
    explicit SendOnceBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }
    bool seek(qint64 pos) override { return pos == QIODevice::pos() && QIODevice::seek(pos); }
    bool reset() override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, qint64(m_data.size()) - m_offset);
        if (n <= 0)
            return 0;
        std::memcpy(data, m_data.constData() + m_offset, size_t(n));
        m_offset += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_offset = 0;
};

bool isChange(const QByteArray &method)
{
    const QByteArray m = method.toUpper();
    return m != "GET" && m != "HEAD" && m != "OPTIONS";
}

// A reply that ended without a whole answer (codes below 200 are connection and proxy failures), once the
// caller's own cancellation is ruled out: any other cancellation is one of the session's time limits.
[[noreturn]] void throwTransportFailure(const QNetworkReply &reply, bool change, bool timedOut)
{
    const auto error = reply.error();
    if (timedOut || error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        throw TransportError(QNetworkReply::TimeoutError, HttpSession::timedOutText, true);
    // The connection failed after the change may have reached the server (a refused or unresolved
    // connection sent nothing).
    const bool mayHaveArrived = error == QNetworkReply::RemoteHostClosedError ||
                                error == QNetworkReply::ContentReSendError ||
                                error == QNetworkReply::UnknownNetworkError;
    if (change && mayHaveArrived)
        throw TransportError(error, HttpSession::outcomeUnknownText, false, true);
    throw TransportError(error, reply.errorString());
}

} // namespace

QNetworkReply *LimitedReadAccessManager::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
    if (const QVariant limit = request.attribute(readLimitAttribute); limit.isValid())
        reply->setReadBufferSize(limit.toLongLong());
    return reply;
}

HttpSession::HttpSession(std::chrono::milliseconds requestTimeout, std::chrono::milliseconds resourceTimeout,
                         QObject *parent)
    : QObject(parent), m_requestTimeout(requestTimeout), m_resourceTimeout(resourceTimeout)
{
    m_manager.setAutoDeleteReplies(false);
}

namespace {
bool &stopped()
{
    static bool value = false;
    return value;
}

// Cancelled by stopSending(): every transfer on its way is aborted then, so whoever waits for it resumes
// inside the quit (no event loop runs after it).
CancellationPtr &quitting()
{
    static CancellationPtr value = Cancellation::make();
    return value;
}

void abortAtQuit(QNetworkReply *reply)
{
    QPointer<QNetworkReply> guard(reply);
    QObject::connect(
        quitting().get(), &Cancellation::cancelled, reply,
        [guard] {
            if (guard)
                guard->abort();
        },
        Qt::DirectConnection);
}
} // namespace

void HttpSession::stopSending()
{
    stopped() = true;
    quitting()->cancel();
}

void HttpSession::resumeSendingForTesting()
{
    stopped() = false;
    quitting() = Cancellation::make();
}

HttpSession &HttpSession::shared()
{
    static HttpSession session(60s, 7 * 24h);
    return session;
}

QCoro::Task<HttpResponse> HttpSession::send(QNetworkRequest request, QByteArray method, QByteArray body,
                                            std::chrono::milliseconds requestCap, std::shared_ptr<Cancellation> cancel)
{
    if ((cancel && cancel->isCancelled()) || stopped())
        throw TransportError(QNetworkReply::OperationCanceledError, cancelledText);
    // Inactivity limit. Qt reports it as a cancellation, on a coarse timer that may fire a little before
    // the limit; since nothing but these two limits and the caller's cancellation ever cancels a reply of
    // this session, any other cancellation is a time-out whichever timer fired.
    request.setTransferTimeout(int(m_requestTimeout.count()));
    auto whole = m_resourceTimeout;
    if (requestCap > 0ms && requestCap < whole)
        whole = requestCap;

    const bool change = isChange(method);
    QIODevice *bodyDevice = nullptr;
    if (change) {
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        bodyDevice = new SendOnceBody(body);
    } else if (!body.isEmpty()) {
        auto *buffer = new QBuffer();
        buffer->setData(body);
        buffer->open(QIODevice::ReadOnly);
        bodyDevice = buffer;
    }
    // A read without a body gets no device: with one, Qt sets up its upload machinery for every request.
    QNetworkReply *raw = m_manager.sendCustomRequest(request, method, bodyDevice);
    if (bodyDevice)
        bodyDevice->setParent(raw);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) { r->deleteLater(); });

    auto timedOut = std::make_shared<bool>(false);
    QTimer wholeTimer;
    wholeTimer.setSingleShot(true);
    wholeTimer.setTimerType(Qt::PreciseTimer);
    QPointer<QNetworkReply> guard(raw);
    QObject::connect(&wholeTimer, &QTimer::timeout, raw, [guard, timedOut] {
        *timedOut = true;
        if (guard)
            guard->abort();
    });
    wholeTimer.start(whole);
    abortAtQuit(raw);
    QMetaObject::Connection onCancel;
    if (cancel) {
        onCancel = QObject::connect(cancel.get(), &Cancellation::cancelled, raw, [guard] {
            if (guard)
                guard->abort();
        });
    }

    co_await reply.get();
    wholeTimer.stop();
    QObject::disconnect(onCancel);

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = reply->error();
    // Codes below 200 are connection and proxy failures: whatever arrived is not a whole answer.
    if (!statusAttr.isValid() || (error != QNetworkReply::NoError && int(error) < 200)) {
        if (((cancel && cancel->isCancelled()) || stopped()) && !*timedOut)
            throw TransportError(QNetworkReply::OperationCanceledError, cancelledText);
        throwTransportFailure(*reply, change, *timedOut);
    }

    HttpResponse response;
    response.status = statusAttr.toInt();
    response.headers = reply->rawHeaderPairs();
    response.body = reply->readAll();
    co_return response;
}

QCoro::Task<HttpResponse> HttpSession::stream(QNetworkRequest request, QByteArray method, QIODevice *upload,
                                              BodySink sink, std::chrono::milliseconds inactivity)
{
    constexpr qsizetype maxErrorBody = 1024 * 1024;
    if (stopped())
        throw TransportError(QNetworkReply::OperationCanceledError, cancelledText);
    request.setTransferTimeout(int(inactivity.count()));
    const bool change = isChange(method);
    if (upload)
        request.setHeader(QNetworkRequest::ContentLengthHeader, upload->size());
    else if (change)
        request.setHeader(QNetworkRequest::ContentLengthHeader, 0);
    // Without a limit Qt reads the socket as fast as the network allows and keeps whatever the sink has not
    // taken yet: a download faster than the disk would be held in memory whole. With it, Qt stops reading
    // until the sink catches up.
    //
    // Qt's network thread takes the limit only through a queued call, which it ignores until it has begun the
    // request; beginning only queues the connection and the sending behind whatever is queued already. A reply
    // without a body queues its beginning inside its constructor, so the manager queues the limit right behind
    // it, in the same call (LimitedReadAccessManager): the network thread then applies the limit before it
    // sends the request, whatever this thread does afterwards (a blocked event loop, a slow frame), short of
    // this thread being held between those two statements for a whole round trip. (Qt takes no limit with the
    // request itself.) Set only once the headers were in, it came after much of the body.
    request.setAttribute(LimitedReadAccessManager::readLimitAttribute, streamReadBufferSize);
    QNetworkReply *raw = m_manager.sendCustomRequest(request, method, upload);
    // An upload begins later, from the event loop, and a limit set before that is not passed on: set again
    // once the headers are in (an answer to an upload is small).
    if (upload)
        QObject::connect(raw, &QNetworkReply::metaDataChanged, raw,
                         [raw] { raw->setReadBufferSize(streamReadBufferSize); });
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) { r->deleteLater(); });
    abortAtQuit(raw);

    auto sinkRefused = std::make_shared<bool>(false);
    auto errorBody = std::make_shared<QByteArray>();
    QPointer<QNetworkReply> guard(raw);
    const auto drain = [guard, sink, sinkRefused, errorBody] {
        if (!guard || *sinkRefused)
            return;
        const QByteArray chunk = guard->readAll();
        if (chunk.isEmpty())
            return;
        const int status = guard->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 200 && status <= 299) {
            if (sink && !sink(chunk)) {
                *sinkRefused = true;
                guard->abort();
            }
        } else if (errorBody->size() < maxErrorBody) {
            errorBody->append(chunk.left(maxErrorBody - errorBody->size()));
        }
    };
    QObject::connect(raw, &QNetworkReply::readyRead, raw, drain);

    co_await reply.get();
    drain();

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = reply->error();
    if (*sinkRefused || (stopped() && error == QNetworkReply::OperationCanceledError))
        throw TransportError(QNetworkReply::OperationCanceledError, cancelledText);
    if (!statusAttr.isValid() || (error != QNetworkReply::NoError && int(error) < 200)) {
        // Nothing but the inactivity limit cancels a reply of a stream.
        throwTransportFailure(*reply, change, false);
    }

    HttpResponse response;
    response.status = statusAttr.toInt();
    response.headers = reply->rawHeaderPairs();
    response.body = *errorBody;
    co_return response;
}
