// Over 600 lines on purpose: the sheets end to end against one fake: the bulk reports, export to a file and
// import from one.
#include <gtest/gtest.h>

#include "BulkTestPrinters.h"

#include "networking/CloudflareAPIClient.h"
#include "services/DNSHistoryService.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "viewmodels/DisplayFormat.h"
#include "support/FakeCloudflareServer.h"
#include "support/FileSizeLimit.h"
#include "support/MiddleCut.h"
#include "support/RunSync.h"
#include "views/bulk/BulkDNSDeleteView.h"
#include "views/bulk/BulkDNSUpdateRecordsView.h"
#include "views/bulk/BulkDNSUpdateView.h"
#include "views/bulk/ExportZonesView.h"
#include "views/bulk/ImportZonesView.h"
#include "views/components/OutcomeListView.h"
#include "models/HiddenCharacters.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/PrimaryButton.h"
#include "views/components/SecondaryButton.h"

#include "config/DesignSystem.h"

#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLabel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTemporaryDir>

#include <memory>

using Fault = FakeCloudflareServer::Fault;
using namespace std::chrono_literals;

namespace {

// Each test gets a fake server of its own, but the base URL, the token, the DNS history and the
// status bar are shared by the process. SetUp points the first two at this test's server and
// empties the history, so that a test can count its entries from zero.
class BulkSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(server.baseURL());
        KeychainService::setCachedTokenForTesting(QStringLiteral("test-token"));
        DNSHistoryService::shared().clearHistory();
    }
    void TearDown() override
    {
        // Some tests remove the token themselves; setting nullopt again does no harm and leaves
        // the next suite without a token from here.
        KeychainService::setCachedTokenForTesting(std::nullopt);
        server.clearFaults();
    }

    // Makes the zone on the fake server directly, not through the API, and returns the app's own
    // Zone with the same id, name and status. A test that passes an id without such a Zone gets a
    // selected zone the sheet cannot name.
    Zone addZone(const QString &name)
    {
        const auto &zone = server.addZone(name);
        return Zone{zone.id, zone.name, zone.status};
    }

    // Compares the text whole and the type with it, so a right sentence in the wrong colour does
    // not pass. Toasts may come after the run has ended, which is why most callers wrap this in
    // waitUntil.
    static bool toastIs(const QString &text, StatusBarType type)
    {
        return StatusBarService::shared().messageText() == text && StatusBarService::shared().type() == type;
    }

    // The import sheet after it read `data` from a file and imported it into a new account; nothing when the
    // file could not be written or the import never ended.
    std::unique_ptr<ImportZonesView> importedThroughTheSheet(const ZoneExportData &data)
    {
        // The folder goes when this function returns, so a test can look at the returned sheet's
        // results but cannot import the same file through it again.
        QTemporaryDir dir;
        const QString path = dir.filePath("in.json");
        QFile file(path);
        // write() gives -1 on an error, and the || keeps it from being called on a file that did
        // not open. Either way the caller gets a null pointer, which it asserts on before using
        // the sheet.
        if (!file.open(QIODevice::WriteOnly) || file.write(data.toFileBytes()) < 0)
            return nullptr;
        file.close();
        const QString account = server.addAccount(QStringLiteral("Main"), QStringLiteral("acc-import")).id;
        auto sheet = std::make_unique<ImportZonesView>(account, [] {});
        // A short delay keeps a sheet that closes after a full success from holding up the test;
        // the pause before the records is set to zero for the same reason.
        sheet->setCompletionDelay(10ms);
        sheet->viewModel()->setPauseBeforeRecords(0ms);
        sheet->setSelectedFile(path);
        sheet->show();
        sheet->importZones();
        // On a timeout the unique_ptr destroys the sheet here, so the caller never sees one
        // without a result and may dereference importResult() at once.
        if (!waitUntil([&] { return sheet->viewModel()->importResult().has_value(); }))
            return nullptr;
        return sheet;
    }

    // As a member it is built before SetUp asks for its URL and outlives the sheets that are local
    // to a test body.
    FakeCloudflareServer server;
};

} // namespace

TEST_F(BulkSheetTest, AddSheetShowsTheDetailedToastAndStaysOpenOnFailures)
{
    const Zone listed = addZone("one.test");
    int completed = 0;
    // Five ids are selected but only one has a Zone in the list. The four gone ids do not exist on
    // the server either, so the run has one success and four failures.
    BulkDNSUpdateView sheet({listed.id, "gone-1", "gone-2", "gone-3", "gone-4"}, {listed}, [&] { ++completed; });
    sheet.setCompletionDelay(10ms);
    EXPECT_TRUE(sheet.footerButtons()->isPrimaryDisabled());
    sheet.setFormValues({"www", "A", "192.0.2.1", "300", false, "", ""});
    EXPECT_FALSE(sheet.footerButtons()->isPrimaryDisabled());
    // Only selected ids that are found in the given list count here: five ids, one match.
    EXPECT_EQ(sheet.selectedZones().size(), 1);

    sheet.createDNSRecords();
    ASSERT_TRUE(waitUntil([&] { return !sheet.viewModel()->isLoading(); }));
    // Every failed zone is named, the fourth too.
    EXPECT_TRUE(waitUntil([&] { return toastIs("Created in 1 zone, failed in 4 zones\n\nZone not found: gone-1\nZone not found: gone-2\n"
                        "Zone not found: gone-3\nZone not found: gone-4",
                        StatusBarType::error); }));
    // The completion delay is 10 ms, so a close scheduled by mistake would have fired well within
    // these 50 ms. Without the pause the check for 0 below would pass before it could.
    waitUntil([] { return false; }, 50ms); // let any wrongly scheduled close happen
    EXPECT_EQ(completed, 0);
    // The open sheet lists them as well, the toast being under it, one failed zone a line of its result list.
    EXPECT_EQ(sheet.failuresText(), StatusBarService::shared().message().value_or(QString()));
    ASSERT_TRUE(sheet.failureList());
    // The text compared above starts with the summary sentence; the list leaves that out and has
    // one line for each failed zone, so 4 and not 5.
    EXPECT_EQ(sheet.failureList()->lineCount(), 4);
}

