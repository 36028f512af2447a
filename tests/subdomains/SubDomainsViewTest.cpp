// The Sub Domain screen against the fake API: states, paging, the edit form's history entry, deletes.
#include "networking/CloudflareAPIClient.h"
#include "networking/RequestBudget.h"
#include "services/DNSHistoryService.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "support/ScaledClock.h"
#include "views/sites/ZoneMultiSelectView.h"
#include "views/subdomains/AddSubdomainView.h"
#include "views/subdomains/SubDomainsView.h"
#include "views/subdomains/SubdomainListModel.h"
#include "views/subdomains/SubdomainRowView.h"
#include "views/zone/DNSEditView.h"
#include "views/components/ElidedName.h"
#include "views/components/FormField.h"
#include "views/components/ModalFooterButtons.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

using Fault = FakeCloudflareServer::Fault;
// Used both for the keychain's cached token and as the default token of show(), so the two agree.
const QString token = QStringLiteral("view-token");

class SubDomainsViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(fake.baseURL());
        // Puts the token into the keychain's cache for the test. TearDown() sets it back to
        // nothing, because the cache is shared by later tests.
        KeychainService::setCachedTokenForTesting(token);
        // The history is shared as well, and tests below wait for exactly one entry, so it has to
        // start empty.
        DNSHistoryService::shared().clearHistory();
        account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-1")).id;
    }
    void TearDown() override { KeychainService::setCachedTokenForTesting(std::nullopt); }

    // Opens the screen and waits for the zones to be read. The gathering may still be running on
    // return, since rows can show before it ends, so tests wait again for the state they need.
    // Passing nullopt opens the screen without a token.
    std::unique_ptr<SubDomainsView> show(std::optional<QString> withToken = token)
    {
        auto view = std::make_unique<SubDomainsView>(withToken, account);
        view->resize(900, 700);
        view->show();
        // Both conditions count: the page must have left its loading state and the zones request
        // must be over. The result is not asserted, so a timeout shows up in the caller's first
        // check.
        waitUntil([&] { return view->contentState() != SubDomainsView::ContentState::loading && !view->viewModel()->isLoading(); });
        return view;
    }

    FakeCloudflareServer fake;
    QString account;
};

} // namespace

TEST_F(SubDomainsViewTest, StatesWithoutZonesAndWithoutSubdomains)
{
    // No token: nothing is sent and the no-zones page shows.
    auto view = show(std::nullopt);
    EXPECT_EQ(view->contentState(), SubDomainsView::ContentState::noZones);
    EXPECT_EQ(view->noZonesMessage(), "Add or select zones in Sites/Zones first.");
    // Both zone pages and listings would be counted here, so 0 shows that the missing token stops
    // the screen before its first request.
    EXPECT_EQ(fake.requestCount(), 0);

    // An account without zones: the no-zones page, and nothing failed.
    view = show();
    // The same page as without a token, but reached by a request that succeeded with no zones; the
    // empty error text below tells it from a failed read.
    EXPECT_EQ(view->contentState(), SubDomainsView::ContentState::noZones);
    EXPECT_TRUE(view->zonesReadError().isEmpty());

    // Zones without subdomains: the empty page; one unreadable zone is said above it.
    const QString a = fake.addZone(QStringLiteral("a.example"), account).id;
    fake.addZone(QStringLiteral("b.example"), account);
    // Neither zone gets a CNAME, so there is nothing to list, and the page depends on how the one
    // failed zone is treated.
    fake.addRecord(a, QStringLiteral("A"), QStringLiteral("www"), QStringLiteral("192.0.2.1"));
    fake.injectFault("GET", QStringLiteral("/zones/%1/dns_records").arg(a), Fault::error(500, 1000, "Internal error"), -1);
    view = show();
    ASSERT_TRUE(waitUntil([&] { return view->contentState() == SubDomainsView::ContentState::empty; }));
    // b was read and had nothing to show, so the text names a alone and uses the singular.
    EXPECT_EQ(view->failedZonesText(), "1 zone could not be read: a.example");

    // "Try Again" reads that zone again; now it answers.
    fake.clearFaults();
    ASSERT_FALSE(view->retryFailedButton()->isHidden());
    const int before = fake.requestCount();
    view->retryFailedButton()->click();
    ASSERT_TRUE(waitUntil([&] { return view->failedZonesText().isEmpty() && !view->viewModel()->isLoadingSubdomains(); }));
    // One more request and it is for zone a: b was read already and is left as it is.
    EXPECT_EQ(fake.requestCount(), before + 1);
    EXPECT_EQ(fake.lastRequest().segments.value(1), a);
}

