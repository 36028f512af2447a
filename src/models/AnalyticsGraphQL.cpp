/*
 * Builds the JSON bodies of the traffic queries and reads the figures back from the answers,
 * keeping no state between calls. Both request bodies go through queryBody, which clamps the
 * window and formats its two instants. Both parsers go through firstGroup, which walks down to the
 * first group, and then take each figure through countFromAny. An answer of the wrong shape gives
 * no result at all, while a single bad figure leaves just that field empty and the others usable.
 */
#include "models/AnalyticsGraphQL.h"

#include "models/BoundedText.h"

#include "models/JsonDecoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QtNumeric>

#include <cmath>

namespace {

constexpr qint64 kMaxWindowMs = 86400LL * 1000;

// `idVariable` must be the name the query text declares after its "$". The id travels as a
// variable, so it needs no escaping inside the query text.
QByteArray queryBody(const QString &query, const char *idVariable, const QString &id, const QDateTime &since,
                     const QDateTime &until)
{
    QJsonObject variables;
    variables.insert(QLatin1StringView(idVariable), id);
    variables.insert(QLatin1StringView("since"),
                     GraphQLAnalytics::formatInstant(GraphQLAnalytics::clampedSince(since, until)));
    variables.insert(QLatin1StringView("until"), GraphQLAnalytics::formatInstant(until));
    QJsonObject body;
    body.insert(QLatin1StringView("query"), query);
    body.insert(QLatin1StringView("variables"), variables);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// The first adaptive group and its "sum" of data.viewer.<scope>[0], or nothing.
std::optional<std::pair<QJsonObject, QJsonObject>> firstGroup(const QByteArray &body, const char *scope)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue data = doc.object().value(QLatin1StringView("data"));
    if (!data.isObject())
        return std::nullopt;
    const QJsonValue viewer = data.toObject().value(QLatin1StringView("viewer"));
    if (!viewer.isObject())
        return std::nullopt;
    const QJsonValue items = viewer.toObject().value(QLatin1StringView(scope));
    if (!items.isArray() || items.toArray().isEmpty() || !items.toArray().at(0).isObject())
        return std::nullopt;
    const QJsonValue groups = items.toArray().at(0).toObject().value(QLatin1StringView("httpRequestsAdaptiveGroups"));
    // An empty group list ends here too, so such an answer gives nothing rather than totals of
    // zero.
    if (!groups.isArray() || groups.toArray().isEmpty() || !groups.toArray().at(0).isObject())
        return std::nullopt;
    const QJsonObject group = groups.toArray().at(0).toObject();
    const QJsonValue sum = group.value(QLatin1StringView("sum"));
    if (!sum.isObject())
        return std::nullopt;
    // "count" sits on the group itself while the bytes and visits sit inside "sum", so callers get
    // both: `first` is the group, `second` its sum.
    return std::make_pair(group, sum.toObject());
}

} // namespace

AggregatedZoneAnalytics AggregatedZoneAnalytics::fromAccount(const AccountAnalyticsGraphQLResult &account)
{
    // The braces fill the fields in declaration order, so reordering the struct would silently
    // swap figures. Unreadable figures are carried over as unreadable.
    return {account.totalRequests, account.totalBandwidth, account.totalPageviews, account.totalUniques, 0};
}

QString GraphQLAnalytics::zoneQuery()
{
    return QStringLiteral(
        "query($zoneTag: String!, $since: DateTime!, $until: DateTime!) { viewer { zones(filter: { zoneTag: "
        "$zoneTag }) { httpRequestsAdaptiveGroups( limit: 1, filter: { datetime_geq: $since, datetime_leq: "
        "$until } ) { count sum { visits edgeResponseBytes } } } } }");
}

QString GraphQLAnalytics::accountQuery()
{
    // Apart from the scope and its filter this selects the same fields as zoneQuery(), which is
    // why firstGroup can serve both answers. The names asked for are the keys the parsers look up,
    // so they must change together.
    return QStringLiteral(
        "query($accountTag: String!, $since: DateTime!, $until: DateTime!) { viewer { accounts(filter: { "
        "accountTag: $accountTag }) { httpRequestsAdaptiveGroups( limit: 1, filter: { datetime_geq: $since, "
        "datetime_leq: $until } ) { count sum { visits edgeResponseBytes } } } } }");
}

