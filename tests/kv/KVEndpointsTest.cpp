/*
 * Checks the Workers KV calls of CloudflareAPIClient at the HTTP level, against a fake server that
 * logs requests and can be told to fail. Tables of cases pin the exact requests, and the other
 * tests pin how answers become values or an APIError. Calls are coroutines: runSync drives one to
 * its end and returns its result, while failureOf returns the exception it threw, or null if it
 * succeeded. A fault has to be injected before the call it is meant for, and the log is cleared
 * wherever requests are counted.
 */
#include "networking/ClientFixture.h"
#include "support/FakeCloudflareServerKV.h"

#include <QJsonArray>

#include <functional>

namespace {

using Fault = FakeCloudflareServer::Fault;

class KVEndpoints : public ClientTest
{
protected:
    // The base class is set up first, so that ns1 is added on top of what it prepares. The tests
    // name this namespace by its fixed id.
    void SetUp() override
    {
        ClientTest::SetUp();
        server.kv().addNamespace(account, "Main", "ns1");
    }

    // Runs the call and returns the one request it sent.
    template <typename T>
    FakeCloudflareServer::Request sent(QCoro::Task<T> task)
    {
        // Earlier requests are dropped first, so the count below covers this call alone: a hidden
        // retry or an extra read makes it 2 and fails the test. The check is not fatal, as the
        // function still has to return a request.
        server.clearRequests();
        runSync(std::move(task));
        EXPECT_EQ(server.requestCount(), 1);
        return server.lastRequest();
    }

    // The path as it appears in a request's target. Paths given to injectFault start at /accounts
    // instead, without the /client/v4 part.
    static constexpr const char *base = "/client/v4/accounts/acc1/storage/kv/namespaces";
};

// One row of the request table: a call and the exact request it must put on the wire.
struct RequestCase
{
    const char *label;
    // Calls with different result types share this one signature; those that return something are
    // wrapped in ignore.
    std::function<QCoro::Task<void>(const CloudflareAPIClient &)> call;
    QByteArray method;
    QByteArray target; // after /client/v4/accounts/acc1/storage/kv/namespaces
    QByteArray contentType; // empty: no header at all
    QByteArray body;
};

// Drops a task's result so that the call fits RequestCase::call. The task is taken by value and so
// lives in this coroutine's frame until it has finished, and an exception from it passes on
// through co_await.
template <typename T>
QCoro::Task<void> ignore(QCoro::Task<T> task)
{
    co_await std::move(task);
}

class KVRequests : public KVEndpoints, public ::testing::WithParamInterface<RequestCase>
{
};

// Sends one table row and compares the raw bytes of its request. The keys are put straight into
// the fake's store, which adds no request to the log, and give the read and bulk delete rows
// something to work on.
TEST_P(KVRequests, sendTheDocumentedRequest)
{
    const RequestCase &c = GetParam();
    server.kv().put("ns1", "a", "1");
    server.kv().put("ns1", "b", "2");
    server.kv().put("ns1", "a b/c?d", "3");
    const auto request = sent(c.call(client));
    EXPECT_EQ(request.method, c.method);
    // The target is compared before any decoding, so the order of the parameters and the
    // percent-encoding both count.
    EXPECT_EQ(request.target, QByteArray(base) + c.target);
    if (c.contentType.isEmpty())
        EXPECT_FALSE(request.hasHeader("Content-Type")) << request.header("Content-Type").toStdString();
    else
        EXPECT_EQ(request.header("Content-Type"), c.contentType);
    EXPECT_EQ(request.body, c.body);
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer test-token"));
}

// The rows fix some easily lost details. An empty prefix is left out, while an empty cursor is
// sent as "cursor=". The prefix "a+b&c#d=e f" must become "a%2Bb%26c%23d%3De%20f", since a bare &
// would end the parameter and a bare # the query. In a path the slash of "a b/c?d" becomes %2F,
// which keeps the key in one segment. An empty bulk list still sends "[]". The labels become test
// names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, KVRequests,
    ::testing::Values(
        RequestCase{"listNamespaces", [](auto &c) { return ignore(c.listKVNamespaces("acc1", 1, 50)); }, "GET",
                    "?page=1&per_page=50", "", ""},
        RequestCase{"createNamespaceKeepsBlanks", [](auto &c) { return ignore(c.createKVNamespace("acc1", " My NS ")); },
                    "POST", "", "application/json", R"({"title":" My NS "})"},
        RequestCase{"renameNamespace", [](auto &c) { return c.renameKVNamespace("acc1", "ns1", "New"); }, "PUT",
                    "/ns1", "application/json", R"({"title":"New"})"},
        RequestCase{"deleteNamespace", [](auto &c) { return c.deleteKVNamespace("acc1", "ns1"); }, "DELETE", "/ns1",
                    "", ""},
        RequestCase{"listKeysPlain",
                    [](auto &c) { return ignore(c.listKVKeys("acc1", "ns1", std::nullopt, std::nullopt, 1000)); },
                    "GET", "/ns1/keys?limit=1000", "", ""},
        RequestCase{"listKeysEmptyPrefixSendsNone",
                    [](auto &c) { return ignore(c.listKVKeys("acc1", "ns1", QString(), std::nullopt, 1000)); }, "GET",
                    "/ns1/keys?limit=1000", "", ""},
        RequestCase{"listKeysPrefixThenCursor",
                    [](auto &c) { return ignore(c.listKVKeys("acc1", "ns1", QString("user:"), QString("YQ"), 1000)); },
                    "GET", "/ns1/keys?limit=1000&prefix=user%3A&cursor=YQ", "", ""},
        RequestCase{"listKeysEmptyCursorIsSent",
                    [](auto &c) { return ignore(c.listKVKeys("acc1", "ns1", std::nullopt, QString(""), 1000)); },
                    "GET", "/ns1/keys?limit=1000&cursor=", "", ""},
        RequestCase{"listKeysPrefixFullyEncoded",
                    [](auto &c) { return ignore(c.listKVKeys("acc1", "ns1", QString("a+b&c#d=e f"), std::nullopt, 1000)); },
                    "GET", "/ns1/keys?limit=1000&prefix=a%2Bb%26c%23d%3De%20f", "", ""},
        RequestCase{"readValueKeyIsOneSegment", [](auto &c) { return ignore(c.readKVValue("acc1", "ns1", "a b/c?d")); },
                    "GET", "/ns1/values/a%20b%2Fc%3Fd", "", ""},
        RequestCase{"deleteValue", [](auto &c) { return c.deleteKVValue("acc1", "ns1", "100%"); }, "DELETE",
                    "/ns1/values/100%25", "", ""},
        RequestCase{"bulkDelete", [](auto &c) { return c.bulkDeleteKVKeys("acc1", "ns1", {"a", "b"}); }, "DELETE",
                    "/ns1/bulk", "application/json", R"(["a","b"])"},
        RequestCase{"bulkDeleteEmpty", [](auto &c) { return c.bulkDeleteKVKeys("acc1", "ns1", {}); }, "DELETE",
                    "/ns1/bulk", "application/json", "[]"}),
    [](const auto &info) { return std::string(info.param.label); });

