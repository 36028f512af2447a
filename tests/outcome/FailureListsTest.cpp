// Results that name many failed items of long names, at the smallest window: the Sub Domain add, the R2 and
// KV multi-deletes and the import. Every item is on a line of its own that can be scrolled to inside the
// window, two names that differ only at their ends read apart, a hidden override is written out, and Copy All
// holds every name whole.

#include "models/HiddenCharacters.h"
#include "models/ZoneExport.h"
#include "networking/CloudflareAPIClient.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerKV.h"
#include "support/FakeCloudflareServerPages.h"
#include "support/FakeCloudflareServerR2.h"
#include "support/FakeCloudflareServerTunnels.h"
#include "support/RunSync.h"
#include "viewmodels/KVViewModel.h"
#include "viewmodels/PagesViewModel.h"
#include "viewmodels/R2ViewModel.h"
#include "viewmodels/SubDomainsViewModel.h"
#include "viewmodels/TunnelsViewModel.h"
#include "views/bulk/ImportZonesView.h"
#include "views/components/ModalContainer.h"
#include "views/components/OutcomeListView.h"
#include "views/components/StatusBarView.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using Fault = FakeCloudflareServer::Fault;
using namespace std::chrono_literals;

namespace {

// Smallest window the lists must fit; the helper and the import test both size their windows to
// it, so raising either number weakens every containment check below.
constexpr int windowWidth = 800;
constexpr int windowHeight = 600;
// The expected summaries spell this count out as text ("failed in 60", "60 of 60", "59/60"), so a
// change here has to be made in those strings too.
constexpr int itemCount = 60;

// 60 names of 253 characters that differ only at their ends (the first two only in their last character);
// the last holds a right-to-left override.
QStringList longNames()
{
    // Three labels of 63 with their dots take 192 characters and the end takes 11, as in
    // "-07.example", so 253 - 192 - 11 leaves 50 letters b. Names before the last therefore share
    // their first 242 characters, and text cut off at the right would make them read the same.
    const QString label63(63, QLatin1Char('a'));
    QStringList names;
    for (int i = 0; i < itemCount; ++i) {
        const QString end = QStringLiteral("-%1.example").arg(i, 2, 10, QLatin1Char('0'));
        QString name = label63 + QLatin1Char('.') + label63 + QLatin1Char('.') + label63 + QLatin1Char('.');
        name += QString(253 - name.size() - end.size(), QLatin1Char('b')) + end;
        names << name;
    }
    // The end is 11 characters, so 14 from the back is index 239, a b with two more after it. One
    // character replaces one, which keeps the length at 253 and leaves the number at the end
    // intact.
    names.last().replace(names.last().size() - 14, 1, QChar(0x202E));
    return names;
}

// The failure list a toast shows for the shared service's message, over an 800×600 window whose content lies
// beside a sidebar: every line is reached inside the window, each reads apart from the others, nothing is
// applied of a hidden character, the content under the toast keeps room to scroll to, and Copy All holds every
// name whole.
void expectEveryItemReachable(const QStringList &names)
{
    // The caller must already have the message on the shared service, and must pass the names in
    // the order the message lists them. An ASSERT that fails here leaves only this helper; the
    // calling test carries on.
    ASSERT_TRUE(StatusBarService::shared().isLasting()) << "a list of failures goes away before it is read";
    QWidget window;
    window.resize(windowWidth, windowHeight);
    auto *content = new QWidget(&window);
    // The sidebar takes 221 of the 800 pixels, so the content, and the toast laid over it, has 579
    // to work with.
    content->setGeometry(221, 0, windowWidth - 221, windowHeight);
    StatusBarView *strip = StatusBarView::overlay(StatusBarService::shared(), &window, content);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Geometry is meaningful only once the strip has come to rest, so besides showing and having
    // its list, its lower edge must lie within the window before anything is measured.
    ASSERT_TRUE(waitUntil([&] {
        return strip->isShowing() && strip->outcomes() && strip->y() + strip->height() <= window.height();
    }));
    OutcomeListView *list = strip->outcomes();
    ASSERT_EQ(list->lineCount(), names.size()) << StatusBarService::shared().messageText().left(400).toStdString();
    EXPECT_TRUE(window.rect().contains(strip->geometry()));
    EXPECT_TRUE(strip->rect().contains(QRect(list->mapTo(strip, QPoint()), list->size())));
    // At most 300 of the 600 pixels, however many items there are: sixty lines have to scroll
    // inside the strip instead of making it taller.
    EXPECT_LE(strip->height(), window.height() / 2);
    // The content's bottom margin has to equal the strip's height exactly; a smaller one would
    // leave the content's last part under the toast with no way to scroll it out.
    EXPECT_EQ(content->contentsMargins().bottom(), strip->height()) << "the toast covers content out of reach";

    // Pending events are run after the scroll so that visualRect answers for the settled position
    // and not for the one before it.
    list->scrollToBottom();
    QApplication::processEvents();
    const QRect last = list->visualRect(list->model()->index(int(names.size()) - 1, 0));
    EXPECT_TRUE(list->viewport()->rect().contains(last)) << "the last line cannot be scrolled to";
    // visualRect is in the viewport's coordinates, so the corner is mapped to the window. A line
    // can be inside the viewport and still outside the window if the strip itself hangs over the
    // edge.
    EXPECT_TRUE(window.rect().contains(QRect(list->viewport()->mapTo(&window, last.topLeft()), last.size())));

    // Equal lines collapse into one entry of the set, so its size matches the number of names only
    // if every shortened line is distinct. The width check in the loop keeps this honest: a line
    // that ran past the viewport would hide the end that tells it apart.
    QSet<QString> shown;
    for (int row = 0; row < list->lineCount(); ++row) {
        const QString line = list->shownLineAt(row);
        EXPECT_LE(list->fontMetrics().horizontalAdvance(line), list->viewport()->width()) << row;
        EXPECT_FALSE(line.contains(QChar(0x202E))) << row;
        shown.insert(line);
    }
    EXPECT_EQ(shown.size(), names.size()) << "two names read alike";
    const QStringList whole = list->wholeLines();
    // The whole line begins with the name as shownName writes it, then a colon and the reason. The
    // last name is the one checked because it is the one that holds the override in the sixty-name
    // tests.
    EXPECT_TRUE(whole.last().startsWith(shownName(names.last()) + QStringLiteral(": "))) << whole.last().toStdString();

    list->copyAll();
    // Splitting on line breaks and comparing the count proves that each item is copied as exactly
    // one line; the loop then checks that they keep the order of the list.
    const QStringList copied = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(copied.size(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_TRUE(copied[i].startsWith(shownName(names[i]) + QStringLiteral(": "))) << i;
    // Leaves the service without this message, as a caller may go on to show another one and call
    // again.
    StatusBarService::shared().hide();
}

// Gives each test its own fake server, account and set of names. The base URL, the cached token
// and the status bar service are shared by the whole process, so they are set or cleared around
// every test.
class FailureLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(fake.baseURL());
        KeychainService::setCachedTokenForTesting(QStringLiteral("tok"));
        account = fake.addAccount(QStringLiteral("Main"), QStringLiteral("acc1")).id;
        // With no exit time the old message goes at once, and the wait that follows keeps a
        // message from an earlier test from being taken for this one's.
        StatusBarService::shared().setExitDurationMs(0);
        StatusBarService::shared().hide();
        waitUntil([] { return !StatusBarService::shared().message().has_value(); });
    }
    void TearDown() override
    {
        KeychainService::setCachedTokenForTesting(std::nullopt);
        fake.clearFaults();
        StatusBarService::shared().hide();
    }

    FakeCloudflareServer fake;
    QString account;
    const QStringList names = longNames();
};

} // namespace

