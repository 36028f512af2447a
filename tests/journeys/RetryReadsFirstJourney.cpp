#include "journeys/Journey.h"

#include "models/ZoneExport.h"
#include "services/DNSHistoryService.h"
#include "services/StatusBarService.h"
#include "views/sites/ZoneRowDelegate.h"
#include "views/subdomains/SubdomainRowView.h"
#include "views/zone/DNSRowView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

// A change answered by a gateway that the server carries out late, after the read that followed it: the screen
// said "may or may not". Pressed again, it reads first, finds the change made, and sends nothing.

namespace {

using Fault = FakeCloudflareServer::Fault;

const QString account = QStringLiteral("acc-acme");

class RetryJourney;

// One road: the change it makes (its method and path), how it is pressed (the first time and again), what it
// says once made, and how many of what it made the server holds at the end.
struct Road
{
    const char *name;
    QByteArray method;
    QString path;
    std::function<void(FakeCloudflareServer &)> arrange;
    std::function<void(RetryJourney &, bool again)> press;
    QString doneText;
    std::function<qsizetype(FakeCloudflareServer &)> held;
    qsizetype heldAtEnd;
    // The entries History keeps of the change (the roads that record none: 0).
    qsizetype historyEntries = 0;
};

void PrintTo(const Road &road, std::ostream *out)
{
    *out << road.name;
}

class RetryJourney : public Journey, public ::testing::WithParamInterface<Road>
{
public:
    using Journey::answerDialog;
    using Journey::answerFileDialog;
    using Journey::buttonInSheet;
    using Journey::click;
    using Journey::clickButton;
    using Journey::clickRow;
    using Journey::openAccountSection;
    using Journey::openSection;
    using Journey::openZoneTab;
    using Journey::typeInto;
    using Journey::waitFor;
    using Journey::waitForAccountSelected;
    using Journey::waitForDialog;
    using Journey::waitForRow;
    using Journey::waitForText;
};

qsizetype recordsNamed(FakeCloudflareServer &fake, const QString &zoneName, const QString &name)
{
    const FakeCloudflareServer::Zone *zone = fake.zoneByName(zoneName);
    if (!zone)
        return 0;
    qsizetype count = 0;
    for (const auto &record : fake.records(zone->id))
        count += record.name == name ? 1 : 0;
    return count;
}

qsizetype zonesNamed(FakeCloudflareServer &fake, const QString &name)
{
    qsizetype count = 0;
    for (const auto &zone : fake.zones())
        count += zone.name == name ? 1 : 0;
    return count;
}

// An export file of one zone with one record.
QString importFile()
{
    static const QTemporaryDir dir;
    return writeImportFile(dir, QStringLiteral("moved.example"));
}

const Road roads[] = {
    {"DNSTabDelete", "DELETE", QStringLiteral("/zones/[^/]+/dns_records/[^/]+"),
     [](FakeCloudflareServer &fake) {
         fake.addRecord(fake.addZone(QStringLiteral("shop.example"), account).id, QStringLiteral("A"),
                        QStringLiteral("www"), QStringLiteral("192.0.2.1"));
     },
     [](RetryJourney &j, bool again) {
         if (!again)
             j.openZoneTab(account, QStringLiteral("shop.example"), QStringLiteral("DNS"));
         auto *records = j.waitFor<QAbstractItemView>(QStringLiteral("recordsView"));
         j.waitForRow(records, QStringLiteral("www.shop.example"));
         j.clickRow(records, QStringLiteral("www.shop.example"),
                    [](const QRect &r) { return DNSRowView::deleteButtonRect(r).center(); });
         j.answerDialog(QStringLiteral("Delete DNS Record"), QStringLiteral("Delete"));
     },
     QStringLiteral("DNS record deleted successfully"),
     [](FakeCloudflareServer &fake) { return recordsNamed(fake, QStringLiteral("shop.example"), QStringLiteral("www.shop.example")); },
     0, 1},
    {"SubDomainDelete", "DELETE", QStringLiteral("/zones/[^/]+/dns_records/[^/]+"),
     [](FakeCloudflareServer &fake) {
         fake.addRecord(fake.addZone(QStringLiteral("shop.example"), account).id, QStringLiteral("CNAME"),
                        QStringLiteral("www"), QStringLiteral("shop.example"));
     },
     [](RetryJourney &j, bool again) {
         if (!again)
             j.openAccountSection(account, QStringLiteral("Sub Domains"));
         auto *list = j.waitFor<QAbstractItemView>(QStringLiteral("subdomainsList"));
         j.waitForRow(list, QStringLiteral("www.shop.example"));
         j.clickRow(list, QStringLiteral("www.shop.example"),
                    [](const QRect &r) { return SubdomainRowView::deleteButtonRect(r).center(); });
         j.answerDialog(QStringLiteral("Delete Subdomain"), QStringLiteral("Delete"));
     },
     QStringLiteral("Subdomain deleted"),
     [](FakeCloudflareServer &fake) { return recordsNamed(fake, QStringLiteral("shop.example"), QStringLiteral("www.shop.example")); },
     0},
    {"BulkZoneDelete", "DELETE", QStringLiteral("/zones/[^/]+"),
     [](FakeCloudflareServer &fake) {
         fake.addZone(QStringLiteral("old.example"), account);
         fake.addZone(QStringLiteral("kept.example"), account);
     },
     [](RetryJourney &j, bool again) {
         if (!again) {
             j.openSection(QStringLiteral("Sites/Zones"));
             j.waitForAccountSelected(account);
         } else {
             j.answerDialog(QStringLiteral("Error"), QStringLiteral("OK")); // the run's result
         }
         auto *list = j.waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
         j.waitForRow(list, QStringLiteral("old.example"));
         j.clickRow(list, QStringLiteral("old.example"), [](const QRect &r) { return ZoneRowDelegate::checkBoxRect(r).center(); });
         j.waitForText(QStringLiteral("1 selected"));
         j.clickButton(QStringLiteral("Delete Zone"));
         j.waitForDialog(QStringLiteral("Delete 1 Zone?"));
         j.typeInto(QStringLiteral("confirmationField"), QStringLiteral("deleteall1zone"));
         j.clickButton(QStringLiteral("Delete 1 Zone"));
     },
     QStringLiteral("Deleted 1 zone successfully"),
     [](FakeCloudflareServer &fake) { return zonesNamed(fake, QStringLiteral("old.example")); }, 0},
    {"ZoneCreate", "POST", QStringLiteral("/zones"), [](FakeCloudflareServer &) {},
     [](RetryJourney &j, bool again) {
         if (!again) {
             j.openSection(QStringLiteral("Sites/Zones"));
             j.waitForAccountSelected(account);
             j.clickButton(QStringLiteral("Add New Site"));
             j.waitForDialog(QStringLiteral("Add New Site"));
             j.typeInto(QStringLiteral("domainNameField"), QStringLiteral("newsite.example"));
         }
         j.click(j.buttonInSheet(QStringLiteral("Add New Site"), QStringLiteral("Create")));
     },
     QStringLiteral("Zone created successfully!"),
     [](FakeCloudflareServer &fake) { return zonesNamed(fake, QStringLiteral("newsite.example")); }, 1},
    // The zone is made; its record's create is the change left unknown.
    {"Import", "POST", QStringLiteral("/zones/[^/]+/dns_records"), [](FakeCloudflareServer &) {},
     [](RetryJourney &j, bool again) {
         if (!again) {
             const QString path = importFile();
             j.openSection(QStringLiteral("Sites/Zones"));
             j.waitForAccountSelected(account);
             j.click(j.waitFor(QStringLiteral("importZones")));
             j.waitForDialog(QStringLiteral("Import Zones"));
             j.click(j.buttonInSheet(QStringLiteral("Import Zones"), QStringLiteral("Select File")));
             j.answerFileDialog(path);
             j.waitForText(QFileInfo(path).fileName());
         }
         j.click(j.buttonInSheet(QStringLiteral("Import Zones"), QStringLiteral("Import")));
     },
     QStringLiteral("Imported 1 zone with 1 DNS record"),
     [](FakeCloudflareServer &fake) {
         return zonesNamed(fake, QStringLiteral("moved.example"))
             * recordsNamed(fake, QStringLiteral("moved.example"), QStringLiteral("www.moved.example"));
     },
     1},
};

} // namespace

