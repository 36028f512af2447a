#include <gtest/gtest.h>

#include "config/AppConfig.h"
#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/RequestBudget.h"
#include "platform/Defaults.h"
#include "platform/HttpSession.h"
#include "services/DNSHistoryService.h"
#include "support/TrustForTesting.h"
#include "services/StatusBarService.h"
#include "services/WorkerTailConnection.h"
#include "support/ConnectProxy.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerR2.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "support/FakeTailServer.h"
#include "support/RunSync.h"
#include "support/ScaledClock.h"
#include "support/TlsFrontend.h"
#include "viewmodels/DNSViewModel.h"
#include "viewmodels/R2ViewModel.h"
#include "viewmodels/WorkersViewModel.h"

#include <QFile>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QSet>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>

#include "ProxyFixture.h"

using Fault = FakeCloudflareServer::Fault;

// Every road goes through the proxy: the reads on Qt's road, a download and an upload on curl's (a tunnel
// each), and the live log's socket.
TEST_F(ThroughAProxy, ReadsTransfersAndTheLiveLogAllGoThroughIt)
{
    EXPECT_EQ(runSync(client.getUser()).email, server.user().email);
    EXPECT_EQ(runSync(client.listZones(account, 1, 20, std::nullopt)).result.size(), 1);
    ASSERT_FALSE(proxy.connects().isEmpty());
    EXPECT_EQ(QSet<QByteArray>(proxy.connects().cbegin(), proxy.connects().cend()), QSet<QByteArray>{apiTarget});

    const QByteArray object(3 * 1024 * 1024 + 5, 'd');
    server.r2().put(account, "bucket", "in.bin", object);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qsizetype tunnels = proxy.connects().size();
    runSync(client.downloadR2Object(account, "bucket", "in.bin", dir.filePath("in.bin")), 20s);
    QFile downloaded(dir.filePath("in.bin"));
    ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
    EXPECT_TRUE(downloaded.readAll() == object);
    EXPECT_EQ(proxy.connects().size(), tunnels + 1) << "the download did not take the proxy";

    QFile source(dir.filePath("up.bin"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    const QByteArray upload(2 * 1024 * 1024 + 11, 'u');
    source.write(upload);
    source.close();
    tunnels = proxy.connects().size();
    runSync(client.uploadR2Object(account, "bucket", "up.bin", source.fileName(), "application/octet-stream"), 20s);
    ASSERT_TRUE(server.r2().object(account, "bucket", "up.bin"));
    EXPECT_TRUE(server.r2().object(account, "bucket", "up.bin")->body == upload);
    EXPECT_EQ(proxy.connects().size(), tunnels + 1) << "the upload did not take the proxy";
    EXPECT_EQ(proxy.connects().last(), apiTarget);

    WorkerTailConnection tail;
    tail.connect(tailURL(), "tok-123");
    ASSERT_TRUE(waitUntil([&] { return tails->sessions().size() == 1; }))
        << tail.connectionError().value_or("").toStdString();
    tails->sendText(R"({"outcome":"ok","logs":[{"message":["through the proxy"]}]})");
    ASSERT_TRUE(waitUntil([&] { return tail.logLines().size() == 1; }));
    EXPECT_EQ(tail.logLines().first(), "[ok] through the proxy");
    EXPECT_EQ(proxy.connects().last(), tailTarget);

    EXPECT_EQ(proxy.otherRequests(), 0);
    // Each request reached the server through the TLS front.
    EXPECT_EQ(tls->waitForLogEntries(server.requestCount()).size(), server.requestCount());

    // Every connection says the same of itself: the proxy's CONNECTs, the requests, the live log's handshake.
    const QByteArray agent = HttpSession::userAgent;
    for (const QByteArray &sent : proxy.connectAgents())
        EXPECT_EQ(sent, agent);
    for (const auto &request : server.requests())
        EXPECT_EQ(request.header("User-Agent"), agent) << request.method.constData() << " " << request.path.toStdString();
    EXPECT_EQ(tails->sessions().first().userAgent, agent);
}

// A proxy that asks for credentials, refuses the tunnel or is not there is named as the proxy on every road: a
// read and a change on Qt's road, a download and an upload on the streamed road, each in the same words. A
// change never went through it: it was not sent (never "may or may not"), and nothing reached the server.
TEST_F(ThroughAProxy, AProxysRefusalIsNamedAsTheProxysOnEveryRoadAndSendsNothing)
{
    const auto kept = server.addRecord(zoneId, "A", "kept", "192.0.2.2");
    server.r2().put(account, "bucket", "in.bin", QByteArray(1024, 'd'));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile source(dir.filePath("up.bin"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(QByteArray(256 * 1024, 'u'));
    source.close();

    struct Case
    {
        const char *what;
        int refusal; // the proxy's answer to CONNECT; 0: nobody listens where the setting points
        QByteArray credentials; // in the setting, as "user:password@"
        const char *text;
    };
    const Case cases[] = {
        {"it asks for credentials", 407, "", HttpSession::proxyAuthenticationText},
        {"it refuses the credentials given", 407, "user:wrong@", HttpSession::proxyAuthenticationText},
        {"it denies the tunnel", 403, "", HttpSession::proxyDeniedText},
        {"it is not listening", 0, "", HttpSession::proxyUnreachableText},
        // Qt's words for the proxy's other refusals, the same on both roads.
        {"the host refused the proxy", 503, "", HttpSession::proxyTargetRefusedText},
        {"it fails otherwise", 502, "", HttpSession::proxyProtocolText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<quint16> closedPort;
        if (c.refusal == 0) {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            closedPort = probe.serverPort();
        }
        proxy.refuseWith(c.refusal);
        qputenv("https_proxy", "http://" + c.credentials + "127.0.0.1:" +
                                   QByteArray::number(closedPort ? *closedPort : proxy.port()));
        const int requestsBefore = server.requestCount();
        const qsizetype connectsBefore = proxy.connects().size();
        const std::string expected = c.text;

        EXPECT_EQ(textOf(failureOf(client.listZones(account, 1, 20, std::nullopt))).toStdString(), expected) << "a read";
        EXPECT_EQ(textOf(failureOf(client.downloadR2Object(account, "bucket", "in.bin", dir.filePath("in.bin"))))
                      .toStdString(),
                  expected)
            << "a download";
        EXPECT_FALSE(QFile::exists(dir.filePath("in.bin")));

        const QJsonObject record{{"type", "A"}, {"name", "p"}, {"content", "192.0.2.1"}};
        const ChangeOutcome change = ChangeOutcome::of(failureOf(client.createDNSRecord(zoneId, record)));
        EXPECT_EQ(change.kind(), ChangeOutcome::Kind::notSent) << "a change";
        EXPECT_EQ(change.failureText().toStdString(), expected) << "a change";
        const ChangeOutcome bodiless = ChangeOutcome::of(failureOf(client.deleteDNSRecord(kept.id, zoneId)));
        EXPECT_EQ(bodiless.kind(), ChangeOutcome::Kind::notSent) << "a change without a body";
        EXPECT_EQ(bodiless.failureText().toStdString(), expected) << "a change without a body";
        const ChangeOutcome upload = ChangeOutcome::of(
            failureOf(client.uploadR2Object(account, "bucket", "up.bin", source.fileName(), "application/octet-stream")));
        EXPECT_EQ(upload.kind(), ChangeOutcome::Kind::notSent) << "an upload";
        EXPECT_EQ(upload.failureText().toStdString(), expected) << "an upload";

        EXPECT_EQ(server.requestCount(), requestsBefore) << "a request got through";
        EXPECT_FALSE(server.r2().object(account, "bucket", "up.bin"));
        EXPECT_EQ(server.records(zoneId).size(), 1);
        // Each road asked the proxy (given credentials, a road asks again with them).
        if (c.refusal != 0) {
            EXPECT_GE(proxy.connects().size(), connectsBefore + 5) << "a road did not ask the proxy";
        }
    }
}

// A DNS delete from the DNS tab, which sends no body, through a proxy that answers 502 to CONNECT or through
// none listening where the setting points: it never reached the server, so it is told refused in the proxy's
// words, History is given nothing to keep, and it may go again. A create, with a body, is told the same.
TEST_F(ThroughAProxy, ADNSDeleteTheProxyNeverCarriedIsToldRefusedAndKeptNowhere)
{
    Defaults::shared().remove(DNSHistoryService::key);
    DNSHistoryService::shared().reload();
    const auto record = server.addRecord(zoneId, "A", "www", "192.0.2.1");
    struct Case
    {
        const char *what;
        bool listening;
        const char *text;
    };
    const Case cases[] = {
        {"the proxy answers 502 to CONNECT", true, HttpSession::proxyProtocolText},
        {"no proxy listens where the setting points", false, HttpSession::proxyUnreachableText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<quint16> closedPort;
        if (!c.listening) {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            closedPort = probe.serverPort();
        }
        proxy.refuseWith(502);
        qputenv("https_proxy", closedPort ? "http://127.0.0.1:" + QByteArray::number(*closedPort) : proxy.url());
        CloudflareAPIClient::session().manager()->clearConnectionCache();
        const int requestsBefore = server.requestCount();

        auto model = std::make_shared<DNSViewModel>();
        std::optional<bool> deleted;
        std::optional<QString> said;
        bool unsettled = true;
        model->deleteDNSRecord(record.id, zoneId, "test-token", [&](bool ok, std::optional<QString> message, bool open) {
            deleted = ok;
            said = message;
            unsettled = open;
        });
        ASSERT_TRUE(waitUntil([&] { return deleted.has_value(); }, 30s));
        EXPECT_FALSE(*deleted);
        EXPECT_EQ(said.value_or(QString()).toStdString(), c.text);
        EXPECT_FALSE(unsettled) << "kept for History to settle";
        EXPECT_TRUE(DNSHistoryService::shared().entries().isEmpty());
        EXPECT_EQ(server.requestCount(), requestsBefore) << "a request got through";
        EXPECT_EQ(server.records(zoneId).size(), 1);

        const QJsonObject sent{{"type", "A"}, {"name", "new"}, {"content", "192.0.2.3"}};
        const ChangeOutcome create = ChangeOutcome::of(failureOf(client.createDNSRecord(zoneId, sent)));
        EXPECT_EQ(create.kind(), ChangeOutcome::Kind::notSent);
        EXPECT_EQ(create.failureText().toStdString(), c.text);
    }

    // Through once the proxy carries it: the same delete goes, once.
    proxy.refuseWith(0);
    qputenv("https_proxy", proxy.url());
    auto model = std::make_shared<DNSViewModel>();
    std::optional<bool> deleted;
    model->deleteDNSRecord(record.id, zoneId, "test-token", [&](bool ok, std::optional<QString>, bool) { deleted = ok; });
    ASSERT_TRUE(waitUntil([&] { return deleted.has_value(); }, 30s));
    EXPECT_TRUE(*deleted);
    EXPECT_TRUE(server.records(zoneId).isEmpty());
    EXPECT_EQ(server.requests("DELETE", ".*/dns_records/.*").size(), 1);
    Defaults::shared().remove(DNSHistoryService::key);
    DNSHistoryService::shared().reload();
}

// The proxy's "200 Connection established" is not the server's answer: an upload whose server read it whole
// and closed without a word may or may not have been made, and is never told as uploaded: the screen reads
// the bucket back to settle it.
TEST_F(ThroughAProxy, AnUploadTheServerClosedOnWithoutAnAnswerMayOrMayNotHaveBeenMade)
{
    server.injectFault("PUT", QRegularExpression("^.*/objects/up\\.bin$"), Fault::dropped());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile source(dir.filePath("up.bin"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    const QByteArray upload(1024 * 1024, 'u');
    source.write(upload);
    source.close();

    const auto failure = failureOf(client.uploadR2Object(account, "bucket", "up.bin", source.fileName(), "text/plain"));
    ASSERT_TRUE(failure) << "taken as uploaded";
    EXPECT_EQ(textOf(failure), QString::fromLatin1(HttpSession::outcomeUnknownText));
    try {
        std::rethrow_exception(failure);
    } catch (const TransportError &e) {
        EXPECT_TRUE(e.outcomeUnknown());
        EXPECT_EQ(e.statusArrived(), 0);
    } catch (...) {
        ADD_FAILURE() << "not a transport failure: " << textOf(failure).toStdString();
    }
    const auto puts = server.requests("PUT", ".*/objects/up\\.bin");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts.first().body.size(), upload.size()) << "the server did not read the whole body";
    EXPECT_EQ(proxy.connects().last(), apiTarget);

    // The R2 screen reads the bucket back, which holds no such object; the server may still act on it: it may
    // or may not have been made, never "Uploaded".
    StatusBarService::shared().setExitDurationMs(0);
    StatusBarService::shared().hide();
    server.injectFault("PUT", QRegularExpression("^.*/objects/up\\.bin$"), Fault::dropped());
    auto vm = std::make_shared<R2ViewModel>();
    vm->loadBuckets("test-token", account);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingBuckets() && !vm->buckets().isEmpty(); }));
    vm->selectBucket(vm->buckets().first());
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingObjects(); }));
    std::optional<bool> done;
    vm->uploadObject(source.fileName(), "up.bin", [&](bool ok) { done = ok; });
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }, 20s));
    EXPECT_FALSE(*done);
    // The toast is shown from the event loop.
    EXPECT_TRUE(waitUntil([] { return StatusBarService::shared().messageText().contains(ChangeOutcome::mayOrMayNotText); }))
        << StatusBarService::shared().messageText().toStdString();
    EXPECT_NE(StatusBarService::shared().messageText(), QStringLiteral("Uploaded \"up.bin\""));
}

