/*
 * Checks what the API client puts on the wire and how it reports what comes back. Most tests make
 * a call against the fake server, then compare the recorded request or the kind of error the
 * caller gets. Others follow the stored rate limit reading, time-outs and dropped connections,
 * where reads may be sent again and changes may not. The base URL, the timeouts, the rate limit
 * reading and the budget's clock are reached through static or shared objects, so a test that
 * alters the first two or the clock puts them back.
 */
#include "ClientFixture.h"

#include "models/DecodingError.h"
#include "networking/ErrorText.h"
#include "networking/RequestBudget.h"
#include "support/RawHttpServer.h"
#include "support/ScaledClock.h"

using namespace std::chrono_literals;
using Fault = FakeCloudflareServer::Fault;

// A GET names a content type although its body is empty, while a DELETE must not carry the header
// at all.
TEST_F(ClientTest, GetCarriesAuthorizationAndContentTypeDeleteOnlyAuthorization)
{
    runSync(client.getUser());
    auto get = server.lastRequest();
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.header("Authorization"), "Bearer test-token");
    EXPECT_EQ(get.header("Content-Type"), "application/json");
    EXPECT_TRUE(get.body.isEmpty());

    const QString recordId = server.addRecord(zoneId, "A", "www", "192.0.2.1").id;
    runSync(client.deleteDNSRecord(recordId, zoneId));
    auto del = server.lastRequest();
    EXPECT_EQ(del.method, "DELETE");
    EXPECT_EQ(del.header("Authorization"), "Bearer test-token");
    EXPECT_FALSE(del.hasHeader("Content-Type"));
    EXPECT_TRUE(del.body.isEmpty());
}