// A zones read that failed is told as failed, never as an account without zones, and "Try Again" reads
// the zones again.
TEST_F(SubDomainsViewTest, AFailedZonesReadShowsItsErrorAndTryAgainReadsAgain)
{
    const QString a = fake.addZone(QStringLiteral("a.example"), account).id;
    fake.addRecord(a, QStringLiteral("CNAME"), QStringLiteral("www"), QStringLiteral("a.example"));
    // The two faults differ in where the text comes from: a JSON refusal carries the API's
    // message, while an HTML page has none and is told by its status.
    const struct
    {
        const char *what;
        Fault fault;
        QString shown;
    } cases[] = {
        {"the API's refusal", Fault::error(403, 9109, "Unauthorized to access requested resource"),
         QStringLiteral("Unauthorized to access requested resource")},
        {"an HTML page", Fault::html(500), QStringLiteral("HTTP error: 500")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fake.clearFaults();
        // A count of 1 uses the fault up on the first zones read, so the one started by "Try
        // Again" gets a normal answer.
        fake.injectFault("GET", QStringLiteral("/zones"), c.fault, 1);
        auto view = show();
        ASSERT_TRUE(waitUntil([&] { return view->contentState() == SubDomainsView::ContentState::zonesFailed; }));
        EXPECT_EQ(view->zonesReadError(), c.shown);
        QAbstractButton *tryAgain = view->zonesTryAgainButton();
        ASSERT_TRUE(tryAgain);
        EXPECT_TRUE(tryAgain->isVisible());

        // The server and its log are kept from row to row, so the check compares with the count so
        // far. The path matches /zones itself and leaves out the record listings below it.
        const int before = int(fake.requests("GET", QStringLiteral("/zones")).size());
        QTest::mouseClick(tryAgain, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return view->contentState() == SubDomainsView::ContentState::list; }));
        EXPECT_EQ(fake.requests("GET", QStringLiteral("/zones")).size(), before + 1);
        EXPECT_TRUE(view->zonesReadError().isEmpty());
        // Reading the zones again is followed by a gathering without a further click, which is
        // what brings the row in.
        EXPECT_EQ(view->listModel()->rowCount(), 1);
    }
}

