#include "networking/RequestBudget.h"

#include "models/RateLimitInfo.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/HttpSession.h"

#include <QLocale>

#include <algorithm>

namespace {

// Retry-After: seconds, or an HTTP date.
std::optional<qint64> retryAfterSeconds(const HttpResponse &response, const QDateTime &now)
{
    const QByteArray value = response.header("Retry-After").trimmed();
    if (value.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 seconds = value.toLongLong(&ok);
    if (ok)
        return std::max<qint64>(0, seconds);
    const QDateTime date = QDateTime::fromString(QString::fromLatin1(value), Qt::RFC2822Date);
    if (date.isValid())
        return std::max<qint64>(0, now.secsTo(date));
    return std::nullopt;
}

} // namespace

RequestBudget &RequestBudget::shared()
{
    static RequestBudget *budget = new RequestBudget();
    return *budget;
}

void RequestBudget::setClock(const Clock *clock)
{
    m_clock = clock;
}

const Clock &RequestBudget::clock() const
{
    return m_clock ? *m_clock : Clock::system();
}

void RequestBudget::reset()
{
    m_limit = documentedLimit;
    m_windowSeconds = documentedWindowSeconds;
    m_remaining = documentedLimit;
    m_resetAt.reset();
    m_refusedUntil.reset();
    m_inFlight = 0;
    emit changed();
}

qint64 RequestBudget::reserve() const
{
    return std::max<qint64>(1, m_limit / 10);
}

qint64 RequestBudget::remaining()
{
    rollWindow(clock().now());
    return m_remaining;
}

void RequestBudget::rollWindow(const QDateTime &now)
{
    if (m_resetAt && now < *m_resetAt)
        return;
    // A new window (or the first): the whole limit, until an answer says otherwise.
    if (m_resetAt)
        m_remaining = m_limit;
    m_resetAt = now.addSecs(m_windowSeconds);
}

void RequestBudget::noteSent()
{
    rollWindow(clock().now());
    --m_remaining;
    ++m_inFlight;
}

void RequestBudget::noteFinished()
{
    m_inFlight = std::max(0, m_inFlight - 1);
}

void RequestBudget::noteAnswer(const HttpResponse &response)
{
    const QDateTime now = clock().now();
    rollWindow(now);
    if (const auto reading = RateLimitInfo::from(response)) {
        if (reading->quota && *reading->quota > 0)
            m_limit = *reading->quota;
        if (reading->windowInSeconds && *reading->windowInSeconds > 0)
            m_windowSeconds = *reading->windowInSeconds;
        // The server counted this request; the others still in flight may not be in its figure yet.
        if (reading->remaining)
            m_remaining = *reading->remaining - std::max(0, m_inFlight - 1);
        if (reading->resetInSeconds)
            m_resetAt = now.addSecs(std::max<qint64>(0, *reading->resetInSeconds));
    }
    if (response.status == 429) {
        m_remaining = 0;
        const qint64 wait = retryAfterSeconds(response, now).value_or(std::max<qint64>(1, now.secsTo(*m_resetAt)));
        m_refusedUntil = now.addSecs(std::max<qint64>(1, wait));
        // The API's word on when it takes requests again is the end of this window.
        m_resetAt = m_refusedUntil;
    }
    emit changed();
}

std::chrono::milliseconds RequestBudget::retryDelay(const HttpResponse &response)
{
    const QDateTime now = clock().now();
    if (const auto seconds = retryAfterSeconds(response, now))
        return std::chrono::seconds(std::max<qint64>(1, *seconds));
    rollWindow(now);
    return std::chrono::milliseconds(std::max<qint64>(1000, now.msecsTo(*m_resetAt)));
}

std::optional<QDateTime> RequestBudget::fanOutWaitUntil()
{
    const QDateTime now = clock().now();
    if (m_refusedUntil && now < *m_refusedUntil)
        return m_refusedUntil;
    rollWindow(now);
    if (m_remaining > reserve())
        return std::nullopt;
    return m_resetAt;
}

QCoro::Task<bool> RequestBudget::fanOutTurn(std::shared_ptr<Cancellation> cancel,
                                            std::function<void(std::optional<QDateTime>)> waiting)
{
    bool waited = false;
    for (;;) {
        if (cancel && cancel->isCancelled())
            co_return false;
        const std::optional<QDateTime> until = fanOutWaitUntil();
        if (!until) {
            if (waited && waiting)
                waiting(std::nullopt);
            co_return true;
        }
        waited = true;
        if (waiting)
            waiting(until);
        // A little past the reset, so that the server's window has surely turned too.
        const qint64 ms = std::max<qint64>(clock().now().msecsTo(*until), 0) + 250;
        if (!co_await clock().sleep(std::chrono::milliseconds(ms), cancel))
            co_return false;
    }
}

QString shortDurationText(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    const qint64 minutes = seconds / 60;
    const qint64 rest = seconds % 60;
    if (minutes == 0)
        return QStringLiteral("%1 s").arg(rest);
    if (rest == 0)
        return QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 min %2 s").arg(minutes).arg(rest);
}

QString fanOutWaitingText(int done, int total, qint64 secondsLeft)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral("Read %1 of %2 zones · waiting for the API's rate limit (%3)")
        .arg(english.toString(done), english.toString(total), shortDurationText(secondsLeft));
}