TEST_P(RetryJourney, PressedAgainAfterMayOrMayNotItReadsFirstAndSendsNothingTheServerHolds)
{
    const Road &road = GetParam();
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    road.arrange(fake);
    // Answered by a gateway before the server acted.
    const QRegularExpression changePath(QStringLiteral("^%1$").arg(road.path));
    fake.injectFault(road.method, changePath, Fault::html(502));
    launch();

    road.press(*this, false);
    waitForText(QStringLiteral("may or may not have been made"));
    settle();
    const QList<Request> first = fake.requests(road.method, QStringLiteral("^%1$").arg(road.path));
    ASSERT_EQ(first.size(), 1);
    // The server carries it out late, after the read that followed the gateway's answer.
    fake.carryOut(first.first().index);

    // The closed confirmation is gone, as the app's own event loop would have it by the next press.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int before = mark();
    road.press(*this, true);
    waitForText(road.doneText);
    settle();
    // Nothing written; a new zone's activation check changes nothing the server holds.
    for (const Request &request : sentSince(before))
        EXPECT_TRUE(request.method == "GET" || request.path.endsWith("/activation_check")) << request.requestLine.constData();
    EXPECT_EQ(road.held(fake), road.heldAtEnd);
    // History tells the change once, confirmed.
    EXPECT_EQ(DNSHistoryService::shared().entries().size(), road.historyEntries);
    for (const DNSHistoryEntry &entry : DNSHistoryService::shared().entries())
        EXPECT_FALSE(entry.unconfirmed) << entry.recordName.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Roads, RetryJourney, ::testing::ValuesIn(roads),
                         [](const ::testing::TestParamInfo<Road> &info) { return std::string(info.param.name); });

