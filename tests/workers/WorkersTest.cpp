// Over 600 lines on purpose: the Workers models, tail lines and view model share one fake and its fixtures.
#include "models/WorkerScript.h"
#include "networking/APIError.h"
#include "networking/ChangeOutcome.h"
#include "networking/RequestBudget.h"
#include "networking/CloudflareAPIClient.h"
#include "platform/HttpSession.h"
#include "services/StatusBarService.h"
#include "services/WorkerTailConnection.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "support/FakeTailServer.h"
#include "FloodingTailServer.h"
#include "support/ResidentMemory.h"
#include "support/RunSync.h"
#include "support/ScaledClock.h"
#include "viewmodels/WorkersViewModel.h"
#include "viewmodels/WorkersViewModelTasks.h"
#include "support/ClosedPort.h"

#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

// ---- Decoding ---------------------------------------------------------------------------------------

struct DecodeCase
{
    const char *name;
    QByteArray body;
    bool decodes;
};

TEST(WorkerModels, ScriptListDecodingTable)
{
    const QList<DecodeCase> cases{
        {"plain", R"({"success":true,"result":[{"id":"a","created_on":null}]})", true},
        {"entry without id fails all", R"({"success":true,"result":[{"id":"a"},{"modified_on":"x"}]})", false},
        {"created_on of another type", R"({"success":true,"result":[{"id":"a","created_on":5}]})", false},
        {"no success", R"({"result":[]})", false},
        {"no result", R"({"success":true})", true},
    };
    for (const DecodeCase &c : cases) {
        bool ok = true;
        try {
            decodeJson<WorkerScriptsResponse>(c.body);
        } catch (const std::exception &) {
            ok = false;
        }
        EXPECT_EQ(ok, c.decodes) << c.name;
    }
    const auto envelope = decodeJson<WorkerScriptsResponse>(R"({"success":true,"result":[{"id":"a","created_on":null}]})");
    EXPECT_FALSE(envelope.result->first().createdOn.has_value());
    EXPECT_THROW(decodeJson<WorkerSecretsResponse>(R"({"success":true,"result":[{"name":"A"}]})"), std::exception);
    const auto routes = decodeJson<WorkerRoutesResponse>(R"({"success":true,"result":[{"id":"r","pattern":"p"}]})");
    EXPECT_FALSE(routes.result->first().script.has_value());
}

TEST(WorkerModels, EqualityCoversEveryField)
{
    WorkerScript a{"x", {}, QStringLiteral("1"), {}, {}};
    WorkerScript b{"x", {}, QStringLiteral("2"), {}, {}};
    EXPECT_NE(a, b);
    EXPECT_NE(WorkerSecret({"A", "secret_text"}), WorkerSecret({"A", "plain_text"}));
    EXPECT_EQ(QJsonDocument(a.toJson()).toJson(QJsonDocument::Compact), QByteArray(R"({"id":"x","modified_on":"1"})"));
}

// ---- Tail lines ------------------------------------------------------------------------------------

TEST(WorkerTail, FormattingTable)
{
    const QList<QPair<QString, QString>> cases{
        {R"({"outcome": "ok"})", "[ok]"},
        {R"({"outcome": "ok", "logs": [{"message": ["a", "b"]}, {"message": ["c"]}]})", "[ok] a b c"},
        {R"({"logs": [{"message": "x"}]})", "[unknown]"},
        {R"({"outcome": 5})", "[unknown]"},
        {R"({"outcome": "exception", "exceptions": [{"message": "x"}, {"name": "E"}, {"message": "y"}]})",
         QStringLiteral("[exception] \u274C x; y")},
        {R"({"outcome": "ok", "exceptions": [{"name": "E"}]})", QStringLiteral("[ok] \u274C ")},
        {R"({"outcome": "ok", "exceptions": []})", "[ok]"},
        {R"({"outcome": "ok", "logs": [{"message": []}]})", "[ok] "},
        {R"({"outcome": "ok", "logs": [{"message": [1, true, null]}]})", "[ok] 1 true null"},
        // Numbers beyond a 64-bit integer (console.log(1e20)) and fractions keep their value.
        {R"({"outcome": "ok", "logs": [{"message": [1e20, -3e19, 2.5, 9007199254740993]}]})",
         "[ok] 1e+20 -3e+19 2.5 9007199254740992"},
        {"not json", "not json"},
        {"[1, 2]", "[1, 2]"},
    };
    for (const auto &[event, line] : cases) {
        WorkerTailConnection tail;
        tail.appendFormattedLine(event);
        ASSERT_EQ(tail.logLines().size(), 1);
        EXPECT_EQ(tail.logLines().first(), line) << event.toStdString();
    }
}

