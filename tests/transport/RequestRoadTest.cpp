#include "TransportFixture.h"

#include "networking/RequestBudget.h"
#include "support/ScaledClock.h"

#include <QSet>

#include <functional>

// The request road's promises over both transports: reads and pages arrive whole, rate-limit headers are
// read whatever their case, a 429's wait is kept, a change goes out once whatever happens to its connection or
// stream, and after the quit begins nothing is sent.

using namespace std::chrono_literals;
using Fault = FakeCloudflareServer::Fault;

namespace {

class RequestRoad : public OverBothTransports
{
};

const QJsonObject newRecord{{"type", "A"}, {"name", "fresh"}, {"content", "192.0.2.7"}, {"ttl", 1}};

} // namespace

TEST_P(RequestRoad, ReadsAndPagesArriveWhole)
{
    server.addZones(44, account);
    QSet<QString> seen;
    for (int page = 1; page <= 3; ++page) {
        const auto zones = runSync(client.listZones(account, page, 20, std::nullopt));
        EXPECT_EQ(zones.result.size(), page < 3 ? 20 : 5) << page;
        for (const auto &zone : zones.result)
            seen.insert(zone.id);
    }
    EXPECT_EQ(seen.size(), 45);
    EXPECT_EQ(runSync(client.getUser()).email, server.user().email);
    EXPECT_EQ(runSync(client.getZoneDetails(zoneId)).name, QStringLiteral("example.com"));
}

// HTTP/2 sends every header name in lower case.
TEST_P(RequestRoad, RateLimitHeadersAreReadTheSame)
{
    server.setRateLimitPolicy(1200, 300);
    server.setRateLimit(500, 120);
    runSync(client.getUser());
    const auto reading = CloudflareAPIClient::currentRateLimit();
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->remaining, 499);
    ASSERT_TRUE(reading->resetInSeconds);
    EXPECT_GT(*reading->resetInSeconds, 100);
    EXPECT_LE(*reading->resetInSeconds, 120);
    EXPECT_EQ(reading->quota, 1200);
    EXPECT_EQ(reading->windowInSeconds, 300);
}

TEST_P(RequestRoad, AReadAnswered429GoesAgainAfterItsWait)
{
    // A minute passes in a second.
    ScaledClock clock{QDateTime::currentDateTimeUtc(), 60.0};
    RequestBudget::shared().setClock(&clock);
    server.setClock(&clock);
    server.injectFault("GET", "/zones/" + zoneId, Fault::rateLimited(7));
    const ZoneDetail detail = runSync(client.getZoneDetails(zoneId));
    RequestBudget::shared().setClock(nullptr);
    server.setClock(nullptr);
    EXPECT_EQ(detail.id, zoneId);
    // Sent again once after its wait (HTTP/1.1 may add a send of its own when a connection closes under it).
    EXPECT_GE(server.requests("GET", "/zones/" + zoneId).size(), 2);
    EXPECT_EQ(clock.sleeps().count(7s), 1) << "waited for Retry-After";
}

TEST_P(RequestRoad, AWriteAnswered429IsSentOnce)
{
    server.injectFault("POST", "/zones/" + zoneId + "/dns_records", Fault::rateLimited(2), -1);
    EXPECT_TRUE(failureOf(client.createDNSRecord(zoneId, newRecord)));
    EXPECT_EQ(server.requests("POST", "/zones/" + zoneId + "/dns_records").size(), 1);
    EXPECT_TRUE(server.records(zoneId).isEmpty());
}

// The quit ends a read on its way inside the quit itself (no event loop runs after it in the app); whatever
// is asked afterwards fails at once and nothing more reaches the server.
TEST_P(RequestRoad, AfterTheQuitBeginsNothingIsSent)
{
    server.injectFault("GET", "/zones", Fault::delay(30000), -1);
    bool ended = false;
    std::exception_ptr endedWith;
    auto read = [&]() -> QCoro::Task<> {
        try {
            co_await client.listZones(account, 1, 20, std::nullopt);
        } catch (...) {
            endedWith = std::current_exception();
        }
        ended = true;
    };
    auto running = read();
    ASSERT_TRUE(waitUntil([&] { return server.requests("GET", "/zones").size() == 1; }));

    HttpSession::stopSending();
    RequestBudget::shared().endWaits();
    EXPECT_TRUE(ended) << "the read on its way outlived the quit";
    EXPECT_TRUE(endedWith);
    const std::function<QCoro::Task<>()> asks[] = {
        [&]() -> QCoro::Task<> { co_await client.getZoneDetails(zoneId); },
        [&]() -> QCoro::Task<> { co_await client.createDNSRecord(zoneId, newRecord); },
        [&]() -> QCoro::Task<> { co_await client.listZones(account, 1, 20, std::nullopt); },
    };
    for (const auto &ask : asks) {
        auto asked = ask();
        ASSERT_TRUE(asked.isReady());
        EXPECT_TRUE(failureOf(std::move(asked)));
    }
    // Only now the fake (and nginx, whose upstream it is) get to see whatever may have been sent.
    EXPECT_FALSE(waitUntil([&] { return server.requests().size() > 1; }, 300ms))
        << "sent after the quit: " << server.requests().size();
    server.clearFaults();
    HttpSession::resumeSendingForTesting();
}

