#include "journeys/Journey.h"

#include "views/zone/DNSRowView.h"

#include <QAbstractItemView>
#include <QJsonObject>

// A zone's DNS tab: add, edit and delete a record; History lists the three changes; one is rolled back.
TEST_F(Journey, ChangeRecordsOnTheDNSTabAndRollBackFromHistory)
{
    const QString zoneId = openShopDNSTab();
    auto *records = waitFor<QAbstractItemView>(QStringLiteral("recordsView"));

    // Add.
    clickButton(QStringLiteral("Add DNS Record"));
    waitForDialog(QStringLiteral("Add DNS Record"));
    typeInto(QStringLiteral("nameField"), QStringLiteral("api"));
    typeInto(QStringLiteral("contentField"), QStringLiteral("192.0.2.10"));
    clickButton(QStringLiteral("Create"));
    waitUntil([&] { return shownDialog(QStringLiteral("Add DNS Record")) == nullptr; }, QStringLiteral("the sheet to close"));
    waitForRow(records, QStringLiteral("api.shop.example"));
    const QList<Request> creates = sent("POST", QStringLiteral("/zones/%1/dns_records").arg(zoneId));
    ASSERT_EQ(creates.size(), 1);
    EXPECT_EQ(creates.first().json().value("type").toString(), "A");
    EXPECT_EQ(creates.first().json().value("content").toString(), "192.0.2.10");

    // Edit, through the row's edit button.
    clickRow(records, QStringLiteral("api.shop.example"), [](const QRect &r) { return DNSRowView::editButtonRect(r).center(); });
    waitForDialog(QStringLiteral("Edit DNS Record"));
    typeInto(QStringLiteral("contentField"), QStringLiteral("192.0.2.20"));
    clickButton(QStringLiteral("Save"));
    waitUntil([&] { return shownDialog(QStringLiteral("Edit DNS Record")) == nullptr; }, QStringLiteral("the sheet to close"));
    // Either method will do for an edit, but the two lists together must hold one request.
    const QList<Request> edits = fake.requests("PATCH", QStringLiteral("/zones/%1/dns_records/.*").arg(zoneId)) +
                                 fake.requests("PUT", QStringLiteral("/zones/%1/dns_records/.*").arg(zoneId));
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits.first().json().value("content").toString(), "192.0.2.20");

    // Delete, through the row's delete button and its confirmation.
    clickRow(records, QStringLiteral("api.shop.example"), [](const QRect &r) { return DNSRowView::deleteButtonRect(r).center(); });
    answerDialog(QStringLiteral("Delete DNS Record"), QStringLiteral("Delete"));
    waitUntil([&] { return !row(records, QStringLiteral("api.shop.example")).isValid(); },
              QStringLiteral("the record to leave the list"));
    ASSERT_EQ(sent("DELETE", QStringLiteral("/zones/%1/dns_records/.*").arg(zoneId)).size(), 1);
    // Checks the server's side as well: a row gone from the list doesn't prove that the record is
    // gone from the zone.
    for (const auto &record : fake.records(zoneId))
        EXPECT_NE(record.name, "api.shop.example");

    // History lists the three changes, newest first.
    openSection(QStringLiteral("History"));
    auto *history = waitFor<QAbstractItemView>(QStringLiteral("historyList"));
    waitUntil([&] { return history->model()->rowCount() == 3; }, QStringLiteral("three history entries"));
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(history->model()->index(r, 0).data().toString(), "api.shop.example");
    waitForText(QStringLiteral("Added"));
    waitForText(QStringLiteral("Deleted"));

    // Rolling back the deletion brings the record back as it was last.
    const int beforeRollback = mark();
    clickRow(history, QStringLiteral("api.shop.example"));
    clickButton(QStringLiteral("Roll Back This Change"));
    answerDialog(QStringLiteral("Roll Back This Change"), QStringLiteral("Roll Back"));
    answerDialog(QStringLiteral("Rollback Complete"), QStringLiteral("OK"));
    bool restored = false;
    for (const auto &record : fake.records(zoneId))
        restored = restored || (record.name == "api.shop.example" && record.content == "192.0.2.20");
    EXPECT_TRUE(restored);
    const QList<Request> rollback = sentSince(beforeRollback);
    // Stops the test on an empty list, on which last() must not be called.
    ASSERT_FALSE(rollback.isEmpty());
    EXPECT_EQ(rollback.last().method, "POST");
    // The rollback is a change too: it adds a fourth entry and the earlier three stay.
    waitUntil([&] { return history->model()->rowCount() == 4; }, QStringLiteral("the rollback's own entry"));
    // Goes over the fake's whole log, not just the rollback, so a request from any step without
    // the signed-in token fails, named by its request line.
    for (const Request &request : fake.requests())
        EXPECT_EQ(bearer(request), token) << request.requestLine.toStdString();
}
