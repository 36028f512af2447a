#include "journeys/Journey.h"

#include "services/DNSHistoryService.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalSheet.h"
#include "views/components/OutcomeListView.h"
#include "views/sites/ZoneRowDelegate.h"
#include "views/zone/DNSAddView.h"
#include "views/zone/DNSRowView.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QScrollArea>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

// A change whose answer never came and whose read-back failed stays in History as unconfirmed; the next read
// of its zone settles it, and pressing the same button again sends nothing the server already holds.

namespace {

QPoint checkBox(const QRect &row)
{
    return ZoneRowDelegate::checkBoxRect(row).center();
}

// Once the create for `zoneId` arrives, every read of that zone's records fails until the faults are cleared:
// the change is carried out, its answer lost, and nothing read shows it.
void loseCreateAndItsReadBack(FakeCloudflareServer &fake, const QString &zoneId)
{
    const QString records = QStringLiteral("/zones/%1/dns_records").arg(zoneId);
    fake.injectFault("POST", records, FakeCloudflareServer::Fault::carriedOutThenDropped());
    QObject::connect(&fake, &FakeCloudflareServer::requestReceived, &fake, [&fake, records](int index) {
        const FakeCloudflareServer::Request request = fake.requests().value(index);
        if (request.method == "POST" && QString::fromUtf8(request.path) == records)
            fake.injectFault("GET", records, FakeCloudflareServer::Fault::dropped(), -1);
    });
}

std::optional<FakeCloudflareServer::Record> recordNamed(const QList<FakeCloudflareServer::Record> &records,
                                                       const QString &name)
{
    for (const auto &record : records)
        if (record.name == name)
            return record;
    return std::nullopt;
}

} // namespace

