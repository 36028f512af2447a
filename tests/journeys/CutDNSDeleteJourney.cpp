/*
 * Drives the app's window against a fake server and checks both ends: the widgets show what the
 * user is told, the fake's request log and records show what was done. The records and the fault
 * are in place before launch. The deletion on the DNS tab leaves the History entry that the second
 * half rolls back, so the two halves can't be swapped.
 */
#include "journeys/Journey.h"

#include "views/zone/DNSRowView.h"

#include <QAbstractItemView>
#include <QRegularExpression>

// A record deleted on the DNS tab whose answer is cut after its success status: the deletion was made, so
// the tab says so, the row goes, History lists it, and rolling it back brings the record back.
TEST_F(Journey, ADeletionWhoseAnswerIsCutIsToldAsDoneAndCanBeRolledBack)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    const QString zoneId = fake.addZone(QStringLiteral("shop.example"), account).id;
    fake.addRecord(zoneId, QStringLiteral("A"), QStringLiteral("www"), QStringLiteral("192.0.2.1"), 300);
    fake.addRecord(zoneId, QStringLiteral("A"), QStringLiteral("api"), QStringLiteral("192.0.2.2"), 300);
    // Matches a DELETE with something after dns_records/, so neither loading the list nor creating
    // the record again is cut.
    fake.injectFault("DELETE", QRegularExpression(QStringLiteral("^/zones/.+/dns_records/.+$")),
                     FakeCloudflareServer::Fault::cutMidBody());

    launch();
    openZoneTab(account, QStringLiteral("shop.example"), QStringLiteral("DNS"));
    auto *records = waitFor<QAbstractItemView>(QStringLiteral("recordsView"));
    waitForRow(records, QStringLiteral("api.shop.example"));

    clickRow(records, QStringLiteral("api.shop.example"), [](const QRect &r) { return DNSRowView::deleteButtonRect(r).center(); });
    answerDialog(QStringLiteral("Delete DNS Record"), QStringLiteral("Delete"));
    waitForText(QStringLiteral("DNS record deleted successfully"));
    waitUntil([&] { return !row(records, QStringLiteral("api.shop.example")).isValid(); },
              QStringLiteral("the record to leave the list"));
    EXPECT_FALSE(isTextShown(QStringLiteral("Connection closed")));
    // Exactly one: a second DELETE, sent because the first answer was cut, would fail here.
    ASSERT_EQ(sent("DELETE", QStringLiteral("/zones/%1/dns_records/.*").arg(zoneId)).size(), 1);

    openSection(QStringLiteral("History"));
    auto *history = waitFor<QAbstractItemView>(QStringLiteral("historyList"));
    // One entry, not three: the two seeded records were put straight into the fake.
    waitUntil([&] { return history->model()->rowCount() == 1; }, QStringLiteral("the deletion's entry"));
    waitForText(QStringLiteral("Deleted"));
    clickRow(history, QStringLiteral("api.shop.example"));
    clickButton(QStringLiteral("Roll Back This Change"));
    answerDialog(QStringLiteral("Roll Back This Change"), QStringLiteral("Roll Back"));
    answerDialog(QStringLiteral("Rollback Complete"), QStringLiteral("OK"));
    bool restored = false;
    // www is still in the zone, so the match may be any record; name and address must agree in the
    // same one.
    for (const auto &record : fake.records(zoneId))
        restored = restored || (record.name == "api.shop.example" && record.content == "192.0.2.2");
    EXPECT_TRUE(restored);
}
