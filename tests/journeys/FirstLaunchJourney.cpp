#include "journeys/Journey.h"

#include "platform/MemorySecretStore.h"
#include "services/KeychainService.h"
#include "views/dashboard/StatCard.h"

#include <QLineEdit>

namespace {

QString storedToken(const MemorySecretStore &keyring)
{
    const auto bytes = keyring.get(QString::fromLatin1(KeychainService::serviceName),
                                   QString::fromLatin1(KeychainService::accountName));
    return bytes ? QString::fromUtf8(*bytes) : QString();
}

} // namespace

TEST_F(Journey, FirstLaunchThroughOnboardingToTheDashboard)
{
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    fake.addZones(12, account, QStringLiteral("shop"));
    const QString refused = QStringLiteral("refused-token-abcdef");
    fake.refuseToken(refused);

    launch();
    waitFor(QStringLiteral("onboarding"));
    waitForText(QStringLiteral("Welcome to Larkspan"));
    clickButton(QStringLiteral("Continue"));

    // The token step: a refused token shows its error and is not stored.
    waitForText(QStringLiteral("Connect Your Cloudflare Account"));
    auto *field = waitFor<QLineEdit>(QStringLiteral("tokenField"));
    typeInto(field, refused);
    clickButton(QStringLiteral("Save & Verify"));
    auto *error = waitFor(QStringLiteral("tokenError"));
    EXPECT_FALSE(textsShownIn(error).isEmpty());
    EXPECT_TRUE(storedToken(*keyring).isEmpty());
    const QList<Request> refusedChecks = sent("GET", QStringLiteral("/user/tokens/verify"));
    ASSERT_EQ(refusedChecks.size(), 1);
    EXPECT_EQ(bearer(refusedChecks.first()), refused);

    // A good one is checked, stored, and the walk-through goes on.
    const int beforeGood = mark();
    typeInto(field, token);
    clickButton(QStringLiteral("Save & Verify"));
    waitForText(QStringLiteral("Everything You Need"));
    EXPECT_EQ(storedToken(*keyring), token);
    clickButton(QStringLiteral("Continue"));
    waitForText(QStringLiteral("You're All Set!"));
    clickButton(QStringLiteral("Get Started"));

    // The main screen, its dashboard with the account's real figures, and no settings sheet over it: the
    // token is already read, so the setup the signed-out screen would open is closed before it shows.
    waitFor(QStringLiteral("domainsList"));
    settle();
    EXPECT_EQ(shown(QStringLiteral("settings")), nullptr) << screenText().toStdString();
    auto *dashboard = waitFor(QStringLiteral("dashboard"));
    waitUntil(
        [&] {
            for (StatCard *card : dashboard->findChildren<StatCard *>())
                if (card->title() == QLatin1String("Total Sites"))
                    return card->value() == QLatin1String("12");
            return false;
        },
        QStringLiteral("\"Total Sites\" to read 12"));
    settle();
    EXPECT_FALSE(isTextShown(QStringLiteral("No Zones Found")));
    EXPECT_EQ(shown(QStringLiteral("dashboardError")), nullptr);

    // Everything after the good token went out with it, and nothing with the refused one.
    const QList<Request> after = sentSince(beforeGood);
    ASSERT_FALSE(after.isEmpty());
    for (const Request &request : after)
        EXPECT_EQ(bearer(request), token) << request.requestLine.toStdString();
    EXPECT_FALSE(sent("GET", QStringLiteral("/zones")).isEmpty());
    EXPECT_FALSE(sent("GET", QStringLiteral("/accounts")).isEmpty());
}

TEST_F(Journey, AFailedDashboardLoadShowsItsErrorNotAnEmptyAccount)
{
    signedIn();
    fake.addZones(3, fake.addAccount(QStringLiteral("Acme")).id);
    fake.injectFault("GET", QStringLiteral("/zones"),
                     FakeCloudflareServer::Fault::error(500, 1000, QStringLiteral("Zone listing is down")), -1);

    launch();
    auto *error = waitFor(QStringLiteral("dashboardError"));
    EXPECT_TRUE(textsShownIn(error).join(QLatin1Char(' ')).contains(QStringLiteral("Zone listing is down")))
        << screenText().toStdString();
    EXPECT_FALSE(isTextShown(QStringLiteral("No Zones Found")));

    // The refresh control tries again; once the API answers, the figures replace the error.
    fake.clearFaults();
    clickButton(QStringLiteral("Refresh dashboard"));
    waitUntil([&] { return shown(QStringLiteral("dashboardError")) == nullptr; }, QStringLiteral("the error to go"));
    settle();
    EXPECT_FALSE(isTextShown(QStringLiteral("No Zones Found")));
}
