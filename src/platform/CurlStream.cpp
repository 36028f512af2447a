// One transfer's state as two threads share it: the worker in curl's callbacks, this thread in its wakes.
// It stays in one file, longer than most, because the rules of its one lock (what each side may change,
// when it wakes the other, what counts against the cap) hold only read together.

#include "platform/CurlStream.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QMetaObject>
#include <QObject>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <unistd.h>

namespace {

// The body reaches the main thread in pieces of at least this size (or the transfer's end): one wake, one
// sink call and one lock per piece, however small curl's reads are (over HTTP/2 about 16 KiB).
constexpr qsizetype pieceSize = 256 * 1024;
// The most curl hands the write callback at once (its CURLOPT_BUFFERSIZE).
constexpr qsizetype curlReadSize = 64 * 1024;
// A piece being filled always fits beside an empty queue: the worker never waits for room it cannot get.
static_assert(pieceSize + curlReadSize <= CurlStream::heldCap);
constexpr qsizetype maxErrorBody = 1024 * 1024;

std::atomic<qint64> &peak()
{
    static std::atomic<qint64> value{0};
    return value;
}

void notePeak(qint64 held)
{
    qint64 seen = peak().load();
    while (held > seen && !peak().compare_exchange_weak(seen, held)) {
    }
}

// libcurl's start reads one setting of its own: SSLKEYLOGFILE, a file it would append the TLS secrets of every
// session to, those that carry the token included. An empty value opens nothing; the value is replaced in place
// (not removed and added again), so that another thread reading the environment meanwhile stays safe.
void startCurl()
{
    const QByteArray keyLog = qgetenv("SSLKEYLOGFILE");
    if (!keyLog.isEmpty())
        qputenv("SSLKEYLOGFILE", QByteArrayLiteral(""));
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (!keyLog.isEmpty())
        qputenv("SSLKEYLOGFILE", keyLog);
}

// Where the workers' wakes are delivered: an object of the thread that starts transfers, kept for good
// (a wake may still be queued when its transfer is gone; it then finds nothing and does nothing).
QObject *wakeTarget()
{
    static QObject *target = [] {
        startCurl();
        return new QObject();
    }();
    return target;
}

} // namespace

struct CurlStream::State
{
    Setup setup;
    Sink sink;
    std::function<void()> finished;
    std::weak_ptr<State> self;

    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by the mutex.
    std::deque<QByteArray> down;      // whole pieces handed over, not yet taken by the main thread
    std::vector<QByteArray> spare;    // pieces the sink is done with, emptied, for the worker to fill again
    qint64 workerNeeds = 0;           // while the worker waits for room: the bytes it holds and must add
    // Changed under the mutex; the worker also reads it without: it only shrinks meanwhile, so what the
    // worker reads is never below the truth. Counts pieces in `down` and the one with the sink.
    std::atomic<qint64> downHeld{0};
    std::deque<QByteArray> up;
    std::vector<QByteArray> upSpare;  // pieces the worker has sent, emptied, for this thread to fill again
    qsizetype upOffset = 0;
    std::atomic<qint64> upHeld{0};
    bool upEnd = false;
    bool wakePending = false;
    bool done = false;
    bool stop = false;
    std::atomic<bool> stopping{false}; // stop, readable without the lock (curl's progress callback)
    std::atomic<bool> wentOut{false};  // curl's pre-transfer time has come: the request began to go out
    bool connectLimited = false;       // the connect limit is tighter than the inactivity limit

    // This thread only.
    bool abandoned = false;
    bool refused = false;
    bool reported = false;
    bool uploadFailed = false;
    QString uploadError;
    qint64 uploadRead = 0;

    // The worker only, until done.
    qint64 fileRead = 0;   // of an upload the worker reads itself
    bool fileFailed = false;
    QString fileError;
    QByteArray filling; // the piece being filled, outside the lock: the copy is most of the worker's work
    int pendingStatus = 0;
    int bodyStatus = 0;
    QList<QPair<QByteArray, QByteArray>> pendingHeaders;
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray errorBody;
    qint64 bodyBytes = 0;
    bool sinkStalled = false;
    CURLcode code = CURLE_OK;
    char errorText[CURL_ERROR_SIZE] = {};

    CURL *easy = nullptr;
    CURLM *multi = nullptr;
    curl_slist *headerList = nullptr;
    std::thread worker;

    ~State()
    {
        if (multi && easy)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
        curl_slist_free_all(headerList);
    }

