// A server may still carry a change out after the app's time limit passed or a gateway answered in its
// stead, until the horizon. A read before it that finds nothing leaves the change unknown, and nothing waits;
// a later read that finds it made settles it as made (6 s or 40 s late alike), and only one begun past the
// horizon that still finds nothing says "not made".
#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/RequestBudget.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Fault = FakeCloudflareServer::Fault;

struct Late
{
    const char *name;
    bool timeLimit;                  // else a gateway's 504
    std::chrono::milliseconds later; // from the failure to the next read
    bool lands;                      // the server carries the change out meanwhile
    ChangeOutcome::Kind kind;        // what that next read settles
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
        RequestBudget::shared().setClock(nullptr);
        CloudflareAPIClient::restoreDefaultTimeouts();
    }

    FakeCloudflareServer fake;
    ManualClock clock;
    QString zoneId;
};

} // namespace

TEST_P(LateServer, NeverSaysNotMadeWhileTheServerMayStillAct)
{
    const Late &row = GetParam();
    if (row.timeLimit)
        fake.passTimeLimitOfStalledRequests();
    const QString records = QStringLiteral("/zones/%1/dns_records").arg(zoneId);
    fake.injectFault("POST", records, row.timeLimit ? Fault::stalled() : Fault::html(504));
    const QJsonObject body{{"type", "A"}, {"name", "late"}, {"content", "192.0.2.8"}, {"ttl", 1}, {"proxied", false}};
    const CloudflareAPIClient client(QStringLiteral("test-token"));
    const auto readBack = ChangeReadBack::recordCreated(client, zoneId, QStringLiteral("example.com"), body);

    const ChangeOutcome failed = runSync(settleChange(client.createDNSRecord(zoneId, body))).outcome;
    const ChangeOutcome first = runSync(ChangeOutcome::settledByReading(failed, readBack));
    EXPECT_EQ(first.kind(), ChangeOutcome::Kind::unknown) << first.failureText().toStdString();
    EXPECT_EQ(fake.requests("GET", records).size(), 1) << "read once, with no wait";

    clock.advance(row.later.count());
    if (row.lands)
        fake.carryOut(fake.requests("POST", records).first().index);
    const ChangeOutcome next = runSync(ChangeOutcome::settledByReading(failed, readBack));
    EXPECT_EQ(next.kind(), row.kind) << next.failureText().toStdString();
    EXPECT_EQ(fake.requests("POST", records).size(), 1) << "sent again";
    EXPECT_EQ(fake.records(zoneId).size(), row.lands ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    AfterTheAnswerWasGivenUp, LateServer,
    ::testing::Values(Late{"TimeLimitLands6sLate", true, 6s, true, ChangeOutcome::Kind::madeAnswerLost},
                      Late{"TimeLimitLands40sLate", true, 40s, true, ChangeOutcome::Kind::madeAnswerLost},
                      Late{"TimeLimitNotYet40sLate", true, 40s, false, ChangeOutcome::Kind::unknown},
                      Late{"TimeLimitNeverLands", true, ChangeOutcome::serverHorizon, false, ChangeOutcome::Kind::notMade},
                      Late{"GatewayLands40sLate", false, 40s, true, ChangeOutcome::Kind::madeAnswerLost},
                      Late{"GatewayNeverLands", false, ChangeOutcome::serverHorizon, false, ChangeOutcome::Kind::notMade}),
    [](const ::testing::TestParamInfo<Late> &info) { return std::string(info.param.name); });