// An id is one path segment whatever it contains, so a slash inside it becomes %2F and does not
// split the path. A plus becomes %2B, since many servers read a bare plus in a query as a space.
TEST_F(ClientTest, PathSegmentsAndQueryValuesAreFullyEncoded)
{
    struct Case
    {
        QString zoneId;
        QByteArray rawPath;
    };
    const Case cases[] = {
        {zoneId, "/zones/" + zoneId.toUtf8()},
        {"a/b", "/zones/a%2Fb"},
        {"x?y#z", "/zones/x%3Fy%23z"},
        {"a b+c%", "/zones/a%20b%2Bc%25"},
        {QString::fromUtf8("zé"), "/zones/z%C3%A9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zoneId.toStdString());
        server.clearRequests();
        failureOf(client.getZoneDetails(c.zoneId)); // unknown ids are refused; only the request matters
        ASSERT_EQ(server.requestCount(), 1);
        EXPECT_EQ(server.lastRequest().path, c.rawPath);
        if (c.zoneId != zoneId) {
            // Decoded again, the id must come back whole and as a single segment: a%2Fb is "a/b",
            // not "a" and "b".
            EXPECT_EQ(server.lastRequest().segments, (QStringList{"zones", c.zoneId}));
        }
    }

    server.clearRequests();
    runSync(client.listZones(QStringLiteral("a&b=c"), 1, 20, QStringLiteral("shop+co & 1/2")));
    const auto request = server.lastRequest();
    // The client puts "contains:" before the search text, and its colon is encoded along with the
    // rest. The decoded values below show that nothing was lost on the way.
    EXPECT_EQ(request.rawQuery, "account.id=a%26b%3Dc&name=contains%3Ashop%2Bco%20%26%201%2F2&page=1&per_page=20");
    EXPECT_EQ(request.queryValue("name"), "contains:shop+co & 1/2");
    EXPECT_EQ(request.queryValue("account.id"), "a&b=c");
}

// Encoding cannot help with these ids: URL handling treats %2E like a dot, so "/zones/.." would
// lead to another path. An empty id would address the collection instead of one zone. They are
// refused before a request is made.
TEST_F(ClientTest, DotSegmentsCannotBeFormedAndNothingIsSent)
{
    for (const QString &id : {QStringLiteral(".."), QStringLiteral("."), QString()}) {
        server.clearRequests();
        expectAPIError(failureOf(client.getZoneDetails(id)), APIError::Kind::invalidURL, 0, "Invalid URL");
        expectAPIError(failureOf(client.deleteZone(id)), APIError::Kind::invalidURL, 0, "Invalid URL");
        expectAPIError(failureOf(client.deleteDNSRecord(id, zoneId)), APIError::Kind::invalidURL, 0, "Invalid URL");
        EXPECT_EQ(server.requestCount(), 0);
    }
}

// A line break in the token would end the Authorization line and start another header. The other
// rows are a tab, DEL and U+0085, a control character outside ASCII, so a check for line breaks
// alone would not do.
TEST_F(ClientTest, TokenWithControlCharactersFailsBeforeSending)
{
    for (const QString &token : {QStringLiteral("abc\r\nX-Evil: 1"), QStringLiteral("abc\n"), QStringLiteral("a\tb"),
                                QStringLiteral("a\x7f"), QString::fromUtf8("a\u0085b")}) {
        CloudflareAPIClient bad(token);
        server.clearRequests();
        const auto error = failureOf(bad.getUser());
        ASSERT_TRUE(failsWith<APIError>(error));
        EXPECT_TRUE(errorMessageOnly(error).contains("token is not valid")) << errorMessageOnly(error).toStdString();
        EXPECT_EQ(server.requestCount(), 0);
    }
}

TEST_F(ClientTest, RateLimitIsStoredBeforeAFailedStatusIsRaised)
{
    server.setRateLimit(500, 120);
    runSync(client.getUser());
    auto reading = CloudflareAPIClient::currentRateLimit();
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->quota, 1200);
    EXPECT_EQ(reading->windowInSeconds, 300);

    // A refused read is sent again after each wait (on a fast clock here); every refusal is a reading.
    static ScaledClock clock(QDateTime::currentDateTimeUtc(), 1000.0);
    RequestBudget::shared().setClock(&clock);
    server.injectFault("GET", "/accounts", Fault::rateLimited(42), -1);
    int changes = 0;
    // The connection ends with this object. It is declared after the counter it guards, so it goes
    // first and no late signal can reach a dead variable.
    QObject context;
    QObject::connect(&CloudflareAPIClient::rateLimitNotifier(), &RateLimitNotifier::rateLimitChanged, &context,
                     [&] { ++changes; });
    const auto error = failureOf(client.listAccounts());
    expectAPIError(error, APIError::Kind::httpError, 429, "Please wait and consider throttling your request speed");
    reading = CloudflareAPIClient::currentRateLimit();
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->remaining, 0);
    EXPECT_EQ(reading->resetInSeconds, 42);
    // One notice for the first refusal and one for each retry: the reading is stored per answer,
    // not once per call.
    EXPECT_EQ(changes, 1 + RequestBudget::readRetries);
    RequestBudget::shared().setClock(nullptr);
}

// Without either header there is nothing new to store, so the last known figures stay instead of
// being emptied.
TEST_F(ClientTest, AnswerWithoutRateLimitHeadersKeepsTheReading)
{
    server.setRateLimit(77, 10);
    runSync(client.getUser());
    const auto before = CloudflareAPIClient::currentRateLimit();
    server.setRateLimitHeaders(false);
    runSync(client.listAccounts());
    EXPECT_EQ(CloudflareAPIClient::currentRateLimit()->remaining, before->remaining);
    EXPECT_EQ(CloudflareAPIClient::currentRateLimit()->quota, before->quota);
}

// One of the two headers is enough for a new reading, and it replaces the old one as a whole. What
// the answer does not tell becomes empty, so an old remaining count is not shown next to a newer
// quota.
TEST_F(ClientTest, PolicyOnlyReadingReplacesTheWholeReading)
{
    runSync(client.getUser());
    ASSERT_TRUE(CloudflareAPIClient::currentRateLimit()->remaining);
    Fault policyOnly;
    policyOnly.removeHeaders = {"Ratelimit"};
    server.injectFault("GET", "/user", policyOnly);
    runSync(client.getUser());
    const auto reading = CloudflareAPIClient::currentRateLimit();
    EXPECT_FALSE(reading->remaining);
    EXPECT_FALSE(reading->resetInSeconds);
    EXPECT_EQ(reading->quota, 1200);
}