    // With the mutex held.
    void postWake()
    {
        if (wakePending)
            return;
        wakePending = true;
        QMetaObject::invokeMethod(
            wakeTarget(),
            [weak = self] {
                if (const auto state = weak.lock())
                    state->onWake();
            },
            Qt::QueuedConnection);
    }

    void requestStop()
    {
        {
            std::lock_guard lock(mutex);
            stop = true;
            stopping = true;
        }
        changed.notify_all();
        curl_multi_wakeup(multi);
    }

    std::chrono::milliseconds waitBound() const
    {
        return setup.inactivity > std::chrono::milliseconds::zero() ? setup.inactivity : std::chrono::milliseconds(60000);
    }

    // Reads the upload into its queue up to the cap (on this thread: the device is this thread's).
    void feedUpload()
    {
        if (!setup.upload || setup.uploadFile >= 0 || uploadFailed)
            return;
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (upEnd || upHeld >= heldCap)
                    break;
            }
            // Within the cap too: only the worker lowers upHeld meanwhile, so the room read here is never more.
            const qint64 want = std::min<qint64>({pieceSize, heldCap - upHeld, setup.uploadSize - uploadRead});
            if (want <= 0) {
                {
                    std::lock_guard lock(mutex);
                    upEnd = true;
                }
                changed.notify_all();
                break;
            }
            // A buffer the worker is done with, when there is one: no piece is allocated afresh after the first few.
            QByteArray piece;
            {
                std::lock_guard lock(mutex);
                if (!upSpare.empty()) {
                    piece = std::move(upSpare.back());
                    upSpare.pop_back();
                }
            }
            if (piece.capacity() < pieceSize)
                piece.reserve(pieceSize);
            piece.resize(qsizetype(want));
            const qint64 n = setup.upload->read(piece.data(), want);
            if (n <= 0) {
                // Its end came before the size it had when the upload began, or the read failed.
                uploadFailed = true;
                uploadError = n == 0 ? QStringLiteral("The file changed while it was uploaded")
                                     : setup.upload->errorString();
                requestStop();
                break;
            }
            piece.resize(qsizetype(n));
            uploadRead += n;
            if (setup.uploadRead)
                setup.uploadRead(piece);
            {
                std::lock_guard lock(mutex);
                up.push_back(std::move(piece));
                upHeld += n;
                notePeak(downHeld + upHeld);
            }
            changed.notify_all();
        }
    }

    void onWake()
    {
        // Every piece handed over so far (at most the cap), in one go: pieces that come meanwhile post the
        // next wake.
        std::deque<QByteArray> pieces;
        bool end = false;
        {
            std::lock_guard lock(mutex);
            wakePending = false;
            pieces.swap(down);
            end = done;
        }
        if (abandoned)
            return;
        feedUpload();
        for (QByteArray &piece : pieces) {
            if (!refused && sink && !sink(piece)) {
                refused = true;
                requestStop();
            }
            if (abandoned)
                return;
            release(piece);
        }
        if (end && !reported) {
            reported = true;
            finished(); // may end the transfer's owner: the last thing done here
        }
    }

    // The sink is done with a piece: its room goes back to the worker, and so does its buffer unless the
    // sink kept a reference to it. The worker is woken only when it waits and now has the room it needs.
    void release(QByteArray &piece)
    {
        bool wake = false;
        {
            std::lock_guard lock(mutex);
            downHeld -= piece.size();
            if (piece.isDetached()) {
                piece.resize(0); // keeps its capacity
                spare.push_back(std::move(piece));
            }
            wake = workerNeeds > 0 && (downHeld == 0 || downHeld + workerNeeds <= heldCap);
        }
        if (wake)
            changed.notify_all();
    }

    // Worker: hands the piece being filled to the main thread, with a wake unless one is pending.
    // With the mutex held.
    void handOver()
    {
        if (filling.isEmpty())
            return;
        downHeld += filling.size();
        down.push_back(std::move(filling));
        filling = QByteArray();
        if (!spare.empty()) {
            filling = std::move(spare.back());
            spare.pop_back();
        }
        postWake();
    }

    // Worker: waits until `n` more bytes fit beside what the main thread holds, or the transfer stops.
    bool waitForRoom(qint64 n)
    {
        std::unique_lock lock(mutex);
        workerNeeds = filling.size() + n;
        const bool room = changed.wait_for(lock, waitBound(), [this] {
            return stop || downHeld == 0 || downHeld + workerNeeds <= heldCap;
        });
        workerNeeds = 0;
        if (stop)
            return false;
        if (!room)
            sinkStalled = true;
        return room;
    }

    void run()
    {
        int running = 1;
        CURLMcode mc = CURLM_OK;
        while (!stopping) {
            mc = curl_multi_perform(multi, &running);
            if (mc != CURLM_OK || running == 0)
                break;
            mc = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
            if (mc != CURLM_OK)
                break;
        }
        CURLcode result = CURLE_ABORTED_BY_CALLBACK;
        bool ended = false;
        int left = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                ended = true;
            }
        }
        if (!ended && mc != CURLM_OK && !stopping) {
            result = CURLE_RECV_ERROR;
            std::strncpy(errorText, curl_multi_strerror(mc), sizeof errorText - 1);
        }
        std::lock_guard lock(mutex);
        code = result;
        handOver(); // the last piece, whatever its size
        done = true;
        postWake();
    }

    static size_t onHeader(char *data, size_t size, size_t count, void *context)
    {
        auto *s = static_cast<State *>(context);
        const size_t n = size * count;
        const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
        if (line.startsWith("HTTP/")) {
            s->pendingHeaders.clear();
            s->pendingStatus = line.split(' ').value(1).toInt();
        } else if (line.isEmpty()) {
            // An interim answer (100 Continue) is followed by the real one.
            if (s->pendingStatus >= 200) {
                s->bodyStatus = s->pendingStatus;
                std::lock_guard lock(s->mutex);
                s->status = s->pendingStatus;
                s->headers = s->pendingHeaders;
            }
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            s->pendingHeaders.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        return n;
    }

    static size_t onBody(char *data, size_t size, size_t count, void *context)
    {
        auto *s = static_cast<State *>(context);
        const qint64 n = qint64(size * count);
        s->bodyBytes += n;
        if (s->bodyStatus < 200 || s->bodyStatus > 299) {
            if (s->errorBody.size() < maxErrorBody)
                s->errorBody.append(data, qsizetype(std::min<qint64>(n, maxErrorBody - s->errorBody.size())));
            return size_t(n);
        }
        if (s->stopping)
            return CURL_WRITEFUNC_ERROR;
        // The cap is a bound by construction: a read joins the piece being filled only while that piece, the
        // read and every piece the main thread holds fit in it together. Until they do, this callback does
        // not return, so curl reads nothing more from the socket (with nothing held, a piece and one read
        // always fit: see pieceSize).
        if (s->downHeld + s->filling.size() + n > heldCap && !s->waitForRoom(n))
            return CURL_WRITEFUNC_ERROR;
        if (s->filling.capacity() == 0)
            s->filling.reserve(pieceSize + curlReadSize);
        s->filling.append(data, qsizetype(n));
        notePeak(s->downHeld + s->filling.size() + s->upHeld);
        if (s->filling.size() >= pieceSize) {
            std::lock_guard lock(s->mutex);
            s->handOver();
        }
        return size_t(n);
    }

    static size_t onUploadRead(char *buffer, size_t size, size_t count, void *context)
    {
        auto *s = static_cast<State *>(context);
        const qint64 room = qint64(size * count);
        if (s->setup.uploadFile >= 0)
            return s->readFile(buffer, room);
        std::unique_lock lock(s->mutex);
        const bool ready = s->changed.wait_for(lock, s->waitBound(),
                                               [s] { return s->stop || !s->up.empty() || s->upEnd; });
        if (s->stop)
            return CURL_READFUNC_ABORT;
        if (!ready) {
            s->sinkStalled = true;
            return CURL_READFUNC_ABORT;
        }
        if (s->up.empty())
            return 0;
        QByteArray &front = s->up.front();
        const qint64 n = std::min<qint64>(room, front.size() - s->upOffset);
        std::memcpy(buffer, front.constData() + s->upOffset, size_t(n));
        s->upOffset += qsizetype(n);
        if (s->upOffset == front.size()) {
            // Its buffer goes back to be filled again, unless the tap kept a reference to it.
            if (front.isDetached()) {
                front.resize(0); // keeps its capacity
                s->upSpare.push_back(std::move(front));
            }
            s->up.pop_front();
            s->upOffset = 0;
        }
        s->upHeld -= n;
        if (!s->upEnd && s->upHeld <= heldCap / 2)
            s->postWake();
        return size_t(n);
    }

    // Worker: the next bytes of an upload from a file, read straight into curl's buffer: no copy of ours, and
    // nothing held beside curl's own buffer.
    size_t readFile(char *buffer, qint64 room)
    {
        if (stopping)
            return CURL_READFUNC_ABORT;
        const qint64 want = std::min(room, setup.uploadSize - fileRead);
        if (want <= 0)
            return 0;
        ssize_t n = 0;
        do {
            n = ::pread(setup.uploadFile, buffer, size_t(want), off_t(setup.uploadOffset + fileRead));
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            // Its end came before the size it had when the upload began, or the read failed.
            fileFailed = true;
            fileError = n == 0 ? QStringLiteral("The file changed while it was uploaded") : qt_error_string(errno);
            return CURL_READFUNC_ABORT;
        }
        fileRead += n;
        if (setup.uploadRead)
            setup.uploadRead(QByteArray::fromRawData(buffer, qsizetype(n)));
        return size_t(n);
    }

    static int onProgress(void *context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto *s = static_cast<State *>(context);
        if (!s->wentOut.load()) {
            curl_off_t pretransfer = 0;
            if (curl_easy_getinfo(s->easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) == CURLE_OK && pretransfer > 0)
                s->wentOut = true;
        }
        return s->stopping ? 1 : 0;
    }
};