// A tail the proxy will not carry, or whose server the app does not trust, says why.
TEST_F(ThroughAProxy, ATailThatCannotGetThroughNamesTheCause)
{
    struct Case
    {
        const char *what;
        int refusal;          // the proxy's answer to CONNECT; 0: it relays
        bool trusted;         // the server's certificate
        bool proxyListening;
        QString cause;
    };
    const Case cases[] = {
        {"the proxy refuses", 403, true, true, QStringLiteral("Proxy denied connection")},
        {"the proxy asks for credentials", 407, true, true, QStringLiteral("Proxy requires authentication")},
        {"the proxy finds no such host", 404, true, true, QString::fromLatin1(HttpSession::proxyHostNotFoundText)},
        {"the host refuses the proxy", 503, true, true, QString::fromLatin1(HttpSession::proxyTargetRefusedText)},
        {"no proxy where the setting points", 0, true, false, QStringLiteral("Proxy connection refused")},
        {"an untrusted certificate", 0, false, true,
         QStringLiteral("The issuer certificate of a locally looked up certificate could not be found")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        proxy.refuseWith(c.refusal);
        TrustForTesting::set(c.trusted ? QSslCertificate::fromPath(certificate->caFile()) : QList<QSslCertificate>());
        std::optional<quint16> closedPort; // a port nobody listens on
        if (!c.proxyListening) {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            closedPort = probe.serverPort();
        }
        qputenv("https_proxy", closedPort ? "http://127.0.0.1:" + QByteArray::number(*closedPort) : proxy.url());

        WorkerTailConnection tail;
        tail.connect(tailURL(), "tok-123");
        ASSERT_TRUE(waitUntil([&] { return tail.connectionError().has_value(); }));
        EXPECT_EQ(tail.connectionError()->toStdString(), ("Log stream disconnected: " + c.cause).toStdString());
        EXPECT_FALSE(tail.isConnected());
        EXPECT_TRUE(tails->sessions().isEmpty());
    }
}

// The proxy dies during a tail (and its supervisor starts it again): the stream ends, says so, and the tail
// is deleted on the server through the proxy that is back.
TEST_F(ThroughAProxy, ATailWhoseProxyDiesIsDeletedOnTheServer)
{
    FakeWorkersStore store;
    store.install(server);
    const RequestsEndWithTheTest ending;
    store.addScript(account, "alpha");
    store.tailURL = tailURL().toString();
    auto vm = std::make_shared<WorkersViewModel>();
    vm->loadScripts("test-token", account);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingScripts(); }));
    ASSERT_FALSE(vm->scripts().isEmpty()) << vm->scriptsErrorMessage().value_or("").toStdString();
    vm->selectScript(vm->scripts().first());
    vm->startTail();
    ASSERT_TRUE(waitUntil([&] { return tails->openSessionCount() == 1; }))
        << vm->tailConnection()->connectionError().value_or("").toStdString();
    ASSERT_EQ(store.openTails.size(), 1);

    proxy.dropTunnels();
    ASSERT_TRUE(waitUntil([&] { return !vm->isTailing(); }));
    EXPECT_TRUE(vm->tailConnection()->connectionError().has_value());
    EXPECT_TRUE(waitUntil([&] { return store.openTails.isEmpty(); }));
}