// Three hundred failed zones are lines of the result list every other result uses, not one label laid out whole.
TEST_F(BulkSheetTest, ThreeHundredFailuresAreLinesOfTheResultList)
{
    const Zone listed = addZone("one.test");
    QStringList ids{listed.id};
    // Gives gone-0 to gone-299. With the listed zone in front the run covers 301 zones, of which
    // 300 fail.
    for (int i = 0; i < 300; ++i)
        ids << QStringLiteral("gone-%1").arg(i);
    BulkDNSUpdateView sheet(ids, {listed}, [] {});
    sheet.setCompletionDelay(10ms);
    sheet.setFormValues({"www", "A", "192.0.2.1", "300", false, "", ""});
    sheet.createDNSRecords();
    // The list is null as long as there are no failures to show, so its appearance marks the end
    // of the wait.
    ASSERT_TRUE(waitUntil([&] { return sheet.failureList() != nullptr; }));
    EXPECT_EQ(sheet.failureList()->lineCount(), 300);
    const QStringList whole = sheet.failureList()->wholeLines();
    EXPECT_TRUE(whole.contains(QStringLiteral("Zone not found: gone-0")));
    EXPECT_TRUE(whole.contains(QStringLiteral("Zone not found: gone-299")));
    // The sheet shows a few rows at once; the rest scroll.
    EXPECT_LE(sheet.failureList()->height(), sheet.failureList()->heightForRows(6));
    // A reason too long for its row is cut in its middle: its last words, which often tell it apart, still show.
    const QFontMetrics metrics(sheet.failureList()->font());
    // The first reason is an ordinary sentence; the second is 900 letters followed by \" the
    // end\", so a cut at the end of the row would lose exactly the words that matter. Both are
    // laid out for a width of 260 with the list's own font.
    for (const OutcomeLine &reason :
         {OutcomeLine{QStringLiteral("shop.example"), QStringLiteral("Zone is locked by another change, try later")},
          OutcomeLine{QStringLiteral("zone-7.example"), QString(900, QLatin1Char('e')) + QStringLiteral(" the end")}})
        EXPECT_TRUE(isCutInItsMiddle(OutcomeListView::shownLine(reason, metrics, 260), OutcomeListView::wholeLine(reason), 5));
}

TEST_F(BulkSheetTest, SuccessfulRunClosesThroughOnCompleteEvenAfterTheSheetIsGone)
{
    const Zone zone = addZone("one.test");
    server.addRecord(zone.id, "TXT", "old", "x");
    // The first read of the records is held back by 100 ms, once, so that the run is still going
    // when the sheet is deleted below. Without the delay the run might end first and the test
    // would show nothing about a closed sheet.
    server.injectFault("GET", "/zones/" + zone.id + "/dns_records", Fault::delay(100), 1);
    int completed = 0;
    // Made with new because the test has to destroy it in the middle of the run.
    auto *sheet = new BulkDNSDeleteView({zone.id}, {zone}, [&] { ++completed; });
    sheet->setCompletionDelay(10ms);
    sheet->setRecordType("TXT");
    // This copy is used after the sheet is deleted, so it has to keep the model alive by itself.
    auto model = sheet->viewModel();
    sheet->deleteDNSRecords();
    delete sheet; // closed while the run goes on
    ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    EXPECT_EQ(model->successMessage(), "Successfully deleted 1 DNS record from 1 zone");
    EXPECT_TRUE(server.records(zone.id).isEmpty());
    // SetUp cleared the history, so the single entry comes from this run, written although its
    // sheet was gone.
    EXPECT_EQ(DNSHistoryService::shared().entries().size(), 1);
    // The presenter hears of the end although the sheet is gone.
    ASSERT_TRUE(waitUntil([&] { return completed == 1; }));

    // With the sheet alive: success toast, then onComplete after the delay.
    server.addRecord(zone.id, "TXT", "again", "x");
    // The counter runs on from the first part: this sheet must bring it from 1 to 2. It finds its
    // record by name, where the first sheet searched by type.
    BulkDNSDeleteView open({zone.id}, {zone}, [&] { ++completed; });
    open.setCompletionDelay(10ms);
    open.setRecordName("again");
    open.deleteDNSRecords();
    ASSERT_TRUE(waitUntil([&] { return completed == 2; }));
    EXPECT_TRUE(waitUntil([&] { return toastIs("Successfully deleted 1 DNS record from 1 zone", StatusBarType::success); }));
}

// Each bulk sheet names the zones it will change, not only their count; a selected zone not among
// the zones given is not listed (the run reports it as not found).
TEST_F(BulkSheetTest, BulkSheetsListTheZonesTheyWillChange)
{
    const Zone a = addZone("alpha.test");
    const Zone b = addZone("beta.test");
    const Zone c = addZone("gamma.test");
    // The ids are given as gamma, alpha and one unknown, while the expected names are alpha,
    // gamma. So the list does not follow the order of the selection, beta is left out as not
    // selected, and the unknown id has no line.
    const QStringList ids{c.id, a.id, "not-listed"};
    const QList<Zone> all{a, b, c};
    const QStringList expected{"alpha.test", "gamma.test"};
    BulkDNSUpdateView add(ids, all, {});
    BulkDNSUpdateRecordsView update(ids, all, {});
    BulkDNSDeleteView remove(ids, all, {});
    // The three sheets are of different classes, so the list names the base class outright; a bare
    // brace list of the three pointers would have no common type to deduce.
    for (const BulkDNSSheet *sheet : std::initializer_list<const BulkDNSSheet *>{&add, &update, &remove}) {
        EXPECT_EQ(sheet->listedZoneNames(), expected) << sheet->metaObject()->className();
        const auto *count = sheet->findChild<QLabel *>("selectedZonesCount");
        ASSERT_TRUE(count);
        // Two, although three ids were passed: the count agrees with the names listed above it.
        EXPECT_EQ(count->text(), "Selected Zones: 2");
    }
}

// Proxied is offered only for the types that can be proxied; a tick left from one of those is not sent
// for another type.
TEST_F(BulkSheetTest, AddSheetOffersProxiedOnlyForProxiableTypes)
{
    const Zone zone = addZone("one.test");
    BulkDNSUpdateView sheet({zone.id}, {zone}, {});
    // isVisible() is false for every child of a hidden window, so the sheet has to be shown before
    // the row can be checked.
    sheet.show();
    for (const QString &type : BulkDNSSheet::recordTypes()) {
        SCOPED_TRACE(type.toStdString());
        const bool proxiable = type == "A" || type == "AAAA" || type == "CNAME";
        // Proxied is ticked anew for each type, including those that cannot have it. For MX, for
        // example, the values go in with true, and the row must be hidden and the value read back
        // false.
        sheet.setFormValues({"www", type, "target.test", "1", true, "10", ""});
        EXPECT_EQ(sheet.proxiedRow()->isVisible(), proxiable);
        EXPECT_EQ(sheet.formValues().proxied, proxiable);
        // The data sent is checked apart from the form values. A missing key also reads as false
        // here, so leaving proxied out for the other types is as good as sending false.
        EXPECT_EQ(sheet.recordData().value("proxied").toBool(), proxiable);
    }
}

