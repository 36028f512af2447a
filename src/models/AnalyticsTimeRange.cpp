/*
 * Maps each analytics window to its texts and to a pair of start and end instants. The list from
 * allAnalyticsTimeRanges() also drives the lookup by raw text, so a range left out of it could not
 * be read back.
 */
#include "models/AnalyticsTimeRange.h"

QList<AnalyticsTimeRange> allAnalyticsTimeRanges()
{
    return {AnalyticsTimeRange::last24h, AnalyticsTimeRange::last7d, AnalyticsTimeRange::last30d};
}

QString rawValue(AnalyticsTimeRange range)
{
    switch (range) {
    case AnalyticsTimeRange::last24h:
        return QStringLiteral("Last 24 hours");
    case AnalyticsTimeRange::last7d:
        return QStringLiteral("Last 7 days");
    case AnalyticsTimeRange::last30d:
        return QStringLiteral("Last 30 days");
    }
    return {};
}

std::optional<AnalyticsTimeRange> analyticsTimeRangeFromRaw(const QString &raw)
{
    for (AnalyticsTimeRange range : allAnalyticsTimeRanges())
        if (rawValue(range) == raw)
            return range;
    return std::nullopt;
}

QString shortLabel(AnalyticsTimeRange range)
{
    switch (range) {
    case AnalyticsTimeRange::last24h:
        return QStringLiteral("24 Hours");
    case AnalyticsTimeRange::last7d:
        return QStringLiteral("7 Days");
    case AnalyticsTimeRange::last30d:
        return QStringLiteral("30 Days");
    }
    return {};
}

std::pair<QDateTime, QDateTime> sinceUntil(AnalyticsTimeRange range, const QDateTime &now)
{
    const QDateTime until = now;
    // addDays() keeps the wall-clock time, so the step back is taken in local time: across a
    // spring clock change of one hour, seven days are 167 hours, not 168.
    const QDateTime local = now.toLocalTime();
    QDateTime since;
    switch (range) {
    case AnalyticsTimeRange::last24h:
        since = local.addSecs(-24 * 3600);
        break;
    case AnalyticsTimeRange::last7d:
        since = local.addDays(-7);
        break;
    case AnalyticsTimeRange::last30d:
        since = local.addDays(-30);
        break;
    }
    // A range that matches no case leaves since invalid; the window is then empty, with both ends
    // at until.
    if (!since.isValid())
        since = until;
    return {since.toTimeSpec(until.timeSpec()), until};
}

std::pair<QDateTime, QDateTime> sinceUntil(AnalyticsTimeRange range)
{
    return sinceUntil(range, QDateTime::currentDateTime());
}