// Follows 25 entries through the pager and the search. Both work on entries already loaded, so the
// texts are checked straight after a click or an input, without a wait.
TEST_F(SubDomainsViewTest, PagingSearchAndTexts)
{
    const QString a = fake.addZone(QStringLiteral("a.example"), account).id;
    for (int i = 0; i < 25; ++i)
        fake.addRecord(a, QStringLiteral("CNAME"), QStringLiteral("h%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("a.example"));
    auto view = show();
    ASSERT_TRUE(waitUntil([&] { return view->contentState() == SubDomainsView::ContentState::list; }));
    // With 10 rows a page, 25 entries make 10, 10 and 5, so three pages.
    EXPECT_EQ(view->toolbarText(), "Showing 10 of 25 subdomains");
    EXPECT_EQ(view->pageText(), "Page 1 of 3");
    EXPECT_FALSE(view->previousButton()->isEnabled());
    view->nextButton()->click();
    view->nextButton()->click();
    EXPECT_EQ(view->toolbarText(), "Showing 5 of 25 subdomains");
    EXPECT_EQ(view->pageText(), "Page 3 of 3");
    // Page 3 begins after two full pages: 2 * 10 + 1 = 21, and the 5 remaining rows end at 25.
    EXPECT_EQ(view->rangeText(), "Showing 21-25 of 25");
    EXPECT_FALSE(view->nextButton()->isEnabled());
    EXPECT_EQ(view->listModel()->rowCount(), 5);

    // A search moves to page 1; one that matches nothing hides the pager and the picker.
    view->searchField()->setText(QStringLiteral("  H1 "));
    // The search is trimmed and ignores case, so "  H1 " finds h10 to h19. Ten matches fill
    // exactly one page, which is why the page buttons go.
    EXPECT_EQ(view->paging().currentPage, 1);
    EXPECT_EQ(view->toolbarText(), "Showing 10 of 10 subdomains");
    EXPECT_FALSE(view->arePageButtonsShown());
    view->searchField()->setText(QStringLiteral("nothing"));
    EXPECT_EQ(view->toolbarText(), "Showing 0 of 0 subdomains");
    EXPECT_FALSE(view->isPagerTextShown());
    // Finding nothing is not the same as having nothing: the empty page is for accounts without
    // subdomains, and a search leaves the list in place.
    EXPECT_EQ(view->contentState(), SubDomainsView::ContentState::list);
}

TEST_F(SubDomainsViewTest, AnEditWritesOneHistoryEntryAndKeepsThePage)
{
    const QString a = fake.addZone(QStringLiteral("a.example"), account).id;
    for (int i = 0; i < 25; ++i)
        fake.addRecord(a, QStringLiteral("CNAME"), QStringLiteral("h%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("a.example"));
    auto view = show();
    ASSERT_TRUE(waitUntil([&] { return view->contentState() == SubDomainsView::ContentState::list; }));
    view->nextButton()->click();
    view->nextButton()->click();
    // A copy taken before the edit. Its name and id are compared with the history entry after the
    // list has been read again.
    const SubdomainEntry entry = view->listModel()->entryAt(0);
    view->editEntry(entry);
    DNSEditView *sheet = view->editSheet();
    ASSERT_TRUE(sheet);
    // Takes out the pause between the saved record and what follows it, so that the test does not
    // sit through it.
    sheet->setFollowUpDelay(std::chrono::milliseconds(0));
    sheet->contentField()->setValue(QStringLiteral("elsewhere.example"));
    sheet->saveRecord();
    ASSERT_TRUE(waitUntil([&] { return DNSHistoryService::shared().entries().size() == 1; }));
    // The history entry can exist before the list has been read again and the sheet has gone, and
    // the checks below need all three.
    ASSERT_TRUE(waitUntil([&] { return !view->viewModel()->isLoadingSubdomains() && view->editSheet() == nullptr; }));
    const DNSHistoryEntry &h = DNSHistoryService::shared().entries().first();
    EXPECT_EQ(h.comment, QStringLiteral("Subdomain edited"));
    EXPECT_EQ(h.action, DNSHistoryAction::edited);
    EXPECT_EQ(h.recordName, entry.record.name);
    EXPECT_EQ(h.recordType, "CNAME");
    EXPECT_EQ(h.oldValue, QStringLiteral("a.example"));
    EXPECT_EQ(h.newValue, QStringLiteral("elsewhere.example"));
    EXPECT_EQ(h.recordId, entry.record.id);
    EXPECT_EQ(h.zoneName, "a.example");
    // A single edit belongs to no batch, so the entry carries no batch id.
    EXPECT_FALSE(h.batchId.has_value());
    EXPECT_EQ(view->paging().currentPage, 3); // same ids, same order
    // The new content appears in the listing on the same page and row, so the reload took place
    // without moving the user.
    EXPECT_EQ(view->listModel()->entryAt(0).record.content, "elsewhere.example");
}

TEST_F(SubDomainsViewTest, AnEditSavedAfterTheScreenWasLeftStillWritesHistory)
{
    const QString a = fake.addZone(QStringLiteral("a.example"), account).id;
    fake.addRecord(a, QStringLiteral("CNAME"), QStringLiteral("www"), QStringLiteral("a.example"));
    auto view = show();
    ASSERT_TRUE(waitUntil([&] { return view->contentState() == SubDomainsView::ContentState::list; }));
    view->editEntry(view->listModel()->entryAt(0));
    // A QPointer becomes null when its object is destroyed, so it does not keep a stale address
    // once the view is gone.
    QPointer<DNSEditView> sheet = view->editSheet();
    // Long enough for the view to be destroyed between the answer to the save and the step that
    // follows it.
    sheet->setFollowUpDelay(std::chrono::milliseconds(200));
    sheet->contentField()->setValue(QStringLiteral("b.example"));
    sheet->saveRecord();
    // A status other than 0 means that the request has been answered. Leaving earlier would test a
    // save still on its way and not the pause after it.
    ASSERT_TRUE(waitUntil([&] { return !fake.requests("PATCH", QStringLiteral(".*")).isEmpty() &&
                                       fake.requests("PATCH", QStringLiteral(".*")).first().status != 0; }));
    view.reset(); // the user leaves during the pause
    // The view no longer exists here, so the entry has to be written by something that does not
    // depend on it.
    ASSERT_TRUE(waitUntil([&] { return DNSHistoryService::shared().entries().size() == 1; }));
    EXPECT_EQ(DNSHistoryService::shared().entries().first().comment, QStringLiteral("Subdomain edited"));
}

TEST_F(SubDomainsViewTest, DeleteThroughTheConfirmation)
{
    const QString a = fake.addZone(QStringLiteral("a.example"), account).id;
    fake.addRecord(a, QStringLiteral("CNAME"), QStringLiteral("old"), QStringLiteral("a.example"));
    fake.addRecord(a, QStringLiteral("CNAME"), QStringLiteral("keep"), QStringLiteral("a.example"));
    auto view = show();
    ASSERT_TRUE(waitUntil([&] { return view->contentState() == SubDomainsView::ContentState::list; }));
    // Sorted by name, "keep" is entry 0 and "old" is entry 1. The call returns while the
    // confirmation is open, which lets the test reach its buttons.
    view->confirmDelete(view->listModel()->entryAt(1));
    QMessageBox *box = view->deleteConfirmation();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), "Delete Subdomain");
    EXPECT_EQ(box->text(), "Are you sure you want to delete the CNAME record \"old.a.example\"? This cannot be undone.");
    // The button is found by its label, so the test also fails if the wording changes.
    QAbstractButton *deleteButton = nullptr;
    for (QAbstractButton *b : box->buttons())
        if (b->text() == "Delete")
            deleteButton = b;
    ASSERT_TRUE(deleteButton);
    deleteButton->click();
    // The model does not take a deleted entry out by itself, so the row goes only when the view
    // has the zone read again. Waiting for the end of that gathering keeps the check below off a
    // half-filled list.
    ASSERT_TRUE(waitUntil([&] { return view->listModel()->rowCount() == 1 && !view->viewModel()->isLoadingSubdomains(); }));
    EXPECT_EQ(view->listModel()->entryAt(0).record.name, "keep.a.example");
    EXPECT_TRUE(DNSHistoryService::shared().entries().isEmpty()); // deletes write no history
}

TEST_F(SubDomainsViewTest, AddSheetKeepsItsInputOnAPartialFailure)
{
    const QString a = fake.addZone(QStringLiteral("a.example"), account).id;
    const QString b = fake.addZone(QStringLiteral("b.example"), account).id;
    fake.addRecord(a, QStringLiteral("CNAME"), QStringLiteral("www"), QStringLiteral("a.example"));
    auto view = show();
    // Both zones read whole: a zone not read yet would be read before its add.
    ASSERT_TRUE(waitUntil([&] {
        return view->contentState() == SubDomainsView::ContentState::list && !view->viewModel()->isLoadingSubdomains();
    }));
    view->openAddSheet();
    AddSubdomainView *sheet = view->addSheet();
    ASSERT_TRUE(sheet);
    // No name and no zone yet, so there is nothing to add.
    EXPECT_TRUE(sheet->footerButtons()->isPrimaryDisabled());
    // The blanks and the capital are there on purpose: the field must show them unchanged after
    // the failure, although the label is cleaned for sending.
    sheet->nameField()->setText(QStringLiteral(" Blog "));
    sheet->toggleZone(a);
    sheet->toggleZone(b);
    EXPECT_EQ(sheet->selectedCountText(), "2 selected");
    // The search ignores case, so "B.EX" leaves b.example as the one visible row. The selection
    // still holds two zones and both are sent.
    sheet->searchField()->setText(QStringLiteral("B.EX")); // hidden zones stay picked
    EXPECT_EQ(sheet->zoneList()->count(), 1);
    EXPECT_EQ(sheet->selectedZoneIds().size(), 2);
    fake.injectFault("POST", QStringLiteral("/zones/%1/dns_records").arg(b), Fault::error(400, 81053, "Record already exists."));
    const int before = fake.requestCount();
    sheet->save();
    // True as soon as save() returns, so the wait after it cannot end before the add has begun.
    EXPECT_TRUE(sheet->isAdding());
    ASSERT_TRUE(waitUntil([&] { return !sheet->isAdding(); }));
    EXPECT_TRUE(view->addSheet()); // still open, inputs kept
    EXPECT_EQ(sheet->nameField()->text(), " Blog ");
    // A reload started by mistake would need a moment to reach the server; without this pause its
    // absence would prove little.
    QTest::qWait(100);
    for (const auto &r : fake.requests().mid(before))
        EXPECT_NE(r.method, "GET") << r.requestLine.toStdString(); // no reload
    // The "www" record from the start and the new "blog": zone a's part of the add stands although
    // b refused.
    EXPECT_EQ(fake.records(a).size(), 2);

    fake.clearFaults();
    // Picking again takes the tick away. Leaving a ticked would add "api" there as well and change
    // the counts below.
    sheet->toggleZone(a); // only b is left picked
    sheet->nameField()->setText(QStringLiteral("api"));
    sheet->save();
    // A full success closes the sheet, so the sheet pointer is not used after this.
    ASSERT_TRUE(waitUntil([&] { return view->addSheet() == nullptr; }));
    // www and blog in a.example and api in b.example make 3. The blog row first appears now, since
    // the partial failure did not read the list again.
    ASSERT_TRUE(waitUntil([&] { return !view->viewModel()->isLoadingSubdomains() && view->listModel()->rowCount() == 3; }));
    EXPECT_EQ(fake.records(b).size(), 1);
}

// Exercises the sheet alone, without a server: which inputs allow saving, and what the save
// callback receives.
TEST_F(SubDomainsViewTest, AddSheetRules)
{
    QList<Zone> none;
    AddSubdomainView empty(none, {}, {});
    EXPECT_TRUE(empty.isNoZonesTextShown());
    // The callback appends the label and the number of ids, so one list shows both the arguments
    // and how often it was called.
    QStringList saved;
    AddSubdomainView sheet({{"z1", "one.example", "active"}, {"z2", "two.example", "active"}},
                           [&](const QString &label, const QSet<QString> &ids) { saved << label << QString::number(ids.size()); }, {});
    EXPECT_FALSE(sheet.isNoZonesTextShown());
    // The blank inside the name makes it unusable, so the button stays disabled even with a zone
    // picked.
    sheet.nameField()->setText(QStringLiteral("my site"));
    sheet.toggleZone(QStringLiteral("z1"));
    EXPECT_TRUE(sheet.footerButtons()->isPrimaryDisabled());
    // Blanks at the ends are cut off and a dot is allowed, so the same pick is now enough to save.
    sheet.nameField()->setText(QStringLiteral(" WWW.Example "));
    EXPECT_FALSE(sheet.footerButtons()->isPrimaryDisabled());
    sheet.toggleZone(QStringLiteral("z1"));
    EXPECT_TRUE(sheet.footerButtons()->isPrimaryDisabled());
    EXPECT_TRUE(sheet.selectedCountText() == "0 selected");
    sheet.toggleZone(QStringLiteral("z2"));
    sheet.save();
    EXPECT_EQ(saved, QStringList({"www.example", "1"}));
    // The caller reports the running add to the sheet, and the primary button shows it.
    sheet.setAdding(true);
    EXPECT_TRUE(sheet.footerButtons()->isLoading());
}

TEST_F(SubDomainsViewTest, RowsAndTheProgressShowAsSoonAsTheFirstZonesAreRead)
{
    QStringList ids;
    for (int i = 0; i < 8; ++i) {
        const auto &zone = fake.addZone(QStringLiteral("z%1.example").arg(i), account);
        fake.addRecord(zone.id, QStringLiteral("CNAME"), QStringLiteral("www"), zone.name);
        ids << zone.id;
    }
    // One slow zone, answered when the test says so, keeps the gathering going; the budget never makes it wait.
    const QString slow = QStringLiteral("/zones/%1/dns_records").arg(ids.last());
    // Set before the view exists, so that the first gathering already meets it. The zone then
    // stays unanswered until releaseHeld(), however fast the others are.
    fake.injectFault("GET", slow, Fault::held());
    SubDomainsView view(token, account);
    view.resize(900, 700);
    view.show();
    // The list is reached with one zone still unanswered, which shows that rows do not wait for
    // the whole gathering.
    ASSERT_TRUE(waitUntil([&] { return view.contentState() == SubDomainsView::ContentState::list; }));
    EXPECT_TRUE(view.viewModel()->isLoadingSubdomains());
    // Rules out the other reason for a gathering to take long, so the text checked below is about
    // progress and not about the rate limit.
    EXPECT_FALSE(view.viewModel()->rateLimitWaitUntil().has_value());
    EXPECT_GT(view.listModel()->rowCount(), 0);
    // How many of the other zones have answered by now depends on timing, so just the start and
    // the end of the text are fixed.
    EXPECT_TRUE(view.progressText().startsWith(QStringLiteral("Read "))) << view.progressText().toStdString();
    EXPECT_TRUE(view.progressText().endsWith(QStringLiteral(" of 8 zones"))) << view.progressText().toStdString();

    // Release comes after the request has arrived; before that there would be no held answer to
    // let go.
    ASSERT_TRUE(waitUntil([&] { return !fake.requests("GET", slow).isEmpty(); }));
    fake.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return !view.viewModel()->isLoadingSubdomains(); }));
    EXPECT_EQ(view.listModel()->rowCount(), 8);
    EXPECT_TRUE(view.progressText().isEmpty());
}

