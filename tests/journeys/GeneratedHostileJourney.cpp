#include "journeys/HostileJourney.h"

#include "support/FakeCloudflareServerHostile.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "support/ResidentMemory.h"
#include "views/components/ModalSheet.h"
#include "views/kv/KVKeyRow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QTest>

#include <iostream>

// The demo account with every answer made hostile in one dimension at a time (HostileAnswers), walked area by
// area: each screen the area has keeps the bounds HostileJourney checks, and memory grows by at most a small
// multiple of the largest answer. A dimension that leaves every item of a listing out leaves nothing to open
// past it: the listing's screen is checked, and the road says what it could not open.

namespace {

enum class Area { dashboardAndSites, aZone, subDomains, addSite, workers, kv, r2, pages, tunnels };

struct Case
{
    HostileDimension dimension;
    Area area;
};

const char *areaName(Area area)
{
    switch (area) {
    case Area::dashboardAndSites: return "DashboardAndSites";
    case Area::aZone: return "AZone";
    case Area::subDomains: return "SubDomains";
    case Area::addSite: return "AddSite";
    case Area::workers: return "WorkersRoutesAndSecrets";
    case Area::kv: return "WorkersKV";
    case Area::r2: return "R2";
    case Area::pages: return "Pages";
    case Area::tunnels: return "Tunnels";
    }
    return "";
}

std::vector<Case> everyCase()
{
    std::vector<Case> cases;
    for (const HostileDimension dimension : Hostile::dimensions())
        for (const Area area : {Area::dashboardAndSites, Area::aZone, Area::subDomains, Area::addSite, Area::workers,
                                Area::kv, Area::r2, Area::pages, Area::tunnels})
            cases.push_back({dimension, area});
    return cases;
}

// Memory a screen may take beyond what the answers it read hold: the address sanitizer alone keeps up to 256 MB
// of what was freed, and the app's fonts and caches come on top.
constexpr qint64 memorySlackKb = 384 * 1024;
constexpr qint64 answerMultiple = 16;

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_purge_allocator();
#endif

// Resident memory, with what the address sanitizer's allocator keeps of freed memory handed back first: how much
// it keeps depends on how the test's threads ran, so unpurged the same journey measured a few MB over or under.
qint64 residentKb()
{
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();
#endif
    return ResidentMemory::statusKb("VmRSS:");
}

class GeneratedHostileJourney : public HostileJourney, public ::testing::WithParamInterface<Case>
{
protected:
    void start()
    {
        // An answer of up to 32 MiB is built, read and laid out per screen, under the sanitizers and beside
        // other tests: six at once on two cores read the Dashboard's answers of texts of a million characters in
        // two to three minutes.
        waitBound = std::chrono::seconds(280);
        appWaitsAsLongAsTheRoad();
        seeded = Hostile::seedDemo(fake, HostileStores::install(fake, workers));
        answers = HostileAnswers::install(fake, GetParam().dimension);
        signedIn();
        launch();
        countLeftOutNotes();
        waitFor(QStringLiteral("dashboard"));
        settle();
        startKb = residentKb();
        accountChosen = chooseTheAccount();
    }

    // The demo's first account chosen from the sidebar's account menu, as a user does; a dimension that leaves
    // it out of the accounts' listing leaves the account's areas asking for one.
    bool chooseTheAccount()
    {
        auto *button = window()->findChild<QWidget *>(QStringLiteral("accountMenu"));
        if (!button || !button->isVisible()) {
            std::cout << "[ not open ] the demo's account: no account listed\n";
            return false;
        }
        QMenu *menu = openAccountMenu();
        checkArea(QStringLiteral("the account menu"));
        const QString tag = fake.accounts().first().name.left(12);
        for (QAction *action : menu->actions()) {
            if (action->text().startsWith(tag)) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                waitUntil([] { return QApplication::activePopupWidget() == nullptr; }, QStringLiteral("the menu to close"));
                settle();
                return true;
            }
        }
        QTest::keyClick(menu, Qt::Key_Escape);
        waitUntil([] { return QApplication::activePopupWidget() == nullptr; }, QStringLiteral("the menu to close"));
        std::cout << "[ not open ] the demo's account: not in the account menu\n";
        return false;
    }

    void TearDown() override
    {
        for (const QString &note : answers ? answers->notes() : QStringList())
            std::cout << "[ answers  ] " << note.toStdString() << '\n';
        HostileJourney::TearDown();
    }

    // Memory within a small multiple of the largest answer, beyond what the fake keeps of its answers.
    void checkMemory(const QString &where) const
    {
        const qint64 grownKb = residentKb() - startKb;
        const qint64 boundKb = (answers->keptBytes() + answerMultiple * answers->largestAnswer()) / 1024 + memorySlackKb;
        EXPECT_LE(grownKb, boundKb) << where.toStdString() << ": memory grew " << grownKb / 1024 << " MB; the largest answer was "
                                    << answers->largestAnswer() / 1024 / 1024 << " MB";
    }