// The Content field's example follows the record type, in the sheet that adds records and the one that
// updates them.
TEST_F(BulkSheetTest, ContentPlaceholderFollowsTheType)
{
    const Zone zone = addZone("one.test");
    BulkDNSUpdateView add({zone.id}, {zone}, {});
    BulkDNSUpdateRecordsView update({zone.id}, {zone}, {});
    // The order matters: after SRV and CAA the table goes back to A and CNAME, which shows that
    // the general example returns and a special one does not stay behind.
    const struct
    {
        const char *type, *placeholder;
    } cases[] = {
        {"SRV", "5 5060 sip.example.com"},
        {"CAA", "0 issue \"letsencrypt.org\""},
        {"A", "192.0.2.1 or @"},
        {"CNAME", "192.0.2.1 or @"},
    };
    // The casts give both pointers the base type, so that one loop can drive the two sheets.
    for (BulkDNSSheet *sheet : {static_cast<BulkDNSSheet *>(&add), static_cast<BulkDNSSheet *>(&update)}) {
        auto *type = sheet->findChild<QComboBox *>(QStringLiteral("typePicker"));
        auto *content = sheet->findChild<QLineEdit *>(QStringLiteral("contentField"));
        ASSERT_TRUE(type && content);
        EXPECT_EQ(content->placeholderText(), "192.0.2.1 or @") << "A, the first type";
        for (const auto &c : cases) {
            SCOPED_TRACE(c.type);
            // For a picker that cannot be edited, setCurrentText selects the entry with this text;
            // the change of selection is what updates the placeholder, as it does when the user
            // picks a type.
            type->setCurrentText(QString::fromLatin1(c.type));
            EXPECT_EQ(content->placeholderText(), QString::fromUtf8(c.placeholder));
        }
    }
}

// A run goes on when its sheet is closed; what it did still reaches the user through the toast:
// the records changed and, for each zone that failed, the zone with its reason.
TEST_F(BulkSheetTest, RunWhoseSheetWasClosedStillSaysItsOutcome)
{
    struct Case
    {
        const char *name;
        bool withFailingZone;
    };
    // In the first case the only zone succeeds and the toast is the success message. In the second
    // another zone refuses its record, so the toast must carry the error summary and that zone's
    // reason.
    for (const Case &c : {Case{"all zones changed", false}, Case{"one zone refused", true}}) {
        SCOPED_TRACE(c.name);
        // Both cases run against one server, so faults left by the first are taken away before the
        // second sets its own.
        server.clearFaults();
        // The flag is written as a number, giving good-0.test and good-1.test, so the second case
        // does not find the zone of the first, which has a www record already.
        const Zone good = addZone(QStringLiteral("good-%1.test").arg(c.withFailingZone));
        QStringList ids{good.id};
        QList<Zone> zones{good};
        if (c.withFailingZone) {
            const Zone bad = addZone("refusing.test");
            // Only the creation of records in this one zone is refused. The reason text is what
            // the toast has to repeat beside the zone's name.
            server.injectFault("POST", "/zones/" + bad.id + "/dns_records",
                               Fault::error(400, 81057, "Record quota exceeded"));
            ids << bad.id;
            zones << bad;
        }
        // Holds the good zone's run open for 100 ms so that the sheet can be deleted while it
        // lasts.
        server.injectFault("GET", "/zones/" + good.id + "/dns_records", Fault::delay(100), 1);
        auto *sheet = new BulkDNSUpdateView(ids, zones, [] {});
        sheet->setCompletionDelay(10ms);
        sheet->setFormValues({"www", "A", "192.0.2.1", "300", false, "", ""});
        const auto model = sheet->viewModel();
        sheet->createDNSRecords();
        // Checked straight after the call, with no waiting: the run must be marked as loading at
        // once, otherwise the delete below would not happen during it.
        ASSERT_TRUE(model->isLoading());
        delete sheet; // closed during the run
        ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));

        if (c.withFailingZone) {
            ASSERT_TRUE(model->errorMessage());
            // Used only in the message of a failed check. The check itself asks for the summary at
            // the start and for the zone and its reason somewhere after it, so the exact layout
            // between them is left free.
            const QString said = *model->errorMessage() + "\n\nrefusing.test: Record quota exceeded";
            EXPECT_TRUE(waitUntil([&] {
                const QString shown = StatusBarService::shared().messageText();
                return shown.startsWith(*model->errorMessage()) && shown.contains("refusing.test") &&
                       shown.contains("Record quota exceeded") && StatusBarService::shared().type() == StatusBarType::error;
            })) << StatusBarService::shared().messageText().toStdString() << " / expected like " << said.toStdString();
        } else {
            ASSERT_TRUE(model->successMessage());
            EXPECT_TRUE(waitUntil([&] { return toastIs(*model->successMessage(), StatusBarType::success); }))
                << StatusBarService::shared().messageText().toStdString();
        }
        // Holds in both cases: a refusal in one zone does not keep the record from the other.
        EXPECT_EQ(server.records(good.id).size(), 1) << "the zone that answered was changed";
    }
}

