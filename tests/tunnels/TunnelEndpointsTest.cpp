/*
 * Runs the client's tunnel calls (list, create, delete, configuration read and write) against a
 * fake API and checks two things: the requests the fake recorded and the errors the caller
 * receives. A typical test seeds tunnels through the fake's store, injects a fault for one method
 * and path, makes the call, then compares kind, status and text. The base URL, the secret source
 * and the body observer are static settings of the client class, so the fixture sets the first
 * before each test and clears the other two after it.
 */
#include "networking/CloudflareAPIClient.h"
#include "platform/Crypto.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerTunnels.h"
#include "support/RunSync.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

class TunnelEndpoints : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test has its own fake, so the class-wide base URL must be set again before the
        // first call.
        CloudflareAPIClient::setBaseURL(server.baseURL());
        account = server.addAccount("Main", "acc1").id;
        store = FakeCloudflareServerTunnels::install(server);
    }
    void TearDown() override
    {
        server.clearFaults();
        // The hooks outlive the fixture. One test's observer captures a local variable by
        // reference, so leaving it installed would let a later creation write to a variable that
        // no longer exists.
        CloudflareAPIClient::setTunnelSecretSourceForTesting({});
        CloudflareAPIClient::setTunnelCreateBodyObserverForTesting({});
    }

    // Rethrows the stored exception, since its type can only be told by catching it. A null
    // pointer must be stopped first because rethrowing one is undefined; that ASSERT leaves only
    // this helper, and the calling test goes on.
    static void expectFailure(std::exception_ptr error, APIError::Kind kind, int status, const QString &text)
    {
        ASSERT_TRUE(error) << "expected a failure";
        try {
            std::rethrow_exception(error);
        } catch (const APIError &e) {
            EXPECT_EQ(e.kind(), kind);
            EXPECT_EQ(e.status(), status);
            EXPECT_EQ(QString::fromUtf8(e.what()), text);
        } catch (const std::exception &e) {
            ADD_FAILURE() << "not an APIError: " << e.what();
        }
    }

    FakeCloudflareServer server;
    // Gives tests direct access to the fake's tunnels, so they can seed and inspect them without
    // adding to the request log.
    FakeCloudflareServerTunnels *store = nullptr;
    CloudflareAPIClient client{QStringLiteral("test-token")};
    QString account;
};

} // namespace

// Method, raw target, Content-Type only with a body (DELETE sends {}), and the body's keys.
TEST_F(TunnelEndpoints, RequestsAsSent)
{
    // Seeded in the store, not through the client, so it leaves no request. The six calls that
    // follow must stay in the order of the expected rows, which are matched to the log by index.
    const QString id = store->addTunnel(account, "one").id;
    runSync(client.listTunnels(account, false));
    // Asking for deleted tunnels too drops the is_deleted parameter; it does not send
    // is_deleted=true.
    runSync(client.listTunnels(account, true));
    runSync(client.getTunnelConfiguration(account, id));
    runSync(client.updateTunnelConfiguration(account, id, TunnelConfig{}));
    // The spaces around the name are deliberate: the body is checked below to carry them
    // untrimmed.
    const CloudflareTunnel created = runSync(client.createTunnel(account, QStringLiteral(" new one ")));
    runSync(client.deleteTunnel(account, created.id));

    const QString base = QStringLiteral("/client/v4/accounts/acc1/cfd_tunnel");
    const struct
    {
        const char *method;
        QString target;
        bool json;
        // Written in alphabetical order, because the received keys are sorted before the
        // comparison. A GET without a body and a DELETE with {} both give an empty list here, so
        // only the json flag tells them apart.
        QStringList bodyKeys;
    } expected[] = {
        {"GET", base + "?is_deleted=false&per_page=1000&page=1", false, {}},
        {"GET", base + "?per_page=1000&page=1", false, {}},
        {"GET", base + "/" + id + "/configurations", false, {}},
        {"PUT", base + "/" + id + "/configurations", true, {"config"}},
        {"POST", base, true, {"config_src", "name", "tunnel_secret"}},
        {"DELETE", base + "/" + created.id, true, {}}, // the reference asks for a JSON body
    };
    const auto log = server.requests();
    // Must stop the test on a mismatch, as the loop and the later log[3] and log[4] index into the
    // log.
    ASSERT_EQ(log.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto &r = log[int(i)];
        EXPECT_EQ(r.method, QByteArray(expected[i].method)) << i;
        EXPECT_EQ(QString::fromUtf8(r.target), expected[i].target) << i;
        EXPECT_EQ(r.hasHeader("Content-Type"), expected[i].json) << r.requestLine.toStdString();
        if (expected[i].json) {
            EXPECT_EQ(r.header("Content-Type"), QByteArray("application/json"));
        }
        EXPECT_EQ(r.header("Authorization"), QByteArray("Bearer test-token"));
        QStringList keys = r.json().keys();
        keys.sort();
        EXPECT_EQ(keys, expected[i].bodyKeys) << r.requestLine.toStdString();
    }
    const QJsonObject create = log[4].json();
    EXPECT_EQ(create.value("name").toString(), QStringLiteral(" new one "));
    EXPECT_EQ(create.value("config_src").toString(), QStringLiteral("cloudflare"));
    // An empty TunnelConfig is not sent as an empty rule list: the body holds a single catch-all
    // rule that answers 404.
    EXPECT_EQ(log[3].json().value("config").toObject(),
              QJsonObject({{"ingress", QJsonArray{QJsonObject{{"service", "http_status:404"}}}}}));
}