// The proxy's process dies during a tail and is back at least 3 s later (on the test clock): the stream ends, and
// the tail's deletion, refused while nothing listens, goes again after growing waits until it reaches the server.
TEST_F(ThroughAProxy, ATailsDeletionOutlivesTheProxysShortOutage)
{
    FakeWorkersStore store;
    store.install(server);
    store.addScript(account, "alpha");
    store.tailURL = tailURL().toString();
    // A second passes in 50 ms.
    ScaledClock clock(QDateTime::currentDateTimeUtc(), 20.0);
    const TestBudgetClock budgetClock(clock);
    auto vm = std::make_shared<WorkersViewModel>();
    vm->loadScripts("test-token", account);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingScripts(); }));
    ASSERT_FALSE(vm->scripts().isEmpty()) << vm->scriptsErrorMessage().value_or("").toStdString();
    vm->selectScript(vm->scripts().first());
    vm->startTail();
    ASSERT_TRUE(waitUntil([&] { return tails->openSessionCount() == 1; }))
        << vm->tailConnection()->connectionError().value_or("").toStdString();
    ASSERT_EQ(store.openTails.size(), 1);

    const auto stopped = clock.monotonic();
    const qsizetype connects = proxy.connects().size();
    proxy.stop();
    ASSERT_TRUE(waitUntil([&] { return !vm->isTailing(); }));
    EXPECT_TRUE(vm->tailConnection()->connectionError().has_value());
    // Back once 3 s have passed and the deletion has been refused and waited twice: on a slow machine its first
    // try may go out late, and a proxy back by then would leave nothing to wait for.
    ASSERT_TRUE(waitUntil([&] { return clock.monotonic() - stopped >= 3s && clock.sleeps().size() >= 2; }, 60s));
    EXPECT_EQ(proxy.connects().size(), connects) << "something went through a proxy that was not there";
    EXPECT_FALSE(store.openTails.isEmpty());
    ASSERT_TRUE(proxy.comeBack());

    EXPECT_TRUE(waitUntil([&] { return store.openTails.isEmpty(); }, 20s)) << "the tail was left open";
    EXPECT_EQ(server.requests("DELETE", "^/accounts/acc1/workers/scripts/alpha/tails/.+$").size(), 1);
    const QList<std::chrono::milliseconds> waits = clock.sleeps();
    ASSERT_GE(waits.size(), 2);
    for (qsizetype i = 1; i < waits.size(); ++i)
        EXPECT_EQ(waits.at(i), 2 * waits.at(i - 1));
}

