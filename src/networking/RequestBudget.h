#pragma once

#include <QDateTime>
#include <QObject>

#include <QCoroTask>

#include "platform/Clock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Cancellation;
struct HttpResponse;

// The API's request budget as this process sees it, shared by every request of every screen.
//
// The API allows a user so many requests per window (documented: 1,200 per 5 minutes) and answers 429
// past it, for every screen alike. Every request of the one request road is counted here when it goes
// out; every answer's "Ratelimit"/"Ratelimit-Policy" headers correct the count and the window, and a 429
// stops fan-outs until its Retry-After (else the window's reset). Without headers the budget counts its
// own requests against the documented figures.
//
// Fan-outs (work that sends one request per zone) ask for a turn before each request: they wait while
// the window's remainder is down to the reserve kept for the user's own actions, or while the API
// refuses. A single request the user asks for never waits here. Lives on the main thread.
//
// No wait is longer than longestWaitSeconds: a Retry-After, reset or window beyond it is cut to it, and
// negative or unreadable values count as absent. Every wait also ends at endWaits() (the app quits).
// Every end is a deadline on the clock's monotonic reading, so a wall clock set back or forward neither
// holds a wait past its bound nor ends it early; a date in a header is turned into a duration when the
// answer arrives.
class RequestBudget : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 documentedLimit = 1200;
    static constexpr qint64 documentedWindowSeconds = 300;
    // Requests of one fan-out in flight at once.
    static constexpr int fanOutWidth = 6;
    // Times a read refused with 429 is sent again before its error shows.
    static constexpr int readRetries = 3;
    // The longest wait any header can ask for; the documented window.
    static constexpr qint64 longestWaitSeconds = documentedWindowSeconds;

    static RequestBudget &shared();

    // Where waits are timed; null restores the system clock. Tests give a fast one.
    void setClock(const Clock *clock);
    const Clock &clock() const;
    // Forgets every count and reading (another API base is another budget); waits ended by endWaits()
    // may start again.
    void reset();
    // Ends every wait of the budget and every read waiting to be sent again, now and from now on.
    void endWaits();
    bool waitsEnded() const;
    // When endWaits() first ended them, on the clock's monotonic reading: what is still waited for at quit
    // (OffThread's readers) shares one bound counted from here.
    std::optional<Clock::Instant> waitsEndedAt() const { return m_waitsEndedAt; }
    // The switch endWaits() cancels: a wait of its own that must end at quit listens to it.
    std::shared_ptr<Cancellation> waitsEnd() const { return m_waitsEnd; }
    // Sleeps on the budget's clock; false when `cancel` (none: only endWaits()) cut it short.
    QCoro::Task<bool> wait(std::chrono::milliseconds duration, std::shared_ptr<Cancellation> cancel);

    qint64 limit() const { return m_limit; }
    qint64 windowSeconds() const { return m_windowSeconds; }
    // What fan-outs leave for the user's own requests: a tenth of the limit, at least one, and always
    // below the limit (a limit of 1 keeps none back), so that fan-outs go in every window.
    qint64 reserve() const;
    // Requests left in the current window, as far as is known.
    qint64 remaining();
    int inFlight() const { return m_inFlight; }

    // ---- The request road ----
    void noteSent();
    void noteFinished();
    // Reads the answer's headers (any status); a 429 closes the budget to fan-outs until its wait ends.
    void noteAnswer(const HttpResponse &response);
    // How long to wait before sending a read again that was answered 429: its Retry-After, else the
    // reset; at least a second, at most longestWaitSeconds.
    std::chrono::milliseconds retryDelay(const HttpResponse &response);
    // Seconds a Retry-After value asks for (delay-seconds or an HTTP date, counted from `now`; a date past is 0),
    // cut to longestWaitSeconds; nothing for a value that is negative or cannot be read. An answer's date is
    // counted from its own Date header when it has a readable one, else from the wall clock.
    static std::optional<qint64> retryAfterSeconds(const QByteArray &value, const QDateTime &now);
    // The answer's Date header: the server's clock when it answered; nothing when it has none it can read.
    static std::optional<QDateTime> answerDate(const HttpResponse &response);

    // ---- Fan-outs ----
    // When (on the clock's monotonic reading) the next fan-out request may go: nothing when it may go now.
    std::optional<Clock::Instant> fanOutWaitUntil();
    // Waits for a fan-out turn. `waiting` hears the time waited for when a wait starts and nothing when
    // it ends. False when the cancellation ended the wait (send nothing more then).
    QCoro::Task<bool> fanOutTurn(std::shared_ptr<Cancellation> cancel,
                                 std::function<void(std::optional<Clock::Instant>)> waiting = {});

signals:
    void changed();

private:
    RequestBudget();
    void rollWindow(Clock::Instant now);

    const Clock *m_clock = nullptr;
    qint64 m_limit = documentedLimit;
    qint64 m_windowSeconds = documentedWindowSeconds;
    qint64 m_remaining = documentedLimit;
    std::optional<Clock::Instant> m_resetAt;      // end of the current window; none before the first request
    std::optional<Clock::Instant> m_refusedUntil; // a 429's wait
    int m_inFlight = 0;
    std::shared_ptr<Cancellation> m_waitsEnd; // set by endWaits()
    std::optional<Clock::Instant> m_waitsEndedAt;
};

// "Read 980 of 1,200 zones · waiting for the API's rate limit (1 min 40 s)"
QString fanOutWaitingText(int done, int total, qint64 secondsLeft);
// "1 min 40 s", "40 s", "2 min"
QString shortDurationText(qint64 seconds);