TEST_F(Journey, ABulkCreateWhoseAnswerWasLostIsSettledByTheRetryAndRolledBackWithItsBatch)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    const QString a = fake.addZone(QStringLiteral("a-shop.example"), account).id;
    const QString b = fake.addZone(QStringLiteral("b-shop.example"), account).id;
    const QString c = fake.addZone(QStringLiteral("c-shop.example"), account).id;
    loseCreateAndItsReadBack(fake, b);
    fake.injectFault("POST", QStringLiteral("/zones/%1/dns_records").arg(c),
                     FakeCloudflareServer::Fault::error(403, 9109, QStringLiteral("Zone is locked")));

    launch();
    openSection(QStringLiteral("Sites/Zones"));
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
    waitForAccountSelected(account);
    for (const QString &zone : {QStringLiteral("a-shop.example"), QStringLiteral("b-shop.example"), QStringLiteral("c-shop.example")})
        clickRow(list, zone, checkBox);
    waitForText(QStringLiteral("3 selected"));

    clickButton(QStringLiteral("Add DNS"));
    waitForDialog(QStringLiteral("Add Bulk DNS"));
    typeInto(QStringLiteral("nameField"), QStringLiteral("mail"));
    typeInto(QStringLiteral("contentField"), QStringLiteral("192.0.2.25"));
    clickButton(QStringLiteral("Create DNS Records"));

    // Made, unknown and failed are counted apart, and each zone not plainly done is named with its cause.
    waitForText(QStringLiteral("Created in 1 zone, may or may not have been made in 1 zone, failed in 1 zone"));
    waitForText(QStringLiteral("b-shop.example: "));
    waitForText(QStringLiteral("c-shop.example: "));
    // The sheet, which stays open over the toast, names them too, brought into its view.
    auto *sheet = qobject_cast<ModalSheet *>(shownDialog(QStringLiteral("Add Bulk DNS")));
    ASSERT_TRUE(sheet);
    auto *failures = sheet->findChild<QWidget *>(QStringLiteral("runFailures"));
    ASSERT_TRUE(failures);
    QWidget *view = sheet->container()->scrollArea()->viewport();
    waitUntil([&] {
        return failures->isVisible() && view->rect().contains(QRect(failures->mapTo(view, QPoint(0, 0)), failures->size()));
    }, QStringLiteral("the failures in the sheet's view"));
    QStringList named;
    for (const QLabel *label : failures->findChildren<QLabel *>())
        named << label->text();
    for (const OutcomeListView *list : failures->findChildren<OutcomeListView *>())
        named << list->wholeLines();
    EXPECT_TRUE(named.join('\n').contains(QStringLiteral("b-shop.example: "))) << named.join('|').toStdString();
    EXPECT_TRUE(named.join('\n').contains(QStringLiteral("c-shop.example: "))) << named.join('|').toStdString();
    settle();
    fake.clearFaults();
    ASSERT_TRUE(recordNamed(fake.records(b), QStringLiteral("mail.b-shop.example")));
    const QString firstBatch = DNSHistoryService::shared().entries().first().batchId.value_or(QString());
    ASSERT_EQ(DNSHistoryService::shared().entries(firstBatch).size(), 2);
    ASSERT_EQ(DNSHistoryService::shared().unconfirmedEntries(b).size(), 1);

    // The same run again: its reads settle zone b's change, and what the zones already hold is not sent.
    const int before = mark();
    clickButton(QStringLiteral("Create DNS Records"));
    waitUntil([&] { return recordNamed(fake.records(c), QStringLiteral("mail.c-shop.example")).has_value(); },
              QStringLiteral("the record in the zone that failed"));
    waitForText(QStringLiteral("Created in 1 zone, already held in 2 zones"));
    waitUntil([&] { return shownDialog(QStringLiteral("Add Bulk DNS")) == nullptr; }, QStringLiteral("the sheet to close"));
    settle();
    int creates = 0;
    for (const Request &request : sentSince(before)) {
        EXPECT_NE(request.method, "PATCH") << request.target.constData();
        EXPECT_NE(request.method, "PUT") << request.target.constData();
        creates += request.method == "POST" ? 1 : 0;
    }
    EXPECT_EQ(creates, 1);

    // History: zone b's create confirmed with the server's id, in the first run's batch; no edit entries.
    const auto made = recordNamed(fake.records(b), QStringLiteral("mail.b-shop.example"));
    ASSERT_TRUE(made);
    EXPECT_TRUE(DNSHistoryService::shared().unconfirmedEntries(b).isEmpty());
    bool confirmed = false;
    for (const DNSHistoryEntry &entry : DNSHistoryService::shared().entries()) {
        EXPECT_NE(entry.action, DNSHistoryAction::edited);
        confirmed = confirmed || (entry.zoneId == b && entry.recordId == made->id && entry.batchId == firstBatch);
    }
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(DNSHistoryService::shared().entries().size(), 3);

    // The first run's batch rollback removes the two records it made and leaves the later run's.
    openSection(QStringLiteral("History"));
    auto *history = waitFor<QAbstractItemView>(QStringLiteral("historyList"));
    waitUntil([&] { return history->model()->rowCount() == 3; }, QStringLiteral("the three entries"));
    clickRow(history, QStringLiteral("mail.a-shop.example"));
    clickButton(QStringLiteral("Roll Back All 2 in This Batch"));
    answerDialog(QStringLiteral("Roll Back Bulk Change"), QStringLiteral("Roll Back All"));
    waitForText(QStringLiteral("Rolled back all 2 changes."));
    answerDialog(QStringLiteral("Rollback Complete"), QStringLiteral("OK"));
    EXPECT_FALSE(recordNamed(fake.records(a), QStringLiteral("mail.a-shop.example")));
    EXPECT_FALSE(recordNamed(fake.records(b), QStringLiteral("mail.b-shop.example")));
    EXPECT_TRUE(recordNamed(fake.records(c), QStringLiteral("mail.c-shop.example")));
}

TEST_F(Journey, ACreateWhoseAnswerWasLostIsHeldUnconfirmedAndItsRetrySendsNothingTwice)
{
    const QString zoneId = openShopDNSTab();
    settle();
    loseCreateAndItsReadBack(fake, zoneId);

    clickButton(QStringLiteral("Add DNS Record"));
    waitForDialog(QStringLiteral("Add DNS Record"));
    typeInto(QStringLiteral("nameField"), QStringLiteral("api"));
    typeInto(QStringLiteral("contentField"), QStringLiteral("192.0.2.10"));
    clickButton(QStringLiteral("Create"));
    waitForText(QStringLiteral("The change may or may not have been made."));
    settle();

    // History keeps it, marked, with what was sent; it offers no rollback.
    ASSERT_EQ(DNSHistoryService::shared().unconfirmedEntries(zoneId).size(), 1);
    EXPECT_EQ(DNSHistoryService::shared().entries().first().newValue, QStringLiteral("192.0.2.10"));
    fake.clearFaults();

    // Pressed again: the zone read first shows the record made, so nothing is sent twice.
    const int before = mark();
    clickButton(QStringLiteral("Create"));
    waitForText(QStringLiteral("DNS record created successfully"));
    waitUntil([&] { return shownDialog(QStringLiteral("Add DNS Record")) == nullptr; }, QStringLiteral("the sheet to close"));
    settle();
    for (const Request &request : sentSince(before))
        EXPECT_NE(request.method, "POST") << request.target.constData();
    int made = 0;
    QString madeId;
    for (const auto &record : fake.records(zoneId))
        if (record.name == QStringLiteral("api.shop.example")) {
            ++made;
            madeId = record.id;
        }
    EXPECT_EQ(made, 1);
    ASSERT_EQ(DNSHistoryService::shared().entries().size(), 1);
    const DNSHistoryEntry entry = DNSHistoryService::shared().entries().first();
    EXPECT_FALSE(entry.unconfirmed);
    EXPECT_EQ(entry.recordId, madeId);

    openSection(QStringLiteral("History"));
    auto *history = waitFor<QAbstractItemView>(QStringLiteral("historyList"));
    clickRow(history, QStringLiteral("api.shop.example"));
    waitForButton(QStringLiteral("Roll Back This Change"));
}