// Events and texts that are not events alike: once 500 lines are held, each message drops the oldest.
TEST(WorkerTail, FiveHundredLinesWhateverTheMessages)
{
    WorkerTailConnection tail;
    QList<qsizetype> dropped;
    QObject::connect(&tail, &WorkerTailConnection::linesAppended, &tail, [&](qsizetype n, qsizetype added) {
        EXPECT_EQ(added, 1);
        dropped << n;
    });
    for (int i = 0; i < 500; ++i)
        tail.appendFormattedLine(QStringLiteral("raw %1").arg(i));
    EXPECT_EQ(dropped.count(0), 500);
    tail.appendFormattedLine(R"({"outcome":"ok"})");
    EXPECT_EQ(tail.logLines().size(), 500);
    EXPECT_EQ(tail.logLines().first(), "raw 1");
    tail.appendFormattedLine("raw");
    EXPECT_EQ(tail.logLines().size(), 500);
    EXPECT_EQ(tail.logLines().first(), "raw 2");
    tail.appendFormattedLine(QString(3 * WorkerTailConnection::maxLineLength, 'x'));
    EXPECT_EQ(tail.logLines().size(), 500);
    EXPECT_EQ(tail.logLines().first(), "raw 3");
    EXPECT_TRUE(tail.logLines().last().endsWith(QStringLiteral("(20,000 more characters not shown)")));
    EXPECT_EQ(dropped.mid(500), (QList<qsizetype>{1, 1, 1}));
}

TEST(WorkerTail, SocketOffersTraceAndTokenAndClosesWith1001)
{
    FakeTailServer server;
    ASSERT_TRUE(server.listen());
    WorkerTailConnection tail;
    tail.connect(server.url("one"), "tok-123");
    ASSERT_TRUE(waitUntil([&] { return server.sessions().size() == 1; }));
    EXPECT_EQ(server.sessions().at(0).offeredSubprotocols, QStringList({"trace-v1", "tok-123"}));
    server.sendText(R"({"outcome":"ok","logs":[{"message":["hello"]}]})");
    ASSERT_TRUE(waitUntil([&] { return tail.logLines().size() == 1; }));
    EXPECT_EQ(tail.logLines().first(), "[ok] hello");
    server.sendBinary(QByteArray("\xff\xfe bad", 6));
    server.sendBinary(QByteArray("bytes"));
    ASSERT_TRUE(waitUntil([&] { return tail.logLines().size() == 2; }));
    EXPECT_EQ(tail.logLines().last(), "bytes");

    tail.connect(server.url("two"), "tok-123");
    server.sendText("late", 0); // sent before the old socket's close reaches the server: never shown
    ASSERT_TRUE(waitUntil([&] { return server.sessions().size() == 2 && server.sessions().at(0).closed; }));
    EXPECT_EQ(server.sessions().at(0).closeCode, 1001);
    EXPECT_EQ(tail.logLines().size(), 2); // kept across connects
    server.sendText("new", 1);
    ASSERT_TRUE(waitUntil([&] { return tail.logLines().size() == 3; }));
    EXPECT_EQ(tail.logLines().last(), "new");

    server.close(QWebSocketProtocol::CloseCodeNormal, 1);
    ASSERT_TRUE(waitUntil([&] { return tail.connectionError().has_value(); }));
    EXPECT_TRUE(tail.connectionError()->startsWith("Log stream disconnected: "));
    EXPECT_FALSE(tail.isConnected());
}

// ---- Endpoints against the fake -----------------------------------------------------------------

class WorkersApi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(server.baseURL());
        store.install(server);
        store.addScript("acc", "alpha");
        store.addRoute("zone1", "a.example.com/*", "alpha");
        store.addSecret("acc", "alpha", "KEY");
    }
    void TearDown() override
    {
        // A test's tail deletions end with it, against its own server: one still on its way, or waiting to go
        // again, would reach the next test's server (whose tails have the same ids).
        WorkersViewModel::endTailsAtQuit(30s);
        CloudflareAPIClient::setBaseURL(QUrl());
    }
    FakeCloudflareServer::Request last() const { return server.requests().last(); }

    FakeCloudflareServer server;
    FakeWorkersStore store;
    CloudflareAPIClient client{"tok"};
};

