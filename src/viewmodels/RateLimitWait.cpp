#include "viewmodels/RateLimitWait.h"

#include "networking/RequestBudget.h"
#include "platform/Clock.h"
#include "services/StatusBarService.h"

#include <algorithm>

QString rateLimitWaitingText(qint64 secondsLeft)
{
    return QStringLiteral("Waiting for the API's rate limit (%1)…").arg(shortDurationText(secondsLeft));
}

qint64 secondsUntil(Clock::Instant until)
{
    const qint64 ms = Clock::until(RequestBudget::shared().clock().monotonic(), until).count();
    return (std::max<qint64>(0, ms) + 999) / 1000;
}

ReadWaitNotice::ReadWaitNotice(QObject *parent) : QObject(parent)
{
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &ReadWaitNotice::refresh);
}

void ReadWaitNotice::waitStarted(qint64 seconds)
{
    const Clock::Instant until = RequestBudget::shared().clock().monotonic() + std::chrono::seconds(std::max<qint64>(0, seconds));
    if (m_running == 0 || !m_until || until > *m_until)
        m_until = until;
    if (m_running == 0)
        m_shownText.clear(); // a new wait may take the toast over again
    ++m_running;
    refresh();
    if (!m_tick.isActive())
        m_tick.start();
}

void ReadWaitNotice::waitEnded()
{
    if (m_running == 0)
        return;
    if (--m_running > 0)
        return;
    m_tick.stop();
    m_until.reset();
    if (!m_shownText.isEmpty())
        StatusBarService::shared().hideIfShowing(m_shownText);
    m_shownText.clear();
}

void ReadWaitNotice::refresh()
{
    if (m_running == 0 || !m_until)
        return;
    const qint64 left = secondsUntil(*m_until);
    const QString text = rateLimitWaitingText(left);
    if (text == m_shownText)
        return;
    // Replaces only its own earlier text: a toast of something else shown meanwhile stays. Shown a
    // little past the wait's end, which takes it away.
    StatusBarService::shared().replace(m_shownText, text, StatusBarType::info, double(left) + 4.0);
    m_shownText = text;
}
