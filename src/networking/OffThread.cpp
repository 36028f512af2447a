#include "networking/OffThread.h"

#include "networking/RequestBudget.h"
#include "platform/HttpSession.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QThreadPool>

namespace OffThread {

namespace {

// Where a finished reader's word is delivered: an object of the window's thread that is never deleted, so a
// pool thread can always post to it, whatever went meanwhile.
QObject &receiver()
{
    static QObject *object = new QObject();
    return *object;
}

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
    const QDeadlineTimer bound(quitBoundMs);
    while (!job.done) {
        if (!job.finished.wait(&job.mutex, bound))
            break;
    }
    return job.done;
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
