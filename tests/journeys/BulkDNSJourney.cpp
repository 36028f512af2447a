/*
 * Ticks one zone on each of two pages of the zone list and follows that selection through the two
 * sheets that act on it. The deletion sheet is opened only to compare its names, then cancelled;
 * the bulk DNS sheet is carried through. The outcome is checked both in the fake server's records
 * and in the requests it received.
 */
#include "journeys/Journey.h"

#include "views/sites/ZoneRowDelegate.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QJsonObject>
#include <QListWidget>

namespace {

// Asks the delegate where the box lies in a row, so the click lands on it and not on the row's
// middle. Passed to clickRow as the point to press.
QPoint checkBox(const QRect &row)
{
    return ZoneRowDelegate::checkBoxRect(row).center();
}

} // namespace

// Zones selected on two pages of Sites each get the record of one bulk create.
TEST_F(Journey, BulkCreateReachesZonesSelectedOnDifferentPages)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    fake.addZones(12, account, QStringLiteral("shop"));

    launch();
    openSection(QStringLiteral("Sites/Zones"));
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
    waitForAccountSelected(account);
    waitForText(QStringLiteral("Page 1 of 2"));
    // The name is taken from the model, so the test does not depend on how the zones are sorted.
    const QString first = list->model()->index(0, 0).data().toString();
    clickRow(list, first, checkBox);
    waitForText(QStringLiteral("1 selected"));

    click(waitFor(QStringLiteral("nextPage")));
    waitForText(QStringLiteral("Page 2 of 2"));
    // The page label may change before the rows do. An empty list would also lack the first zone,
    // hence the row count; without it the name read next could be empty.
    waitUntil([&] { return !row(list, first).isValid() && list->model()->rowCount() > 0; },
              QStringLiteral("the second page's zones"));
    const QString second = list->model()->index(0, 0).data().toString();
    clickRow(list, second, checkBox);
    waitForText(QStringLiteral("2 selected"));

    // The typed deletion names the two zones it would delete, whichever page they were ticked on.
    QStringList ticked{first, second};
    ticked.sort(Qt::CaseInsensitive);
    // Sorts the same way as the expected names, so the comparison ignores the order in which a
    // sheet lists them.
    const auto namesIn = [](QListWidget *names) {
        QStringList shown;
        for (int i = 0; i < names->count(); ++i)
            shown << names->item(i)->text();
        shown.sort(Qt::CaseInsensitive);
        return shown;
    };
    clickButton(QStringLiteral("Delete Zone"));
    waitForDialog(QStringLiteral("Delete 2 Zones?"));
    EXPECT_EQ(namesIn(waitFor<QListWidget>(QStringLiteral("zonesToDelete"))), ticked);
    clickButton(QStringLiteral("Cancel"));
    waitUntil([&] { return shownDialog(QStringLiteral("Delete 2 Zones?")) == nullptr; }, QStringLiteral("the confirmation to close"));
    EXPECT_TRUE(sent("DELETE", QStringLiteral("/zones/.*")).isEmpty());

    clickButton(QStringLiteral("Add DNS"));
    waitForDialog(QStringLiteral("Add Bulk DNS"));
    // The sheet lists the zones it will change, not only their count.
    EXPECT_EQ(namesIn(waitFor<QListWidget>(QStringLiteral("selectedZoneNames"))), ticked);
    typeInto(QStringLiteral("nameField"), QStringLiteral("mail"));
    typeInto(QStringLiteral("contentField"), QStringLiteral("192.0.2.25"));
    clickButton(QStringLiteral("Create DNS Records"));

    const FakeCloudflareServer::Zone *firstZone = fake.zoneByName(first);
    const FakeCloudflareServer::Zone *secondZone = fake.zoneByName(second);
    ASSERT_TRUE(firstZone && secondZone);
    // Only "mail" is typed, but the stored name must be complete: in a zone shop.example it is
    // mail.shop.example. No type is chosen in the sheet, so A is its default.
    const auto hasRecord = [&](const QString &zoneId, const QString &zoneName) {
        for (const auto &record : fake.records(zoneId))
            if (record.name == "mail." + zoneName && record.content == "192.0.2.25" && record.type == "A")
                return true;
        return false;
    };
    waitUntil([&] { return hasRecord(firstZone->id, first) && hasRecord(secondZone->id, second); },
              QStringLiteral("the record in both zones"));
    EXPECT_FALSE(isTextShown(QStringLiteral("Zone not found")));
    waitUntil([&] { return shownDialog(QStringLiteral("Add Bulk DNS")) == nullptr; }, QStringLiteral("the sheet to close"));

    const QList<Request> creates = sent("POST", QStringLiteral("/zones/[^/]+/dns_records"));
    ASSERT_EQ(creates.size(), 2);
    QStringList zones;
    for (const Request &request : creates) {
        // Segment 1 of /zones/<id>/dns_records is the zone id.
        zones << request.segments.value(1);
        EXPECT_EQ(request.json().value("type").toString(), "A");
    }
    // The creates may arrive in either order, so both lists are sorted. Two creates for the same
    // zone would pass the count above but fail here.
    zones.sort();
    QStringList expected{firstZone->id, secondZone->id};
    expected.sort();
    EXPECT_EQ(zones, expected);
}
