/*
 * Exercises the fake Cloudflare server over real connections, so that other tests can rely on how
 * it pages, limits, fails, logs and stores. A test prepares state through direct calls on the
 * server, sends requests through the fixture's send(), and then compares the JSON answer, the
 * request log or the stored data. Each fixture test has its own server, so faults and limits do
 * not leak from one to the next. The last test manages the server itself, because it destroys it
 * while a request is still open.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

#include "platform/HttpSession.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"

using namespace std::chrono_literals;
using Fault = FakeCloudflareServer::Fault;

namespace {

// Gives each test a new server and session. The session is declared second and so destroyed first,
// while the server still exists.
class FakeApi : public ::testing::Test
{
protected:
    FakeCloudflareServer server;
    HttpSession session{5s, 10s};

    // `pathAndQuery` is appended to the base URL as it is (already encoded).
    HttpResponse send(const QByteArray &method, const QByteArray &pathAndQuery, const QByteArray &body = {},
                      const QByteArray &authorization = "Bearer test-token",
                      std::chrono::milliseconds cap = std::chrono::milliseconds::zero())
    {
        // Bytes are joined and parsed strictly so that escapes such as %2F reach the server as
        // written. The tests on encoded ids and on the request log depend on this.
        QNetworkRequest request(QUrl::fromEncoded(server.baseURL().toEncoded() + pathAndQuery, QUrl::StrictMode));
        // Null and empty differ here: QByteArray() sends no Authorization header at all, while an
        // empty but non-null value would send an empty one.
        if (!authorization.isNull())
            request.setRawHeader("Authorization", authorization);
        if (!body.isEmpty())
            request.setRawHeader("Content-Type", "application/json");
        return runSync(session.send(request, method, body, cap));
    }

    // The const return type selects the const operator[], which returns a value and does not
    // insert a missing key. Bad JSON gives an empty object.
    static const QJsonObject json(const HttpResponse &r) { return QJsonDocument::fromJson(r.body).object(); }
    // Gives 0 when there is no error entry, since a missing value converts to 0.
    static int firstErrorCode(const HttpResponse &r) { return json(r)["errors"][0]["code"].toInt(); }
};

TEST_F(FakeApi, PagesZonesAndRecordsWithCorrectResultInfo)
{
    server.seedDemo();  // 6 zones
    server.addZones(47); // 53 in all
    const QString zoneId = server.zones().first().id;
    // Tops the zone up to exactly 250 records, however many the demo data put there, because the
    // totals below are fixed numbers.
    server.addGeneratedRecords(zoneId, 250 - int(server.records(zoneId).size()));

    struct Case
    {
        QByteArray query;
        int page, perPage, count, totalCount, totalPages;
    };
    // With 53 zones and 20 a page there are 3 pages, and the third holds 53 - 40 = 13. With 50 a
    // page the second holds 3. A page past the end keeps its number and the totals but has count
    // 0. Filters apply before counting, so a name without a match gives 0 zones and 0 pages.
    const QList<Case> zoneCases{
        {"", 1, 20, 20, 53, 3},
        {"?page=3&per_page=20", 3, 20, 13, 53, 3},
        {"?page=2&per_page=50", 2, 50, 3, 53, 2},
        {"?page=9&per_page=50", 9, 50, 0, 53, 2}, // past the end: an empty page
        {"?name=contains:SITE-004&per_page=50", 1, 50, 8, 8, 1},
        {"?name=nothing-like-this.com", 1, 20, 0, 0, 0},
    };
    for (const Case &c : zoneCases) {
        SCOPED_TRACE(c.query.toStdString());
        const HttpResponse r = send("GET", "/zones" + c.query);
        ASSERT_EQ(r.status, 200);
        const QJsonObject info = json(r)["result_info"].toObject();
        EXPECT_EQ(info["page"].toInt(), c.page);
        EXPECT_EQ(info["per_page"].toInt(), c.perPage);
        EXPECT_EQ(info["count"].toInt(), c.count);
        EXPECT_EQ(info["total_count"].toInt(), c.totalCount);
        EXPECT_EQ(info["total_pages"].toInt(), c.totalPages);
        EXPECT_EQ(json(r)["result"].toArray().size(), c.count);
    }

    const QByteArray records = "/zones/" + zoneId.toLatin1() + "/dns_records";
    // 250 records at the default of 100 make 3 pages, the last with 50. Here an oversized per_page
    // is served, and the answer reports the 5000 actually used and not the 9000 asked for. The MX
    // filter shrinks total_count to 2 as well.
    const QList<Case> recordCases{
        {"", 1, 100, 100, 250, 3},
        {"?page=3", 3, 100, 50, 250, 3},
        {"?per_page=5000", 1, 5000, 250, 250, 1},
        {"?per_page=9000", 1, 5000, 250, 250, 1}, // allowed, but the API serves at most 5,000 a page
        {"?page=2&per_page=5000", 2, 5000, 0, 250, 1},
        {"?type=MX&per_page=10", 1, 10, 2, 2, 1},
    };
    for (const Case &c : recordCases) {
        SCOPED_TRACE(c.query.toStdString());
        const QJsonObject info = json(send("GET", records + c.query))["result_info"].toObject();
        EXPECT_EQ(info["page"].toInt(), c.page);
        EXPECT_EQ(info["per_page"].toInt(), c.perPage);
        EXPECT_EQ(info["count"].toInt(), c.count);
        EXPECT_EQ(info["total_count"].toInt(), c.totalCount);
        EXPECT_EQ(info["total_pages"].toInt(), c.totalPages);
    }

    // Walking every page sees every record once.
    QSet<QString> seen;
    // Three pages of the default size give 100 + 100 + 50. The set drops repeated ids, so its size
    // is 250 only if no record was repeated or left out.
    for (int page = 1; page <= 3; ++page) {
        for (const QJsonValue &v : json(send("GET", records + "?page=" + QByteArray::number(page)))["result"].toArray())
            seen.insert(v["id"].toString());
    }
    EXPECT_EQ(seen.size(), 250);

    // Outside the documented range is refused, never clamped.
    server.expectContractViolations();
    // Covers a page below 1, text instead of a number, and per_page on either side of the range
    // for zones. Violations are announced just before this loop and not at the start, so the
    // requests above are still held to the contract.
    for (const QByteArray query : {"page=0", "per_page=ten", "per_page=1", "per_page=100"}) {
        SCOPED_TRACE(query.toStdString());
        EXPECT_EQ(send("GET", "/zones?" + query).status, 400);
    }
}

TEST_F(FakeApi, RateLimitHeadersCountDownAndRefuseWhenSpent)
{
    server.setRateLimitPolicy(1200, 300);
    const HttpResponse first = send("GET", "/user");
    const HttpResponse second = send("GET", "/user");
    // An answer already counts its own request: of 1200, the first leaves 1199 and the second
    // 1198.
    EXPECT_EQ(first.header("Ratelimit"), "\"default\";r=1199;t=300");
    EXPECT_EQ(second.header("Ratelimit"), "\"default\";r=1198;t=300");
    EXPECT_EQ(first.header("Ratelimit-Policy"), "\"default\";q=1200;w=300");
    int ratelimitHeaders = 0;
    // Compares the whole name ignoring case, so Ratelimit-Policy is not counted. The comparison
    // adds 1 for a match and 0 otherwise.
    for (const auto &h : first.headers)
        ratelimitHeaders += h.first.compare("ratelimit", Qt::CaseInsensitive) == 0;
    EXPECT_EQ(ratelimitHeaders, 1);

    // One request left and 42 seconds until the reset. The next request takes it and still
    // succeeds with r=0, and the one after that is refused with the same 42 in Retry-After.
    server.setRateLimit(1, 42);
    const HttpResponse last = send("GET", "/user");
    EXPECT_EQ(last.status, 200);
    EXPECT_EQ(last.header("Ratelimit"), "\"default\";r=0;t=42");
    // Added by a direct call and not over HTTP, so the account exists although the limit is spent.
    // The request below is then valid in itself, and the limit is what refuses it.
    const QByteArray account = server.addAccount("Limits").id.toLatin1();
    const HttpResponse refused = send("POST", "/zones", R"({"name":"refused.com","account":{"id":")" + account + R"("}})");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.header("Retry-After"), "42");
    EXPECT_EQ(firstErrorCode(refused), 971);
    EXPECT_EQ(server.zoneByName("refused.com"), nullptr); // a refused request changes nothing

    // Two separate switches: one removes the headers, the other stops the refusals. The limit was
    // spent above, so the 200 below depends on the second.
    server.setRateLimitHeaders(false);
    server.setRateLimitEnforced(false);
    const HttpResponse bare = send("GET", "/user");
    EXPECT_EQ(bare.status, 200);
    EXPECT_FALSE(bare.hasHeader("Ratelimit"));
}

// Injects each kind of fault for one request, checks the answer as raw text, and sends the same
// request again to see that the normal answer is back.
TEST_F(FakeApi, FaultsReplaceTheAnswerForTheirCountThenStop)
{
    server.seedDemo();
    struct Case
    {
        const char *name;
        Fault fault;
        int status;
        QByteArray bodyStart;
        QByteArray contentType;
    };
    // Bodies are compared by how they begin and not parsed, since one of them is broken JSON on
    // purpose. The last row sets nothing but the status, and the body is then an envelope with an
    // empty error list.
    const QList<Case> cases{
        {"envelope", Fault::error(403, 10000, "Authentication error"), 403,
         R"({"errors":[{"code":10000,"message":"Authentication error"}])", "application/json"},
        {"html", Fault::html(502), 502, "<!DOCTYPE html>", "text/html"},
        {"success false", Fault::successFalse({{1000, "a"}, {1001, "b"}}), 200,
         R"({"errors":[{"code":1000,"message":"a"},{"code":1001,"message":"b"}])", "application/json"},
        {"success false, no errors", Fault::successFalseWithoutErrors(), 200, R"({"success":false,"messages")",
         "application/json"},
        {"malformed", Fault::malformedJson(), 200, R"({"success":true,"errors":[],"result":[{"id":)", "application/json"},
        {"array", Fault::arrayBody(400), 400, "[{", "application/json"},
        {"status only", [] { Fault f; f.status = 500; return f; }(), 500, R"({"errors":[],)", "application/json"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without a count the fault is used up by one request.
        server.injectFault("GET", "/user", c.fault);
        const HttpResponse faulted = send("GET", "/user");
        EXPECT_EQ(faulted.status, c.status);
        EXPECT_TRUE(faulted.body.startsWith(c.bodyStart)) << faulted.body.toStdString();
        EXPECT_EQ(faulted.header("Content-Type"), c.contentType);
        // A faulted answer still carries the rate limit headers, so a client can read them on
        // errors too.
        EXPECT_TRUE(faulted.hasHeader("Ratelimit"));
        const HttpResponse after = send("GET", "/user");
        EXPECT_EQ(after.status, 200);
        EXPECT_TRUE(json(after)["success"].toBool());
    }

    // Regex paths, a method filter, "always", extra headers.
    server.injectFault("DELETE", QRegularExpression("^/zones/[^/]+/dns_records/.+$"), Fault::error(400, 1, "no"), -1);
    const QString zoneId = server.zones().first().id;
    const QString recordId = server.records(zoneId).first().id;
    const QByteArray recordPath = "/zones/" + zoneId.toLatin1() + "/dns_records/" + recordId.toLatin1();
    // Sent twice because a count of -1 keeps the fault in place until clearFaults(). The GET on
    // the same path goes through, as the fault is for DELETE, and it shows that the refused
    // deletions left the record alone.
    EXPECT_EQ(send("DELETE", recordPath).status, 400);
    EXPECT_EQ(send("DELETE", recordPath).status, 400);
    EXPECT_EQ(send("GET", recordPath).status, 200);
    server.clearFaults();
    EXPECT_EQ(send("DELETE", recordPath).status, 200);

    // "*" matches any method. The given Ratelimit value takes the place of the server's own.
    server.injectFault("*", "/user", Fault::withHeaders({{"Ratelimit", "\"default\";r=7;t=9"}, {"X-Extra", "1"}}));
    const HttpResponse withHeaders = send("GET", "/user");
    EXPECT_EQ(withHeaders.header("Ratelimit"), "\"default\";r=7;t=9");
    EXPECT_EQ(withHeaders.header("X-Extra"), "1");
}

TEST_F(FakeApi, DelayStallAndDropBehaveOnTheWire)
{
    server.injectFault("GET", "/user", Fault::delay(300));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(send("GET", "/user").status, 200);
    // Leaves 20 ms of slack below the 300 ms delay, because a coarse Qt timer may fire up to 5%
    // early.
    EXPECT_GE(timer.elapsed(), 280);

    server.injectFault("GET", "/user", Fault::stalled());
    try {
        // The 400 ms cap ends the wait quickly, as the server will not answer. Getting past this
        // call means an answer did arrive, so the next line fails the test.
        send("GET", "/user", {}, "Bearer x", 400ms);
        FAIL() << "a stalled answer must not arrive";
    } catch (const TransportError &e) {
        EXPECT_TRUE(e.timedOut());
    }
    // A negative status in the log marks a request that got no complete answer: -1 for a stalled
    // one, and -2 for a dropped one further down.
    EXPECT_EQ(server.lastRequest().status, -1);

    server.injectFault("GET", "/user", Fault::truncated());
    EXPECT_THROW(send("GET", "/user", {}, "Bearer x", 400ms), TransportError);

    // The network stack resends once on a fresh connection when a kept-alive one closes early: drop both.
    server.injectFault("GET", "/accounts", Fault::dropped(), -1);
    EXPECT_THROW(send("GET", "/accounts"), TransportError);
    EXPECT_EQ(server.lastRequest().status, -2);
    server.clearFaults();
    // After the dropped connections the server must still accept a new one and answer normally.
    EXPECT_EQ(send("GET", "/accounts").status, 200);
}

// Checks that the log keeps the request line, header names and body as they came over the wire,
// with decoded views beside them for convenience.
TEST_F(FakeApi, LogsRequestsAsSent)
{
    server.seedDemo();
    QNetworkRequest request(QUrl::fromEncoded(server.baseURL().toEncoded() +
                                              "/zones?account.id=abc&name=contains%3Amy%20shop%2B&page=2&per_page=50"));
    // One name is capitalised and the other is not, so a log that changed the case of header names
    // would be noticed. The request goes to the session directly because send() writes its own
    // spelling of Authorization.
    request.setRawHeader("X-First", "1");
    request.setRawHeader("authorization", "Bearer tok");
    request.setRawHeader("Content-Type", "application/json");
    runSync(session.send(request, "GET"));
    const auto r = server.lastRequest();
    EXPECT_EQ(r.requestLine, "GET /client/v4/zones?account.id=abc&name=contains%3Amy%20shop%2B&page=2&per_page=50 HTTP/1.1");
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.rawPath, "/client/v4/zones");
    // rawPath keeps the "/client/v4" prefix of the base URL, and path drops it. Routes and faults
    // are written in the shorter form.
    EXPECT_EQ(r.path, "/zones");
    EXPECT_EQ(r.rawQuery, "account.id=abc&name=contains%3Amy%20shop%2B&page=2&per_page=50");
    EXPECT_EQ(r.queryNames(), (QStringList{"account.id", "name", "page", "per_page"}));
    // %3A, %20 and %2B decode to a colon, a space and a plus sign, while rawQuery above still has
    // the escapes.
    EXPECT_EQ(r.queryValue("name"), "contains:my shop+");
    EXPECT_EQ(r.header("AUTHORIZATION"), "Bearer tok");
    // Original case and order of the headers the client set.
    QList<QByteArray> names;
    for (const auto &h : r.headers)
        names.append(h.first);
    // indexOf() compares exact bytes. If the log had changed "authorization" to another case, the
    // right side would be -1 and the check would fail.
    EXPECT_LT(names.indexOf("X-First"), names.indexOf("authorization"));
    EXPECT_EQ(r.status, 200);

    const QByteArray body = R"({"name":"new-site.com","type":"full","account":{"id":")" +
                            server.accounts().first().id.toLatin1() + R"("}})";
    send("POST", "/zones", body);
    EXPECT_EQ(server.lastRequest().body, body);
    EXPECT_EQ(server.lastRequest().json()["name"].toString(), "new-site.com");
    EXPECT_EQ(server.requests("POST", "/zones").size(), 1);
    // The GET at the top and the POST. Both must have used the same connection.
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.connectionCount(), 1); // kept alive
    server.clearRequests();
    EXPECT_EQ(server.requestCount(), 0);
}

// An id may hold characters that have a meaning in a URL, so the path must be split at its slashes
// before the escapes are decoded.
TEST_F(FakeApi, DecodesEncodedIdsButLogsThePathAsSent)
{
    auto &zone = server.addZone("odd-ids.com", {}, "active", "zone/with space");
    // addRecord() returns a reference to the stored record, which allows its id to be overwritten
    // with one that contains a slash.
    server.addRecord(zone.id, "A", "www", "192.0.2.1").id = "rec/1";
    const HttpResponse r = send("GET", "/zones/zone%2Fwith%20space/dns_records/rec%2F1");
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(json(r)["result"]["name"].toString(), "www.odd-ids.com");
    EXPECT_EQ(server.lastRequest().rawPath, "/client/v4/zones/zone%2Fwith%20space/dns_records/rec%2F1");
    // Four segments, although the decoded ids contain slashes of their own. Decoding first would
    // give six.
    EXPECT_EQ(server.lastRequest().segments, (QStringList{"zones", "zone/with space", "dns_records", "rec/1"}));
    // The same id unencoded is a different path (one the API does not have).
    server.expectContractViolations();
    // The plain slash splits the zone id into two segments, so the path no longer has the form of
    // a record path.
    EXPECT_EQ(send("GET", "/zones/zone/with%20space/dns_records/rec%2F1").status, 400);
}

TEST_F(FakeApi, RefusesMissingMalformedAndRevokedTokens)
{
    server.refuseToken("revoked");
    struct Case
    {
        QByteArray authorization;
        QByteArray path;
        int status;
        int code;
    };
    // The null value sends no header and gets a different code from a header of the wrong form. A
    // revoked token is well formed and is refused with 403 on ordinary paths, but with 401 and
    // another code on the verify path. Code 0 marks the row that succeeds.
    const QList<Case> cases{
        {QByteArray(), "/zones", 400, 9106},
        {"Basic dXNlcjpwYXNz", "/zones", 400, 6003},
        {"Bearer ", "/zones", 400, 6003},
        {"Bearer two words", "/zones", 400, 6003},
        {"Bearer revoked", "/zones", 403, 9109},
        {"Bearer revoked", "/user/tokens/verify", 401, 1000},
        {"Bearer fine", "/user/tokens/verify", 200, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.authorization.toStdString() + " " + c.path.toStdString());
        const HttpResponse r = send("GET", c.path, {}, c.authorization);
        EXPECT_EQ(r.status, c.status);
        if (c.code) {
            EXPECT_EQ(firstErrorCode(r), c.code);
            EXPECT_FALSE(json(r)["success"].toBool());
            // A refusal must carry a null result. A missing result would not pass, because
            // isNull() is false for an undefined value.
            EXPECT_TRUE(json(r)["result"].isNull());
        }
    }
    EXPECT_EQ(json(send("GET", "/user/tokens/verify"))["result"]["status"].toString(), "active");
}

TEST_F(FakeApi, RecordChangesAreKeptAndCheckedAsTheApiDoes)
{
    const QString zoneId = server.addZone("records.test").id;
    const QByteArray base = "/zones/" + zoneId.toLatin1() + "/dns_records";

    const HttpResponse created = send("POST", base, R"({"type":"A","name":"www","content":"192.0.2.7","ttl":300})");
    ASSERT_EQ(created.status, 200) << created.body.toStdString();
    // The short name "www" comes back with the zone's name added.
    const QJsonObject record = json(created)["result"].toObject();
    EXPECT_EQ(record["name"].toString(), "www.records.test");
    EXPECT_EQ(record["zone_id"].toString(), zoneId);
    EXPECT_EQ(record["proxiable"].toBool(), true);
    const QByteArray recordPath = base + "/" + record["id"].toString().toLatin1();

    server.expectContractViolations(); // some below break the contract on purpose
    struct Case
    {
        QByteArray method, path, body;
        int status, code;
    };
    // The rows run in order against the one record created above. The first repeats it under its
    // full name and counts as a duplicate, and the second puts a CNAME beside an A record of the
    // same name. All rows before the last two must fail and store nothing. Then PATCH sets a
    // comment, and PUT replaces the record without one.
    const QList<Case> cases{
        {"POST", base, R"({"type":"A","name":"www.records.test","content":"192.0.2.7"})", 400, 81058},
        {"POST", base, R"({"type":"CNAME","name":"www","content":"x.example"})", 400, 81053},
        {"POST", base, R"({"type":"A","name":"bad","content":"not-an-ip"})", 400, 9005},
        {"POST", base, R"({"type":"MX","name":"@","content":"mx.example"})", 400, 1001}, // the contract's check
        {"POST", base, R"({"type":"TXT","name":"t","content":"x","proxied":true})", 400, 9004},
        {"POST", base, R"({"type":"A","name":"t","content":"192.0.2.1","ttl":"auto"})", 400, 1001},
        {"POST", base, R"({"type":"A","name":"t","content":"192.0.2.1","ttl":86401})", 400, 1001},
        {"POST", base, "not json", 400, 1001},
        {"PATCH", base + "/nope", R"({"content":"192.0.2.9"})", 404, 81044},
        {"PATCH", recordPath, R"({"content":"192.0.2.9","comment":"moved"})", 200, 0},
        {"PUT", recordPath, R"({"type":"A","name":"www","content":"192.0.2.10","proxied":true})", 200, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.method + " " + c.body).toStdString());
        const HttpResponse r = send(c.method, c.path, c.body);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
        if (c.code) {
            EXPECT_EQ(firstErrorCode(r), c.code);
        }
    }
    const auto kept = server.records(zoneId);
    // One record shows that the refused POST rows added nothing. It also guards the kept[0]
    // accesses below.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].content, "192.0.2.10");
    EXPECT_TRUE(kept[0].proxied);
    EXPECT_EQ(kept[0].ttl, 1);               // proxied records are automatic
    EXPECT_FALSE(kept[0].comment.has_value()); // PUT replaces the whole record

    send("PATCH", recordPath, R"({"comment":"note"})");
    // PATCH changes the fields it is given, and an empty comment removes the stored one instead of
    // keeping an empty string.
    EXPECT_EQ(server.records(zoneId)[0].comment, "note");
    send("PATCH", recordPath, R"({"comment":""})");
    EXPECT_FALSE(server.records(zoneId)[0].comment.has_value());

    const HttpResponse deleted = send("DELETE", recordPath);
    EXPECT_EQ(json(deleted)["result"]["id"].toString(), record["id"].toString());
    EXPECT_TRUE(server.records(zoneId).isEmpty());
    // Deleting the same record again is an error, not a repeated success.
    EXPECT_EQ(send("DELETE", recordPath).status, 404);
}

// Follows one new zone from creation to deletion. The steps build on each other, so their order
// matters: the zone is pending until the activation check, and its id is used up to the end.
TEST_F(FakeApi, ZoneLifecycleSettingsPurgeAndAnalytics)
{
    server.seedDemo();
    // The account must already have zones of its own for the account-wide traffic check further
    // down.
    const QString accountId = server.accounts().last().id;
    const HttpResponse created =
        send("POST", "/zones", QJsonDocument(QJsonObject{{"name", "brand-new.com"}, {"type", "full"},
                                                         {"account", QJsonObject{{"id", accountId}}}})
                                   .toJson(QJsonDocument::Compact));
    ASSERT_EQ(created.status, 200);
    const QJsonObject zone = json(created)["result"].toObject();
    EXPECT_EQ(zone["status"].toString(), "pending");
    EXPECT_TRUE(zone["activated_on"].isNull());
    EXPECT_EQ(zone["account"]["id"].toString(), accountId);
    EXPECT_EQ(zone["name_servers"].toArray().size(), 2);
    const QByteArray zonePath = "/zones/" + zone["id"].toString().toLatin1();
    // The same name a second time is refused with its own code, even though the first zone is
    // still pending.
    EXPECT_EQ(firstErrorCode(send("POST", "/zones", R"({"name":"brand-new.com","account":{"id":")" + accountId.toLatin1() + R"("}})")), 1061);
    EXPECT_EQ(send("POST", "/zones", R"({"name":"x","account":{"id":""}})").status, 400);

    // With this on, a check turns the pending zone active. The cooldown then makes an immediate
    // second check fail with 429 and a Retry-After header.
    server.setActivateOnCheck(true);
    server.setActivationCheckCooldown(300);
    EXPECT_EQ(send("PUT", zonePath + "/activation_check").status, 200);
    EXPECT_EQ(json(send("GET", zonePath))["result"]["status"].toString(), "active");
    const HttpResponse again = send("PUT", zonePath + "/activation_check");
    EXPECT_EQ(again.status, 429);
    EXPECT_TRUE(again.hasHeader("Retry-After"));

    // Tried in the answer and in the server's stored setting, so an answer that merely echoed the
    // value would not be enough.
    EXPECT_EQ(json(send("PATCH", zonePath + "/settings/tls_1_3", R"({"value":"zrt"})"))["result"]["value"], "zrt");
    EXPECT_EQ(server.setting(zone["id"].toString(), "tls_1_3"), QJsonValue("zrt"));
    EXPECT_EQ(firstErrorCode(send("PATCH", zonePath + "/settings/ssl", R"({"value":"ON"})")), 1007);
    // The refused "ON" has left the previous value in place.
    EXPECT_EQ(json(send("GET", zonePath + "/settings/ssl"))["result"]["value"], "full");

    EXPECT_EQ(send("POST", zonePath + "/purge_cache", R"({"purge_everything":true})").status, 200);
    server.expectContractViolations();
    EXPECT_EQ(send("POST", zonePath + "/purge_cache", "{}").status, 400);
    // Switched off again at once, so that the remaining requests are held to the contract.
    server.expectContractViolations(false);

    // Totals for a full day. The server scales them to the length of the period asked for.
    server.setZoneAnalytics(zone["id"].toString(), {86400, 864000, 8640});
    // Builds the query for a zone or an account. The name of the variable decides which list is
    // asked for, and the end of the period is fixed at 08:00 on 31 January, so since alone sets
    // its length.
    const auto analytics = [&](const QString &var, const QString &id, const QString &since) -> const QJsonObject {
        const QString list = var == "zoneTag" ? "zones" : "accounts";
        const QJsonObject body{
            {"query", "query { viewer { " + list + "(filter: { " + var + ": $" + var +
                          " }) { httpRequestsAdaptiveGroups( limit: 1 ) { count sum { visits edgeResponseBytes } } } } }"},
            {"variables", QJsonObject{{var, id}, {"since", since}, {"until", "2025-01-31T08:00:00Z"}}}};
        return json(send("POST", "/graphql", QJsonDocument(body).toJson(QJsonDocument::Compact)));
    };
    // From 08:00 to 08:00 the next day is 24 hours, so the full totals come back.
    const QJsonObject day = analytics("zoneTag", zone["id"].toString(), "2025-01-30T08:00:00Z");
    const QJsonObject group = day["data"]["viewer"]["zones"][0]["httpRequestsAdaptiveGroups"][0].toObject();
    EXPECT_EQ(group["count"].toInteger(), 86400);
    EXPECT_EQ(group["sum"]["edgeResponseBytes"].toInteger(), 864000);
    // 02:00 to 08:00 is 6 hours, a quarter of a day: 86400 / 4 = 21600.
    EXPECT_EQ(analytics("zoneTag", zone["id"].toString(), "2025-01-31T02:00:00Z")["data"]["viewer"]["zones"][0]
                  ["httpRequestsAdaptiveGroups"][0]["count"]
                      .toInteger(),
              21600);
    EXPECT_TRUE(analytics("zoneTag", zone["id"].toString(), "2025-01-24T08:00:00Z")["data"].isNull()); // over 24 h
    // The account's figure adds up its zones, so it must be larger than the 86400 of this zone
    // alone.
    EXPECT_GT(analytics("accountTag", accountId, "2025-01-30T08:00:00Z")["data"]["viewer"]["accounts"][0]
                  ["httpRequestsAdaptiveGroups"][0]["count"]
                      .toInteger(),
              86400);

    // Deletion answers with the id of the zone. After it, the lookup on the server gives a null
    // pointer.
    EXPECT_EQ(json(send("DELETE", zonePath))["result"]["id"].toString(), zone["id"].toString());
    EXPECT_EQ(server.zone(zone["id"].toString()), nullptr);
    // As the API answers a zone id it does not know.
    const HttpResponse gone = send("GET", zonePath);
    EXPECT_EQ(gone.status, 400);
    EXPECT_EQ(firstErrorCode(gone), 1001);
    EXPECT_EQ(json(gone)["errors"][0]["message"].toString(), "Invalid zone identifier");
}

// Registers a route for a path of its own and one that takes over the built-in GET /zones, then
// checks what the handlers receive.
TEST_F(FakeApi, CustomRoutesComeFirstAndGetDecodedCaptures)
{
    server.seedDemo();
    server.route("GET", "/accounts/([^/]+)/workers/scripts", [](const FakeCloudflareServer::Request &r) {
        return FakeCloudflareServer::ok(QJsonArray{QJsonObject{{"id", r.captures.value(0)}}});
    });
    server.route("GET", "/zones", [](const FakeCloudflareServer::Request &r) {
        // Seven numbers at a default of 3 a page make 3 pages. The third holds just the 7, as the
        // checks below expect.
        return FakeCloudflareServer::page(r, QJsonArray{1, 2, 3, 4, 5, 6, 7}, 3, 50, 5);
    });
    // The capture group excludes slashes, yet "a%2Fb" matches as one segment and reaches the
    // handler decoded as "a/b".
    EXPECT_EQ(json(send("GET", "/accounts/a%2Fb/workers/scripts"))["result"][0]["id"].toString(), "a/b");
    const QJsonObject zones = json(send("GET", "/zones?page=3"));
    EXPECT_EQ(zones["result"].toArray(), (QJsonArray{7}));
    EXPECT_EQ(zones["result_info"]["total_pages"].toInt(), 3);
    // A null authorization sends no header, and the request is refused although the handler itself
    // checks nothing.
    EXPECT_EQ(send("GET", "/accounts/x/workers/scripts", {}, QByteArray()).status, 400); // auth still applies
}

// Destroys the server while it still owes an answer, once with a stalled connection and once with
// a delay timer running. The client must get a transport error, and the pending timer must not act
// on the destroyed server.
TEST(FakeApiLifetime, DestroyedWithOpenStalledAndDelayedConnections)
{
    // Outlives both servers, since it is created outside the loop.
    HttpSession session(2s, 2s);
    for (const Fault &fault : {Fault::stalled(), Fault::delay(500)}) {
        auto server = std::make_unique<FakeCloudflareServer>();
        server->injectFault("*", "/user", fault);
        QNetworkRequest request(QUrl(server->baseURL().toString() + "/user"));
        request.setRawHeader("Authorization", "Bearer x");
        auto task = session.send(request, "GET");
        // Waits until the request has arrived. Destroying the server earlier would merely test a
        // failed connection, with nothing left open on the server's side.
        ASSERT_TRUE(waitUntil([&] { return server->requestCount() == 1; }));
        server.reset(); // sockets still open, a timer pending
        // The task was started before the server went away. It is awaited here so that its error
        // is collected before the next round.
        EXPECT_THROW(runSync(std::move(task)), TransportError);
    }
}

} // namespace