// The request body that carried the secret is zeroed once the request is over, whatever its outcome.
TEST_F(TunnelEndpoints, TheSentSecretDoesNotOutliveTheRequest)
{
    // A constant fill makes the secret predictable, so its base64 form can be worked out here and
    // searched for in the recorded body.
    CloudflareAPIClient::setTunnelSecretSourceForTesting([](int count) { return QByteArray(count, 'S'); });
    const QByteArray secret = QByteArray(CloudflareAPIClient::tunnelSecretLength, 'S').toBase64();
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failed" : "created");
        if (fails)
            server.injectFault("POST", QRegularExpression(".*/cfd_tunnel"), FakeCloudflareServer::Fault::html(500));
        QByteArray seen; // shares the body's buffer
        // Assigning a QByteArray shares its data instead of copying it, so seen shows what later
        // happens to the bytes that were sent. A wipe that detached first would zero a new copy
        // and leave the secret readable here.
        CloudflareAPIClient::setTunnelCreateBodyObserverForTesting([&seen](const QByteArray &body) { seen = body; });
        if (fails)
            EXPECT_THROW(runSync(client.createTunnel(account, "n")), APIError);
        else
            runSync(client.createTunnel(account, "n"));
        // An empty array would equal the zero-length array compared next, so without this check an
        // observer that never ran would pass.
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen, QByteArray(seen.size(), '\0'));
        // The fake's own copy still holds the secret, which proves the body was wiped after
        // sending and not before.
        EXPECT_TRUE(server.requests("POST", ".*").last().body.contains(secret));
    }
}