TEST_F(WorkersApi, RequestsTable)
{
    struct Case
    {
        std::function<void()> call;
        QByteArray method, target, contentType, body;
    };
    const QList<Case> cases{
        {[&] { runSync(client.listWorkerScripts("acc")); }, "GET", "/client/v4/accounts/acc/workers/scripts", "", ""},
        {[&] { runSync(client.listWorkerRoutes("zone1")); }, "GET", "/client/v4/zones/zone1/workers/routes", "", ""},
        {[&] { runSync(client.createWorkerRoute("zone1", " b/* ", "alpha")); }, "POST",
         "/client/v4/zones/zone1/workers/routes", "application/json", R"({"pattern":" b/* ","script":"alpha"})"},
        {[&] { runSync(client.deleteWorkerRoute("zone1", "route0001")); }, "DELETE",
         "/client/v4/zones/zone1/workers/routes/route0001", "", ""},
        {[&] { runSync(client.listWorkerSecrets("acc", "alpha")); }, "GET",
         "/client/v4/accounts/acc/workers/scripts/alpha/secrets", "", ""},
        {[&] { runSync(client.putWorkerSecret("acc", "alpha", "N", "v")); }, "PUT",
         "/client/v4/accounts/acc/workers/scripts/alpha/secrets", "application/json",
         R"({"name":"N","text":"v","type":"secret_text"})"},
        {[&] { runSync(client.deleteWorkerSecret("acc", "alpha", "N")); }, "DELETE",
         "/client/v4/accounts/acc/workers/scripts/alpha/secrets/N", "", ""},
        {[&] { runSync(client.startWorkerTail("acc", "a/b")); }, "POST",
         "/client/v4/accounts/acc/workers/scripts/a%2Fb/tails", "application/json", "{}"},
        {[&] { runSync(client.stopWorkerTail("acc", "alpha", "t1")); }, "DELETE",
         "/client/v4/accounts/acc/workers/scripts/alpha/tails/t1", "", ""},
        {[&] { runSync(client.deleteWorkerScript("acc", "alpha")); }, "DELETE",
         "/client/v4/accounts/acc/workers/scripts/alpha", "", ""},
    };
    for (const Case &c : cases) {
        c.call();
        const auto r = last();
        EXPECT_EQ(r.method, c.method) << c.target.constData();
        EXPECT_EQ(r.target, c.target);
        EXPECT_EQ(r.header("Content-Type"), c.contentType) << c.target.constData();
        EXPECT_EQ(r.header("Authorization"), "Bearer tok");
        if (!c.body.isEmpty()) {
            EXPECT_EQ(QJsonDocument::fromJson(r.body), QJsonDocument::fromJson(c.body)) << c.target.constData();
        }
    }
}

TEST_F(WorkersApi, OutcomesTable)
{
    server.injectFault("GET", "/accounts/acc/workers/scripts",
                       FakeCloudflareServer::Fault::errors(403, {{1, "A"}, {2, "B"}}));
    try {
        runSync(client.listWorkerScripts("acc"));
        FAIL();
    } catch (const APIError &e) {
        EXPECT_EQ(e.status(), 403);
        EXPECT_EQ(QString::fromUtf8(e.what()), "A, B");
    }
    server.injectFault("GET", "/accounts/acc/workers/scripts", FakeCloudflareServer::Fault::html(500));
    EXPECT_THROW(
        {
            try {
                runSync(client.listWorkerScripts("acc"));
            } catch (const APIError &e) {
                EXPECT_EQ(QString::fromUtf8(e.what()), "Failed to list Worker scripts");
                throw;
            }
        },
        APIError);
    server.injectFault("GET", "/zones/zone1/workers/routes", FakeCloudflareServer::Fault::successFalse({{1, "x"}}));
    try {
        runSync(client.listWorkerRoutes("zone1"));
        FAIL();
    } catch (const APIError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "x"); // what the API said, as every listing shows it
    }
    server.injectFault("GET", "/zones/zone1/workers/routes", FakeCloudflareServer::Fault::successFalse({}));
    try {
        runSync(client.listWorkerRoutes("zone1"));
        FAIL();
    } catch (const APIError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Failed to list routes");
    }
    server.injectFault("DELETE", "/zones/zone1/workers/routes/r9", FakeCloudflareServer::Fault::raw(200, ""));
    EXPECT_NO_THROW(runSync(client.deleteWorkerRoute("zone1", "r9")));
    server.injectFault("DELETE", "/zones/zone1/workers/routes/r9", FakeCloudflareServer::Fault::successFalseWithoutErrors());
    try {
        runSync(client.deleteWorkerRoute("zone1", "r9"));
        FAIL();
    } catch (const APIError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Failed to delete route");
    }
    server.injectFault("DELETE", "/accounts/acc/workers/scripts/alpha/tails/t1", FakeCloudflareServer::Fault::html(500));
    EXPECT_NO_THROW(runSync(client.stopWorkerTail("acc", "alpha", "t1")));
    const auto before = server.requests().size();
    EXPECT_THROW(runSync(client.listWorkerSecrets("acc", "..")), APIError);
    EXPECT_THROW(runSync(client.deleteWorkerSecret("acc", "alpha", "")), APIError);
    EXPECT_EQ(server.requests().size(), before);
}

TEST(WorkersTailURL, OnlySecureOrLoopbackInTests)
{
    FakeCloudflareServer server;
    CloudflareAPIClient::setBaseURL(server.baseURL());
    EXPECT_TRUE(WorkersViewModel::isUsableTailURL(QUrl("wss://tail.example.com/x")));
    EXPECT_TRUE(WorkersViewModel::isUsableTailURL(QUrl("ws://127.0.0.1:9/x")));
    EXPECT_FALSE(WorkersViewModel::isUsableTailURL(QUrl("ws://example.com/x")));
    EXPECT_FALSE(WorkersViewModel::isUsableTailURL(QUrl("http://127.0.0.1/x")));
    CloudflareAPIClient::setBaseURL(QUrl("https://api.cloudflare.com/client/v4"));
    EXPECT_FALSE(WorkersViewModel::isUsableTailURL(QUrl("ws://127.0.0.1:9/x")));
    CloudflareAPIClient::setBaseURL(QUrl());
}

TEST(WorkersSort, LocalizedCaseInsensitive)
{
    const auto sorted = WorkersViewModel::sortedScripts({{"beta", {}, {}, {}, {}}, {"Alpha", {}, {}, {}, {}}, {"alpha2", {}, {}, {}, {}}});
    EXPECT_EQ(sorted.at(0).id, "Alpha");
    EXPECT_EQ(sorted.at(1).id, "alpha2");
    EXPECT_EQ(sorted.at(2).id, "beta");
}

// ---- View model against the fake ---------------------------------------------------------------

class WorkersModel : public WorkersApi
{
protected:
    std::shared_ptr<WorkersViewModel> vm = std::make_shared<WorkersViewModel>();
};

TEST_F(WorkersModel, RoutesAcrossPagedZonesWithPartialFailure)
{
    const auto zones = server.addZones(120, "acc");
    for (int i = 0; i < 3; ++i)
        store.addRoute(zones.at(i)->id, QStringLiteral("r%1.example.com/*").arg(i), "alpha");
    store.addRoute(zones.at(3)->id, "other/*", "beta");
    server.injectFault("GET", QStringLiteral("/zones/%1/workers/routes").arg(zones.at(1)->id),
                       FakeCloudflareServer::Fault::html(500));
    vm->loadScripts("tok", "acc");
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingScripts(); }));
    EXPECT_EQ(vm->availableZones().size(), 120);
    int zonePages = 0;
    for (const auto &r : server.requests())
        zonePages += r.path == "/zones" ? 1 : 0;
    EXPECT_EQ(zonePages, 3);

    vm->selectScript(vm->scripts().first());
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingRoutes() && !vm->isLoadingSecrets(); }));
    EXPECT_EQ(vm->routes().size(), 2);
    EXPECT_EQ(vm->failedRouteZoneCount(), 1);
    EXPECT_EQ(vm->secrets().size(), 1);
}

// A route's deletion refused before it left names its pattern (the transport's words alone would not say which
// route); the API's own refusal is told as it stands.
TEST_F(WorkersModel, ARouteDeletionThatNeverLeftNamesItsPattern)
{
    const struct
    {
        const char *what;
        bool closedPort;
        QString told;
    } cases[] = {
        {"a closed port", true, QStringLiteral("Route \"r<U+202E>.example.com/*\" not deleted: Connection refused")},
        {"the API", false, QStringLiteral("Route not found")},
    };
    const auto zones = server.addZones(1, "acc");
    store.addRoute(zones.first()->id, QStringLiteral("r\u202E.example.com/*"), "alpha");
    StatusBarService::shared().setExitDurationMs(0);
    vm->loadScripts("tok", "acc");
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingScripts(); }));
    vm->selectScript(vm->scripts().first());
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingRoutes() && !vm->isLoadingSecrets(); }));
    ASSERT_EQ(vm->routes().size(), 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        StatusBarService::shared().hide();
        const QUrl closed = atAClosedPort(server.baseURL());
        ASSERT_FALSE(closed.isEmpty());
        if (c.closedPort)
            CloudflareAPIClient::setBaseURL(closed);
        else
            server.injectFault("DELETE", QRegularExpression(QStringLiteral("^/zones/.*/workers/routes/.*$")),
                               FakeCloudflareServer::Fault::error(404, 10020, QStringLiteral("Route not found")));
        std::optional<bool> done;
        vm->deleteRoute(vm->routes().first(), [&](bool ok) { done = ok; });
        ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
        CloudflareAPIClient::setBaseURL(server.baseURL());
        EXPECT_EQ(done, false);
        // The status bar shows what it is given on its next turn.
        EXPECT_TRUE(waitUntil([&] { return StatusBarService::shared().messageText() == c.told; }))
            << StatusBarService::shared().messageText().toStdString();
        EXPECT_EQ(StatusBarService::shared().type(), StatusBarType::error);
        ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingRoutes(); }));
    }
}

