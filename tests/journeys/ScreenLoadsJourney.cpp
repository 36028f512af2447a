#include "journeys/Journey.h"

#include "platform/Defaults.h"
#include "services/DNSHistoryService.h"
#include "views/sites/ZoneRowDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMainWindow>
#include <QRegularExpression>
#include <QSet>

namespace {

QPoint checkBox(const QRect &row)
{
    return ZoneRowDelegate::checkBoxRect(row).center();
}

} // namespace

// Deleting one zone from its Danger tab drops only that zone from the selection made on Sites.
TEST_F(Journey, DeletingAZoneKeepsTheRestOfTheSelection)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    fake.addZone(QStringLiteral("alpha.example"), account);
    fake.addZone(QStringLiteral("beta.example"), account);
    fake.addZone(QStringLiteral("gamma.example"), account);

    launch();
    openSection(QStringLiteral("Sites/Zones"));
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
    waitForRow(list, QStringLiteral("alpha.example"));
    settle();
    clickRow(list, QStringLiteral("alpha.example"), checkBox);
    clickRow(list, QStringLiteral("beta.example"), checkBox);
    waitForText(QStringLiteral("2 selected"));

    clickRow(list, QStringLiteral("alpha.example"));
    waitFor(QStringLiteral("ManageDomainView"));
    clickButton(QStringLiteral("Danger"));
    click(waitFor(QStringLiteral("deleteZoneButton")));
    answerDialog(QStringLiteral("Delete Zone"), QStringLiteral("Delete"));
    waitFor(QStringLiteral("zonesList"));
    list = waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
    waitUntil([&] { return !row(list, QStringLiteral("alpha.example")).isValid() && list->model()->rowCount() == 2; },
              QStringLiteral("the deleted zone to leave the list"));
    waitForText(QStringLiteral("1 selected"));
    EXPECT_EQ(sent("DELETE", QStringLiteral("/zones/.*")).size(), 1);
}

// The dashboard loads once each time it appears, not on a window restore, and a closed zone screen sends
// nothing more.
TEST_F(Journey, TheDashboardLoadsOncePerAppearance)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    fake.addZones(3, account, QStringLiteral("shop"));
    const auto dashboardLoads = [&](int since) {
        int count = 0;
        for (const Request &request : sentSince(since))
            // The dashboard's first read: one page of five zones, which nothing else asks for.
            if (request.method == "GET" && request.path == "/zones" && request.queryValue(QStringLiteral("per_page")) == "5")
                ++count;
        return count;
    };

    const int start = mark();
    launch();
    waitFor(QStringLiteral("dashboard"));
    settle();
    // At launch the accounts arrive after the first load: at most one more, for the account then known.
    QStringList askedFor;
    for (const Request &request : sentSince(start))
        if (request.method == "GET" && request.path == "/zones" && request.queryValue(QStringLiteral("per_page")) == "5")
            askedFor << request.queryValue(QStringLiteral("account.id"));
    EXPECT_GE(askedFor.size(), 1);
    EXPECT_EQ(askedFor.size(), QSet<QString>(askedFor.begin(), askedFor.end()).size()) << askedFor.join(',').toStdString();

    // A window restore is no new appearance.
    int before = mark();
    window()->showMinimized();
    settle();
    window()->showNormal();
    waitFor(QStringLiteral("dashboard"));
    settle();
    EXPECT_EQ(dashboardLoads(before), 0);

    // Away and back: one load.
    openSection(QStringLiteral("Sites/Zones"));
    waitFor(QStringLiteral("zonesList"));
    settle();
    before = mark();
    openSection(QStringLiteral("Dashboard"));
    waitFor(QStringLiteral("dashboard"));
    settle();
    EXPECT_EQ(dashboardLoads(before), 1);

    // A zone screen closed while its details load sends no analytics request afterwards.
    openSection(QStringLiteral("Sites/Zones"));
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
    const QString first = waitFor<QAbstractItemView>(QStringLiteral("zonesList"))->model()->index(0, 0).data().toString();
    settle();
    fake.injectFault("GET", QRegularExpression(QStringLiteral("^/zones/[^/]+$")),
                     FakeCloudflareServer::Fault::delay(400), -1);
    before = mark();
    clickRow(list, first);
    waitFor(QStringLiteral("ManageDomainView"));
    clickButton(QStringLiteral("Back to Sites"));
    waitUntil([&] { return shown(QStringLiteral("ManageDomainView")) == nullptr; }, QStringLiteral("the zone screen to close"));
    settle();
    EXPECT_FALSE(sent("GET", QStringLiteral("^/zones/[^/]+$")).isEmpty());
    for (const Request &request : sentSince(before))
        EXPECT_NE(request.path, QByteArray("/graphql")) << request.requestLine.toStdString();
}

// A returning user's start reads the settings file, history and all, and writes it at most once: values
// the file already holds are not written back.
TEST_F(Journey, ASignedInStartWritesTheSettingsFileAtMostOnce)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    fake.addZones(3, account, QStringLiteral("shop"));
    for (int i = 0; i < 200; ++i)
        DNSHistoryService::shared().record(DNSHistoryEntry::make(QStringLiteral("shop.example"), QStringLiteral("zone-1"),
                                                                 DNSHistoryAction::added, QStringLiteral("A"),
                                                                 QStringLiteral("host%1.shop.example").arg(i)));
    // As a new process finds it: every value read back from the file.
    Defaults::shared().useFile(Defaults::shared().fileName());
    DNSHistoryService::shared().reload();
    const quint64 writes = Defaults::shared().writeCount();

    launch();
    waitFor(QStringLiteral("dashboard"));
    waitForAccountSelected(account);
    settle();
    EXPECT_LE(Defaults::shared().writeCount() - writes, 1u);
    EXPECT_EQ(DNSHistoryService::shared().entries().size(), 200);
}
