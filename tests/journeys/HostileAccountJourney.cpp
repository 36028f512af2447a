/*
 * Drives the app through its screens against fake servers filled with a hostile account, and has
 * the shared checks bound what each screen holds and draws. start() seeds the servers, the address
 * lookups and History before the app launches; a test then goes from a section's list to a page or
 * sheet behind it and calls checkScreen at its stops. The left-out notes are one running count for
 * the whole test, so expectLeftOutCounted belongs right after the listing it speaks for. TearDown
 * puts back the lookup settings that start() replaced in the shared monitoring service.
 */
#include "journeys/HostileJourney.h"

#include "services/DNSHistoryService.h"
#include "services/IPMonitoringService.h"
#include "support/FakeCloudflareServerHostile.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "support/FakePublicIPServices.h"
#include "views/kv/KVKeyRow.h"
#include "views/shell/MenuBarView.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QMainWindow>
#include <QWidget>

// The hostile account (FakeCloudflareServer::seedHostile) walked on every screen by its controls.

class HostileAccountJourney : public HostileJourney
{
protected:
    // Seeds the hostile account (and History with a server's long names), signs in and opens the window on
    // the Dashboard.
    void start()
    {
        // Every answer holds the account's long texts, and Sub Domains reads every zone's records: far more than
        // a user's account, under the sanitizers and beside other tests (six at once on two cores take more than
        // 90 s over the Dashboard's reads).
        waitBound = std::chrono::seconds(240);
        // Copies waitBound into the client's limits as it stands now, so it has to follow the line
        // that raises it.
        appWaitsAsLongAsTheRoad();
        // The lookup runs while the window's thread lays out the account's texts: it waits as long as the road,
        // and whichever service it reaches answers the one address.
        for (int service = 1; service <= 3; ++service)
            lookups.setAnswer(service, FakePublicIPServices::Answer::json(QStringLiteral("203.0.113.10")));
        // Kept before the next line replaces the list. TearDown also takes a non-empty list as the
        // sign that there is something to put back.
        shippedLookups = IPMonitoringService::shared().ipCheckURLs();
        IPMonitoringService::shared().setLookupURLs(lookups.urls());
        IPMonitoringService::shared().setTimeouts(waitBound, waitBound);

        // Fewer 1,000,000-character texts than the standalone fake serves: the same bounds, in less time.
        HostileOptions options;
        options.longTextsPerAnswer = 2;
        // The stores are installed first, as the argument of seedHostile. The ids it returns are
        // what the tests later wait for.
        seeded = fake.seedHostile(HostileStores::install(fake, workers), options);
        // Each answer built once: the app reads the account's listings again on screen after screen.
        HostileAnswers::install(fake, std::nullopt);
        // One text serves both as the first argument and, with the index in front, as the record
        // name, so the six names differ from their first character on.
        const QString longName = Hostile::shownText(QStringLiteral("history-"), 1'000'000, 3000, false);
        for (int i = 0; i < 6; ++i)
            DNSHistoryService::shared().record(DNSHistoryEntry::make(
                longName, seeded.zoneId, DNSHistoryAction::deleted, QStringLiteral("TXT"), QString::number(i) + longName));

        // Sign-in, server data and History are all in place before launch(), so the app's first
        // reads already meet the hostile texts.
        signedIn();
        launch();
        // Wraps the handler that is set at this moment, so it follows launch(): a handler set
        // later would take the counter's place.
        countLeftOutNotes();
        waitFor(QStringLiteral("dashboard"));
        settle();
    }

    // Undoes start() in two steps round the base's TearDown: the URLs go back before it and the
    // timeouts after it. With shippedLookups empty, as when a test stops before start() saved it,
    // neither is touched.
    void TearDown() override
    {
        if (!shippedLookups.isEmpty())
            IPMonitoringService::shared().setLookupURLs(shippedLookups);
        HostileJourney::TearDown();
        // Once the app has closed, as the client's limits are.
        if (!shippedLookups.isEmpty())
            IPMonitoringService::shared().restoreDefaultTimeouts();
    }

    // The entry is found by the start of its text, as the rest of the name is long.
    void chooseFirstAccount() { chooseAccount(QStringLiteral("account0000-")); }

    // Sites as a list, then a zone's page (Overview on show).
    void openZone()
    {
        chooseFirstAccount();
        openSection(QStringLiteral("Sites/Zones"));
        // The row clicked next has to come from the seeded account's list, so the selection is
        // waited for before the rows are.
        waitForAccountSelected(seeded.accountId);
        clickRowStarting(waitForRows(QStringLiteral("zonesList")), QStringLiteral("z0000-"));
        waitFor(QStringLiteral("ManageDomainView"));
        settle();
    }