// A failed script listing shows at once: it does not wait for the zone pages, and no further zone page
// is asked for.
TEST_F(WorkersModel, AFailedScriptListingDoesNotWaitForTheZones)
{
    server.addZones(120, "acc");
    server.injectFault("GET", "/zones", FakeCloudflareServer::Fault::stalled());
    server.injectFault("GET", "/accounts/acc/workers/scripts", FakeCloudflareServer::Fault::html(502));
    vm->loadScripts("tok", "acc");
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingScripts(); }));
    EXPECT_EQ(vm->scriptsErrorMessage(), "HTTP 502: Failed to list Worker scripts");
    QTest::qWait(100);
    int zonePages = 0;
    for (const auto &r : server.requests())
        zonePages += r.path == "/zones" ? 1 : 0;
    EXPECT_EQ(zonePages, 1);
}

TEST_F(WorkersModel, SelectingAnotherScriptStopsTheTailUnderTheOldName)
{
    FakeTailServer tails;
    ASSERT_TRUE(tails.listen());
    store.tailURL = tails.url().toString();
    store.addScript("acc", "beta");
    vm->loadScripts("tok", "acc");
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingScripts(); }));
    vm->selectScript(vm->scripts().at(0));
    vm->startTail();
    ASSERT_TRUE(waitUntil([&] { return tails.sessions().size() == 1; }));
    tails.sendText(R"({"outcome":"ok"})");
    ASSERT_TRUE(waitUntil([&] { return vm->tailConnection()->logLines().size() == 1; }));
    vm->selectScript(vm->scripts().at(1));
    EXPECT_FALSE(vm->isTailing());
    ASSERT_TRUE(waitUntil([&] {
        for (const auto &r : server.requests())
            if (r.method == "DELETE" && r.path.startsWith("/accounts/acc/workers/scripts/alpha/tails/"))
                return true;
        return false;
    }));
    ASSERT_TRUE(waitUntil([&] { return tails.sessions().at(0).closed; }));
    EXPECT_EQ(tails.sessions().at(0).closeCode, 1001);
    EXPECT_FALSE(vm->tailConnection()->connectionError().has_value());
}