TEST_F(SubDomainsViewTest, ZonesWithoutSubdomainsYetKeepTheSpinnerUnderTheProgress)
{
    QStringList ids;
    for (int i = 0; i < 3; ++i)
        ids << fake.addZone(QStringLiteral("z%1.example").arg(i), account).id;
    // The one CNAME is in the last zone, z2.example, and that is the zone held back. The two zones
    // read first therefore bring no row.
    fake.addRecord(ids.last(), QStringLiteral("CNAME"), QStringLiteral("www"), QStringLiteral("z2.example"));
    const QString slow = QStringLiteral("/zones/%1/dns_records").arg(ids.last());
    fake.injectFault("GET", slow, Fault::held());
    SubDomainsView view(token, account);
    view.show();
    // Not "No subdomains yet" while zones are still being read.
    ASSERT_TRUE(waitUntil([&] { return view.progressText() == QStringLiteral("Read 2 of 3 zones"); }));
    // Two zones without subdomains do not settle the question while the third is open, so neither
    // the empty page nor the list may show.
    EXPECT_EQ(view.contentState(), SubDomainsView::ContentState::loading);
    ASSERT_TRUE(waitUntil([&] { return !fake.requests("GET", slow).isEmpty(); }));
    fake.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return view.contentState() == SubDomainsView::ContentState::list; }));
    EXPECT_EQ(view.listModel()->rowCount(), 1);
}