// The status is fine in all three cases, so the fault lies in the body: HTML, broken JSON, and
// nothing at all. Callers can tell this from an error the API itself reported.
TEST_F(ClientTest, TwoXXBodyThatIsNotJsonIsADecodingError)
{
    for (const auto &fault : {Fault::raw(200, "<html>hi</html>", "text/html"), Fault::malformedJson(), Fault::raw(200, "")}) {
        server.injectFault("GET", "/accounts", fault);
        const auto error = failureOf(client.listAccounts());
        EXPECT_TRUE(failsWith<DecodingError>(error));
        EXPECT_FALSE(failsWith<APIError>(error));
    }
}

TEST_F(ClientTest, StalledTransferEndsInATimeOut)
{
    // Both limits: no data for a while, and the whole transfer taking too long. The other limits are past the
    // harness's bound, so only the one under test can end the request before the harness gives up.
    struct Case
    {
        std::chrono::milliseconds request, resource, perRequest;
    };
    constexpr std::chrono::milliseconds never = 2 * answerBound;
    for (const Case c : {Case{300ms, never, never}, Case{never, never, 300ms}, Case{never, 300ms, never}}) {
        // The three limits apply to the whole client, so they are restored right after the call
        // and before the checks. Each row shortens one of them to 300 ms.
        CloudflareAPIClient::setTimeoutsForTesting(c.request, c.resource, c.perRequest);
        server.injectFault("GET", "/user", Fault::stalled());
        const auto error = failureOf(client.getUser());
        CloudflareAPIClient::restoreDefaultTimeouts();
        EXPECT_TRUE(failsWith<TransportError>(error)) << textOf(error).toStdString();
        EXPECT_EQ(server.requestCount(), 1) << "a failed request is never retried";
        server.clearRequests();
    }
}

TEST_F(ClientTest, DroppedConnectionIsATransportErrorAndTheNextCallWorks)
{
    // Qt re-sends once when a kept-alive connection closes before any answer, so every try is dropped.
    server.injectFault("GET", "/user", Fault::dropped(), -1);
    EXPECT_TRUE(failsWith<TransportError>(failureOf(client.getUser())));
    // The fault was set without a limit and would hit the next call too, so it has to be cleared.
    server.clearFaults();
    EXPECT_EQ(runSync(client.getUser()).email, "user@example.com");
}

TEST_F(ClientTest, TwoCallsInFlightBothComplete)
{
    server.injectFault("GET", "/user", Fault::delay(300));
    std::optional<User> user;
    std::optional<QList<Account>> accounts;
    QList<QString> order;
    // The pointers are passed as parameters because parameters are copied into the coroutine. This
    // lambda is a temporary that is gone after the statement, and captures would be gone with it
    // while the call is still waiting.
    auto first = [](CloudflareAPIClient *c, std::optional<User> *out, QList<QString> *log) -> QCoro::Task<> {
        *out = co_await c->getUser();
        *log << "user";
    }(&client, &user, &order);
    auto second = [](CloudflareAPIClient *c, std::optional<QList<Account>> *out, QList<QString> *log) -> QCoro::Task<> {
        *out = co_await c->listAccounts();
        *log << "accounts";
    }(&client, &accounts, &order);
    ASSERT_TRUE(waitUntil([&] { return user && accounts; }));
    // The user's answer is held back 300 ms, so the accounts overtake it although they were asked
    // for second. Calls do not queue behind each other.
    EXPECT_EQ(order, (QList<QString>{"accounts", "user"}));
    EXPECT_EQ(&CloudflareAPIClient::session(), &CloudflareAPIClient::session());
}