TEST_F(BulkSheetTest, SheetsRefuseToStartWithoutTokenOrCriteria)
{
    const Zone zone = addZone("one.test");
    BulkDNSUpdateRecordsView update({zone.id}, {zone}, {});
    update.setFormValues({"", "A", "192.0.2.1", "1", false, "", ""});
    // The content is valid here and the search name is empty, so the message can only come from
    // the missing search name.
    update.updateDNSRecords();
    EXPECT_TRUE(waitUntil([&] { return toastIs("Search name is required to find records to update", StatusBarType::error); }));
    // Now the search name is there and the content is empty, which leads to the next refusal. Each
    // step mends the fault before it and makes a new one.
    update.setSearchName("www");
    update.setFormValues({"", "A", "", "1", false, "", ""});
    update.updateDNSRecords();
    EXPECT_TRUE(waitUntil([&] { return toastIs("Please provide content for the DNS record", StatusBarType::error); }));

    BulkDNSDeleteView remove({zone.id}, {zone}, {});
    EXPECT_TRUE(remove.footerButtons()->isPrimaryDisabled());
    // A delete without any criterion is not offered, but a single space enables the button: the
    // name is taken as typed and not trimmed before it is judged empty.
    remove.setRecordName(" ");
    EXPECT_FALSE(remove.footerButtons()->isPrimaryDisabled()); // spaces are a criterion

    // The token is removed only here, with a criterion already set, so the missing token is what
    // stops the delete.
    KeychainService::setCachedTokenForTesting(std::nullopt);
    remove.deleteDNSRecords();
    EXPECT_TRUE(waitUntil([&] { return toastIs("Failed to load API token", StatusBarType::error); }));
    EXPECT_FALSE(remove.viewModel()->isLoading());
    // Counts over the whole test: all three refusals came before anything was sent. Adding the
    // zone to the fake does not count as a request.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(BulkSheetTest, ExportWritesEveryRecordStraightToTheChosenFile)
{
    const Zone zone = addZone("big.test");
    server.addGeneratedRecords(zone.id, 250);
    QTemporaryDir dir;
    const QString path = dir.filePath("zones.json");
    {
        // The block closes the old file before the export replaces it. Its content is not valid
        // JSON, so the parsing further down would fail if the old text were still there.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older export the user agreed to replace");
    }
    int completed = 0;
    ExportZonesView sheet({zone.id}, {zone}, std::nullopt, [&] { ++completed; });
    sheet.setCompletionDelay(10ms);
    QString suggested;
    // Takes the place of the file dialog: it keeps the suggested name and answers at once with the
    // path. Handing done() nullopt would be the other possible answer.
    sheet.setSaveLocationChooser([&](QWidget *, const QString &name, std::function<void(std::optional<QString>)> done) {
        suggested = name;
        done(path);
    });
    sheet.exportToFile();
    ASSERT_TRUE(waitUntil([&] { return completed == 1; }));
    EXPECT_TRUE(suggested.startsWith("cloudflare-zones-export-"));
    // The suggestion has to be a bare file name, without a folder in it.
    EXPECT_FALSE(suggested.contains('/'));
    // The toast says where the file went.
    EXPECT_TRUE(toastIs("Zones exported to " + DisplayFormat::filePath(path), StatusBarType::success))
        << StatusBarService::shared().messageText().toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Reads the file back through the app's own parser, so the check covers both a well-formed
    // file and the full number of 250 records.
    const ZoneExportData data = ZoneExportData::fromFileBytes(file.readAll());
    ASSERT_EQ(data.zones.size(), 1);
    EXPECT_EQ(data.zones[0].name, "big.test");
    EXPECT_EQ(data.zones[0].dnsRecords.size(), 250);
    // The folder held one file before and must hold one now, under the same name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"zones.json"}); // no staging leftovers
}

TEST_F(BulkSheetTest, ExportFailuresAreShownAndNothingIsWritten)
{
    const Zone zone = addZone("one.test");
    // The read of the one real zone is refused once; the other selected id does not exist. So no
    // zone at all can be exported.
    server.injectFault("GET", "/zones/" + zone.id, Fault::error(403, 9109, "Unauthorized"), 1);
    bool asked = false;
    ExportZonesView sheet({zone.id, "not-listed"}, {zone}, std::nullopt, [] {});
    EXPECT_EQ(sheet.selectedZoneNames(), QStringList{"one.test"});
    // Only notes that it was called. The flag must still be false after the run, as the user is
    // not asked for a place when there is nothing to save.
    sheet.setSaveLocationChooser([&](QWidget *, const QString &, std::function<void(std::optional<QString>)>) { asked = true; });
    sheet.exportToFile();
    ASSERT_TRUE(waitUntil([&] { return !sheet.viewModel()->isExporting(); }));
    EXPECT_TRUE(sheet.viewModel()->errorMessage().has_value());
    EXPECT_FALSE(asked);

    // A destination that cannot be written: the toast names the failure.
    EXPECT_TRUE(ExportZonesView::writeExportFile(ZoneExportData{}, "/nonexistent-dir/x.json").has_value());
}

// A disk that fills during the save: the sheet stays open and says why, the old file stays as it was.
TEST_F(BulkSheetTest, ASaveThatDoesNotFitIsShownInTheSheetAndKeepsTheOldFile)
{
    const Zone zone = addZone("big.test");
    // Under the limit of 4096 bytes set below, 100 records have about 40 bytes each, too little
    // for the export.
    server.addGeneratedRecords(zone.id, 100);
    QTemporaryDir dir;
    const QString path = dir.filePath("zones.json");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older export");
    }
    int completed = 0;
    ExportZonesView sheet({zone.id}, {zone}, std::nullopt, [&] { ++completed; });
    sheet.setCompletionDelay(10ms);
    // Captured by reference, so that the same chooser serves both attempts: the first under the
    // limit, the second, after the flag is changed below, without it.
    bool tight = true;
    sheet.setSaveLocationChooser([&](QWidget *, const QString &, std::function<void(std::optional<QString>)> done) {
        if (!tight) {
            done(path);
            return;
        }
        // The limit ends with the lambda, so it covers only what done() does before it returns.
        // That is also why the second attempt and the checks of the files are free of it.
        FileSizeLimit limit(4096);
        // An ASSERT needs a function that returns void, which this lambda is; if it fails, done()
        // is not called and the wait below runs out.
        ASSERT_TRUE(limit.isSet());
        done(path);
    });
    sheet.exportToFile();
    // The sheet names the file without its folder and adds the system's own text for a write
    // beyond the size limit.
    const QString expected = QStringLiteral("Could not save \"zones.json\": File too large");
    ASSERT_TRUE(waitUntil([&] { return sheet.errorLine() == expected; })) << sheet.errorLine().toStdString();
    EXPECT_TRUE(waitUntil([&] { return toastIs(expected, StatusBarType::error); }));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The full old text is still there, so a failed save neither empties nor partly overwrites the
    // chosen file.
    EXPECT_EQ(old.readAll(), "an older export");
    // Nothing half-written stays beside it either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"zones.json"});
    waitUntil([] { return false; }, 50ms); // let any wrongly scheduled close happen
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(sheet.footerButtons()->isPrimaryDisabled()) << "the user may try again";

    // Again with room: the line goes and the export is saved.
    tight = false;
    sheet.exportToFile();
    // Checked without waiting: the old error has to go as the new attempt starts, not when it
    // ends.
    EXPECT_EQ(sheet.errorLine(), QString());
    ASSERT_TRUE(waitUntil([&] { return completed == 1; }));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(ZoneExportData::fromFileBytes(saved.readAll()).zones.size(), 1);
}

