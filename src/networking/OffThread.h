#pragma once

#include "models/JsonDecoder.h"
#include "networking/APIError.h"
#include "networking/ListingNotes.h"
#include "platform/Cancellation.h"

#include <QByteArray>
#include <QMutex>
#include <QWaitCondition>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// Answers are parsed and decoded on a pool thread, so that a large one (a zone of 13,000 records is tens of
// MiB) never holds the window: the coroutine waits, and the window's thread only takes the result.
//
// A reader runs on another thread: it may use its arguments and nothing else (no static that changes, no
// object of the window's). Small answers, and every answer once the app quits, are read where they are.
// At quit (RequestBudget::endWaits) the waiting coroutine resumes inside the quit, as every wait does, and
// takes the reader's result once it is there (at most quitBound later); the thread holds nothing of the
// coroutine's, so a reader that outlives it touches nothing freed.
namespace OffThread {

// Answers of fewer bytes are read on the calling thread: their parse costs less than the hop.
inline constexpr qsizetype fromBytes = 64 * 1024;
// How long a quit waits for the readers still running, all of them together (counted on RequestBudget's clock
// from RequestBudget::endWaits).
inline constexpr int quitBoundMs = 10'000;
// A read of at least this many bytes gives the memory its parse took back to the system once it is over: the
// allocator would otherwise keep it in the pool thread's arena for good.
inline constexpr qsizetype trimFromBytes = 4 * 1024 * 1024;

struct Job
{
    QMutex mutex;
    QWaitCondition finished;
    bool done = false;
    std::exception_ptr error;
};

template <typename R>
struct Result : Job
{
    std::optional<R> value;
};

// Runs `work` on a pool thread; `done` is cancelled on the calling thread once it has run (or at quit).
void start(std::shared_ptr<Job> job, std::function<void()> work, const CancellationPtr &done);
// After `done` ended: whether the work has run (waiting for it at quit until quitBoundMs after the quit began,
// a bound all readers share).
bool awaitRun(Job &job);
// The error a quit gives a read whose reader did not end within quitBoundMs.
[[noreturn]] void throwUnfinished();
bool readsHere(qsizetype bytes);
// On the reading thread, once a read of `bytes` is over: gives the allocator's free memory back after a large one.
void trimAfterRead(qsizetype bytes);

// Tests: called on the reading thread as each reader starts (null: nothing is).
void setStartObserverForTesting(std::function<void()> observer);

} // namespace OffThread

// `read(body)` on a pool thread for a large body, awaited; its value or its exception, here.
template <typename R>
QCoro::Task<R> readOffThread(QByteArray body, std::function<R(const QByteArray &)> read)
{
    if (OffThread::readsHere(body.size()))
        co_return read(body);
    auto job = std::make_shared<OffThread::Result<R>>();
    const CancellationPtr done = Cancellation::make();
    std::function<void()> work = [result = job.get(), body, read] {
        try {
            result->value.emplace(read(body));
        } catch (...) {
            result->error = std::current_exception();
        }
        OffThread::trimAfterRead(body.size());
    };
    OffThread::start(job, std::move(work), done);
    co_await Ended(done);
    if (!OffThread::awaitRun(*job))
        OffThread::throwUnfinished();
    if (job->error)
        std::rethrow_exception(job->error);
    co_return std::move(*job->value);
}

// decodeJson<T>(body), off the window's thread for a large body.
template <typename T>
QCoro::Task<T> decodeOffThread(QByteArray body)
{
    return readOffThread<T>(std::move(body), [](const QByteArray &bytes) { return decodeJson<T>(bytes); });
}

// A listing's answer decoded as T, and how many of its items were left out for a name past its limit.
template <typename T>
struct Listed
{
    T value;
    int leftOut = 0;
    qsizetype beyondPage = 0; // items past pageItems, not kept
};

// decodeListing<T>(body) the same way: at most `pageItems` items kept (the page asked for; negative: all).
// Items it left out are said through ListingNotes, back on the caller's thread.
template <typename T>
QCoro::Task<Listed<T>> decodeListingOffThread(QByteArray body, qsizetype pageItems)
{
    const auto read = [pageItems](const QByteArray &bytes) {
        ListingRead listing{pageItems, 0};
        T value = decodeListing<T>(bytes, listing);
        return Listed<T>{std::move(value), listing.leftOut, listing.beyondPage};
    };
    Listed<T> listed = co_await readOffThread<Listed<T>>(std::move(body), read);
    ListingNotes::leftOut(listed.leftOut);
    co_return listed;
}

// decodeChangeAnswer<T>(body) the same way: a change's 2xx answer that does not read is ChangeAnswerUnreadable.
template <typename T>
QCoro::Task<T> decodeChangeAnswerOffThread(QByteArray body)
{
    return readOffThread<T>(std::move(body), [](const QByteArray &bytes) { return decodeChangeAnswer<T>(bytes); });
}