TEST_F(ClientTest, RepeatedRateLimitFieldsJoinedByTheHttpStackReadAsTheLast)
{
    // Header names ignore case, so the two fields count as the same one and arrive as a single
    // joined value. The later part, r=4 and t=9, must win over r=5 and t=10.
    RawHttpServer raw([](const RawHttpServer::Request &) {
        return RawHttpServer::Reply{
            RawHttpServer::Action::Respond,
            RawHttpServer::response(200, R"({"success":true,"errors":[],"result":[]})",
                                    {{"Ratelimit", "\"default\";r=5;t=10"}, {"RateLimit", "\"default\";r=4;t=9"}})};
    });
    CloudflareAPIClient::setBaseURL(QUrl(QString::fromLatin1(raw.baseUrl())));
    runSync(client.listAccounts());
    // The base URL is put back before the checks, so a failing one cannot leave later calls
    // pointed at a server that ends with this test.
    CloudflareAPIClient::setBaseURL(server.baseURL());
    const auto reading = CloudflareAPIClient::currentRateLimit();
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->remaining, 4);
    EXPECT_EQ(reading->resetInSeconds, 9);
}

// When the connection drops, the client cannot know whether the change was carried out. Sending it
// again could apply it twice, so it goes out once, and the caller and the notifier are both told
// that the outcome is unknown.
TEST_F(ClientTest, AChangeGoesOutAtMostOnceWhenItsConnectionDrops)
{
    const QString recordId = server.addRecord(zoneId, "A", "www", "192.0.2.1").id;
    struct Case
    {
        QByteArray method;
        std::function<std::exception_ptr()> call;
    };
    const Case cases[] = {
        {"PATCH", [&] { return failureOf(client.updateDNSRecord(recordId, zoneId, QJsonObject{{"content", "192.0.2.2"}})); }},
        {"POST", [&] {
             return failureOf(client.createDNSRecord(
                 zoneId, QJsonObject{{"type", "A"}, {"name", "new"}, {"content", "192.0.2.3"}, {"ttl", 1}}));
         }},
        {"DELETE", [&] { return failureOf(client.deleteDNSRecord(recordId, zoneId)); }},
    };
    QStringList notified;
    QObject context;
    QObject::connect(&CloudflareAPIClient::changeOutcomeNotifier(), &ChangeOutcomeNotifier::outcomeUnknown, &context,
                     [&](const QString &path) { notified << path; });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method.toStdString());
        runSync(client.getUser()); // a kept-alive connection, as in daily use
        server.clearRequests();
        notified.clear();
        // Only the first try is dropped: a second one would go through and be counted.
        server.injectFault(c.method, QRegularExpression(".*/dns_records.*"), Fault::dropped(), 1);
        const auto error = c.call();
        ASSERT_TRUE(error);
        // An exception_ptr does not show its type, so it is thrown again and caught as the
        // expected one. Any other standard exception is reported with its text.
        try {
            std::rethrow_exception(error);
        } catch (const TransportError &e) {
            EXPECT_TRUE(e.outcomeUnknown());
            EXPECT_STREQ(e.what(), HttpSession::outcomeUnknownText);
        } catch (const std::exception &e) {
            ADD_FAILURE() << "not a transport error: " << e.what();
        }
        EXPECT_EQ(server.requests(c.method, ".*").size(), 1);
        ASSERT_EQ(notified.size(), 1);
        // Only the start of the path is compared, as PATCH and DELETE go on with the record's id
        // and POST does not.
        EXPECT_TRUE(notified[0].startsWith("/zones/" + zoneId + "/dns_records"));
        server.clearFaults();
    }
}

// The counterpart for reads: repeating one changes nothing on the server, so the dropped try is
// followed by a second and the caller sees only its answer.
TEST_F(ClientTest, AReadIsTriedAgainWhenItsKeptAliveConnectionDrops)
{
    runSync(client.getUser());
    server.clearRequests();
    server.injectFault("GET", "/user", Fault::dropped(), 1);
    EXPECT_EQ(runSync(client.getUser()).email, "user@example.com");
    EXPECT_EQ(server.requests("GET", "/user").size(), 2);
}
