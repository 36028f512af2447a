// The GraphQL analytics queries: the document sent, the window, and how answers are read.
#include "ClientFixture.h"

#include "models/DecodingError.h"
#include "networking/ErrorText.h"

using Fault = FakeCloudflareServer::Fault;

TEST_F(ClientTest, AnalyticsQueriesSendTheWindowAndReadTheTotals)
{
    server.setZoneAnalytics(zoneId, {1234, 5678, 90});
    const QDateTime until = QDateTime::currentDateTimeUtc();
    // The time sent has whole seconds, so the milliseconds of the current time are dropped before
    // comparing: 12:00:00.750 becomes 12:00:00. Building it in UTC makes the ISO text end in Z.
    const QDateTime untilWhole = QDateTime::fromSecsSinceEpoch(until.toSecsSinceEpoch(), Qt::UTC);

    const auto zone = runSync(client.getZoneAnalyticsGraphQL(zoneId, until.addDays(-7), until));
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->totalRequests, 1234);
    EXPECT_EQ(zone->totalBandwidth, 5678);
    // Taken before the account query below, which replaces the last request.
    const QJsonObject sent = server.lastRequest().json();
    const QJsonObject variables = sent.value("variables").toObject();
    EXPECT_EQ(variables.value("zoneTag").toString(), zoneId);
    EXPECT_EQ(variables.value("until").toString(), untilWhole.toString(Qt::ISODate));
    // Seven days were asked for, yet since is exactly 86,400 seconds before until: the zone query
    // narrows a longer window to its last day.
    EXPECT_EQ(variables.value("since").toString(), untilWhole.addSecs(-86400).toString(Qt::ISODate));
    EXPECT_TRUE(sent.value("query").toString().startsWith("query($zoneTag: String!"));

    const auto accountTotals = runSync(client.getAccountAnalyticsGraphQL(account, until.addSecs(-86400), until));
    ASSERT_TRUE(accountTotals);
    // The expected totals are added up from the fake's own zones, leaving out those of other
    // accounts, so the test holds however many zones the fixture gives this account.
    FakeCloudflareServer::Analytics expected;
    for (const auto &z : server.zones()) {
        if (z.accountId == account) {
            expected.requests += server.zoneAnalytics(z.id).requests;
            expected.visits += server.zoneAnalytics(z.id).visits;
        }
    }
    EXPECT_EQ(accountTotals->totalRequests, expected.requests);
    // The account query reports visits as its page views and gives zero unique visitors.
    EXPECT_EQ(accountTotals->totalPageviews, expected.visits);
    EXPECT_EQ(accountTotals->totalUniques, 0);
    EXPECT_EQ(server.lastRequest().json().value("variables").toObject().value("accountTag").toString(), account);
}

TEST_F(ClientTest, AnalyticsAnswersOfAnotherShapeGiveNothing)
{
    struct Case
    {
        QByteArray body;
        bool result = false; // false: no result
        // Used only when a result is expected. An empty count stands for a figure that was present
        // but could not be read, which is different from zero.
        AnalyticsCount requests = 0;
        AnalyticsCount bandwidth = 0;
    };
    // The first six bodies hold no group to read and give no result, without an exception, even
    // where errors has an entry but no message. In the seventh, the missing count reads as 0 and
    // 1.5e3 as 1500. After that, a number in quotes, a negative one and one beyond 64 bits each
    // come back empty, while 9223372036854775807 is kept exactly.
    const Case cases[] = {
        {R"({"data":{"viewer":{"zones":[]}}})"},
        {R"({"data":{"viewer":{"zones":[{"httpRequestsAdaptiveGroups":[]}]}}})"},
        {R"({"errors":[]})"},
        {R"({"errors":[{"code":1}]})"},
        {R"({"data":null})"},
        {"not json"},
        {R"({"data":{"viewer":{"zones":[{"httpRequestsAdaptiveGroups":[{"sum":{"edgeResponseBytes":1.5e3}}]}]}}})", true, 0, 1500},
        // Figures out of their range read as unreadable, never as a value.
        {R"({"data":{"viewer":{"zones":[{"httpRequestsAdaptiveGroups":[{"count":"12","sum":{"edgeResponseBytes":-2.9}}]}]}}})",
         true, std::nullopt, std::nullopt},
        {R"({"data":{"viewer":{"zones":[{"httpRequestsAdaptiveGroups":[{"count":9223372036854775807,"sum":{"edgeResponseBytes":1e300}}]}]}}})",
         true, std::numeric_limits<qint64>::max(), std::nullopt},
        {R"({"data":{"viewer":{"zones":[{"httpRequestsAdaptiveGroups":[{"count":1e308,"sum":{"edgeResponseBytes":-1}}]}]}}})",
         true, std::nullopt, std::nullopt},
    };
    const QDateTime until = QDateTime::currentDateTimeUtc();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        server.injectFault("POST", "/graphql", Fault::raw(200, c.body));
        const auto result = runSync(client.getZoneAnalyticsGraphQL(zoneId, until.addSecs(-60), until));
        // Stops the test at the first mismatch; when the two agree, the block below reads the
        // figures only if there are any.
        ASSERT_EQ(result.has_value(), c.result);
        if (result) {
            EXPECT_EQ(result->totalRequests, c.requests);
            EXPECT_EQ(result->totalBandwidth, c.bandwidth);
        }
    }
}

TEST_F(ClientTest, AnalyticsGraphQLErrorsFail)
{
    const QDateTime until = QDateTime::currentDateTimeUtc();
    // Set without a count, this fault serves the account query alone, so the zone query after it
    // gets the fake's own refusal.
    server.injectFault("POST", "/graphql",
                       Fault::raw(200, R"({"data":null,"errors":[{"message":"first"},{"message":"second"}]})"));
    // Of several GraphQL errors only the first message is reported. The answer came with status
    // 200, so the error is of the apiError kind with status 0.
    expectAPIError(failureOf(client.getAccountAnalyticsGraphQL(account, until.addSecs(-60), until)),
                   APIError::Kind::apiError, 0, "first");
    // The fake itself refuses an unknown zone with a GraphQL error.
    expectAPIError(failureOf(client.getZoneAnalyticsGraphQL("nope", until.addSecs(-60), until)), APIError::Kind::apiError,
                   0, "zone 'nope' does not exist or is not accessible");
}

// An HTML page in place of either analytics answer is named by its status once.
TEST_F(ClientTest, AnalyticsHtmlFailureGivesItsStatusOnce)
{
    const QDateTime until = QDateTime::currentDateTimeUtc();
    // The count of 2 gives each of the two queries below its own HTML page.
    server.injectFault("POST", "/graphql", Fault::html(500), 2);
    const QString accountText = readFailureText(failureOf(client.getAccountAnalyticsGraphQL(account, until.addSecs(-60), until)));
    const QString zoneText = readFailureText(failureOf(client.getZoneAnalyticsGraphQL(zoneId, until.addSecs(-60), until)));
    for (const QString &text : {accountText, zoneText}) {
        // Counting the matches catches a text that names the status twice, once from the error
        // itself and once from the words around it, which a plain search for "500" would let
        // through.
        EXPECT_EQ(text.count(QStringLiteral("500")), 1) << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("HTTP")), 1) << text.toStdString();
    }
}
