// Every loop across zones against a nearly spent request budget: it waits for the window and says so
// instead of sending into a 429; the export sheet says so too, and closing it stops its reads.
#include <gtest/gtest.h>

#include "networking/CloudflareAPIClient.h"
#include "networking/RequestBudget.h"
#include "services/KeychainService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "support/ScaledClock.h"
#include "viewmodels/BulkDNSDeleteViewModel.h"
#include "viewmodels/SubDomainsViewModel.h"
#include "viewmodels/ZoneExportViewModel.h"
#include "viewmodels/ZoneSelectionModel.h"
#include "views/bulk/BulkDNSDeleteView.h"
#include "views/bulk/ExportZonesView.h"

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

// SetUp caches this text as the stored token and the tests also pass it by hand, so both ways of
// getting a token give the same one.
const QString kToken = QStringLiteral("test-token");
// Must stay above the two requests that spendTheBudget() leaves in the window. With four zones and
// one request each, no loop can finish before the window ends, so each has to wait.
constexpr int kZones = 4;

// Fixture with a fake server, four zones and a nearly spent budget on demand. The base URL, the
// cached token, the budget and the clock are reached through static calls and outlive a single
// test, so SetUp points them at this test's objects and TearDown lets go of the clock and the
// token. The server is a member, so request counts start anew with each test.
class FanOutBudgetTest : public ::testing::Test
{
public: // the table's cases reach the zones

    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(server.baseURL());
        KeychainService::setCachedTokenForTesting(kToken);
        // Budget and server must read the same clock. If one ran on real time and the other sixty
        // times faster, they would disagree about when the window ends, and the loop would be let
        // go too early or too late.
        RequestBudget::shared().setClock(&clock());
        server.setClock(&clock());
        account = server.addAccount("Acme", "acc-1").id;
        // `zones` and `ids` are filled side by side and keep the same order; some calls take whole
        // zones, others the ids, and both must name the same four.
        for (auto *zone : server.addZones(kZones, account, "shop")) {
            zones << Zone{zone->id, zone->name, zone->status};
            ids << zone->id;
            // Exactly one TXT record a zone: the bulk DNS case deletes that type and expects four
            // successes and four DELETE requests. The record is put straight into the server, so
            // it costs no request.
            server.addRecord(zone->id, "TXT", "old", "x");
        }
    }
    void TearDown() override
    {
        // Needed even when a test has resumed the clock itself: a failed ASSERT returns before
        // that call, and the clock is shared, so it would stay held for the next test.
        clock().resume();
        RequestBudget::shared().setClock(nullptr);
        KeychainService::setCachedTokenForTesting(std::nullopt);
    }

    // A minute passes in a second. It outlives the test: a screen torn down later may still ask the time.
    static ScaledClock &clock()
    {
        // Built on the first call and kept for the whole run, so time goes on from one test to the
        // next instead of starting over. At sixty times real speed the default window of 30
        // seconds is over in half a second.
        static ScaledClock fast(QDateTime::currentDateTimeUtc(), 60.0);
        return fast;
    }

    // 20 requests a minute, of which two are left in a window that ends in `resetSeconds`: one more loop
    // request than that would be refused. One read tells the budget so. The clock is held until the
    // test has seen the loop wait (resume()), so that the window cannot end first on a busy machine.
    void spendTheBudget(int resetSeconds = 30)
    {
        clock().hold();
        server.setRateLimitPolicy(20, 60);
        // Three and not two, because the getUser() below is itself a request: it takes one, and
        // the budget learns from its answer that two are left.
        server.setRateLimit(3, resetSeconds);
        runSync(CloudflareAPIClient(kToken).getUser());
        // The premise of every test that calls this: what remains is at or below the reserve, so
        // the next request of a loop has to wait. ASSERT needs a function that returns void, which
        // is why `from` is a member and not a return value.
        ASSERT_LE(RequestBudget::shared().remaining(), RequestBudget::shared().reserve());
        // Taken after the read above, so that read and everything sent by a prepare step stay out
        // of the later counts.
        from = server.requestCount();
    }

    // An index equal to the number of requests gives an empty list, which is the case when nothing
    // was sent after `from`.
    QList<FakeCloudflareServer::Request> sentSince(int index) const { return server.requests().mid(index); }
    int refusedSince(int index) const
    {
        int refused = 0;
        for (const auto &r : sentSince(index))
            refused += r.status == 429 ? 1 : 0;
        return refused;
    }

    FakeCloudflareServer server;
    QString account;
    QList<Zone> zones;
    QStringList ids;
    int from = 0;
};

