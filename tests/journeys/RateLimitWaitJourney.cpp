#include "journeys/Journey.h"

#include "networking/RequestBudget.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "support/ScaledClock.h"

#include <QAbstractItemView>

using Fault = FakeCloudflareServer::Fault;

// A screen's read refused for the rate limit: the status bar says how long it waits, and the list comes once
// the read goes again.
TEST_F(Journey, AReadRefusedForTheRateLimitSaysItWaitsAndThenLoads)
{
    // 40 s pass in 4. The clock outlives the test: screens torn down after it may still ask it the time.
    static ScaledClock clock(QDateTime::currentDateTimeUtc(), 10.0);
    RequestBudget::shared().setClock(&clock);
    fake.setClock(&clock);
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    fake.addZone(QStringLiteral("shop.test"), account);
    FakeWorkersStore workers;
    workers.install(fake);
    workers.addScript(account, QStringLiteral("api-gateway"));
    const QString scripts = QStringLiteral("/accounts/acc-acme/workers/scripts");
    fake.injectFault("GET", scripts, Fault::rateLimited(40));

    launch();
    openSection(QStringLiteral("Workers"));
    waitForText(QStringLiteral("Waiting for the API's rate limit (40 s)…"));
    waitForRow(waitFor<QAbstractItemView>(QStringLiteral("workersList")), QStringLiteral("api-gateway"));
    EXPECT_EQ(sent("GET", scripts).size(), 2);
    RequestBudget::shared().setClock(nullptr);
}
