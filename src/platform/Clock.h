#pragma once

#include <QDateTime>

#include <QCoroTask>

#include <chrono>
#include <memory>

class Cancellation;

// Time source for code that schedules or stamps; tests substitute their own.
//
// A clock gives two readings. now() is the wall clock: for stamps, schedules by the hour and dates a server
// sends. monotonic() runs on at its own pace whatever is done to the wall clock (set back, set forward):
// every wait and every deadline is kept on it, and a date from a server becomes a duration once, when it
// arrives (the date less now()).
class Clock
{
public:
    using Instant = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual Instant monotonic() const = 0;
    // Waits on the event loop until this clock's monotonic reading has moved on by `duration` (a negative
    // duration is none, one beyond longestSleep is cut to it); a wall clock set back or forward meanwhile
    // changes nothing. Returns false when the cancellation cut the wait short (or was already set), true
    // when the time passed. A cancellation resumes the waiter at once, inside cancel(), so loops end even
    // after the event loop has stopped.
    virtual QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::shared_ptr<Cancellation> cancel = {}) const;
    // The real time that a span of this clock's monotonic time takes: the span itself for a clock at real
    // speed. A sleep hands its timer this much at a time.
    virtual std::chrono::milliseconds realTimeFor(std::chrono::milliseconds span) const { return span; }
    static Clock &system();

    // Whole milliseconds from `from` to `to` on the monotonic line, rounded up (a deadline not yet
    // reached is at least 1 ms away).
    static std::chrono::milliseconds until(Instant from, Instant to)
    {
        return std::chrono::ceil<std::chrono::milliseconds>(to - from);
    }

    // A sleep hands its timer at most this much at a time and looks at the clock in between (a timer
    // holds less than 25 days).
    static constexpr std::chrono::milliseconds longestTimer{60'000};
    static constexpr std::chrono::milliseconds longestSleep{std::chrono::hours(24 * 366 * 10)};
};

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    Instant monotonic() const override { return std::chrono::steady_clock::now(); }
};

// A clock that only moves when told to. advance() moves both readings, as time passing does; set() and
// stepWall() move the wall clock alone, as a user or a time service setting it does.
class ManualClock : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)) : m_now(start) {}
    QDateTime now() const override { return m_now; }
    Instant monotonic() const override { return m_monotonic; }
    // Its time does not run by itself: a sleep on it takes as much real time at most, less when the clock
    // was advanced past its end when it looks.
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::shared_ptr<Cancellation> cancel = {}) const override;
    void set(const QDateTime &t) { m_now = t; }
    void stepWall(qint64 msecs) { m_now = m_now.addMSecs(msecs); }
    void advance(qint64 msecs)
    {
        m_now = m_now.addMSecs(msecs);
        m_monotonic += std::chrono::milliseconds(msecs);
    }

private:
    QDateTime m_now;
    Instant m_monotonic{std::chrono::hours(1)};
};