CurlStream::CurlStream(Setup setup, Sink sink, std::function<void()> finished) : m_state(std::make_shared<State>())
{
    State &s = *m_state;
    wakeTarget();
    s.self = m_state;
    s.setup = std::move(setup);
    s.sink = std::move(sink);
    s.finished = std::move(finished);
    s.easy = curl_easy_init();
    s.multi = curl_multi_init();
    CURL *e = s.easy;

    curl_easy_setopt(e, CURLOPT_URL, s.setup.url.toEncoded().constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is the answer: following it would take the request's token to another host.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 64L * 1024);
    curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, 64L * 1024);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, s.errorText);
    // The proxy Qt would use, or none: curl reads no settings of its own.
    curl_easy_setopt(e, CURLOPT_PROXY, s.setup.proxy.constData());
    curl_easy_setopt(e, CURLOPT_NOPROXY, "");
    // Through a proxy the status is the server's: the proxy's own answer to CONNECT ("200 Connection
    // established") never reaches the header callback.
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!s.setup.proxyUserPassword.isEmpty())
        curl_easy_setopt(e, CURLOPT_PROXYUSERPWD, s.setup.proxyUserPassword.constData());
    // The request's User-Agent goes to the proxy's CONNECT too, as Qt's road sends one there.
    for (const auto &[name, value] : std::as_const(s.setup.headers))
        if (name.compare("User-Agent", Qt::CaseInsensitive) == 0)
            curl_easy_setopt(e, CURLOPT_USERAGENT, value.constData());
    if (!s.setup.extraCaPem.isEmpty()) {
        curl_blob blob{s.setup.extraCaPem.data(), size_t(s.setup.extraCaPem.size()), CURL_BLOB_COPY};
        curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
    }
    // Silence for this long ends the transfer (a stalled sink is checked by the worker's own waits).
    const long inactivitySeconds = long((s.setup.inactivity.count() + 999) / 1000);
    // The connect phase (the proxy's CONNECT and the TLS handshake included) has its own limit.
    auto connectLimit = s.setup.inactivity;
    if (s.setup.connectLimit.count() > 0 && (connectLimit.count() <= 0 || s.setup.connectLimit < connectLimit)) {
        connectLimit = s.setup.connectLimit;
        s.connectLimited = true;
    }
    if (connectLimit.count() > 0)
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(connectLimit.count()));
    if (inactivitySeconds > 0) {
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, inactivitySeconds);
    }

    const QByteArray method = s.setup.method.toUpper();
    bool hasContentType = false;
    for (const auto &[name, value] : std::as_const(s.setup.headers)) {
        const QByteArray lower = name.toLower();
        if (lower == "content-length" || lower == "host" || lower == "transfer-encoding" || lower == "expect")
            continue;
        hasContentType = hasContentType || lower == "content-type";
        s.headerList = curl_slist_append(s.headerList, (name + ": " + value).constData());
    }
    s.headerList = curl_slist_append(s.headerList, "Expect:");
    if (s.setup.upload) {
        curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, curl_off_t(s.setup.uploadSize));
        curl_easy_setopt(e, CURLOPT_READFUNCTION, &State::onUploadRead);
        curl_easy_setopt(e, CURLOPT_READDATA, &s);
        if (method != "PUT")
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.constData());
    } else if (s.setup.sendsBody) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, 0L);
        if (!hasContentType)
            s.headerList = curl_slist_append(s.headerList, "Content-Type:");
        if (method != "POST")
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.constData());
    } else if (method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.constData());
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, s.headerList);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &State::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &s);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &State::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &s);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &State::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &s);
    curl_multi_add_handle(s.multi, e);

    s.feedUpload();
    s.worker = std::thread([state = m_state.get()] { state->run(); });
}

