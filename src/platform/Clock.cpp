#include "platform/Clock.h"

#include "platform/Cancellation.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <memory>

namespace {

// Resumes the waiting coroutine when the timer fires, or at once inside cancel(): a cancelled wait
// must end even when no event loop runs any more (at quit), or its coroutine would never finish.
class SleepAwaiter
{
public:
    SleepAwaiter(std::chrono::milliseconds duration, Cancellation *cancel) : m_duration(duration), m_cancel(cancel) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // Connected here, where the awaiter stays until it resumes (it may be moved before).
        m_handle = handle;
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { finish(false); });
        if (m_cancel)
            m_onCancel = QObject::connect(m_cancel, &Cancellation::cancelled, m_timer.get(), [this] { finish(true); });
        // Callers never hand more than Clock::longestTimer, well within what a timer holds.
        m_timer->start(std::clamp(m_duration, std::chrono::milliseconds::zero(), Clock::longestTimer));
    }
    bool await_resume() const noexcept { return !m_cut; }

private:
    void finish(bool cut)
    {
        if (m_done)
            return;
        m_done = true;
        m_cut = cut;
        m_timer->stop();
        QObject::disconnect(m_onCancel);
        m_handle.resume(); // may end the coroutine and with it this awaiter
    }

    std::chrono::milliseconds m_duration;
    Cancellation *m_cancel;
    std::unique_ptr<QTimer> m_timer;
    QMetaObject::Connection m_onCancel;
    std::coroutine_handle<> m_handle;
    bool m_done = false;
    bool m_cut = false;
};

} // namespace

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

QCoro::Task<bool> Clock::sleep(std::chrono::milliseconds duration, std::shared_ptr<Cancellation> cancel) const
{
    if (cancel && cancel->isCancelled())
        co_return false;
    const auto span = std::clamp(duration, std::chrono::milliseconds::zero(), longestSleep);
    if (span.count() == 0)
        co_return co_await SleepAwaiter(span, cancel.get()); // still a turn of the event loop
    // On the monotonic line: the wall clock set back cannot stretch the wait, nor set forward cut it.
    const Instant deadline = monotonic() + span;
    for (;;) {
        const auto left = until(monotonic(), deadline);
        if (left.count() <= 0)
            co_return true;
        const auto step = std::clamp(realTimeFor(left), std::chrono::milliseconds(1), longestTimer);
        if (!co_await SleepAwaiter(step, cancel.get()))
            co_return false;
    }
}

QCoro::Task<bool> ManualClock::sleep(std::chrono::milliseconds duration, std::shared_ptr<Cancellation> cancel) const
{
    if (cancel && cancel->isCancelled())
        co_return false;
    const auto span = std::clamp(duration, std::chrono::milliseconds::zero(), longestSleep);
    const Instant deadline = monotonic() + span;
    QElapsedTimer real;
    real.start();
    for (;;) {
        const qint64 left = std::min<qint64>(until(monotonic(), deadline).count(), span.count() - real.elapsed());
        if (left <= 0 && span.count() > 0)
            co_return true;
        if (!co_await SleepAwaiter(std::chrono::milliseconds(std::clamp<qint64>(left, 0, longestTimer.count())), cancel.get()))
            co_return false;
        if (span.count() == 0)
            co_return true;
    }
}
