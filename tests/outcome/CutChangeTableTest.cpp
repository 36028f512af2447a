// Over 600 lines on purpose: one table of every road a change takes, cut at every point, so that a new road
// or a new cut is one row beside the others.
// Every road that changes something, run against the fake with a change that got no whole answer of the API's
// own: cut after its success status, or made and then closed before any status, unanswered past the time
// limit, or answered by a gateway's error page. The change was made, so the road tells its success, reads its
// list again and records it where History records that change (with what only the lost answer told read back,
// so that it can be rolled back). Closed before the server acted, the road reads back nothing made, and as the
// server may still act on it, says it may or may not have been made.
#include "models/DNSHistoryEntry.h"
#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "networking/RequestBudget.h"
#include "services/AutomationService.h"
#include "services/DNSHistoryService.h"
#include "services/KeychainService.h"
#include "services/RollbackService.h"
#include "services/StatusBarService.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerKV.h"
#include "support/FakeCloudflareServerPages.h"
#include "support/FakeCloudflareServerR2.h"
#include "support/FakeCloudflareServerSSL.h"
#include "support/FakeCloudflareServerTunnels.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "support/RunSync.h"
#include "viewmodels/AddZoneViewModel.h"
#include "viewmodels/BulkDNSDeleteViewModel.h"
#include "viewmodels/BulkDNSUpdateRecordsViewModel.h"
#include "viewmodels/BulkDNSUpdateViewModel.h"
#include "viewmodels/DNSAddViewModel.h"
#include "viewmodels/DNSViewModel.h"
#include "viewmodels/DangerViewModel.h"
#include "viewmodels/KVViewModel.h"
#include "viewmodels/PagesViewModel.h"
#include "viewmodels/R2ViewModel.h"
#include "viewmodels/SSLSettingsViewModel.h"
#include "viewmodels/TunnelsViewModel.h"
#include "viewmodels/WorkersViewModel.h"
#include "viewmodels/ZoneSelectionModel.h"
#include "views/components/FormField.h"
#include "views/subdomains/AddSubdomainView.h"
#include "views/subdomains/SubDomainsView.h"
#include "views/subdomains/SubdomainListModel.h"
#include "views/zone/DNSAddView.h"
#include "views/zone/DNSEditView.h"
#include "views/zone/DNSView.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>
#include <tuple>

using namespace std::chrono_literals;

namespace {

using Fault = FakeCloudflareServer::Fault;
// The token SetUp caches in KeychainService, and the one the rows hand to the models, services and
// clients they drive directly. The two have to stay the same value, because one test can mix a
// screen that is given no token, such as the DNS tab, with a rollback that is given this one.
const QString token = QStringLiteral("test-token");
// A wait for the app's own end of a request outlasts the client's time limit for it (its whole-transfer cap):
// on a slow machine the app's word may come late, and a shorter wait would judge before the app has.
constexpr std::chrono::milliseconds appAnswers = 60s;

// Declared ahead of its definition because the callbacks in Road take the fixture by reference;
// the fixture itself is defined further down and needs nothing from Road.
class ChangeFixture;

// One road: what it sends (the request that is cut), how it is driven, and what a user sees it do.
struct Road
{
    // Becomes part of the test's name, so it must be unique within a table and made of letters,
    // digits or underscores. It is also a lookup key: the timed-out column asks for "R2Upload",
    // the confirmed texts of the DNS tab are keyed by it, and ReadBackFails picks its rows by it.
    // Renaming a row means renaming it there too.
    const char *name;
    // Both picks the request whose answer fails and counts how often the change was sent. Several
    // roads change and list under the same path, as the tunnel configuration does with PUT and
    // GET, so the method is what tells the two apart.
    QByteArray method;
    // The tests put "^" and "$" around it, so it has to match the whole path. That is why "/zones"
    // cuts the creation of a zone but leaves a POST to "/zones/<id>/dns_records" alone, although
    // both belong to an import.
    QString path;                              // the cut request, a regular expression over its path
    // Runs before the fault is injected and before the log position is noted, so its own requests
    // are neither cut nor counted. It may be empty for CutChange, which checks first; the other
    // tests call it unchecked, so a row they use must set it.
    std::function<void(ChangeFixture &)> arrange;  // the store and the screen before the change
    std::function<bool(ChangeFixture &)> act;      // runs the road to its end; whether it told success
    QString successText;                       // its toast; empty where the road's own result says it
    // Anchored like `path` and matched against GET requests logged after the cut change. A listing
    // made while the screen was being opened does not count as reading again.
    QString reread;                            // what is read again after the change; empty: nothing
    // Called once the road has told its success and the list was read again, and not at all in the
    // column where the server never acted, as there is then nothing to find.
    std::function<void(ChangeFixture &)> recorded; // History (and a rollback of it), where History records it;
                                                   // else what the screen's list shows once it is read again
    int cuts = 1;                              // how many such answers are cut
    // The failure text the road shows; empty: its toast.
    std::function<QString(ChangeFixture &)> shownFailure = {};
};

// How the change's answer failed: the table's columns.
enum class Column { cutAfterSuccess, closedAfterMade, timedOutAfterMade, gatewayAfterMade, closedBeforeActing };

// The second half of a test's name, as in "DNSCreate_CutAfterSuccess". Two columns with the same
// text would give two tests of one road the same name.
const char *columnName(Column c)
{
    switch (c) {
    case Column::cutAfterSuccess: return "CutAfterSuccess";
    case Column::closedAfterMade: return "ClosedAfterMade";
    case Column::timedOutAfterMade: return "TimedOutAfterMade";
    case Column::gatewayAfterMade: return "GatewayAfterMade";
    case Column::closedBeforeActing: return "ClosedBeforeActing";
    }
    // Reached by no enumerator: each one returns inside the switch. As the switch has no default,
    // a compiler that checks enum switches can point out a column added without a name.
    return "";
}

// Turns a column into what the fake does with the matched request. The first four carry the change
// out and then spoil the answer, so the store holds the change; `dropped` closes the connection
// without acting, so the store stays as it was. CutChange branches on exactly this difference.
FakeCloudflareServer::Fault faultOf(Column c)
{
    switch (c) {
    case Column::cutAfterSuccess: return FakeCloudflareServer::Fault::cutMidBody();
    case Column::closedAfterMade: return FakeCloudflareServer::Fault::carriedOutThenDropped();
    case Column::timedOutAfterMade: return FakeCloudflareServer::Fault::carriedOutThenStalled();
    case Column::gatewayAfterMade: return FakeCloudflareServer::Fault::carriedOutThenGateway(502);
    case Column::closedBeforeActing: return FakeCloudflareServer::Fault::dropped();
    }
    return {};
}

// GoogleTest finds this by argument-dependent lookup and uses it when it prints a parameter, so a
// failing row shows its name and not the bytes of its callbacks. It has to stay in the namespace
// of Road to be found.
void PrintTo(const Road &road, std::ostream *os)
{
    *os << road.name;
}

// Each test gets a fresh fake server with one account and one zone, while the client's address,
// the token, History and the status bar are shared by the whole process. SetUp and TearDown
// therefore put that shared state in order around every test. Rows keep the screens and models
// they open in the members below, so that `act` and `recorded` find what `arrange` made.
class ChangeFixture : public ::testing::Test
{
public:
    void SetUp() override
    {
        // The server is a member and so is new for each test; the client's base URL is static and
        // would otherwise still point at the server of the test before.
        CloudflareAPIClient::setBaseURL(fake.baseURL());
        // The DNS tab is built from a zone alone, with no token passed in, so the token must be in
        // place before a row opens it.
        KeychainService::setCachedTokenForTesting(token);
        // History is shared between tests, and several of them expect exactly one entry or take
        // the newest as their own. An entry left by an earlier test would be counted or rolled
        // back in its place.
        DNSHistoryService::shared().clearHistory();
        StatusBarService::shared().setExitDurationMs(0);
        StatusBarService::shared().hide();
        account = fake.addAccount(QStringLiteral("Main"), QStringLiteral("acc1")).id;
        // The fake and the app each have their own Zone type. The app's copy is kept here, and its
        // id is the one the fake gave, so it serves both for the app's calls and for looking into
        // the fake's store.
        zone = toZone(fake.addZone(QStringLiteral("example.com"), account));
        workers.install(fake);
        tunnels = FakeCloudflareServerTunnels::install(fake);
        pages = FakePagesRoutes::install(fake);
        FakeSSLRoutes::install(fake);
    }
    void TearDown() override
    {
        // The screens go first, while the server still runs and the token is still set; only then
        // is the state they share taken away.
        dnsTab.reset();
        subdomains.reset();
        KeychainService::setCachedTokenForTesting(std::nullopt);
        DNSHistoryService::shared().clearHistory();
        // The timed-out upload row shortens the client's limits for the whole process. Without
        // this every later test would run with limits of a few seconds.
        CloudflareAPIClient::restoreDefaultTimeouts();
    }

    static Zone toZone(const FakeCloudflareServer::Zone &z) { return Zone{z.id, z.name, z.status}; }

    bool toastIs(const QString &text)
    {
        // Looks at the text showing now, at each turn of the wait, so a toast that was replaced in
        // between can be missed. Where a later toast may cover the one wanted, toldSuccess or a
        // list filled from the signal is used instead.
        return waitUntil([&] { return StatusBarService::shared().messageText() == text; });
    }

    // Runs a change that reports through a completion of (bool) and waits for it.
    static bool completed(const std::function<void(std::function<void(bool)>)> &start)
    {
        // An empty result, where no completion was delivered, reads as false. A false from here
        // therefore means "not told as made" and does not prove that a failure was reported.
        return awaitCompletion(start).value_or(false);
    }

    FakeCloudflareServer::Record &addRecord(const QString &type, const QString &name, const QString &content)
    {
        return fake.addRecord(zone.id, type, name, content);
    }
    std::optional<FakeCloudflareServer::Record> recordNamed(const QString &name) const
    {
        // Reads the server's store and not the screen, so it is the truth the app's words are
        // checked against. It wants the full name, ignores the type, and returns a copy of the
        // first match, which stays valid when the store changes.
        for (const auto &r : fake.records(zone.id))
            if (r.name == name)
                return r;
        return std::nullopt;
    }

    // The DNS tab, loaded.
    DNSView &openDNSTab()
    {
        // Replaces any tab opened before. The zone must already hold a record, because the wait
        // below asks for a list that is not empty; this is why even the create rows add "www"
        // first, and why tests whose first load fails build the tab themselves.
        dnsTab = std::make_unique<DNSView>(zone);
        // Shortens the pause between a sheet's end and what follows it, so the rows need not wait
        // for the delay a user would see.
        dnsTab->setSheetFollowUpDelay(10ms);
        dnsTab->show();
        // An EXPECT because the function returns a reference: GoogleTest's ASSERT macros return
        // from the function without a value and compile only where it returns void.
        EXPECT_TRUE(waitUntil([&] { return !dnsTab->viewModel()->isLoading() && !dnsTab->viewModel()->dnsRecords().isEmpty(); },
                              appAnswers));
        return *dnsTab;
    }
    DNSRecord shown(const QString &name) const
    {
        // What the tab lists, as opposed to recordNamed, which asks the server. A name that is not
        // listed gives an empty record and no failure here; the road that then edits or deletes it
        // is what fails.
        for (const DNSRecord &r : dnsTab->viewModel()->dnsRecords())
            if (r.name == name)
                return r;
        return {};
    }

    // The newest History entry, and that rolling it back works.
    DNSHistoryEntry newestEntry() const
    {
        // History keeps its newest entry first. With no entries an empty one is returned, so the
        // checks on its action, value or id fail in the row and nothing is read past the end of
        // the list.
        const auto &entries = DNSHistoryService::shared().entries();
        return entries.isEmpty() ? DNSHistoryEntry{} : entries.first();
    }
    void rollsBack(const DNSHistoryEntry &entry)
    {
        // Faults still waiting would hit the rollback's own requests: undoing an edit sends a
        // change of its own, which can match the very pattern the road was cut by. The rollback is
        // meant to run against a server that answers.
        fake.clearFaults();
        // failureOf hands back the exception the rollback ended with, or a null pointer when it
        // succeeded, so false here means it went through. The next line then asks whether History
        // marks this entry as reversed.
        EXPECT_FALSE(failureOf(RollbackService().rollback(entry, token))) << "its rollback failed";
        EXPECT_TRUE(DNSHistoryService::shared().isReversed(entry.id));
    }

    // Declared first and so destroyed last: the models and screens below, which may still have
    // requests open, are gone before the server they talk to.
    FakeCloudflareServer fake;
    FakeWorkersStore workers;
    // The pointer returned by `install` in SetUp, as is `pages` below. The fixture uses both to
    // prepare the store and never deletes them.
    FakeCloudflareServerTunnels *tunnels = nullptr;
    FakePagesRoutes *pages = nullptr;
    QString account;
    Zone zone;
    std::unique_ptr<DNSView> dnsTab;
    std::unique_ptr<SubDomainsView> subdomains;
    QTemporaryDir dir;

