#include "platform/AnswerBody.h"

#include <QMetaObject>
#include <QMutex>
#include <QNetworkReply>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <deque>
#include <utility>
#include <vector>

namespace {

// Where the pool thread's wakes are delivered: an object of the window's thread that is never deleted, so a wake
// can always be posted, whatever went meanwhile (a wake for a body that is gone finds nothing and does nothing).
QObject &wakeTarget()
{
    static QObject *object = new QObject();
    return *object;
}

AnswerBody::Observer &observer()
{
    static AnswerBody::Observer value;
    return value;
}

} // namespace

struct AnswerBody::Slice
{
    std::unique_ptr<char[]> data;
    qsizetype size = 0;
};

// Shared by the window's thread and the pool thread, under `mutex`. The fields after `observer` are the pool
// task's alone (one task runs at a time for a body), but for `gzip` and `reserve`, set before its first slice.
struct AnswerBody::Work
{
    QMutex mutex;
    std::deque<Slice> waiting;                  // taken, not yet put together
    std::vector<std::unique_ptr<char[]>> spent; // put together: their buffers go back
    bool running = false;                       // a pool task drains `waiting`
    bool last = false;                          // nothing comes after what waits
    bool wakePosted = false;
    bool pastBound = false;
    bool finished = false; // `result` is set
    Inflated result;
    std::atomic<bool> dropped{false};
    std::weak_ptr<AnswerBody> owner; // set once before any task, locked on the window's thread only
    Observer observer;

    qint64 limit = 0;
    int ratio = 0;
    bool gzip = false;
    qint64 reserve = 0;
    std::unique_ptr<GzipInflater> inflater;
    QByteArray plain;
};

std::shared_ptr<AnswerBody> AnswerBody::make(QNetworkReply *reply, qint64 limit, int ratio, bool inflate,
                                             std::function<void()> pastBound)
{
    std::shared_ptr<AnswerBody> body(new AnswerBody(reply, limit, ratio, inflate, std::move(pastBound)));
    body->m_work->owner = body;
    return body;
}

AnswerBody::AnswerBody(QNetworkReply *reply, qint64 limit, int ratio, bool inflate, std::function<void()> pastBound)
    : m_reply(reply), m_inflate(inflate), m_pastBound(std::move(pastBound)), m_work(std::make_shared<Work>())
{
    m_work->limit = limit;
    m_work->ratio = ratio;
    m_work->observer = observer();
    wakeTarget(); // made on this thread
}

AnswerBody::~AnswerBody()
{
    // A task still running stops at its next slice; what it holds goes with the last of it.
    m_work->dropped = true;
}

void AnswerBody::setObserverForTesting(Observer value)
{
    observer() = std::move(value);
}

void AnswerBody::postWake(const std::shared_ptr<Work> &work)
{
    QMetaObject::invokeMethod(
        &wakeTarget(),
        [owner = work->owner] {
            if (const std::shared_ptr<AnswerBody> body = owner.lock())
                body->onWake();
        },
        Qt::QueuedConnection);
}

void AnswerBody::run(const std::shared_ptr<Work> &work)
{
    for (;;) {
        Slice slice;
        {
            const QMutexLocker lock(&work->mutex);
            if (work->dropped || (work->waiting.empty() && (!work->last || work->finished))) {
                work->running = false;
                return;
            }
            if (!work->waiting.empty()) {
                slice = std::move(work->waiting.front());
                work->waiting.pop_front();
            }
        }
        if (!slice.data) {
            // Every slice is in: the body is whole, or why not.
            Inflated result;
            if (work->pastBound)
                result.kind = Inflated::Kind::tooLarge;
            else if (work->gzip && work->inflater)
                result = work->inflater->finish();
            else if (!work->gzip)
                result.body = std::exchange(work->plain, QByteArray());
            work->inflater.reset();
            work->plain = QByteArray();
            {
                const QMutexLocker lock(&work->mutex);
                work->result = std::move(result);
                work->finished = true;
                work->running = false;
                work->wakePosted = true;
            }
            postWake(work);
            return;
        }

        bool newlyPast = false;
        if (!work->pastBound && work->gzip) {
            if (!work->inflater)
                work->inflater = std::make_unique<GzipInflater>(work->limit, work->ratio);
            const bool going = work->inflater->going();
            work->inflater->add(slice.data.get(), slice.size);
            if (going && work->observer)
                work->observer(Step::inflated, slice.size);
            newlyPast = work->inflater->tooLarge();
        } else if (!work->pastBound) {
            if (work->plain.size() + slice.size > work->limit) {
                newlyPast = true;
                work->plain = QByteArray();
            } else {
                if (work->plain.isEmpty() && work->reserve > 0)
                    work->plain.reserve(qsizetype(work->reserve));
                work->plain.append(slice.data.get(), slice.size);
                if (work->observer)
                    work->observer(Step::appended, slice.size);
            }
        }
        bool wake = false;
        {
            const QMutexLocker lock(&work->mutex);
            work->spent.push_back(std::move(slice.data));
            work->pastBound = work->pastBound || newlyPast;
            wake = !work->wakePosted;
            work->wakePosted = true;
        }
        if (wake)
            postWake(work);
    }
}