TEST_F(BulkSheetTest, ImportWithAFailedRecordReportsItAndStaysOpen)
{
    ZoneExportData data;
    data.exportDate = QDateTime::currentDateTimeUtc();
    ExportedZone zone;
    zone.id = "old";
    zone.name = "imported.test";
    zone.status = "active";
    zone.type = "full";
    // Three records with different ends: the first is good, the second has content that is no IPv4
    // address, the third is an MX with priority 10 and no proxied value. Hence 2 imported and 1
    // failed below.
    zone.dnsRecords = {{"www.imported.test", "A", "192.0.2.1", 1, true, std::nullopt, std::nullopt, std::nullopt},
                       {"bad.imported.test", "A", "not-an-address", 1, false, std::nullopt, std::nullopt, std::nullopt},
                       {"imported.test", "MX", "mail.imported.test", 1, std::nullopt, 10, std::nullopt, std::nullopt}};
    data.zones = {zone};
    QTemporaryDir dir;
    const QString path = dir.filePath("in.json");
    {
        // The block closes the file, so its whole content is on the disk before the sheet reads
        // it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data.toFileBytes());
    }

    int completed = 0;
    const QString account = server.addAccount(QStringLiteral("Main"), QStringLiteral("acc-import")).id;
    ImportZonesView sheet(account, [&] { ++completed; });
    sheet.setCompletionDelay(10ms);
    sheet.viewModel()->setPauseBeforeRecords(0ms);
    // Import is offered only once a file has been chosen.
    EXPECT_FALSE(sheet.importButton()->isEnabled());
    sheet.setSelectedFile(path);
    EXPECT_TRUE(sheet.importButton()->isEnabled());
    sheet.show();
    EXPECT_EQ(sheet.cancelButton()->text(), "Cancel");
    sheet.importZones();
    ASSERT_TRUE(waitUntil([&] { return sheet.viewModel()->importResult().has_value(); }));
    // The import has run: nothing is left to cancel, Done closes the sheet, and Import stays only for the failed
    // record.
    EXPECT_EQ(sheet.cancelButton()->text(), "Done");
    EXPECT_TRUE(sheet.importButton()->isEnabled());
    // A copy, so the checks below do not depend on what a later import does to the model's result.
    const ImportResult result = *sheet.viewModel()->importResult();
    ASSERT_EQ(result.results.size(), 1);
    EXPECT_EQ(result.results[0].importedRecords, 2);
    EXPECT_EQ(result.results[0].failedRecords, 1);
    // The summary, then the failed record under its zone.
    EXPECT_TRUE(waitUntil([&] {
        // Only the start is compared: after the name and type of the failed record comes the
        // reason the server gave, whose wording is not fixed here.
        return StatusBarService::shared().type() == StatusBarType::error
            && StatusBarService::shared().messageText().startsWith(
                   "Imported 1 zone with 2 DNS records, 1 DNS record failed\n\nimported.test: Failed to import bad.imported.test (A): ");
    })) << StatusBarService::shared().messageText().toStdString();
    // The results header tells of the failed record in the warning colour, not a green full success.
    const QColor warning = DesignSystem::color(DesignSystem::Color::orange);
    auto *zones = sheet.findChild<QLabel *>("importZonesSummary");
    auto *records = sheet.findChild<QLabel *>("importRecordsSummary");
    ASSERT_TRUE(zones && records);
    EXPECT_EQ(records->text(), "2 imported, 1 failed");
    // Reads the colour the label paints its text with. The zone itself succeeded, yet its line is
    // in the warning colour too, because one of its records failed.
    EXPECT_EQ(zones->palette().color(zones->foregroundRole()), warning);
    EXPECT_EQ(records->palette().color(records->foregroundRole()), warning);
    waitUntil([] { return false; }, 50ms); // let any wrongly scheduled close happen
    EXPECT_EQ(completed, 0);
    EXPECT_TRUE(sheet.isVisible());

    // An unreadable file: the toast, and the earlier results stay.
    {
        // Opening for writing empties the file, so the path the sheet already holds now leads to
        // broken content. No new choice of file is needed before the second import.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
    }
    sheet.importZones();
    EXPECT_TRUE(waitUntil([] { return StatusBarService::shared().messageText().startsWith("Failed to read file: "); }));
    // The result is still the one of the first run: a file that cannot be read does not clear it.
    EXPECT_TRUE(sheet.viewModel()->importResult().has_value());
}

// Records left "may or may not" and none failed: the toast has the sheet's orange, not an error's red, and
// the sheet's headline wraps whole under a whole caption.
TEST_F(BulkSheetTest, AnImportWithARecordLeftMayOrMayNotIsToldInTheSheetsColour)
{
    ZoneExportData data;
    data.exportDate = QDateTime::currentDateTimeUtc();
    ExportedZone zone;
    zone.id = "old";
    zone.name = "unknown.test";
    zone.status = "active";
    zone.type = "full";
    // All three records are valid, so whichever of them loses its answer, the other two are
    // imported and the totals below are the same.
    zone.dnsRecords = {{"a.unknown.test", "A", "192.0.2.1", 1, false, std::nullopt, std::nullopt, std::nullopt},
                       {"b.unknown.test", "A", "192.0.2.2", 1, false, std::nullopt, std::nullopt, std::nullopt},
                       {"c.unknown.test", "A", "192.0.2.3", 1, false, std::nullopt, std::nullopt, std::nullopt}};
    data.zones = {zone};
    // One record's connection closes before any answer; the read after it cannot tell yet.
    server.injectFault("POST", QRegularExpression(".*/dns_records$"), Fault::dropped(), 1);
    const auto sheet = importedThroughTheSheet(data);
    ASSERT_TRUE(sheet);
    // This has to be an ASSERT, since the next line reads the first element.
    ASSERT_EQ(sheet->viewModel()->importResult()->results.size(), 1);
    ASSERT_EQ(sheet->viewModel()->importResult()->results[0].unknownRecords, 1);
    EXPECT_TRUE(waitUntil([&] {
        // A warning, not an error: the run has no failed record, only one whose fate is unknown.
        return StatusBarService::shared().type() == StatusBarType::warning
            && StatusBarService::shared().messageText().startsWith(
                   "Imported 1 zone with 2 DNS records, 1 DNS record may or may not have been made\n\nunknown.test: ");
    })) << StatusBarService::shared().messageText().toStdString() << " " << int(StatusBarService::shared().type());

    auto *records = sheet->findChild<QLabel *>("importRecordsSummary");
    ASSERT_TRUE(records);
    EXPECT_EQ(records->text(), "2 imported, 1 may or may not have been made");
    EXPECT_EQ(records->palette().color(records->foregroundRole()), DesignSystem::color(DesignSystem::Color::orange));
    // The height for a width means something only when the label has been given its real width, so
    // the layout is awaited first.
    ASSERT_TRUE(waitUntil([&] { return records->isVisible() && records->width() > 0; }));
    // Lets layout events that are still queued take effect before the sizes are read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(records->wordWrap());
    // A wrapped label needs more height the narrower it is. If it has less than heightForWidth()
    // asks for, its last line is cut.
    EXPECT_GE(records->height(), records->heightForWidth(records->width())) << "the headline is cut";
    // Two levels up is the panel around the headline. mapTo() needs an ancestor as its target, so
    // a change in the nesting of these widgets has to be followed here.
    QWidget *panel = records->parentWidget()->parentWidget();
    EXPECT_TRUE(panel->rect().contains(QRect(records->mapTo(panel, QPoint()), records->size())));
    // The caption is looked for by its text among all labels, so if the text were changed this
    // loop would check nothing.
    for (QLabel *caption : sheet->findChildren<QLabel *>()) {
        if (caption->text() == "DNS Records") {
            EXPECT_GE(caption->width(), caption->sizeHint().width()) << "the caption is cut";
        }
    }
}