    // The screens' models, made by the rows that use them.
    std::shared_ptr<KVViewModel> kv;
    std::shared_ptr<R2ViewModel> r2;
    std::shared_ptr<PagesViewModel> pagesModel;
    std::shared_ptr<TunnelsViewModel> tunnelsModel;
    std::shared_ptr<WorkersViewModel> workersModel;
    std::shared_ptr<SSLSettingsViewModel> ssl;
    // Holds any of the three bulk engines through their common base. A row's `act` casts it back
    // with static_cast, which checks nothing, so it must name the same type the row's `arrange`
    // created.
    std::shared_ptr<BulkDNSRunViewModel> bulk;
    // The entries the rollback rows undo, kept as History returned them, so that `recorded` can
    // ask about the same ids afterwards.
    QList<DNSHistoryEntry> batch;
};

// ---- The roads --------------------------------------------------------------------------------------

const QString records = QStringLiteral("/zones/[0-9a-f]+/dns_records");

// What a road that tells its failure elsewhere than in the toast showed last (an inline error, a run's
// error lines, a rollback's error).
QString shownElsewhere;
// Takes the fixture just to fit `shownFailure`. The text it returns is a global that no test
// clears, so a row that names this function must set `shownElsewhere` in its own `act`, also when
// the run succeeded; otherwise the words of an earlier test would be read as its own.
QString lastShown(ChangeFixture &)
{
    return shownElsewhere;
}

// Waits for a road's toast: its success text or any other end, a failure or a "may or may not" (drawn as a
// warning, not an error). Whether it was the success. Each toast is looked at as it is shown, not only the one
// still showing: a later one (a read that settles the change) may replace it within one turn of the event loop
// on a busy machine.
bool toldSuccess(const QString &success)
{
    // The toasts asked for before the road ran come first: an earlier failure is not the road's.
    QCoreApplication::sendPostedEvents(&StatusBarService::shared());
    // Empty until a toast decides; the first verdict then stays. A success that is covered by a
    // warning a moment later still counts as told, and a failure is not turned into a success by
    // what follows it.
    std::optional<bool> told;
    const auto look = [&] {
        const QString shown = StatusBarService::shared().messageText();
        if (told)
            return;
        // The success is known by its exact text; a failure by being an error or a warning with
        // some text in it. Everything else is passed over, such as the "(before)" toast of type
        // info that the tests put up, and the wait goes on.
        if (shown == success)
            told = true;
        else if (const StatusBarType type = StatusBarService::shared().type();
                 (type == StatusBarType::error || type == StatusBarType::warning) && !shown.isEmpty())
            told = false;
    };
    // Owns both connections. They end with this function, which they must, because `look` refers
    // to locals that are gone afterwards while the status bar lives on.
    QObject context;
    // Text and type are announced by separate signals, and a failure is recognised by both
    // together. Looking at each signal catches the pair whichever of the two is set last.
    QObject::connect(&StatusBarService::shared(), &StatusBarService::messageChanged, &context, look);
    QObject::connect(&StatusBarService::shared(), &StatusBarService::typeChanged, &context, look);
    // The road has already been started when this function is called, so its toast may be showing
    // before the connections exist. No signal would come for it any more.
    look();
    waitUntil([&] { return told.has_value(); }, appAnswers);
    // No verdict within the limit counts as not told. False therefore covers a failure, a "may or
    // may not" and silence alike, and the callers check the words shown separately.
    return told.value_or(false);
}

// One namespace "ns1" with the keys "a" and "b", which the rows rely on: deleting the first key
// must leave one key and no "a", and deleting all of them must say "2 keys deleted". An ASSERT
// that fails in here leaves just this helper, so the tests check HasFatalFailure after arranging.
void openKV(ChangeFixture &t)
{
    t.fake.kv().addNamespace(t.account, QStringLiteral("cache"), QStringLiteral("ns1"));
    t.fake.kv().put(QStringLiteral("ns1"), QStringLiteral("a"), "1");
    t.fake.kv().put(QStringLiteral("ns1"), QStringLiteral("b"), "2");
    t.kv = std::make_shared<KVViewModel>();
    t.kv->loadNamespaces(token, t.account);
    ASSERT_TRUE(waitUntil([&] { return !t.kv->isLoadingNamespaces() && !t.kv->namespaces().isEmpty(); }));
    t.kv->selectNamespace(t.kv->namespaces().first());
    // Asks for both keys and not just for the end of loading, because "not loading" is also true
    // before the load has begun.
    ASSERT_TRUE(waitUntil([&] { return !t.kv->isLoadingKeys() && t.kv->keys().size() == 2; }));
}

// With `inBucket` false it stops at the list of buckets, which is all that creating or deleting a
// bucket needs. With true it opens the first bucket, whose object "a.txt" the delete rows take.
void openR2(ChangeFixture &t, bool inBucket)
{
    t.fake.r2().addBucket(t.account, QStringLiteral("media"));
    t.fake.r2().put(t.account, QStringLiteral("media"), QStringLiteral("a.txt"), "aaa");
    t.r2 = std::make_shared<R2ViewModel>();
    t.r2->loadBuckets(token, t.account);
    // ASSERT ends the helper here on a failure, so `first()` below is not called on an empty list.
    ASSERT_TRUE(waitUntil([&] { return !t.r2->isLoadingBuckets() && !t.r2->buckets().isEmpty(); }));
    if (!inBucket)
        return;
    t.r2->selectBucket(t.r2->buckets().first());
    ASSERT_TRUE(waitUntil([&] { return !t.r2->isLoadingObjects() && !t.r2->objects().isEmpty(); }));
}

// Selects the one script and waits until its routes and secrets are no longer loading. That does
// not show that anything was loaded, so the rows that prepare a route or a secret add it before
// calling this and then also wait for their list to fill.
void openWorker(ChangeFixture &t)
{
    t.workers.addScript(t.account, QStringLiteral("api-worker"));
    t.workersModel = std::make_shared<WorkersViewModel>();
    t.workersModel->loadScripts(token, t.account);
    ASSERT_TRUE(waitUntil([&] { return !t.workersModel->isLoadingScripts() && !t.workersModel->scripts().isEmpty(); }));
    t.workersModel->selectScript(t.workersModel->scripts().first());
    ASSERT_TRUE(waitUntil([&] {
        return !t.workersModel->isLoadingRoutes() && !t.workersModel->isLoadingSecrets();
    }));
}

// Imports one zone with one record; whether both were made and told so.
bool importOneZone(ChangeFixture &t)
{
    // Shared by two rows that cut different requests of the same import: the POST that makes the
    // zone, and the POST that adds the record to it. Both must end in the same result, one zone
    // with one record.
    ExportedDNSRecord record;
    record.name = QStringLiteral("www.imported.com");
    record.type = QStringLiteral("A");
    record.content = QStringLiteral("192.0.2.40");
    ExportedZone zone;
    zone.name = QStringLiteral("imported.com");
    zone.type = QStringLiteral("full");
    zone.dnsRecords = {record};
    ZoneExportData data;
    data.zones = {zone};
    const ImportResult result = runSync(CloudflareAPIClient(token).importZones(data, t.account, 0ms));
    // An import reports per zone and not in a toast. With no result, or a result without errors,
    // the text becomes empty, so nothing of an earlier run is left to be read.
    shownElsewhere = result.results.isEmpty() ? QString() : result.results.first().errors.value_or(QString());
    const auto *made = t.fake.zoneByName(QStringLiteral("imported.com"));
    // The zone's id in the result must be the server's own, although the answer that carried it
    // may have been lost. One record is asked for twice, as told and as stored: the count in the
    // store would show a record that was sent a second time.
    return made && result.results.size() == 1 && result.results.first().success
        && result.results.first().zoneId == made->id && result.results.first().importedRecords == 1
        && t.fake.records(made->id).size() == 1;
}

// What a screen's list shows once the change was settled as made: `holds` becomes true.
template <typename Holds>
std::function<void(ChangeFixture &)> listShows(Holds holds)
{
    // Builds a `recorded` step from a condition. The condition is copied into it, as the row
    // outlives the call that built it, and it is polled until it holds, because the list may still
    // be loading when the road tells its success. It should look and change nothing.
    return [holds](ChangeFixture &t) { EXPECT_TRUE(waitUntil([&] { return holds(t); })) << "the list does not show the change"; };
}

template <typename List, typename Name>
bool lists(const List &list, Name name, const QString &wanted)
{
    // `name` takes out of an item what is compared, so one helper serves keys, objects, buckets,
    // routes and rules. An empty list gives false, which is why the rows about deletion also wait
    // for the loading to end.
    return std::any_of(list.cbegin(), list.cend(), [&](const auto &item) { return name(item) == wanted; });
}

const auto keyName = [](const KVKey &k) { return k.name; };
const auto objectKey = [](const R2Object &o) { return o.key; };
const auto bucketName = [](const R2Bucket &b) { return b.name; };

// A History entry of an earlier add of "old.example.com", as the DNS tab writes it.
DNSHistoryEntry earlierAdd(ChangeFixture &t, const QString &name)
{
    // The record is put on the server as well as into History, so that rolling the add back has
    // something to delete.
    const auto &record = t.addRecord(QStringLiteral("A"), name, QStringLiteral("192.0.2.50"));
    auto entry = DNSHistoryEntry::make(t.zone.name, t.zone.id, DNSHistoryAction::added, QStringLiteral("A"), record.name);
    entry.newValue = record.content;
    // The id the server gave. Undoing an add deletes a record, and this is what ties the entry to
    // the one on the server.
    entry.recordId = record.id;
    entry.batchId = QStringLiteral("BATCH");
    DNSHistoryService::shared().record(entry);
    // Returns the entry as History now holds it, not the local one, because the rollback and the
    // later question whether it was reversed go by what History stored.
    return DNSHistoryService::shared().entries().first();
}

// A record typed on the DNS tab in a form the sheet takes and the server stores otherwise (`storedName`,
// `storedContent`): made, it is told and recorded as made, with the id the server gave it.
Road typedAndStoredOtherwise(const char *name, QString type, QString typedName, QString priority, QString typedContent,
                             QString storedName, QString storedContent)
{
    // The callbacks capture by value, since the row is used long after the arguments of this
    // function are gone. `type`, the typed values and the stored ones travel with it.
    return {name, "POST", records,
            [](ChangeFixture &t) { t.addRecord("A", "www", "192.0.2.1"); t.openDNSTab(); },
            [=](ChangeFixture &t) {
                // Fills the sheet as a user would but sets the text directly. The values go in
                // exactly as spelled, for example "0 issue letsencrypt.org" without the quotes the
                // server will add.
                t.dnsTab->showAddSheet();
                DNSAddView *sheet = t.dnsTab->addSheet();
                sheet->setType(type);
                sheet->nameField()->setText(typedName);
                sheet->priorityField()->setText(priority);
                sheet->contentField()->setText(typedContent);
                sheet->createRecord();
                return toldSuccess("DNS record created successfully");
            },
            "DNS record created successfully", records,
            [=](ChangeFixture &t) {
                // The toast can come before the entry is written, so History is waited for rather
                // than read at once.
                ASSERT_TRUE(waitUntil([] { return !DNSHistoryService::shared().entries().isEmpty(); }));
                const DNSHistoryEntry entry = t.newestEntry();
                EXPECT_EQ(entry.action, DNSHistoryAction::added);
                const auto record = t.recordNamed(storedName);
                ASSERT_TRUE(record);
                EXPECT_EQ(record->type, type);
                // Here the two spellings part. For the SRV row the sheet gets priority "10" and
                // content "10 5 5060 sip.example.com", and the store must hold "5 5060
                // sip.example.com". A read-back that compared the typed text letter by letter
                // would not find this record.
                EXPECT_EQ(record->content, storedContent);
                // With the answer lost, the id can come only from finding the record among those
                // read back. Equal ids mean the right one was recognised in spite of its different
                // spelling.
                EXPECT_EQ(entry.recordId, record->id);
                // Works only if the recorded id is the real one: the rollback has to delete this
                // record, and the next line checks that it is gone.
                t.rollsBack(entry);
                EXPECT_FALSE(t.recordNamed(storedName));
            }};
}

// www.example.com edited on the DNS tab to values the server stores otherwise; `stored` checks how it holds it.
Road editedAndStoredOtherwise(const char *name, bool proxied, std::function<void(DNSEditView &)> edit,
                              std::function<void(const FakeCloudflareServer::Record &)> stored)
{
    // The pattern ends in "/.+" because an edit addresses one record by its id. The listing, which
    // has no id, is given as the path to be read again.
    return {name, "PATCH", records + "/.+",
            [proxied](ChangeFixture &t) {
                // Goes to the fake directly because the fixture's own helper has no parameter for
                // `proxied`, which decides how the server will store the edited TTL.
                t.fake.addRecord(t.zone.id, "A", "www", "192.0.2.1", 1, proxied);
                t.openDNSTab();
            },
            [edit](ChangeFixture &t) {
                t.dnsTab->editRecord(t.shown("www.example.com"));
                // Changes just the fields the row is about; the rest of the sheet stays as the
                // record filled it.
                edit(*t.dnsTab->editSheet());
                t.dnsTab->editSheet()->saveRecord();
                return toldSuccess("DNS record updated successfully");
            },
            "DNS record updated successfully", records,
            [stored](ChangeFixture &t) {
                ASSERT_TRUE(waitUntil([] { return !DNSHistoryService::shared().entries().isEmpty(); }));
                EXPECT_EQ(t.newestEntry().action, DNSHistoryAction::edited);
                const auto record = t.recordNamed("www.example.com");
                ASSERT_TRUE(record);
                // These rows judge the stored record itself. Recording is checked by the action
                // alone, and the rollback of an edit is covered by the DNSEdit row.
                stored(*record);
            }};
}

// The DNS tab's changes in the spellings the sheet takes and the server rewrites.
QList<Road> spellingRoads()
{
    // Each row pairs what is typed with what the server makes of it: "@" becomes "example.com",
    // "Target.Example.NET." loses its dot and capitals, and a name with an umlaut is stored in its
    // "xn--" form. They join the end of roads(), so they run through every column there.
    return {
        typedAndStoredOtherwise("CAAWithoutQuotes", "CAA", "@", "", "0 issue letsencrypt.org", "example.com",
                                "0 issue \"letsencrypt.org\""),
        typedAndStoredOtherwise("SRVPriorityFirst", "SRV", "_sip._tcp", "10", "10 5 5060 sip.example.com",
                                "_sip._tcp.example.com", "5 5060 sip.example.com"),
        typedAndStoredOtherwise("CNAMETargetDotAndCapitals", "CNAME", "docs", "", "Target.Example.NET.",
                                "docs.example.com", "target.example.net"),
        typedAndStoredOtherwise("UnicodeName", "A", QString::fromUtf8("b\u00fccher"), "", "192.0.2.60",
                                "xn--bcher-kva.example.com", "192.0.2.60"),
        editedAndStoredOtherwise("ProxiedEditedWithTTL300", true,
                                 [](DNSEditView &sheet) {
                                     sheet.contentField()->lineEdit()->setText("192.0.2.77");
                                     // 300 is sent and 1 is stored, as the record is proxied. An
                                     // edit judged by the TTL it asked for would look as if it had
                                     // not been made.
                                     sheet.ttlField()->setText("300");
                                 },
                                 [](const FakeCloudflareServer::Record &r) {
                                     EXPECT_EQ(r.content, "192.0.2.77");
                                     EXPECT_TRUE(r.proxied);
                                     EXPECT_EQ(r.ttl, 1) << "a proxied record's TTL is automatic";
                                 }),
        editedAndStoredOtherwise("CommentOnlyEdit", false,
                                 [](DNSEditView &sheet) { sheet.commentEditor()->setPlainText("primary"); },
                                 [](const FakeCloudflareServer::Record &r) {
                                     // The content is the same before and after, so the comment
                                     // alone tells that the edit arrived.
                                     EXPECT_EQ(r.content, "192.0.2.1");
                                     EXPECT_EQ(r.comment, "primary");
                                 }),
    };
}

// The order of the first rows is part of the contract. UnsettledOnTheDNSTab takes the first three,
// and LateRow refers by index to create (0), edit (1), delete (2) and bulk create (3). A new road
// therefore goes after BulkCreate; one put in front would silently run those tests on other roads.
QList<Road> roads()
{
    return QList<Road>{
        {"DNSCreate", "POST", records,
         [](ChangeFixture &t) { t.addRecord("A", "www", "192.0.2.1"); t.openDNSTab(); },
         [](ChangeFixture &t) {
             t.dnsTab->showAddSheet();
             DNSAddView *sheet = t.dnsTab->addSheet();
             // Typed key by key as a user does, unlike the spelling rows. The name is entered as
             // the label "api" and looked up below under its full name.
             QTest::keyClicks(sheet->nameField(), "api");
             QTest::keyClicks(sheet->contentField(), "192.0.2.10");
             sheet->createRecord();
             return toldSuccess("DNS record created successfully");
         },
         "DNS record created successfully", records,
         [](ChangeFixture &t) {
             ASSERT_TRUE(waitUntil([] { return !DNSHistoryService::shared().entries().isEmpty(); }));
             const DNSHistoryEntry entry = t.newestEntry();
             EXPECT_EQ(entry.action, DNSHistoryAction::added);
             ASSERT_TRUE(t.recordNamed("api.example.com"));
             // The answer that carried the new id was spoiled, so an equal id shows that it was
             // read back. The rollback that follows depends on it.
             EXPECT_EQ(entry.recordId, t.recordNamed("api.example.com")->id);
             t.rollsBack(entry);
             EXPECT_FALSE(t.recordNamed("api.example.com"));
         }},
        {"DNSEdit", "PATCH", records + "/.+",
         [](ChangeFixture &t) { t.addRecord("A", "www", "192.0.2.1"); t.openDNSTab(); },
         [](ChangeFixture &t) {
             t.dnsTab->editRecord(t.shown("www.example.com"));
             DNSEditView *sheet = t.dnsTab->editSheet();
             sheet->contentField()->lineEdit()->setText("192.0.2.99");
             sheet->saveRecord();
             return toldSuccess("DNS record updated successfully");
         },
         "DNS record updated successfully", records,
         [](ChangeFixture &t) {
             ASSERT_TRUE(waitUntil([] { return !DNSHistoryService::shared().entries().isEmpty(); }));
             const DNSHistoryEntry entry = t.newestEntry();
             EXPECT_EQ(entry.action, DNSHistoryAction::edited);
             EXPECT_EQ(entry.newValue, "192.0.2.99");
             t.rollsBack(entry);
             EXPECT_EQ(t.recordNamed("www.example.com")->content, "192.0.2.1");
         }},
        {"DNSDelete", "DELETE", records + "/.+",
         [](ChangeFixture &t) { t.addRecord("A", "www", "192.0.2.1"); t.openDNSTab(); },
         [](ChangeFixture &t) {
             t.dnsTab->deleteRecord(t.shown("www.example.com"));
             return toldSuccess("DNS record deleted successfully");
         },
         "DNS record deleted successfully", records,
         [](ChangeFixture &t) {
             // Read without a wait: the entry must be in History by the time the records have been
             // read again. If it were not, newestEntry would return an empty entry and not the
             // deletion.
             const DNSHistoryEntry entry = t.newestEntry();
             EXPECT_EQ(entry.action, DNSHistoryAction::deleted);
             EXPECT_FALSE(t.recordNamed("www.example.com"));
             t.rollsBack(entry);
             // Undoing a deletion creates the record anew, so it is looked for by name and not by
             // its former id.
             EXPECT_TRUE(t.recordNamed("www.example.com"));
         }},
        {"BulkCreate", "POST", records,
         [](ChangeFixture &t) { t.bulk = std::make_shared<BulkDNSUpdateViewModel>(); },
         [](ChangeFixture &t) {
             // The engine was created as this type by `arrange` a few lines up, which the cast
             // relies on.
             auto *engine = static_cast<BulkDNSUpdateViewModel *>(t.bulk.get());
             std::optional<int> done, failed;
             engine->updateDNSForZones({t.zone.id}, {t.zone}, token,
                                       QJsonObject{{"type", "A"}, {"name", "bulk"}, {"content", "192.0.2.20"}},
                                       [&](int ok, int errors, QStringList lines) {
                                           done = ok;
                                           failed = errors;
                                           // A bulk run reports in lines of text and not in a
                                           // toast. They are kept for lastShown, which the column
                                           // without a change uses to find the "may or may not"
                                           // wording.
                                           shownElsewhere = lines.join('\n');
                                       });
             waitUntil([&] { return done.has_value(); });
             // An optional without a value equals no number, so a run that never reported gives
             // false here and is not taken for one without errors.
             return done == 1 && failed == 0;
         },
         "", records,
         [](ChangeFixture &t) {
             const DNSHistoryEntry entry = t.newestEntry();
             EXPECT_EQ(entry.action, DNSHistoryAction::added);
             ASSERT_TRUE(t.recordNamed("bulk.example.com"));
             EXPECT_EQ(entry.recordId, t.recordNamed("bulk.example.com")->id);
             t.fake.clearFaults();
             // Found by the id of the run's batch, as undoing a whole bulk run does. It thereby
             // also checks that the entry was filed under that batch; exactly one success means it
             // held the one change.
             const auto result = runSync(RollbackService().rollbackBatch(DNSHistoryService::shared().entries(t.bulk->lastBatchId()), token));
             EXPECT_EQ(result.success, 1);
             EXPECT_FALSE(t.recordNamed("bulk.example.com"));
         },
         1, lastShown},
        {"BulkUpdate", "PATCH", records + "/.+",
         [](ChangeFixture &t) {
             t.addRecord("A", "www", "192.0.2.1");
             t.bulk = std::make_shared<BulkDNSUpdateRecordsViewModel>();
         },
         [](ChangeFixture &t) {
             auto *engine = static_cast<BulkDNSUpdateRecordsViewModel *>(t.bulk.get());
             std::optional<int> done, failed;
             // A bulk update finds its records by name and type in each zone, so this run first
             // reads the zone and then sends one PATCH for "www". The row asks for no further
             // reading afterwards.
             engine->updateDNSRecordsForZones({t.zone.id}, {t.zone}, token, QStringLiteral("www"), QStringLiteral("A"),
                                              QJsonObject{{"content", "192.0.2.30"}},
                                              [&](int ok, int errors, QStringList lines) {
                                                  done = ok;
                                                  failed = errors;
                                                  shownElsewhere = lines.join('\n');
                                              });
             waitUntil([&] { return done.has_value(); });
             return done == 1 && failed == 0;
         },
         "", "",
         [](ChangeFixture &t) {
             const DNSHistoryEntry entry = t.newestEntry();
             EXPECT_EQ(entry.action, DNSHistoryAction::edited);
             EXPECT_EQ(entry.newValue, "192.0.2.30");
             t.rollsBack(entry);
             EXPECT_EQ(t.recordNamed("www.example.com")->content, "192.0.2.1");
         },
         1, lastShown},
        {"BulkDelete", "DELETE", records + "/.+",
         [](ChangeFixture &t) {
             t.addRecord("A", "www", "192.0.2.1");
             t.bulk = std::make_shared<BulkDNSDeleteViewModel>();
         },
         [](ChangeFixture &t) {
             auto *engine = static_cast<BulkDNSDeleteViewModel *>(t.bulk.get());
             std::optional<int> done, failed;
             engine->deleteDNSRecordsForZones({t.zone.id}, {t.zone}, token, QStringLiteral("www"), QStringLiteral("A"),
                                              [&](int ok, int errors, QStringList lines) {
                                                  done = ok;
                                                  failed = errors;
                                                  shownElsewhere = lines.join('\n');
                                              });
             waitUntil([&] { return done.has_value(); });
             return done == 1 && failed == 0;
         },
         "", "",
         [](ChangeFixture &t) {
             const DNSHistoryEntry entry = t.newestEntry();
             EXPECT_EQ(entry.action, DNSHistoryAction::deleted);
             // Nothing of the record is left on the server, so the entry itself must hold enough
             // to create it again.
             t.rollsBack(entry);
             EXPECT_TRUE(t.recordNamed("www.example.com"));
         },
         1, lastShown},
        {"SubdomainAdd", "POST", records,
         [](ChangeFixture &t) {
             // Gives the zone one subdomain, so that the view reaches its list state. The delete
             // row below needs the same entry as the one it removes.
             t.addRecord("CNAME", "www", "example.com");
             t.subdomains = std::make_unique<SubDomainsView>(token, t.account);
             t.subdomains->show();
             ASSERT_TRUE(waitUntil([&] { return t.subdomains->contentState() == SubDomainsView::ContentState::list; }));
         },
         [](ChangeFixture &t) {
             t.subdomains->openAddSheet();
             AddSubdomainView *sheet = t.subdomains->addSheet();
             sheet->nameField()->setText(QStringLiteral("api"));
             // Chooses the zone the subdomain is added to; the sheet can be pointed at any zone of
             // the account, so none is taken for granted here.
             sheet->toggleZone(t.zone.id);
             sheet->save();
             return toldSuccess("Subdomain added successfully");
         },
         "Subdomain added successfully", records, {}},
        {"SubdomainDelete", "DELETE", records + "/.+",
         [](ChangeFixture &t) {
             t.addRecord("CNAME", "www", "example.com");
             t.subdomains = std::make_unique<SubDomainsView>(token, t.account);
             t.subdomains->show();
             ASSERT_TRUE(waitUntil([&] { return t.subdomains->contentState() == SubDomainsView::ContentState::list; }));
         },
         [](ChangeFixture &t) {
             t.subdomains->confirmDelete(t.subdomains->listModel()->entryAt(0));
             // The deletion goes through the real question to the user, and its button is found by
             // the text "Delete". If that text changes, no button is clicked, nothing is sent, and
             // the row fails after waiting for a toast that does not come.
             for (QAbstractButton *b : t.subdomains->deleteConfirmation()->buttons())
                 if (b->text() == "Delete")
                     b->click();
             return toldSuccess("Subdomain deleted");
         },
         "Subdomain deleted", records, {}},
        {"ZoneCreate", "POST", "/zones",
         {},
         [](ChangeFixture &t) {
             auto model = std::make_shared<AddZoneViewModel>();
             model->createZone(QStringLiteral("fresh.com"), QStringLiteral("full"), t.account, token);
             waitUntil([&] { return !model->isLoading(); });
             shownElsewhere = model->errorMessageText();
             const auto *made = t.fake.zoneByName(QStringLiteral("fresh.com"));
             // Being made on the server is not enough: the model must hold the zone under the
             // server's id, which it can have learned only from a read, and it must show no error
             // beside it.
             return made && model->createdZone() && model->createdZone()->id == made->id && !model->errorMessage();
         },
         "", "/zones", {}, 1, lastShown},
        {"ZoneImport", "POST", "/zones", {}, importOneZone, "", "/zones", {}, 1, lastShown},
        // The import's record, once its zone is made.
        {"ZoneImportRecord", "POST", records, {}, importOneZone, "", "", {}, 1, lastShown},
        {"ZoneDelete", "DELETE", "/zones/[0-9a-f]+",
         {},
         [](ChangeFixture &t) {
             auto model = std::make_shared<DangerViewModel>();
             std::optional<bool> deleted;
             model->deleteZone(t.zone.id, token, [&](bool ok, std::optional<QString>) { deleted = ok; });
             waitUntil([&] { return deleted.has_value(); });
             shownElsewhere = model->errorMessageText();
             // Success takes both the callback's word and a model without an error. The text the
             // callback carries is ignored, since the error is read from the model.
             return deleted == true && !model->errorMessage();
         },
         "", "", {}, 1, lastShown},
        {"BulkZoneDelete", "DELETE", "/zones/[0-9a-f]+",
         {},
         [](ChangeFixture &t) {
             ZoneSelectionModel selection;
             selection.toggleZoneSelection(t.zone.id);
             const auto result = runSync(selection.bulkDeleteZones(token));
             shownElsewhere = ZoneSelectionModel::resultMessage(result);
             // Counts as told and store must agree: one deleted, none failed, and the zone really
             // gone from the fake.
             return result.deleted == 1 && result.failed == 0 && !t.fake.zone(t.zone.id);
         },
         "", "", {}, 1, lastShown},
        {"SSL", "PATCH", "/zones/[0-9a-f]+/ssl/universal/settings",
         [](ChangeFixture &t) {
             t.ssl = std::make_shared<SSLSettingsViewModel>();
             t.ssl->load(t.zone.id, token);
             // Waits for a known value, because the setting is empty until it has been read. A
             // change that starts from "unknown" would not show whether the screen moved from on
             // to off.
             ASSERT_TRUE(waitUntil([&] { return t.ssl->universalSSLEnabled().has_value(); }));
         },
         [](ChangeFixture &t) {
             return ChangeFixture::completed([&](auto done) { t.ssl->updateUniversalSSL(false, done); });
         },
         "Universal SSL disabled", "/zones/[0-9a-f]+/ssl/universal/settings",
         listShows([](ChangeFixture &t) { return t.ssl->universalSSLEnabled() == false && !t.ssl->isSavingUniversalSSL(); })},
        {"KVPut", "PUT", ".*/values/.*",
         openKV,
         [](ChangeFixture &t) {
             return ChangeFixture::completed([&](auto done) { t.kv->writeValue("c", "3", std::nullopt, true, done); });
         },
         "Key created", ".*/namespaces/ns1/keys",
         listShows([](ChangeFixture &t) { return lists(t.kv->keys(), keyName, "c") && !t.kv->isLoadingKeys(); })},
        {"KVDelete", "DELETE", ".*/values/.*",
         openKV,
         [](ChangeFixture &t) { return ChangeFixture::completed([&](auto done) { t.kv->deleteKey(t.kv->keys().first(), done); }); },
         "Key deleted", ".*/namespaces/ns1/keys",
         listShows([](ChangeFixture &t) { return t.kv->keys().size() == 1 && !lists(t.kv->keys(), keyName, "a"); })},
        {"KVBulkDelete", "DELETE", ".*/namespaces/ns1/bulk",
         openKV,
         [](ChangeFixture &t) { return ChangeFixture::completed([&](auto done) { t.kv->bulkDeleteKeys(t.kv->keys(), done); }); },
         "2 keys deleted", ".*/namespaces/ns1/keys",
         listShows([](ChangeFixture &t) { return t.kv->keys().isEmpty() && !t.kv->isLoadingKeys(); })},
        {"R2Upload", "PUT", ".*/r2/buckets/media/objects/.+",
         [](ChangeFixture &t) { openR2(t, true); },
         [](ChangeFixture &t) {
             const QString path = t.dir.filePath(QStringLiteral("up.txt"));
             QFile file(path);
             // "uploaded" is 8 bytes long. A file that could not be written ends the row as not
             // told, before any request is sent.
             if (!file.open(QIODevice::WriteOnly) || file.write("uploaded") != 8)
                 return false;
             // Closing writes out what is still buffered, so the upload reads the complete file by
             // its path.
             file.close();
             return ChangeFixture::completed([&](auto done) { t.r2->uploadObject(path, QStringLiteral("up.txt"), done); });
         },
         "Uploaded \"up.txt\"", ".*/r2/buckets/media/objects",
         listShows([](ChangeFixture &t) { return lists(t.r2->objects(), objectKey, "up.txt"); })},
        {"R2Delete", "DELETE", ".*/r2/buckets/media/objects/.+",
         [](ChangeFixture &t) { openR2(t, true); },
         [](ChangeFixture &t) { return ChangeFixture::completed([&](auto done) { t.r2->deleteObject(t.r2->objects().first(), done); }); },
         "Object deleted", ".*/r2/buckets/media/objects",
         listShows([](ChangeFixture &t) { return t.r2->objects().isEmpty() && !t.r2->isLoadingObjects(); })},
        // The first of two deletions is the one whose answer fails; the second is answered.
        {"R2MultiDelete", "DELETE", ".*/r2/buckets/media/objects/a\\.txt",
         [](ChangeFixture &t) {
             // Put there before the bucket is opened, so both objects are in the list the row
             // deletes. The cut pattern names "a.txt" alone, which also makes the count of changes
             // sent one and not two.
             t.fake.r2().put(t.account, QStringLiteral("media"), QStringLiteral("b.txt"), "bbb");
             openR2(t, true);
             ASSERT_TRUE(waitUntil([&] { return t.r2->objects().size() == 2; }));
         },
         [](ChangeFixture &t) {
             return ChangeFixture::completed([&](auto done) { t.r2->deleteObjects(t.r2->objects(), done); });
         },
         "2 objects deleted", ".*/r2/buckets/media/objects",
         listShows([](ChangeFixture &t) { return t.r2->objects().isEmpty() && !t.r2->isLoadingObjects(); })},
        {"R2BucketCreate", "POST", ".*/r2/buckets",
         [](ChangeFixture &t) { openR2(t, false); },
         [](ChangeFixture &t) {
             return ChangeFixture::completed([&](auto done) { t.r2->createBucket(QStringLiteral("fresh"), std::nullopt, done); });
         },
         "Bucket \"fresh\" created", ".*/r2/buckets",
         listShows([](ChangeFixture &t) { return lists(t.r2->buckets(), bucketName, "fresh"); })},
        {"R2BucketDelete", "DELETE", ".*/r2/buckets/empty",
         [](ChangeFixture &t) {
             // Added ahead of "media", which openR2 adds. The row deletes the first bucket in the
             // list, and that has to be "empty" for the request to match the row's path.
             t.fake.r2().addBucket(t.account, QStringLiteral("empty"));
             openR2(t, false);
         },
         [](ChangeFixture &t) {
             return ChangeFixture::completed([&](auto done) { t.r2->deleteBucket(t.r2->buckets().first(), done); });
         },
         "Bucket \"empty\" deleted", ".*/r2/buckets",
         listShows([](ChangeFixture &t) {
             // "media" must still be there. Without that half, a list that was merely emptied
             // while it loads would pass as showing the deletion.
             return !lists(t.r2->buckets(), bucketName, "empty") && lists(t.r2->buckets(), bucketName, "media");
         })},
        {"Pages", "POST", ".*/pages/projects/site/domains",
         [](ChangeFixture &t) {
             t.pages->addProject(t.account, QStringLiteral("site"));
             t.pagesModel = std::make_shared<PagesViewModel>();
             t.pagesModel->loadProjects(token, t.account);
             ASSERT_TRUE(waitUntil([&] { return !t.pagesModel->isLoadingProjects() && !t.pagesModel->projects().isEmpty(); }));
             t.pagesModel->setSelectedProject(t.pagesModel->projects().first());
             // Selecting a project loads its domains and deployments. Both loads end before the
             // change starts, so that a listing seen after it belongs to the change.
             ASSERT_TRUE(waitUntil([&] { return !t.pagesModel->isLoadingDomains() && !t.pagesModel->isLoadingDeployments(); }));
         },
         [](ChangeFixture &t) {
             return ChangeFixture::completed([&](auto done) { t.pagesModel->addDomain(QStringLiteral("www.example.com"), done); });
         },
         "Domain \"www.example.com\" added", ".*/pages/projects/site/domains",
         listShows([](ChangeFixture &t) {
             return lists(t.pagesModel->domains(), [](const PagesDomain &d) { return d.name; }, "www.example.com");
         })},
        {"TunnelRoutes", "PUT", ".*/cfd_tunnel/.+/configurations",
         [](ChangeFixture &t) {
             const QString id = t.tunnels->addTunnel(t.account, QStringLiteral("alpha")).id;
             // A rule with a service and no hostname, the catch-all that ends a tunnel's ingress
             // list. It is also why the check below reads a missing hostname as empty text.
             t.tunnels->setConfig(id, QJsonObject{{"ingress", QJsonArray{QJsonObject{{"service", "http_status:404"}}}}});
             t.tunnelsModel = std::make_shared<TunnelsViewModel>();
             t.tunnelsModel->loadTunnels(token, t.account);
             ASSERT_TRUE(waitUntil([&] { return !t.tunnelsModel->isLoadingTunnels() && !t.tunnelsModel->tunnels().isEmpty(); }));
             t.tunnelsModel->setSelectedTunnel(t.tunnelsModel->tunnels().first());
             t.tunnelsModel->loadConfiguration();
             // Routes become editable once the configuration has been read. Saving replaces it as
             // a whole, so starting from an unread one would lose the rules already there.
             ASSERT_TRUE(waitUntil([&] { return t.tunnelsModel->canEditRoutes(); }));
         },
         [](ChangeFixture &t) {
             // Gives a changed copy and leaves the model's configuration as it is. If the screen
             // shows "c.example.com" later, it has that from the save being settled and not from
             // this line.
             const TunnelConfig edited = t.tunnelsModel->config()->addingRoute("c.example.com", "http://c");
             return ChangeFixture::completed([&](auto done) { t.tunnelsModel->saveConfiguration(edited, done); });
         },
         "Tunnel routes updated", ".*/cfd_tunnel/.+/configurations",
         listShows([](ChangeFixture &t) {
             return t.tunnelsModel->config()
                 && lists(t.tunnelsModel->config()->ingress,
                          [](const TunnelIngressRule &r) { return r.hostname.value_or(QString()); }, "c.example.com");
         })},
        {"WorkerRoute", "POST", "/zones/[0-9a-f]+/workers/routes",
         openWorker,
         [](ChangeFixture &t) {
             return ChangeFixture::completed([&](auto done) { t.workersModel->addRoute(t.zone.id, QStringLiteral("api.example.com/*"), done); });
         },
         "Route added", "/zones/[0-9a-f]+/workers/routes",
         listShows([](ChangeFixture &t) {
             return lists(t.workersModel->routes(), [](const auto &r) { return r.route.pattern; }, "api.example.com/*");
         })},
        {"WorkerSecret", "PUT", ".*/workers/scripts/api-worker/secrets",
         openWorker,
         [](ChangeFixture &t) {
             return ChangeFixture::completed([&](auto done) { t.workersModel->putSecret(QStringLiteral("TOKEN"), QStringLiteral("s3"), done); });
         },
         "Secret \"TOKEN\" saved", ".*/workers/scripts/api-worker/secrets",
         listShows([](ChangeFixture &t) {
             // Looked for by name, as the list of a worker's secrets carries no values. The
             // read-back can show that "TOKEN" exists but not what it holds.
             return lists(t.workersModel->secrets(), [](const WorkerSecret &x) { return x.name; }, "TOKEN");
         })},
        {"WorkerSecretDelete", "DELETE", ".*/workers/scripts/api-worker/secrets/OLD",
         [](ChangeFixture &t) {
             // Added before the script is opened, so the first load of the secrets finds it; the
             // wait below then makes sure there is a first one to delete.
             t.workers.addSecret(t.account, QStringLiteral("api-worker"), QStringLiteral("OLD"));
             openWorker(t);
             ASSERT_TRUE(waitUntil([&] { return !t.workersModel->secrets().isEmpty(); }));
         },
         [](ChangeFixture &t) {
             return ChangeFixture::completed([&](auto done) { t.workersModel->deleteSecret(t.workersModel->secrets().first(), done); });
         },
         "Secret deleted", ".*/workers/scripts/api-worker/secrets",
         listShows([](ChangeFixture &t) { return t.workersModel->secrets().isEmpty() && !t.workersModel->isLoadingSecrets(); })},
        {"WorkerRouteDelete", "DELETE", "/zones/[0-9a-f]+/workers/routes/.+",
         [](ChangeFixture &t) {
             t.workers.addRoute(t.zone.id, QStringLiteral("old.example.com/*"), QStringLiteral("api-worker"));
             openWorker(t);
             ASSERT_TRUE(waitUntil([&] { return !t.workersModel->routes().isEmpty(); }));
         },
         [](ChangeFixture &t) {
             return ChangeFixture::completed([&](auto done) { t.workersModel->deleteRoute(t.workersModel->routes().first(), done); });
         },
         "Route removed", "/zones/[0-9a-f]+/workers/routes",
         listShows([](ChangeFixture &t) { return t.workersModel->routes().isEmpty() && !t.workersModel->isLoadingRoutes(); })},
        {"AutomationDNS", "PATCH", records + "/.+",
         [](ChangeFixture &t) { t.addRecord("A", "home", "192.0.2.1"); },
         [](ChangeFixture &t) {
             // The service works in the test's temporary directory, which disappears with the
             // fixture, so no rules or logs are shared between tests.
             AutomationService service(t.dir.path());
             AutomationAction action = AutomationAction::make(AutomationActionType::updateDNSRecord);
             action.recordName = QStringLiteral("home");
             AutomationRule rule = AutomationRule::make();
             rule.name = QStringLiteral("Home");
             rule.zoneIds = {t.zone.id};
             rule.actions = {action};
             // Calls the step itself and not a trigger, so exactly one change goes out. The rule
             // names the record by its label "home", and the one zone handed over is where it is
             // looked up.
             const auto results = runSync(service.executeUpdateDNSRecord(action, rule, {t.zone}, QStringLiteral("203.0.113.5"),
                                                                          CloudflareAPIClient(token), "URL trigger", "RUN"));
             shownElsewhere = results.isEmpty() ? QString() : results.first().errorMessage.value_or(QString());
             return results.size() == 1 && results.first().success;
         },
         "", "",
         [](ChangeFixture &t) {
             const DNSHistoryEntry entry = t.newestEntry();
             EXPECT_EQ(entry.action, DNSHistoryAction::edited);
             EXPECT_EQ(entry.newValue, "203.0.113.5");
             t.rollsBack(entry);
             EXPECT_EQ(t.recordNamed("home.example.com")->content, "192.0.2.1");
         },
         1, lastShown},
        {"AutomationSetting", "PATCH", "/zones/[0-9a-f]+/settings/security_level",
         {},
         [](ChangeFixture &t) {
             AutomationService service(t.dir.path());
             AutomationAction action = AutomationAction::make(AutomationActionType::setSecurityLevel);
             action.securityLevel = CloudflareSecurityLevel::underAttack;
             const auto results = runSync(service.executeSetSecurityLevel(action, {t.zone}, CloudflareAPIClient(token)));
             shownElsewhere = results.isEmpty() ? QString() : results.first().errorMessage.value_or(QString());
             return results.size() == 1 && results.first().success;
         },
         "", "", {}, 1, lastShown},
        {"Rollback", "DELETE", records + "/.+",
         [](ChangeFixture &t) { t.batch = {earlierAdd(t, "old")}; },
         [](ChangeFixture &t) {
             // A rollback reports its failure as an exception. It is caught as a pointer, which is
             // null when the entry was undone, and its text is kept for lastShown.
             const std::exception_ptr failure = failureOf(RollbackService().rollback(t.batch.first(), token));
             shownElsewhere = failure ? errorMessageOnly(failure) : QString();
             return !failure;
         },
         "", "",
         [](ChangeFixture &t) {
             // The deletion's answer was spoiled, so the entry may be marked as reversed only
             // because a read showed the record gone.
             EXPECT_TRUE(DNSHistoryService::shared().isReversed(t.batch.first().id));
             EXPECT_FALSE(t.recordNamed("old.example.com"));
         },
         1, lastShown},
        {"BulkRollback", "DELETE", records + "/.+",
         [](ChangeFixture &t) { t.batch = {earlierAdd(t, "one"), earlierAdd(t, "two")}; },
         [](ChangeFixture &t) {
             const auto result = runSync(RollbackService().rollbackBatch(t.batch, token));
             shownElsewhere = result.errors.join('\n');
             // This row cuts two answers, so both deletions have to be settled one by one. Two
             // requests are also what the count of changes sent must come to: a third would mean
             // that one was repeated.
             return result.success == 2 && result.failed == 0;
         },
         "", "",
         [](ChangeFixture &t) {
             for (const DNSHistoryEntry &entry : t.batch)
                 EXPECT_TRUE(DNSHistoryService::shared().isReversed(entry.id)) << entry.recordName.toStdString();
             EXPECT_FALSE(t.recordNamed("one.example.com"));
         },
         2, lastShown},
    } + spellingRoads();
}

// Adds a deployment and a domain to the project before it is opened. The two deletion rows that
// use it each take the first item of their list, so the last wait asks for both lists to be
// filled.
void openPages(ChangeFixture &t)
{
    t.pages->addProject(t.account, QStringLiteral("site"));
    t.pages->addDeployment(t.account, QStringLiteral("site"));
    t.pages->addDomain(t.account, QStringLiteral("site"), QStringLiteral("www.example.com"));
    t.pagesModel = std::make_shared<PagesViewModel>();
    t.pagesModel->loadProjects(token, t.account);
    ASSERT_TRUE(waitUntil([&] { return !t.pagesModel->isLoadingProjects() && !t.pagesModel->projects().isEmpty(); }));
    t.pagesModel->setSelectedProject(t.pagesModel->projects().first());
    t.pagesModel->loadDeployments();
    t.pagesModel->loadDomains();
    ASSERT_TRUE(waitUntil([&] { return !t.pagesModel->domains().isEmpty() && !t.pagesModel->deployments().isEmpty(); }));
}

void openTunnels(ChangeFixture &t)
{
    // Stops at the list of tunnels, as creating and deleting one needs no configuration.
    // TunnelRoutes prepares its own.
    t.tunnels->addTunnel(t.account, QStringLiteral("alpha"));
    t.tunnelsModel = std::make_shared<TunnelsViewModel>();
    t.tunnelsModel->loadTunnels(token, t.account);
    ASSERT_TRUE(waitUntil([&] { return !t.tunnelsModel->isLoadingTunnels() && !t.tunnelsModel->tunnels().isEmpty(); }));
}

// The account's other changes, each read back by its own list: run against the ends that leave a change
// unknown, and once closed before the server acted.
QList<Road> otherAccountRoads()
{
    return {
        {"KVNamespaceRename", "PUT", ".*/storage/kv/namespaces/ns1",
         openKV,
         [](ChangeFixture &t) {
             return ChangeFixture::completed([&](auto done) { t.kv->renameNamespace(t.kv->namespaces().first(), "renamed", done); });
         },
         "Namespace renamed", ".*/storage/kv/namespaces",
         listShows([](ChangeFixture &t) {
             return lists(t.kv->namespaces(), [](const KVNamespace &n) { return n.title; }, "renamed");
         })},
        {"KVNamespaceDelete", "DELETE", ".*/storage/kv/namespaces/ns1",
         openKV,
         [](ChangeFixture &t) {
             return ChangeFixture::completed([&](auto done) { t.kv->deleteNamespace(t.kv->namespaces().first(), done); });
         },
         "Namespace \"cache\" deleted", ".*/storage/kv/namespaces",
         listShows([](ChangeFixture &t) { return t.kv->namespaces().isEmpty() && !t.kv->isLoadingNamespaces(); })},
        {"TunnelCreate", "POST", ".*/cfd_tunnel",
         openTunnels,
         [](ChangeFixture &t) { return ChangeFixture::completed([&](auto done) { t.tunnelsModel->createTunnel("beta", done); }); },
         "Tunnel \"beta\" created", ".*/cfd_tunnel",
         listShows([](ChangeFixture &t) {
             return lists(t.tunnelsModel->tunnels(), [](const CloudflareTunnel &x) { return x.name; }, "beta");
         })},
        {"TunnelDelete", "DELETE", ".*/cfd_tunnel/[^/]+",
         openTunnels,
         [](ChangeFixture &t) {
             return ChangeFixture::completed([&](auto done) { t.tunnelsModel->deleteTunnel(t.tunnelsModel->tunnels().first(), done); });
         },
         "Tunnel \"alpha\" deleted", ".*/cfd_tunnel",
         listShows([](ChangeFixture &t) { return t.tunnelsModel->tunnels().isEmpty() && !t.tunnelsModel->isLoadingTunnels(); })},
        {"WorkerScriptDelete", "DELETE", ".*/workers/scripts/api-worker",
         openWorker,
         [](ChangeFixture &t) {
             return ChangeFixture::completed([&](auto done) { t.workersModel->deleteScript(t.workersModel->scripts().first(), done); });
         },
         "Worker \"api-worker\" deleted", ".*/workers/scripts",
         listShows([](ChangeFixture &t) { return t.workersModel->scripts().isEmpty() && !t.workersModel->isLoadingScripts(); })},
        {"PagesDomainDelete", "DELETE", ".*/pages/projects/site/domains/.+",
         openPages,
         [](ChangeFixture &t) {
             return ChangeFixture::completed([&](auto done) { t.pagesModel->deleteDomain(t.pagesModel->domains().first(), done); });
         },
         "Domain removed", ".*/pages/projects/site/domains",
         listShows([](ChangeFixture &t) { return t.pagesModel->domains().isEmpty() && !t.pagesModel->isLoadingDomains(); })},
        {"PagesDeploymentDelete", "DELETE", ".*/pages/projects/site/deployments/.+",
         openPages,
         [](ChangeFixture &t) {
             return ChangeFixture::completed([&](auto done) { t.pagesModel->deleteDeployment(t.pagesModel->deployments().first(), done); });
         },
         "Deployment deleted", ".*/pages/projects/site/deployments",
         listShows([](ChangeFixture &t) { return t.pagesModel->deployments().isEmpty() && !t.pagesModel->isLoadingDeployments(); })},
    };
}

class CutChange : public ChangeFixture, public ::testing::WithParamInterface<std::tuple<Road, Column>>
{
};

} // namespace

