#include "ProxyFixture.h"

#include "platform/ConnectWatch.h"
#include "platform/HttpSession.h"

#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// A new connection whose handshake (the proxy's CONNECT included) is not through within its limit: every request
// that waits for it ends at the limit, together, and goes again over a fresh connection as one that never left;
// a request that went out on another connection meanwhile is never ended by it. The limit passes on the test's
// word, once Qt said a connection started. Judged by what the fake server received.

using Fault = FakeCloudflareServer::Fault;

namespace {

class StalledHandshake : public ThroughAProxy
{
protected:
    // The session keeps no connection: the next request opens a new one.
    void startAfresh(bool offersHttp2)
    {
        tls->setOffersHttp2(offersHttp2);
        ASSERT_TRUE(tls->restart()) << tls->error().toStdString();
        CloudflareAPIClient::session().manager()->clearConnectionCache();
    }
    static bool anyRequest(const QByteArray &, const QUrl &) { return true; }
};

// How a request ended: nothing when it succeeded.
struct Finish
{
    bool done = false;
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<> recordEnd(QCoro::Task<T> task, std::shared_ptr<Finish> ended)
{
    try {
        co_await std::move(task);
    } catch (...) {
        ended->error = std::current_exception();
    }
    ended->done = true;
}

template <typename T>
std::shared_ptr<Finish> start(QCoro::Task<T> task)
{
    auto ended = std::make_shared<Finish>();
    recordEnd(std::move(task), ended);
    return ended;
}

} // namespace

TEST_F(StalledHandshake, EveryRequestWaitingForItEndsAtTheLimitAndGoesAgainOverAFreshConnection)
{
    const QString records = "/zones/" + zoneId + "/dns_records";
    for (const bool http2 : {true, false}) {
        SCOPED_TRACE(http2 ? "HTTP/2" : "HTTP/1.1");
        startAfresh(http2);
        const qsizetype users = server.requests("GET", "^/user$").size();
        const qsizetype zones = server.requests("GET", "^/zones$").size();
        const qsizetype creates = server.requests("POST", records).size();
        const qsizetype connects = proxy.connects().size();

        proxy.holdNew(true);
        const QJsonObject record{{"type", "A"}, {"name", http2 ? "h2" : "h1"}, {"content", "192.0.2.9"}, {"ttl", 1}};
        const std::shared_ptr<Finish> ends[] = {start(client.getUser()), start(client.listZones(account, 1, 20, std::nullopt)),
                                               start(client.createDNSRecord(zoneId, record))};
        ASSERT_TRUE(waitUntil([&] { return proxy.heldCount() >= 1; }));
        // The CONNECTs after the held one go through.
        proxy.holdNew(false);
        ASSERT_TRUE(waitUntil([] { return ConnectWatch::armedForTesting(); }));
        HttpSession::passConnectLimitsForTesting(anyRequest);
        ASSERT_TRUE(waitUntil([&] { return std::ranges::all_of(ends, [](const auto &e) { return e->done; }); }, 60s));
        for (const auto &ended : ends)
            EXPECT_FALSE(ended->error) << textOf(ended->error).toStdString();

        // Each went once, over a connection opened after the stalled one.
        EXPECT_EQ(server.requests("GET", "^/user$").size(), users + 1);
        EXPECT_EQ(server.requests("GET", "^/zones$").size(), zones + 1);
        EXPECT_EQ(server.requests("POST", records).size(), creates + 1);
        EXPECT_GE(proxy.connects().size(), connects + 2);
        proxy.releaseHeld();
    }
}

// Over HTTP/1.1 a request that waits while every kept connection is busy makes Qt open a new one for it; when a kept
// one frees first, the request goes out there. The new connection's stall then ends nothing: the request ends as the
// server answered it, sent once.
TEST_F(StalledHandshake, ARequestCarriedOverAKeptConnectionIsNotEndedByTheLimit)
{
    const auto record = server.addRecord(zoneId, "A", "www", "192.0.2.1");
    const struct
    {
        const char *name;
        QByteArray method;
        QString path;
        std::function<std::shared_ptr<Finish>(CloudflareAPIClient &)> send;
    } rows[] = {
        {"a read", "GET", "^/user/tokens/verify$", [](CloudflareAPIClient &c) { return start(c.verifyToken()); }},
        {"a delete without a body", "DELETE", ".*/dns_records/" + record.id,
         [&](CloudflareAPIClient &c) { return start(c.deleteDNSRecord(record.id, zoneId)); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // One kept connection, and only one (the row before left two), busy with an answer the server holds.
        startAfresh(false);
        EXPECT_EQ(runSync(client.getUser()).email, server.user().email);
        const qsizetype zones = server.requests("GET", "^/zones$").size();
        server.injectFault("GET", QRegularExpression("^/zones$"), Fault::held());
        const auto busy = start(client.listZones(account, 1, 20, std::nullopt));
        ASSERT_TRUE(waitUntil([&] { return server.requests("GET", "^/zones$").size() == zones + 1; }));

        const qsizetype sent = server.requests(row.method, row.path).size();
        server.injectFault(row.method, QRegularExpression(row.path), Fault::held());
        proxy.holdNew(true);
        const auto carried = row.send(client);
        ASSERT_TRUE(waitUntil([&] { return proxy.heldCount() >= 1; })) << "no new connection was opened";
        // The kept connection frees, and takes the request.
        server.releaseHeld();
        ASSERT_TRUE(waitUntil([&] { return server.requests(row.method, row.path).size() == sent + 1; }));
        ASSERT_TRUE(waitUntil([] { return ConnectWatch::armedForTesting(); })) << "no limit was armed";
        HttpSession::passConnectLimitsForTesting(anyRequest);
        // Answered after the limit was judged (that comes on the next turn).
        QMetaObject::invokeMethod(&server, [this] { server.releaseHeld(); }, Qt::QueuedConnection);
        ASSERT_TRUE(waitUntil([&] { return carried->done && busy->done; }, 60s));
        EXPECT_FALSE(carried->error) << textOf(carried->error).toStdString();
        EXPECT_FALSE(busy->error) << textOf(busy->error).toStdString();
        EXPECT_EQ(server.requests(row.method, row.path).size(), sent + 1) << "sent again";
        proxy.holdNew(false);
        proxy.releaseHeld();
    }
    EXPECT_TRUE(server.records(zoneId).isEmpty());
}

// The streamed road has the same limit: an upload whose proxy holds its CONNECT ends at it, as never sent.
TEST_F(StalledHandshake, AStreamedUploadWhoseTunnelNeverOpensEndsAtTheLimitAsNeverSent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile source(dir.filePath("up.bin"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(QByteArray(64 * 1024, 'u'));
    source.close();

    proxy.holdNew(true);
    const auto upload = start(client.uploadR2Object(account, "bucket", "up.bin", source.fileName(), "text/plain"));
    ASSERT_TRUE(waitUntil([&] { return proxy.heldCount() >= 1; }));
    HttpSession::passConnectLimitsForTesting([](const QByteArray &method, const QUrl &) { return method == "PUT"; });
    ASSERT_TRUE(waitUntil([&] { return upload->done; }, 60s));
    ASSERT_TRUE(upload->error) << "taken as uploaded";
    EXPECT_TRUE(textOf(upload->error).contains(QString::fromLatin1(HttpSession::connectStalledText)))
        << textOf(upload->error).toStdString();
    try {
        std::rethrow_exception(upload->error);
    } catch (const TransportError &e) {
        EXPECT_FALSE(e.outcomeUnknown());
        EXPECT_FALSE(e.timedOut());
        EXPECT_EQ(e.statusArrived(), 0);
    } catch (...) {
    }
    EXPECT_TRUE(server.requests("PUT", ".*/objects/up\\.bin").isEmpty());
    proxy.holdNew(false);
    proxy.releaseHeld();
}