    void checkArea(const QString &where, const QString &listName = {}, int pageSize = 0)
    {
        checkScreen(where, listName, pageSize);
        checkMemory(where);
    }

    // The view once the app has read what it lists; null, said, when it lists nothing to open (the screen then
    // shows its empty or failed state instead).
    QAbstractItemView *listed(const QString &listName, const QString &what)
    {
        settle();
        auto *view = window()->findChild<QAbstractItemView *>(listName);
        if (view && view->isVisible() && view->model() && view->model()->rowCount(view->rootIndex()) > 0)
            return view;
        std::cout << "[ not open ] " << what.toStdString() << ": nothing listed to open\n";
        return nullptr;
    }

    // Opens the row starting with `tag` when one is listed, else the first row.
    void openRow(QAbstractItemView *view, const QString &tag, const std::function<QPoint(const QRect &)> &at = {})
    {
        const QAbstractItemModel *model = view->model();
        QString start = model->index(0, 0, view->rootIndex()).data().toString();
        for (int r = 0; r < model->rowCount(view->rootIndex()) && !tag.isEmpty(); ++r) {
            const QString text = model->index(r, 0, view->rootIndex()).data().toString();
            if (text.startsWith(tag)) {
                start = text;
                break;
            }
        }
        clickRowStarting(view, start, at);
    }

    // False, the screen checked, when no account was chosen to open the area in.
    bool openAccountArea(const QString &title)
    {
        openSection(title);
        settle();
        if (accountChosen)
            return true;
        checkArea(title + QStringLiteral(" with no account chosen"));
        return false;
    }

    void walkDashboardAndSites()
    {
        checkArea(QStringLiteral("the Dashboard and the sidebar"));
        if (!openAccountArea(QStringLiteral("Sites/Zones")))
            return;
        waitFor(QStringLiteral("zonesList"));
        settle();
        checkArea(QStringLiteral("Sites as a list"), QStringLiteral("zonesList"), 50);
        clickButton(QStringLiteral("Grid"));
        settle();
        checkArea(QStringLiteral("Sites as cards"), QStringLiteral("zonesList"), 50);
    }

    void walkAZone()
    {
        if (!openAccountArea(QStringLiteral("Sites/Zones")))
            return;
        auto *zones = listed(QStringLiteral("zonesList"), QStringLiteral("a zone"));
        if (!zones)
            return checkArea(QStringLiteral("Sites with no zone to open"));
        openRow(zones, seeded.zoneName);
        waitFor(QStringLiteral("ManageDomainView"));
        settle();
        checkArea(QStringLiteral("a zone's Overview, its name servers and analytics"));
        clickButton(QStringLiteral("DNS"));
        settle();
        checkArea(QStringLiteral("a zone's DNS tab"), QStringLiteral("recordsView"), 5000);
        for (const char *tab : {"SSL/TLS", "Security", "Danger"}) {
            clickButton(QString::fromLatin1(tab));
            settle();
            checkArea(QStringLiteral("a zone's %1 tab").arg(QString::fromLatin1(tab)));
        }
    }

    void walkSubDomains()
    {
        openSection(QStringLiteral("Sub Domains"));
        // The list, or the page that says there is nothing to list or no zone to list it from.
        const auto shown = [this](const char *name) {
            auto *widget = window()->findChild<QWidget *>(QLatin1String(name));
            return widget && widget->isVisible();
        };
        waitUntil([&] { return shown("subdomainsList") || shown("subdomainsEmpty") || shown("subdomainsNoZones"); }, QStringLiteral("Sub Domains"));
        settle();
        checkArea(QStringLiteral("Sub Domains"));
        QAbstractButton *add = shownButton(QStringLiteral("Add subdomain to selected zones"));
        if (!add || !add->isEnabled()) {
            std::cout << "[ not open ] Add Subdomain: no zone to add to\n";
            return;
        }
        click(add);
        waitForDialog(QStringLiteral("Add Subdomain"));
        settle();
        checkArea(QStringLiteral("Add Subdomain"));
        closeSheet(QStringLiteral("Add Subdomain"));
    }