TEST_F(WorkersModel, TailToAnotherHostOverPlainSocketIsRefusedAndDeleted)
{
    store.tailURL = "ws://example.com/tail";
    vm->loadScripts("tok", "acc");
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingScripts(); }));
    vm->selectScript(vm->scripts().first());
    vm->startTail();
    ASSERT_TRUE(waitUntil([&] { return !vm->isTailing(); }));
    EXPECT_FALSE(vm->tailConnection()->isConnected());
    // The tail the server opened for it is closed again.
    ASSERT_TRUE(waitUntil([&] { return store.openTails.isEmpty(); }));
}

// A tail start whose answer never came whole is settled like any change: opened with its answer lost, it brought
// no address to connect to; without any status it may or may not have been opened. It is sent once.
TEST_F(WorkersModel, ATailStartWithoutItsAnswerSaysWhatIsKnown)
{
    using Fault = FakeCloudflareServer::Fault;
    struct Case
    {
        const char *name;
        Fault fault;
        QString shown;
    };
    const QList<Case> cases{
        {"cut after its success", Fault::cutMidBody(), QStringLiteral("Tail session did not return a URL")},
        {"closed before any status", Fault::carriedOutThenDropped(), QString::fromLatin1(HttpSession::outcomeUnknownText)},
        {"a gateway's error", Fault::carriedOutThenGateway(502),
         QStringLiteral("A gateway answered HTTP 502 in place of the server. ") + ChangeOutcome::mayOrMayNotText},
    };
    StatusBarService::shared().setExitDurationMs(0);
    vm->loadScripts("tok", "acc");
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingScripts(); }));
    vm->selectScript(vm->scripts().first());
    const QRegularExpression tails(QStringLiteral("^/accounts/acc/workers/scripts/alpha/tails$"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StatusBarService::shared().hide();
        const auto before = server.requests("POST", tails.pattern()).size();
        server.injectFault("POST", tails, c.fault);
        vm->startTail();
        ASSERT_TRUE(waitUntil([&] { return !vm->isTailing(); }));
        EXPECT_TRUE(waitUntil([&] { return StatusBarService::shared().messageText() == c.shown; }))
            << StatusBarService::shared().messageText().toStdString();
        EXPECT_EQ(StatusBarService::shared().type(), StatusBarType::error);
        EXPECT_FALSE(vm->tailConnection()->isConnected());
        EXPECT_EQ(server.requests("POST", tails.pattern()).size(), before + 1);
    }
}

