// SRV and CAA records are made from "data" only, as the API makes them: the fake refuses a write that
// would set them from "content", with the reason in the error's error_chain.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/HttpSession.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"

using namespace std::chrono_literals;

namespace {

// Sends DNS record writes over HTTP to a fake server that the fixture owns, then checks both the
// JSON answer and the record the server holds. Each test gets its own server, session and zone, so
// records added by one test don't show up in another. Requests go through send(), which waits for
// the answer. Error answers are unpacked by firstError(), and server.records() reads the store
// directly to show what a write did or didn't change.
class FakeDNSData : public ::testing::Test
{
protected:
    HttpResponse send(const QByteArray &method, const QByteArray &path, const QByteArray &body)
    {
        // The path is joined to the URL as raw bytes and parsed strictly, so callers must pass it
        // already percent-encoded.
        QNetworkRequest request(QUrl::fromEncoded(server.baseURL().toEncoded() + path, QUrl::StrictMode));
        request.setRawHeader("Authorization", "Bearer test-token");
        request.setRawHeader("Content-Type", "application/json");
        return runSync(session.send(request, method, body));
    }
    static QJsonObject firstError(const HttpResponse &r)
    {
        // A body that isn't JSON, or one with no errors, gives an empty object. The checks on code
        // and message then fail without a crash.
        return QJsonDocument::fromJson(r.body).object()["errors"].toArray().at(0).toObject();
    }

    // Declaration order matters here: zoneId is made by calling server, and base is built from
    // zoneId, so each must come after what it uses.
    FakeCloudflareServer server;
    HttpSession session{5s, 10s};
    QString zoneId = server.addZone("data.test").id;
    QByteArray base = "/zones/" + zoneId.toLatin1() + "/dns_records";
};

} // namespace

TEST_F(FakeDNSData, SRVAndCAAAreMadeFromDataAndTheirContentIsDerived)
{
    const struct
    {
        const char *body;
        const char *content;
        // Kept apart from the content: for the SRV case, priority 10 is stored here while the
        // content starts at the weight, "5 5060 sip.example.com". CAA has none.
        std::optional<qint64> priority;
    } cases[] = {
        {R"({"type":"SRV","name":"_sip._tcp","data":{"priority":10,"weight":5,"port":5060,"target":"sip.example.com"}})",
         "5 5060 sip.example.com", 10},
        // A content beside the data is read-only: the data decides.
        {R"({"type":"CAA","name":"@","content":"ignored","data":{"flags":0,"tag":"issue","value":"ca.example"}})",
         "0 issue \"ca.example\"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        const HttpResponse r = send("POST", base, c.body);
        // Stops the test on a refused create, since last() below relies on the new record being at
        // the end of the list.
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        const QJsonObject result = QJsonDocument::fromJson(r.body).object()["result"].toObject();
        EXPECT_EQ(result["content"].toString(), c.content);
        EXPECT_TRUE(result["data"].isObject());
        const auto stored = server.records(zoneId).last();
        EXPECT_EQ(stored.content, c.content);
        EXPECT_EQ(stored.priority, c.priority);
    }
}

TEST_F(FakeDNSData, WritesWithoutDataAreRefusedWithTheReason)
{
    FakeCloudflareServer::Record srv;
    srv.type = "SRV";
    srv.name = "_sip._tcp";
    srv.content = "5 5060 sip.example.com";
    srv.priority = 10;
    srv.data = QJsonObject{{"priority", 10}, {"weight", 5}, {"port", 5060}, {"target", "sip.example.com"}};
    // The SRV record is added before the A record, and the checks at the end rely on that order
    // through first() and last().
    const QByteArray srvPath = base + "/" + server.addRecord(zoneId, srv).id.toLatin1();
    const QByteArray aPath = base + "/" + server.addRecord(zoneId, "A", "www", "192.0.2.1").id.toLatin1();

    server.expectContractViolations(); // a create without data breaks the contract as well
    // The creates fail with 1001, the changes with 1004. Port 70000 is over 65535, and the last
    // case lacks a target. The port case sends no type, so the SRV reason has to come from the
    // stored record.
    const struct
    {
        QByteArray method, path, body;
        int code;           // of the first error
        const char *reason; // its error_chain's message; empty: the contract's refusal
    } cases[] = {
        {"POST", base, R"({"type":"SRV","name":"_sip._tcp","content":"10 5 5060 sip.example.com"})", 1001, ""},
        {"POST", base, R"({"type":"CAA","name":"@","content":"0 issue \"ca.example\""})", 1001, ""},
        {"PATCH", srvPath, R"({"type":"SRV","content":"7 5061 sips.example.com"})", 1004, "SRV record needs a data object."},
        {"PATCH", aPath, R"({"type":"CAA","name":"www","content":"0 issue \"ca.example\""})", 1004,
         "CAA record needs a data object."},
        {"PATCH", srvPath, R"({"data":{"priority":1,"weight":2,"port":70000,"target":"x.example"}})", 1004,
         "SRV record data needs a priority, weight and port from 0 to 65535 and a target."},
        {"PATCH", srvPath, R"({"type":"SRV","data":{"priority":1,"weight":2,"port":443}})", 1004,
         "SRV record data needs a priority, weight and port from 0 to 65535 and a target."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.method + " " + c.body).toStdString());
        const HttpResponse r = send(c.method, c.path, c.body);
        EXPECT_EQ(r.status, 400);
        const QJsonObject error = firstError(r);
        EXPECT_EQ(error["code"].toInt(), c.code) << r.body.toStdString();
        if (c.code == 1004) {
            EXPECT_EQ(error["message"].toString(), "DNS Validation Error");
            EXPECT_EQ(error["error_chain"][0]["message"].toString(), c.reason);
        } else {
            EXPECT_TRUE(error["message"].toString().contains("body.data: required")) << r.body.toStdString();
        }
    }
    // Nothing refused was stored; a change that leaves the content alone still goes through.
    EXPECT_EQ(server.records(zoneId).size(), 2);
    // Three of the refused changes were aimed at this record, so its seeded content shows that
    // none was applied even in part.
    EXPECT_EQ(server.records(zoneId).first().content, "5 5060 sip.example.com");
    EXPECT_EQ(server.records(zoneId).last().type, "A");
    // This body has no type, content or data, so the demand for a data object doesn't apply.
    EXPECT_EQ(send("PATCH", srvPath, R"({"ttl":300,"comment":"kept"})").status, 200);
    EXPECT_EQ(server.records(zoneId).first().ttl, 300);
}
