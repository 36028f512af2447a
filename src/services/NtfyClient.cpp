/*
 * Reads a topic's JSON stream in a detached coroutine and reconnects with a growing delay. start()
 * launches runLoop(), which awaits connectAndListen() for each connection; that cuts the bytes
 * into lines and passes them to handle(), which calls onMessage. The loop can outlive the client,
 * so it holds a QPointer to it and a shared Cancellation, and checks both after waits and
 * callbacks before it goes on using the client. stop() and the destructor cancel that object,
 * which aborts the reply and wakes the waits.
 */
#include "services/NtfyClient.h"

#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/HttpSession.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace {

// Waits until one of the reply's signals fires (or it has already finished), and resumes inside it: an
// abort at quit ends the wait at once.
QCoro::Task<> replyEvent(QNetworkReply *reply, bool headersToo)
{
    // A finished reply does not emit finished() again, so waiting on it here would never end.
    if (reply->isFinished())
        co_return;
    // The Cancellation serves as a one-shot event: whichever signal comes first cancels it, and
    // that resumes the co_await below.
    const auto event = Cancellation::make();
    QList<QMetaObject::Connection> connections;
    connections << QObject::connect(reply, &QNetworkReply::finished, event.get(), &Cancellation::cancel,
                                    Qt::DirectConnection);
    connections << QObject::connect(reply, &QNetworkReply::readyRead, event.get(), &Cancellation::cancel,
                                    Qt::DirectConnection);
    if (headersToo)
        connections << QObject::connect(reply, &QNetworkReply::metaDataChanged, event.get(), &Cancellation::cancel,
                                        Qt::DirectConnection);
    co_await Ended(event);
    for (const auto &c : connections)
        QObject::disconnect(c);
}

// Resumes on a later turn of the event loop (or once `cancel` is cancelled): what came meanwhile is handled first.
QCoro::Task<> nextTurn(std::shared_ptr<Cancellation> cancel)
{
    const auto turn = Cancellation::make();
    QTimer::singleShot(0, turn.get(), &Cancellation::cancel);
    // If `cancel` was cancelled before this connection was made, the timer still ends the wait.
    const auto stop = QObject::connect(cancel.get(), &Cancellation::cancelled, turn.get(), &Cancellation::cancel,
                                       Qt::DirectConnection);
    co_await Ended(turn);
    QObject::disconnect(stop);
}

// A plain int without locking, so the loops of all clients have to run on one thread.
int &loopCount()
{
    static int count = 0;
    return count;
}

// Lives in runLoop()'s frame, so each way out of the loop lowers the count. A copy would lower it
// twice for one increase, hence no copying.
struct CountedLoop
{
    CountedLoop() { ++loopCount(); }
    ~CountedLoop() { --loopCount(); }
    CountedLoop(const CountedLoop &) = delete;
    CountedLoop &operator=(const CountedLoop &) = delete;
};

} // namespace

int NtfyClient::runningLoops()
{
    return loopCount();
}

// Only blank or dot values are refused here. A server that gives no valid http or https address
// still yields a client, whose attempts then fail in connectAndListen() and are retried.
std::unique_ptr<NtfyClient> NtfyClient::create(const QString &server, const QString &topic, const Clock &clock,
                                               Timing timing)
{
    const QString s = server.trimmed();
    const QString t = topic.trimmed();
    // A topic of "." or ".." is no path segment of its own (it would name another path on the host).
    if (s.isEmpty() || t.isEmpty() || t == QLatin1String(".") || t == QLatin1String(".."))
        return nullptr;
    return std::unique_ptr<NtfyClient>(new NtfyClient(s, t, clock, timing));
}

std::unique_ptr<NtfyClient> NtfyClient::create(const QString &server, const QString &topic)
{
    return create(server, topic, Clock::system(), Timing{});
}

// The clock is kept by address and must outlive the client.
NtfyClient::NtfyClient(QString server, QString topic, const Clock &clock, Timing timing)
    : m_server(std::move(server)), m_topic(std::move(topic)), m_clock(&clock), m_timing(timing)
{
    m_subscriptionKey = m_server + QLatin1Char('|') + m_topic;
}

// The loop's QPointer is not yet null while this body runs, so it is the isCancelled() checks that
// keep a resumed loop off the client. No disconnect is reported from here.
NtfyClient::~NtfyClient()
{
    if (m_cancel)
        m_cancel->cancel();
}