TEST(WorkersTailURL, RefusalSaysWhatWasRefused)
{
    EXPECT_EQ(WorkersViewModel::unusableTailURLText(std::nullopt), "Tail session did not return a URL");
    EXPECT_EQ(WorkersViewModel::unusableTailURLText(QStringLiteral(" ")), "Tail session did not return a URL");
    EXPECT_EQ(WorkersViewModel::unusableTailURLText(QStringLiteral("ws://example.com/tail/secret-id")),
              "The log stream address ws://example.com was refused: only secure (wss) addresses are used");
    EXPECT_EQ(WorkersViewModel::unusableTailURLText(QStringLiteral("not a url")),
              "The log stream address of the tail session is not valid");
}

TEST_F(WorkersModel, TailClosedByTheServerEndsTheTail)
{
    FakeTailServer tails;
    ASSERT_TRUE(tails.listen());
    store.tailURL = tails.url().toString();
    vm->loadScripts("tok", "acc");
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingScripts(); }));
    vm->selectScript(vm->scripts().first());
    vm->startTail();
    ASSERT_TRUE(waitUntil([&] { return tails.openSessionCount() == 1; }));
    tails.sendText(R"({"outcome":"ok"})");
    ASSERT_TRUE(waitUntil([&] { return vm->tailConnection()->logLines().size() == 1; }));
    tails.close(QWebSocketProtocol::CloseCodeGoingAway);
    ASSERT_TRUE(waitUntil([&] { return !vm->isTailing(); }));
    EXPECT_TRUE(vm->tailConnection()->connectionError().has_value()); // the reason stays on screen
    EXPECT_EQ(vm->tailConnection()->logLines().size(), 1);            // and so do the lines
    ASSERT_TRUE(waitUntil([&] { return store.openTails.isEmpty(); }));
}

// A message over the socket's bound, or pings whose answers the server never reads, end the stream as any
// failure does: the screen says why, the tail is deleted on the server, and memory stays within a bound
// however long the server goes on.
TEST_F(WorkersModel, AFloodOverTheBoundsEndsTheTailOnTheServer)
{
    struct Case
    {
        const char *name;
        std::function<std::unique_ptr<FloodingTailServer>()> flood;
        QString shown;
    };
    const QList<Case> cases{
        {"a message of 64 MiB",
         [] { return std::make_unique<FloodingTailServer>(FloodingTailServer::Shape::oneFrame, 64LL * 1024 * 1024); },
         QStringLiteral("Log stream disconnected: A log message was too large to show (more than 1 MiB).")},
        {"2,000,000 pings, their answers never read",
         [] {
             return std::make_unique<FloodingTailServer>(FloodingTailServer::ping(), 2'000'000,
                                                         FloodingTailServer::Reading::readsNothing);
         },
         QStringLiteral("Log stream disconnected: The log stream sent pings faster than it read the answers.")},
    };
    constexpr qint64 heldAtMost = 48LL * 1024 * 1024;
    vm->loadScripts("tok", "acc");
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingScripts(); }));
    vm->selectScript(vm->scripts().first());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto flood = c.flood();
        store.tailURL = flood->url().toString();
        const auto deletes = server.requests("DELETE", "^/accounts/acc/workers/scripts/alpha/tails/.+$").size();
        ResidentMemory::resetPeak();
        const qint64 before = ResidentMemory::statusKb("VmRSS:");
        vm->startTail();
        ASSERT_TRUE(waitUntil([&] { return !vm->isTailing(); }, 30s)) << flood->sent();
        EXPECT_EQ(vm->tailConnection()->connectionError(), c.shown);
        ASSERT_TRUE(waitUntil([&] { return store.openTails.isEmpty(); }));
        EXPECT_EQ(server.requests("DELETE", "^/accounts/acc/workers/scripts/alpha/tails/.+$").size(), deletes + 1);
        EXPECT_LT((ResidentMemory::statusKb("VmHWM:") - before) * 1024, heldAtMost);
        ASSERT_TRUE(waitUntil([&] { return flood->clientGone(); }));
    }
}

