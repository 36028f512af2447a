// Every endpoint of the core client: the request it sends and how each kind of answer comes out.
#include "ClientFixture.h"

#include "models/DecodingError.h"

#include <QJsonArray>

using Fault = FakeCloudflareServer::Fault;

namespace {

// "ok", "ok false", "decode", "transport", "http <status>: <text>", "api: <text>" or "invalidURL".
template <typename T>
QString outcomeOf(QCoro::Task<T> task)
{
    // Runs the task to its end and folds the result or the exception into one string, so that a
    // table row can state every outcome as plain text. The typed handlers stand before
    // std::exception, because the first handler that matches wins.
    try {
        // Only a bool answer has its value looked at. Other results are dropped, and having no
        // exception is enough for "ok". The choice is made at compile time, so T need not convert
        // to bool.
        if constexpr (std::is_same_v<T, bool>)
            return runSync(std::move(task)) ? QStringLiteral("ok") : QStringLiteral("ok false");
        else
            runSync(std::move(task));
        return QStringLiteral("ok");
    } catch (const APIError &e) {
        switch (e.kind()) {
        case APIError::Kind::httpError:
            // The message goes in last, so a "%1" inside it stays as it is and is not taken for a
            // placeholder.
            return QStringLiteral("http %1: %2").arg(e.status()).arg(e.message());
        case APIError::Kind::apiError:
            return QStringLiteral("api: ") + e.message();
        // The other kinds come out as their own what() text, without a prefix.
        default:
            return QString::fromUtf8(e.what());
        }
    } catch (const DecodingError &) {
        return QStringLiteral("decode");
    } catch (const TransportError &) {
        return QStringLiteral("transport");
    } catch (const std::exception &e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
}

using BodyShape = QList<QPair<QString, QJsonValue::Type>>;

// Lists the keys of a JSON object with the type of each value; the values themselves are not
// compared. QJsonObject iterates in key order, so an expected shape must name its keys
// alphabetically: {"type":"A","ttl":1} gives ttl as a number, then type as a string. A body that
// is no JSON object gives an empty shape.
BodyShape shapeOf(const QByteArray &body)
{
    BodyShape shape;
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    for (auto it = object.begin(); it != object.end(); ++it)
        shape.append({it.key(), it.value().type()});
    return shape;
}

// Short names that keep the table rows narrow. JSON has one number type, so a whole number such as
// 300 also shows as Double.
const auto S = QJsonValue::String;
const auto N = QJsonValue::Double;
const auto B = QJsonValue::Bool;
const auto O = QJsonValue::Object;

} // namespace

// Holds one row per endpoint, and the three tests below run over the same rows. A row is made
// before the objects it works on: its functions read zoneId, recordId and serial through this when
// they are called, so freshObjects() must run before each call.
class EndpointTable : public ClientTest
{
protected:
    struct Endpoint
    {
        const char *name;
        std::function<QString()> call; // runs the endpoint against the current zone/record, returns outcomeOf
        QByteArray method;
        // A function and not a fixed value, because most paths contain ids that change with each
        // freshObjects() after the table is built.
        std::function<QByteArray()> path;
        QByteArray query;
        bool contentType;
        BodyShape body; // empty: no body
        // False for an endpoint whose answers must leave the stored rate limit reading as it was.
        // In the table these are the listing and the updating of DNS records.
        bool recordsRateLimit;
        // Outcomes, in this order: 403 standard error "M"; 400 with errors M1 and M2; 502 HTML page;
        // 400 JSON array body; 400 with numeric and missing messages; 200 success false without errors;
        // 200 success false with errors E1 and E2.
        QStringList outcomes;
    };

    // Fresh store objects per endpoint: deletions and creations must not disturb the next row.
    void freshObjects()
    {
        // The counter goes up first, so the names run z1.example, z2.example and so on, and no
        // zone name repeats within a test. The createZone row uses the same counter, so its name
        // is new on each call as well.
        zoneId = server.addZone(QStringLiteral("z%1.example").arg(++serial), account).id;
        recordId = server.addRecord(zoneId, "A", "www", "192.0.2.1").id;
    }

