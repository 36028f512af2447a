// A TLS front that stops offering HTTP/2 during a session (a TLS-inspecting proxy switched on), or starts to
// again: the app meets it with what it now offers on its next connection, not with minutes of failures. Reads
// go on without a failure; a change keeps its verdict rules.
#include "networking/CloudflareAPIClient.h"
#include "platform/HttpSession.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "support/TlsFrontend.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

class FrontChangesProtocol : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        zoneId = server.addZone(QStringLiteral("example.com")).id;
        tls = std::make_unique<TlsFrontend>(server.port(), TestCertificate::shared());
        ASSERT_TRUE(tls->start()) << tls->error().toStdString();
        qputenv("LARKSPAN_API_BASE_URL", tls->apiBaseURL().toString().toUtf8());
        qputenv("LARKSPAN_API_CA_FILE", tls->caFile().toUtf8());
        CloudflareAPIClient::setBaseURL(tls->apiBaseURL());
        CloudflareAPIClient::restoreDefaultTimeouts(); // a session of its own
    }
    void TearDown() override
    {
        CloudflareAPIClient::restoreDefaultTimeouts();
        qunsetenv("LARKSPAN_API_BASE_URL");
        qunsetenv("LARKSPAN_API_CA_FILE");
    }

    // Twelve reads at once; each one's failure text, empty for an answer.
    QStringList twelveReads()
    {
        QStringList failures(12);
        int ended = 0;
        const auto read = [&](int i) -> QCoro::Task<> {
            try {
                co_await client.listDNSRecords(zoneId);
            } catch (const std::exception &e) {
                failures[i] = QString::fromUtf8(e.what());
                if (failures[i].isEmpty())
                    failures[i] = QStringLiteral("(failed)");
            }
            ++ended;
        };
        std::vector<QCoro::Task<>> reads;
        for (int i = 0; i < 12; ++i)
            reads.push_back(read(i));
        EXPECT_TRUE(waitUntil([&] { return ended == 12; }, 60s));
        return failures;
    }

    // The protocol of every request nginx logged from `from` on.
    QList<QByteArray> protocolsFrom(qsizetype from) const
    {
        QList<QByteArray> protocols;
        const auto log = tls->waitForLogEntries(server.requestCount());
        for (qsizetype i = from; i < log.size(); ++i)
            protocols << log[i].protocol;
        return protocols;
    }

    FakeCloudflareServer server;
    std::unique_ptr<TlsFrontend> tls; // after the fake: stopped first
    CloudflareAPIClient client{QStringLiteral("test-token")};
    QString zoneId;
};

} // namespace

// The parameter: whether the front goes away gracefully (its connections told to end) or at once.
TEST_P(FrontChangesProtocol, ReadsGoOnOverWhatTheFrontNowOffers)
{
    const bool graceful = GetParam();
    const QStringList none(12);
    EXPECT_EQ(twelveReads(), none);
    EXPECT_EQ(protocolsFrom(0), QList<QByteArray>(12, "HTTP/2.0"));

    // HTTP/2 is no longer offered: the next reads, and a change, go over HTTP/1.1 without a failure.
    tls->setOffersHttp2(false);
    ASSERT_TRUE(tls->restart(graceful)) << tls->error().toStdString();
    qsizetype logged = tls->accessLog().size();
    EXPECT_EQ(twelveReads(), none);
    const QJsonObject record{{"type", "A"}, {"name", "after"}, {"content", "192.0.2.9"}, {"ttl", 1}};
    EXPECT_FALSE(failureOf(client.createDNSRecord(zoneId, record)));
    EXPECT_EQ(server.records(zoneId).size(), 1);
    const auto afterOff = protocolsFrom(logged);
    EXPECT_FALSE(afterOff.contains("HTTP/2.0")) << "spoke HTTP/2 to a front that no longer offers it";
    EXPECT_TRUE(afterOff.contains("HTTP/1.1"));

    // Offered again: the reads go on as well.
    tls->setOffersHttp2(true);
    ASSERT_TRUE(tls->restart(graceful)) << tls->error().toStdString();
    logged = tls->accessLog().size();
    EXPECT_EQ(twelveReads(), none);
    EXPECT_FALSE(protocolsFrom(logged).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Restart, FrontChangesProtocol, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Graceful" : "AtOnce");
                         });
