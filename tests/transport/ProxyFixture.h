#pragma once

#include <gtest/gtest.h>

#include "config/AppConfig.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/RequestBudget.h"
#include "platform/Clock.h"
#include "support/ConnectProxy.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerR2.h"
#include "support/FakeTailServer.h"
#include "support/ProxyEnvironment.h"
#include "support/RunSync.h"
#include "support/TlsFrontend.h"
#include "support/TrustForTesting.h"
#include "viewmodels/WorkersViewModel.h"

#include <QNetworkProxy>
#include <QSslCertificate>

#include <memory>

using namespace std::chrono_literals;

// The app behind a user's HTTP proxy (https_proxy, read through Qt's system proxy configuration as the app
// always does). Qt never proxies a loopback host, so the stand-ins are reached under the real names: the
// proxy relays them to the suite's TLS front of the fake API and to the tail server, and the test trusts its
// own authority for those names through the test-only hook.

namespace {

const QByteArray apiTarget = "api.cloudflare.com:443";
const QString tailHost = QStringLiteral("tail.developers.workers.dev");
const QByteArray tailTarget = tailHost.toUtf8() + ":443";

// What a test started ends with it: a request or a tail's deletion still going would reach the next test's
// server through the next test's proxy (the setting names the same host).
void endRequestsOfTheTest()
{
    EXPECT_TRUE(waitUntil([] { return WorkersViewModel::tailRequestsOnTheirWay() == 0; }, 60s))
        << "a tail's deletion outlived its test";
    EXPECT_TRUE(waitUntil([] { return RequestBudget::shared().inFlight() == 0; }, 60s)) << "a request outlived its test";
}

// Declared after what the test's requests use (a store behind the fake's routes, a clock), so that they end
// first, however the test ends.
class RequestsEndWithTheTest
{
public:
    RequestsEndWithTheTest() = default;
    ~RequestsEndWithTheTest() { endRequestsOfTheTest(); }
    RequestsEndWithTheTest(const RequestsEndWithTheTest &) = delete;
    RequestsEndWithTheTest &operator=(const RequestsEndWithTheTest &) = delete;
};

// The request budget's clock for one test: the test's requests, whose waits are on it, end before it goes.
class TestBudgetClock
{
public:
    explicit TestBudgetClock(const Clock &clock) { RequestBudget::shared().setClock(&clock); }
    ~TestBudgetClock()
    {
        endRequestsOfTheTest();
        RequestBudget::shared().setClock(nullptr);
    }
    TestBudgetClock(const TestBudgetClock &) = delete;
    TestBudgetClock &operator=(const TestBudgetClock &) = delete;
};

class ThroughAProxy : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { certificate = std::make_shared<const TestCertificate>(QStringList{"api.cloudflare.com", tailHost}); }
    static void TearDownTestSuite() { certificate.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(certificate->isValid()) << certificate->error().toStdString();
        account = server.addAccount("Main", "acc1").id;
        zoneId = server.addZone("example.com", account).id;
        server.r2().addBucket(account, "bucket");
        tls = std::make_unique<TlsFrontend>(server.port(), certificate);
        ASSERT_TRUE(tls->start()) << tls->error().toStdString();
        tails = std::make_unique<FakeTailServer>(certificate);
        ASSERT_TRUE(tails->listen());
        ASSERT_TRUE(proxy.listen());
        proxy.relay(apiTarget, tls->port());
        proxy.relay(tailTarget, quint16(tails->url().port()));

        // As a user sets it.
        qputenv("https_proxy", proxy.url());
        TrustForTesting::set(QSslCertificate::fromPath(certificate->caFile()));
        CloudflareAPIClient::setBaseURL(QUrl(QString::fromLatin1(AppConfig::defaultAPIBaseURL)));
        // Nothing is sent unless the system's configuration gives the proxy for the real names: without it
        // the requests would leave the machine.
        for (const QString &url : {QStringLiteral("https://api.cloudflare.com/client/v4"), "https://" + tailHost}) {
            const QNetworkProxy chosen = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(QUrl(url))).value(0);
            ASSERT_EQ(chosen.type(), QNetworkProxy::HttpProxy) << url.toStdString();
            ASSERT_EQ(chosen.port(), proxy.port()) << url.toStdString();
        }
    }
    void TearDown() override
    {
        endRequestsOfTheTest();
        TrustForTesting::set({});
        // Connections made through this test's proxy are not for the next test.
        CloudflareAPIClient::session().manager()->clearConnectionCache();
        server.clearFaults();
    }

    QUrl tailURL() const
    {
        QUrl url = tails->url(QStringLiteral("one"));
        url.setHost(tailHost);
        url.setPort(-1);
        return url;
    }

    static inline std::shared_ptr<const TestCertificate> certificate;
    ProxyEnvironment environment;
    FakeCloudflareServer server;
    std::unique_ptr<TlsFrontend> tls;
    std::unique_ptr<FakeTailServer> tails;
    ConnectProxy proxy;
    CloudflareAPIClient client{QStringLiteral("test-token")};
    QString account;
    QString zoneId;
};

} // namespace