TEST(HiddenCharacters, ControlAndDirectionCharactersAreFoundAndWrittenOut)
{
    // Each row gives a text, whether it has hidden characters, and how it is shown. Letters of
    // other scripts stay as they are, Hebrew and an emoji included; control, direction and
    // zero-width characters become their code, so U+202E between \"exa\" and \"lpmaxe\" reads
    // exa<U+202E>lpmaxe. The lone surrogate is put together from a QChar because a string literal
    // cannot name one.
    const struct
    {
        QString text;
        bool hidden;
        QString shown;
    } cases[] = {
        {QStringLiteral("example.com"), false, QStringLiteral("example.com")},
        {QStringLiteral("bücher.de"), false, QStringLiteral("bücher.de")},
        {QStringLiteral("מבחן.example"), false, QStringLiteral("מבחן.example")},
        {QStringLiteral("\U0001F600.example"), false, QStringLiteral("\U0001F600.example")},
        {QStringLiteral("exa\u202Elpmaxe.com"), true, QStringLiteral("exa<U+202E>lpmaxe.com")},
        {QStringLiteral("a\u2066b\u2069\u200F.com"), true, QStringLiteral("a<U+2066>b<U+2069><U+200F>.com")},
        {QStringLiteral("bell\u0007\n.com"), true, QStringLiteral("bell<U+0007><U+000A>.com")},
        {QStringLiteral("zero\u200Bwidth\u2028.com"), true, QStringLiteral("zero<U+200B>width<U+2028>.com")},
        {QStringLiteral("c1\u0085.com"), true, QStringLiteral("c1<U+0085>.com")},
        {QStringLiteral("lone") + QChar(0xD800) + QStringLiteral(".com"), true, QStringLiteral("lone<U+D800>.com")},
    };
    for (const auto &c : cases) {
        // The written-out form is used for the message, so a failing row can be told apart in the
        // log.
        EXPECT_EQ(hasHiddenCharacters(c.text), c.hidden) << c.shown.toStdString();
        EXPECT_EQ(shownName(c.text), c.shown);
    }
}

// A zone name that would read as another is refused on its own; the other zones are imported as usual.
TEST_F(BulkSheetTest, AZoneNameWithControlOrDirectionCharactersIsRefusedAndShownWrittenOut)
{
    ZoneExportData data;
    data.exportDate = QDateTime::currentDateTimeUtc();
    // The two bad names stand between two good ones, which shows that a refusal neither stops the
    // import nor touches the zones before and after it. One has a direction character, the other a
    // control character.
    const QStringList names{QStringLiteral("first.test"), QStringLiteral("exa\u202Etset.elpmaxe"),
                            QStringLiteral("bell\u0007.test"), QStringLiteral("last.test")};
    for (const QString &name : names) {
        ExportedZone zone;
        zone.id = "old-" + name;
        zone.name = name;
        zone.status = "active";
        zone.type = "full";
        zone.dnsRecords = {{"www." + name, "A", "192.0.2.1", 1, false, std::nullopt, std::nullopt, std::nullopt}};
        data.zones.append(zone);
    }
    std::unique_ptr<ImportZonesView> imported = importedThroughTheSheet(data);
    ASSERT_TRUE(imported);
    ImportZonesView &sheet = *imported;
    const QList<ZoneImportResult> results = sheet.viewModel()->importResult()->results;
    // The loop below reads four elements, so a different size has to end the test here. The
    // results are expected in the order of the file.
    ASSERT_EQ(results.size(), 4);
    const QString refusal = QStringLiteral("Not imported: the zone name contains control or text-direction characters "
                                           "(shown here as <U+…>).");
    const struct
    {
        QString shown;
        bool imported;
    } expected[] = {{"first.test", true}, {"exa<U+202E>tset.elpmaxe", false}, {"bell<U+0007>.test", false}, {"last.test", true}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].zoneName, expected[i].shown);
        EXPECT_EQ(results[i].success, expected[i].imported);
        // A refused zone was never made, so it has no id.
        EXPECT_EQ(results[i].zoneId.has_value(), expected[i].imported);
        EXPECT_EQ(results[i].importedRecords, expected[i].imported ? 1 : 0);
        EXPECT_EQ(results[i].failedRecords, 0);
        // The record of a refused zone counts as untried, not as failed: nothing was sent for it.
        // For a good zone the one record counts as imported instead.
        EXPECT_EQ(results[i].untriedRecords, expected[i].imported ? 0 : 1);
        if (!expected[i].imported) {
            EXPECT_EQ(results[i].errors, refusal);
        }
    }
    QStringList made;
    for (const auto &zone : server.zones())
        made << zone.name;
    // Sorted, because only which zones exist matters here and not the order in which the server
    // keeps them.
    made.sort();
    EXPECT_EQ(made, (QStringList{"first.test", "last.test"})) << "a refused name is never sent";

    // The results list the names written out, never reordered.
    auto *list = sheet.findChild<OutcomeListView *>(QStringLiteral("importResultsList"));
    ASSERT_TRUE(list);
    // A good zone's line tells its number of records, a refused one's gives the reason, each after
    // the name. The names are in their written-out form here as in the results.
    EXPECT_EQ(list->wholeLines(), (QStringList{"first.test: 1 record imported", "exa<U+202E>tset.elpmaxe: " + refusal,
                                               "bell<U+0007>.test: " + refusal, "last.test: 1 record imported"}));
}

