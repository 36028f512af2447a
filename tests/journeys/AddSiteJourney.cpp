#include "journeys/Journey.h"

#include <QAbstractItemView>
#include <QJsonObject>

// Sites → "+" → a new zone, pending with its name servers → activated → "Done" → listed.
TEST_F(Journey, AddASiteAndSeeItActivatedAndListed)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    fake.addZones(3, account, QStringLiteral("shop"));

    launch();
    openSection(QStringLiteral("Sites/Zones"));
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
    waitUntil([&] { return list->model()->rowCount() == 3; }, QStringLiteral("the three zones"));
    settle(); // the account list arrives and selects the only account

    clickButton(QStringLiteral("Add New Site"));
    waitForDialog(QStringLiteral("Add New Site"));
    typeInto(QStringLiteral("domainNameField"), QStringLiteral("newsite.example"));
    clickButton(QStringLiteral("Create"));

    // Pending: the sheet shows the zone's name servers and waits for activation.
    waitFor(QStringLiteral("zoneCreatedSection"));
    waitForText(QStringLiteral("Waiting for DNS activation..."));
    FakeCloudflareServer::Zone *created = fake.zoneByName(QStringLiteral("newsite.example"));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->status, "pending");
    ASSERT_FALSE(created->nameServers.isEmpty());
    for (const QString &server : created->nameServers)
        EXPECT_TRUE(isTextShown(server)) << server.toStdString();
    const QList<Request> creates = sent("POST", QStringLiteral("/zones"));
    ASSERT_EQ(creates.size(), 1);
    EXPECT_EQ(creates.first().json().value("name").toString(), "newsite.example");
    EXPECT_EQ(creates.first().json().value("account").toObject().value("id").toString(), account)
        << "the zone goes to the selected account";
    EXPECT_EQ(creates.first().json().value("type").toString(), "full");

    // The user changes the name servers at the registrar; the API now reports the zone active.
    created->status = QStringLiteral("active");
    created->activatedOn = QStringLiteral("2026-01-02T03:04:05Z");
    const int beforeCheck = mark();
    clickButton(QStringLiteral("Check Now"));
    waitForText(QStringLiteral("Zone is activated and ready!"));
    bool readTheZone = false;
    for (const Request &request : sentSince(beforeCheck))
        readTheZone = readTheZone || (request.method == "GET" && request.path == "/zones/" + created->id.toUtf8());
    EXPECT_TRUE(readTheZone);

    // "Done" closes the sheet and the list is read again with the new zone.
    const int beforeDone = mark();
    clickButton(QStringLiteral("Done"));
    waitUntil([&] { return shownDialog(QStringLiteral("Add New Site")) == nullptr; }, QStringLiteral("the sheet to close"));
    waitForRow(list, QStringLiteral("newsite.example"));
    bool reloaded = false;
    for (const Request &request : sentSince(beforeDone))
        reloaded = reloaded || (request.method == "GET" && request.path == "/zones");
    EXPECT_TRUE(reloaded);
    for (const Request &request : fake.requests())
        EXPECT_EQ(bearer(request), token) << request.requestLine.toStdString();
}

// The empty list's "Add Zone" opens the same sheet; a zone created and left pending is listed too.
TEST_F(Journey, AddZoneFromTheEmptyListAndCloseWhilePending)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;

    launch();
    openSection(QStringLiteral("Sites/Zones"));
    waitForText(QStringLiteral("No domains found"));
    settle();
    clickButton(QStringLiteral("Add Zone"));
    waitForDialog(QStringLiteral("Add New Site"));
    typeInto(QStringLiteral("domainNameField"), QStringLiteral("first.example"));
    clickButton(QStringLiteral("Create"));
    waitForText(QStringLiteral("Waiting for DNS activation..."));

    ASSERT_EQ(sent("POST", QStringLiteral("/zones")).size(), 1);
    EXPECT_EQ(sent("POST", QStringLiteral("/zones")).first().json().value("account").toObject().value("id").toString(),
              account);

    // Created, the sheet has nothing left to cancel or create: "Done" closes it while the zone is pending.
    EXPECT_EQ(shownButton(QStringLiteral("Cancel")), nullptr);
    EXPECT_EQ(shownButton(QStringLiteral("Create")), nullptr);
    clickButton(QStringLiteral("Done"));
    waitUntil([&] { return shownDialog(QStringLiteral("Add New Site")) == nullptr; }, QStringLiteral("the sheet to close"));
    waitForRow(waitFor<QAbstractItemView>(QStringLiteral("zonesList")), QStringLiteral("first.example"));
    EXPECT_FALSE(isTextShown(QStringLiteral("coming soon")));
}