std::optional<QUrl> NtfyClient::topicURL(const QString &trimmedServer, const QString &trimmedTopic)
{
    QString server = trimmedServer;
    if (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    // The topic is one path segment: "/" is encoded like any reserved character, and a topic that
    // would name another path ("", ".", "..") gives no address.
    if (trimmedTopic.isEmpty() || trimmedTopic == QLatin1String(".") || trimmedTopic == QLatin1String(".."))
        return std::nullopt;
    // The listed characters may stand in a path segment as they are; "a/b c" becomes a%2Fb%20c.
    const QByteArray topic = QUrl::toPercentEncoding(trimmedTopic, "!$&'()*+,:=@");
    const QUrl url(server + QLatin1Char('/') + QString::fromLatin1(topic), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

std::optional<QUrl> NtfyClient::buildURL() const
{
    const auto base = topicURL(m_server, m_topic);
    if (!base)
        return std::nullopt;
    // The fully encoded form keeps escapes such as %2F and %20 intact when the text is parsed a
    // second time.
    const QUrl url(base->toString(QUrl::FullyEncoded) + QStringLiteral("/json"), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

void NtfyClient::start()
{
    // A set m_cancel marks a started client, so a second start() does nothing. stop() empties it,
    // and the next start() gets a fresh one.
    if (m_cancel)
        return;
    m_shouldRun = true;
    m_cancel = Cancellation::make();
    // The coroutine runs at once up to its first real wait, so with an unusable address
    // onConnectedChange(false) is already called inside start().
    runLoop(QPointer<NtfyClient>(this), m_cancel);
}

void NtfyClient::stop()
{
    m_shouldRun = false;
    if (m_cancel) {
        // Moved out first, so that m_cancel is already empty while cancel() resumes the loop. A
        // cancelled loop returns without reporting, which is why the report below is made here.
        auto cancel = std::move(m_cancel);
        cancel->cancel();
    }
    reportConnected(false);
}

// Repeats are not filtered: false is sent after each failed attempt, even if no connection was
// ever made.
void NtfyClient::reportConnected(bool connected)
{
    if (onConnectedChange)
        onConnectedChange(connected);
}

QCoro::Task<> NtfyClient::runLoop(QPointer<NtfyClient> self, std::shared_ptr<Cancellation> cancel)
{
    const CountedLoop counted;
    try {
        // With the default timing, failures in a row wait 2, 4, 8, 16, 32, 60, 60 s. A normal end
        // waits 2 s and leaves backoff at 4 s, so a failure straight after it waits 4 s.
        std::chrono::milliseconds backoff = self->m_timing.firstBackoff;
        while (self && self->m_shouldRun && !cancel->isCancelled()) {
            std::chrono::milliseconds delay = self->m_timing.firstBackoff;
            try {
                co_await connectAndListen(self, cancel);
            } catch (const std::exception &) {
                delay = backoff;
            }
            if (!self || cancel->isCancelled())
                co_return;
            self->reportConnected(false);
            if (!self || !self->m_shouldRun || cancel->isCancelled())
                co_return;
            // The client may be deleted during the sleep, so what is needed is read beforehand and
            // the loop condition checks self again.
            const Clock *clock = self->m_clock;
            const auto maxBackoff = self->m_timing.maxBackoff;
            co_await clock->sleep(delay, cancel);
            backoff = std::min(delay * 2, maxBackoff);
        }
    } catch (...) {
        // a detached loop must not let anything escape
    }
}

// Returning means the stream ended normally or the client was stopped or deleted; an exception
// means a failure, which makes runLoop() use its backoff.
QCoro::Task<> NtfyClient::connectAndListen(QPointer<NtfyClient> self, std::shared_ptr<Cancellation> cancel)
{
    const auto url = self->buildURL();
    if (!url)
        throw NtfyError::invalidURL();
    QNetworkRequest request(*url);
    // When no data arrives for this long, Qt aborts the reply; it then ends with an error and
    // counts as a failure.
    request.setTransferTimeout(int(self->m_timing.inactivity.count()));
    // A redirect is not followed: its 3xx status fails the 200 to 299 check below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *raw = HttpSession::shared().manager()->get(request);
    raw->setReadBufferSize(readBufferBytes);
    // This may run inside the reply's own abort() (the reader resumes inside finished()): cutting all its
    // connections there would cut Qt's own one that closes the socket, so only the readers' are cut, by them.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) {
        r->abort();
        // Deletion is deferred because this may run inside one of the reply's own signals.
        r->deleteLater();
    });
    QPointer<QNetworkReply> guard(raw);
    const auto onCancel = QObject::connect(
        cancel.get(), &Cancellation::cancelled, raw,
        [guard] {
            if (guard)
                guard->abort();
        },
        Qt::DirectConnection);
    // Declared after `reply` and so destroyed before it: the cancel connection is cut before the
    // deleter aborts the reply.
    struct Disconnect
    {
        QMetaObject::Connection c;
        ~Disconnect() { QObject::disconnect(c); }
    } disconnectOnExit{onCancel};

    while (!reply->isFinished() && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        co_await replyEvent(raw, true);
    if (!self || cancel->isCancelled())
        co_return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The reply finished without any HTTP status, so the failure lies below HTTP, such as a
    // refused connection.
    if (!status.isValid())
        throw TransportError(reply->error(), reply->errorString());
    const int code = status.toInt();
    if (code < 200 || code > 299)
        throw NtfyError::badResponse(code);

    self->reportConnected(true);
    QByteArray buffer;     // a line's start, waiting for its newline: at most maxLineBytes
    bool skipping = false; // within a line past maxLineBytes, dropped up to its newline
    for (;;) {
        if (!self || !self->m_shouldRun || cancel->isCancelled())
            co_return;
        // One slice, and at most linesPerTurn of its lines, per turn.
        if (buffer.indexOf('\n') < 0) {
            QByteArray slice = reply->read(readPerTurn);
            if (skipping) {
                const qsizetype newline = slice.indexOf('\n');
                if (newline < 0)
                    slice.clear();
                else {
                    slice.remove(0, newline + 1);
                    skipping = false;
                }
            }
            buffer += slice;
        }
        int lines = 0;
        qsizetype newline;
        while (lines < linesPerTurn && (newline = buffer.indexOf('\n')) >= 0) {
            ++lines;
            // An overlong line whose newline is already here is dropped whole; one of exactly
            // 65536 bytes still passes. It counts towards linesPerTurn too.
            if (newline > maxLineBytes) {
                ++self->m_dropped;
                buffer.remove(0, newline + 1);
                continue;
            }
            const QByteArray line = buffer.left(newline);
            buffer.remove(0, newline + 1);
            self->handle(line);
            // handle() runs onMessage, which may stop or delete the client.
            if (!self || !self->m_shouldRun || cancel->isCancelled())
                co_return;
        }
        // A 150 KiB line read in full slices is held at 64 KiB, passes the limit at 128 KiB, and
        // is counted once and cleared; the rest is then skipped up to its newline.
        if (buffer.indexOf('\n') < 0 && buffer.size() > maxLineBytes) {
            ++self->m_dropped;
            buffer.clear();
            skipping = true;
        }
        self->m_mostBytesHeld = std::max(self->m_mostBytesHeld, buffer.size());
        self->m_mostLinesInATurn = std::max(self->m_mostLinesInATurn, lines);
        const bool more = buffer.indexOf('\n') >= 0 || reply->bytesAvailable() > 0;
        // The end counts only once everything is drained, since a finished reply can still hold
        // unread bytes. A last line without a newline is handled too, and a cut-off JSON object
        // fails to parse there.
        if (!more && reply->isFinished()) {
            if (!buffer.isEmpty() && !skipping && self->m_shouldRun)
                self->handle(buffer);
            if (self)
                self->reportDropped();
            if (reply->error() != QNetworkReply::NoError && !cancel->isCancelled())
                throw TransportError(reply->error(), reply->errorString());
            co_return;
        }
        if (more) {
            if (self->m_dropped > 0 && self->m_clock->now() >= self->m_droppedToldAt.addSecs(60))
                self->reportDropped();
            co_await nextTurn(cancel);
            continue;
        }
        self->reportDropped(); // the stream paused
        // Nothing has been awaited since bytesAvailable() gave 0, so the next readyRead is still
        // to come.
        co_await replyEvent(raw, false);
    }
}

void NtfyClient::reportDropped()
{
    if (m_dropped == 0)
        return;
    // Zeroed before the callback, so lines are not told twice if it leads back here.
    const int dropped = std::exchange(m_dropped, 0);
    m_droppedToldAt = m_clock->now();
    if (onLinesDropped)
        onLinesDropped(dropped);
}

// {"event":"message","message":"hi"} calls onMessage("hi"). Blank lines, broken JSON, other events
// and empty or non-string messages are ignored without an error, so one bad line does not end the
// stream.
void NtfyClient::handle(const QByteArray &line)
{
    const QByteArray trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed);
    if (!document.isObject())
        return;
    const QJsonObject object = document.object();
    const QJsonValue event = object.value(QStringLiteral("event"));
    if (!event.isString() || event.toString() != QLatin1String("message"))
        return;
    const QJsonValue message = object.value(QStringLiteral("message"));
    const QString text = message.isString() ? message.toString() : QString();
    if (!text.isEmpty() && onMessage)
        onMessage(text);
}