// The read-back fails but the tab's next read shows the record: History confirms it with the server's id and
// says so once, and pressing Create again in the sheet that said "may or may not" sends nothing.
TEST_F(Journey, ACreateConfirmedByTheNextReadIsNotSentAgainFromTheSameSheet)
{
    const QString zoneId = openShopDNSTab();
    auto *records = waitFor<QAbstractItemView>(QStringLiteral("recordsView"));
    settle();
    // The create is carried out and its answer lost; the read-back that follows at once fails (the tab does not
    // read while its sheet's create runs), the tab's read after "may or may not" answers.
    const QString path = QStringLiteral("/zones/%1/dns_records").arg(zoneId);
    fake.injectFault("POST", path, FakeCloudflareServer::Fault::carriedOutThenDropped());
    QObject::connect(&fake, &FakeCloudflareServer::requestReceived, &fake, [this, path](int index) {
        const FakeCloudflareServer::Request request = fake.requests().value(index);
        if (request.method == "POST" && QString::fromUtf8(request.path) == path)
            fake.injectFault("GET", path, FakeCloudflareServer::Fault::error(500, 10000, QStringLiteral("Internal error")), 1);
    });

    clickButton(QStringLiteral("Add DNS Record"));
    waitForDialog(QStringLiteral("Add DNS Record"));
    typeInto(QStringLiteral("nameField"), QStringLiteral("api"));
    typeInto(QStringLiteral("contentField"), QStringLiteral("192.0.2.10"));
    clickButton(QStringLiteral("Create"));
    waitForText(QStringLiteral("Confirmed: api.shop.example (A) was added in shop.example."));
    waitForRow(records, QStringLiteral("api.shop.example"));
    settle();
    ASSERT_EQ(DNSHistoryService::shared().entries().size(), 1);
    EXPECT_FALSE(DNSHistoryService::shared().entries().first().unconfirmed);
    fake.clearFaults();

    const int before = mark();
    clickButton(QStringLiteral("Create"));
    waitForText(QStringLiteral("DNS record created successfully"));
    waitUntil([&] { return shownDialog(QStringLiteral("Add DNS Record")) == nullptr; }, QStringLiteral("the sheet to close"));
    settle();
    for (const Request &request : sentSince(before))
        EXPECT_NE(request.method, "POST") << request.target.constData();
    ASSERT_EQ(DNSHistoryService::shared().entries().size(), 1);
    const auto made = recordNamed(fake.records(zoneId), QStringLiteral("api.shop.example"));
    ASSERT_TRUE(made);
    EXPECT_EQ(DNSHistoryService::shared().entries().first().recordId, made->id);
}