// Covers the path where the model hands its message to a callback and the test, in the place of
// the screen, puts it on the status bar.
TEST_F(FailureLists, ASubDomainAddRefusedInSixtyZonesListsEveryZone)
{
    QSet<QString> ids;
    for (const QString &name : names)
        ids.insert(fake.addZone(name, account).id);
    auto model = std::make_shared<SubDomainsViewModel>();
    model->loadZones(QStringLiteral("tok"), account);
    ASSERT_TRUE(waitUntil([&] { return !model->isLoading() && model->zones().size() == itemCount; }));
    // The pattern takes any single zone id, and -1 keeps the fault in force for all sixty posts;
    // the expected "failed in 60" depends on that.
    fake.injectFault("POST", QRegularExpression(QStringLiteral("^/zones/[^/]+/dns_records$")),
                     Fault::error(400, 9005, QStringLiteral("Content for CNAME record is invalid.")), -1);
    std::optional<QString> message;
    bool ended = false;
    model->addSubdomain(QStringLiteral("shop"), ids, QStringLiteral("tok"), [&](bool, std::optional<ToldEnd> m) {
        if (m)
            message = m->text;
        ended = true;
    });
    ASSERT_TRUE(waitUntil([&] { return ended; }, 60s));
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->startsWith(QStringLiteral("Added to 0 of 60 zones, failed in 60.\n\n"))) << message->left(200).toStdString();
    // As the screen shows a result of many zones.
    StatusBarService::shared().showFailureList(*message);
    ASSERT_TRUE(waitUntil([&] { return StatusBarService::shared().messageText() == *message; }));
    // The zones are listed in the order they were tried: by name, as the names are.
    QStringList sorted;
    // The expected order is read from the model, since ids is a QSet and has no order of its own.
    for (const auto &zone : model->zones())
        sorted << zone.name;
    expectEveryItemReachable(sorted);
}

