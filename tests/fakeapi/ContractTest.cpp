/*
 * Sends requests over HTTP to an in-process fake of the Cloudflare API and checks two sides of its
 * contract: requests the reference does not allow are refused, and answers have the documented
 * shape. The probe tests break the contract in a sub-process, where the parent test reads their
 * output to see that they were failed. The other fixture announces its violations first, so that
 * it can examine the refusals themselves. The shape tests seed a server, run a table of requests
 * in order and pass the answers to ApiContract::checkResponse().
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include "platform/HttpSession.h"
#include "support/ApiContract.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerKV.h"
#include "support/FakeCloudflareServerTunnels.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "support/RunSync.h"

using namespace std::chrono_literals;

namespace {

// Joins the encoded base URL and the path as bytes, so the caller must pass a path that is already
// percent-encoded. StrictMode keeps the parser from repairing a malformed one. runSync() turns the
// asynchronous send into a blocking call.
HttpResponse sendTo(FakeCloudflareServer &server, HttpSession &session, const QByteArray &method,
                    const QByteArray &pathAndQuery, const QByteArray &body = {})
{
    QNetworkRequest request(QUrl::fromEncoded(server.baseURL().toEncoded() + pathAndQuery, QUrl::StrictMode));
    request.setRawHeader("Authorization", "Bearer test-token");
    // An empty JSON object "{}" counts as a body here and gets the header. A default argument does
    // not.
    if (!body.isEmpty())
        request.setRawHeader("Content-Type", "application/json");
    return runSync(session.send(request, method, body));
}

// A body that is malformed or not an object gives an empty object. Lookups in it then yield false,
// 0 or an empty string, so a bad answer shows up as a failed expectation and not as a crash.
QJsonObject json(const HttpResponse &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

// Shared by the parent test, which sets it, and the probe fixture, which looks for it. Presence is
// what counts, not the value.
constexpr const char *probeVariable = "LARKSPAN_CONTRACT_PROBE";

// Tests that break the contract on purpose, run only in a sub-process by
// ContractListener.FailsTheTestThatBrokeTheContract (the listener must fail them).
class ContractProbe : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp() also keeps the test body from running, so an ordinary run of the
        // whole binary sends none of the bad requests below.
        if (!qEnvironmentVariableIsSet(probeVariable))
            GTEST_SKIP() << "run in a sub-process by ContractListener";
        zoneId = server.addZone("probe.test").id.toLatin1();
    }
    HttpResponse send(const QByteArray &method, const QByteArray &path, const QByteArray &body = {})
    {
        return sendTo(server, session, method, path, body);
    }
    // Declared before the session, so the session is destroyed first, while the server still
    // exists.
    FakeCloudflareServer server;
    HttpSession session{5s, 10s};
    QByteArray zoneId;
};

// The probe bodies assert nothing. If one fails, the failure has to come from the contract check.
// Here page=1 is valid, so per_page=1 is the one thing to object to.
TEST_F(ContractProbe, PerPageBelowTheMinimum) { send("GET", "/zones?page=1&per_page=1"); }
TEST_F(ContractProbe, UnknownQueryParameter) { send("GET", "/zones?colour=blue"); }
TEST_F(ContractProbe, RecordWithoutType) { send("POST", "/zones/" + zoneId + "/dns_records", R"({"name":"www","content":"192.0.2.1"})"); }
TEST_F(ContractProbe, CustomRouteIsCheckedToo)
{
    // The handler would answer any GET /accounts with success. The request below must fail the
    // test all the same, which shows that adding a route does not bypass the contract check.
    server.route("GET", "/accounts", [](const FakeCloudflareServer::Request &) { return FakeCloudflareServer::ok(QJsonArray()); });
    send("GET", "/accounts?per_page=500");
}
// The control case: per_page=5 sits exactly on the documented minimum and the name filter uses a
// known operator, so this probe has to pass.
TEST_F(ContractProbe, KeepsTheContract) { send("GET", "/zones?page=1&per_page=5&name=contains:probe"); }

// Runs this same executable again with the probes switched on, then searches its text output. A
// failure the listener adds cannot be expected from inside the failing test, hence the second
// process.
TEST(ContractListener, FailsTheTestThatBrokeTheContract)
{
    QProcess probe;
    // Starts from the parent's environment, so that the child keeps settings such as library
    // paths, and adds one variable to it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(probeVariable, "1");
    probe.setProcessEnvironment(env);
    // With both channels merged, one readAll() returns the test markers together with whatever was
    // written to stderr.
    probe.setProcessChannelMode(QProcess::MergedChannels);
    // The filter also prevents recursion: without it the child would run this test again and start
    // a child of its own.
    probe.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ContractProbe.*"});
    // Waits up to two minutes. It is also false when the process could not be started, and the
    // output is not worth reading then.
    ASSERT_TRUE(probe.waitForFinished(120000));
    const QString output = QString::fromUtf8(probe.readAll());
    EXPECT_NE(probe.exitCode(), 0) << output.toStdString();

    struct Case
    {
        const char *test;
        QStringList mentions; // in the failure message
    };
    // The record path is matched in two pieces because the zone id stands between "/zones/" and
    // "/dns_records".
    const QList<Case> failing{
        {"PerPageBelowTheMinimum", {"GET /zones:", "per_page", "minimum 5"}},
        {"UnknownQueryParameter", {"GET /zones", "\"colour\" is not documented"}},
        {"RecordWithoutType", {"POST /zones/", "/dns_records", "body.type: required"}},
        {"CustomRouteIsCheckedToo", {"GET /accounts", "per_page", "maximum 50"}},
    };
    for (const Case &c : failing) {
        SCOPED_TRACE(c.test);
        const QString name = QStringLiteral("ContractProbe.") + c.test;
        // Cuts out the text between this probe's RUN line and its FAILED line, so that a message
        // printed by another probe cannot satisfy the checks. GoogleTest lists failed tests again
        // at the end, but searching from the start position finds the nearer line first.
        const qsizetype start = output.indexOf("[ RUN      ] " + name);
        const qsizetype end = output.indexOf("[  FAILED  ] " + name, start);
        ASSERT_GE(start, 0) << output.toStdString();
        // If the probe passed, there is no FAILED line, end is -1 and the test stops here, before
        // mid() gets a negative length.
        ASSERT_GT(end, start) << "the test was not failed:\n" << output.toStdString();
        const QString own = output.mid(start, end - start);
        EXPECT_TRUE(own.contains("API contract violation")) << own.toStdString();
        for (const QString &m : c.mentions)
            EXPECT_TRUE(own.contains(m)) << m.toStdString() << " not in:\n" << own.toStdString();
    }
    // Without this, a listener that failed every test would pass the loop above.
    EXPECT_TRUE(output.contains("[       OK ] ContractProbe.KeepsTheContract")) << output.toStdString();
}

class Contract : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before the first request. Violations are still answered with an error and
        // listed in contractViolations(), but they no longer fail the test.
        server.expectContractViolations(); // this fixture breaks the contract on purpose
        server.seedDemo();
        // first() needs a non-empty list, so the demo data must be in place by now.
        zoneId = server.zones().first().id.toLatin1();
    }
    HttpResponse send(const QByteArray &method, const QByteArray &path, const QByteArray &body = {})
    {
        return sendTo(server, session, method, path, body);
    }
    FakeCloudflareServer server;
    HttpSession session{5s, 10s};
    QByteArray zoneId;
};

// Sends each row and compares the number of recorded violations before and after. A row with code
// 0 must add none. The others must be answered with status 400, the given error code and a message
// naming the parameter, and must add at least one.
TEST_F(Contract, RefusesWhatTheReferenceDoesNotAllowAndNamesTheParameter)
{
    const QByteArray records = "/zones/" + zoneId + "/dns_records";
    struct Case
    {
        QByteArray method, path, body;
        int code;          // 0: keeps the contract
        QString mentions;  // in the error message
    };
    // The rows probe both sides of a limit: for zones, per_page 1 and 51 are refused while 50 is
    // accepted. A filter's operator stands before the colon, so "contains:shop" passes and
    // "resembles:shop" does not. The last row has a slash inside the object name, which must still
    // match a documented path.
    const QList<Case> cases{
        {"GET", "/zones?per_page=1", {}, 1001, "per_page: 1 is below the documented minimum 5"},
        {"GET", "/zones?per_page=51", {}, 1001, "per_page: 51 is above the documented maximum 50"},
        {"GET", "/zones?per_page=50&page=2", {}, 0, {}},
        {"GET", "/zones?page=0", {}, 1001, "page: 0 is below"},
        {"GET", "/zones?per_page=ten", {}, 1001, "per_page: \"ten\" is not a number"},
        {"GET", "/zones?colour=blue", {}, 1001, "\"colour\" is not documented for GET /zones"},
        {"GET", "/zones?status=gone", {}, 1001, "status: \"gone\" is not one of the documented values"},
        {"GET", "/zones?direction=up", {}, 1001, "direction"},
        {"GET", "/zones?name=contains:shop&account.name=starts_with:North", {}, 0, {}},
        {"GET", "/zones?name=resembles:shop", {}, 1001, "name: \"resembles\" is not a documented filter operator"},
        {"GET", records + "?type=MX&proxied=false&per_page=5000", {}, 0, {}},
        {"GET", records + "?proxied=maybe", {}, 1001, "proxied: \"maybe\" is not a boolean"},
        {"GET", records + "?name.contains=www", {}, 1001, "\"name.contains\" is not documented"},
        {"POST", records, R"({"name":"www","content":"192.0.2.1"})", 1001, "body.type: required"},
        {"POST", records, R"({"type":"A","name":"www","content":"192.0.2.1","ttl":"300"})", 1001, "body.ttl: string"},
        {"POST", records, R"({"type":"A","name":"www","content":"192.0.2.1","ttl":5})", 1001, "body.ttl"},
        {"POST", records, R"({"type":"MX","name":"@","content":"mx.example.net","priority":10,"ttl":3600})", 0, {}},
        {"POST", records, R"({"type":"SRV","name":"_sip._tcp","data":{"priority":1,"weight":2,"port":5060,"target":"x.example"}})", 0, {}},
        {"POST", "/zones", R"({"name":"no-account.com"})", 1001, "body.account: required"},
        {"PATCH", "/zones/" + zoneId + "/settings/ssl", R"({"value":"strict"})", 0, {}},
        {"PATCH", "/zones/" + zoneId + "/settings/ssl", R"({"id":"ssl"})", 1001, "body.value: required"},
        {"GET", "/zones/" + zoneId + "/no_such_thing", {}, 7003, "documents no such path"},
        {"DELETE", "/user", {}, 7003, "documents no DELETE"},
        {"POST", "/graphql", R"({"variables":{}})", 1001, "body.query: required"},
        {"GET", "/accounts/a1/r2/buckets/b1/objects/dir/file.txt", {}, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.method + " " + c.path + " " + c.body).toStdString());
        server.clearRequests();
        // Counted anew for each row, because violations from earlier rows may still be in the
        // list.
        const qsizetype before = server.contractViolations().size();
        const HttpResponse r = send(c.method, c.path, c.body);
        if (c.code == 0) {
            // The status is not looked at for these rows: a request can keep the contract whatever
            // the route then makes of it.
            EXPECT_EQ(server.contractViolations().size(), before) << server.contractViolations().join('\n').toStdString();
            continue;
        }
        EXPECT_EQ(r.status, 400);
        const QJsonObject body = json(r);
        EXPECT_FALSE(body["success"].toBool());
        EXPECT_EQ(body["errors"][0]["code"].toInt(), c.code);
        EXPECT_TRUE(body["errors"][0]["message"].toString().contains(c.mentions)) << r.body.toStdString();
        // Stops the test if nothing was recorded, since last() on the next line must not be called
        // on an empty list.
        ASSERT_GT(server.contractViolations().size(), before);
        EXPECT_TRUE(server.contractViolations().last().contains(c.method + " ")) << server.contractViolations().last().toStdString();
    }
    // Refused requests change nothing.
    EXPECT_EQ(server.zoneByName("no-account.com"), nullptr);
}

TEST_F(Contract, TheFakeRefusesPerPageOutsideTheRangeInsteadOfClamping)
{
    QJsonArray items;
    for (int i = 0; i < 30; ++i)
        items.append(i);
    // The handler holds items by reference, so this route can be requested only while the test
    // body is running.
    server.route("GET", "/accounts/([^/]+)/workers/scripts", [&](const FakeCloudflareServer::Request &r) {
        return FakeCloudflareServer::page(r, items, 10, 20, 5);
    });
    // The reference documents no per_page for this list: the contract refuses it before the route does.
    EXPECT_EQ(send("GET", "/accounts/a1/workers/scripts?per_page=100").status, 400);
    // With no per_page there is nothing to object to, and the request reaches the route, which
    // uses its own default page size.
    EXPECT_EQ(send("GET", "/accounts/a1/workers/scripts").status, 200);

    // The helper itself refuses, for routes whose documented range is wider than what they serve.
    FakeCloudflareServer::Request request;
    // Calling page() directly leaves out the server and its contract check, so these refusals are
    // the helper's own. With a range of 5 to 20, both 100 and 2 are outside.
    request.query = {{"per_page", "100"}};
    EXPECT_EQ(FakeCloudflareServer::page(request, items, 10, 20, 5).status, 400);
    request.query = {{"per_page", "2"}};
    EXPECT_EQ(FakeCloudflareServer::page(request, items, 10, 20, 5).status, 400);
    // The upper bound is inclusive: 20 is served, and 20 of the 30 items come back.
    request.query = {{"per_page", "20"}};
    const QJsonObject served = QJsonDocument::fromJson(FakeCloudflareServer::page(request, items, 10, 20, 5).body).object();
    EXPECT_EQ(served["result"].toArray().size(), 20);
}

// Every built-in route answers a valid request in the shape the reference documents for it.
TEST(ContractShapes, BuiltInRoutesAnswerInTheDocumentedShape)
{
    FakeCloudflareServer server;
    HttpSession session{5s, 10s};
    server.seedDemo();
    server.setActivateOnCheck(true);
    // A copy, so it stays valid while the requests below add and delete zones.
    const FakeCloudflareServer::Zone zone = server.zones().first();
    const QByteArray z = "/zones/" + zone.id.toLatin1();
    // Different records are picked for reading, replacing and deleting, so that one row does not
    // spoil another. at(3) needs at least four records in the first zone.
    const QByteArray recordId = server.records(zone.id).first().id.toLatin1();
    const QByteArray otherRecord = server.records(zone.id).at(3).id.toLatin1();
    const QByteArray lastRecord = server.records(zone.id).last().id.toLatin1();
    // The zone to be deleted is the last one, because the other rows need the first.
    const QByteArray spareZone = server.zones().last().id.toLatin1();
    const QByteArray account = server.accounts().first().id.toLatin1();
    server.kv().seedDemo(server.accounts().first().id);
    const QByteArray kv = "/accounts/" + account + "/storage/kv/namespaces";
    // Both namespace ids are taken before the table creates "shape-test", so they name seeded
    // namespaces.
    const QByteArray kvFirst = kv + "/" + server.kv().namespaces(server.accounts().first().id).first().id.toLatin1();
    const QByteArray kvLast = kv + "/" + server.kv().namespaces(server.accounts().first().id).last().id.toLatin1();

    struct Case
    {
        QByteArray method, path, body;
    };
    // All rows share one server and run in order, so a row that changes state affects the ones
    // after it. Place a deletion after the rows that still need the object.
    const QList<Case> cases{
        {"GET", "/user", {}},
        {"GET", "/user/tokens/verify", {}},
        {"GET", "/accounts?page=1&per_page=20", {}},
        {"GET", "/zones?page=1&per_page=5", {}},
        {"GET", "/zones?name=contains:north&account.id=" + account, {}},
        {"POST", "/zones", R"({"name":"shape-test.com","type":"full","account":{"id":")" + account + R"("}})"},
        {"GET", z, {}},
        {"PUT", z + "/activation_check", {}},
        {"POST", z + "/purge_cache", R"({"purge_everything":true})"},
        {"GET", z + "/settings", {}},
        {"GET", z + "/settings/ssl", {}},
        {"PATCH", z + "/settings/ssl", R"({"value":"strict"})"},
        {"GET", z + "/dns_records?page=1&per_page=100", {}},
        {"POST", z + "/dns_records", R"({"type":"A","name":"shape","content":"192.0.2.44","ttl":300})"},
        {"GET", z + "/dns_records/" + recordId, {}},
        {"PATCH", z + "/dns_records/" + recordId, R"({"comment":"checked"})"},
        {"PUT", z + "/dns_records/" + otherRecord, R"({"type":"A","name":"api","content":"198.51.100.9","ttl":300})"},
        {"DELETE", z + "/dns_records/" + lastRecord, {}},
        {"DELETE", "/zones/" + spareZone, {}},
        {"GET", kv + "?page=1&per_page=50", {}},
        {"POST", kv, R"({"title":"shape-test"})"},
        {"PUT", kvFirst, R"({"title":"renamed"})"},
        {"GET", kvFirst + "/keys?limit=1000&prefix=theme", {}},
        {"DELETE", kvFirst + "/values/maintenance-message", {}},
        {"DELETE", kvFirst + "/bulk", R"(["feature-flags"])"},
        {"DELETE", kvLast, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.method + " " + c.path).toStdString());
        const HttpResponse r = sendTo(server, session, c.method, c.path, c.body);
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        const QJsonDocument doc = QJsonDocument::fromJson(r.body);
        // The logged path is used because c.path may carry a query string, while the logged one
        // has neither query nor base prefix.
        const QStringList errors = ApiContract::checkResponse(c.method, server.lastRequest().path, doc.object());
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    }
    // Goes into the test report as a property. Nothing is asserted about the time.
    RecordProperty("contract_table_load_ms", int(ApiContract::loadMilliseconds()));
}

// The response check itself sees missing fields and wrong types.
// The tunnel routes (installed on top of the built-in ones). The configuration replies are left out: the
// reference requires "hostname" on every ingress rule, which the API's own catch-all rule lacks.
TEST(ContractShapes, TunnelRoutesAnswerInTheDocumentedShape)
{
    FakeCloudflareServer server;
    HttpSession session{5s, 10s};
    // The account id is fixed to "acc1" so that the path below can be a plain literal.
    const QString account = server.addAccount("Main", "acc1").id;
    auto *tunnels = FakeCloudflareServerTunnels::install(server);
    tunnels->seedDemo(account);
    const QByteArray base = "/accounts/acc1/cfd_tunnel";
    // Read before the POST row creates another tunnel, so the DELETE row removes a seeded one.
    const QByteArray spare = tunnels->tunnels().last().id.toLatin1();
    struct Case
    {
        QByteArray method, path, body;
    };
    const QList<Case> cases{
        {"GET", base + "?is_deleted=false&per_page=1000&page=1", {}},
        {"POST", base, R"({"name":"shape","config_src":"cloudflare","tunnel_secret":"AQIDBAUGBwgBAgMEBQYHCAECAwQFBgcIAQIDBAUGBwg="})"},
        {"DELETE", base + "/" + spare, "{}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.method + " " + c.path).toStdString());
        const HttpResponse r = sendTo(server, session, c.method, c.path, c.body);
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        const QJsonDocument doc = QJsonDocument::fromJson(r.body);
        const QStringList errors = ApiContract::checkResponse(c.method, server.lastRequest().path, doc.object());
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    }
}

// The Workers routes. The secrets endpoints are missing from the reference (listed in unlistedEndpoints());
// for deleting a script it documents no answer, so only the envelope is checked there.
TEST(ContractShapes, WorkersRoutesAnswerInTheDocumentedShape)
{
    FakeCloudflareServer server;
    HttpSession session{5s, 10s};
    const QString account = server.addAccount("Main", "acc1").id;
    const QString zone = server.addZone("workers.test", account).id;
    // Holds the state behind the installed routes. The test reads ids straight from it, which
    // saves parsing them out of answers.
    FakeWorkersStore workers;
    workers.install(server);
    workers.seedDemo(account, {{zone, "workers.test"}});
    const QByteArray scripts = "/accounts/acc1/workers/scripts";
    const QByteArray routes = "/zones/" + zone.toLatin1() + "/workers/routes";
    const QByteArray firstRoute = workers.routesByZone.value(zone).first().id.toLatin1();
    struct Case
    {
        QByteArray method, path, body;
        // Rows that leave this out are checked against the reference. The row that deletes a
        // script sets it to false.
        bool documented = true;
    };
    const QList<Case> cases{
        {"GET", scripts, {}},
        {"GET", routes, {}},
        {"POST", routes, R"({"pattern":"workers.test/v2/*","script":"api-gateway"})"},
        {"DELETE", routes + "/" + firstRoute, {}},
        {"POST", scripts + "/api-gateway/tails", "{}"},
        {"DELETE", scripts + "/api-gateway/tails/", {}}, // + the id the POST answered
        {"DELETE", scripts + "/legacy-redirects", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.method + " " + c.path).toStdString());
        QByteArray path = c.path;
        // The tail id does not exist until the POST row has run, so it cannot be in the table and
        // is added here. This depends on the POST row coming first: value(0) is an empty string
        // when no tail is open.
        if (path.endsWith("/tails/"))
            path += workers.openTails.value(0).toLatin1();
        const HttpResponse r = sendTo(server, session, c.method, path, c.body);
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        if (!c.documented) {
            // Compared as a JSON value, so a missing field or the string "true" fails as well.
            EXPECT_EQ(body.value("success"), QJsonValue(true)) << r.body.toStdString();
            continue;
        }
        const QStringList errors = ApiContract::checkResponse(c.method, server.lastRequest().path, body);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    }
}

// Guards the shape tests above: if checkResponse() returned no errors for everything, they would
// pass without proving anything. One correct answer is accepted, then copies of it are damaged in
// one place each.
TEST(ContractShapes, TheShapeCheckSeesMissingFieldsAndWrongTypes)
{
    const QJsonObject good{{"success", true}, {"errors", QJsonArray()}, {"messages", QJsonArray()},
                           {"result", QJsonObject{{"id", "t1"}, {"status", "active"}}}};
    EXPECT_TRUE(ApiContract::checkResponse("GET", "/user/tokens/verify", good).isEmpty());
    QJsonObject noSuccess = good;
    noSuccess.remove("success");
    EXPECT_TRUE(ApiContract::checkResponse("GET", "/user/tokens/verify", noSuccess).join(' ').contains("success: required"));
    QJsonObject wrongType = good;
    // Replaces the whole result, because the change is one level down. The error gives the path of
    // the field and the type that was found: id 5 is reported as "result.id: number".
    wrongType["result"] = QJsonObject{{"id", 5}, {"status", "active"}};
    EXPECT_TRUE(ApiContract::checkResponse("GET", "/user/tokens/verify", wrongType).join(' ').contains("result.id: number"));
}

} // namespace