// Resolving a URL removes "." and ".." segments, so "values/.." would point at the namespace
// instead of a key, and an empty name leaves no key at all. Percent-encoding cannot help, because
// an encoded dot means the same as a plain one. The three calls that take a key name must
// therefore refuse it themselves.
TEST_F(KVEndpoints, aKeyNameThatWouldLeaveItsSegmentIsRefusedBeforeSending)
{
    for (const QString &name : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        server.clearRequests();
        // Status 0 goes with an error raised before any HTTP answer exists.
        expectAPIError(failureOf(client.readKVValue("acc1", "ns1", name)), APIError::Kind::invalidURL, 0, "Invalid URL");
        expectAPIError(failureOf(client.writeKVValue("acc1", "ns1", name, "v", std::nullopt)),
                       APIError::Kind::invalidURL, 0, "Invalid URL");
        expectAPIError(failureOf(client.deleteKVValue("acc1", "ns1", name)), APIError::Kind::invalidURL, 0,
                       "Invalid URL");
        // Covers the three calls above together: none of them may have reached the server.
        EXPECT_EQ(server.requestCount(), 0) << name.toStdString();
    }
}

// ---- Multipart --------------------------------------------------------------------------------------

TEST(KVMultipart, valuePartMatchesGoldenBytes)
{
    const QByteArray header = "Content-Disposition: form-data; name=\"value\"";
    // 20 characters for "Content-Disposition:", 11 for " form-data;" and 13 for the name parameter
    // with its quotes and leading space make 44.
    EXPECT_EQ(header.size(), 44);
    EXPECT_EQ(CloudflareAPIClient::kvMultipartBody("Boundary-B", "abc", std::nullopt),
              QByteArray("--Boundary-B\r\n"
                         "Content-Disposition: form-data; name=\"value\"\r\n\r\n"
                         "abc\r\n"
                         "--Boundary-B--\r\n"));
    // An empty value still has its part. Two line ends close the part's header and a third belongs
    // to the delimiter, so three follow each other.
    EXPECT_EQ(CloudflareAPIClient::kvMultipartBody("Boundary-B", "", std::nullopt),
              QByteArray("--Boundary-B\r\nContent-Disposition: form-data; name=\"value\"\r\n\r\n\r\n--Boundary-B--\r\n"));
}