// One loop across the zones: what it needs first, how it starts (`waited` set when its model says it
// waits for the budget, `finished` when it ends) and the requests it sends, one a zone at least.
struct FanOut
{
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char *name;
    // Runs before the budget is spent, so its own reads are not held up. The pointer is to QObject
    // so that one table can hold unrelated models; shared_ptr still destroys the object as the
    // type it was made with.
    std::function<std::shared_ptr<QObject>(FanOutBudgetTest &)> prepare;
    // Returns while the loop is still under way. The two flags live in the test's body and are
    // written later from signals and callbacks, and the cast inside must name the type that
    // prepare made.
    std::function<void(FanOutBudgetTest &, QObject *, bool &waited, bool &finished)> start;
    QByteArray method;
    QString path;
    // Compared with all matching requests since the server started, not since `from`, so a prepare
    // step must not send a request of the same method and path.
    int requests;
};

class FanOutTable : public FanOutBudgetTest, public ::testing::WithParamInterface<FanOut>
{
};

} // namespace

TEST_P(FanOutTable, ANearlySpentBudgetMakesTheLoopWaitAndSaySoInsteadOfMeeting429)
{
    const FanOut &fanOut = GetParam();
    // Before spendTheBudget(), since the subdomain case reads its zones from the server here and
    // needs an open budget for that.
    const std::shared_ptr<QObject> model = fanOut.prepare(*this);
    spendTheBudget();
    bool waited = false;
    bool finished = false;
    fanOut.start(*this, model.get(), waited, finished);
    // Also ends when the loop finishes without a wait. Such a loop then fails at the check of
    // `waited` instead of running into the timeout.
    ASSERT_TRUE(waitUntil([&] { return waited || finished; }, 15s));
    // The clock has stood still up to here, so the wait was seen for certain. From now on the
    // window can run out and the loop can go on.
    clock().resume();
    ASSERT_TRUE(waitUntil([&] { return finished; }, 15s));
    EXPECT_TRUE(waited) << "the screen heard of the wait";
    // The wait went through the shared clock. A loop that slept on real time would leave this list
    // empty.
    EXPECT_FALSE(clock().sleeps().isEmpty());
    EXPECT_EQ(refusedSince(from), 0) << "nothing was sent into a 429";
    // An exact count: a zone left out gives fewer than four, a request sent twice gives more.
    EXPECT_EQ(server.requests(fanOut.method, fanOut.path).size(), fanOut.requests);
}