TEST_P(CutChange, IsSettledByWhatTheServerHolds)
{
    // The test runs one road once against one kind of spoiled answer: it arranges, injects the
    // fault, drives the road, then compares what was told with what was sent, read again and
    // recorded. The order matters, as the log position and the fault must both come after
    // arranging.
    const auto &[road, column] = GetParam();
    if (road.arrange)
        road.arrange(*this);
    // An ASSERT inside a helper called by `arrange` ends that helper and not the test. Without
    // this line the road would be driven on a screen that never opened.
    ASSERT_FALSE(HasFatalFailure());
    // The fault for this column stalls the answer, and something must carry the request past the
    // app's time limit. This is set up before the road sends anything; for other roads than the
    // upload the fake does it without a real wait.
    if (column == Column::timedOutAfterMade) {
        // The upload is streamed by curl, whose limit only the wall clock passes.
        if (std::string_view(road.name) == "R2Upload")
            CloudflareAPIClient::setTimeoutsForTesting(1500ms, 3s, 3s);
        else
            fake.passTimeLimitOfStalledRequests();
    }
    // A known text of a neutral type replaces whatever arranging left showing. An old error would
    // otherwise be read as the road's own answer, and an old success as its success.
    StatusBarService::shared().show(QStringLiteral("(before)"), StatusBarType::info, 60.0);
    // The log holds the requests of arranging too. Everything below counts from this position on.
    const int before = fake.requestCount();
    // The rollback rows bring entries of their own, so new ones are told by how far the list has
    // grown.
    const int entriesBefore = int(DNSHistoryService::shared().entries().size());
    const QRegularExpression changePath(QStringLiteral("^") + road.path + QStringLiteral("$"));
    // Injected only now, so that the first matching requests are the road's own. After `cuts`
    // answers have failed the server answers normally, which would let a wrongly repeated change
    // through, where the count of changes sent exposes it.
    fake.injectFault(road.method, changePath, faultOf(column), road.cuts);
    // Counts requests that match both method and path. A change without an answer must not be sent
    // again on the app's own account, since the server may have carried out the first one.
    const auto writesSent = [&] {
        int n = 0;
        const auto log = fake.requests();
        for (int i = before; i < log.size(); ++i)
            if (log[i].method == road.method && changePath.match(QString::fromUtf8(log[i].path)).hasMatch())
                ++n;
        return n;
    };

    if (column == Column::closedBeforeActing) {
        // Closed after the request left: the server may still act on it, so nothing says "not made" yet.
        EXPECT_FALSE(road.act(*this)) << "the road told a change the server did not make as made";
        // Looks where this road tells its failure: its own text if the row names one, else the
        // toast.
        const auto shownText = [&] {
            return road.shownFailure ? road.shownFailure(*this) : StatusBarService::shared().messageText();
        };
        // Waited for, because the text may be put up after the road has returned.
        EXPECT_TRUE(waitUntil([&] { return shownText().contains(QString::fromUtf8(ChangeOutcome::mayOrMayNotText)); }))
            << "shown: " << shownText().toStdString();
        EXPECT_FALSE(shownText().contains(QString::fromUtf8(ChangeOutcome::notMadeText))) << shownText().toStdString();
        EXPECT_EQ(writesSent(), road.cuts) << "the change was not sent exactly once";
        const auto &entries = DNSHistoryService::shared().entries();
        // Entries are newest first, so the ones the road added are at the front. With one entry
        // before and two now, index 0 alone is looked at; if none was added, nothing is checked,
        // and that is accepted as well.
        for (qsizetype i = 0; i < entries.size() - entriesBefore; ++i)
            EXPECT_TRUE(entries[i].unconfirmed) << "History recorded a change not shown made as made";
        // The remaining checks are about a change that was made, so they do not apply here.
        return;
    }

    EXPECT_TRUE(road.act(*this)) << "the road did not tell its change as made";
    if (!road.successText.isEmpty()) {
        // The toast must also be the one left showing. toldSuccess was content with having seen
        // it; here a warning that covered it afterwards would be noticed.
        EXPECT_TRUE(toastIs(road.successText)) << "toast: " << StatusBarService::shared().messageText().toStdString();
    }
    EXPECT_EQ(writesSent(), road.cuts) << "the change was not sent exactly once";

    // The change went out once and its answer was cut.
    int cutAt = -1;
    const auto log = fake.requests();
    // Finds the first request of the change, whose position separates earlier listings from the
    // reading again looked for below.
    for (int i = before; i < log.size(); ++i)
        if (log[i].method == road.method && QRegularExpression(QStringLiteral("^") + road.path + QStringLiteral("$"))
                                                .match(QString::fromUtf8(log[i].path)).hasMatch()) {
            cutAt = i;
            break;
        }
    ASSERT_GE(cutAt, 0) << "the change was not sent";
    if (!road.reread.isEmpty()) {
        const QRegularExpression reread(QStringLiteral("^") + road.reread + QStringLiteral("$"));
        // Takes the log anew at each turn, because the list may be read some time after the
        // success is told. Starting behind the cut request leaves out the listing that filled the
        // screen in the first place.
        EXPECT_TRUE(waitUntil([&] {
            const auto now = fake.requests();
            for (int i = cutAt + 1; i < now.size(); ++i)
                if (now[i].method == "GET" && reread.match(QString::fromUtf8(now[i].path)).hasMatch())
                    return true;
            return false;
        })) << "the list was not read again";
    }
    if (road.recorded)
        road.recorded(*this);
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, CutChange,
                         ::testing::Combine(::testing::ValuesIn(roads()),
                                            ::testing::Values(Column::cutAfterSuccess, Column::closedAfterMade,
                                                              Column::timedOutAfterMade, Column::gatewayAfterMade,
                                                              Column::closedBeforeActing)),
                         [](const ::testing::TestParamInfo<std::tuple<Road, Column>> &info) {
                             // Joins road and column, as in "KVPut_GatewayAfterMade", so that a
                             // single cut can be run by a filter.
                             return std::string(std::get<0>(info.param).name) + "_" + columnName(std::get<1>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(OtherAccountRoads, CutChange,
                         ::testing::Combine(::testing::ValuesIn(otherAccountRoads()),
                                            ::testing::Values(Column::closedAfterMade, Column::gatewayAfterMade,
                                                              Column::closedBeforeActing)),
                         [](const ::testing::TestParamInfo<std::tuple<Road, Column>> &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + columnName(std::get<1>(info.param));
                         });

// A DNS change a gateway answered for, whose read-back fails too, may or may not have been made: the tab says
// so, History keeps it unconfirmed, and the tab reads its records again. That read shows the change made, so
// History holds it confirmed with what a rollback needs, and says so once; nothing says "may or may not" after.
class UnsettledOnTheDNSTab : public ChangeFixture, public ::testing::WithParamInterface<Road>
{
};

TEST_P(UnsettledOnTheDNSTab, SaysMayOrMayNotThenConfirmsItByTheRecordsReadAgain)
{
    const Road &road = GetParam();
    // Keyed by the road's name. A name that is not in here gives an empty text, so a road added to
    // this suite needs its line.
    const QMap<QString, QString> confirmedText{
        {"DNSCreate", "Confirmed: api.example.com (A) was added in example.com."},
        {"DNSEdit", "Confirmed: www.example.com (A) was edited in example.com."},
        {"DNSDelete", "Confirmed: www.example.com (A) was deleted in example.com."},
    };
    road.arrange(*this);
    ASSERT_FALSE(HasFatalFailure());
    const QRegularExpression changePath(QStringLiteral("^") + road.path + QStringLiteral("$"));
    const QRegularExpression listPath(QStringLiteral("^") + records + QStringLiteral("$"));
    // The change is carried out, but a gateway's page answers. Together with the next fault, which
    // fails the first listing after it, the app learns nothing at first. Both are injected after
    // the tab has loaded, so neither is used up by that load.
    fake.injectFault(road.method, changePath, FakeCloudflareServer::Fault::carriedOutThenGateway(502));
    fake.injectFault("GET", listPath, FakeCloudflareServer::Fault::error(500, 10000, "Internal error"));
    StatusBarService::shared().show(QStringLiteral("(before)"), StatusBarType::info, 60.0);
    // Collects every toast in order, because the test is about their sequence: the unsettled text
    // first, the confirmation once, and no unsettled text after it. Looking at the current toast
    // alone could miss one that was covered quickly.
    QStringList toasts;
    // The lambda refers to the local list, while the fake that is its context outlives this
    // function. The connection must therefore be cut before the function ends. The checks up to
    // that point are EXPECTs, which do not return early; an ASSERT among them would skip the
    // disconnect.
    const QMetaObject::Connection said = QObject::connect(
        &StatusBarService::shared(), &StatusBarService::messageChanged, &fake,
        [&] { toasts << StatusBarService::shared().messageText(); });
    const int before = fake.requestCount();

    EXPECT_FALSE(road.act(*this));
    const QString unsettled = QStringLiteral("A gateway answered HTTP 502 in place of the server. The change may or "
                                             "may not have been made. History keeps it until a read of the zone "
                                             "settles it.");
    EXPECT_TRUE(toasts.contains(unsettled)) << toasts.join(" | ").toStdString();
    // The read-back failed; a read after it answered.
    EXPECT_TRUE(waitUntil([&] {
        // Starts from zero at each turn and walks the log in order, so a 200 counts only when a
        // 500 came before it. That is the read which settles the change.
        int failed = 0;
        const auto log = fake.requests();
        for (int i = before; i < log.size(); ++i)
            if (log[i].method == "GET" && listPath.match(QString::fromUtf8(log[i].path)).hasMatch()) {
                if (log[i].status == 500)
                    ++failed;
                else if (failed > 0 && log[i].status == 200)
                    return true;
            }
        return false;
    })) << "the records were not read again";
    // Said as shown, whether or not a later toast covers it by the time this looks.
    EXPECT_TRUE(waitUntil([&] { return toasts.contains(confirmedText.value(road.name)); })) << toasts.join(" | ").toStdString();
    // Loading has to end before the toasts are judged; a second confirmation could still come from
    // a read under way.
    EXPECT_TRUE(waitUntil([&] { return !dnsTab->viewModel()->isLoading(); }));
    QObject::disconnect(said);
    // Once, although more than one part of the app may read the same records and find the change
    // made.
    EXPECT_EQ(toasts.count(confirmedText.value(road.name)), 1) << toasts.join(" | ").toStdString();
    const qsizetype confirmedAt = toasts.indexOf(confirmedText.value(road.name));
    EXPECT_FALSE(toasts.mid(confirmedAt).contains(unsettled)) << toasts.join(" | ").toStdString();

    // Still one entry: the unconfirmed one was turned into the confirmed one and no second was
    // written beside it.
    ASSERT_EQ(DNSHistoryService::shared().entries().size(), 1);
    EXPECT_FALSE(DNSHistoryService::shared().entries().first().unconfirmed);
    road.recorded(*this);
}

INSTANTIATE_TEST_SUITE_P(DNSTab, UnsettledOnTheDNSTab,
                         ::testing::ValuesIn(roads().mid(0, 3)), // the DNS tab's create, edit and delete
                         [](const ::testing::TestParamInfo<Road> &info) { return std::string(info.param.name); });

// A server that carries a change out 6 s or 40 s after the app's time limit: the road says it may or may not
// have been made (never "not made"), History keeps it unconfirmed through a read before it lands, and the
// next read after it landed confirms it, with what a rollback needs.
struct LateRow
{
    const char *name;
    // An index, so it depends on the order of the first rows in roads().
    int road;                        // in roads(): the DNS tab's create, edit and delete, the bulk create
    std::chrono::milliseconds later; // from the time limit to the server carrying it out
};

void PrintTo(const LateRow &row, std::ostream *os)
{
    *os << row.name;
}

// Adds a clock the test moves by hand, so that 40 seconds of waiting for a slow server take no
// time.
class LateServerRoad : public ChangeFixture, public ::testing::WithParamInterface<LateRow>
{
public:
    void SetUp() override
    {
        ChangeFixture::SetUp();
        // The budget is shared by the whole process and is handed the address of this fixture's
        // clock.
        RequestBudget::shared().setClock(&clock);
    }
    void TearDown() override
    {
        // Taken back while the clock still exists. GoogleTest runs TearDown after a failed ASSERT
        // too, so the shared budget does not keep a pointer to a clock that is gone.
        RequestBudget::shared().setClock(nullptr);
        ChangeFixture::TearDown();
    }
    // A whole read of the zone, as the DNS tab's refresh or any road's listing makes it.
    void readZone()
    {
        // A model of its own, apart from any open tab. Reading the zone is also what settles
        // unconfirmed entries in History, and the test calls this for that effect.
        DNSViewModel reading;
        reading.loadDNSRecords(zone.id, token);
        EXPECT_TRUE(waitUntil([&] { return !reading.isLoading(); }));
    }

    ManualClock clock;
};

TEST_P(LateServerRoad, IsNeverToldNotMadeAndHistoryConfirmsItAtTheNextRead)
{
    const LateRow &row = GetParam();
    // A copy and not a reference: roads() returns a temporary list, and a reference into it would
    // be invalid at the end of this line.
    const Road road = roads().at(row.road);
    road.arrange(*this);
    ASSERT_FALSE(HasFatalFailure());
    fake.passTimeLimitOfStalledRequests();
    const QRegularExpression changePath(QStringLiteral("^") + road.path + QStringLiteral("$"));
    // The request is neither answered nor carried out until the test says so with carryOut further
    // down. This is what makes "not made" a wrong answer at every moment before that.
    fake.injectFault(road.method, changePath, Fault::stalled());
    StatusBarService::shared().show(QStringLiteral("(before)"), StatusBarType::info, 60.0);
    const int before = fake.requestCount();

    EXPECT_FALSE(road.act(*this));
    const QString shown = road.shownFailure ? road.shownFailure(*this) : StatusBarService::shared().messageText();
    EXPECT_TRUE(shown.contains(QString::fromUtf8(ChangeOutcome::mayOrMayNotText))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8(ChangeOutcome::historyKeepsText))) << shown.toStdString();
    ASSERT_FALSE(DNSHistoryService::shared().entries().isEmpty());
    // Kept to show later that the same entry was confirmed, and not one removed and another
    // written.
    const QUuid id = newestEntry().id;
    EXPECT_TRUE(newestEntry().unconfirmed);

    // A read before it lands, as late as it lands: nothing is removed.
    clock.advance(std::chrono::milliseconds(row.later).count());
    readZone();
    ASSERT_EQ(DNSHistoryService::shared().entries().size(), 1) << "History dropped a change the server still acts on";
    EXPECT_TRUE(newestEntry().unconfirmed);

    // Ends up at the last matching request, as the loop does not stop at the first. Its `index`
    // tells the fake which stalled request to carry out.
    int sentAt = -1;
    const auto log = fake.requests();
    for (int i = before; i < log.size(); ++i)
        if (log[i].method == road.method && changePath.match(QString::fromUtf8(log[i].path)).hasMatch())
            sentAt = i;
    ASSERT_GE(sentAt, 0);
    fake.carryOut(log[sentAt].index);
    // The first read after the change has landed. The zone now shows it, so this read must confirm
    // the waiting entry.
    readZone();
    ASSERT_EQ(DNSHistoryService::shared().entries().size(), 1);
    EXPECT_EQ(newestEntry().id, id);
    EXPECT_FALSE(newestEntry().unconfirmed) << "the read after it landed did not confirm it";
    // The roads' checks roll the change back, and the bulk create's rollback does so without the
    // fixture's helper; no fault may be left for those requests.
    fake.clearFaults();
    road.recorded(*this);
}

INSTANTIATE_TEST_SUITE_P(AfterTheTimeLimit, LateServerRoad,
                         ::testing::Values(LateRow{"DNSCreate6s", 0, 6s}, LateRow{"DNSCreate40s", 0, 40s},
                                           LateRow{"DNSEdit6s", 1, 6s}, LateRow{"DNSEdit40s", 1, 40s},
                                           LateRow{"DNSDelete6s", 2, 6s}, LateRow{"DNSDelete40s", 2, 40s},
                                           LateRow{"BulkCreate6s", 3, 6s}, LateRow{"BulkCreate40s", 3, 40s}),
                         [](const ::testing::TestParamInfo<LateRow> &info) { return std::string(info.param.name); });

// A create of what the zone already holds, sent while the tab had not read the zone (its load failed), whose
// answer never came: the sheet reads the zone first, so History keeps the record that was there as before.
// That record never confirms the create: past the horizon it is "not made", and nothing is rolled back.
TEST_F(ChangeFixture, ACreateOfWhatTheZoneHeldIsNeverConfirmedByThatRecord)
{
    ManualClock clock;
    RequestBudget::shared().setClock(&clock);
    // The same name and address as the create typed below, so by its values alone this record
    // could pass for the new one. Only its id tells that it was there before.
    const QString heldId = addRecord("A", "api", "192.0.2.10").id;
    // Hits the tab's first load, so the tab has no list to compare with. The next read answers,
    // and the sheet gets from it what the zone holds.
    fake.injectFault("GET", QRegularExpression(QStringLiteral("^") + records + QStringLiteral("$")),
                     Fault::error(500, 10000, "Internal error"));
    // Opened by hand, because openDNSTab waits for records and this load is meant to end in an
    // error.
    dnsTab = std::make_unique<DNSView>(zone);
    dnsTab->show();
    ASSERT_TRUE(waitUntil([&] { return dnsTab->viewModel()->errorMessage().has_value(); }));
    fake.injectFault("POST", QRegularExpression(QStringLiteral("^") + records + QStringLiteral("$")), Fault::dropped());

    dnsTab->showAddSheet();
    DNSAddView *sheet = dnsTab->addSheet();
    QTest::keyClicks(sheet->nameField(), "api");
    QTest::keyClicks(sheet->contentField(), "192.0.2.10");
    sheet->createRecord();
    EXPECT_FALSE(toldSuccess("DNS record created successfully"));
    ASSERT_TRUE(waitUntil([] { return !DNSHistoryService::shared().entries().isEmpty(); }));
    EXPECT_TRUE(newestEntry().unconfirmed);
    // The ids of matching records that existed before the create. A later read has to leave them
    // out when it looks for the record that was made.
    EXPECT_EQ(newestEntry().before, QStringList{heldId});

    // Moves the clock on from where it stands and reads the zone, so two calls add up.
    const auto settleAfter = [&](std::chrono::milliseconds after) {
        clock.advance(after.count());
        DNSViewModel reading;
        reading.loadDNSRecords(zone.id, token);
        EXPECT_TRUE(waitUntil([&] { return !reading.isLoading(); }));
    };
    // 40 seconds are still inside the time in which the server may act. The zone holds a record
    // with the right values, but it is the earlier one, so the entry stays unconfirmed.
    settleAfter(40s);
    ASSERT_EQ(DNSHistoryService::shared().entries().size(), 1);
    EXPECT_TRUE(newestEntry().unconfirmed) << "confirmed by the record that was there before";
    // Now 40 seconds past the horizon in all. No new record has appeared and none can be expected,
    // so the entry is dropped and the user is told.
    settleAfter(ChangeOutcome::serverHorizon);
    EXPECT_TRUE(DNSHistoryService::shared().entries().isEmpty()) << "past the horizon it was not made";
    EXPECT_TRUE(toastIs("Not made: api.example.com (A) was not added in example.com; History no longer lists it."))
        << StatusBarService::shared().messageText().toStdString();
    EXPECT_NE(StatusBarService::shared().type(), StatusBarType::success);
    // The record that was there is untouched and still alone: nothing was added, and nothing was
    // removed in the name of settling the create.
    ASSERT_TRUE(recordNamed("api.example.com"));
    EXPECT_EQ(recordNamed("api.example.com")->id, heldId);
    EXPECT_EQ(fake.records(zone.id).size(), 1);
    RequestBudget::shared().setClock(nullptr);
}

// A DNS tab create is judged only against what the zone held before it, and only by its own try: with the
// tab's list and the read first both failing nothing is sent and nothing claimed, and the create goes out when
// pressed again; a record the app added earlier is never taken for a new create of it, even while another
// change of the zone is unconfirmed: the create is sent and the API's refusal shown.
struct KnownBeforeRow
{
    const char *name;
    std::function<void(ChangeFixture &)> arrange; // before the tab opens
    std::function<void(ChangeFixture &, DNSAddView &)> check; // after Create was pressed once
};

void PrintTo(const KnownBeforeRow &row, std::ostream *os)
{
    *os << row.name;
}

class CreateKnowsWhatWasThere : public ChangeFixture, public ::testing::WithParamInterface<KnownBeforeRow>
{
};

TEST_P(CreateKnowsWhatWasThere, SendsOnlyWhatItCanJudge)
{
    GetParam().arrange(*this);
    // Built here and not by openDNSTab, which requires a list with records; in one row the load
    // fails on purpose.
    dnsTab = std::make_unique<DNSView>(zone);
    dnsTab->setSheetFollowUpDelay(10ms);
    dnsTab->show();
    ASSERT_TRUE(waitUntil([&] { return !dnsTab->viewModel()->isLoading(); }));
    dnsTab->showAddSheet();
    // A sheet can be deleted when it closes. The QPointer turns null then, where a plain pointer
    // would go on pointing at freed memory.
    QPointer<DNSAddView> sheet = dnsTab->addSheet();
    QTest::keyClicks(sheet->nameField(), "old");
    QTest::keyClicks(sheet->contentField(), "192.0.2.50");
    sheet->createRecord();
    EXPECT_FALSE(toldSuccess("DNS record created successfully"));
    ASSERT_TRUE(waitUntil([&] { return !sheet->viewModel()->isLoading(); }));
    GetParam().check(*this, *sheet);
}

int postsOfRecords(const FakeCloudflareServer &fake)
{
    const QRegularExpression listPath(QStringLiteral("^") + records + QStringLiteral("$"));
    const auto log = fake.requests();
    // Counts over the whole log. That is right here because arranging puts records into the store
    // directly and posts nothing, so each POST found was sent by the sheet.
    return int(std::count_if(log.begin(), log.end(), [&](const auto &r) {
        return r.method == "POST" && listPath.match(QString::fromUtf8(r.path)).hasMatch();
    }));
}

INSTANTIATE_TEST_SUITE_P(
    DNSTab, CreateKnowsWhatWasThere,
    ::testing::Values(
        KnownBeforeRow{"ListAndReadFirstFail",
                       [](ChangeFixture &t) {
                           // Two failures: one for the load of the tab, one for the read the sheet
                           // makes before it sends. A third read is answered, which is what lets
                           // the create through when it is pressed again.
                           t.fake.injectFault("GET", QRegularExpression(QStringLiteral("^") + records + QStringLiteral("$")),
                                              Fault::error(500, 10000, "Internal error"), 2);
                       },
                       [](ChangeFixture &t, DNSAddView &sheet) {
                           EXPECT_EQ(postsOfRecords(t.fake), 0) << "sent without knowing what the zone held";
                           EXPECT_TRUE(sheet.failureNote().startsWith(QString::fromUtf8(ChangeOutcome::zoneUnreadText)))
                               << sheet.failureNote().toStdString();
                           EXPECT_TRUE(sheet.isVisible()) << "the sheet stays, to be pressed again";
                           EXPECT_TRUE(DNSHistoryService::shared().entries().isEmpty()) << "something was claimed";
                           EXPECT_FALSE(t.recordNamed("old.example.com"));
                           // Pressed again, with the zone readable: the note leaves, and the create is sent and made.
                           sheet.createRecord();
                           // Checked at once and without a wait: the old note has to go as soon as
                           // Create is pressed again, before the new outcome is known.
                           EXPECT_TRUE(sheet.failureNote().isEmpty());
                           EXPECT_TRUE(waitUntil([&] {
                               return StatusBarService::shared().messageText() == "DNS record created successfully";
                           }));
                           // One in all, which also shows that the first press did not send
                           // anything late.
                           EXPECT_EQ(postsOfRecords(t.fake), 1);
                           EXPECT_TRUE(t.recordNamed("old.example.com"));
                           // Its entry is written after the sheet's follow-up: within this test, not the next.
                           EXPECT_TRUE(waitUntil([] { return !DNSHistoryService::shared().entries().isEmpty(); }));
                       }},
        KnownBeforeRow{"IdenticalToAnAddWhileAnotherChangeIsUnconfirmed",
                       [](ChangeFixture &t) {
                           t.addRecord("A", "www", "192.0.2.1");
                           // The record exists on the server and its add is in History as
                           // confirmed. This is what a careless read-back would take for the new
                           // create.
                           earlierAdd(t, QStringLiteral("old"));
                           // An unconfirmed add of another name. It makes the zone one with a
                           // change still to settle, and the test is that settling it does not
                           // draw the identical record in as well.
                           auto pending = DNSViewModel::unconfirmedAddedEntry(
                               t.zone, QJsonObject{{"type", "A"}, {"name", "pending"}, {"content", "192.0.2.99"}},
                               QSet<QString>());
                           DNSHistoryService::shared().record(pending);
                       },
                       [](ChangeFixture &t, DNSAddView &sheet) {
                           EXPECT_EQ(postsOfRecords(t.fake), 1) << "the create was not sent";
                           EXPECT_TRUE(sheet.failureNote().contains("An identical record already exists."))
                               << sheet.failureNote().toStdString();
                           const auto &entries = DNSHistoryService::shared().entries();
                           // Counts confirmed adds. The one is the earlier add; two would mean
                           // that the refused create had been recorded as made.
                           EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                                   [](const DNSHistoryEntry &e) {
                                                       return e.action == DNSHistoryAction::added && !e.unconfirmed;
                                                   }),
                                     1)
                               << "the earlier add was taken for this one";
                       }}),
    [](const ::testing::TestParamInfo<KnownBeforeRow> &info) { return std::string(info.param.name); });

