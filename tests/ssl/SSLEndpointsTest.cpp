// The SSL/TLS endpoints against the fake API: what each sends and what it makes of each answer.
#include "models/DecodingError.h"
#include "networking/CloudflareAPIClient.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerSSL.h"
#include "support/RunSync.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Fault = FakeCloudflareServer::Fault;

// Runs the real client over HTTP against a server that is new for each test. The test puts values
// into the fake, makes a call through runSync or failureOf, then checks the result, the server's
// request log or the fake's state.
class SSLEndpoints : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The base URL is static to the client class, so it has to be pointed at this test's
        // server before the first request.
        CloudflareAPIClient::setBaseURL(server.baseURL());
        zoneId = server.addZone("example.com").id;
        ssl = FakeSSLRoutes::install(server);
    }

    // "ok", "decode", "http <status>: <text>" or "api: <text>".
    static std::string outcome(std::exception_ptr error)
    {
        // A null pointer is what a call that succeeded leaves behind, and rethrowing it would be
        // undefined, so it is answered first.
        if (!error)
            return "ok";
        // An exception_ptr can't be inspected directly; it has to be rethrown to learn its type.
        // Handlers are tried in order, so the broad std::exception comes last.
        try {
            std::rethrow_exception(error);
        } catch (const APIError &e) {
            if (e.kind() == APIError::Kind::httpError)
                return "http " + std::to_string(e.status()) + ": " + e.what();
            if (e.kind() == APIError::Kind::apiError)
                return std::string("api: ") + e.what();
            // No table row expects this prefix or "exception: ", so an error of an unforeseen kind
            // fails its row and shows its text in the message.
            return std::string("other: ") + e.what();
        } catch (const DecodingError &) {
            // The decoder's message is dropped, so the tables fix the kind of failure and not its
            // wording.
            return "decode";
        } catch (const std::exception &e) {
            return std::string("exception: ") + e.what();
        }
    }

    FakeCloudflareServer server;
    FakeSSLRoutes *ssl = nullptr;
    CloudflareAPIClient client{QStringLiteral("test-token")};
    QString zoneId;
};

} // namespace

// The ten reads run one after another, so the server's log has the same order as the calls. The
// paths list below relies on that: a read that is moved or added here needs the same change there.
TEST_F(SSLEndpoints, ReadsSendBareGetsWithTheJSONContentTypeAndReturnTheStoredValues)
{
    server.setSetting(zoneId, "tls_1_3", "zrt");
    server.setSetting(zoneId, "always_use_https", "off");
    server.setSetting(zoneId, "ssl", "strict");
    ssl->setUniversalSSLEnabled(zoneId, false);
    ssl->setCTAlerting(zoneId, {true, {}});

    EXPECT_EQ(runSync(client.fetchZoneSetting<SSLMode>(zoneId, "ssl")), SSLMode::strict);
    EXPECT_EQ(runSync(client.fetchZoneSetting<OnOffValue>(zoneId, "tls_1_3")), OnOffValue::zrt);
    // This value and those of the security header, opportunistic encryption, HTTPS rewrites and
    // certificate packs are not set above; they are the fake's starting state.
    EXPECT_EQ(runSync(client.fetchZoneSetting<MinTLSVersion>(zoneId, "min_tls_version")), MinTLSVersion::v1_0);
    EXPECT_FALSE(runSync(client.fetchZoneSetting<SecurityHeaderValue>(zoneId, "security_header")).strictTransportSecurity->enabled);
    EXPECT_FALSE(runSync(client.getAlwaysUseHTTPS(zoneId)));
    EXPECT_TRUE(runSync(client.getOpportunisticEncryption(zoneId)));
    EXPECT_TRUE(runSync(client.getAutomaticHTTPSRewrites(zoneId)));
    const auto packs = runSync(client.getCertificatePacks(zoneId));
    // Stops the test here if the list is empty, since the next line indexes it.
    ASSERT_EQ(packs.size(), 1);
    EXPECT_EQ(packs[0].hosts, (QStringList{"example.com", "*.example.com"}));
    EXPECT_FALSE(runSync(client.getUniversalSSLEnabled(zoneId)));
    EXPECT_TRUE(runSync(client.getCTMonitoringEnabled(zoneId)));

    const QString base = "/zones/" + zoneId;
    const QStringList paths{base + "/settings/ssl", base + "/settings/tls_1_3", base + "/settings/min_tls_version",
                            base + "/settings/security_header", base + "/settings/always_use_https",
                            base + "/settings/opportunistic_encryption", base + "/settings/automatic_https_rewrites",
                            base + "/ssl/certificate_packs", base + "/ssl/universal/settings", base + "/ct/alerting"};
    const auto log = server.requests();
    // Equal sizes are required before the loop, which uses one index for both lists. A read that
    // sent two requests would also fail here.
    ASSERT_EQ(log.size(), paths.size());
    for (int i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        EXPECT_EQ(log[i].method, "GET");
        // path comes without the API prefix; rawPath, used in the percent-encoding test, has it.
        EXPECT_EQ(QString::fromUtf8(log[i].path), paths[i]);
        EXPECT_TRUE(log[i].rawQuery.isEmpty());
        EXPECT_EQ(log[i].header("Content-Type"), "application/json");
        EXPECT_EQ(log[i].header("Authorization"), "Bearer test-token");
        EXPECT_TRUE(log[i].body.isEmpty());
    }
}

