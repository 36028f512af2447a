#include "viewmodels/RateLimitWait.h"

#include "networking/RequestBudget.h"
#include "platform/Clock.h"

#include <algorithm>

QString rateLimitWaitingText(qint64 secondsLeft)
{
    return QStringLiteral("Waiting for the API's rate limit (%1)…").arg(shortDurationText(secondsLeft));
}

qint64 secondsUntil(const QDateTime &until)
{
    const qint64 ms = RequestBudget::shared().clock().now().msecsTo(until);
    return (std::max<qint64>(0, ms) + 999) / 1000;
}