// Metadata is a second part after the value, written as compact JSON.
TEST(KVMultipart, metadataPartFollowsInTheSameLayout)
{
    // The value ends in a line end of its own, which must survive next to the one that belongs to
    // the delimiter; that is why two stand before the second boundary. The accented letter travels
    // as its two UTF-8 bytes.
    EXPECT_EQ(CloudflareAPIClient::kvMultipartBody("Boundary-B", "h\u00e9 \r\n", QJsonValue(QJsonObject{{"v", 3}})),
              QByteArray("--Boundary-B\r\n"
                         "Content-Disposition: form-data; name=\"value\"\r\n\r\n"
                         "h\xc3\xa9 \r\n\r\n"
                         "--Boundary-B\r\n"
                         "Content-Disposition: form-data; name=\"metadata\"\r\n\r\n"
                         "{\"v\":3}\r\n"
                         "--Boundary-B--\r\n"));
    // A scalar is written as JSON too, so the string s keeps its quotes.
    EXPECT_EQ(CloudflareAPIClient::kvMultipartBody("Boundary-B", "x", QJsonValue(QStringLiteral("s"))),
              QByteArray("--Boundary-B\r\nContent-Disposition: form-data; name=\"value\"\r\n\r\nx\r\n"
                         "--Boundary-B\r\nContent-Disposition: form-data; name=\"metadata\"\r\n\r\n\"s\"\r\n"
                         "--Boundary-B--\r\n"));
}

TEST_F(KVEndpoints, eachWriteHasItsOwnBoundaryNamedInTheHeader)
{
    QList<QByteArray> boundaries;
    for (int i = 0; i < 2; ++i) {
        const auto request = sent(client.writeKVValue("acc1", "ns1", "k", "abc", std::nullopt));
        EXPECT_EQ(request.method, "PUT");
        // With neither a TTL nor an expiration the query is empty.
        EXPECT_EQ(request.rawQuery, QByteArray());
        const QByteArray type = request.header("Content-Type");
        // Fatal, because the boundary is cut out of this header by the length of the fixed text
        // before it.
        ASSERT_TRUE(type.startsWith("multipart/form-data; boundary=Boundary-")) << type.toStdString();
        const QByteArray boundary = type.mid(QByteArray("multipart/form-data; boundary=").size());
        // "Boundary-" has 9 characters, which leaves 36 for the part that differs from write to
        // write.
        EXPECT_EQ(boundary.size(), 9 + 36);
        // Upper-casing the whole text also changes the prefix, which is then put back. The two
        // sides are equal only if no lower-case letter follows the prefix.
        EXPECT_EQ(boundary, boundary.toUpper().replace("BOUNDARY-", "Boundary-"));
        // Rebuilding the body with the boundary from the header shows that both use the same one;
        // a server could not split the parts otherwise.
        EXPECT_EQ(request.body, CloudflareAPIClient::kvMultipartBody(boundary, "abc", std::nullopt));
        boundaries << boundary;
    }
    // The two writes are identical in key and value, so any difference here comes from the
    // boundary being drawn anew.
    EXPECT_NE(boundaries[0], boundaries[1]);
    EXPECT_EQ(server.kv().entry("ns1", "k")->value, QByteArray("abc"));
}

// One row of the write table: the optional settings of a write and the query they must produce.
struct WriteCase
{
    const char *label;
    // A lifetime in seconds counted from the write, unlike expiration, which is an absolute time
    // in seconds.
    std::optional<qint64> ttl;
    std::optional<qint64> expiration;
    std::optional<QJsonValue> metadata;
    QByteArray query;
};

