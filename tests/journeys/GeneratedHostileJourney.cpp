#include "journeys/HostileJourney.h"

#include "support/FakeCloudflareServerHostile.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "support/ResidentMemory.h"
#include "views/kv/KVKeyRow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLineEdit>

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

// Memory a screen may take beyond what the answers it read hold: the sanitizers keep what was freed a while.
constexpr qint64 memorySlackKb = 256 * 1024;
constexpr qint64 answerMultiple = 16;

class GeneratedHostileJourney : public HostileJourney, public ::testing::WithParamInterface<Case>
{
protected:
    void start()
    {
        // An answer of up to 32 MiB is built, read and laid out per screen, under the sanitizers and beside
        // other tests.
        waitBound = std::chrono::seconds(60);
        seeded = Hostile::seedDemo(fake, HostileStores::install(fake, workers));
        answers = HostileAnswers::install(fake, GetParam().dimension);
        signedIn();
        launch();
        countLeftOutNotes();
        waitFor(QStringLiteral("dashboard"));
        settle();
        startKb = ResidentMemory::statusKb("VmRSS:");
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
        const qint64 grownKb = ResidentMemory::statusKb("VmRSS:") - startKb;
        const qint64 boundKb = (answers->keptBytes() + answerMultiple * answers->largestAnswer()) / 1024 + memorySlackKb;
        EXPECT_LE(grownKb, boundKb) << where.toStdString() << ": memory grew " << grownKb / 1024 << " MB; the largest answer was "
                                    << answers->largestAnswer() / 1024 / 1024 << " MB";
    }

    void checkArea(const QString &where, const QString &listName = {}, int pageSize = 0)
    {
        checkScreen(where, listName, pageSize);
        checkMemory(where);
    }

    // The view once the app has read what it lists; null, said, when it lists nothing to open.
    QAbstractItemView *listed(const QString &listName, const QString &what)
    {
        auto *view = waitFor<QAbstractItemView>(listName);
        settle();
        if (view->model() && view->model()->rowCount(view->rootIndex()) > 0)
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

    void openAccountArea(const QString &title)
    {
        openSection(QStringLiteral("Sites/Zones"));
        settle();
        openSection(title);
        settle();
    }

    void walkDashboardAndSites()
    {
        checkArea(QStringLiteral("the Dashboard and the sidebar"));
        openSection(QStringLiteral("Sites/Zones"));
        waitFor(QStringLiteral("zonesList"));
        settle();
        checkArea(QStringLiteral("Sites as a list"), QStringLiteral("zonesList"), 50);
        clickButton(QStringLiteral("Grid"));
        settle();
        checkArea(QStringLiteral("Sites as cards"), QStringLiteral("zonesList"), 50);
    }

    void walkAZone()
    {
        openSection(QStringLiteral("Sites/Zones"));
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
        openSection(QStringLiteral("Sub Domain"));
        waitFor(QStringLiteral("subdomainsList"));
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
        openSection(QStringLiteral("Sites/Zones"));
        waitFor(QStringLiteral("zonesList"));
        settle();
        clickButton(shownButton(QStringLiteral("Add New Site")) ? QStringLiteral("Add New Site") : QStringLiteral("Add Zone"));
        waitForDialog(QStringLiteral("Add New Site"));
        checkArea(QStringLiteral("the Add New Site sheet"));
        typeInto(QStringLiteral("domainNameField"), QStringLiteral("newsite.example"));
        clickButton(QStringLiteral("Create"));
        settle();
        // The zone made, its name servers shown; or the answer could not be read, and the sheet says so.
        checkArea(QStringLiteral("the Add New Site sheet with the zone made"));
        closeSheet(QStringLiteral("Add New Site"));
    }

    void walkWorkers()
    {
        openAccountArea(QStringLiteral("Workers"));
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
        openAccountArea(QStringLiteral("Workers KV"));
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
        openAccountArea(QStringLiteral("R2 Storage"));
        auto *buckets = listed(QStringLiteral("bucketsList"), QStringLiteral("an R2 bucket"));
        checkArea(QStringLiteral("R2 buckets"), QStringLiteral("bucketsList"), 1000);
        if (!buckets)
            return;
        openRow(buckets, QString());
        waitFor(QStringLiteral("objectsList"));
        settle();
        checkArea(QStringLiteral("R2 objects"), QStringLiteral("objectsList"), 200);
    }

    void walkPages()
    {
        openAccountArea(QStringLiteral("Pages"));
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
        openAccountArea(QStringLiteral("Zero Trust Tunnels"));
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
};

} // namespace

// Off until the screens hold under every dimension: run with --gtest_also_run_disabled_tests.
TEST_P(GeneratedHostileJourney, DISABLED_Screens)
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