INSTANTIATE_TEST_SUITE_P(
    EveryLoopAcrossZones, FanOutTable,
    ::testing::Values(
        FanOut{"Export",
               [](FanOutBudgetTest &) { return std::make_shared<ZoneExportViewModel>(); },
               [](FanOutBudgetTest &t, QObject *object, bool &waited, bool &finished) {
                   auto *vm = static_cast<ZoneExportViewModel *>(object);
                   // The signal also fires when the wait is over, with no time set. Or-ing with
                   // the old value keeps `waited` true once it has been.
                   QObject::connect(vm, &ZoneExportViewModel::readProgressChanged, vm, [vm, &waited] {
                       waited = waited || vm->rateLimitWaitUntil().has_value();
                   });
                   vm->exportZones(t.ids, kToken, [&finished](std::optional<ZoneExportData> data) {
                       EXPECT_TRUE(data.has_value());
                       finished = true;
                   });
               },
               "GET", "/zones/[0-9a-f]+/dns_records", kZones},
        FanOut{"BulkDNSRun",
               [](FanOutBudgetTest &) { return std::make_shared<BulkDNSDeleteViewModel>(); },
               [](FanOutBudgetTest &t, QObject *object, bool &waited, bool &finished) {
                   auto *vm = static_cast<BulkDNSDeleteViewModel *>(object);
                   // The signal belongs to BulkDNSRunViewModel, the base class, so it is named
                   // through that class while the sender is the derived model.
                   QObject::connect(vm, &BulkDNSRunViewModel::rateLimitWaitChanged, vm, [vm, &waited] {
                       waited = waited || vm->rateLimitWaitUntil().has_value();
                   });
                   vm->deleteDNSRecordsForZones(t.ids, t.zones, kToken, std::nullopt, QStringLiteral("TXT"),
                                                [&finished](int successes, int errors, QStringList) {
                                                    EXPECT_EQ(successes, kZones);
                                                    EXPECT_EQ(errors, 0);
                                                    finished = true;
                                                });
               },
               "DELETE", "/zones/[0-9a-f]+/dns_records/.+", kZones},
        FanOut{"ZoneDeletion",
               [](FanOutBudgetTest &t) {
                   auto selection = std::make_shared<ZoneSelectionModel>();
                   // Each id is toggled once, since a second toggle would take it out of the
                   // selection again.
                   for (const QString &id : t.ids)
                       selection->toggleZoneSelection(id);
                   return selection;
               },
               [](FanOutBudgetTest &, QObject *object, bool &waited, bool &finished) {
                   auto *selection = static_cast<ZoneSelectionModel *>(object);
                   QObject::connect(selection, &ZoneSelectionModel::bulkDeleteWaitChanged, selection, [selection, &waited] {
                       waited = waited || selection->bulkDeleteWaitUntil().has_value();
                   });
                   // The model and the flag are parameters and not captures. A coroutine keeps its
                   // parameters in its own frame, while captures live in the lambda object, a
                   // temporary that is gone when this statement ends and the deletion is still
                   // waiting.
                   [](ZoneSelectionModel *model, bool &done) -> QCoro::Task<> {
                       const auto result = co_await model->bulkDeleteZones(kToken);
                       EXPECT_EQ(result.deleted, kZones);
                       EXPECT_EQ(result.failed, 0);
                       done = true;
                   }(selection, finished);
               },
               "DELETE", "/zones/[0-9a-f]+", kZones},
        FanOut{"SubdomainAdd",
               [](FanOutBudgetTest &t) {
                   auto vm = std::make_shared<SubDomainsViewModel>();
                   // The zones are loaded while the budget is still open, and the step waits for
                   // all four before it hands the model on.
                   vm->loadZones(kToken, t.account);
                   EXPECT_TRUE(waitUntil([&] { return vm->zones().size() == kZones; }));
                   return vm;
               },
               [](FanOutBudgetTest &t, QObject *object, bool &waited, bool &finished) {
                   auto *vm = static_cast<SubDomainsViewModel *>(object);
                   QObject::connect(vm, &SubDomainsViewModel::addWaitChanged, vm, [vm, &waited] {
                       waited = waited || vm->addWaitUntil().has_value();
                   });
                   vm->addSubdomain(QStringLiteral("api"), QSet<QString>(t.ids.begin(), t.ids.end()), kToken,
                                    [&finished](bool success, std::optional<ToldEnd> message) {
                                        EXPECT_TRUE(success) << (message ? message->text.toStdString() : std::string());
                                        finished = true;
                                    });
               },
               "POST", "/zones/[0-9a-f]+/dns_records", kZones}),
    [](const ::testing::TestParamInfo<FanOut> &info) { return std::string(info.param.name); });

// The clock is resumed before the sheet closes, so a read that closing did not stop would be free
// to go on and would show up in the request count.
TEST_F(FanOutBudgetTest, TheExportSheetSaysItWaitsAndClosingItStopsItsReads)
{
    spendTheBudget();
    auto sheet = std::make_unique<ExportZonesView>(QSet<QString>(ids.begin(), ids.end()), zones, std::nullopt, [] {});
    bool asked = false;
    // Takes the place of the file dialog. `asked` turning true would mean that the export got as
    // far as having data to save.
    sheet->setSaveLocationChooser([&](QWidget *, const QString &, std::function<void(std::optional<QString>)>) { asked = true; });
    // A reference of its own, so the model can still be asked after the sheet has closed.
    const auto model = sheet->viewModel();
    sheet->show();
    sheet->exportToFile();
    ASSERT_TRUE(waitUntil([&] { return sheet->progressText().contains("waiting"); }));
    // Zero zones read although two requests are left: the budget holds those back as its reserve,
    // so the loop waits before its first read.
    EXPECT_TRUE(sheet->progressText().startsWith(QStringLiteral("Read 0 of %1 zones · waiting for the API's rate limit (").arg(kZones)))
        << sheet->progressText().toStdString();
    clock().resume();

    sheet->close();
    // Taken right after close(), with no turn of the event loop in between, so any later read
    // raises the count.
    const int sentAtClose = server.requestCount();
    EXPECT_FALSE(model->isExporting());
    // Well past the window's end: a fetch still running would have gone on.
    waitUntil([] { return false; }, 1500ms);
    EXPECT_EQ(server.requestCount(), sentAtClose) << "no read reached the API after the sheet closed";
    EXPECT_FALSE(asked);
}

