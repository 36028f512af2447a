#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>
#include <utility>

struct HttpResponse;

// One reading of the API's request budget, taken from the "ratelimit" and "ratelimit-policy" headers.
// Every field is absent when its header or item is missing or unreadable.
struct RateLimitInfo
{
    std::optional<qint64> remaining;       // "r=" of ratelimit
    std::optional<qint64> resetInSeconds;  // "t=" of ratelimit
    std::optional<qint64> quota;           // "q=" of ratelimit-policy
    std::optional<qint64> windowInSeconds; // "w=" of ratelimit-policy

    // A reading, or nothing when the response carries neither header.
    static std::optional<RateLimitInfo> from(const HttpResponse &response);
    static std::optional<RateLimitInfo> fromHeaders(const QList<QPair<QByteArray, QByteArray>> &headers);

    // Reads a "ratelimit" value into (remaining, resetInSeconds).
    static std::pair<std::optional<qint64>, std::optional<qint64>> parseRatelimitHeader(const QByteArray &value);
    // The item procedure for any two two-character prefixes ("r=","t=" or "q=","w=").
    static std::pair<std::optional<qint64>, std::optional<qint64>>
    parseItems(const QByteArray &value, const QByteArray &first, const QByteArray &second);

    // Qt hands a header that came several times as one value joined with ", ". The last field listed
    // wins, so only the last comma-separated member (commas inside quotes do not count) is read.
    static QByteArray lastListedValue(const QByteArray &value);
};
