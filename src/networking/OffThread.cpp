#include "networking/OffThread.h"

#include "networking/RequestBudget.h"
#include "platform/HttpSession.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace OffThread {

namespace {

// Where a finished reader's word is delivered: an object of the window's thread that is never deleted, so a
// pool thread can always post to it, whatever went meanwhile.
QObject &receiver()
{
    static QObject *object = new QObject();
    return *object;
}

#if defined(__GLIBC__)
// One malloc arena for the whole process. The allocator gives each thread that meets contention an arena of its
// own and keeps what a large parse freed in it; the pool's threads then each hold their own share, and memory
// after repeated large reads rises in steps with every thread that took one. Set as the library loads, before
// any thread but the first exists; each thread's own cache still spares most allocations the lock.
const bool oneArena = [] { return mallopt(M_ARENA_MAX, 1) == 1; }();
#endif

std::function<void()> &startObserver()
{
    static std::function<void()> observer;
    return observer;
}

} // namespace

bool readsHere(qsizetype bytes)
{
    return bytes < fromBytes || RequestBudget::shared().waitsEnded();
}

void start(std::shared_ptr<Job> job, std::function<void()> work, const CancellationPtr &done)
{
    receiver(); // made on this thread
    // A quit ends the wait at once; the result is then waited for there (awaitRun).
    QObject::connect(RequestBudget::shared().waitsEnd().get(), &Cancellation::cancelled, done.get(),
                     [end = done.get()] { end->cancel(); }, Qt::DirectConnection);
    QPointer<Cancellation> told(done.get());
    std::function<void()> observer = startObserver();
    QThreadPool::globalInstance()->start([job = std::move(job), work = std::move(work), told, observer]() mutable {
        if (observer)
            observer();
        work();
        {
            const QMutexLocker lock(&job->mutex);
            job->done = true;
        }
        job->finished.wakeAll();
        job.reset(); // the waiting side holds it for as long as it needs it
        QMetaObject::invokeMethod(
            &receiver(),
            [told] {
                if (told)
                    told->cancel();
            },
            Qt::QueuedConnection);
    });
}

bool awaitRun(Job &job)
{
    const QMutexLocker lock(&job.mutex);
    if (job.done)
        return true;
    // One bound for the whole quit: a reader waited for after others waits only for what is left of it.
    const RequestBudget &budget = RequestBudget::shared();
    const Clock &clock = budget.clock();
    const Clock::Instant deadline = budget.waitsEndedAt().value_or(clock.monotonic()) + std::chrono::milliseconds(quitBoundMs);
    while (!job.done) {
        const std::chrono::milliseconds left = Clock::until(clock.monotonic(), deadline);
        if (left.count() <= 0)
            break;
        job.finished.wait(&job.mutex, QDeadlineTimer(clock.realTimeFor(left).count()));
    }
    return job.done;
}

void trimAfterRead(qsizetype bytes)
{
#if defined(__GLIBC__)
    Q_UNUSED(oneArena);
    // The parse of a large answer leaves its pages free in this thread's arena; give them back.
    if (bytes >= trimFromBytes)
        malloc_trim(0);
#else
    Q_UNUSED(bytes);
#endif
}

void throwUnfinished()
{
    // The answer came, but what it says could not be taken before the app quit.
    throw TransportError(QNetworkReply::OperationCanceledError, QString::fromLatin1(HttpSession::cancelledText),
                         false, true);
}

void setStartObserverForTesting(std::function<void()> observer)
{
    startObserver() = std::move(observer);
}

} // namespace OffThread