// The request budget's clock for one test, put back however the test ends (the fixture's end waits on it).
class BudgetClock
{
public:
    explicit BudgetClock(const Clock &clock) { RequestBudget::shared().setClock(&clock); }
    ~BudgetClock() { RequestBudget::shared().setClock(nullptr); }
    BudgetClock(const BudgetClock &) = delete;
    BudgetClock &operator=(const BudgetClock &) = delete;
};

// A tail's deletion whose connection closes before any answer (a proxy that dropped it) goes again on a new
// one, after waits that double, for a little over a minute, and then no more. Waits are on the test clock.
TEST_F(WorkersModel, ATailsDeletionWhoseConnectionFailsGoesAgainAfterGrowingWaits)
{
    FakeTailServer tails;
    ASSERT_TRUE(tails.listen());
    store.tailURL = tails.url().toString();
    vm->loadScripts("tok", "acc");
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingScripts(); }));
    vm->selectScript(vm->scripts().first());
    const QRegularExpression deletion("^/accounts/acc/workers/scripts/alpha/tails/.+$");
    // A minute passes in 60 ms.
    ScaledClock clock(QDateTime::currentDateTimeUtc(), 1000.0);
    const BudgetClock budgetClock(clock);
    const auto before = server.requests("DELETE", deletion.pattern()).size();
    vm->startTail();
    ASSERT_TRUE(waitUntil([&] { return tails.openSessionCount() == 1; }));
    server.injectFault("DELETE", deletion, FakeCloudflareServer::Fault::dropped(), -1);
    vm->stopTail();
    ASSERT_TRUE(waitUntil([&] { return WorkersViewModel::tailRequestsOnTheirWay() == 0; }, 20s));
    EXPECT_EQ(clock.sleeps(), (QList<std::chrono::milliseconds>{1s, 2s, 4s, 8s, 16s, 32s}));
    // HTTP/1.1 sends a request again by itself when a kept-alive connection closes under it, so a dropped
    // connection may cost more than one DELETE a try (the app does not send it twice): the tries are judged by
    // the waits between them, and by the server's count at least.
    EXPECT_GE(server.requests("DELETE", deletion.pattern()).size() - before, WorkersViewModelTasks::tailDeletionTries);
    EXPECT_EQ(store.openTails.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return tails.openSessionCount() == 0; }));
}

// A clock whose time passes only by the waits asked of it: each one ends at the next turn of the event loop and
// moves the clock on by its whole length, so that how many waits fit in a span does not hang on how fast the
// machine is. While held, a wait begun ends only when its cancellation cuts it short.
class WaitsOnlyClock : public Clock
{
public:
    QDateTime now() const override { return m_start.addMSecs(m_passed.count()); }
    Instant monotonic() const override { return Instant(std::chrono::hours(1)) + m_passed; }
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::shared_ptr<Cancellation> cancel = {}) const override
    {
        m_sleeps.append(duration);
        const bool held = m_held;
        const std::chrono::milliseconds real = held ? Clock::longestSleep : std::chrono::milliseconds::zero();
        const bool passed = co_await Clock::system().sleep(real, cancel);
        if (passed && !held)
            m_passed += std::max(duration, std::chrono::milliseconds::zero());
        co_return passed;
    }
    // A span of it is no real time: a timer that looks at it again looks at once.
    std::chrono::milliseconds realTimeFor(std::chrono::milliseconds) const override { return std::chrono::milliseconds(1); }
    void hold(bool held) { m_held = held; }
    QList<std::chrono::milliseconds> sleeps() const { return m_sleeps; }
    void clearSleeps() { m_sleeps.clear(); }

private:
    QDateTime m_start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    mutable std::chrono::milliseconds m_passed{0};
    mutable QList<std::chrono::milliseconds> m_sleeps;
    bool m_held = false;
};