// Adding to many zones waits for the request budget in the sheet the user watches, and leaving the
// screen stops it: nothing more is sent and the toast says how far it got.
TEST_F(SubDomainsViewTest, AnAddSaysItWaitsInItsSheetAndLeavingTheScreenStopsIt)
{
    // Static, because the budget and the fake server keep its address: the server is a fixture
    // member and is still there when the test body's own locals are gone.
    static ScaledClock clock(QDateTime::currentDateTimeUtc(), 60.0);
    // The budget and the server have to read the same clock, or they would disagree on when a rate
    // limit window ends.
    RequestBudget::shared().setClock(&clock);
    fake.setClock(&clock);
    QSet<QString> ids;
    for (int i = 0; i < 3; ++i)
        ids << fake.addZone(QStringLiteral("z%1.example").arg(i), account).id;
    auto view = show();
    // A gathering still running would use up requests from the small allowance set below.
    ASSERT_TRUE(waitUntil([&] { return !view->viewModel()->isLoadingSubdomains(); }));
    // Two requests left of 20 a minute, for the next 4 minutes (of a clock held until the wait is seen).
    clock.hold();
    fake.setRateLimitPolicy(20, 60);
    // Set to 3 because the getUser() call below takes one itself. Its answer is what tells the
    // budget that 2 are left.
    fake.setRateLimit(3, 240);
    runSync(CloudflareAPIClient(token).getUser());
    // Counted after getUser(), so the comparison at the end covers the add alone.
    const int before = fake.requestCount();

    view->openAddSheet();
    AddSubdomainView *sheet = view->addSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->waitingText().isEmpty());
    sheet->nameField()->setText(QStringLiteral("api"));
    for (const QString &id : ids)
        sheet->toggleZone(id);
    sheet->save();
    // The add is to put records in three zones with two requests left, so it waits before its
    // first record is sent.
    ASSERT_TRUE(waitUntil([&] { return !sheet->waitingText().isEmpty(); }));
    EXPECT_TRUE(sheet->waitingText().startsWith(QStringLiteral("Waiting for the API's rate limit (")))
        << sheet->waitingText().toStdString();

    // Destroys the sheet along with the view. With no place left to show a message, the outcome
    // goes to the status bar.
    view.reset();
    ASSERT_TRUE(waitUntil([] { return StatusBarService::shared().messageText() == QStringLiteral("Stopped after adding to 0 of 3 zones."); }));
    EXPECT_EQ(fake.requestCount(), before) << "nothing was sent once the screen was left";
    clock.resume();
    // The budget is shared by the whole process, so it must not keep this test's clock for the
    // tests that follow.
    RequestBudget::shared().setClock(nullptr);
}