    FakeWorkersStore workers;
    FakePublicIPServices lookups;
    QStringList shippedLookups;
    // Filled by start(): zoneId goes into the History entries, and accountId tells when the chosen
    // account has become the selected one.
    HostileSeeded seeded;
};

// The Dashboard is checked before an account is chosen, then the same zones are checked in both
// layouts.
TEST_F(HostileAccountJourney, DashboardSidebarAndSites)
{
    start();
    checkScreen(QStringLiteral("Dashboard and the sidebar"));

    chooseFirstAccount();
    openSection(QStringLiteral("Sites/Zones"));
    waitForAccountSelected(seeded.accountId);
    waitForRows(QStringLiteral("zonesList"));
    checkScreen(QStringLiteral("Sites as a list"), QStringLiteral("zonesList"), 100);
    expectLeftOutCounted(QStringLiteral("Sites"));
    // The cards go by the same object name as the list, so the bound of 100 rows holds for both.
    clickButton(QStringLiteral("Grid"));
    settle();
    checkScreen(QStringLiteral("Sites as cards"), QStringLiteral("zonesList"), 100);
}

TEST_F(HostileAccountJourney, AZonesOverviewAndDNSTab)
{
    start();
    openZone();
    checkScreen(QStringLiteral("a zone's Overview, its analytics and status"));
    clickButton(QStringLiteral("DNS"));
    waitForRows(QStringLiteral("recordsView"));
    // The 5000 is a ceiling on the rows in the view's model, not on those in sight.
    checkScreen(QStringLiteral("a zone's DNS tab"), QStringLiteral("recordsView"), 5000);
    expectLeftOutCounted(QStringLiteral("the DNS tab"));
}

// The three tabs are visited in turn on one open zone page. No list is waited for here, so
// settle() alone stands between the click on a tab and its check.
TEST_F(HostileAccountJourney, AZonesOtherTabs)
{
    start();
    openZone();
    for (const char *tab : {"SSL/TLS", "Security", "Danger"}) {
        clickButton(QString::fromLatin1(tab));
        settle();
        checkScreen(QStringLiteral("a zone's %1 tab").arg(QString::fromLatin1(tab)));
    }
}

// No account is chosen on this walk. The sheet has a list of its own, and its rows are waited for
// so that the check meets a filled sheet.
TEST_F(HostileAccountJourney, SubDomainsAndAddSubdomain)
{
    start();
    openSection(QStringLiteral("Sub Domains"));
    waitForRows(QStringLiteral("subdomainsList"));
    checkScreen(QStringLiteral("Sub Domains"));
    clickButton(QStringLiteral("Add subdomain to selected zones"));
    waitForDialog(QStringLiteral("Add Subdomain"));
    waitForRows(QStringLiteral("zonePickList"));
    checkScreen(QStringLiteral("Add Subdomain"));
    closeSheet(QStringLiteral("Add Subdomain"));
}

TEST_F(HostileAccountJourney, WorkersAndAWorkersPage)
{
    start();
    chooseFirstAccount();
    openSection(QStringLiteral("Workers"));
    // The view is kept for the click further down, after the list itself has been checked.
    auto *scripts = waitForRows(QStringLiteral("workersList"));
    checkScreen(QStringLiteral("Workers"));
    expectLeftOutCounted(QStringLiteral("Workers"));
    clickRowStarting(scripts, QStringLiteral("w0000-"));
    waitFor(QStringLiteral("scriptTitle"));
    settle();
    checkScreen(QStringLiteral("a Worker's page"));
}

// Goes three levels deep: namespaces, the keys of one, the editor of one key. Each of the two
// listings has to bring a note of its own, as the second expectLeftOutCounted starts from the
// count the first one left.
TEST_F(HostileAccountJourney, KVNamespacesKeysAndTheEditor)
{
    start();
    chooseFirstAccount();
    openSection(QStringLiteral("Workers KV"));
    auto *namespaces = waitForRows(QStringLiteral("namespacesList"));
    checkScreen(QStringLiteral("KV namespaces"), QStringLiteral("namespacesList"), 50);
    expectLeftOutCounted(QStringLiteral("KV namespaces"));
    clickRowStarting(namespaces, QStringLiteral("ns0000-"));
    auto *keys = waitForRows(QStringLiteral("keysList"));
    checkScreen(QStringLiteral("KV keys"), QStringLiteral("keysList"), 1000);
    expectLeftOutCounted(QStringLiteral("KV keys"));
    // The edit button is an area within the row, worked out from the row's rectangle, so the click
    // goes to its centre and not to the row's.
    clickRowStarting(keys, QStringLiteral("k0000-"), [](const QRect &r) { return KVKeyRow::editButtonRect(r).center(); });
    waitForDialog(QStringLiteral("Edit Key"));
    settle();
    checkScreen(QStringLiteral("the KV value editor"));
    closeSheet(QStringLiteral("Edit Key"));
}