TEST_F(TunnelEndpoints, EachCreationSendsAFreshSecret)
{
    runSync(client.createTunnel(account, "a"));
    runSync(client.createTunnel(account, "b"));
    const auto posts = server.requests("POST", ".*");
    ASSERT_EQ(posts.size(), 2);
    QStringList secrets;
    for (const auto &post : posts) {
        const QString secret = post.json().value("tunnel_secret").toString();
        // Base64 turns each started group of 3 bytes into 4 characters: 32 bytes make 11 groups,
        // hence 44.
        EXPECT_EQ(secret.size(), 44);
        // The default decoding skips invalid characters; aborting on them makes a malformed secret
        // fail.
        const auto decoded = QByteArray::fromBase64Encoding(secret.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        EXPECT_TRUE(decoded);
        EXPECT_EQ(decoded.decoded.size(), 32);
        secrets << secret;
    }
    EXPECT_NE(secrets[0], secrets[1]);
}

TEST_F(TunnelEndpoints, AFailingGeneratorSendsNothing)
{
    // A generator can fail by throwing or by returning no bytes. Both must end in the same general
    // message, with status 0 because no HTTP answer exists.
    const std::function<QByteArray(int)> failures[] = {
        [](int) -> QByteArray { throw CryptoError(CryptoError::Operation::random, 0, "RAND_bytes failed"); },
        [](int) { return QByteArray(); },
    };
    for (const auto &failure : failures) {
        CloudflareAPIClient::setTunnelSecretSourceForTesting(failure);
        expectFailure(failureOf(client.createTunnel(account, "a")), APIError::Kind::apiError, 0,
                      QStringLiteral("Failed to create tunnel"));
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(TunnelEndpoints, ListPagesThroughEveryTunnel)
{
    // The client asks for 1000 per page but gets at most 2, so three tunnels take two requests. A
    // page shorter than requested therefore must not be taken for the last one.
    store->setMaxPerPage(2);
    for (const char *name : {"a", "b", "c"})
        store->addTunnel(account, name);
    const auto tunnels = runSync(client.listTunnels(account, false));
    EXPECT_EQ(tunnels.size(), 3);
    const auto gets = server.requests("GET", ".*");
    ASSERT_EQ(gets.size(), 2);
    EXPECT_EQ(gets[1].queryValue("page"), QStringLiteral("2"));
}

TEST_F(TunnelEndpoints, ListAndCreateEnvelopeOutcomes)
{
    using Fault = FakeCloudflareServer::Fault;
    const QString path = QStringLiteral("/accounts/acc1/cfd_tunnel");
    // An HTTP 200 with success false gives apiError and status 0, while an error status gives
    // httpError with that status. The text joins the API's messages with a comma, or falls back to
    // the operation's own sentence when there are none.
    const struct
    {
        const char *name;
        Fault fault;
        APIError::Kind kind;
        int status;
        QString text;
    } cases[] = {
        {"no errors", Fault::successFalseWithoutErrors(), APIError::Kind::apiError, 0, "Failed to list tunnels"},
        {"empty errors", Fault::raw(200, R"({"success": false, "errors": []})"), APIError::Kind::apiError, 0,
         "Failed to list tunnels"},
        {"two errors", Fault::successFalse({{1, "first"}, {2, "second"}}), APIError::Kind::apiError, 0, "first, second"},
        {"bare 500", Fault::raw(500, "oops", "text/plain"), APIError::Kind::httpError, 500, "Failed to list tunnels"},
        {"error envelope", Fault::error(403, 10000, "Authentication error"), APIError::Kind::httpError, 403,
         "Authentication error"},
    };
    for (const auto &c : cases) {
        server.injectFault("GET", path, c.fault);
        SCOPED_TRACE(c.name);
        expectFailure(failureOf(client.listTunnels(account, false)), c.kind, c.status, c.text);
    }
    // Success without a result still fails, since there is no created tunnel to return.
    server.injectFault("POST", path, Fault::raw(200, R"({"success": true, "result": null})"));
    expectFailure(failureOf(client.createTunnel(account, "x")), APIError::Kind::apiError, 0, "Failed to create tunnel");
    server.injectFault("POST", path, Fault::raw(400, "{}"));
    expectFailure(failureOf(client.createTunnel(account, "x")), APIError::Kind::httpError, 400, "Failed to create tunnel");
}

TEST_F(TunnelEndpoints, ConfigurationOutcomes)
{
    using Fault = FakeCloudflareServer::Fault;
    const QString id = store->addTunnel(account, "one").id;
    const QString path = QStringLiteral("/accounts/acc1/cfd_tunnel/%1/configurations").arg(id);
    // A null result, a null config and an absent config all read as a configuration with no rules.
    for (const char *body : {R"({"success": true, "result": null})", R"({"success": true, "result": {"config": null}})",
                             R"({"success": true, "result": {"tunnel_id": "x"}})"}) {
        server.injectFault("GET", path, Fault::raw(200, body));
        EXPECT_TRUE(runSync(client.getTunnelConfiguration(account, id)).ingress.isEmpty()) << body;
    }
    server.injectFault("GET", path, Fault::successFalse({{1, "no such tunnel"}}));
    expectFailure(failureOf(client.getTunnelConfiguration(account, id)), APIError::Kind::apiError, 0, "no such tunnel");
    server.injectFault("GET", path, Fault::successFalseWithoutErrors());
    expectFailure(failureOf(client.getTunnelConfiguration(account, id)), APIError::Kind::apiError, 0,
                  "Failed to load tunnel configuration");
    // Here config is present but has no ingress, which is a decoding error and not an empty
    // configuration.
    server.injectFault("GET", path, Fault::raw(200, R"({"success": true, "result": {"config": {"warp-routing": {}}}})"));
    EXPECT_THROW(runSync(client.getTunnelConfiguration(account, id)), DecodingError);

    // A write needs no readable answer: a 2xx counts as done unless its body says success false.
    // Errors whose messages are empty get the fallback text, as if there were none.
    const struct
    {
        const char *name;
        Fault fault;
        // When false, the kind, status and text of the row are not looked at.
        bool fails;
        APIError::Kind kind;
        int status;
        QString text;
    } writes[] = {
        {"empty 2xx", Fault::raw(200, ""), false, {}, 0, {}},
        {"non-JSON 2xx", Fault::raw(200, "ok", "text/plain"), false, {}, 0, {}},
        {"success false with errors", Fault::successFalse({{1, "bad rule"}}), true, APIError::Kind::apiError, 0, "bad rule"},
        {"success false without errors", Fault::successFalseWithoutErrors(), true, APIError::Kind::apiError, 0,
         "Failed to update tunnel configuration"},
        {"success false, empty messages", Fault::raw(200, R"({"success": false, "errors": [{"code": 1, "message": ""}]})"),
         true, APIError::Kind::apiError, 0, "Failed to update tunnel configuration"},
        {"bare 400", Fault::raw(400, "{}"), true, APIError::Kind::httpError, 400, "Failed to update tunnel configuration"},
    };
    for (const auto &c : writes) {
        SCOPED_TRACE(c.name);
        server.injectFault("PUT", path, c.fault);
        const auto error = failureOf(client.updateTunnelConfiguration(account, id, TunnelConfig{}));
        if (c.fails)
            expectFailure(error, c.kind, c.status, c.text);
        else
            EXPECT_FALSE(error);
    }
}

TEST_F(TunnelEndpoints, DeleteOutcomes)
{
    using Fault = FakeCloudflareServer::Fault;
    const QString id = store->addTunnel(account, "one").id;
    const QString path = QStringLiteral("/accounts/acc1/cfd_tunnel/") + id;
    // With no message from the API, the client's own text adds the hint about active connections;
    // the next fault shows that an API message replaces it whole.
    server.injectFault("DELETE", path, Fault::raw(400, "{}"));
    expectFailure(failureOf(client.deleteTunnel(account, id)), APIError::Kind::httpError, 400,
                  "Failed to delete tunnel. Tunnels must have no active connections before deletion.");
    server.injectFault("DELETE", path, Fault::error(400, 1022, "Cannot delete a tunnel with active connections"));
    expectFailure(failureOf(client.deleteTunnel(account, id)), APIError::Kind::httpError, 400,
                  "Cannot delete a tunnel with active connections");
    server.injectFault("DELETE", path, Fault::successFalseWithoutErrors());
    expectFailure(failureOf(client.deleteTunnel(account, id)), APIError::Kind::apiError, 0,
                  "Failed to delete tunnel. Tunnels must have no active connections before deletion.");
    // The three faults were each used up by one call, so this deletion reaches the store, which
    // keeps the tunnel and marks it deleted.
    EXPECT_FALSE(failureOf(client.deleteTunnel(account, id)));
    EXPECT_TRUE(store->tunnel(id)->deleted);
}

TEST_F(TunnelEndpoints, IdsAreEncodedIntoPaths)
{
    // Only the target matters, so failureOf takes any exception and its result is dropped.
    // Unencoded, the slash would add a path segment and the question mark would start a query.
    failureOf(client.deleteTunnel(QStringLiteral("acc 1"), QStringLiteral("a/b?c")));
    EXPECT_EQ(server.lastRequest().target, QByteArray("/client/v4/accounts/acc%201/cfd_tunnel/a%2Fb%3Fc"));
}