// An import whose record's create a gateway answered before the server acted: the headline counts it apart
// from the failed ("may or may not"), never as failed. The server makes it late; run again, the import finds
// it, sends nothing, and its result is the one shown.
TEST_F(Journey, TheImportsHeadlineCountsARecordLeftUnknownApartFromTheFailed)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    const QString recordsPath = QStringLiteral("^/zones/[^/]+/dns_records$");
    fake.injectFault("POST", QRegularExpression(recordsPath), Fault::html(502));
    launch();

    const QString path = importFile();
    openSection(QStringLiteral("Sites/Zones"));
    waitForAccountSelected(account);
    click(waitFor(QStringLiteral("importZones")));
    waitForDialog(QStringLiteral("Import Zones"));
    click(buttonInSheet(QStringLiteral("Import Zones"), QStringLiteral("Select File")));
    answerFileDialog(path);
    waitForText(QFileInfo(path).fileName());
    click(buttonInSheet(QStringLiteral("Import Zones"), QStringLiteral("Import")));
    waitForText(QStringLiteral("0 imported, 1 may or may not have been made"));
    settle();
    EXPECT_FALSE(isTextShown(QStringLiteral("failed")));
    const QList<Request> posts = fake.requests("POST", recordsPath);
    ASSERT_EQ(posts.size(), 1);
    fake.carryOut(posts.first().index);

    const int before = mark();
    click(buttonInSheet(QStringLiteral("Import Zones"), QStringLiteral("Import")));
    waitForText(QStringLiteral("Imported 1 zone with 1 DNS record"));
    waitForText(QStringLiteral("1 imported"));
    settle();
    for (const Request &request : sentSince(before))
        EXPECT_EQ(request.method, "GET") << request.requestLine.constData();
    EXPECT_EQ(recordsNamed(fake, QStringLiteral("moved.example"), QStringLiteral("www.moved.example")), 1);
}