// An edit answered by a gateway, whose read-back and the tab's next read fail: History keeps it unconfirmed.
// Save pressed again reads the record first: holding what was sent, nothing is sent again, and History holds
// one entry for the edit, confirmed.
TEST_F(Journey, AnEditRetriedAfterMayOrMayNotReadsFirstAndHistoryKeepsOneEntry)
{
    const QString zoneId = openShopDNSTab();
    auto *records = waitFor<QAbstractItemView>(QStringLiteral("recordsView"));
    settle();
    const QString path = QStringLiteral("/zones/%1/dns_records").arg(zoneId);
    fake.injectFault("PATCH", QRegularExpression(QStringLiteral("^") + path + QStringLiteral("/.+$")),
                     FakeCloudflareServer::Fault::carriedOutThenGateway(502));
    fake.injectFault("GET", path, FakeCloudflareServer::Fault::error(500, 10000, QStringLiteral("Internal error")), 2);

    clickRow(records, QStringLiteral("www.shop.example"), [](const QRect &r) { return DNSRowView::editButtonRect(r).center(); });
    waitForDialog(QStringLiteral("Edit DNS Record"));
    typeInto(QStringLiteral("contentField"), QStringLiteral("192.0.2.20"));
    clickButton(QStringLiteral("Save"));
    waitForText(QStringLiteral("History keeps it until a read of the zone settles it."));
    settle();
    ASSERT_EQ(DNSHistoryService::shared().unconfirmedEntries(zoneId).size(), 1);

    const int before = mark();
    clickButton(QStringLiteral("Save"));
    waitForText(QStringLiteral("DNS record updated successfully"));
    waitUntil([&] { return shownDialog(QStringLiteral("Edit DNS Record")) == nullptr; }, QStringLiteral("the sheet to close"));
    settle();
    for (const Request &request : sentSince(before))
        EXPECT_NE(request.method, "PATCH") << request.target.constData();
    ASSERT_EQ(DNSHistoryService::shared().entries().size(), 1);
    const DNSHistoryEntry entry = DNSHistoryService::shared().entries().first();
    EXPECT_FALSE(entry.unconfirmed);
    EXPECT_EQ(entry.action, DNSHistoryAction::edited);
    EXPECT_EQ(entry.newValue, QStringLiteral("192.0.2.20"));
    EXPECT_EQ(recordNamed(fake.records(zoneId), QStringLiteral("www.shop.example"))->content, QStringLiteral("192.0.2.20"));
}

// A create made whose answer was cut, and whose record could not be read either: told as made, and History
// keeps it as made-but-unread under the name the server stores, saying so (not "logged before rollback
// tracking existed"). The tab's next read fills in its id, and it rolls back.
TEST_F(Journey, ACreateWithACutAnswerAndNoReadIsFilledInByTheNextReadAndRollsBack)
{
    const QString zoneId = openShopDNSTab();
    settle();
    const QString path = QStringLiteral("/zones/%1/dns_records").arg(zoneId);
    fake.injectFault("POST", path, FakeCloudflareServer::Fault::cutMidBody());
    fake.injectFault("GET", path, FakeCloudflareServer::Fault::error(500, 10000, QStringLiteral("Internal error")), 2);

    clickButton(QStringLiteral("Add DNS Record"));
    waitForDialog(QStringLiteral("Add DNS Record"));
    typeInto(QStringLiteral("nameField"), QStringLiteral("api"));
    typeInto(QStringLiteral("contentField"), QStringLiteral("192.0.2.10"));
    clickButton(QStringLiteral("Create"));
    // Made, its record unread: told, but not as a green success beside the list's failed read.
    waitForText(QString::fromUtf8(DNSAddView::createdUnreadText));
    waitUntil([&] { return shownDialog(QStringLiteral("Add DNS Record")) == nullptr; }, QStringLiteral("the sheet to close"));
    settle();
    ASSERT_EQ(DNSHistoryService::shared().entries().size(), 1);
    EXPECT_TRUE(DNSHistoryService::shared().entries().first().unread);
    EXPECT_EQ(DNSHistoryService::shared().entries().first().recordName, QStringLiteral("api.shop.example"));

    openSection(QStringLiteral("History"));
    auto *history = waitFor<QAbstractItemView>(QStringLiteral("historyList"));
    clickRow(history, QStringLiteral("api.shop.example"));
    waitForText(QStringLiteral("This change was made, but its record could not be read yet."));
    EXPECT_FALSE(isTextShown(QStringLiteral("rollback tracking")));

    // The zone read again fills it in.
    openZoneTab(fake.zone(zoneId)->accountId, QStringLiteral("shop.example"), QStringLiteral("DNS"));
    click(waitFor(QStringLiteral("refreshButton")));
    const auto made = [&] { return recordNamed(fake.records(zoneId), QStringLiteral("api.shop.example")); };
    ASSERT_TRUE(made());
    waitUntil([&] { return DNSHistoryService::shared().entries().first().recordId == made()->id; },
              QStringLiteral("History to learn the record's id"));
    EXPECT_FALSE(DNSHistoryService::shared().entries().first().unread);

    openSection(QStringLiteral("History"));
    history = waitFor<QAbstractItemView>(QStringLiteral("historyList"));
    clickRow(history, QStringLiteral("api.shop.example"));
    clickButton(QStringLiteral("Roll Back This Change"));
    answerDialog(QStringLiteral("Roll Back This Change"), QStringLiteral("Roll Back"));
    answerDialog(QStringLiteral("Rollback Complete"), QStringLiteral("OK"));
    EXPECT_FALSE(made().has_value()) << "the record was not deleted";
}

