#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The analytics windows offered by the dashboard and the zone overview.
enum class AnalyticsTimeRange { last24h, last7d, last30d };

QList<AnalyticsTimeRange> allAnalyticsTimeRanges();
// "Last 24 hours", "Last 7 days", "Last 30 days".
QString rawValue(AnalyticsTimeRange range);
// Exact match of the raw value; anything else gives nothing.
std::optional<AnalyticsTimeRange> analyticsTimeRangeFromRaw(const QString &raw);
// The picker label: "24 Hours", "7 Days", "30 Days".
QString shortLabel(AnalyticsTimeRange range);
// (since, until): until = `now`, since = until moved back by the range in local calendar terms
// (hours for the 24-hour range, calendar days otherwise, so a daylight-saving change keeps whole days).
std::pair<QDateTime, QDateTime> sinceUntil(AnalyticsTimeRange range, const QDateTime &now);
std::pair<QDateTime, QDateTime> sinceUntil(AnalyticsTimeRange range);