// The zone pages come before any gathering: a wait for them is said too, not only a spinner.
TEST_F(SubDomainsViewTest, AWaitForTheZonePagesIsSaidBeforeAnyZoneIsRead)
{
    static ScaledClock clock(QDateTime::currentDateTimeUtc(), 60.0);
    RequestBudget::shared().setClock(&clock);
    fake.setClock(&clock);
    // With 50 zones a page, 51 is the smallest number that needs a second page.
    for (int i = 0; i < 51; ++i)
        fake.addZone(QStringLiteral("z%1.example").arg(i), account);
    // Two requests left of 20 a minute, for the next 4 minutes: the first page goes, the second waits.
    // (The clock is held meanwhile, so that a busy machine cannot end the window first.)
    clock.hold();
    fake.setRateLimitPolicy(20, 60);
    fake.setRateLimit(3, 240);
    // Sent for its answer: it uses one of the three requests and lets the budget know of the two
    // left before the view opens.
    runSync(CloudflareAPIClient(token).getUser());

    SubDomainsView view(token, account);
    view.resize(900, 700);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.progressText().isEmpty(); }));
    EXPECT_TRUE(view.progressText().startsWith(QStringLiteral("Waiting for the API's rate limit (")))
        << view.progressText().toStdString();
    // The text appears although no zone has been read, so it comes from the wait for the zone
    // pages and not from a gathering.
    EXPECT_EQ(view.contentState(), SubDomainsView::ContentState::loading);
    clock.resume();
    RequestBudget::shared().setClock(nullptr);
}

