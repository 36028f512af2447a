// Record, zone and setting changes: bodies sent, values returned and the answers peculiar to each.
#include "ClientFixture.h"

#include "models/DecodingError.h"

#include <QJsonArray>

using Fault = FakeCloudflareServer::Fault;

TEST_F(ClientTest, RecordChangesReachTheStoreAndReturnTheirValues)
{
    // The same record is created, changed and deleted, so the steps depend on their order and on
    // the id returned here.
    const DNSRecord created = runSync(client.createDNSRecord(
        zoneId, QJsonObject{{"type", "MX"}, {"name", "@"}, {"content", "mail.example.com"}, {"ttl", 3600}, {"priority", 10}}));
    EXPECT_EQ(created.type, "MX");
    EXPECT_EQ(created.priority, 10);
    // An assertion and not an expectation, because the lookup is dereferenced after the update.
    ASSERT_TRUE(server.record(zoneId, created.id));

    EXPECT_TRUE(runSync(client.updateDNSRecord(created.id, zoneId, QJsonObject{{"content", "mx2.example.com"}})));
    EXPECT_EQ(server.record(zoneId, created.id)->content, "mx2.example.com");
    // Only the changed field is sent; type, name and the rest are not repeated in the body.
    EXPECT_EQ(server.lastRequest().json(), (QJsonObject{{"content", "mx2.example.com"}}));

    EXPECT_TRUE(runSync(client.deleteDNSRecord(created.id, zoneId)));
    EXPECT_FALSE(server.record(zoneId, created.id));
}

TEST_F(ClientTest, ZoneCreationBodyFollowsTheAccountArgument)
{
    struct Case
    {
        std::optional<QString> accountId;
        QJsonObject body;
    };
    const Case cases[] = {
        {QStringLiteral(""), QJsonObject{{"name", "a.example"}, {"type", "full"}, {"account", QJsonObject{{"id", ""}}}}},
        {QStringLiteral("acc1"), QJsonObject{{"name", "a.example"}, {"type", "full"}, {"account", QJsonObject{{"id", "acc1"}}}}},
    };
    // Answer every creation the same way, so that only the body differs.
    server.route("POST", "/zones", [](const FakeCloudflareServer::Request &r) {
        // Echoes the name that was sent and leaves the account out, so the value returned is the
        // same for each row and the difference shows only in the recorded request.
        return FakeCloudflareServer::ok(QJsonObject{{"id", "new"}, {"name", r.json().value("name")}, {"status", "pending"}});
    });
    for (const auto &c : cases) {
        const ZoneDetail zone = runSync(client.createZone("a.example", c.accountId, "full"));
        EXPECT_EQ(zone.id, "new");
        EXPECT_EQ(zone.status, "pending");
        EXPECT_EQ(server.lastRequest().json(), c.body);
    }
    // Without an account nothing is sent: the API creates zones only inside one.
    const int before = server.requestCount();
    expectAPIError(failureOf(client.createZone("a.example", std::nullopt, "full")), APIError::Kind::apiError, 0,
                   "Choose an account for the new zone.");
    // An unchanged count proves that the refusal came before any request. The error still has the
    // apiError kind with status 0, so callers can handle it like a refusal from the API.
    EXPECT_EQ(server.requestCount(), before);
}