TEST_F(FailureLists, AnR2DeleteOfSixtyObjectsRefusedListsEveryObject)
{
    fake.r2().addBucket(account, QStringLiteral("photos"));
    for (const QString &key : names)
        fake.r2().put(account, QStringLiteral("photos"), key, "x");
    auto vm = std::make_shared<R2ViewModel>();
    vm->loadBuckets(QStringLiteral("tok"), account);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingBuckets() && !vm->buckets().isEmpty(); }));
    vm->selectBucket(vm->buckets().first());
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingObjects() && vm->objects().size() == itemCount; }));
    fake.injectFault("DELETE", QRegularExpression(QStringLiteral(".*/objects/.*")),
                     Fault::error(403, 10000, QStringLiteral("Authentication error")), -1);
    // A copy taken before the deletion: it is both what is asked to be deleted and the order in
    // which the failures are expected.
    const QList<R2Object> objects = vm->objects();
    EXPECT_EQ(awaitCompletion([&](auto done) { vm->deleteObjects(objects, done); }), false);
    ASSERT_TRUE(waitUntil([] { return StatusBarService::shared().isLasting(); }));
    EXPECT_TRUE(StatusBarService::shared().messageText().startsWith(QStringLiteral("60 of 60 deletions failed.\n\n")));
    QStringList keys;
    for (const R2Object &object : objects)
        keys << object.key;
    expectEveryItemReachable(keys);
}

TEST_F(FailureLists, AKVDeleteOfSixtyKeysRefusedListsEveryKey)
{
    fake.kv().addNamespace(account, QStringLiteral("A"), QStringLiteral("nsA"));
    for (const QString &key : names)
        fake.kv().put(QStringLiteral("nsA"), key, "v");
    auto vm = std::make_shared<KVViewModel>();
    vm->loadNamespaces(QStringLiteral("tok"), account);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingNamespaces() && !vm->namespaces().isEmpty(); }));
    vm->selectNamespace(vm->namespaces().first());
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingKeys() && vm->keys().size() == itemCount; }));
    // The refused path ends in /bulk and names no key, so the line for each key has to be built
    // from the keys that were handed to the model, not from the server's answer.
    fake.injectFault("DELETE", QRegularExpression(QStringLiteral(".*/bulk$")),
                     Fault::error(403, 10000, QStringLiteral("Authentication error")), -1);
    const QList<KVKey> keys = vm->keys();
    EXPECT_EQ(awaitCompletion([&](auto done) { vm->bulkDeleteKeys(keys, done); }), false);
    ASSERT_TRUE(waitUntil([] { return StatusBarService::shared().isLasting(); }));
    EXPECT_TRUE(StatusBarService::shared().messageText().startsWith(
        QStringLiteral("0 of 60 keys deleted. Authentication error.\n\n")));
    QStringList listed;
    for (const KVKey &key : keys)
        listed << key.name;
    expectEveryItemReachable(listed);
}

