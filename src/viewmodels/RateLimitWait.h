#pragma once

#include "platform/Clock.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

// The wording of a fan-out's wait for the request budget where the screen shows no count of its own:
// "Waiting for the API's rate limit (1 min 40 s)…"
QString rateLimitWaitingText(qint64 secondsLeft);
// Whole seconds from now on the budget's clock (its monotonic reading) to `until`, rounded up; 0 once it
// is past.
qint64 secondsUntil(Clock::Instant until);

// The app's toast for reads waiting to be sent again after a 429: it counts down each second to the
// latest of the running waits and leaves when the last of them ends, early or not. A toast of something
// else shown meanwhile is neither replaced nor hidden.
class ReadWaitNotice : public QObject
{
    Q_OBJECT
public:
    explicit ReadWaitNotice(QObject *parent = nullptr);

    // A read waits `seconds` on the budget's clock.
    void waitStarted(qint64 seconds);
    // One of the waits is over.
    void waitEnded();
    // Shows the time left now (the countdown's tick).
    void refresh();

    int runningWaits() const { return m_running; }

private:
    int m_running = 0;
    std::optional<Clock::Instant> m_until;
    QString m_shownText;
    QTimer m_tick;
};