class KVWriteQuery : public KVEndpoints, public ::testing::WithParamInterface<WriteCase>
{
};

// At most one of the two expiry settings is sent. With a TTL of 120 and a kept expiration of
// 4102444800 the query is just "expiration_ttl=120"; without the TTL it is
// "expiration=4102444800".
TEST_P(KVWriteQuery, ttlReplacesTheKeptExpirationAndMetadataTravelsAlong)
{
    const WriteCase &c = GetParam();
    const auto request = sent(client.writeKVValue("acc1", "ns1", "k", "v", c.ttl, c.expiration, c.metadata));
    EXPECT_EQ(request.rawQuery, c.query);
    // Metadata goes in the body, so it never shows in the query, and without metadata its part
    // must be missing altogether.
    EXPECT_EQ(request.body.contains("name=\"metadata\""), c.metadata.has_value());
    const auto stored = server.kv().entry("ns1", "k");
    ASSERT_TRUE(stored);
    // Both sides are optional, so a write without metadata must also store none.
    EXPECT_EQ(stored->metadata, c.metadata);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KVWriteQuery,
    ::testing::Values(WriteCase{"nothing", std::nullopt, std::nullopt, std::nullopt, ""},
                      WriteCase{"ttlOnly", 3600, std::nullopt, std::nullopt, "expiration_ttl=3600"},
                      WriteCase{"keptExpiration", std::nullopt, 4102444800, std::nullopt, "expiration=4102444800"},
                      WriteCase{"ttlWinsOverKept", 120, 4102444800, std::nullopt, "expiration_ttl=120"},
                      WriteCase{"metadataObject", std::nullopt, std::nullopt, QJsonValue(QJsonObject{{"a", 1}}), ""},
                      WriteCase{"metadataScalarAndKept", std::nullopt, 4102444800, QJsonValue(7),
                                "expiration=4102444800"}),
    [](const auto &info) { return std::string(info.param.label); });

// ---- Outcomes ---------------------------------------------------------------------------------------

TEST_F(KVEndpoints, readingAMissingKeySaysKeyNotFoundWhateverTheBody)
{
    // A missing key has its own fixed text, with kind apiError and status 0. Other read failures
    // keep their HTTP status, as the next test shows.
    expectAPIError(failureOf(client.readKVValue("acc1", "ns1", "nope")), APIError::Kind::apiError, 0, "Key not found");
}

// The same status 500 is answered twice: with an error body its message "M" is used, with an empty
// body the operation's own text steps in.
TEST_F(KVEndpoints, readFailuresUseTheBodyOrTheFallback)
{
    const QString path = "/accounts/acc1/storage/kv/namespaces/ns1/values/k";
    server.injectFault("GET", path, Fault::error(500, 10000, "M"));
    expectAPIError(failureOf(client.readKVValue("acc1", "ns1", "k")), APIError::Kind::httpError, 500, "M");
    server.injectFault("GET", path, Fault::raw(500, ""));
    expectAPIError(failureOf(client.readKVValue("acc1", "ns1", "k")), APIError::Kind::httpError, 500,
                   "Failed to read KV value");
}

TEST_F(KVEndpoints, readReturnsTheStoredBytes)
{
    // The explicit length is needed because the data holds a zero byte; without it only the first
    // two bytes would be stored. The bytes are not valid UTF-8 either, so a detour through text
    // would alter them.
    server.kv().put("ns1", "bin", QByteArray("\xff\xfe\x00\x01", 4));
    EXPECT_EQ(runSync(client.readKVValue("acc1", "ns1", "bin")), QByteArray("\xff\xfe\x00\x01", 4));
}

