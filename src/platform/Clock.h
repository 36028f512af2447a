#pragma once

#include <QDateTime>

#include <QCoroTask>

#include <chrono>
#include <memory>

class Cancellation;

// Time source for code that schedules or stamps; tests substitute their own.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Waits on the event loop until this clock reaches now() + duration (a negative duration is none, one
    // beyond longestSleep is cut to it). Returns false when the cancellation cut the wait short (or was
    // already set), true when the time passed. A cancellation resumes the waiter at once, inside cancel(),
    // so loops end even after the event loop has stopped.
    virtual QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::shared_ptr<Cancellation> cancel = {}) const;
    // The real time that a span of this clock's time takes: the span itself for a clock at real speed.
    // A sleep also ends once this much real time has passed, so a wall clock set back cannot stretch it.
    virtual std::chrono::milliseconds realTimeFor(std::chrono::milliseconds span) const { return span; }
    static Clock &system();

    // A sleep hands its timer at most this much at a time and looks at the clock in between (a timer
    // holds less than 25 days, and the wall clock may jump or the machine sleep meanwhile).
    static constexpr std::chrono::milliseconds longestTimer{60'000};
    static constexpr std::chrono::milliseconds longestSleep{std::chrono::hours(24 * 366 * 10)};
};

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

// A clock that only moves when told to.
class ManualClock : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)) : m_now(start) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime &t) { m_now = t; }
    void advance(qint64 msecs) { m_now = m_now.addMSecs(msecs); }

private:
    QDateTime m_now;
};