QDateTime GraphQLAnalytics::clampedSince(const QDateTime &since, const QDateTime &until)
{
    // A window of seven days is 604,800,000 ms, above the limit of 86,400,000, so its start moves
    // to one day before until. Exactly 24 hours, or a since later than until (a negative
    // difference), passes unchanged.
    if (since.msecsTo(until) > kMaxWindowMs)
        return until.addMSecs(-kMaxWindowMs);
    return since;
}

QString GraphQLAnalytics::formatInstant(const QDateTime &instant)
{
    // Shares the formatter of the JSON date coder, so a change of format there also changes the
    // query variables.
    return JsonCoder<QDateTime>::format(instant);
}

QByteArray GraphQLAnalytics::zoneQueryBody(const QString &zoneId, const QDateTime &since, const QDateTime &until)
{
    return queryBody(zoneQuery(), "zoneTag", zoneId, since, until);
}

QByteArray GraphQLAnalytics::accountQueryBody(const QString &accountId, const QDateTime &since,
                                              const QDateTime &until)
{
    return queryBody(accountQuery(), "accountTag", accountId, since, until);
}

std::optional<QString> GraphQLAnalytics::firstErrorMessage(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue errors = doc.object().value(QLatin1StringView("errors"));
    if (!errors.isArray())
        return std::nullopt;
    const QJsonArray list = errors.toArray();
    // Only the first error is looked at: if it has no string "message", a later one that has is
    // not tried.
    if (list.isEmpty() || !list.at(0).isObject())
        return std::nullopt;
    const QJsonValue message = list.at(0).toObject().value(QLatin1StringView("message"));
    if (!message.isString())
        return std::nullopt;
    return BoundedText::shown(message.toString(), BoundedText::messageChars);
}

std::optional<ZoneAnalyticsGraphQLResult> GraphQLAnalytics::parseZoneAnalytics(const QByteArray &body)
{
    const auto group = firstGroup(body, "zones");
    if (!group)
        return std::nullopt;
    ZoneAnalyticsGraphQLResult result;
    result.totalRequests = countFromAny(group->first.value(QLatin1StringView("count")));
    result.totalBandwidth = countFromAny(group->second.value(QLatin1StringView("edgeResponseBytes")));
    return result;
}

std::optional<AccountAnalyticsGraphQLResult> GraphQLAnalytics::parseAccountAnalytics(const QByteArray &body)
{
    const auto group = firstGroup(body, "accounts");
    if (!group)
        return std::nullopt;
    AccountAnalyticsGraphQLResult result;
    result.totalRequests = countFromAny(group->first.value(QLatin1StringView("count")));
    result.totalBandwidth = countFromAny(group->second.value(QLatin1StringView("edgeResponseBytes")));
    result.totalPageviews = countFromAny(group->second.value(QLatin1StringView("visits")));
    result.totalUniques = 0;
    return result;
}

AnalyticsCount GraphQLAnalytics::countFromAny(const QJsonValue &value)
{
    // value() gives undefined for a missing key, so a figure left out counts as zero, while text
    // such as "12" fails the next test and is unreadable.
    if (value.isUndefined() || value.isNull())
        return 0;
    if (!value.isDouble())
        return std::nullopt;
    // A whole number that fits is kept exactly by the parser (2^63 - 1 included, which reads as 2^63 as a double).
    if (const qint64 exact = value.toInteger(-1); exact >= 0)
        return exact;
    // Fractions, negatives and numbers past 64 bits get here. 12.7 becomes 12 and -3 is refused;
    // 2^63, the first double above the range of qint64, is refused before the cast, which would be
    // undefined for it.
    const double d = value.toDouble();
    if (!std::isfinite(d) || d < 0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(std::trunc(d));
}

AnalyticsCount addedCounts(AnalyticsCount a, AnalyticsCount b)
{
    qint64 sum = 0;
    // The emptiness tests come first because reading an empty optional is undefined.
    // qAddOverflow() returns true when the sum does not fit, so 2^63 - 1 plus 1 gives nothing
    // instead of a wrapped negative.
    if (!a || !b || qAddOverflow(*a, *b, &sum))
        return std::nullopt;
    return sum;
}

qint64 GraphQLAnalytics::int64FromAny(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    // Whole numbers that fit are kept exactly by the parser; toInteger() gives the default otherwise.
    const qint64 exact = value.toInteger(0);
    // A 0 from toInteger() means either a real zero or its default, and `d` tells them apart. 7
    // returns at once; -2.9 gives 0 with a nonzero `d`, goes on and is truncated to -2.
    if (exact != 0 || d == 0)
        return exact;
    if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return 0;
    return qint64(std::trunc(d));
}