// Ticking zones in a scrolled picker (the Add Subdomain sheet's and the one automation rules use) changes
// the ticks and the count and nothing else: the list stays scrolled where it was, its rows keep their
// order and place, and what ends up picked is exactly what was clicked.
TEST_F(SubDomainsViewTest, TicksInAScrolledPickerPickExactlyTheZonesClicked)
{
    QList<Zone> zones;
    // The padded numbers make the order by name the same as the order by number, so row 200 is
    // zone-0200.example with the id "id-200".
    for (int i = 0; i < 300; ++i)
        zones.append({QStringLiteral("id-%1").arg(i), QStringLiteral("zone-%1.example").arg(i, 4, 10, QLatin1Char('0')),
                      QStringLiteral("active")});
    // Gives two unrelated widgets the same four functions, so that one loop can test both. The
    // casts in each row rely on the widget coming from that same row's make.
    struct Picker
    {
        const char *name;
        std::function<QWidget *()> make;
        std::function<QAbstractItemView *(QWidget *)> list;
        std::function<QStringList(QWidget *)> picked; // zone ids
        std::function<QString(QWidget *)> count;
    };
    const Picker pickers[] = {
        {"Add Subdomain", [&] { return new AddSubdomainView(zones, {}, {}); },
         [](QWidget *w) { return static_cast<AddSubdomainView *>(w)->zoneList(); },
         [](QWidget *w) {
             const auto &ids = static_cast<AddSubdomainView *>(w)->selectedZoneIds();
             QStringList out(ids.begin(), ids.end());
             out.sort();
             return out;
         },
         [](QWidget *w) { return static_cast<AddSubdomainView *>(w)->selectedCountText(); }},
        {"automation rule", [&] { return ZoneMultiSelectView::byId(zones, {}); },
         [](QWidget *w) { return w->findChild<QAbstractItemView *>(); },
         [](QWidget *w) {
             QStringList out;
             // This picker hands out names and not ids, so the id is worked out: "zone-" takes
             // five characters, the four after it are the number, and "zone-0204.example" gives
             // "id-204".
             const QString names = static_cast<ZoneMultiSelectView *>(w)->summaryNames();
             for (const QString &name : names.split(QStringLiteral(", "), Qt::SkipEmptyParts))
                 out << QStringLiteral("id-%1").arg(name.mid(5, 4).toInt());
             out.sort();
             return out;
         },
         [](QWidget *w) { return static_cast<ZoneMultiSelectView *>(w)->summaryText(); }},
    };
    for (const Picker &p : pickers) {
        SCOPED_TRACE(p.name);
        // The pickers are made without a parent, so this pointer owns the widget and deletes it at
        // the end of the row.
        std::unique_ptr<QWidget> sheet(p.make());
        sheet->resize(520, 600);
        sheet->show();
        // Row positions and the scroll range are needed below, so the window has to be on screen
        // and laid out first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        QAbstractItemView *list = p.list(sheet.get());
        ASSERT_TRUE(list);
        QScrollBar *bar = list->verticalScrollBar();
        const QModelIndex first = list->model()->index(200, 0);
        // The clicked ids are built from row numbers, which holds only while row and zone number
        // agree.
        ASSERT_EQ(first.data().toString(), "zone-0200.example");
        list->scrollTo(first, QAbstractItemView::PositionAtTop);
        // The scroll value, the top of row 200 and the list's place in the sheet are taken before
        // the first click, and later values are compared with them.
        const int scrolled = bar->value();
        const int firstTop = list->visualRect(first).top();
        ASSERT_GT(scrolled, 0);
        // Measured in the sheet, since a count line that grows could push the whole list down
        // while its own scroll value stays the same.
        const QPoint listAt = list->mapTo(sheet.get(), QPoint());

        QStringList clicked;
        // At most ten rows, with 203 left out to show that a gap in the clicks remains a gap in
        // the selection. It stops at the first row not wholly visible, because a click there could
        // scroll the list by itself.
        for (int row = 200; row < 210; ++row) {
            const QRect rect = list->visualRect(list->model()->index(row, 0));
            if (!list->viewport()->rect().contains(rect))
                break;
            if (row == 203)
                continue; // one left out
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
            clicked << QStringLiteral("id-%1").arg(row);
            EXPECT_EQ(bar->value(), scrolled) << row;
            EXPECT_EQ(list->visualRect(first).top(), firstTop) << row;
            // Lets a pending layout change happen, so that a shifted list is seen by the next
            // check and not one click later.
            QApplication::processEvents();
            EXPECT_EQ(list->mapTo(sheet.get(), QPoint()), listAt) << row;
        }
        // Fewer visible rows could end the loop early and leave the test with little to prove.
        ASSERT_GE(clicked.size(), 4);
        // The ids picked come sorted as text, one of them out of a set without order, so the
        // clicked ones are sorted the same way.
        clicked.sort();
        EXPECT_EQ(p.picked(sheet.get()), clicked);
        // The two pickers word their count differently: one begins with the number, the other has
        // it after a colon. With all ten rows in view the number is 9.
        EXPECT_TRUE(p.count(sheet.get()).startsWith(QString::number(clicked.size()) + " ") ||
                    p.count(sheet.get()).contains(QStringLiteral(": %1 ").arg(clicked.size())))
            << p.count(sheet.get()).toStdString();
    }
}

// The rows line up: the type badge and the target start at the same place in every row, whatever the
// target's length or the cloud; in a wide window a long target is shown whole.
TEST_F(SubDomainsViewTest, RowsLineUpTheirColumnsAndAWideRowShowsTheWholeTarget)
{
    const QString zone = fake.addZone(QStringLiteral("example.com"), account).id;
    const QString longTarget = QStringLiteral("shops.commerce-platform-hosting.example");
    // The three records differ in what could push a column aside: the length of the name, the
    // length of the target and the cloud.
    fake.addRecord(zone, "CNAME", "www", "example.com", 1, true);
    fake.addRecord(zone, "CNAME", "shop", longTarget, 1, false);
    fake.addRecord(zone, "CNAME", "an-exceptionally-long-subdomain-label-that-will-not-fit", "t.example", 300);
    auto view = show();
    ASSERT_TRUE(waitUntil([&] { return view->contentState() == SubDomainsView::ContentState::list; }));
    auto *list = view->findChild<QListView *>(QStringLiteral("subdomainsList"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->model()->rowCount(), 3);

    struct Case
    {
        int windowWidth;
        bool longTargetWhole; // checked where the row has the room
    };
    for (const Case &c : {Case{700, false}, Case{900, false}, Case{1920, true}}) {
        view->resize(c.windowWidth, 700);
        // The layout follows the resize with a delay, so the columns are measured once the list is
        // nearly as wide as the window: above 580 for 700, above 1800 for 1920.
        ASSERT_TRUE(waitUntil([&] { return list->viewport()->width() > c.windowWidth - 120; })) << c.windowWidth;
        QList<SubdomainRowView::Columns> rows;
        // The columns are worked out from the row's rectangle alone, so the same rectangle width
        // must give the same positions whatever the record holds.
        for (int r = 0; r < 3; ++r)
            rows << SubdomainRowView::columns(list->visualRect(list->model()->index(r, 0)));
        for (const auto &row : rows) {
            EXPECT_EQ(row.badge.left(), rows.first().badge.left()) << c.windowWidth;
            EXPECT_EQ(row.target.left(), rows.first().target.left()) << c.windowWidth;
            // Name, badge, target and cloud follow one another without overlapping.
            EXPECT_LE(row.name.right(), row.badge.left()) << c.windowWidth;
            EXPECT_LE(row.badge.right(), row.target.left()) << c.windowWidth;
            EXPECT_LE(row.target.right(), row.cloud.left()) << c.windowWidth;
            // The target keeps its least width even in the narrowest window; the long name has to
            // give way instead.
            EXPECT_GE(row.target.width(), SubdomainRowView::targetWidth) << c.windowWidth;
        }
        if (!c.longTargetWhole) {
            // A cut name is read whole in its tooltip.
            const QModelIndexList longName = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole,
                                                                  QStringLiteral("an-exceptionally"), 1, Qt::MatchStartsWith);
            ASSERT_EQ(longName.size(), 1);
            const QRect row = list->visualRect(longName.first());
            // The middle of the name column, in the viewport's coordinates, so that the tooltip
            // asked for is the name's and not another column's.
            const QPoint at = SubdomainRowView::columns(row).name.center().toPoint();
            QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
            // Sent directly to the viewport, which handles it before the call returns. No hovering
            // has to be waited for, and the tooltip's text can be read at once.
            QCoreApplication::sendEvent(list->viewport(), &help);
            EXPECT_EQ(QToolTip::text(), longName.first().data().toString()) << c.windowWidth;
            // Taken away so that the next width cannot pass on a tooltip left from this one.
            QToolTip::hideText();
            continue;
        }
        // Found by its target and not by row number, since the rows are not in the order the
        // records were added.
        const QModelIndexList shop = list->model()->match(list->model()->index(0, 0), SubdomainListModel::TargetRole, longTarget);
        ASSERT_EQ(shop.size(), 1);
        // Gives the target as drawn in that row. Equal to the full text means that nothing was
        // cut.
        const QString shown = SubdomainRowView::shownTarget(list->visualRect(shop.first()), longTarget);
        EXPECT_EQ(shown.toStdString(), longTarget.toStdString()) << c.windowWidth;
    }
}