// A record name that would read as another is refused as a zone name is: the zone and its other records are
// imported, and the failure names the record written out.
TEST_F(BulkSheetTest, ARecordNameWithControlOrDirectionCharactersIsRefusedAndShownWrittenOut)
{
    ZoneExportData data;
    data.exportDate = QDateTime::currentDateTimeUtc();
    ExportedZone zone;
    zone.id = "old-zone";
    zone.name = "records.test";
    zone.status = "active";
    zone.type = "full";
    const struct
    {
        QString name;
        // Each name has one character of a different code: a direction override, a direction mark,
        // a control character and a zero-width joiner.
        QString shown;
    } hidden[] = {{QStringLiteral("rec\u202Eevil.records.test"), QStringLiteral("rec<U+202E>evil.records.test")},
                  {QStringLiteral("rec\u200Fmark.records.test"), QStringLiteral("rec<U+200F>mark.records.test")},
                  {QStringLiteral("rec\u0007bell.records.test"), QStringLiteral("rec<U+0007>bell.records.test")},
                  {QStringLiteral("rec\u200Djoin.records.test"), QStringLiteral("rec<U+200D>join.records.test")}};
    // One ordinary record goes first, so the zone ends with 1 imported and 4 failed out of 5.
    zone.dnsRecords = {{"www.records.test", "A", "192.0.2.1", 1, false, std::nullopt, std::nullopt, std::nullopt}};
    for (const auto &record : hidden)
        zone.dnsRecords.append({record.name, "A", "192.0.2.2", 1, false, std::nullopt, std::nullopt, std::nullopt});
    data.zones.append(zone);
    std::unique_ptr<ImportZonesView> imported = importedThroughTheSheet(data);
    ASSERT_TRUE(imported);
    ImportZonesView &sheet = *imported;
    const QList<ZoneImportResult> results = sheet.viewModel()->importResult()->results;
    ASSERT_EQ(results.size(), 1);
    // Bad record names do not make the zone itself fail, unlike a bad zone name, for which the
    // zone is not made.
    EXPECT_TRUE(results[0].success);
    EXPECT_EQ(results[0].importedRecords, 1);
    EXPECT_EQ(results[0].failedRecords, 4);
    QStringList lines;
    // Builds the expected text from the same table: one line for each refused record, in the order
    // of the file, joined by line breaks.
    for (const auto &record : hidden)
        lines << QStringLiteral("Failed to import %1 (A): the name contains control or text-direction characters "
                                "(shown here as <U+…>).")
                     .arg(record.shown);
    EXPECT_EQ(results[0].errors, lines.join('\n'));
    // Checked before the id is dereferenced to ask the server for the zone's records.
    ASSERT_TRUE(results[0].zoneId);
    QStringList sent;
    for (const auto &record : server.records(*results[0].zoneId))
        sent << record.name;
    EXPECT_EQ(sent, QStringList{"www.records.test"}) << "a refused name is never sent";
}

TEST_F(BulkSheetTest, FullySuccessfulImportClosesAfterOnComplete)
{
    // The export has a date and no zones. An import of it has nothing that can fail, so it counts
    // as a full success, and it needs no account.
    ZoneExportData data;
    data.exportDate = QDateTime::currentDateTimeUtc();
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.json");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data.toFileBytes());
    }
    int completed = 0;
    ImportZonesView sheet(std::nullopt, [&] { ++completed; });
    sheet.setCompletionDelay(10ms);
    sheet.setSelectedFile(path);
    sheet.show();
    sheet.importZones();
    ASSERT_TRUE(waitUntil([&] { return sheet.viewModel()->importResult().has_value(); }));
    // Made whole: while the sheet lingers on its results, nothing offers to import the file again.
    EXPECT_FALSE(sheet.importButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return completed == 1; }));
    // The success toast gives the counts even when both are zero.
    EXPECT_TRUE(waitUntil([&] { return toastIs("Imported 0 zones with 0 DNS records", StatusBarType::success); }));
    EXPECT_TRUE(waitUntil([&] { return !sheet.isVisible(); }));
}

// An export file of eight zones named <prefix>N.test, each with one record the API refuses: an import of
// it gives eight result cards.
static bool writeZonesWithFailingRecords(const QString &path, const QString &prefix)
{
    // The prefix keeps the zone names of the two callers apart: \"z\" gives z0.test to z7.test.
    // Returns false when the file cannot be opened or not all bytes are taken; the file is closed
    // as the function returns.
    ZoneExportData data;
    data.exportDate = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 8; ++i) {
        ExportedZone zone;
        zone.id = QStringLiteral("old%1").arg(i);
        zone.name = QStringLiteral("%1%2.test").arg(prefix).arg(i);
        zone.status = "active";
        zone.type = "full";
        zone.dnsRecords = {{QStringLiteral("www.%1%2.test").arg(prefix).arg(i), "A", "not-an-address", 1, false, std::nullopt, std::nullopt, std::nullopt}};
        data.zones.append(zone);
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data.toFileBytes()) == data.toFileBytes().size();
}

// Many results: the import sheet grows with them (not a fixed strip showing one card at a time), upward, so
// that Import stays under the pointer that pressed it (a second, deliberate press lands on it, not on the
// results); it stays within its window and can be resized by the user.
TEST_F(BulkSheetTest, ImportResultsGrowTheSheetUpwardKeepingItsButtons)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("many.json");
    ASSERT_TRUE(writeZonesWithFailingRecords(path, "z"));
    QWidget window;
    // The window takes all the room the screen has, so the sheet can grow without being stopped by
    // its edge.
    window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString account = server.addAccount(QStringLiteral("Main"), QStringLiteral("acc-many")).id;
    auto *sheet = new ImportZonesView(account, [] {}, &window);
    // With this attribute close() deletes the sheet, so the test must not touch it after the last
    // line. If an ASSERT ends the test earlier, the window deletes it as its parent.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->viewModel()->setPauseBeforeRecords(0ms);
    sheet->setSelectedFile(path);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_LT(sheet->minimumWidth(), sheet->maximumWidth()) << "the sheet can be resized";
    EXPECT_LT(sheet->minimumHeight(), sheet->maximumHeight());
    QAbstractButton *import = nullptr;
    // The button is found by its visible text among all buttons of the sheet.
    for (QAbstractButton *button : sheet->findChildren<QAbstractButton *>())
        if (button->text() == QLatin1String("Import"))
            import = button;
    ASSERT_TRUE(import);
    waitUntil([] { return false; }, 50ms); // the file's row has settled
    // Measured after the file was chosen, since the row for the file changes the height too.
    // Growth is then due to the results alone.
    const int before = sheet->height();
    // Kept in screen coordinates: the sheet itself moves as it grows upward, so a position inside
    // it would tell nothing about the pointer.
    const QPoint pressed = import->mapToGlobal(import->rect().center());

    sheet->importZones();
    // Eight zones with a record each take more requests than the other imports here, so the wait
    // may last longer than usual.
    ASSERT_TRUE(waitUntil([&] { return sheet->viewModel()->importResult().has_value(); }, 30s));
    // A growth of more than 150 is asked for, well above what a small shift in layout would give.
    EXPECT_TRUE(waitUntil([&] { return sheet->height() > before + 150; })) << before << " -> " << sheet->height();
    waitUntil([] { return false; }, 50ms); // any later growth
    EXPECT_EQ(import->mapToGlobal(import->rect().center()), pressed) << "Import moved from under the pointer";
    EXPECT_TRUE(window.geometry().contains(sheet->frameGeometry()));
    // Makes the sheet wider and lower, as a user dragging its edge would. The new width shows that
    // it had the standard width before and that the resize is not undone.
    sheet->resize(sheet->width() + 100, sheet->height() - 100);
    EXPECT_EQ(sheet->width(), ModalContainer::width + 100);
    sheet->close();
}