// A create whose answer was lost and that the read-back shows made costs that one read of the zone, which
// also tells the record's id: the DNS tab's create, the bulk create, and a rollback re-creating a record.
struct OneReadCreate
{
    // Names the test and is independent of the names in roads(): these rows drive the models
    // directly.
    const char *name;
    QString madeName;                              // the record the create makes
    std::function<QString(ChangeFixture &)> run;   // runs the create to its end; the record id it learned
};

void PrintTo(const OneReadCreate &row, std::ostream *os)
{
    *os << row.name;
}

class CreateSettledAsMade : public ChangeFixture, public ::testing::WithParamInterface<OneReadCreate>
{
};

TEST_P(CreateSettledAsMade, ReadsTheZoneOnceAndLearnsTheId)
{
    const OneReadCreate &row = GetParam();
    const QRegularExpression listPath(QStringLiteral("^") + records + QStringLiteral("$"));
    // The record is created and the connection closed, so the POST leaves nothing to learn from.
    // Injected before the run, as each row sends its create itself.
    fake.injectFault("POST", listPath, Fault::carriedOutThenDropped());

    const QString learned = row.run(*this);

    int posted = -1;
    // Counts listings from the first POST on. Reads before it, by which a road learns what was
    // there, are allowed and not counted.
    int readsAfter = 0;
    const auto log = fake.requests();
    for (int i = 0; i < log.size(); ++i) {
        if (!listPath.match(QString::fromUtf8(log[i].path)).hasMatch())
            continue;
        if (log[i].method == "POST")
            posted = i;
        else if (log[i].method == "GET" && posted >= 0)
            ++readsAfter;
    }
    ASSERT_GE(posted, 0) << "the create was not sent";
    // Exactly one: none would mean the outcome was guessed, and two that the id was fetched by a
    // separate read after the one that showed the record.
    EXPECT_EQ(readsAfter, 1) << "reads of the zone's records after the create";
    ASSERT_TRUE(recordNamed(row.madeName));
    // A row that did not learn an id returns an empty text or an old id, and neither equals the
    // one the server gave.
    EXPECT_EQ(learned, recordNamed(row.madeName)->id);
}