TEST_F(SSLEndpoints, ChangesSendTheirBodies)
{
    runSync(client.updateUniversalSSLEnabled(zoneId, false));
    EXPECT_EQ(server.lastRequest().method, "PATCH");
    EXPECT_EQ(server.lastRequest().path, ("/zones/" + zoneId + "/ssl/universal/settings").toUtf8());
    // Compared as bytes, so an extra key or a space in the JSON would fail.
    EXPECT_EQ(server.lastRequest().body, R"({"enabled":false})");
    EXPECT_EQ(server.lastRequest().header("Content-Type"), "application/json");
    EXPECT_FALSE(ssl->universalSSLEnabled(zoneId));

    runSync(client.updateCTMonitoringEnabled(zoneId, true, {}));
    EXPECT_EQ(server.lastRequest().method, "PATCH");
    EXPECT_EQ(server.lastRequest().path, ("/zones/" + zoneId + "/ct/alerting").toUtf8());
    // The empty third argument adds no key: the body holds nothing but the flag.
    EXPECT_EQ(server.lastRequest().body, R"({"enabled":true})");
    EXPECT_TRUE(ssl->ctAlerting(zoneId).enabled);

    // The fields go by position: enabled, max age in seconds, subdomains, preload, nosniff.
    // 2592000 is 30 days. With preload the one false value among the four flags, a swap between it
    // and a neighbour shows up in the object below.
    runSync(client.updateZoneSetting(zoneId, "security_header", SecurityHeaderValue{HSTSConfig{true, 2592000, true, false, true}}));
    EXPECT_EQ(server.lastRequest().json().value("value").toObject().value("strict_transport_security").toObject(),
              (QJsonObject{{"enabled", true}, {"max_age", 2592000}, {"include_subdomains", true}, {"preload", false}, {"nosniff", true}}));
}

TEST_F(SSLEndpoints, IdsAndNamesArePercentEncodedInPaths)
{
    // No such zone exists, so failure is expected and the path is what counts. Left as they are,
    // the slash would start another path segment and the question mark a query; encoded, "a/b c"
    // becomes a%2Fb%20c and "x?y" becomes x%3Fy.
    EXPECT_TRUE(failureOf(client.fetchZoneSetting<OnOffValue>("a/b c", "x?y")));
    EXPECT_EQ(server.lastRequest().rawPath, "/client/v4/zones/a%2Fb%20c/settings/x%3Fy");
    EXPECT_TRUE(failureOf(client.getCertificatePacks("a/b")));
    EXPECT_EQ(server.lastRequest().rawPath, "/client/v4/zones/a%2Fb/ssl/certificate_packs");
}

