/*
 * Checks how analytics figures are read from GraphQL answers, added up and shown, and how the
 * query bodies are built. JSON values go through two readers: one turns whatever it cannot use
 * into 0, the other yields no value, so that an unreadable figure stays distinct from a real zero
 * through sums and display. The answer parsers are tested with whole bodies, both loosely filled
 * and wrongly shaped. The tests share no state and need neither network nor clock.
 */
#include <gtest/gtest.h>

#include "models/AnalyticsDisplay.h"
#include "models/AnalyticsGraphQL.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>

#include <limits>

namespace {

TEST(AnalyticsDisplay, FormatCompactTable)
{
    // The unit is chosen before rounding: 999999 is below a million, so it stays in thousands and
    // rounds to "1000.00k". Millions are the largest unit. Negative numbers are written out in
    // full, down to the smallest qint64, which has no positive counterpart.
    const std::pair<qint64, const char *> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1.00k"},
        {1234, "1.23k"},
        {999999, "1000.00k"},
        {1000000, "1.00M"},
        {1234567890, "1234.57M"},
        {-1500, "-1500"},
        {std::numeric_limits<qint64>::min(), "-9223372036854775808"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(AnalyticsDisplay::formatCompact(value), text) << value;
}

TEST(GraphQLAnalytics, Int64FromAnyTable)
{
    // Fractions are cut towards zero, so -2.9 gives -2. The largest qint64 must come back exactly,
    // which a detour through a double would not allow. Numbers beyond the range give 0, as do
    // values of another type, including a number in quotes.
    const std::pair<const char *, qint64> cases[] = {
        {"12", 12},
        {"-7", -7},
        {"2.9", 2},
        {"-2.9", -2},
        {"1.5e3", 1500},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"1e19", 0},
        {"-1e19", 0},
        {"\"12\"", 0},
        {"null", 0},
        {"true", 0},
        {"{}", 0},
        {"[1]", 0},
    };
    for (const auto &[json, expected] : cases) {
        // QJsonDocument takes only an array or object at the top level, so the bare value is
        // wrapped in an array and taken out again.
        const QJsonValue v = QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
        EXPECT_EQ(GraphQLAnalytics::int64FromAny(v), expected) << json;
    }
    // Undefined is what QJsonObject returns for a missing key.
    EXPECT_EQ(GraphQLAnalytics::int64FromAny(QJsonValue(QJsonValue::Undefined)), 0);
}

// The text is placed inside the array's brackets, so it may hold several groups separated by
// commas.
QByteArray zoneAnswer(const QByteArray &group)
{
    return R"({"data": {"viewer": {"zones": [{"httpRequestsAdaptiveGroups": [)" + group + "]}]}}, \"errors\": null}";
}

TEST(GraphQLAnalytics, ParsesTheFirstGroupLoosely)
{
    // Only the first of the two groups counts: 1234 requests, and 1.5e3 bytes read as 1500. The
    // visits are not part of a zone's result.
    const auto full = GraphQLAnalytics::parseZoneAnalytics(
        zoneAnswer(R"({"count": 1234, "sum": {"visits": 10, "edgeResponseBytes": 1.5e3}}, {"count": 99, "sum": {}})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (ZoneAnalyticsGraphQLResult{1234, 1500}));

    const auto loose = GraphQLAnalytics::parseZoneAnalytics(zoneAnswer(R"({"sum": {"edgeResponseBytes": "12"}})"));
    ASSERT_TRUE(loose);
    // A missing count is 0, while a byte figure sent as a string is present but unreadable, so it
    // has no value.
    EXPECT_EQ(*loose, (ZoneAnalyticsGraphQLResult{0, std::nullopt})) << "a figure of another type is unreadable";

    const auto account = GraphQLAnalytics::parseAccountAnalytics(
        R"({"data": {"viewer": {"accounts": [{"httpRequestsAdaptiveGroups": [{"count": 5, "sum": {"visits": "12", "edgeResponseBytes": 7}}]}]}}})");
    ASSERT_TRUE(account);
    // The visits come as a string and so have no value, without spoiling the 5 and 7 beside them.
    // Turning the result into an aggregate keeps that gap instead of making it 0.
    EXPECT_EQ(*account, (AccountAnalyticsGraphQLResult{5, 7, std::nullopt, 0}));
    EXPECT_EQ(AggregatedZoneAnalytics::fromAccount(*account), (AggregatedZoneAnalytics{5, 7, std::nullopt, 0, 0}));
}

// A figure out of its range is unreadable, is shown as such, and makes any sum it is in unreadable.
TEST(GraphQLAnalytics, FiguresOutOfTheirRangeAreUnreadable)
{
    // Null counts as 0, but a wrong type or a number out of range has no value. The sign is judged
    // before the fraction is cut: -0.5 is refused, although cutting it first would give 0.
    const std::pair<const char *, AnalyticsCount> cases[] = {
        {"0", 0},
        {"12", 12},
        {"2.9", 2},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"null", 0},
        {"-1", std::nullopt},
        {"-0.5", std::nullopt},
        {"1e308", std::nullopt},
        {"1e19", std::nullopt},
        {"\"12\"", std::nullopt},
        {"true", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const auto &[json, expected] : cases) {
        const QJsonValue v = QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
        EXPECT_EQ(GraphQLAnalytics::countFromAny(v), expected) << json;
    }
    // An unreadable figure is shown as a dash, so nobody takes it for zero traffic.
    EXPECT_EQ(AnalyticsDisplay::formatCompact(AnalyticsCount()), QStringLiteral("\u2014"));
    EXPECT_EQ(AnalyticsDisplay::formatCompact(AnalyticsCount(1234)), "1.23k");
    EXPECT_EQ(addedCounts(2, 3), 5);
    EXPECT_EQ(addedCounts(2, std::nullopt), std::nullopt);
    // A sum past the largest qint64 has no value either; it does not wrap round to a negative
    // number.
    EXPECT_EQ(addedCounts(std::numeric_limits<qint64>::max(), 1), std::nullopt);
}

TEST(GraphQLAnalytics, AnswersOfAnotherShapeYieldNothing)
{
    // A group without "sum" is refused, although one without "count" is accepted above. An account
    // answer does not pass for a zone's, even with a complete group.
    const QByteArray bodies[] = {
        "not json",
        "[]",
        R"({"data": null, "errors": [{"message": "m"}]})",
        R"({"data": {"viewer": {"zones": []}}})",
        R"({"data": {"viewer": {"zones": [{"httpRequestsAdaptiveGroups": []}]}}})",
        R"({"data": {"viewer": {"zones": ["x"]}}})",
        R"({"data": {"viewer": {"zones": [{"httpRequestsAdaptiveGroups": [{"count": 1}]}]}}})",
        R"({"data": {"viewer": {"accounts": [{"httpRequestsAdaptiveGroups": [{"count": 1, "sum": {}}]}]}}})",
    };
    for (const QByteArray &body : bodies)
        EXPECT_FALSE(GraphQLAnalytics::parseZoneAnalytics(body)) << body.constData();
}

TEST(GraphQLAnalytics, FirstErrorMessage)
{
    EXPECT_EQ(GraphQLAnalytics::firstErrorMessage(R"({"data": null, "errors": [{"message": "a"}, {"message": "b"}]})"),
              QString("a"));
    // Nothing is returned when the list is empty, when its first entry has no message in text
    // form, or when the body is not an object with errors.
    for (const QByteArray &body : {QByteArray(R"({"errors": []})"), QByteArray(R"({"errors": [{"code": 1}]})"),
                                  QByteArray(R"({"errors": ["a"]})"), QByteArray(R"({"errors": [{"message": 3}]})"),
                                  QByteArray("<html>"), QByteArray("[]")})
        EXPECT_FALSE(GraphQLAnalytics::firstErrorMessage(body)) << body.constData();
}

TEST(GraphQLAnalytics, BodyClampsTheWindowToTheLast24Hours)
{
    // The half second is there to be dropped: the times are sent in whole seconds, as 08:00:00Z.
    const QDateTime until(QDate(2025, 1, 31), QTime(8, 0, 0, 500), Qt::UTC);
    struct Case
    {
        QDateTime since;
        const char *sent;
    };
    // The limit is counted back from until, not from the present: seven days shrink to 24 hours,
    // exactly 86400 seconds stay as they are, and one hour is untouched.
    const Case cases[] = {
        {until.addDays(-7), "2025-01-30T08:00:00Z"},
        {until.addSecs(-86400), "2025-01-30T08:00:00Z"},
        {until.addSecs(-3600), "2025-01-31T07:00:00Z"},
        {until.addSecs(3600), "2025-01-31T09:00:00Z"}, // since after until: sent unchanged
    };
    for (const Case &c : cases) {
        const QJsonObject body = QJsonDocument::fromJson(GraphQLAnalytics::zoneQueryBody("zone1", c.since, until)).object();
        const QJsonObject variables = body["variables"].toObject();
        EXPECT_EQ(variables["since"].toString(), c.sent);
        EXPECT_EQ(variables["until"].toString(), "2025-01-31T08:00:00Z");
        EXPECT_EQ(variables["zoneTag"].toString(), "zone1");
        EXPECT_EQ(body["query"].toString(), GraphQLAnalytics::zoneQuery());
    }
    // The quote in the id must survive the trip through JSON and come back unchanged, and the body
    // has to stay on a single line, with line breaks in the query escaped.
    const QByteArray account = GraphQLAnalytics::accountQueryBody("acc\"1", until.addSecs(-60), until);
    EXPECT_FALSE(account.contains('\n'));
    EXPECT_EQ(QJsonDocument::fromJson(account).object()["variables"].toObject()["accountTag"].toString(), "acc\"1");
    EXPECT_TRUE(GraphQLAnalytics::accountQuery().startsWith("query($accountTag: String!"));
}

} // namespace