INSTANTIATE_TEST_SUITE_P(
    EveryCreate, CreateSettledAsMade,
    ::testing::Values(
        OneReadCreate{"DNSTabCreate", QStringLiteral("api.example.com"),
                      [](ChangeFixture &t) {
                          // Uses the sheet's model with no DNS tab open, so no refresh of a tab
                          // adds to the reads being counted. The last argument gives the zone's
                          // name and an empty list as what it held before.
                          auto model = std::make_shared<DNSAddViewModel>();
                          std::optional<DNSRecord> made;
                          bool done = false;
                          model->createDNSRecord(t.zone.id, token,
                                                 QJsonObject{{"type", "A"}, {"name", "api"}, {"content", "192.0.2.10"},
                                                             {"ttl", 1}, {"proxied", false}},
                                                 [&](bool ok, std::optional<DNSRecord> record, std::optional<ToldEnd>) {
                                                     done = true;
                                                     if (ok)
                                                         made = std::move(record);
                                                 },
                                                 {t.zone.name, QList<DNSRecord>()});
                          EXPECT_TRUE(waitUntil([&] { return done; }));
                          return made ? made->id : QString();
                      }},
        OneReadCreate{"BulkCreate", QStringLiteral("bulk.example.com"),
                      [](ChangeFixture &t) {
                          auto engine = std::make_shared<BulkDNSUpdateViewModel>();
                          bool done = false;
                          engine->updateDNSForZones({t.zone.id}, {t.zone}, token,
                                                    QJsonObject{{"type", "A"}, {"name", "bulk"}, {"content", "192.0.2.20"}},
                                                    [&](int, int, QStringList) { done = true; });
                          EXPECT_TRUE(waitUntil([&] { return done; }));
                          // The bulk run's callback carries no ids, so the id is taken from the
                          // entry it wrote.
                          return t.newestEntry().recordId.value_or(QString());
                      }},
        OneReadCreate{"RollbackOfADelete", QStringLiteral("www.example.com"),
                      [](ChangeFixture &t) {
                          DNSHistoryEntry deleted = DNSHistoryEntry::make(t.zone.name, t.zone.id, DNSHistoryAction::deleted,
                                                                          QStringLiteral("A"), QStringLiteral("www.example.com"));
                          // An id that no record on the fake has. A rollback that kept it and did
                          // not read the new one would fail the comparison.
                          deleted.recordId = QStringLiteral("gone-record");
                          deleted.oldValue = QStringLiteral("192.0.2.1");
                          deleted.oldTTL = 300;
                          deleted.oldProxied = false;
                          DNSHistoryService::shared().record(deleted);
                          // Taken again from History, so the rollback is given the entry as it was
                          // stored.
                          deleted = t.newestEntry();
                          EXPECT_FALSE(failureOf(RollbackService().rollback(deleted, token)));
                          // The id is read after the rollback, when the newest entry must name the
                          // record just created and no longer the one that was deleted.
                          return t.newestEntry().recordId.value_or(QString());
                      }}),
    [](const ::testing::TestParamInfo<OneReadCreate> &info) { return std::string(info.param.name); });

