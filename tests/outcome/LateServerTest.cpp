// A server may still carry a change out after the app's time limit passed or a gateway answered in its
// stead. The read-back then says "not made" only from a second read, a bounded wait later: a change that
// lands two seconds after the time limit is told as made, and one that never lands as not made.
#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/RequestBudget.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "support/ScaledClock.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Fault = FakeCloudflareServer::Fault;

struct Late
{
    const char *name;
    bool timeLimit;   // else a gateway's 504
    bool landsLater;  // the server carries the change out while the app waits
    ChangeOutcome::Kind kind;
};

void PrintTo(const Late &row, std::ostream *os)
{
    *os << row.name;
}

class LateServer : public ::testing::TestWithParam<Late>
{
protected:
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(fake.baseURL());
        zoneId = fake.addZone(QStringLiteral("example.com")).id;
        RequestBudget::shared().setClock(&clock);
    }
    void TearDown() override
    {
        clock.resume();
        RequestBudget::shared().setClock(nullptr);
        CloudflareAPIClient::restoreDefaultTimeouts();
    }

    FakeCloudflareServer fake;
    ScaledClock clock{QDateTime::currentDateTimeUtc(), 20.0};
    QString zoneId;
};

QCoro::Task<ChangeOutcome> createAndSettle(CloudflareAPIClient client, QString zoneId, QJsonObject body)
{
    const auto settled = co_await settleChange(client.createDNSRecord(zoneId, body));
    co_return co_await ChangeOutcome::settledByReading(
        settled.outcome, ChangeReadBack::recordCreated(client, zoneId, QStringLiteral("example.com"), body));
}

} // namespace

TEST_P(LateServer, NeverSaysNotMadeWhileTheServerMayStillAct)
{
    const Late &row = GetParam();
    if (row.timeLimit)
        CloudflareAPIClient::setTimeoutsForTesting(1500ms, 3s, 3s);
    const QString records = QStringLiteral("/zones/%1/dns_records").arg(zoneId);
    fake.injectFault("POST", records, row.timeLimit ? Fault::stalled() : Fault::html(504));
    const QJsonObject body{{"type", "A"}, {"name", "late"}, {"content", "192.0.2.8"}, {"ttl", 1}, {"proxied", false}};

    // Held: the app's wait cannot end before the server has had its turn.
    clock.hold();
    auto settling = createAndSettle(CloudflareAPIClient(QStringLiteral("test-token")), zoneId, body);
    ASSERT_TRUE(waitUntil([&] { return !clock.sleeps().isEmpty(); }, 20s)) << "the app did not wait to read again";
    EXPECT_EQ(clock.sleeps(), QList<std::chrono::milliseconds>{ChangeOutcome::secondReadDelay});
    EXPECT_EQ(fake.requests("GET", records).size(), 1) << "the first read";
    EXPECT_TRUE(fake.records(zoneId).isEmpty());
    if (row.landsLater) {
        clock.jump(2s); // two seconds after the time limit (or the gateway's answer)
        fake.carryOut(fake.requests("POST", records).first().index);
    }
    clock.resume();
    ASSERT_TRUE(waitUntil([&] { return settling.isReady(); }, 20s));

    const ChangeOutcome outcome = runSync(std::move(settling));
    EXPECT_EQ(outcome.kind(), row.kind) << outcome.failureText().toStdString();
    EXPECT_EQ(fake.requests("GET", records).size(), 2) << "read again once";
    EXPECT_EQ(fake.requests("POST", records).size(), 1) << "sent again";
    EXPECT_EQ(fake.records(zoneId).size(), row.landsLater ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    AfterTheAnswerWasGivenUp, LateServer,
    ::testing::Values(Late{"TimeLimitThenLands", true, true, ChangeOutcome::Kind::madeAnswerLost},
                      Late{"TimeLimitNeverLands", true, false, ChangeOutcome::Kind::notMade},
                      Late{"GatewayThenLands", false, true, ChangeOutcome::Kind::madeAnswerLost},
                      Late{"GatewayNeverLands", false, false, ChangeOutcome::Kind::notMade}),
    [](const ::testing::TestParamInfo<Late> &info) { return std::string(info.param.name); });