// Cut to a row's width, names of one zone still read apart: the first label stays whole and the zone's part
// gives up its middle; a name the width cannot hold so is cut in its middle, and one that fits is whole.
TEST(SubdomainRowName, ACutNameKeepsWhatTellsItsRowApart)
{
    // Widths below are measured with these same metrics and not written as numbers, so the cases
    // hold even where another font is put in place of this one.
    const QFontMetricsF metrics(QFont(QStringLiteral("DejaVu Sans"), 14));
    const QString zone = QStringLiteral("shop-of-many-things.example");
    const auto fits = [&](const QString &shown, qreal width) { return metrics.horizontalAdvance(shown) <= width; };
    const qreal shopWidth = metrics.horizontalAdvance(QStringLiteral("shop…example"));
    // Room for the first label with its dot and for the zone cut down to "shop…example". The full
    // name is wider than this, so something has to be cut.
    const qreal narrow = metrics.horizontalAdvance(QStringLiteral("alias-01.")) + shopWidth;
    const QString hidden = QStringLiteral("ali\u202Eas.");
    // The form in which the hidden character is written out. It is longer than the raw label, so
    // the width for that case is measured from it.
    const QString hiddenShown = boundedForWidth(hidden, 1000);
    struct Case
    {
        const char *why;
        QString name;
        qreal width;
        QString starts; // empty: cut in its middle like any name
    } cases[] = {
        {"first label kept", QStringLiteral("alias-01.") + zone, narrow, QStringLiteral("alias-01.")},
        {"the next row's", QStringLiteral("alias-02.") + zone, narrow, QStringLiteral("alias-02.")},
        {"fits whole", QStringLiteral("www.") + zone, 1000, QStringLiteral("www.") + zone},
        {"label wider than the row", QStringLiteral("an-exceptionally-long-subdomain-label.") + zone, narrow, QString()},
        {"not of the zone", QStringLiteral("alias-01.elsewhere-entirely.example"), narrow, QString()},
        {"a hidden character written out", hidden + zone, metrics.horizontalAdvance(hiddenShown) + shopWidth,
         hiddenShown},
    };
    QStringList shownFirst;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const QString shown = SubdomainRowView::shownName(metrics, c.name, zone, c.width);
        // Holds for every case, including those cut in the middle: whatever is kept, the text must
        // not run past its column.
        EXPECT_TRUE(fits(shown, c.width)) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QChar(0x202E))) << "drawn raw";
        // Where the first label cannot be kept whole, or the name does not belong to the zone, the
        // result must equal the ordinary middle cut.
        if (c.starts.isEmpty())
            EXPECT_EQ(shown, elidedName(metrics, c.name, c.width));
        else
            EXPECT_TRUE(shown.startsWith(c.starts)) << shown.toStdString();
        shownFirst << shown;
    }
    // The first two names differ in a single digit and have the same width to fit in, so equal
    // results would mean that the cut had removed what tells them apart.
    EXPECT_NE(shownFirst.at(0), shownFirst.at(1));
}