INSTANTIATE_TEST_SUITE_P(Transports, RequestRoad, ::testing::Values(Transport::plainHttp11, Transport::tlsHttp2),
                         transportName);

// ---- Resets of an HTTP/2 connection or stream ------------------------------------------------------------

namespace {

class ResetOverTls : public OverBothTransports
{
protected:
    // Runs the change; `harm` (if any) is done once the fake has the request.
    struct Run
    {
        std::string outcome;
        int sent = 0;
    };
    Run createWhile(const std::function<void()> &harm)
    {
        std::optional<std::string> outcome;
        QJsonObject record = newRecord;
        record["content"] = QStringLiteral("192.0.2.%1").arg(++m_made); // never a duplicate of the last case's
        // Awaited here, not run to its end on a loop of its own: the harm is done while it is on its way.
        auto change = [&]() -> QCoro::Task<> {
            std::exception_ptr error;
            try {
                co_await client.createDNSRecord(zoneId, record);
            } catch (...) {
                error = std::current_exception();
            }
            outcome = describe(error);
        };
        auto running = change();
        if (harm) {
            EXPECT_TRUE(waitUntil([&] { return posts() == 1 || outcome; }));
            harm();
        }
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 15s));
        // Time for a second copy to arrive if one was sent.
        waitUntil([] { return false; }, 300ms);
        return Run{outcome.value_or("still waiting"), posts()};
    }
    int posts() const { return int(server.requests("POST", "/zones/" + zoneId + "/dns_records").size()); }
    // An HTTP/2 connection to the frontend is open and idle in the app's pool.
    void openConnection() { EXPECT_EQ(runSync(client.getZoneDetails(zoneId)).id, zoneId); }

private:
    int m_made = 0;
};

} // namespace

// The connection goes before the change is sent: it is sent once, on a new connection, and made.
TEST_P(ResetOverTls, BeforeTheRequestReachedTheServer)
{
    struct Case
    {
        const char *what;
        bool graceful; // GOAWAY; else the TLS connection drops
    };
    for (const Case c : {Case{"GOAWAY", true}, Case{"dropped TLS connection", false}}) {
        SCOPED_TRACE(c.what);
        server.clearRequests();
        const auto recordsBefore = server.records(zoneId).size();
        openConnection();
        ASSERT_TRUE(tls->restart(c.graceful)) << tls->error().toStdString();
        const Run run = createWhile({});
        EXPECT_EQ(run.sent, 1);
        EXPECT_EQ(run.outcome, "ok");
        EXPECT_EQ(server.records(zoneId).size(), recordsBefore + 1);
    }
}

TEST_P(ResetOverTls, AfterTheRequestReachedTheServer)
{
    // GOAWAY while the change is being answered: the stream under way still finishes.
    {
        SCOPED_TRACE("GOAWAY");
        server.injectFault("POST", "/zones/" + zoneId + "/dns_records", Fault::delay(500));
        const Run run = createWhile([&] { tls->stopGracefully(false); });
        EXPECT_EQ(run.outcome, "ok");
        EXPECT_EQ(run.sent, 1);
        ASSERT_TRUE(waitUntil([&] { return !tls->isRunning(); }));
        ASSERT_TRUE(tls->start()) << tls->error().toStdString();
    }
    // The TLS connection drops before any answer: it may or may not have been made, and it is not sent again
    // even though the frontend is back at once.
    {
        SCOPED_TRACE("dropped TLS connection");
        server.clearRequests();
        server.injectFault("POST", "/zones/" + zoneId + "/dns_records", Fault::stalled());
        const Run run = createWhile([&] { ASSERT_TRUE(tls->restart(false)) << tls->error().toStdString(); });
        EXPECT_EQ(run.outcome, "may or may not");
        EXPECT_EQ(run.sent, 1);
    }
    // RST_STREAM after the 200 headers (the upstream cut the body): a success status arrived, so it was made.
    {
        SCOPED_TRACE("RST_STREAM");
        server.clearRequests();
        server.injectFault("POST", "/zones/" + zoneId + "/dns_records", Fault::cutMidBody());
        const Run run = createWhile({});
        EXPECT_EQ(run.outcome, "made, unread");
        EXPECT_EQ(run.sent, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, ResetOverTls, ::testing::Values(Transport::tlsHttp2), transportName);