// Feeds canned answers to the client and compares the outcome as a string. A status of 400 or
// above gives "http", with the envelope's messages joined by a comma or, if there are none, a text
// for that endpoint. A 200 that reports no success gives "api". A value that does not fit its type
// gives "decode".
TEST_F(SSLEndpoints, AnswersTable)
{
    using Call = std::function<std::exception_ptr()>;
    // Wrapped in a lambda so that the request starts when the row runs, after its fault has been
    // injected.
    const Call readSSL = [&] { return failureOf(client.fetchZoneSetting<SSLMode>(zoneId, "ssl")); };
    const Call readTLS = [&] { return failureOf(client.fetchZoneSetting<MinTLSVersion>(zoneId, "min_tls_version")); };
    const Call readHTTPS = [&] { return failureOf(client.getAlwaysUseHTTPS(zoneId)); };
    // A missing result is fine for this read and counts as no packs, while settings, Universal SSL
    // and the CT read treat it as an error.
    const Call packs = [&] { return failureOf(client.getCertificatePacks(zoneId)); };
    const Call universal = [&] { return failureOf(client.getUniversalSSLEnabled(zoneId)); };
    const Call setUniversal = [&] { return failureOf(client.updateUniversalSSLEnabled(zoneId, true)); };
    // This read answers failures with its own fixed text, even when the envelope carries M1 and
    // M2.
    const Call ct = [&] { return failureOf(client.getCTMonitoringEnabled(zoneId)); };
    // The CT write accepts a 200 whose body is empty or plain text. It fails a 200 when the body
    // says success is false.
    const Call setCT = [&] { return failureOf(client.updateCTMonitoringEnabled(zoneId, false, {})); };
    const QByteArray twoErrors = R"({"success":false,"errors":[{"code":1,"message":"M1"},{"code":2,"message":"M2"}]})";

    const struct
    {
        const char *name;
        Call call;
        int status;
        QByteArray body;
        std::string expected;
    } cases[] = {
        {"ssl 404 html", readSSL, 404, "<html>nope</html>", "http 404: Failed to load ssl"},
        {"ssl 403 envelope", readSSL, 403, twoErrors, "http 403: M1, M2"},
        {"ssl bad value", readSSL, 200, R"({"success":true,"result":{"value":"fast"}})", "decode"},
        {"tls success false", readTLS, 200, R"({"success":false})", "api: Unknown error loading min_tls_version"},
        {"tls no result", readTLS, 200, R"({"success":true})", "api: Unknown error loading min_tls_version"},
        {"tls empty errors", readTLS, 200, R"({"success":false,"errors":[]})", "api: Unknown error loading min_tls_version"},
        {"tls errors", readTLS, 200, twoErrors, "api: M1, M2"},
        {"https odd value", readHTTPS, 200, R"({"success":true,"result":{"value":"maybe"}})", "decode"},
        {"https 500", readHTTPS, 500, "", "http 500: Failed to load always_use_https"},
        {"packs no result", packs, 200, R"({"success":true})", "ok"},
        {"packs empty", packs, 200, R"({"success":true,"result":[]})", "ok"},
        {"packs success false", packs, 200, R"({"success":false})", "api: Unknown error"},
        {"packs 403 html", packs, 403, "<html/>", "http 403: Failed to load certificate packs"},
        {"packs missing id", packs, 200, R"({"success":true,"result":[{"type":"x"}]})", "decode"},
        {"universal no result", universal, 200, R"({"success":true})", "api: Unknown error"},
        {"universal 401", universal, 401, twoErrors, "http 401: M1, M2"},
        {"universal 502 text", universal, 502, "bad gateway", "http 502: Failed to load Universal SSL status"},
        {"set universal 400", setUniversal, 400, "{}", "http 400: Failed to update Universal SSL"},
        {"set universal false", setUniversal, 200, twoErrors, "api: M1, M2"},
        {"set universal ok", setUniversal, 200, R"({"success":true})", "ok"},
        {"ct 403 says more", ct, 403, twoErrors, "http 403: CT monitoring unavailable"},
        {"ct empty result", ct, 200, R"({"success":true,"result":{}})", "ok"},
        {"ct success false", ct, 200, twoErrors, "api: CT monitoring unavailable"},
        {"ct no result", ct, 200, R"({"success":true})", "api: CT monitoring unavailable"},
        {"set ct 400 errors", setCT, 400, twoErrors, "http 400: M1, M2"},
        {"set ct 400 empty", setCT, 400, "", "http 400: CT monitoring update failed"},
        {"set ct 400 empty list", setCT, 400, R"({"success":false,"errors":[]})", "http 400: CT monitoring update failed"},
        {"set ct 200 empty", setCT, 200, "", "ok"},
        {"set ct 200 text", setCT, 200, "done", "ok"},
        {"set ct 200 success false", setCT, 200, R"({"success":false})", "api: CT monitoring update failed"},
        {"set ct 200 false with errors", setCT, 200, twoErrors, "api: M1, M2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Method and path match everything, so a row needs no knowledge of which endpoint its call
        // uses.
        server.injectFault("*", QRegularExpression(".*"), Fault::raw(c.status, c.body));
        EXPECT_EQ(outcome(c.call()), c.expected);
        // A fault left over from one row could otherwise answer the request of the next.
        server.clearFaults();
    }
    // The CT read's answer.
    server.injectFault("GET", QRegularExpression(".*"), Fault::raw(200, R"({"success":true,"result":{}})"));
    // The table row with the same body shows just that the read does not fail; here its value is
    // fixed as well: a result without the flag means off.
    EXPECT_FALSE(runSync(client.getCTMonitoringEnabled(zoneId)));
}

TEST_F(SSLEndpoints, RateLimitIsStoredOnErrorsAndKeptWithoutHeaders)
{
    // The fake counts the request itself: 77 set here is reported as 76 after one call. The call
    // fails with a 403, so the test also shows that the headers of a refused answer are stored.
    server.setRateLimit(77, 120);
    server.injectFault("GET", QRegularExpression(".*"), Fault::error(403, 9109, "Unauthorized"));
    EXPECT_TRUE(failureOf(client.getUniversalSSLEnabled(zoneId)));
    ASSERT_TRUE(CloudflareAPIClient::currentRateLimit());
    // A copy, so that the comparison at the end is with the earlier value and not with whatever
    // the client holds by then.
    const auto stored = *CloudflareAPIClient::currentRateLimit();
    EXPECT_EQ(stored.remaining, 76);

    server.setRateLimitHeaders(false);
    // The fault was used up by the first call, so this read succeeds. Its answer has no rate limit
    // headers, and the client must keep 76 rather than reset it.
    EXPECT_FALSE(failureOf(client.getCTMonitoringEnabled(zoneId)));
    ASSERT_TRUE(CloudflareAPIClient::currentRateLimit());
    EXPECT_EQ(CloudflareAPIClient::currentRateLimit()->remaining, stored.remaining);
}
