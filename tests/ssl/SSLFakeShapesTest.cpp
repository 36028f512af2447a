// The fake's SSL/TLS routes answer in the reference's shapes (the CT routes are outside the reference).
#include "platform/HttpSession.h"
#include "support/ApiContract.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerSSL.h"
#include "support/RunSync.h"

#include <QJsonDocument>
#include <QNetworkRequest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// Sends each request over real HTTP and passes the fake's answer to the contract check, so that
// tests built on the fake rest on realistic shapes.
TEST(SSLFakeShapes, RoutesAnswerInTheDocumentedShape)
{
    FakeCloudflareServer server;
    FakeSSLRoutes::install(server);
    HttpSession session{5s, 10s};
    const QByteArray z = "/zones/" + server.addZone("shape.example").id.toLatin1();
    const struct
    {
        QByteArray method, path, body;
        // False skips the contract check for a route; its status and success flag are still
        // tested.
        bool documented;
    } cases[] = {
        {"GET", z + "/ssl/certificate_packs", {}, true},
        {"GET", z + "/ssl/certificate_packs?status=all", {}, true},
        {"GET", z + "/ssl/universal/settings", {}, true},
        {"PATCH", z + "/ssl/universal/settings", R"({"enabled":false})", true},
        {"GET", z + "/settings/security_header", {}, true},
        {"PATCH", z + "/settings/min_tls_version", R"({"value":"1.2"})", true},
        {"GET", z + "/ct/alerting", {}, false},
        {"PATCH", z + "/ct/alerting", R"({"enabled":true})", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.method + " " + c.path).toStdString());
        // Joined from encoded bytes because a row's path may already hold a query, as in
        // "?status=all".
        QNetworkRequest request(QUrl::fromEncoded(server.baseURL().toEncoded() + c.path, QUrl::StrictMode));
        request.setRawHeader("Authorization", "Bearer test-token");
        request.setRawHeader("Content-Type", "application/json");
        const HttpResponse r = runSync(session.send(request, c.method, c.body));
        // Ends the test at the first wrong status and prints the body, which would not be worth
        // checking further.
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        EXPECT_TRUE(body.value("success").toBool());
        if (c.documented) {
            // Uses the path the server recorded, since c.path may carry a query.
            const QStringList errors = ApiContract::checkResponse(c.method, server.lastRequest().path, body);
            EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        }
    }
}
