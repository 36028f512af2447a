#pragma once

#include "platform/Cancellation.h"
#include "platform/GzipInflater.h"

#include <QByteArray>
#include <QPointer>

#include <functional>
#include <memory>

class QNetworkReply;

// The body of one answer read whole (HttpSession::send). The window's thread only takes it from the reply, in
// slices of at most sliceBytes into buffers that are used again, with at most slicesInFlight slices handed over
// and not yet put together; a pool thread puts them together, appending them or inflating them as gzip
// (GzipInflater, bounded as it inflates). So the window's thread never copies, inflates or holds the whole answer,
// and takes at most slicesInFlight slices before the pool thread gives a buffer back. The pool thread holds
// nothing but the shared state of its own body: one that is dropped stops at its next slice.
class AnswerBody : public std::enable_shared_from_this<AnswerBody>
{
public:
    static constexpr qsizetype sliceBytes = 256 * 1024;
    static constexpr int slicesInFlight = 4;

    // `inflate`: a body labelled gzip is inflated (the session asked for it); any other is taken as it came.
    // `pastBound` runs on this thread once the pool thread found the body past `limit` (or its ratio): the read
    // is to stop there.
    static std::shared_ptr<AnswerBody> make(QNetworkReply *reply, qint64 limit, int ratio, bool inflate,
                                            std::function<void()> pastBound);
    ~AnswerBody();
    AnswerBody(const AnswerBody &) = delete;
    AnswerBody &operator=(const AnswerBody &) = delete;

    // Takes what the reply holds, while a buffer is free (on readyRead; it goes on by itself as buffers come back).
    void take();
    // The bytes taken from the reply so far, as they came.
    qint64 taken() const { return m_taken; }
    // The pool thread found the body past its bound.
    bool tooLarge() const { return m_tooLarge; }

    // Once the reply has ended with the whole body: takes the rest of it and hands the pool thread its end.
    // `done` is cancelled on this thread, from the event loop, once the body is put together.
    void end(CancellationPtr done);
    // After `done`: whether it was put together, and the body (whole, or why not).
    bool ready() const { return m_ready; }
    Inflated result();

    // Tests: hears each step, on the thread that takes it. Set while no body is being read.
    enum class Step { taken, appended, inflated };
    using Observer = std::function<void(Step step, qsizetype bytes)>;
    static void setObserverForTesting(Observer observer);

private:
    struct Work;
    struct Slice;
    AnswerBody(QNetworkReply *reply, qint64 limit, int ratio, bool inflate, std::function<void()> pastBound);
    // The pool task: puts together every slice waiting, then the end once it is handed over.
    static void run(const std::shared_ptr<Work> &work);
    static void postWake(const std::shared_ptr<Work> &work);
    void onWake();
    void endWait();
    void handOver(Slice slice, bool last);

    QPointer<QNetworkReply> m_reply;
    bool m_inflate;
    std::function<void()> m_pastBound;
    std::shared_ptr<Work> m_work;
    std::vector<std::unique_ptr<char[]>> m_free; // buffers the pool thread gave back
    int m_inFlight = 0;
    qint64 m_taken = 0;
    bool m_started = false;
    bool m_ending = false;
    bool m_endHandedOver = false;
    bool m_tooLarge = false;
    bool m_ready = false;
    CancellationPtr m_done;
};
