#include "networking/RequestBudget.h"

#include "models/RateLimitInfo.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/HttpSession.h"

#include <QLocale>

#include <algorithm>
#include <limits>

namespace {

// One or more decimal digits and nothing else, within the 64-bit range.
std::optional<qint64> readDigits(const QByteArray &text, qsizetype minLength = 1, qsizetype maxLength = 19)
{
    if (text.size() < minLength || text.size() > maxLength)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// An HTTP date, always GMT: "Sun, 06 Nov 1994 08:49:37 GMT", and the obsolete
// "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994". Month names are English whatever
// the locale.
std::optional<QDateTime> readHttpDate(const QByteArray &text)
{
    const QList<QByteArray> parts = text.simplified().split(' ');
    QByteArray day, month, year, time;
    bool twoDigitYear = false;
    if (parts.size() == 6 && parts[0].endsWith(',') && parts[5] == "GMT") {
        day = parts[1], month = parts[2], year = parts[3], time = parts[4];
    } else if (parts.size() == 4 && parts[0].endsWith(',') && parts[3] == "GMT") {
        const QList<QByteArray> dayMonthYear = parts[1].split('-');
        if (dayMonthYear.size() != 3)
            return std::nullopt;
        day = dayMonthYear[0], month = dayMonthYear[1], year = dayMonthYear[2], time = parts[2];
        twoDigitYear = true;
    } else if (parts.size() == 5) {
        month = parts[1], day = parts[2], time = parts[3], year = parts[4];
    } else {
        return std::nullopt;
    }
    static const QByteArrayList months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const qsizetype monthIndex = months.indexOf(month);
    const auto d = readDigits(day, 1, 2);
    auto y = twoDigitYear ? readDigits(year, 2, 2) : readDigits(year, 4, 4);
    const QList<QByteArray> hms = time.split(':');
    if (monthIndex < 0 || !d || !y || hms.size() != 3)
        return std::nullopt;
    const auto h = readDigits(hms[0], 2, 2);
    const auto m = readDigits(hms[1], 2, 2);
    const auto sec = readDigits(hms[2], 2, 2);
    if (!h || !m || !sec)
        return std::nullopt;
    if (twoDigitYear)
        *y += *y < 70 ? 2000 : 1900;
    const QDate date{int(*y), int(monthIndex) + 1, int(*d)};
    const QTime clockTime{int(*h), int(*m), int(*sec)};
    if (!date.isValid() || !clockTime.isValid())
        return std::nullopt;
    return QDateTime(date, clockTime, Qt::UTC);
}

// A date in Retry-After is the server's: it is measured against the server's own Date when the answer carries
// a readable one, so that this machine's clock, however far off, plays no part. Without one it can only be read
// against this clock (bounded as every wait is).
std::optional<qint64> retryAfter(const HttpResponse &response, const QDateTime &now)
{
    const std::optional<QDateTime> serverNow = RequestBudget::answerDate(response);
    return RequestBudget::retryAfterSeconds(response.header("Retry-After"), serverNow.value_or(now));
}

} // namespace

std::optional<QDateTime> RequestBudget::answerDate(const HttpResponse &response)
{
    return readHttpDate(response.header("Date"));
}

std::optional<qint64> RequestBudget::retryAfterSeconds(const QByteArray &value, const QDateTime &now)
{
    const QByteArray text = value.trimmed();
    if (const auto seconds = readDigits(text))
        return std::min(*seconds, longestWaitSeconds);
    if (const auto date = readHttpDate(text))
        return std::clamp<qint64>(now.secsTo(*date), 0, longestWaitSeconds);
    return std::nullopt;
}

RequestBudget::RequestBudget() : m_waitsEnd(Cancellation::make()) {}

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
    if (m_waitsEnd->isCancelled())
        m_waitsEnd = Cancellation::make();
    m_waitsEndedAt.reset();
    emit changed();
}

void RequestBudget::endWaits()
{
    const auto end = m_waitsEnd; // waiters may end (and run anything) inside cancel()
    if (!m_waitsEndedAt)
        m_waitsEndedAt = clock().monotonic();
    end->cancel();
}

bool RequestBudget::waitsEnded() const
{
    return m_waitsEnd->isCancelled();
}

QCoro::Task<bool> RequestBudget::wait(std::chrono::milliseconds duration, std::shared_ptr<Cancellation> cancel)
{
    const auto end = m_waitsEnd;
    if (end->isCancelled() || (cancel && cancel->isCancelled()))
        co_return false;
    if (!cancel)
        co_return co_await clock().sleep(duration, end);
    // Either ends the wait.
    const auto either = Cancellation::make();
    QObject::connect(end.get(), &Cancellation::cancelled, either.get(), &Cancellation::cancel);
    QObject::connect(cancel.get(), &Cancellation::cancelled, either.get(), &Cancellation::cancel);
    co_return co_await clock().sleep(duration, either);
}

