// A session that goes while one of its sends waits: the send ends with an error, and nothing of the session is
// touched after it went (its managers took their replies with them).
#include "platform/HttpSession.h"
#include "support/ConnectProxy.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "support/TlsFrontend.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using Fault = FakeCloudflareServer::Fault;

namespace {

// A read of the fake behind the TLS front, trusting the test's authority.
QNetworkRequest readOf(const TlsFrontend &tls)
{
    QNetworkRequest request(tls.url(QStringLiteral("/client/v4/user")));
    request.setRawHeader("Authorization", "Bearer test-token");
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QSslCertificate::fromPath(tls.caFile()));
    request.setSslConfiguration(configuration);
    return request;
}

} // namespace

// The send's read met a reset stream, and the session rechecks what the front offers with a handshake of its
// own, through a proxy that holds that tunnel: the session goes then. The send ends at once with an error;
// the held tunnel let go afterwards resumes nothing that reaches into the session.
TEST(SessionEnd, ASendWaitingInItsHttp2RecheckEndsWithAnErrorWhenItsSessionGoes)
{
    FakeCloudflareServer server;
    TlsFrontend tls(server.port(), TestCertificate::shared());
    ASSERT_TRUE(tls.start()) << tls.error().toStdString();
    ConnectProxy proxy;
    ASSERT_TRUE(proxy.listen());
    proxy.relay("127.0.0.1:" + QByteArray::number(tls.port()), tls.port());

    auto session = std::make_unique<HttpSession>(60s, 120s);
    session->manager()->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
    const QNetworkRequest read = readOf(tls);
    // The host's last answer came over HTTP/2, through the proxy's one tunnel.
    EXPECT_EQ(runSync(session->send(read, "GET")).status, 200);
    ASSERT_EQ(proxy.connects().size(), 1) << "the read did not take the proxy";

    server.injectFault("GET", QStringLiteral("/user"), Fault::dropped());
    proxy.holdNew(true);
    bool ended = false;
    std::exception_ptr failure;
    auto waiting = [](HttpSession &s, QNetworkRequest r, bool &endedFlag, std::exception_ptr &error) -> QCoro::Task<> {
        try {
            co_await s.send(r, "GET");
        } catch (...) {
            error = std::current_exception();
        }
        endedFlag = true;
    }(*session, read, ended, failure);
    // The recheck's handshake waits for its tunnel.
    ASSERT_TRUE(waitUntil([&] { return proxy.heldCount() == 1 || ended; }, 20s));
    ASSERT_FALSE(ended) << "the send ended before its recheck: " << textOf(failure).toStdString();
    EXPECT_EQ(server.requests("GET", "/user").size(), 2);

    session.reset();
    EXPECT_TRUE(ended) << "the send outlived its session";
    EXPECT_TRUE(failure) << "a send whose session went was told as answered";

    // A recheck still waiting would resume now, into the session that went.
    proxy.releaseHeld();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(server.requests("GET", "/user").size(), 2) << "the read went again after its session went";
}