    // Builds the rows anew for each test. The lambdas outlive this function, so they copy its
    // locals, such as zones and since, and reach the fixture's members through this.
    QList<Endpoint> endpoints()
    {
        // A fixed window of one hour, 07:00 to 08:00 UTC, so the analytics calls do not depend on
        // the day the test runs.
        const QDateTime until = QDateTime::fromString("2025-01-31T08:00:00Z", Qt::ISODate);
        const QDateTime since = until.addSecs(-3600);
        // The texts expected when the body yields no message and the endpoint has no wording of
        // its own. Purging and zone settings do have their own, so their rows spell it out.
        const QString http502 = "http 502: HTTP error: 502";
        const QString http400 = "http 400: HTTP error: 400";
        const QString zones = "/zones/";
        // The last two outcomes of a row show how an endpoint treats status 200 with success
        // false. Some report the API's errors, some fail to decode, checkZoneActivation returns
        // false, and the GraphQL calls accept an answer that names no error. A new row needs all
        // seven outcomes in the order given at the field.
        return {
            {"verifyToken", [=, this] { return outcomeOf(client.verifyToken()); }, "GET", [] { return "/user/tokens/verify"; },
             "", true, {}, true,
             {"http 403: M", "http 400: M1, M2", http502, http400, http400, "api: Unknown error", "api: E1, E2"}},
            {"getUser", [=, this] { return outcomeOf(client.getUser()); }, "GET", [] { return "/user"; }, "", true, {}, true,
             {"http 403: M", "http 400: M1, M2", http502, http400, http400, "api: Unknown error", "api: E1, E2"}},
            {"listAccounts", [=, this] { return outcomeOf(client.listAccounts()); }, "GET", [] { return "/accounts"; }, "",
             true, {}, true,
             {"http 403: M", "http 400: M1, M2", http502, http400, http400, "decode", "decode"}},
            {"listZones", [=, this] { return outcomeOf(client.listZones(std::nullopt, 1, 20, std::nullopt)); }, "GET",
             [] { return "/zones"; }, "page=1&per_page=20", true, {}, true,
             {"http 403: M", "http 400: M1, M2", http502, http400, http400, "decode", "decode"}},
            {"getZoneDetails", [=, this] { return outcomeOf(client.getZoneDetails(zoneId)); }, "GET",
             [=, this] { return (zones + zoneId).toUtf8(); }, "", true, {}, true,
             {"http 403: M", "http 400: M1, M2", http502, http400, http400, "api: Unknown error", "api: E1, E2"}},
            // The API's error bodies carry "result": null; their messages are read all the same.
            {"listDNSRecords", [=, this] { return outcomeOf(client.listDNSRecords(zoneId)); }, "GET",
             [=, this] { return (zones + zoneId + "/dns_records").toUtf8(); }, "page=1&per_page=5000", true, {}, false,
             {"http 403: M", "http 400: M1, M2", http502, http400, http400, "decode", "decode"}},
            {"updateDNSRecord",
             [=, this] { return outcomeOf(client.updateDNSRecord(recordId, zoneId, QJsonObject{{"content", "192.0.2.9"}, {"ttl", 300}})); },
             "PATCH", [=, this] { return (zones + zoneId + "/dns_records/" + recordId).toUtf8(); }, "", true,
             {{"content", S}, {"ttl", N}}, false,
             {"http 403: M", "http 400: M1, M2", http502, http400, http400, "decode", "decode"}},
            {"createDNSRecord",
             [=, this] {
                 // The keys stand in another order here than in the expected shape below, which is
                 // alphabetical because shapeOf() reads them that way.
                 return outcomeOf(client.createDNSRecord(
                     zoneId, QJsonObject{{"type", "A"}, {"name", "api"}, {"content", "192.0.2.7"}, {"ttl", 1}, {"proxied", true}}));
             },
             "POST", [=, this] { return (zones + zoneId + "/dns_records").toUtf8(); }, "", true,
             {{"content", S}, {"name", S}, {"proxied", B}, {"ttl", N}, {"type", S}}, true,
             {"http 403: M", "http 400: M1, M2", http502, http400, http400, "decode", "decode"}},
            {"deleteDNSRecord", [=, this] { return outcomeOf(client.deleteDNSRecord(recordId, zoneId)); }, "DELETE",
             [=, this] { return (zones + zoneId + "/dns_records/" + recordId).toUtf8(); }, "", false, {}, true,
             {"http 403: M", "http 400: M1, M2", http502, http400, http400, "decode", "decode"}},
            {"deleteZone", [=, this] { return outcomeOf(client.deleteZone(zoneId)); }, "DELETE",
             [=, this] { return (zones + zoneId).toUtf8(); }, "", false, {}, true,
             {"http 403: M", "http 400: M1, M2", http502, http400, http400, "api: Unknown error", "api: E1, E2"}},
            {"createZone",
             [=, this] { return outcomeOf(client.createZone(QStringLiteral("new%1.example").arg(serial), account, "full")); },
             "POST", [] { return "/zones"; }, "", true, {{"account", O}, {"name", S}, {"type", S}}, true,
             {"http 403: M", "http 400: M1, M2", http502, http400, http400, "api: Unknown error", "api: E1, E2"}},
            {"checkZoneActivation", [=, this] { return outcomeOf(client.checkZoneActivation(zoneId)); }, "PUT",
             [=, this] { return (zones + zoneId + "/activation_check").toUtf8(); }, "", true, {}, true,
             {"http 403: M", "http 400: M1, M2", http502, http400, http400, "ok false", "ok false"}},
            {"purgeEverything", [=, this] { return outcomeOf(client.purgeEverything(zoneId)); }, "POST",
             [=, this] { return (zones + zoneId + "/purge_cache").toUtf8(); }, "", true, {{"purge_everything", B}}, true,
             {"http 403: M", "http 400: M1, M2", "http 502: Failed to purge cache", "http 400: Failed to purge cache",
              "http 400: Failed to purge cache", "api: Unknown error purging cache", "api: E1, E2"}},
            {"updateZoneSetting", [=, this] { return outcomeOf(client.updateZoneSetting(zoneId, "tls_1_3", OnOffValue::on)); },
             "PATCH", [=, this] { return (zones + zoneId + "/settings/tls_1_3").toUtf8(); }, "", true, {{"value", S}}, true,
             {"http 403: M", "http 400: M1, M2", "http 502: Failed to update tls_1_3", "http 400: Failed to update tls_1_3",
              "http 400: Failed to update tls_1_3", "api: Unknown error updating tls_1_3", "api: E1, E2"}},
            // GraphQL words failures its own way: found texts are API errors, only the first GraphQL error counts.
            {"getZoneAnalyticsGraphQL", [=, this] { return outcomeOf(client.getZoneAnalyticsGraphQL(zoneId, since, until)); },
             "POST", [] { return "/graphql"; }, "", true, {{"query", S}, {"variables", O}}, true,
             {"api: M", "api: M1, M2", http502, http400, http400, "ok", "api: E1"}},
            {"getAccountAnalyticsGraphQL",
             [=, this] { return outcomeOf(client.getAccountAnalyticsGraphQL(account, since, until)); }, "POST",
             [] { return "/graphql"; }, "", true, {{"query", S}, {"variables", O}}, true,
             {"api: M", "api: M1, M2", http502, http400, http400, "ok", "api: E1"}},
        };
    }