qint64 RequestBudget::reserve() const
{
    // Below the limit, or a new window (the whole limit) would leave fan-outs nothing.
    return std::min(std::max<qint64>(1, m_limit / 10), std::max<qint64>(0, m_limit - 1));
}

qint64 RequestBudget::remaining()
{
    rollWindow(clock().monotonic());
    return m_remaining;
}

void RequestBudget::rollWindow(Clock::Instant now)
{
    if (m_resetAt && now < *m_resetAt)
        return;
    // A new window (or the first): the whole limit, until an answer says otherwise.
    if (m_resetAt)
        m_remaining = m_limit;
    m_resetAt = now + std::chrono::seconds(m_windowSeconds);
}

void RequestBudget::noteSent()
{
    rollWindow(clock().monotonic());
    --m_remaining;
    ++m_inFlight;
}

void RequestBudget::noteFinished()
{
    m_inFlight = std::max(0, m_inFlight - 1);
}

void RequestBudget::noteAnswer(const HttpResponse &response)
{
    const Clock::Instant now = clock().monotonic();
    rollWindow(now);
    // Negative figures count as absent; a window or reset beyond the longest wait is cut to it.
    if (const auto reading = RateLimitInfo::from(response)) {
        if (reading->quota && *reading->quota > 0)
            m_limit = *reading->quota;
        if (reading->windowInSeconds && *reading->windowInSeconds > 0)
            m_windowSeconds = std::min(*reading->windowInSeconds, longestWaitSeconds);
        // The server counted this request; the others still in flight may not be in its figure yet.
        if (reading->remaining && *reading->remaining >= 0)
            m_remaining = *reading->remaining - std::max(0, m_inFlight - 1);
        if (reading->resetInSeconds && *reading->resetInSeconds >= 0)
            m_resetAt = now + std::chrono::seconds(std::min(*reading->resetInSeconds, longestWaitSeconds));
    }
    if (response.status == 429) {
        m_remaining = 0;
        // A date in Retry-After becomes a duration once, here (against the answer's Date, else the wall clock).
        const auto asked = retryAfter(response, clock().now());
        const auto wait = asked ? std::chrono::milliseconds(std::chrono::seconds(*asked)) : Clock::until(now, *m_resetAt);
        m_refusedUntil = now + std::clamp<std::chrono::milliseconds>(wait, std::chrono::seconds(1), std::chrono::seconds(longestWaitSeconds));
        // The API's word on when it takes requests again is the end of this window.
        m_resetAt = m_refusedUntil;
    }
    emit changed();
}

std::chrono::milliseconds RequestBudget::retryDelay(const HttpResponse &response)
{
    if (const auto seconds = retryAfter(response, clock().now()))
        return std::chrono::seconds(std::clamp<qint64>(*seconds, 1, longestWaitSeconds));
    const Clock::Instant now = clock().monotonic();
    rollWindow(now);
    return std::clamp<std::chrono::milliseconds>(Clock::until(now, *m_resetAt), std::chrono::seconds(1),
                                                 std::chrono::seconds(longestWaitSeconds));
}

std::optional<Clock::Instant> RequestBudget::fanOutWaitUntil()
{
    const Clock::Instant now = clock().monotonic();
    if (m_refusedUntil) {
        if (now < *m_refusedUntil)
            return *m_refusedUntil;
        m_refusedUntil.reset();
    }
    rollWindow(now);
    if (m_remaining > reserve())
        return std::nullopt;
    return m_resetAt;
}

QCoro::Task<bool> RequestBudget::fanOutTurn(std::shared_ptr<Cancellation> cancel,
                                            std::function<void(std::optional<Clock::Instant>)> waiting)
{
    bool waited = false;
    for (;;) {
        if (cancel && cancel->isCancelled())
            co_return false;
        const std::optional<Clock::Instant> until = fanOutWaitUntil();
        if (!until) {
            if (waited && waiting)
                waiting(std::nullopt);
            co_return true;
        }
        waited = true;
        if (waiting)
            waiting(until);
        // A little past the reset, so that the server's window has surely turned too.
        const auto left = std::max(Clock::until(clock().monotonic(), *until), std::chrono::milliseconds::zero());
        if (!co_await wait(left + std::chrono::milliseconds(250), cancel))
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
    return (total == 1 ? QStringLiteral("Read %1 of %2 zone · waiting for the API's rate limit (%3)") : QStringLiteral("Read %1 of %2 zones · waiting for the API's rate limit (%3)"))
        .arg(english.toString(done), english.toString(total), shortDurationText(secondsLeft));
}