TEST_F(ClientTest, ActivationCheckReadsSuccessLoosely)
{
    struct Case
    {
        QByteArray body;
        bool result;
    };
    // Only a JSON false or the number 0 reads as a failure, and it comes back as a plain false,
    // not as an exception. The string "false" is not the boolean, so it counts as success, and so
    // do a missing flag, an array and text that is not JSON.
    const Case cases[] = {
        {R"({"success":true,"result":{"id":"z"}})", true},
        {R"({"success":false,"errors":[]})", false},
        {R"({"success":0})", false},
        {R"({"success":1})", true},
        {R"({"success":2})", true},
        {R"({"success":"false"})", true},
        {R"({"result":{}})", true},
        {"", true},
        {"[false]", true},
        {"not json", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        server.injectFault("PUT", QRegularExpression(".*/activation_check"), Fault::raw(200, c.body));
        EXPECT_EQ(runSync(client.checkZoneActivation(zoneId)), c.result);
    }
}

TEST_F(ClientTest, FailureBodiesWithAResultObjectReachTheRecordDeletion)
{
    // The usual error body has a null result; its messages are read all the same.
    struct Case
    {
        QByteArray body;
        QString message;
    };
    // The message has to come through whether result is null, an object or a list, and also when
    // messages is missing, as in the last row.
    const Case cases[] = {
        {R"({"success":false,"errors":[{"code":1,"message":"M"}],"messages":[],"result":null})", "M"},
        {R"({"success":false,"errors":[{"code":1,"message":"M"}],"messages":[],"result":{"id":"r"}})", "M"},
        {R"({"success":false,"errors":[{"code":1,"message":"M"}],"result":[]})", "M"},
    };
    for (const auto &c : cases) {
        // The fault answers in place of the store, so the record "r" need not exist.
        server.injectFault("DELETE", QRegularExpression(".*"), Fault::raw(404, c.body));
        expectAPIError(failureOf(client.deleteDNSRecord("r", zoneId)), APIError::Kind::httpError, 404, c.message);
    }
}

TEST_F(ClientTest, TwoXXChangeAnswersThatSaySuccessFalse)
{
    // A record that decodes, so in the rows that use it the result cannot be the cause of the
    // failure and the success flag decides.
    const QByteArray record = R"({"id":"r","type":"A","name":"a","content":"c"})";
    struct Case
    {
        const char *name;
        QByteArray body;
        // Returns the exception the call ended with, or null when it succeeded.
        std::function<std::exception_ptr()> call;
        QString outcome; // "decode" or the apiError text
    };
    // The shape is judged before the flag: an update whose result is null is a decoding failure
    // even though success is false, and so is a purge answer with no success flag. Once the shape
    // reads, success false gives an API error, with "Unknown error" when errors is absent. A zone
    // deletion may leave out its result, but one that is present must have an id.
    const Case cases[] = {
        {"update, errors empty", R"({"success":false,"errors":[],"result":)" + record + "}",
         [&] { return failureOf(client.updateDNSRecord("r", zoneId, {})); }, ""},
        {"update, errors absent", R"({"success":false,"result":)" + record + "}",
         [&] { return failureOf(client.updateDNSRecord("r", zoneId, {})); }, "Unknown error"},
        {"update, result null", R"({"success":false,"errors":[],"result":null})",
         [&] { return failureOf(client.updateDNSRecord("r", zoneId, {})); }, "decode"},
        {"purge, no success", R"({"errors":[]})", [&] { return failureOf(client.purgeEverything(zoneId)); }, "decode"},
        {"purge, errors empty", R"({"success":false,"errors":[]})", [&] { return failureOf(client.purgeEverything(zoneId)); }, ""},
        {"zone deletion, only success", R"({"success":true})", [&] { return failureOf(client.deleteZone(zoneId)); }, "ok"},
        {"zone deletion, result without id", R"({"success":true,"result":{}})",
         [&] { return failureOf(client.deleteZone(zoneId)); }, "decode"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows use different methods and paths, so the fault matches them all.
        server.injectFault("*", QRegularExpression(".*"), Fault::raw(200, c.body));
        const auto error = c.call();
        // The two marker words are tested first and whatever is left is taken as an error message,
        // so a row cannot expect a message that is itself "decode" or "ok".
        if (c.outcome == "decode")
            EXPECT_TRUE(failsWith<DecodingError>(error));
        else if (c.outcome == "ok")
            EXPECT_FALSE(error);
        else
            expectAPIError(error, APIError::Kind::apiError, 0, c.outcome);
    }
}

TEST_F(ClientTest, ZoneSettingUpdate)
{
    runSync(client.updateZoneSetting(zoneId, "tls_1_3", onOffValue(true)));
    // Compared as raw bytes, so the test also fixes the compact form and the single key. The
    // boolean true goes out as the string "on".
    EXPECT_EQ(server.lastRequest().body, R"({"value":"on"})");
    EXPECT_EQ(server.setting(zoneId, "tls_1_3"), QJsonValue("on"));

    struct Case
    {
        QByteArray body;
        QString outcome; // "ok", "made" (a 2xx whose answer does not read) or the apiError text
    };
    // A missing result is accepted, but one that is present must hold a known value: "ON" fails on
    // its case and true on its type. The value is not compared with the one sent, as "zrt" in
    // answer to off passes. With success false the change counts as refused, not made: several
    // messages are joined as "a, b", and without an errors list the text names the setting.
    const Case cases[] = {
        {R"({"success":true})", "ok"},
        {R"({"success":true,"result":{"id":"tls_1_3","value":"zrt"}})", "ok"},
        {R"({"success":true,"result":{"id":"tls_1_3"}})", "made"},
        {R"({"success":true,"result":{"value":"ON"}})", "made"},
        {R"({"success":true,"result":{"value":true}})", "made"},
        {R"({"success":false,"errors":[]})", ""},
        {R"({"success":false})", "Unknown error updating tls_1_3"},
        {R"({"success":false,"errors":[{"code":1,"message":"a"},{"code":2,"message":"b"}]})", "a, b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        server.injectFault("PATCH", QRegularExpression(".*"), Fault::raw(200, c.body));
        // A null pointer here means the update returned normally, which is what the "ok" rows
        // expect.
        const auto error = failureOf(client.updateZoneSetting(zoneId, "tls_1_3", OnOffValue::off));
        if (c.outcome == "ok")
            EXPECT_FALSE(error);
        else if (c.outcome == "made")
            EXPECT_TRUE(failsWith<ChangeAnswerUnreadable>(error));
        else
            expectAPIError(error, APIError::Kind::apiError, 0, c.outcome);
    }
    // The third value, zrt, counts as on when the setting is reduced to a boolean.
    EXPECT_TRUE(onOffBool(OnOffValue::zrt));
}
