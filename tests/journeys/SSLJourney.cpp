#include "journeys/Journey.h"

#include "support/FakeCloudflareServerSSL.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QJsonObject>

// A zone's SSL/TLS tab: change the encryption mode and a switch, switch HSTS on through its editor, and
// turn Universal SSL off after the confirmation; the fake records each change.
TEST_F(Journey, ChangeSSLSettingsOfAZone)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    const QString zoneId = fake.addZone(QStringLiteral("shop.example"), account).id;
    FakeSSLRoutes *ssl = FakeSSLRoutes::install(fake);

    launch();
    openZoneTab(account, QStringLiteral("shop.example"), QStringLiteral("SSL/TLS"));
    waitFor(QStringLiteral("SSLView"));
    waitForText(QStringLiteral("Currently:"));
    waitForText(QStringLiteral("shop.example, *.shop.example"));
    settle();

    // The encryption mode, by its card.
    click(waitFor(QStringLiteral("sslModeCard_strict")));
    waitUntil([&] { return sent("PATCH", QStringLiteral("/zones/%1/settings/ssl").arg(zoneId)).size() == 1; },
              QStringLiteral("the mode change"));
    EXPECT_EQ(sent("PATCH", QStringLiteral("/zones/%1/settings/ssl").arg(zoneId)).first().json(),
              (QJsonObject{{"value", "strict"}}));
    waitForText(QStringLiteral("Encryption mode set to Full (Strict)"));

    // A switch.
    click(waitForButton(QStringLiteral("Always Use HTTPS")));
    waitUntil([&] { return fake.setting(zoneId, QStringLiteral("always_use_https")) == QJsonValue("on"); },
              QStringLiteral("Always Use HTTPS on"));
    waitForText(QStringLiteral("Always Use HTTPS enabled"));

    // HSTS, behind the acknowledgement.
    clickButton(QStringLiteral("Configure…"));
    waitForDialog(QStringLiteral("HTTP Strict Transport Security"));
    click(waitFor(QStringLiteral("enableHSTS")));
    click(waitFor(QStringLiteral("understandsRisk")));
    clickButton(QStringLiteral("Save"));
    waitUntil([&] { return shownDialog(QStringLiteral("HTTP Strict Transport Security")) == nullptr; },
              QStringLiteral("the HSTS editor to close"));
    const auto hsts = sent("PATCH", QStringLiteral("/zones/%1/settings/security_header").arg(zoneId));
    ASSERT_EQ(hsts.size(), 1);
    EXPECT_TRUE(hsts.first().json().value("value").toObject().value("strict_transport_security").toObject().value("enabled").toBool());
    waitForText(QStringLiteral("Edit…"));

    // Universal SSL off, after the confirmation.
    clickButton(QStringLiteral("Disable Universal SSL"));
    answerDialog(QStringLiteral("Disable Universal SSL"), QStringLiteral("Disable"));
    waitUntil([&] { return !ssl->universalSSLEnabled(zoneId); }, QStringLiteral("Universal SSL off"));
    const auto universal = sent("PATCH", QStringLiteral("/zones/%1/ssl/universal/settings").arg(zoneId));
    ASSERT_EQ(universal.size(), 1);
    EXPECT_EQ(universal.first().json(), (QJsonObject{{"enabled", false}}));
    waitForText(QStringLiteral("Enable Universal SSL"));
    settle();
    for (const Request &request : fake.requests())
        EXPECT_EQ(bearer(request), token);
}
