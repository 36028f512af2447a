#include "journeys/Journey.h"

#include "services/DNSHistoryService.h"
#include "views/subdomains/SubdomainRowView.h"

#include <QAbstractItemView>
#include <QJsonObject>

// Sub Domain: CNAMEs gathered from zones on two pages, one label added to three zones, one edited in
// the record form, one deleted.
TEST_F(Journey, SubdomainsAcrossZonesAddEditAndDelete)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    QStringList ids;
    for (int i = 1; i <= 60; ++i)
        ids << fake.addZone(QStringLiteral("zone%1.example").arg(i, 2, 10, QLatin1Char('0')), account).id;
    fake.addRecord(ids[0], QStringLiteral("CNAME"), QStringLiteral("www"), QStringLiteral("zone01.example"));
    fake.addRecord(ids[54], QStringLiteral("CNAME"), QStringLiteral("www"), QStringLiteral("zone55.example"));
    fake.addRecord(ids[54], QStringLiteral("A"), QStringLiteral("api"), QStringLiteral("192.0.2.1"));

    launch();
    // The Sub Domain screen is made with the account selected at that moment.
    waitForAccountSelected(account);
    const int start = mark();
    openSection(QStringLiteral("Sub Domains"));
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("subdomainsList"));
    waitForRow(list, QStringLiteral("www.zone01.example"));
    waitForRow(list, QStringLiteral("www.zone55.example")); // a zone on the second page
    EXPECT_FALSE(row(list, QStringLiteral("api.zone55.example")).isValid());
    waitForText(QStringLiteral("Showing 2 of 2 subdomains"));
    QStringList zonePages;
    for (const Request &r : sentSince(start))
        if (r.path == "/zones" && r.queryValue("account.id") == account)
            zonePages << r.queryValue("page") + "/" + r.queryValue("per_page");
    EXPECT_EQ(zonePages, QStringList({"1/50", "2/50"}));
    settle();

    // Add "shop" to three zones.
    const int beforeAdd = mark();
    clickButton(QStringLiteral("Add subdomain to selected zones"));
    waitForDialog(QStringLiteral("Add Subdomain"));
    typeInto(QStringLiteral("subdomainNameField"), QStringLiteral("Shop"));
    auto *zones = waitFor<QAbstractItemView>(QStringLiteral("zonePickList"));
    typeInto(QStringLiteral("zoneSearchField"), QStringLiteral("zone0"));
    for (const char *name : {"zone01.example", "zone02.example", "zone03.example"})
        clickRow(zones, QString::fromLatin1(name));
    waitForText(QStringLiteral("3 selected"));
    clickButton(QStringLiteral("Add Subdomain"));
    waitUntil([&] { return shownDialog(QStringLiteral("Add Subdomain")) == nullptr; }, QStringLiteral("the sheet to close"));
    waitForText(QStringLiteral("Subdomain added successfully"));
    waitForRow(list, QStringLiteral("shop.zone03.example"));
    const QList<Request> posts = sent("POST", QStringLiteral("/zones/[^/]+/dns_records"));
    ASSERT_EQ(posts.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(posts[i].segments.value(1), ids[i]);
        EXPECT_EQ(posts[i].json().value("name").toString(), QStringLiteral("shop.zone0%1.example").arg(i + 1));
        EXPECT_EQ(posts[i].json().value("type").toString(), "CNAME");
    }
    EXPECT_FALSE(sentSince(beforeAdd).isEmpty());
    settle();

    // Edit one in the record form.
    clickRow(list, QStringLiteral("www.zone55.example"),
             [](const QRect &r) { return SubdomainRowView::editButtonRect(r).center(); });
    waitForDialog(QStringLiteral("Edit DNS Record"));
    typeInto(QStringLiteral("contentField"), QStringLiteral("zone01.example"));
    clickButton(QStringLiteral("Save"));
    waitUntil([&] { return shownDialog(QStringLiteral("Edit DNS Record")) == nullptr; }, QStringLiteral("the form to close"));
    const QList<Request> patches = sent("PATCH", QStringLiteral("/zones/%1/dns_records/.*").arg(ids[54]));
    ASSERT_EQ(patches.size(), 1);
    EXPECT_EQ(patches.first().json().value("content").toString(), "zone01.example");
    waitUntil([&] {
        const auto &entries = DNSHistoryService::shared().entries();
        return !entries.isEmpty() && entries.first().comment == QStringLiteral("Subdomain edited");
    }, QStringLiteral("the edit's history entry"));
    settle();

    // Delete one after the confirmation.
    clickRow(list, QStringLiteral("shop.zone02.example"),
             [](const QRect &r) { return SubdomainRowView::deleteButtonRect(r).center(); });
    answerDialog(QStringLiteral("Delete Subdomain"), QStringLiteral("Delete"));
    waitUntil([&] { return !row(list, QStringLiteral("shop.zone02.example")).isValid(); },
              QStringLiteral("the subdomain to leave the list"));
    ASSERT_EQ(sent("DELETE", QStringLiteral("/zones/%1/dns_records/.*").arg(ids[1])).size(), 1);
    waitForRow(list, QStringLiteral("shop.zone01.example"));
    settle();
    for (const Request &request : fake.requests())
        EXPECT_EQ(bearer(request), token) << request.requestLine.toStdString();
}