// A DNS tab deletion answered by a gateway and made by the server, pressed again while the zone cannot be read:
// nothing is sent and nothing is shown as failed; "may or may not" stays on the toast, and History holds the one
// deletion until a read settles it, when the verdict takes the toast's place. Pressed again while the zone reads,
// with the earlier try landing just before the second DELETE, the API's refusal is that try made: no error.
TEST_F(Journey, ADNSDeletePressedAgainKnowsItsOwnTry)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    const QString zoneId = fake.addZone(QStringLiteral("shop.example"), account).id;
    fake.addRecord(zoneId, QStringLiteral("A"), QStringLiteral("www"), QStringLiteral("192.0.2.1"));
    fake.addRecord(zoneId, QStringLiteral("A"), QStringLiteral("api"), QStringLiteral("192.0.2.2"));
    const QRegularExpression deletePath(QStringLiteral("^/zones/[^/]+/dns_records/[^/]+$"));
    const QRegularExpression readPath(QStringLiteral("^/zones/[^/]+/dns_records$"));
    launch();
    openZoneTab(account, QStringLiteral("shop.example"), QStringLiteral("DNS"));
    auto *records = waitFor<QAbstractItemView>(QStringLiteral("recordsView"));
    const auto pressDelete = [&](const QString &name) {
        waitForRow(records, name);
        clickRow(records, name, [](const QRect &r) { return DNSRowView::deleteButtonRect(r).center(); });
        answerDialog(QStringLiteral("Delete DNS Record"), QStringLiteral("Delete"));
    };
    const auto deletions = [] {
        qsizetype count = 0;
        for (const DNSHistoryEntry &entry : DNSHistoryService::shared().entries())
            count += entry.action == DNSHistoryAction::deleted ? 1 : 0;
        return count;
    };

    {
        SCOPED_TRACE("the zone unreadable");
        fake.injectFault("DELETE", deletePath, Fault::html(502));
        pressDelete(QStringLiteral("www.shop.example"));
        waitForText(QStringLiteral("may or may not have been made"));
        settle();
        const QList<Request> first = fake.requests("DELETE", deletePath.pattern());
        ASSERT_EQ(first.size(), 1);
        fake.carryOut(first.first().index);
        ASSERT_EQ(DNSHistoryService::shared().entries().size(), 1);
        const DNSHistoryEntry earlier = DNSHistoryService::shared().entries().first();
        EXPECT_EQ(StatusBarService::shared().waitingEntries(), QSet<QUuid>{earlier.id})
            << "the late deletion's \"may or may not\" stays with it";

        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fake.injectFault("GET", readPath, Fault::html(502), -1);
        const int before = mark();
        pressDelete(QStringLiteral("www.shop.example"));
        waitForText(QStringLiteral("The zone could not be read, so nothing was sent."));
        settle();
        for (const Request &request : sentSince(before))
            EXPECT_TRUE(request.method == "GET") << request.requestLine.constData();
        EXPECT_NE(StatusBarService::shared().type(), StatusBarType::error) << "shown as failed";
        EXPECT_TRUE(StatusBarService::shared().isLasting());
        EXPECT_EQ(deletions(), 1);
        ASSERT_TRUE(DNSHistoryService::shared().entry(earlier.id));
        EXPECT_TRUE(DNSHistoryService::shared().entry(earlier.id)->unconfirmed);
        EXPECT_EQ(DNSHistoryService::shared().entry(earlier.id)->date, earlier.date) << "nothing was sent again";

        // The zone reads again: the read settles the earlier try, and the verdict takes the toast's place.
        fake.clearFaults();
        click(waitFor(QStringLiteral("refreshButton")));
        waitForText(QStringLiteral("Confirmed: www.shop.example (A) was deleted in shop.example."));
        EXPECT_EQ(deletions(), 1);
        EXPECT_FALSE(DNSHistoryService::shared().entry(earlier.id)->unconfirmed);
        EXPECT_TRUE(StatusBarService::shared().waitingEntries().isEmpty());
        EXPECT_FALSE(StatusBarService::shared().isLasting());
    }
    {
        SCOPED_TRACE("the earlier try lands first");
        fake.injectFault("DELETE", deletePath, Fault::html(502));
        pressDelete(QStringLiteral("api.shop.example"));
        waitForText(QStringLiteral("may or may not have been made"));
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // It lands between the second press's read and its DELETE, which the API then refuses.
        Fault refused = Fault::error(404, 81044, QStringLiteral("Record does not exist."));
        refused.carriedOut = true;
        fake.injectFault("DELETE", deletePath, refused);
        pressDelete(QStringLiteral("api.shop.example"));
        waitForText(QStringLiteral("DNS record deleted successfully"));
        settle();
        EXPECT_FALSE(isTextShown(QStringLiteral("Record does not exist.")));
        EXPECT_TRUE(fake.records(zoneId).isEmpty());
        EXPECT_EQ(deletions(), 2) << "each deletion once";
        for (const DNSHistoryEntry &entry : DNSHistoryService::shared().entries())
            EXPECT_FALSE(entry.unconfirmed) << entry.recordName.toStdString();
    }
}