void AnswerBody::handOver(Slice slice, bool last)
{
    bool start = false;
    {
        const QMutexLocker lock(&m_work->mutex);
        if (slice.data)
            m_work->waiting.push_back(std::move(slice));
        m_work->last = m_work->last || last;
        start = !m_work->running;
        m_work->running = true;
    }
    if (start)
        QThreadPool::globalInstance()->start([work = m_work] { run(work); });
}

void AnswerBody::take()
{
    if (!m_reply || !m_reply->isOpen() || m_tooLarge || m_endHandedOver)
        return;
    if (!m_started) {
        m_started = true;
        // Known once the first bytes are: the headers come before them.
        const bool gzip =
            m_inflate && m_reply->rawHeader("Content-Encoding").trimmed().compare("gzip", Qt::CaseInsensitive) == 0;
        bool announced = false;
        const qint64 length = m_reply->rawHeader("Content-Length").trimmed().toLongLong(&announced);
        const QMutexLocker lock(&m_work->mutex);
        m_work->gzip = gzip;
        if (!gzip && announced && length > 0 && length <= m_work->limit)
            m_work->reserve = length;
    }
    while (m_inFlight < slicesInFlight) {
        const qint64 available = m_reply->bytesAvailable();
        if (available <= 0)
            break;
        std::unique_ptr<char[]> buffer;
        if (m_free.empty()) {
            buffer = std::make_unique_for_overwrite<char[]>(size_t(sliceBytes));
        } else {
            buffer = std::move(m_free.back());
            m_free.pop_back();
        }
        const qint64 n = m_reply->read(buffer.get(), std::min<qint64>(available, sliceBytes));
        if (n <= 0) {
            m_free.push_back(std::move(buffer));
            break;
        }
        m_taken += n;
        ++m_inFlight;
        if (const Observer &heard = m_work->observer)
            heard(Step::taken, qsizetype(n));
        handOver({std::move(buffer), qsizetype(n)}, false);
    }
    if (m_ending && m_reply->bytesAvailable() <= 0) {
        m_endHandedOver = true;
        handOver({}, true);
    }
}

void AnswerBody::end(CancellationPtr done)
{
    m_done = std::move(done);
    m_ending = true;
    if (m_tooLarge)
        endWait();
    else
        take();
}

void AnswerBody::onWake()
{
    std::vector<std::unique_ptr<char[]>> back;
    bool finished = false;
    bool pastBound = false;
    {
        const QMutexLocker lock(&m_work->mutex);
        back.swap(m_work->spent);
        m_work->wakePosted = false;
        finished = m_work->finished;
        pastBound = m_work->pastBound;
    }
    m_inFlight -= int(back.size());
    for (auto &buffer : back)
        m_free.push_back(std::move(buffer));
    if (pastBound && !m_tooLarge) {
        m_tooLarge = true;
        if (m_pastBound)
            m_pastBound(); // may end the reply, and resume its send inside
    }
    if (finished || m_tooLarge) {
        endWait();
        return;
    }
    take();
}

void AnswerBody::endWait()
{
    if (!m_done || m_ready)
        return;
    m_ready = true;
    const CancellationPtr done = m_done;
    done->cancel(); // resumes the send inside
}

Inflated AnswerBody::result()
{
    if (m_tooLarge)
        return {Inflated::Kind::tooLarge, {}};
    const QMutexLocker lock(&m_work->mutex);
    return std::move(m_work->result);
}
