#pragma once

#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QList>

#include <chrono>
#include <cmath>
#include <utility>

// A clock whose time runs `factor` times faster than real time: waits asked of it take that much less
// real time, and every wait asked is recorded with whether it ran out (tests check the waits, not the wall
// clock). jump() moves both its readings forward at once, as time passing; stepWall() sets its wall clock
// alone back or forward, as a user or a time service does, and leaves its monotonic reading as it runs.
// hold() stops its time until resume(), so that what a test sets up cannot run out on a busy machine before
// the code under test has seen it: a wait begun while it is held ends only after resume().
class ScaledClock : public Clock
{
public:
    ScaledClock(QDateTime start, double factor)
        : m_start(start), m_monotonicStart(std::chrono::steady_clock::now()), m_factor(factor)
    {
        m_elapsed.start();
    }

    QDateTime now() const override { return m_start.addMSecs(scaledMs() + m_offsetMs + m_wallOffsetMs); }
    Instant monotonic() const override { return m_monotonicStart + std::chrono::milliseconds(scaledMs() + m_offsetMs); }

    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::shared_ptr<Cancellation> cancel = {}) const override
    {
        m_sleeps.append(duration);
        const bool ranOut = co_await Clock::sleep(duration, std::move(cancel));
        if (ranOut)
            m_ranOut.append(duration);
        co_return ranOut;
    }

    std::chrono::milliseconds realTimeFor(std::chrono::milliseconds span) const override
    {
        return std::chrono::milliseconds(qint64(std::ceil(double(span.count()) / m_factor)));
    }

    void jump(std::chrono::milliseconds by) { m_offsetMs += by.count(); }
    void hold()
    {
        if (m_heldSince < 0)
            m_heldSince = m_elapsed.elapsed();
    }
    void resume()
    {
        if (m_heldSince >= 0)
            m_heldRealMs += m_elapsed.elapsed() - std::exchange(m_heldSince, -1);
    }
    void stepWall(std::chrono::milliseconds by) { m_wallOffsetMs += by.count(); }
    QList<std::chrono::milliseconds> sleeps() const { return m_sleeps; }
    // The waits that ran their whole length, not cut short by a cancellation.
    QList<std::chrono::milliseconds> ranOut() const { return m_ranOut; }
    void clearSleeps()
    {
        m_sleeps.clear();
        m_ranOut.clear();
    }

private:
    qint64 scaledMs() const
    {
        const qint64 ran = (m_heldSince >= 0 ? m_heldSince : m_elapsed.elapsed()) - m_heldRealMs;
        return qint64(double(ran) * m_factor);
    }

    QDateTime m_start;
    Instant m_monotonicStart;
    double m_factor;
    QElapsedTimer m_elapsed;
    qint64 m_offsetMs = 0;
    qint64 m_wallOffsetMs = 0;
    qint64 m_heldSince = -1; // real ms at hold(), -1 while running
    qint64 m_heldRealMs = 0; // real ms spent held before
    mutable QList<std::chrono::milliseconds> m_sleeps;
    mutable QList<std::chrono::milliseconds> m_ranOut;
};