// A KV bulk delete past one batch (10,000 keys) settles each batch it sent: a batch whose answer failed
// counts only once what the namespace holds shows it made, and a batch never sent is never counted.
struct BulkBatches
{
    const char *name;
    // Given to the batches in the order they are sent. With one fault for two batches, the second
    // is answered normally.
    QList<Fault> faults; // the answers of the batches, in order (none: answered)
    int sent;            // the batches that went out
    bool done;           // told as done
    int left;            // keys the namespace still holds
    QString shown;       // the toast
};

void PrintTo(const BulkBatches &row, std::ostream *os)
{
    *os << row.name;
}

class KVBulkBatches : public ChangeFixture, public ::testing::WithParamInterface<BulkBatches>
{
};

TEST_P(KVBulkBatches, EachBatchSentIsSettledAndNoneUnsentIsCounted)
{
    const BulkBatches &row = GetParam();
    // One key more than a batch holds: 10,001 keys make a batch of 10,000 and a batch of 1. This
    // is the smallest run in which a first batch can fail while another is still waiting.
    constexpr int total = CloudflareAPIClient::kvBulkDeleteLimit + 1;
    fake.kv().addNamespace(account, QStringLiteral("big"), QStringLiteral("ns9"));
    QList<KVKey> keys;
    for (int i = 0; i < total; ++i) {
        // Padded to five digits, "k00000" to "k10000", so that sorting the names as text gives the
        // same order as counting. The batches can then be told by position.
        const QString name = QStringLiteral("k%1").arg(i, 5, 10, QLatin1Char('0'));
        fake.kv().put(QStringLiteral("ns9"), name, "v");
        // The full list is built here and handed to the deletion. The wait further down asks just
        // that the model shows some keys, not all of them.
        keys.append(KVKey{name, std::nullopt, std::nullopt});
    }
    kv = std::make_shared<KVViewModel>();
    kv->loadNamespaces(token, account);
    ASSERT_TRUE(waitUntil([&] { return !kv->isLoadingNamespaces() && !kv->namespaces().isEmpty(); }));
    kv->selectNamespace(kv->namespaces().first());
    ASSERT_TRUE(waitUntil([&] { return !kv->isLoadingKeys() && !kv->keys().isEmpty(); }));

    const QRegularExpression bulk(QStringLiteral("^.*/namespaces/ns9/bulk$"));
    for (const Fault &fault : row.faults)
        fake.injectFault("DELETE", bulk, fault);
    const int before = fake.requestCount();
    EXPECT_EQ(ChangeFixture::completed([&](auto done) { kv->bulkDeleteKeys(keys, done); }), row.done);
    int sent = 0;
    const auto log = fake.requests();
    for (int i = before; i < log.size(); ++i)
        if (log[i].method == "DELETE" && bulk.match(QString::fromUtf8(log[i].path)).hasMatch())
            ++sent;
    // Two if the first batch could be settled as made, one if it could not: the run stops at a
    // batch whose fate is unknown and sends nothing after it.
    EXPECT_EQ(sent, row.sent);
    EXPECT_EQ(int(fake.kv().keys(QStringLiteral("ns9")).size()), row.left);
    // A run that ended early lists every key it left, one a line under the summary: the batch it ended on apart
    // from the keys never sent.
    QString shown = row.shown;
    if (!row.done) {
        QStringList lines;
        // Batches go out in order and those that were made are gone, so the number missing from
        // the store is the position of the batch the run ended on. With 10,001 left it is 0, and
        // with 1 left it is 10,000.
        const int endedOn = total - row.left;
        // From there, one batch's worth of keys was sent without a known outcome and the rest was
        // never sent. Starting at 0, keys 0 to 9,999 read "Perhaps not deleted" and key 10,000
        // "Not sent"; starting at 10,000, the single last key reads "Perhaps not deleted".
        for (int i = endedOn; i < total; ++i)
            lines << keys[i].name
                    + (i < endedOn + CloudflareAPIClient::kvBulkDeleteLimit ? QStringLiteral(": Perhaps not deleted")
                                                                             : QStringLiteral(": Not sent"));
        // A blank line separates the summary from the list of keys, and the whole text is compared
        // exactly.
        shown += QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
    }
    EXPECT_TRUE(waitUntil([&] { return StatusBarService::shared().messageText() == shown; }))
        << StatusBarService::shared().messageText().left(2000).toStdString();
    // Drawn as "may or may not", never as a failure.
    EXPECT_EQ(StatusBarService::shared().type(), row.done ? StatusBarType::success : StatusBarType::warning);
}