CurlStream::~CurlStream()
{
    abort();
}

void CurlStream::abort()
{
    State &s = *m_state;
    s.abandoned = true;
    if (!s.worker.joinable())
        return;
    s.requestStop();
    s.worker.join();
}

bool CurlStream::requestWentOut() const
{
    const State &s = *m_state;
    curl_off_t pretransfer = 0;
    if (!s.worker.joinable() && s.easy &&
        curl_easy_getinfo(s.easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) == CURLE_OK)
        return pretransfer > 0;
    return s.wentOut.load();
}

CurlStream::Result CurlStream::result() const
{
    State &s = *m_state;
    std::lock_guard lock(s.mutex);
    Result r;
    r.status = s.status;
    r.headers = s.headers;
    r.errorBody = s.errorBody;
    // Ended from outside before the sink had every chunk, or by the sink itself.
    if (!s.done || !s.reported || s.refused) {
        r.failure = Failure::cancelled;
        return r;
    }
    const auto text = [&s](CURLcode code) {
        return QString::fromUtf8(s.errorText[0] ? s.errorText : curl_easy_strerror(code));
    };
    // The worker has ended: the handle is this thread's to read.
    curl_off_t pretransfer = 0;
    if (s.code != CURLE_OK && curl_easy_getinfo(s.easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) == CURLE_OK)
        r.requestWentOut = pretransfer > 0;
    if (s.code != CURLE_OK && !s.setup.proxy.isEmpty() && !r.requestWentOut) {
        // The proxy's own answer to CONNECT: the tunnel was not opened.
        long connectCode = 0;
        curl_easy_getinfo(s.easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
        if (s.code == CURLE_COULDNT_CONNECT || (connectCode != 0 && (connectCode < 200 || connectCode > 299))) {
            r.failure = Failure::proxyRefused;
            r.proxyStatus = s.code == CURLE_COULDNT_CONNECT ? 0 : int(connectCode);
            return r;
        }
        // No answer to CONNECT at all: the proxy closed the tunnel before it opened, and nothing went through.
        const bool closedBeforeAnswer = s.code == CURLE_RECV_ERROR || s.code == CURLE_SEND_ERROR ||
                                        s.code == CURLE_GOT_NOTHING || s.code == CURLE_WEIRD_SERVER_REPLY ||
                                        s.code == CURLE_PARTIAL_FILE || s.code == CURLE_PROXY;
        if (connectCode == 0 && closedBeforeAnswer) {
            r.failure = Failure::proxyRefused;
            r.proxyStatus = proxyClosedUnanswered;
            return r;
        }
    }
    switch (s.code) {
    case CURLE_OK: {
        // A body that ended short of its announced length is as cut as a reset one.
        bool lengthKnown = false;
        const qint64 announced = [&] {
            for (const auto &[name, value] : std::as_const(s.headers))
                if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                    return value.toLongLong(&lengthKnown);
            return qint64(-1);
        }();
        const bool noBody = s.setup.method.toUpper() == "HEAD" || s.status == 204 || s.status == 304;
        if (lengthKnown && !noBody && announced != s.bodyBytes) {
            r.failure = Failure::closed;
            r.text = QStringLiteral("Connection closed");
        }
        return r;
    }
    case CURLE_OPERATION_TIMEDOUT:
        // Before the request began to go out only the connect phase's limit runs.
        r.failure = !r.requestWentOut && s.connectLimited ? Failure::connectStalled : Failure::timedOut;
        return r;
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
        if (s.uploadFailed || s.fileFailed) {
            r.failure = Failure::uploadUnreadable;
            r.text = s.uploadFailed ? s.uploadError : s.fileError;
        } else {
            r.failure = s.sinkStalled ? Failure::timedOut : Failure::cancelled;
        }
        return r;
    case CURLE_COULDNT_CONNECT:
        r.failure = Failure::refused;
        r.text = QStringLiteral("Connection refused");
        return r;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        r.failure = Failure::hostNotFound;
        r.text = text(s.code);
        return r;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        r.failure = Failure::tls;
        r.text = text(s.code);
        return r;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_WEIRD_SERVER_REPLY:
        r.failure = Failure::closed;
        r.text = QStringLiteral("Connection closed");
        return r;
    default:
        r.failure = Failure::other;
        r.text = text(s.code);
        return r;
    }
}

qint64 CurlStream::heldPeak()
{
    return peak().load();
}

void CurlStream::resetHeldPeak()
{
    peak() = 0;
}
