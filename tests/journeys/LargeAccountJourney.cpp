#include "journeys/Journey.h"

#include "networking/RequestBudget.h"
#include "support/ScaledClock.h"

#include <QAbstractItemView>
#include <QMap>
#include <QSet>

#include <iostream>

// A large account against an API with a small rate limit: Sub Domain reads every zone, says that it waits
// for the limit while it does, shows the rows read so far, and ends complete without a refused request.
TEST_F(Journey, SubdomainsOnALargeAccountWaitForTheRateLimitAndEndComplete)
{
    // 60 requests per 30 s, and 30 s pass in a second. The clock outlives the test: screens torn down after
    // it may still ask it the time.
    static ScaledClock clock(QDateTime::currentDateTimeUtc(), 30.0);
    RequestBudget::shared().setClock(&clock);
    fake.setClock(&clock);
    fake.setRateLimitPolicy(60, 30);
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    for (auto *zone : fake.addZones(300, account, QStringLiteral("shop")))
        fake.addRecord(zone->id, QStringLiteral("CNAME"), QStringLiteral("www"), zone->name);

    launch();
    waitForAccountSelected(account);
    const int start = mark();
    openSection(QStringLiteral("Sub Domains"));
    // Once the zones are being read, the window stands still until the wait is seen: a busy machine
    // cannot end it first.
    waitUntil(
        [&] {
            QWidget *progress = shown(QStringLiteral("gatheringProgress"));
            return progress && textsShownIn(progress).join(QString()).startsWith(QStringLiteral("Read "));
        },
        QStringLiteral("the first zones read"));
    clock.hold();
    waitForText(QStringLiteral("waiting for the API's rate limit"));
    const QString progress = textsShownIn(waitFor(QStringLiteral("gatheringProgress"))).join(QString());
    EXPECT_TRUE(progress.startsWith(QStringLiteral("Read "))) << progress.toStdString();
    EXPECT_TRUE(progress.contains(QStringLiteral(" of 300 zones · waiting for the API's rate limit ("))) << progress.toStdString();
    // The rows read so far are there to use.
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("subdomainsList"));
    EXPECT_GT(list->model()->rowCount(), 0);
    clock.resume();

    waitUntil([&] { return isTextShown(QStringLiteral("of 300 subdomains")) && !shown(QStringLiteral("gatheringProgress")); },
              QStringLiteral("every zone read"));
    EXPECT_FALSE(isTextShown(QStringLiteral("could not be read")));
    QSet<QString> listed;
    int refused = 0;
    for (const Request &r : sentSince(start)) {
        if (r.segments.size() == 3 && r.segments[2] == QLatin1String("dns_records"))
            listed.insert(r.segments[1]);
        refused += r.status == 429 ? 1 : 0;
    }
    EXPECT_EQ(listed.size(), 300);
    EXPECT_EQ(refused, 0) << "no request of the screen ran into the limit";
    RequestBudget::shared().setClock(nullptr);
}

// One start of the app on a 1,200-zone account: how many requests it sends, and none of them twice.
TEST_F(Journey, OneStartOnA1200ZoneAccountSendsEachDistinctRequestOnce)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    fake.addZones(1200, account, QStringLiteral("site"));

    launch();
    waitForAccountSelected(account);
    settle();

    QMap<QByteArray, int> sends;
    for (const Request &r : fake.requests())
        ++sends[r.method + ' ' + r.target];
    std::cout << "[ start-up ] " << fake.requestCount() << " requests, " << sends.size()
              << " distinct, on a 1,200-zone account\n";
    for (auto it = sends.cbegin(); it != sends.cend(); ++it) {
        if (it.value() > 1)
            std::cout << "  " << it.value() << "x " << it.key().constData() << "\n";
        EXPECT_EQ(it.value(), 1) << it.key().toStdString() << " was sent " << it.value() << " times";
    }
    RecordProperty("startupRequests", fake.requestCount());
}
