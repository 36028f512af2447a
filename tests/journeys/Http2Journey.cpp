/*
 * Drives one zone and DNS flow through a TLS proxy and then holds two logs of the same traffic
 * against each other: the fake's, which shows the body and token of each request, and the proxy's,
 * which shows its protocol. The proxy must run before its address is handed to the client, and
 * that must happen before launch(), or the first requests would go straight to the fake. Equal
 * counts in both logs prove that no request took another way.
 */
#include "journeys/Journey.h"

#include "networking/CloudflareAPIClient.h"
#include "support/TlsFrontend.h"

#include <QAbstractItemView>
#include <QJsonObject>
#include <QScopeGuard>

// The whole window over HTTPS with HTTP/2, as the real API is spoken to: nginx with a test certificate in front
// of the fake, given to the app as the suite gives it (LARKSPAN_API_BASE_URL and LARKSPAN_API_CA_FILE).
TEST_F(Journey, SignInAndCreateARecordOverHttpsWithHttp2)
{
    TlsFrontend tls(fake.port(), TestCertificate::shared());
    ASSERT_TRUE(tls.start()) << tls.error().toStdString();
    qputenv("LARKSPAN_API_BASE_URL", tls.apiBaseURL().toString().toUtf8());
    qputenv("LARKSPAN_API_CA_FILE", tls.caFile().toUtf8());
    // Runs on every way out, a failed ASSERT or a wait that throws included, so that later tests
    // in this process do not inherit this proxy's address.
    const auto unset = qScopeGuard([] {
        qunsetenv("LARKSPAN_API_BASE_URL");
        qunsetenv("LARKSPAN_API_CA_FILE");
    });
    // SetUp() pointed the client at the fake itself; this overrides it for one test, and the next
    // SetUp() sets it back.
    CloudflareAPIClient::setBaseURL(tls.apiBaseURL());

    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    const QString zoneId = fake.addZone(QStringLiteral("shop.example"), account).id;
    fake.addRecord(zoneId, QStringLiteral("A"), QStringLiteral("www"), QStringLiteral("192.0.2.1"), 300);

    launch();
    openZoneTab(account, QStringLiteral("shop.example"), QStringLiteral("DNS"));
    auto *records = waitFor<QAbstractItemView>(QStringLiteral("recordsView"));
    waitForRow(records, QStringLiteral("www.shop.example"));

    clickButton(QStringLiteral("Add DNS Record"));
    waitForDialog(QStringLiteral("Add DNS Record"));
    typeInto(QStringLiteral("nameField"), QStringLiteral("api"));
    typeInto(QStringLiteral("contentField"), QStringLiteral("192.0.2.10"));
    clickButton(QStringLiteral("Create"));
    waitUntil([&] { return shownDialog(QStringLiteral("Add DNS Record")) == nullptr; }, QStringLiteral("the sheet to close"));
    waitForRow(records, QStringLiteral("api.shop.example"));
    waitForText(QStringLiteral("DNS record created successfully"));
    // Both logs are counted below, so no request may still be under way when they are read.
    settle();

    const QList<Request> creates = sent("POST", QStringLiteral("/zones/%1/dns_records").arg(zoneId));
    ASSERT_EQ(creates.size(), 1);
    EXPECT_EQ(creates.first().json().value("content").toString(), "192.0.2.10");
    for (const Request &request : fake.requests())
        EXPECT_EQ(bearer(request), token) << request.requestLine.toStdString();

    // Every request the fake answered came to nginx over HTTP/2.
    const auto log = tls.waitForLogEntries(fake.requestCount());
    EXPECT_EQ(log.size(), fake.requestCount());
    int posts = 0;
    for (const auto &entry : log) {
        EXPECT_EQ(entry.protocol, "HTTP/2.0") << entry.method.constData() << " " << entry.target.constData();
        // Counted in the proxy's log too: a repeated create would give 2 here.
        posts += entry.method == "POST" && entry.target.endsWith("/dns_records") ? 1 : 0;
    }
    EXPECT_EQ(posts, 1);
}