// Over HTTP/1.1 Qt keeps a tunnel for the next request. The proxy restarts (the kept tunnel is cut), then closes
// the next CONNECT without a word. The connection that met that is never handed a request again: what follows
// goes over a fresh tunnel at once. A change caught by it never reached the server: pressed again it is made,
// sent once in all. (The session's connections are those the test's first read left: nothing is cleared before.)
TEST_F(ThroughAProxy, AKeptTunnelCutByARestartIsNeverHandedARequestAgain)
{
    // HTTP/1.1 from the first connection on: the front offers nothing else (it takes the setting as it starts).
    tls->setOffersHttp2(false);
    ASSERT_TRUE(tls->restart()) << tls->error().toStdString();
    for (const bool changeCaught : {false, true}) {
        SCOPED_TRACE(changeCaught ? "a DNS delete caught" : "a read caught");
        const auto record = server.addRecord(zoneId, "A", "www", "192.0.2.1");
        const qsizetype deletesBefore = server.requests("DELETE", ".*/dns_records/.*").size();
        EXPECT_EQ(runSync(client.listZones(account, 1, 20, std::nullopt)).result.size(), 1);
        for (const TlsFrontend::LogEntry &entry : tls->waitForLogEntries(server.requestCount()))
            ASSERT_EQ(entry.protocol, "HTTP/1.1") << entry.method.constData() << ' ' << entry.target.constData();

        const qsizetype connectsBefore = proxy.connects().size();
        proxy.dropTunnels();
        proxy.holdNew(true);
        // The CONNECT the next request asks for is closed unanswered as soon as the proxy holds it. Qt says nothing
        // more of that connection: the request's connect limit passes on the test's word, on the turn after.
        QTimer closer;
        closer.setInterval(5);
        QObject::connect(&closer, &QTimer::timeout, &closer, [&] {
            if (proxy.heldCount() == 0)
                return;
            proxy.holdNew(false);
            proxy.releaseHeld();
            closer.stop();
            QTimer::singleShot(0, &closer, [] {
                HttpSession::passConnectLimitsForTesting([](const QByteArray &, const QUrl &) { return true; });
            });
        });
        closer.start();

        auto model = std::make_shared<DNSViewModel>();
        std::optional<bool> deleted;
        std::optional<QString> said;
        bool unsettled = false;
        const auto press = [&] {
            deleted.reset();
            model->deleteDNSRecord(record.id, zoneId, "test-token", [&](bool ok, std::optional<QString> message, bool open) {
                deleted = ok;
                said = message;
                unsettled = open;
            });
            return waitUntil([&] { return deleted.has_value(); }, 60s);
        };
        if (changeCaught) {
            ASSERT_TRUE(press());
            ASSERT_FALSE(closer.isActive()) << "no CONNECT was held";
            // What it was told is what the server holds. Qt may have written the change to the cut tunnel before
            // it knew of the cut: then nothing proves it never left, and it may or may not have been made, kept
            // open until a read settles it.
            const QString text = said.value_or(QString());
            const qsizetype made = server.requests("DELETE", ".*/dns_records/.*").size() - deletesBefore;
            const bool held = !server.records(zoneId).isEmpty();
            EXPECT_EQ(held, made == 0) << "the server's record and its log disagree";
            if (*deleted) {
                EXPECT_EQ(made, 1) << "told deleted";
            } else if (text.contains("may or may not")) {
                EXPECT_TRUE(unsettled) << text.toStdString();
                EXPECT_LE(made, 1);
            } else {
                EXPECT_EQ(made, 0) << "told not deleted: " << text.toStdString();
                EXPECT_FALSE(unsettled) << text.toStdString();
            }
        } else {
            (void)failureOf(client.listZones(account, 1, 20, std::nullopt));
            ASSERT_FALSE(closer.isActive()) << "no CONNECT was held";
        }

        if (!deleted.value_or(false)) {
            ASSERT_TRUE(press());
            EXPECT_TRUE(*deleted) << said.value_or(QString()).toStdString();
        }
        // The closed CONNECT, then a fresh tunnel.
        EXPECT_GE(proxy.connects().size(), connectsBefore + 2);
        EXPECT_TRUE(server.records(zoneId).isEmpty());
        EXPECT_EQ(server.requests("DELETE", ".*/dns_records/.*").size(), deletesBefore + 1);
        EXPECT_EQ(runSync(client.listZones(account, 1, 20, std::nullopt)).result.size(), 1);
    }
}