// An add across three zones, one answered by a gateway with its read-back and the list's next read failing: it
// may or may not have been made there. Pressed again, that zone is read first and shows it made: nothing is
// sent again, to it or to the zones that hold it already.
TEST_F(Journey, ASubdomainAddRetriedAfterMayOrMayNotReadsFirstAndSendsNothingTwice)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    QStringList ids;
    for (const char *name : {"one.example", "two.example", "three.example"}) {
        ids << fake.addZone(QString::fromLatin1(name), account).id;
        fake.addRecord(ids.last(), QStringLiteral("CNAME"), QStringLiteral("www"), QString::fromLatin1(name));
    }
    launch();
    waitForAccountSelected(account);
    openSection(QStringLiteral("Sub Domains"));
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("subdomainsList"));
    waitForRow(list, QStringLiteral("www.three.example"));
    settle();
    const QString two = QStringLiteral("/zones/%1/dns_records").arg(ids[1]);
    fake.injectFault("POST", two, FakeCloudflareServer::Fault::carriedOutThenGateway(502));
    fake.injectFault("GET", two, FakeCloudflareServer::Fault::error(500, 10000, QStringLiteral("Internal error")), 2);

    clickButton(QStringLiteral("Add subdomain to selected zones"));
    waitForDialog(QStringLiteral("Add Subdomain"));
    typeInto(QStringLiteral("subdomainNameField"), QStringLiteral("shop"));
    auto *zones = waitFor<QAbstractItemView>(QStringLiteral("zonePickList"));
    for (const char *name : {"one.example", "two.example", "three.example"})
        clickRow(zones, QString::fromLatin1(name));
    waitForText(QStringLiteral("3 selected"));
    clickButton(QStringLiteral("Add Subdomain"));
    waitForText(QStringLiteral("may or may not have been made"));
    settle();
    ASSERT_EQ(sent("POST", QStringLiteral("/zones/[^/]+/dns_records")).size(), 3);

    const int before = mark();
    clickButton(QStringLiteral("Add Subdomain"));
    waitForText(QStringLiteral("Subdomain added successfully"));
    settle();
    for (const Request &request : sentSince(before))
        EXPECT_NE(request.method, "POST") << request.target.constData();
    for (const QString &id : ids) {
        int shops = 0;
        for (const auto &record : fake.records(id))
            shops += record.name.startsWith(QLatin1String("shop.")) ? 1 : 0;
        EXPECT_EQ(shops, 1);
    }
}

// An add across two zones, one answered by a gateway before the server acted: "may or may not", and the list
// read right after it shows nothing there yet. The server makes that zone's add late. Pressed again, that zone
// is read first and shows the earlier add made: nothing is sent there, and it counts as added.
TEST_F(Journey, ASubdomainAddMadeLateIsFoundByTheNextPressNotSentAgain)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    const QString one = fake.addZone(QStringLiteral("one.example"), account).id;
    const QString two = fake.addZone(QStringLiteral("two.example"), account).id;
    fake.addRecord(one, QStringLiteral("CNAME"), QStringLiteral("www"), QStringLiteral("one.example"));
    launch();
    waitForAccountSelected(account);
    openSection(QStringLiteral("Sub Domains"));
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("subdomainsList"));
    waitForRow(list, QStringLiteral("www.one.example"));
    settle();
    const QString twoRecords = QStringLiteral("/zones/%1/dns_records").arg(two);
    fake.injectFault("POST", twoRecords, FakeCloudflareServer::Fault::html(502));

    clickButton(QStringLiteral("Add subdomain to selected zones"));
    waitForDialog(QStringLiteral("Add Subdomain"));
    typeInto(QStringLiteral("subdomainNameField"), QStringLiteral("shop"));
    auto *zones = waitFor<QAbstractItemView>(QStringLiteral("zonePickList"));
    for (const char *name : {"one.example", "two.example"})
        clickRow(zones, QString::fromLatin1(name));
    waitForText(QStringLiteral("2 selected"));
    clickButton(QStringLiteral("Add Subdomain"));
    waitForText(QStringLiteral("may or may not have been made"));
    settle(); // the list is read again, before the server acted
    const QList<Request> posts = sent("POST", twoRecords);
    ASSERT_EQ(posts.size(), 1);
    fake.carryOut(posts.first().index);

    const int before = mark();
    clickButton(QStringLiteral("Add Subdomain"));
    waitForText(QStringLiteral("Subdomain added successfully"));
    settle();
    for (const Request &request : sentSince(before))
        EXPECT_NE(request.method, "POST") << request.target.constData();
    for (const QString &id : {one, two}) {
        int shops = 0;
        for (const auto &record : fake.records(id))
            shops += record.name.startsWith(QLatin1String("shop.")) ? 1 : 0;
        EXPECT_EQ(shops, 1);
    }
}
