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
    // Waits for the duration on the event loop. Returns false when the cancellation cut the wait short
    // (or was already set), true when the whole duration passed. A cancellation resumes the waiter at
    // once, inside cancel(), so loops end even after the event loop has stopped.
    virtual QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::shared_ptr<Cancellation> cancel = {}) const;
    static Clock &system();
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