// The two listings have different page sizes, 1000 buckets and 200 objects, so each check names
// its own list and bound.
TEST_F(HostileAccountJourney, R2BucketsAndObjects)
{
    start();
    chooseFirstAccount();
    openSection(QStringLiteral("R2 Storage"));
    auto *buckets = waitForRows(QStringLiteral("bucketsList"));
    checkScreen(QStringLiteral("R2 buckets"), QStringLiteral("bucketsList"), 1000);
    expectLeftOutCounted(QStringLiteral("R2 buckets"));
    clickRowStarting(buckets, QStringLiteral("b0000-"));
    waitForRows(QStringLiteral("objectsList"));
    checkScreen(QStringLiteral("R2 objects"), QStringLiteral("objectsList"), 200);
    expectLeftOutCounted(QStringLiteral("R2 objects"));
}

TEST_F(HostileAccountJourney, PagesProjectsDeploymentsAndDomains)
{
    start();
    chooseFirstAccount();
    openSection(QStringLiteral("Pages"));
    auto *projects = waitForRows(QStringLiteral("projectsList"));
    checkScreen(QStringLiteral("Pages projects"));
    expectLeftOutCounted(QStringLiteral("Pages projects"));
    clickRowStarting(projects, QStringLiteral("p0000-"));
    waitFor(QStringLiteral("PagesProjectDetailView"));
    waitFor(QStringLiteral("deploymentRow"));
    settle();
    checkScreen(QStringLiteral("a Pages project's deployments and domains"));
    // Deployments and domains are counted as widgets by object name, not as rows of a model, so
    // checkScreen's page size cannot bound them. findChildren also returns hidden widgets, and
    // those are left out of the count.
    const auto shownCount = [&](const QString &objectName) {
        int count = 0;
        for (QWidget *w : window()->findChildren<QWidget *>(objectName))
            count += w->isVisible() ? 1 : 0;
        return count;
    };
    EXPECT_LE(shownCount(QStringLiteral("deploymentRow")), 25);
    EXPECT_LE(shownCount(QStringLiteral("domainRow")), 25);
    expectLeftOutCounted(QStringLiteral("Pages domains"));
}

// The list is bounded at 1000 rows; the tunnel's page is checked once its configuration is there
// and the window has settled.
TEST_F(HostileAccountJourney, TunnelsAndATunnelsPage)
{
    start();
    chooseFirstAccount();
    openSection(QStringLiteral("Zero Trust Tunnels"));
    auto *tunnels = waitForRows(QStringLiteral("tunnelsList"));
    checkScreen(QStringLiteral("Tunnels"), QStringLiteral("tunnelsList"), 1000);
    expectLeftOutCounted(QStringLiteral("Tunnels"));
    clickRowStarting(tunnels, QStringLiteral("t0000-"));
    waitFor(QStringLiteral("tunnelConfig"));
    settle();
    checkScreen(QStringLiteral("a tunnel's page"));
}

TEST_F(HostileAccountJourney, HistoryAutomationAndTheTray)
{
    start();
    openSection(QStringLiteral("History"));
    waitForRows(QStringLiteral("historyList"));
    checkScreen(QStringLiteral("History"));

    openSection(QStringLiteral("Automation"));
    // The one address all three fake services answer with: once it shows, the lookup has come
    // back, whichever service it reached.
    waitForText(QStringLiteral("203.0.113.10"));
    checkScreen(QStringLiteral("automation rules"));
    clickButton(QStringLiteral("Add Rule"));
    waitForDialog(QStringLiteral("Add Automation Rule"));
    settle();
    checkScreen(QStringLiteral("the Add Automation Rule sheet"));
    closeSheet(QStringLiteral("Add Automation Rule"));

    // Made by the test with three callbacks that do nothing. Shown without a parent, it is a
    // window of its own, so checkScreen finds it beside the main window; it is gone at the end of
    // the body, before TearDown closes the app.
    MenuBarView tray([] {}, [] {}, [] {});
    tray.show();
    waitUntil([&] { return tray.shownRowCount() > 0; }, QStringLiteral("the tray's recent changes"));
    checkScreen(QStringLiteral("the tray's recent changes"));
}
