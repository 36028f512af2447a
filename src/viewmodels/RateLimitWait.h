#pragma once

#include <QDateTime>
#include <QString>

// The wording of a fan-out's wait for the request budget where the screen shows no count of its own:
// "Waiting for the API's rate limit (1 min 40 s)…"
QString rateLimitWaitingText(qint64 secondsLeft);
// Whole seconds from now on the budget's clock to `until`, rounded up; 0 once it is past.
qint64 secondsUntil(const QDateTime &until);