INSTANTIATE_TEST_SUITE_P(
    PastOneBatch, KVBulkBatches,
    ::testing::Values(
        BulkBatches{"FirstCutAfterSuccess", {Fault::cutMidBody()}, 2, true, 0, "10001 keys deleted"},
        BulkBatches{"FirstClosedAfterMade", {Fault::carriedOutThenDropped()}, 2, true, 0, "10001 keys deleted"},
        BulkBatches{"FirstClosedBeforeActing", {Fault::dropped()}, 1, false, CloudflareAPIClient::kvBulkDeleteLimit + 1,
                    "0 of 10001 keys deleted, 10000 may or may not have been deleted, 1 not sent. The connection closed "
                    "before the server answered. The change may or may not have been made."},
        BulkBatches{"SecondClosedBeforeActing", {Fault::cutMidBody(), Fault::dropped()}, 2, false, 1,
                    "10000 of 10001 keys deleted, 1 may or may not have been deleted. The connection closed before the "
                    "server answered. The change may or may not have been made."}),
    [](const ::testing::TestParamInfo<BulkBatches> &info) { return std::string(info.param.name); });

// An account-level change made whose answer never came, and whose read-back fails too: it may or may not have
// been made, says so, and its list is read again once more.
class ReadBackFails : public ChangeFixture, public ::testing::WithParamInterface<Road>
{
};