// The quit deletes a running tail, and one whose deletion waits to go again, with the whole of its bound: a try
// whose connection fails (a proxy restarting) goes again after a short wait until one gets through or the bound
// has passed, and the quit returns then; nothing is sent after it. Waits, tries and the bound are counted on the
// test's clock, whose time passes only by the waits.
TEST_F(WorkersModel, TheQuitGoesOnDeletingATailForAsLongAsItsBound)
{
    struct Case
    {
        const char *name;
        bool deletionWaitingBefore; // the tail was stopped and its first try failed before the quit
        int dropped;                // DELETEs the server drops before it answers (-1: all)
        std::chrono::milliseconds bound;
    };
    const Case cases[] = {
        {"running, through on its first try", false, 0, 30s},
        {"running, through after two failed tries", false, 2, 30s},
        {"waiting to go again, through after one more failed try", true, 2, 30s},
        {"never through", false, -1, WorkersViewModel::tailStopsAtQuitBound},
    };
    FakeTailServer tails;
    ASSERT_TRUE(tails.listen());
    store.tailURL = tails.url().toString();
    vm->loadScripts("tok", "acc");
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingScripts(); }));
    vm->selectScript(vm->scripts().first());
    const QRegularExpression deletion("^/accounts/acc/workers/scripts/alpha/tails/.+$");
    WaitsOnlyClock clock;
    const BudgetClock budgetClock(clock);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearFaults();
        store.openTails.clear();
        vm->startTail();
        ASSERT_TRUE(waitUntil([&] { return tails.openSessionCount() == 1 && store.openTails.size() == 1; }));
        if (c.dropped != 0)
            server.injectFault("DELETE", deletion, FakeCloudflareServer::Fault::dropped(), c.dropped);
        clock.clearSleeps();
        if (c.deletionWaitingBefore) {
            // Its wait to go again lasts until the quit cuts it short.
            clock.hold(true);
            vm->stopTail();
            ASSERT_TRUE(waitUntil([&] { return clock.sleeps().size() == 1; }));
            clock.hold(false);
        }
        const auto sentBefore = server.requests("DELETE", deletion.pattern()).size();
        const auto began = clock.monotonic();
        WorkersViewModel::endTailsAtQuit(c.bound);
        const auto took = clock.monotonic() - began;
        EXPECT_FALSE(vm->isTailing());
        QList<std::chrono::milliseconds> waits = clock.sleeps();
        // The long wait that the quit cut short, then the quit's short ones.
        if (c.deletionWaitingBefore) {
            ASSERT_FALSE(waits.isEmpty());
            EXPECT_EQ(waits.takeFirst(), WorkersViewModelTasks::tailDeletionFirstWait);
        }
        for (const std::chrono::milliseconds wait : waits)
            EXPECT_EQ(wait, WorkersViewModelTasks::tailDeletionWaitAtQuit);
        if (c.dropped >= 0) {
            EXPECT_TRUE(store.openTails.isEmpty());
            EXPECT_LT(took, c.bound);
        } else {
            // Tries went on, a short wait apart, for the whole bound, and the quit returned with it.
            EXPECT_EQ(store.openTails.size(), 1);
            EXPECT_GE(took, c.bound);
            EXPECT_LT(took, c.bound + 10s) << "the quit was held past its bound";
            EXPECT_GE(qsizetype(waits.size()), c.bound / WorkersViewModelTasks::tailDeletionWaitAtQuit);
            EXPECT_GE(server.requests("DELETE", deletion.pattern()).size() - sentBefore, waits.size());
        }
        // A try on its way when the bound passed ends by itself (at quit, sending stops) and goes no more.
        ASSERT_TRUE(waitUntil([&] { return WorkersViewModel::tailRequestsOnTheirWay() == 0; }, 30s));
        const auto sent = server.requests("DELETE", deletion.pattern()).size();
        EXPECT_EQ(WorkersViewModel::tailRequestsOnTheirWay(), 0);
        EXPECT_EQ(server.requests("DELETE", deletion.pattern()).size(), sent);
        ASSERT_TRUE(waitUntil([&] { return tails.openSessionCount() == 0; }));
    }
}

// The quit's first step deletes a running tail on the server and returns once that deletion has ended: no
// event loop runs after it.
TEST_F(WorkersModel, TheQuitDeletesARunningTailBeforeItReturns)
{
    FakeTailServer tails;
    ASSERT_TRUE(tails.listen());
    store.tailURL = tails.url().toString();
    vm->loadScripts("tok", "acc");
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingScripts(); }));
    vm->selectScript(vm->scripts().first());
    vm->startTail();
    ASSERT_TRUE(waitUntil([&] { return tails.openSessionCount() == 1; }));
    ASSERT_EQ(store.openTails.size(), 1);

    WorkersViewModel::endTailsAtQuit();
    EXPECT_FALSE(vm->isTailing());
    EXPECT_TRUE(store.openTails.isEmpty());
    EXPECT_EQ(server.requests("DELETE", "^/accounts/acc/workers/scripts/alpha/tails/.+$").size(), 1);
}

} // namespace