// The cursor comes from result_info, and an answer without that object gives no cursor rather than
// an empty one. An envelope with success false fails with the API's message, or with the
// operation's text if its error list is empty.
TEST_F(KVEndpoints, keyListingYieldsKeysAndCursorOrTheAPIsMessage)
{
    const QString path = "/accounts/acc1/storage/kv/namespaces/ns1/keys";
    server.injectFault("GET", path,
                       Fault::raw(200, R"({"success":true,"result":[{"name":"a"},{"name":"b"}],)"
                                       R"("result_info":{"count":2,"cursor":"xyz"}})"));
    auto page = runSync(client.listKVKeys("acc1", "ns1", std::nullopt, std::nullopt, 1000));
    EXPECT_EQ(page.keys.size(), 2);
    EXPECT_EQ(page.cursor, QStringLiteral("xyz"));
    server.injectFault("GET", path, Fault::raw(200, R"({"success":true,"result":[{"name":"a"}]})"));
    page = runSync(client.listKVKeys("acc1", "ns1", std::nullopt, std::nullopt, 1000));
    EXPECT_EQ(page.cursor, std::nullopt);
    server.injectFault("GET", path, Fault::successFalse({{10000, "server says no"}}));
    expectAPIError(failureOf(client.listKVKeys("acc1", "ns1", std::nullopt, std::nullopt, 1000)),
                   APIError::Kind::apiError, 0, "server says no");
    server.injectFault("GET", path, Fault::successFalse({}));
    expectAPIError(failureOf(client.listKVKeys("acc1", "ns1", std::nullopt, std::nullopt, 1000)),
                   APIError::Kind::apiError, 0, "Failed to list KV keys");
}

// The caller needs the new namespace, so a null result is a failure here even though success is
// true. The calls that return nothing accept the same body, as the successTrue row below shows.
TEST_F(KVEndpoints, createWithoutAResultSaysTheCreateFailed)
{
    server.injectFault("POST", "/accounts/acc1/storage/kv/namespaces",
                       Fault::raw(200, R"({"success":true,"result":null})"));
    expectAPIError(failureOf(client.createKVNamespace("acc1", "x")), APIError::Kind::apiError, 0,
                   "Failed to create KV namespace");
}

// One row of answers for the calls that return no data, each given to five operations in turn.
struct NoResultCase
{
    const char *label;
    int status;
    QByteArray body;
    std::optional<QString> failure; // none: success; empty: the operation's own failure text
};

class KVNoResultOutcomes : public KVEndpoints, public ::testing::WithParamInterface<NoResultCase>
{
};

// Puts the same answer on the routes of five operations and then runs them. Outcomes and failure
// texts are matched by position, so outcomes and ownTexts must keep the same order; the order of
// routes is free, since each is matched by method and path.
TEST_P(KVNoResultOutcomes, aSuccessFalseEnvelopeFailsEvenOn2xx)
{
    const NoResultCase &c = GetParam();
    const QString ns = "/accounts/acc1/storage/kv/namespaces/ns1";
    const QList<std::pair<QByteArray, QString>> routes{{"PUT", ns}, {"DELETE", ns}, {"PUT", ns + "/values/k"},
                                                       {"DELETE", ns + "/values/k"}, {"DELETE", ns + "/bulk"}};
    for (const auto &[method, path] : routes)
        server.injectFault(method, path, Fault::raw(c.status, c.body, c.body.isEmpty() ? "text/plain" : "application/json"));
    const QList<std::exception_ptr> outcomes{failureOf(client.renameKVNamespace("acc1", "ns1", "t")),
                                             failureOf(client.writeKVValue("acc1", "ns1", "k", "v", std::nullopt)),
                                             failureOf(client.deleteKVValue("acc1", "ns1", "k")),
                                             failureOf(client.bulkDeleteKVKeys("acc1", "ns1", {"k"})),
                                             failureOf(client.deleteKVNamespace("acc1", "ns1"))};
    const QStringList ownTexts{"Failed to rename KV namespace", "Failed to write KV value", "Failed to delete KV value",
                               "Failed to bulk delete KV keys", "Failed to delete KV namespace"};
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        // Three cases: without a failure value the call must succeed, an empty one stands for the
        // operation's own text, and any other text must come back unchanged from all five.
        if (c.failure)
            expectAPIError(outcomes[i], APIError::Kind::apiError, 0, c.failure->isEmpty() ? ownTexts[i] : *c.failure);
        else
            EXPECT_FALSE(outcomes[i]);
    }
}

