#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

// A figure of an answer: nothing when the server sent one out of its range (negative, not finite, past 64 bits
// or not a number), so that it is shown as unreadable rather than as a value.
using AnalyticsCount = std::optional<qint64>;

// Two figures added; unreadable when either is, or when the sum would not fit.
AnalyticsCount addedCounts(AnalyticsCount a, AnalyticsCount b);

// Traffic totals of one zone over a window.
struct ZoneAnalyticsGraphQLResult
{
    AnalyticsCount totalRequests = 0;
    AnalyticsCount totalBandwidth = 0;
    bool operator==(const ZoneAnalyticsGraphQLResult &) const = default;
};

// Traffic totals of one account over a window. totalUniques is always 0: the query asks for none.
struct AccountAnalyticsGraphQLResult
{
    AnalyticsCount totalRequests = 0;
    AnalyticsCount totalBandwidth = 0;
    AnalyticsCount totalPageviews = 0;
    AnalyticsCount totalUniques = 0;
    bool operator==(const AccountAnalyticsGraphQLResult &) const = default;
};

// Totals the dashboard shows; made from an account result, zoneCount is 0.
struct AggregatedZoneAnalytics
{
    AnalyticsCount totalRequests = 0;
    AnalyticsCount totalBandwidth = 0;
    AnalyticsCount totalPageviews = 0;
    AnalyticsCount totalUniques = 0;
    int zoneCount = 0;

    static AggregatedZoneAnalytics fromAccount(const AccountAnalyticsGraphQLResult &account);
    bool operator==(const AggregatedZoneAnalytics &) const = default;
};

// The pure parts of the analytics queries: the query texts, the request body and the reading of the
// answer as loose JSON. The client sends and receives; everything here is free of I/O.
class GraphQLAnalytics
{
public:
    static QString zoneQuery();
    static QString accountQuery();

    // At most the last 24 hours before until: a longer window starts at until - 86,400 s.
    static QDateTime clampedSince(const QDateTime &since, const QDateTime &until);
    // ISO 8601 in UTC with whole seconds and "Z", e.g. 2025-01-31T08:00:00Z.
    static QString formatInstant(const QDateTime &instant);

    // {"query": ..., "variables": {"zoneTag"/"accountTag": id, "since": ..., "until": ...}}, compact,
    // with the window clamped.
    static QByteArray zoneQueryBody(const QString &zoneId, const QDateTime &since, const QDateTime &until);
    static QByteArray accountQueryBody(const QString &accountId, const QDateTime &since, const QDateTime &until);

    // The first GraphQL error's "message" when the body is an object whose "errors" is a non-empty array
    // of objects and the first has a string "message"; otherwise nothing.
    static std::optional<QString> firstErrorMessage(const QByteArray &body);

    // data.viewer.zones[0].httpRequestsAdaptiveGroups[0] (count, sum.edgeResponseBytes, sum.visits);
    // nothing when the answer does not have that shape. Never throws.
    static std::optional<ZoneAnalyticsGraphQLResult> parseZoneAnalytics(const QByteArray &body);
    static std::optional<AccountAnalyticsGraphQLResult> parseAccountAnalytics(const QByteArray &body);

    // A loose JSON number as a 64-bit integer: an integer as is; another finite number in range
    // truncated toward zero; anything else (absent, text, null, out of range) 0.
    static qint64 int64FromAny(const QJsonValue &value);
    // A figure the answer gives: absent or null is 0 (nothing counted); a whole number from 0 to 2^63 - 1 is
    // itself, a fraction in range its whole part; anything else (negative, not finite, too large, not a
    // number) is unreadable.
    static AnalyticsCount countFromAny(const QJsonValue &value);
};