// A bulk create over three zones, one answered by a gateway before the server acted: may or may not have been
// made there. The run again makes it, and History keeps one entry per record, all in the first run's batch:
// its batch rollback deletes each record once and says so.
TEST_F(Journey, ABulkRetryThenABatchRollbackReversesEachRecordOnce)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    const QStringList names{QStringLiteral("a-shop.example"), QStringLiteral("b-shop.example"), QStringLiteral("c-shop.example")};
    QStringList zones;
    for (const QString &name : names)
        zones << fake.addZone(name, account).id;
    fake.injectFault("POST", QStringLiteral("/zones/%1/dns_records").arg(zones[2]), FakeCloudflareServer::Fault::html(502));

    launch();
    openSection(QStringLiteral("Sites/Zones"));
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
    waitForAccountSelected(account);
    for (const QString &name : names)
        clickRow(list, name, checkBox);
    waitForText(QStringLiteral("3 selected"));
    clickButton(QStringLiteral("Add DNS"));
    waitForDialog(QStringLiteral("Add Bulk DNS"));
    typeInto(QStringLiteral("nameField"), QStringLiteral("mail"));
    typeInto(QStringLiteral("contentField"), QStringLiteral("192.0.2.25"));
    clickButton(QStringLiteral("Create DNS Records"));
    waitForText(QStringLiteral("Created in 2 zones, may or may not have been made in 1 zone"));
    settle();
    ASSERT_FALSE(recordNamed(fake.records(zones[2]), QStringLiteral("mail.c-shop.example")));
    const QString firstBatch = DNSHistoryService::shared().entries().first().batchId.value_or(QString());

    clickButton(QStringLiteral("Create DNS Records"));
    waitForText(QStringLiteral("Created in 1 zone, already held in 2 zones"));
    waitUntil([&] { return shownDialog(QStringLiteral("Add Bulk DNS")) == nullptr; }, QStringLiteral("the sheet to close"));
    settle();
    EXPECT_EQ(sent("POST", QStringLiteral("/zones/[^/]+/dns_records")).size(), 4);
    // One entry per record, confirmed with the server's id, in the first run's batch.
    const QList<DNSHistoryEntry> entries = DNSHistoryService::shared().entries();
    ASSERT_EQ(entries.size(), 3);
    for (qsizetype i = 0; i < zones.size(); ++i) {
        const auto made = recordNamed(fake.records(zones[i]), QStringLiteral("mail.") + names[i]);
        ASSERT_TRUE(made);
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const DNSHistoryEntry &e) {
            return e.zoneId == zones[i] && e.recordId == made->id && e.batchId == firstBatch && !e.unconfirmed;
        })) << names[i].toStdString();
    }

    openSection(QStringLiteral("History"));
    auto *history = waitFor<QAbstractItemView>(QStringLiteral("historyList"));
    waitUntil([&] { return history->model()->rowCount() == 3; }, QStringLiteral("the three entries"));
    clickRow(history, QStringLiteral("mail.a-shop.example"));
    clickButton(QStringLiteral("Roll Back All 3 in This Batch"));
    answerDialog(QStringLiteral("Roll Back Bulk Change"), QStringLiteral("Roll Back All"));
    waitForText(QStringLiteral("Rolled back all 3 changes."));
    answerDialog(QStringLiteral("Rollback Complete"), QStringLiteral("OK"));
    settle();
    const QList<Request> deletes = sent("DELETE", QStringLiteral("/zones/[^/]+/dns_records/[^/]+"));
    EXPECT_EQ(deletes.size(), 3);
    QSet<QString> deleted;
    for (const Request &request : deletes)
        deleted.insert(QString::fromUtf8(request.path));
    EXPECT_EQ(deleted.size(), 3) << "a record was deleted twice";
    for (qsizetype i = 0; i < zones.size(); ++i)
        EXPECT_FALSE(recordNamed(fake.records(zones[i]), QStringLiteral("mail.") + names[i])) << names[i].toStdString();
}