TEST_P(ReadBackFails, ItMayOrMayNotHaveBeenMadeAndItsListIsReadAgain)
{
    const Road &road = GetParam();
    // Called unchecked, so each road picked for this suite must have an `arrange`; the same goes
    // for `reread`, which is used as the pattern of the list.
    road.arrange(*this);
    ASSERT_FALSE(HasFatalFailure());
    StatusBarService::shared().show(QStringLiteral("(before)"), StatusBarType::info, 60.0);
    const int before = fake.requestCount();
    const QRegularExpression changePath(QStringLiteral("^") + road.path + QStringLiteral("$"));
    const QRegularExpression list(QStringLiteral("^") + road.reread + QStringLiteral("$"));
    // Made and then closed, so the change is in the store, yet the app is shown neither an answer
    // nor, through the next fault, a usable read. It must not claim success although the change
    // really exists.
    fake.injectFault(road.method, changePath, Fault::carriedOutThenDropped(), road.cuts);
    fake.injectFault("GET", list, Fault::html(500)); // the read-back

    EXPECT_FALSE(road.act(*this)) << "told as made while nothing showed it was";
    const QString unknown = QString::fromUtf8(ChangeOutcome::mayOrMayNotText);
    EXPECT_TRUE(waitUntil([&] { return StatusBarService::shared().messageText().contains(unknown); }))
        << StatusBarService::shared().messageText().toStdString();
    // The KV and R2 roads, single and multi-deletes alike, draw it as its own kind, never as a failure.
    const QString name = QString::fromLatin1(road.name);
    // Goes by the first letters of the road's name, so a new KV or R2 road added to the suite is
    // held to the warning as well.
    if (name.startsWith(QStringLiteral("KV")) || name.startsWith(QStringLiteral("R2"))) {
        EXPECT_EQ(StatusBarService::shared().type(), StatusBarType::warning);
    }
    // Takes the log at each call, so it can serve a wait. It counts from after arranging, which
    // leaves out the listings that opened the screen.
    const auto count = [&](const QByteArray &method, const QRegularExpression &path) {
        int n = 0;
        const auto log = fake.requests();
        for (int i = before; i < log.size(); ++i)
            if (log[i].method == method && path.match(QString::fromUtf8(log[i].path)).hasMatch())
                ++n;
        return n;
    };
    EXPECT_EQ(count(road.method, changePath), road.cuts) << "the change was not sent exactly once";
    // At least two: the read-back that was made to fail and the reading again after it. One alone
    // would leave the screen showing the state from before the change.
    EXPECT_TRUE(waitUntil([&] { return count("GET", list) >= 2; })) << "the list was not read again after the read-back";
}

// Picks by name from roads(), and a name that no road has is passed over without a word, so a
// renamed road would drop out of this suite. The roads chosen tell their failure in a toast, which
// is where this test looks for it.
INSTANTIATE_TEST_SUITE_P(AccountRoads, ReadBackFails, ::testing::ValuesIn([] {
                             const QSet<QString> account{"SSL", "KVPut", "KVDelete", "KVBulkDelete", "R2Upload",
                                                         "R2Delete", "R2MultiDelete", "R2BucketCreate", "R2BucketDelete",
                                                         "Pages", "TunnelRoutes", "WorkerRoute", "WorkerSecret",
                                                         "WorkerSecretDelete", "WorkerRouteDelete"};
                             QList<Road> picked;
                             for (const Road &road : roads())
                                 if (account.contains(QString::fromLatin1(road.name)))
                                     picked.append(road);
                             return picked;
                         }()),
                         [](const ::testing::TestParamInfo<Road> &info) { return std::string(info.param.name); });
