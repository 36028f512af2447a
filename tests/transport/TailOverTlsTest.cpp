#include <gtest/gtest.h>

#include "services/WorkerTailConnection.h"
#include "support/FakeTailServer.h"
#include "support/RunSync.h"
#include "support/TlsFrontend.h"

#include <QtGlobal>

using namespace std::chrono_literals;

// The live log over a TLS WebSocket (wss://), as the real tail address is. The app trusts the suite's test
// authority only beside a loopback API base (LARKSPAN_API_BASE_URL) and only for a loopback tail host.

namespace {

class TailOverTls : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(tails.listen()); }
    void TearDown() override
    {
        qunsetenv("LARKSPAN_API_BASE_URL");
        qunsetenv("LARKSPAN_API_CA_FILE");
    }
    void trustTheTestAuthority(const char *apiBase)
    {
        qputenv("LARKSPAN_API_BASE_URL", apiBase);
        qputenv("LARKSPAN_API_CA_FILE", TestCertificate::shared()->caFile().toUtf8());
    }

    FakeTailServer tails{TestCertificate::shared()};
};

} // namespace

TEST_F(TailOverTls, TailsOverWssWithTheSuitesAuthority)
{
    trustTheTestAuthority("https://127.0.0.1:8443/client/v4");
    ASSERT_EQ(tails.url("one").scheme(), QStringLiteral("wss"));
    WorkerTailConnection tail;
    tail.connect(tails.url("one"), "tok-123");
    ASSERT_TRUE(waitUntil([&] { return tails.sessions().size() == 1; })) << tail.connectionError().value_or("").toStdString();
    EXPECT_EQ(tails.sessions().at(0).offeredSubprotocols, QStringList({"trace-v1", "tok-123"}));
    EXPECT_EQ(tails.sessions().at(0).chosenSubprotocol, QStringLiteral("trace-v1"));
    tails.sendText(R"({"outcome":"ok","logs":[{"message":["over tls"]}]})");
    ASSERT_TRUE(waitUntil([&] { return tail.logLines().size() == 1; }));
    EXPECT_EQ(tail.logLines().first(), "[ok] over tls");
    EXPECT_TRUE(tail.isConnected());

    tails.close(QWebSocketProtocol::CloseCodeNormal);
    ASSERT_TRUE(waitUntil([&] { return tail.connectionError().has_value(); }));
    EXPECT_TRUE(tail.connectionError()->startsWith("Log stream disconnected: "));
}

// Without the authority (none given, or given beside an API base that is not loopback) the handshake fails and
// the screen says so: there is no way around the certificate check.
TEST_F(TailOverTls, WithoutTheAuthorityTheHandshakeFails)
{
    for (const char *apiBase : {"", "https://api.example/client/v4"}) {
        SCOPED_TRACE(apiBase);
        if (*apiBase)
            trustTheTestAuthority(apiBase);
        WorkerTailConnection tail;
        tail.connect(tails.url("refused"), "tok-123");
        ASSERT_TRUE(waitUntil([&] { return tail.connectionError().has_value(); }));
        EXPECT_TRUE(tail.connectionError()->startsWith("Log stream disconnected: "));
        EXPECT_FALSE(tail.isConnected());
        EXPECT_TRUE(tails.sessions().isEmpty());
        TearDown();
    }
}