// The import's results sheet lists every zone and every failed record on a line of its own, inside the window;
// the toast lists every failure.
TEST_F(FailureLists, AnImportOfSixtyZonesWhoseRecordsAreRefusedListsEveryZone)
{
    ZoneExportData data;
    data.exportDate = QDateTime::currentDateTimeUtc();
    for (const QString &name : names) {
        ExportedZone zone;
        // The last ten characters hold the number, as in "old-07.example", so each zone of the
        // file gets an id of its own.
        zone.id = QStringLiteral("old-") + name.right(10);
        zone.name = name;
        zone.status = QStringLiteral("active");
        zone.type = QStringLiteral("full");
        zone.dnsRecords = {{name, "A", "192.0.2.1", 1, false, std::nullopt, std::nullopt, std::nullopt}};
        data.zones.append(zone);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.json"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data.toFileBytes());
    }
    // Only posts to a zone's dns_records match. Creating the zone itself goes through, so each
    // made zone yields one success and one failed record.
    fake.injectFault("POST", QRegularExpression(QStringLiteral("^/zones/[^/]+/dns_records$")),
                     Fault::error(400, 9005, QStringLiteral("Content for A record is invalid.")), -1);
    QWidget window;
    window.resize(windowWidth, windowHeight);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *sheet = new ImportZonesView(account, [] {}, &window);
    // Closing the sheet also deletes it, so list, body and sheet must not be used after the close
    // below.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->viewModel()->setPauseBeforeRecords(0ms);
    sheet->setSelectedFile(path);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    sheet->importZones();
    ASSERT_TRUE(waitUntil([&] { return sheet->viewModel()->importResult().has_value(); }, 60s));
    ASSERT_TRUE(waitUntil([] { return StatusBarService::shared().isLasting(); }));

    auto *list = sheet->findChild<OutcomeListView *>(QStringLiteral("importResultsList"));
    ASSERT_TRUE(list);
    // The condition is never true, so this just runs the event loop for 50 ms, and its result is
    // of no interest.
    waitUntil([] { return false; }, 50ms); // the sheet's growth
    // Both rectangles are in screen coordinates, as the sheet is a window of its own.
    EXPECT_TRUE(window.geometry().contains(sheet->frameGeometry()));
    EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // A zone the file names with an override is refused before anything is sent; each other zone is made,
    // and its record refused.
    const QStringList whole = list->wholeLines();
    // 59 zones give a line for the zone and one for its record, and the refused zone gives one: 2
    // * 59 + 1 = 119.
    ASSERT_EQ(whole.size(), 2 * (itemCount - 1) + 1);
    for (const QString &line : whole)
        EXPECT_FALSE(line.contains(QChar(0x202E)));
    // The last line is reached by scrolling the sheet's body, and lies inside the window.
    QScrollArea *body = sheet->container()->scrollArea();
    // Two scrolls are nested here: the sheet's body is moved down first, then the list within it.
    // The last line is then mapped into the body's viewport, because being visible in the list
    // alone would not show that the body reveals it.
    body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
    list->scrollToBottom();
    QApplication::processEvents();
    const QRect last = list->visualRect(list->model()->index(int(whole.size()) - 1, 0));
    const QRect lastInBody(list->viewport()->mapTo(body->viewport(), last.topLeft()), last.size());
    EXPECT_TRUE(body->viewport()->rect().contains(lastInBody)) << "the last result cannot be scrolled to";
    QSet<QString> shown;
    for (int row = 0; row < list->lineCount(); ++row) {
        const QString line = list->shownLineAt(row);
        EXPECT_LE(list->fontMetrics().horizontalAdvance(line), list->viewport()->width()) << row;
        shown.insert(line);
    }
    EXPECT_EQ(shown.size(), whole.size()) << "two results read alike";
    list->copyAll();
    const QString copied = QApplication::clipboard()->text();
    // Searched for anywhere in the text, not by position, because zone lines and record lines are
    // mixed in this list.
    for (const QString &name : names)
        EXPECT_TRUE(copied.contains(shownName(name) + QStringLiteral(": "))) << name.right(12).toStdString();
    sheet->close();

    // The toast: the summary, then each failure under its zone.
    EXPECT_TRUE(StatusBarService::shared().messageText().startsWith(QStringLiteral("Imported 59/60 zones. 1 failed\n\n")))
        << StatusBarService::shared().messageText().left(200).toStdString();
    QStringList failed;
    for (const QString &name : names)
        failed << name;
    expectEveryItemReachable(failed);
}