    void walkAddSite()
    {
        if (!openAccountArea(QStringLiteral("Sites/Zones")))
            return;
        waitFor(QStringLiteral("zonesList"));
        settle();
        clickButton(shownButton(QStringLiteral("Add New Site")) ? QStringLiteral("Add New Site") : QStringLiteral("Add Zone"));
        waitForDialog(QStringLiteral("Add New Site"));
        checkArea(QStringLiteral("the Add New Site sheet"));
        typeInto(QStringLiteral("domainNameField"), QStringLiteral("newsite.example"));
        clickButton(QStringLiteral("Create"));
        // The sheet takes no Escape while it creates.
        auto *sheet = qobject_cast<ModalSheet *>(waitForDialog(QStringLiteral("Add New Site")));
        waitUntil([&] { return !sheet || !sheet->isBusy(); }, QStringLiteral("the zone to be made"));
        settle();
        // The zone made, its name servers shown; or the answer could not be read, and the sheet says so.
        checkArea(QStringLiteral("the Add New Site sheet with the zone made"));
        closeSheet(QStringLiteral("Add New Site"));
    }

    void walkWorkers()
    {
        if (!openAccountArea(QStringLiteral("Workers")))
            return;
        auto *scripts = listed(QStringLiteral("workersList"), QStringLiteral("a Worker"));
        checkArea(QStringLiteral("Workers"));
        if (!scripts)
            return;
        // The demo's api-gateway has routes from two zones and three secrets.
        openRow(scripts, QStringLiteral("api-gateway"));
        waitFor(QStringLiteral("scriptTitle"));
        settle();
        checkArea(QStringLiteral("a Worker's page, its routes and its secrets"));
    }

    void walkKV()
    {
        if (!openAccountArea(QStringLiteral("Workers KV")))
            return;
        auto *namespaces = listed(QStringLiteral("namespacesList"), QStringLiteral("a KV namespace"));
        checkArea(QStringLiteral("KV namespaces"), QStringLiteral("namespacesList"), 50);
        if (!namespaces)
            return;
        openRow(namespaces, QStringLiteral("app-config"));
        auto *keys = listed(QStringLiteral("keysList"), QStringLiteral("a KV key"));
        checkArea(QStringLiteral("KV keys"), QStringLiteral("keysList"), 1000);
        if (!keys)
            return;
        openRow(keys, QStringLiteral("feature-flags"), [](const QRect &r) { return KVKeyRow::editButtonRect(r).center(); });
        waitForDialog(QStringLiteral("Edit Key"));
        settle();
        checkArea(QStringLiteral("the KV value editor"));
        closeSheet(QStringLiteral("Edit Key"));
    }

    void walkR2()
    {
        if (!openAccountArea(QStringLiteral("R2 Storage")))
            return;
        auto *buckets = listed(QStringLiteral("bucketsList"), QStringLiteral("an R2 bucket"));
        checkArea(QStringLiteral("R2 buckets"), QStringLiteral("bucketsList"), 1000);
        if (!buckets)
            return;
        openRow(buckets, QString());
        listed(QStringLiteral("objectsList"), QStringLiteral("an R2 object"));
        checkArea(QStringLiteral("R2 objects"), QStringLiteral("objectsList"), 200);
    }

    void walkPages()
    {
        if (!openAccountArea(QStringLiteral("Pages")))
            return;
        auto *projects = listed(QStringLiteral("projectsList"), QStringLiteral("a Pages project"));
        checkArea(QStringLiteral("Pages projects"));
        if (!projects)
            return;
        openRow(projects, QStringLiteral("marketing-site"));
        waitFor(QStringLiteral("PagesProjectDetailView"));
        settle();
        checkArea(QStringLiteral("a Pages project's deployments and domains"));
    }

    void walkTunnels()
    {
        if (!openAccountArea(QStringLiteral("Zero Trust Tunnels")))
            return;
        auto *tunnels = listed(QStringLiteral("tunnelsList"), QStringLiteral("a tunnel"));
        checkArea(QStringLiteral("Tunnels"), QStringLiteral("tunnelsList"), 1000);
        if (!tunnels)
            return;
        // The demo's home-lab has connectors and routing rules.
        openRow(tunnels, QStringLiteral("home-lab"));
        waitFor(QStringLiteral("tunnelConfig"));
        settle();
        checkArea(QStringLiteral("a tunnel's page, its connectors and routes"));
    }

    FakeWorkersStore workers;
    HostileSeeded seeded;
    std::shared_ptr<HostileAnswers> answers;
    qint64 startKb = 0;
    bool accountChosen = false;
};

} // namespace

TEST_P(GeneratedHostileJourney, Screens)
{
    start();
    switch (GetParam().area) {
    case Area::dashboardAndSites: return walkDashboardAndSites();
    case Area::aZone: return walkAZone();
    case Area::subDomains: return walkSubDomains();
    case Area::addSite: return walkAddSite();
    case Area::workers: return walkWorkers();
    case Area::kv: return walkKV();
    case Area::r2: return walkR2();
    case Area::pages: return walkPages();
    case Area::tunnels: return walkTunnels();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDimension, GeneratedHostileJourney, ::testing::ValuesIn(everyCase()),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return Hostile::dimensionName(info.param.dimension).toStdString() + '_' + areaName(info.param.area);
                         });