    // Goes up with each freshObjects() and is not reset within a test.
    int serial = 0;
    // Empty until freshObjects() has run; the update and delete rows need it set.
    QString recordId;
};

// Checks method, path, query, headers and body shape of each endpoint's request on a good answer,
// and whether its rate limit header is taken.
TEST_F(EndpointTable, RequestsAreFormedAsEachEndpointStates)
{
    for (const Endpoint &endpoint : endpoints()) {
        SCOPED_TRACE(endpoint.name);
        freshObjects();
        // A distinctive reading on this answer shows whether the endpoint takes it.
        CloudflareAPIClient::storeRateLimitInfo(HttpResponse{200, {{"ratelimit", "r=1;t=1"}}, {}});
        // The stored reading is 1 and this answer says 4242, so the last check of the loop can
        // tell them apart: 4242 means the endpoint took the header, 1 means it left the reading
        // alone. The fault adds headers only, and the call is still expected to give "ok".
        server.injectFault("*", QRegularExpression(".*"), Fault::withHeaders({{"Ratelimit", "\"default\";r=4242;t=7"}}));
        // Comes after all setup, so the count below covers the endpoint's own call.
        server.clearRequests();

        EXPECT_EQ(endpoint.call().toStdString(), "ok");
        // An assert, because the checks below read the last request and mean nothing if there was
        // none. More than one request fails as well.
        ASSERT_EQ(server.requestCount(), 1);
        const auto request = server.lastRequest();
        EXPECT_EQ(request.method, endpoint.method);
        EXPECT_EQ(request.path, endpoint.path());
        EXPECT_EQ(request.rawQuery, endpoint.query);
        EXPECT_EQ(request.header("Authorization"), "Bearer test-token");
        // The value alone would not show a header that was sent twice.
        EXPECT_EQ(request.headerCount("Authorization"), 1);
        EXPECT_EQ(request.hasHeader("Content-Type"), endpoint.contentType);
        if (endpoint.contentType) {
            EXPECT_EQ(request.header("Content-Type"), "application/json");
        }
        if (endpoint.body.isEmpty()) {
            EXPECT_TRUE(request.body.isEmpty());
        } else {
            EXPECT_EQ(shapeOf(request.body), endpoint.body);
            EXPECT_FALSE(request.body.contains('\n')); // compact
        }
        // The reading can be dereferenced, since one was stored at the start of this round.
        EXPECT_EQ(CloudflareAPIClient::currentRateLimit()->remaining, endpoint.recordsRateLimit ? 4242 : 1);
    }
}

// Runs each endpoint against each of the seven failure answers, with fresh objects for each pair.
TEST_F(EndpointTable, FailureAnswersComeOutAsEachEndpointStates)
{
    // The order must match the outcomes list of the rows, since both are read with the same index.
    const QList<Fault> faults = {
        Fault::error(403, 1000, "M"),
        Fault::errors(400, {{1, "M1"}, {2, "M2"}}),
        Fault::html(502),
        Fault::arrayBody(400),
        Fault::raw(400, R"({"success":false,"errors":[{"code":1,"message":5},{"code":2}],"messages":[],"result":null})"),
        Fault::successFalseWithoutErrors(),
        Fault::successFalse({{1, "E1"}, {2, "E2"}}),
    };
    for (const Endpoint &endpoint : endpoints()) {
        // Guards the indexing below: a row with too few outcomes would otherwise be read past its
        // end.
        ASSERT_EQ(endpoint.outcomes.size(), faults.size()) << endpoint.name;
        for (int i = 0; i < faults.size(); ++i) {
            SCOPED_TRACE(std::string(endpoint.name) + " fault " + std::to_string(i));
            freshObjects();
            server.injectFault("*", QRegularExpression(".*"), faults[i]);
            EXPECT_EQ(endpoint.call().toStdString(), endpoint.outcomes[i].toStdString());
            // Leaves no fault behind for the next round, which must meet its own and no other.
            server.clearFaults();
        }
    }
}

// Repeats the rate limit check with a failed answer: status 500 and an HTML page whose header says
// 31, against a stored 1.
TEST_F(EndpointTable, FailedAnswersStillRefreshTheReadingExceptForTheExemptEndpoints)
{
    for (const Endpoint &endpoint : endpoints()) {
        SCOPED_TRACE(endpoint.name);
        freshObjects();
        CloudflareAPIClient::storeRateLimitInfo(HttpResponse{200, {{"ratelimit", "r=1;t=1"}}, {}});
        Fault fault = Fault::html(500);
        fault.headers = {{"Ratelimit", "\"default\";r=31;t=2"}};
        server.injectFault("*", QRegularExpression(".*"), fault);
        const QString outcome = endpoint.call();
        // Compares the start only, because the text after the status differs between endpoints;
        // purging, for one, has its own wording.
        EXPECT_TRUE(outcome.startsWith("http 500")) << outcome.toStdString();
        EXPECT_EQ(CloudflareAPIClient::currentRateLimit()->remaining, endpoint.recordsRateLimit ? 31 : 1);
        server.clearFaults();
    }
}