// On a 2xx status only an envelope that says success false is a failure. An empty body, a 204 and
// the plain text "OK" therefore all succeed. Several messages are joined with a comma and a space,
// as in "nope, again"; an empty or missing error list gives the operation's own text.
INSTANTIATE_TEST_SUITE_P(
    Table, KVNoResultOutcomes,
    ::testing::Values(NoResultCase{"emptyBody", 200, "", std::nullopt},
                      NoResultCase{"noContent", 204, "", std::nullopt},
                      NoResultCase{"notJson", 200, "OK", std::nullopt},
                      NoResultCase{"successTrue", 200, R"({"success":true,"result":null})", std::nullopt},
                      NoResultCase{"successFalse", 200, R"({"success":false,"errors":[{"code":1,"message":"nope"},{"code":2,"message":"again"}]})",
                                   QString("nope, again")},
                      NoResultCase{"successFalseEmptyErrors", 200, R"({"success":false,"errors":[]})", QString("")},
                      NoResultCase{"successFalseNoErrors", 200, R"({"success":false})", QString("")}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(KVEndpoints, failuresFallBackToTheOperationsText)
{
    // Matches any method and path, and has to stay in force for all eight calls below rather than
    // for the first alone.
    server.injectFault("*", QRegularExpression(".*"), Fault::raw(500, ""), -1);
    const QList<std::pair<std::exception_ptr, QString>> cases{
        {failureOf(client.listKVNamespaces("acc1", 1, 50)), "Failed to list KV namespaces"},
        {failureOf(client.createKVNamespace("acc1", "t")), "Failed to create KV namespace"},
        {failureOf(client.renameKVNamespace("acc1", "ns1", "t")), "Failed to rename KV namespace"},
        {failureOf(client.deleteKVNamespace("acc1", "ns1")), "Failed to delete KV namespace"},
        {failureOf(client.listKVKeys("acc1", "ns1", std::nullopt, std::nullopt, 1000)), "Failed to list KV keys"},
        {failureOf(client.writeKVValue("acc1", "ns1", "k", "v", std::nullopt)), "Failed to write KV value"},
        {failureOf(client.deleteKVValue("acc1", "ns1", "k")), "Failed to delete KV value"},
        {failureOf(client.bulkDeleteKVKeys("acc1", "ns1", {"k"})), "Failed to bulk delete KV keys"}};
    // An HTTP failure keeps its status and has kind httpError, unlike a success false envelope on
    // 2xx, which gives apiError with status 0.
    for (const auto &[error, text] : cases)
        expectAPIError(error, APIError::Kind::httpError, 500, text);
}

// Reads a key that does not exist, so the call fails, yet the header of that answer must still be
// parsed: "r=17" becomes a remaining count of 17.
TEST_F(KVEndpoints, theRateLimitIsStoredEvenFromAFailure)
{
    server.injectFault("GET", "/accounts/acc1/storage/kv/namespaces/ns1/values/nope",
                       Fault::withHeaders({{"Ratelimit", "\"default\";r=17;t=9"}}));
    // The exception is caught and dropped on purpose, as only the stored limit matters here.
    failureOf(client.readKVValue("acc1", "ns1", "nope"));
    ASSERT_TRUE(CloudflareAPIClient::currentRateLimit());
    EXPECT_EQ(CloudflareAPIClient::currentRateLimit()->remaining, 17);
}

// ---- Complete listings ------------------------------------------------------------------------------

TEST_F(KVEndpoints, everyNamespacePageIsRead)
{
    // With the fixture's own namespace this makes 121, which at 50 a page is 50 + 50 + 21 and so
    // needs three requests.
    for (int i = 0; i < 120; ++i)
        server.kv().addNamespace(account, QStringLiteral("ns-%1").arg(i, 3, 10, QLatin1Char('0')));
    server.clearRequests();
    const auto all = runSync(client.listAllKVNamespaces("acc1"));
    EXPECT_EQ(all.size(), 121);
    const auto requests = server.requests("GET", ".*/storage/kv/namespaces");
    // Fatal, because the third request is read by index below. Pages are counted from 1, so that
    // request asks for page 3.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[2].rawQuery, QByteArray("page=3&per_page=50"));
}

// 2500 keys at 1000 a page come as 1000, 1000 and 500, which gives three pages. The first call has
// no cursor and each later one passes on the cursor of the page before.
TEST_F(KVEndpoints, followingTheCursorReadsEveryKeyOnce)
{
    server.kv().addGeneratedKeys("ns1", 2500);
    QStringList names;
    std::optional<QString> cursor;
    int pages = 0;
    do {
        const auto page = runSync(client.listKVKeys("acc1", "ns1", std::nullopt, cursor, 1000));
        for (const auto &key : page.keys)
            names << key.name;
        cursor = page.cursor;
        ++pages;
    } while (cursor && !cursor->isEmpty() && pages < 10);
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(names.size(), 2500);
    // The set drops duplicates, so equal sizes show that no key came twice across the page
    // borders.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 2500);
}

} // namespace