// In the smallest window the import sheet stays inside it: before the results, with the chosen file's row
// shown whole, and after them, its body scrolling and its buttons in the window.
TEST_F(BulkSheetTest, ImportSheetStaysInsideASmallWindow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("small.json");
    ASSERT_TRUE(writeZonesWithFailingRecords(path, "small"));
    QWidget window;
    // Small enough that eight result cards do not fit, yet the form with its file row has to.
    window.resize(1000, 640);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString account = server.addAccount(QStringLiteral("Main"), QStringLiteral("acc-small")).id;
    auto *sheet = new ImportZonesView(account, [] {}, &window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->viewModel()->setPauseBeforeRecords(0ms);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    // Both lambdas measure at the moment they are called, so they serve before the import as well
    // as after it.
    const auto inside = [&] { return window.geometry().contains(sheet->frameGeometry()); };
    // A scroll bar has a maximum above 0 only when the content is taller than the area that shows
    // it.
    const auto scrolls = [&] { return sheet->container()->scrollArea()->verticalScrollBar()->maximum() > 0; };

    // Here the file is chosen after the sheet is shown, so the row appears in an open sheet, which
    // has to make room for it without scrolling.
    sheet->setSelectedFile(path);
    auto *fileName = sheet->findChild<QWidget *>(QStringLiteral("importFileName"));
    ASSERT_TRUE(fileName);
    EXPECT_TRUE(waitUntil([&] { return fileName->isVisible() && !scrolls(); }))
        << "the file's row is cut: the sheet is " << sheet->height() << " high";
    EXPECT_TRUE(inside());

    sheet->importZones();
    ASSERT_TRUE(waitUntil([&] { return sheet->viewModel()->importResult().has_value(); }, 30s));
    // The opposite of the check before the import: now the body must scroll, as the results are
    // more than the window can hold.
    EXPECT_TRUE(waitUntil([&] { return scrolls(); })) << "the results fill the room the window gives";
    waitUntil([] { return false; }, 50ms); // any later growth
    EXPECT_TRUE(inside()) << sheet->frameGeometry().height() << " in " << window.geometry().height();
    QWidget *footer = sheet->container()->footer();
    // The footer's corner is turned into screen coordinates, the ones geometry() uses for a
    // top-level window. This shows that the buttons are not pushed out by the results.
    EXPECT_TRUE(window.geometry().contains(QRect(footer->mapToGlobal(QPoint(0, 0)), footer->size())));
    sheet->close();
}

// The zones' creations made with their answers lost, and no read able to tell: the summary counts them as "may
// or may not", apart from the failed, in the warning colour; "Import failed" is kept for a run that made nothing.
TEST_F(BulkSheetTest, AnImportWhoseZoneAnswersWereLostIsNotSummedUpAsFailed)
{
    ZoneExportData data;
    data.exportDate = QDateTime::currentDateTimeUtc();
    for (const QString &name : {QStringLiteral("lost-a.test"), QStringLiteral("lost-b.test")}) {
        ExportedZone zone;
        zone.id = "old-" + name;
        zone.name = name;
        zone.status = "active";
        zone.type = "full";
        zone.dnsRecords = {{"www." + name, "A", "192.0.2.1", 1, false, std::nullopt, std::nullopt, std::nullopt}};
        data.zones.append(zone);
    }
    // The list of zones answers with an error page each time, so the import cannot look up whether
    // a zone was made. Together with the next fault this leaves both zones in doubt.
    server.injectFault("GET", "/zones", Fault::html(500), -1);
    // The server makes the zone and then drops the connection. That differs from a refusal, where
    // nothing would have been made, and the client cannot tell the two apart by itself.
    server.injectFault("POST", "/zones", Fault::carriedOutThenDropped(), -1);
    std::unique_ptr<ImportZonesView> imported = importedThroughTheSheet(data);
    ASSERT_TRUE(imported);
    ImportZonesView &sheet = *imported;
    const ImportResult result = *sheet.viewModel()->importResult();
    EXPECT_EQ(result.unknownZones(), 2);
    EXPECT_EQ(result.failedZones(), 0);
    // The server's own list is read directly, past the faults, and shows that calling the zones
    // failed would have been wrong.
    EXPECT_EQ(server.zones().size(), 2) << "both were made";
    EXPECT_TRUE(waitUntil([&] {
        // The sentence counts 0 of 2 as imported and puts the 2 in doubt apart, with the type of a
        // warning.
        return StatusBarService::shared().type() == StatusBarType::warning
            && StatusBarService::shared().messageText().startsWith("Imported 0/2 zones. 2 may or may not have been made\n\n");
    })) << StatusBarService::shared().messageText().toStdString();
    auto *zones = sheet.findChild<QLabel *>("importZonesSummary");
    auto *records = sheet.findChild<QLabel *>("importRecordsSummary");
    ASSERT_TRUE(zones && records);
    EXPECT_EQ(zones->text(), "0/2 successful, 2 may or may not have been made");
    // No record was imported, as neither zone was confirmed to exist.
    EXPECT_EQ(records->text(), "0 imported");
    EXPECT_EQ(zones->palette().color(zones->foregroundRole()), DesignSystem::color(DesignSystem::Color::orange));
}