// The counterpart to the test above: the budget is not spent, so the same sheet must get through
// without a word about waiting.
TEST_F(FanOutBudgetTest, AnExportNotMadeToWaitShowsItsOwnProgressOnly)
{
    ExportZonesView sheet(QSet<QString>(ids.begin(), ids.end()), zones, std::nullopt, [] {});
    bool asked = false;
    QStringList seen;
    QObject::connect(sheet.viewModel().get(), &ZoneExportViewModel::readProgressChanged, &sheet,
                     [&] { seen << sheet.progressText(); });
    sheet.setSaveLocationChooser([&](QWidget *, const QString &, std::function<void(std::optional<QString>)>) { asked = true; });
    sheet.exportToFile();
    // The chooser is reached when the reads are done, so `asked` marks the end of the export and
    // `seen` then holds every text shown on the way.
    ASSERT_TRUE(waitUntil([&] { return asked; }));
    EXPECT_TRUE(seen.contains(QStringLiteral("Exporting %1 zones...").arg(kZones))) << seen.join('\n').toStdString();
    EXPECT_FALSE(seen.join('\n').contains("waiting")) << seen.join('\n').toStdString();
}

TEST_F(FanOutBudgetTest, ABulkSheetSaysItWaitsUnderItsFormAndNotOnceTheRunIsOver)
{
    spendTheBudget();
    BulkDNSDeleteView sheet(ids, zones, [] {});
    // Shortens the pause that follows a finished run, so the test does not sit through it.
    sheet.setCompletionDelay(10ms);
    sheet.setRecordType("TXT");
    sheet.show();
    // Empty before the run although the budget is already spent: the text belongs to a waiting
    // loop, not to a low budget.
    EXPECT_TRUE(sheet.waitingText().isEmpty());
    sheet.deleteDNSRecords();
    ASSERT_TRUE(waitUntil([&] { return !sheet.waitingText().isEmpty(); }));
    EXPECT_TRUE(sheet.waitingText().startsWith("Waiting for the API's rate limit (")) << sheet.waitingText().toStdString();
    EXPECT_TRUE(sheet.waitingText().endsWith(")…")) << sheet.waitingText().toStdString();
    clock().resume();
    ASSERT_TRUE(waitUntil([&] { return !sheet.viewModel()->isLoading(); }, 15s));
    EXPECT_TRUE(sheet.waitingText().isEmpty());
    EXPECT_EQ(refusedSince(from), 0);
}

// The clock stays held until TearDown, so the window cannot end during the test. If the run ends,
// the stop has ended it.
TEST_F(FanOutBudgetTest, AStoppedZoneDeletionSendsNothingMoreAndSaysWhatItDid)
{
    auto selection = std::make_shared<ZoneSelectionModel>();
    for (const QString &id : ids)
        selection->toggleZoneSelection(id);
    spendTheBudget(240);
    std::optional<ZoneSelectionModel::BulkDeleteResult> result;
    // The model is passed by value, so the coroutine's frame shares ownership until the deletion
    // is over. `out` is a reference to the test's own variable, which is why the test must wait
    // for the result before it returns.
    [](std::shared_ptr<ZoneSelectionModel> model, std::optional<ZoneSelectionModel::BulkDeleteResult> &out) -> QCoro::Task<> {
        out = co_await model->bulkDeleteZones(kToken);
    }(selection, result);
    ASSERT_TRUE(waitUntil([&] { return selection->bulkDeleteWaitUntil().has_value(); }));
    selection->stopBulkDelete();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->deleted, 0);
    // Zones that were never tried are counted apart from failures: none deleted, four not sent.
    EXPECT_EQ(result->notSent, kZones);
    EXPECT_EQ(ZoneSelectionModel::resultMessage(*result), QStringLiteral("Stopped after deleting 0 of %1 zones.").arg(kZones));
    EXPECT_FALSE(selection->isBulkDeleting());
    EXPECT_FALSE(selection->bulkDeleteWaitUntil().has_value());
    // Equal to the count taken when the budget was spent, so not a single DELETE left the client,
    // neither before the stop nor after it.
    EXPECT_EQ(server.requestCount(), from);
}