// A deletion of one item the server refuses says which item, and stays until it is closed, as other results
// that failed do: a Pages domain, a Pages deployment, a tunnel.
TEST_F(FailureLists, ARefusedDeletionNamesItsItemAndStays)
{
    FakePagesRoutes *pages = FakePagesRoutes::install(fake);
    pages->addProject(account, QStringLiteral("site"));
    const QString deploymentId = pages->addDeployment(account, QStringLiteral("site")).id;
    const QString domain = names.first();
    pages->addDomain(account, QStringLiteral("site"), domain);
    auto pagesModel = std::make_shared<PagesViewModel>();
    pagesModel->loadProjects(QStringLiteral("tok"), account);
    ASSERT_TRUE(waitUntil([&] { return !pagesModel->isLoadingProjects() && !pagesModel->projects().isEmpty(); }));
    // The two loads take no project as an argument and work on the selected one, so the selection
    // has to come first.
    pagesModel->setSelectedProject(pagesModel->projects().first());
    pagesModel->loadDeployments();
    pagesModel->loadDomains();
    ASSERT_TRUE(waitUntil([&] {
        return !pagesModel->isLoadingDeployments() && !pagesModel->isLoadingDomains()
            && !pagesModel->deployments().isEmpty() && !pagesModel->domains().isEmpty();
    }));
    FakeCloudflareServerTunnels *tunnels = FakeCloudflareServerTunnels::install(fake);
    // The name with the override, so the tunnel's notice also has to write out a hidden character.
    tunnels->addTunnel(account, names.last());
    auto tunnelsModel = std::make_shared<TunnelsViewModel>();
    tunnelsModel->loadTunnels(QStringLiteral("tok"), account);
    ASSERT_TRUE(waitUntil([&] { return !tunnelsModel->isLoadingTunnels() && !tunnelsModel->tunnels().isEmpty(); }));

    const PagesDeployment deployment = pagesModel->deployments().first();
    ASSERT_EQ(deployment.id, deploymentId);
    // Each row pairs a path to refuse with the call that hits it and the notice expected. The
    // calls read first() when they run, and the deployment is shown by the first eight characters
    // of its id, a middle dot and its URL.
    const struct
    {
        const char *road;
        const char *path;
        std::function<void(std::function<void(bool)>)> act;
        QString summary;
        QString item; // as the app has it; the notice writes it out
    } cases[] = {
        {"Pages domain", ".*/pages/projects/site/domains/.+",
         [&](auto done) { pagesModel->deleteDomain(pagesModel->domains().first(), done); },
         QStringLiteral("Failed to remove domain"), domain},
        {"Pages deployment", ".*/pages/projects/site/deployments/.+",
         [&](auto done) { pagesModel->deleteDeployment(deployment, done); }, QStringLiteral("Failed to delete deployment"),
         deploymentId.left(8) + QStringLiteral(" \u00B7 ") + deployment.url.value_or(QString())},
        {"tunnel", ".*/cfd_tunnel/[^/]+", [&](auto done) { tunnelsModel->deleteTunnel(tunnelsModel->tunnels().first(), done); },
         QStringLiteral("Failed to delete tunnel"), names.last()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.road);
        // Waiting until the previous notice is gone makes sure that the message read after the
        // call belongs to this case.
        StatusBarService::shared().hide();
        ASSERT_TRUE(waitUntil([] { return !StatusBarService::shared().message().has_value(); }));
        fake.injectFault("DELETE", QRegularExpression(QString::fromUtf8(c.path)),
                         Fault::error(403, 10000, QStringLiteral("Authentication error")));
        EXPECT_EQ(awaitCompletion(c.act), false);
        ASSERT_TRUE(waitUntil([] { return StatusBarService::shared().message().has_value(); }));
        const QString told = StatusBarService::shared().messageText();
        EXPECT_TRUE(told.startsWith(c.summary + QStringLiteral("\n\n") + shownName(c.item) + QStringLiteral(": ")))
            << told.toStdString();
        EXPECT_TRUE(told.endsWith(QStringLiteral("Authentication error"))) << told.toStdString();
        EXPECT_EQ(StatusBarService::shared().type(), StatusBarType::error);
        // With a single name the first line is also the last, so the same checks hold the one-item
        // notice to staying, fitting and copying whole.
        expectEveryItemReachable({c.item});
    }
}
