// Over 600 lines on purpose: the DNS tab and its sheets against one fake API, driven as a user would.
#include "networking/CloudflareAPIClient.h"
#include "services/DNSHistoryService.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "views/components/FormField.h"
#include "views/components/KeyboardFocusRing.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/PrimaryButton.h"
#include "views/zone/DNSAddView.h"
#include "views/zone/DNSCardView.h"
#include "views/zone/DNSEditView.h"
#include "views/zone/DNSRecordsModel.h"
#include "views/zone/DNSRowView.h"
#include "views/zone/DNSView.h"
#include "views/zone/RecordSwitch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Fault = FakeCloudflareServer::Fault;

// An API error answer whose envelope the client reads (its "result" is an empty list).
Fault apiError(int status, const QString &message)
{
    // The message goes into the JSON text just as it is given, so a caller has to pass one without
    // quotes or backslashes. The error code stays 10000 whatever the status; the tests look at the
    // status and the message.
    return Fault::raw(status, QStringLiteral(R"({"success":false,"errors":[{"code":10000,"message":"%1"}],"messages":[],"result":[]})")
                                  .arg(message)
                                  .toUtf8());
}

// Compares with the label exactly as the box shows it and gives null when no button carries it.
// The tests click the result straight away, so the text passed has to be one the box really has.
QAbstractButton *dialogButton(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}

// One fake server and one zone for each test, set beside services that live as long as the
// process: token, base URL, history and status bar. SetUp resets the first three. The status bar
// keeps its last toast from one test to the next, which is why clearToast() exists.
class DNSTabTest : public ::testing::Test
{
protected:
    // Runs before a test opens any view, because a view needs the base URL and the token as soon
    // as it loads. The history is emptied so that a check such as size() == 1 counts this test's
    // changes alone.
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(fake.baseURL());
        KeychainService::setCachedTokenForTesting(QStringLiteral("test-token"));
        DNSHistoryService::shared().clearHistory();
        fakeZone = &fake.addZone("example.com");
        // The app's own view of the zone, copied from the fake one so that the id in the requests
        // matches the id the server knows.
        zone = Zone{fakeZone->id, fakeZone->name, fakeZone->status};
    }
    void TearDown() override { KeychainService::setCachedTokenForTesting(std::nullopt); }

    // Opens the tab and returns once its first load has ended, well or badly, so records and
    // faults must be in place before the call. The wait stops as soon as isLoading() is false, and
    // thus counts on the load having begun by then. A failed wait is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value.
    std::unique_ptr<DNSView> openTab(std::chrono::milliseconds bound = std::chrono::seconds(10))
    {
        auto view = std::make_unique<DNSView>(zone);
        // Shortens the pause between a sheet's success and its closing, so that tests waiting for
        // the sheet to go end soon. A test that has to act during the pause sets a longer one
        // afterwards.
        view->setSheetFollowUpDelay(50ms);
        view->resize(900, 700);
        view->show();
        EXPECT_TRUE(waitUntil([&] { return !view->viewModel()->isLoading(); }, bound));
        return view;
    }

    // Polls what the status bar shows now, text and type together. A toast with the same text left
    // from an earlier step matches at once, so a test that expects the same message twice calls
    // clearToast() in between.
    bool toastIs(const QString &text, StatusBarType type)
    {
        return waitUntil([&] {
            return StatusBarService::shared().messageText() == text && StatusBarService::shared().type() == type;
        });
    }

    // Replaces whatever toast an earlier step or test left, so the next toastIs waits for a new one.
    bool clearToast()
    {
        StatusBarService::shared().show(QStringLiteral("(test)"), StatusBarType::info, 60.0);
        return toastIs(QStringLiteral("(test)"), StatusBarType::info);
    }

    // The pattern fits both the zone's record list and the path of a single record, so the same
    // helper finds a POST and a PATCH. The list is a snapshot: call it again to see requests that
    // came later.
    QList<FakeCloudflareServer::Request> writes(const QByteArray &method) const
    {
        return fake.requests(method, QStringLiteral("/zones/.*/dns_records.*"));
    }

    // Works out the centre of a row's pencil or trash from the same rectangles the row and card
    // classes give out, since no button widget exists to click. The point is in viewport
    // coordinates, so the click has to go to the viewport. It holds for the present mode and
    // scroll position and must be asked for again after either changes.
    QPoint rowButton(DNSView &view, int row, bool edit)
    {
        const QRect cell = view.recordsView()->visualRect(view.recordsModel()->index(row, 0));
        if (view.viewMode() == DNSView::ViewMode::list)
            return (edit ? DNSRowView::editButtonRect(cell) : DNSRowView::deleteButtonRect(cell)).center();
        return (edit ? DNSCardView::editButtonRect(cell) : DNSCardView::deleteButtonRect(cell)).center();
    }

    // Declared in the fixture, so it outlives the views, which are locals of the test bodies: a
    // request still running when a view goes finds its server there.
    FakeCloudflareServer fake;
    // Points into the fake server, which owns the zone.
    FakeCloudflareServer::Zone *fakeZone = nullptr;
    Zone zone;
};

} // namespace

// Loads two records, then checks that going from list to grid changes the view's layout and the
// buttons while the same rows stay in the model and the server hears nothing.
TEST_F(DNSTabTest, ShowsTheZonesRecordsAndSwitchesModeWithoutLoading)
{
    fake.addRecord(zone.id, "A", "www", "192.0.2.1", 300, true);
    fake.addRecord(zone.id, "CNAME", "blog", "www.example.com");
    auto view = openTab();
    EXPECT_EQ(view->contentState(), DNSView::ContentState::records);
    ASSERT_EQ(view->recordsModel()->rowCount(), 2);
    EXPECT_EQ(view->recordsModel()->recordAt(0).name, "www.example.com");
    EXPECT_EQ(view->recordsModel()->recordAt(1).name, "blog.example.com");
    EXPECT_EQ(view->viewMode(), DNSView::ViewMode::list);
    EXPECT_EQ(view->recordsView()->viewMode(), QListView::ListMode);

    // Taken after the load has ended, so an equal count at the end of the test means the switch
    // sent nothing.
    const int requests = fake.requestCount();
    QTest::mouseClick(view->gridModeButton(), Qt::LeftButton);
    EXPECT_EQ(view->viewMode(), DNSView::ViewMode::grid);
    EXPECT_EQ(view->recordsView()->viewMode(), QListView::IconMode);
    EXPECT_TRUE(view->gridModeButton()->isChecked());
    EXPECT_FALSE(view->listModeButton()->isChecked());
    EXPECT_EQ(view->recordsModel()->rowCount(), 2);
    // Cards are at least 280 wide and sit in columns.
    const QRect first = view->recordsView()->visualRect(view->recordsModel()->index(0, 0));
    const QRect second = view->recordsView()->visualRect(view->recordsModel()->index(1, 0));
    EXPECT_GE(DNSCardView::cardRect(first).width(), 280);
    // Equal tops with a larger left edge put the two cards side by side. The tab is 900 wide,
    // which leaves room for two cards of 280 (560 together).
    EXPECT_EQ(first.top(), second.top());
    EXPECT_GT(second.left(), first.left());
    // Gives a request that the switch might have started time to reach the server; without the
    // pause the count could match merely because it was read too early.
    QTest::qWait(50);
    EXPECT_EQ(fake.requestCount(), requests);
}

// With no token the tab stays empty on opening and on refresh, and a delete stops with a toast. A
// record is seeded in the zone, so the empty state comes from not asking and not from an empty
// answer.
TEST_F(DNSTabTest, WithoutTokenNothingIsSentAndTheEmptyStateShows)
{
    KeychainService::setCachedTokenForTesting(std::nullopt);
    fake.addRecord(zone.id, "A", "www", "192.0.2.1");
    // Built without openTab() and followed by a fixed pause: the point is that no load takes
    // place, so there is no end of one to wait for.
    DNSView view(zone);
    view.show();
    QTest::qWait(50);
    EXPECT_EQ(view.contentState(), DNSView::ContentState::empty);
    QTest::mouseClick(view.refreshButton(), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(fake.requestCount(), 0);
    EXPECT_FALSE(view.viewModel()->isLoading());

    // Made by hand because the list is empty and has no row to take a record from. It goes
    // straight to deleteRecord(), past the confirmation, to reach the token check there.
    DNSRecord record;
    record.id = "x";
    record.type = "A";
    record.name = "www.example.com";
    record.content = "192.0.2.1";
    view.deleteRecord(record);
    EXPECT_TRUE(toastIs("Failed to load API token", StatusBarType::error));
    EXPECT_EQ(fake.requestCount(), 0);
}

// The first load is refused and the tab shows the error; a refresh then recovers. The fault must
// be set before openTab(), which is what sends that load.
TEST_F(DNSTabTest, FailedLoadShowsTheErrorState)
{
    fake.injectFault("GET", "/zones/" + zone.id + "/dns_records", apiError(403, "Authentication error"));
    auto view = openTab();
    EXPECT_EQ(view->contentState(), DNSView::ContentState::error);
    // A failed load shows the API's message alone, while a failed create, save or delete puts the
    // status before it, as in "HTTP 404: Record does not exist.".
    EXPECT_EQ(view->errorText(), "Authentication error");
    // Refresh retries.
    QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->viewModel()->isLoading(); }));
    // The fault answered one request and is used up. This second read succeeds, and as the zone
    // holds no records the state is empty, not records.
    EXPECT_EQ(view->contentState(), DNSView::ContentState::empty);
}

// The whole path of an add: the empty state's button opens the sheet, Create sends one POST, then
// the toast, the closing of the sheet, the reload of the list and the history entry follow.
TEST_F(DNSTabTest, AddARecordThroughTheSheet)
{
    auto view = openTab();
    ASSERT_EQ(view->contentState(), DNSView::ContentState::empty);
    QTest::mouseClick(view->emptyAddButton(), Qt::LeftButton);
    DNSAddView *sheet = view->addSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->footerButtons()->isPrimaryDisabled()); // name and content empty
    QTest::keyClicks(sheet->nameField(), "api");
    QTest::keyClicks(sheet->contentField(), "192.0.2.10");
    sheet->ttlField()->setText("300");
    sheet->proxiedSwitch()->click();
    sheet->commentEditor()->setPlainText("from the test");
    EXPECT_FALSE(sheet->footerButtons()->isPrimaryDisabled());
    QTest::mouseClick(sheet->footerButtons()->primaryButton(), Qt::LeftButton);

    EXPECT_TRUE(toastIs("DNS record created successfully", StatusBarType::success));
    ASSERT_EQ(writes("POST").size(), 1);
    // The request carries the name as typed, "api", and the TTL as the number 300 although the
    // field holds text. The full name "api.example.com" in the list and the history is therefore
    // not what the form sent.
    const QJsonObject body = writes("POST").first().json();
    EXPECT_EQ(body.value("name"), "api");
    EXPECT_EQ(body.value("content"), "192.0.2.10");
    EXPECT_EQ(body.value("ttl"), 300);
    EXPECT_EQ(body.value("proxied"), true);
    EXPECT_EQ(body.value("comment"), "from the test");
    // An A record has no priority row, so the key is left out altogether and not sent as null or
    // 0.
    EXPECT_FALSE(body.contains("priority"));

    ASSERT_TRUE(waitUntil([&] { return !view->addSheet(); })); // closed after the follow-up delay
    // Both conditions are needed: isLoading() is also false in the moment before the reload
    // begins, and the row count tells that the new list has arrived.
    ASSERT_TRUE(waitUntil([&] { return view->recordsModel()->rowCount() == 1 && !view->viewModel()->isLoading(); }));
    EXPECT_EQ(view->recordsModel()->recordAt(0).name, "api.example.com");
    const auto &history = DNSHistoryService::shared().entries();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first().action, DNSHistoryAction::added);
    EXPECT_EQ(history.first().zoneName, "example.com");
    EXPECT_EQ(history.first().recordName, "api.example.com");
    EXPECT_EQ(history.first().newValue, "192.0.2.10");
    EXPECT_EQ(history.first().comment, "Record added");
    // The id in the history is the one the server gave the record, which a later rollback needs to
    // find it again.
    EXPECT_EQ(history.first().recordId, fake.records(zone.id).first().id);
}

// First walks through the types and checks which extra rows each one shows, then checks what Enter
// does in the single-line fields and in the comment.
TEST_F(DNSTabTest, AddSheetRowsFollowTheTypeAndEnterPressesCreate)
{
    auto view = openTab();
    view->showAddSheet();
    DNSAddView *sheet = view->addSheet();
    ASSERT_TRUE(sheet);
    const struct
    {
        const char *type;
        bool proxied;
        bool priority;
    } cases[] = {{"A", true, false},    {"AAAA", true, false}, {"CNAME", true, false}, {"MX", false, true},
                 {"TXT", false, false}, {"NS", false, false},  {"SRV", false, true},   {"CAA", false, false}};
    for (const auto &c : cases) {
        sheet->setType(c.type);
        EXPECT_EQ(sheet->isProxiedRowShown(), c.proxied) << c.type;
        EXPECT_EQ(sheet->isPriorityRowShown(), c.priority) << c.type;
    }
    // Equals the length of the table above, so a type added to the picker makes this fail until
    // the table covers it too.
    EXPECT_EQ(sheet->typePicker()->count(), 8);

    // Enter in a single-line field presses Create only when Create is enabled; in the comment it is a
    // new line.
    sheet->setType("A");
    QTest::keyClicks(sheet->nameField(), "www");
    sheet->nameField()->setFocus();
    QTest::keyClick(sheet->nameField(), Qt::Key_Enter); // no content yet: Create is off
    sheet->commentEditor()->setFocus();
    QTest::keyClicks(sheet->commentEditor(), "note");
    QTest::keyClick(sheet->commentEditor(), Qt::Key_Return);
    // Time for a wrongly sent POST to arrive before the test claims that there is none.
    QTest::qWait(50);
    EXPECT_TRUE(writes("POST").isEmpty());
    EXPECT_EQ(sheet->commentEditor()->toPlainText(), "note\n");
    QTest::keyClicks(sheet->contentField(), "192.0.2.1");
    sheet->ttlField()->setFocus();
    // The form is now complete, so the same key that did nothing in the name field sends the
    // record, here from the TTL field.
    QTest::keyClick(sheet->ttlField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return writes("POST").size() == 1 && !view->addSheet(); }));
    EXPECT_EQ(fake.records(zone.id).size(), 1);
}

// A refused create leaves the sheet open with its input, and an empty required field is refused
// before any request. The fake server checks the address itself, so no fault is injected here.
TEST_F(DNSTabTest, FailedCreateKeepsTheFormAndAnnouncesTheError)
{
    auto view = openTab();
    view->showAddSheet();
    DNSAddView *sheet = view->addSheet();
    // Set before the create so that the model's error message is cleared within 20 ms and the test
    // can look at what remains afterwards.
    sheet->setErrorClearDelay(20ms);
    QTest::keyClicks(sheet->nameField(), "www");
    QTest::keyClicks(sheet->contentField(), "not-an-address");
    sheet->createRecord();
    EXPECT_TRUE(toastIs("HTTP 400: Content for A record must be a valid IPv4 address.", StatusBarType::error));
    ASSERT_TRUE(waitUntil([&] { return !sheet->viewModel()->errorMessage(); }));
    EXPECT_TRUE(sheet->isVisible());
    // The failure stays on the sheet after the toast's text is cleared, until it is pressed again.
    EXPECT_EQ(sheet->failureNote(), "HTTP 400: Content for A record must be a valid IPv4 address.");
    EXPECT_EQ(sheet->nameField()->text(), "www");
    EXPECT_EQ(sheet->contentField()->text(), "not-an-address");
    EXPECT_FALSE(sheet->isLoadingOverlayShown());
    EXPECT_TRUE(DNSHistoryService::shared().entries().isEmpty());

    // Required fields: nothing sent.
    sheet->nameField()->clear();
    // Calls the slot directly, past the disabled button, to show that the check for empty fields
    // also sits in createRecord() itself.
    sheet->createRecord();
    EXPECT_TRUE(toastIs("Name and Content are required", StatusBarType::error));
    // Still the one POST of the refused attempt above; the attempt with the empty name added none.
    EXPECT_EQ(writes("POST").size(), 1);
}

// While the POST is on its way the sheet covers and disables its form and ignores attempts to
// close it. It closes by itself after the answer.
TEST_F(DNSTabTest, SheetIsLockedWhileTheRequestRuns)
{
    auto view = openTab();
    view->showAddSheet();
    DNSAddView *sheet = view->addSheet();
    QTest::keyClicks(sheet->nameField(), "www");
    QTest::keyClicks(sheet->contentField(), "192.0.2.1");
    // The 400 ms answer leaves room for the checks below, which take about 50 ms, to run while the
    // request is still open.
    fake.injectFault("POST", "/zones/" + zone.id + "/dns_records", Fault::delay(400));
    sheet->createRecord();
    EXPECT_TRUE(sheet->isLoadingOverlayShown());
    EXPECT_FALSE(sheet->container()->isEnabled());
    // Three ways out are tried in turn: the Escape key, the sheet's own cancel(), and close() as
    // the window system would ask for it. None may take the sheet away before the answer is in.
    QTest::keyClick(sheet, Qt::Key_Escape);
    sheet->cancel();
    sheet->close();
    QTest::qWait(50);
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !view->addSheet(); }));
    // One entry: the attempts to close neither stopped the create nor recorded it twice.
    EXPECT_EQ(DNSHistoryService::shared().entries().size(), 1);
}

// The path of an edit: the row's pencil opens the sheet filled from the record, Return in a field
// saves, and one PATCH goes out. An emptied comment has to reach the server as a removal.
TEST_F(DNSTabTest, EditARecordClearingItsComment)
{
    FakeCloudflareServer::Record seeded;
    seeded.type = "A";
    seeded.name = "www";
    seeded.content = "192.0.2.1";
    seeded.ttl = 300;
    seeded.comment = QStringLiteral("old note");
    fake.addRecord(zone.id, seeded);
    auto view = openTab();
    ASSERT_EQ(view->recordsModel()->rowCount(), 1);
    // A copy, because the reload after the save replaces the rows. It is compared with the
    // selected record now and lends its id to the history check at the end.
    const DNSRecord before = view->recordsModel()->recordAt(0);

    // The row's edit button opens the sheet with the record.
    QTest::mouseMove(view->recordsView()->viewport(), rowButton(*view, 0, true));
    QTest::mouseClick(view->recordsView()->viewport(), Qt::LeftButton, {}, rowButton(*view, 0, true));
    DNSEditView *sheet = view->editSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(view->selectedRecord(), before);
    EXPECT_EQ(sheet->nameField()->value(), "www.example.com");
    EXPECT_EQ(sheet->ttlField()->text(), "300");
    EXPECT_EQ(sheet->commentEditor()->toPlainText(), "old note");
    // The rows follow the type of the loaded record: an A record can be proxied and takes no
    // priority.
    EXPECT_TRUE(sheet->isProxiedRowShown());
    EXPECT_FALSE(sheet->isPriorityRowShown());

    sheet->nameField()->setValue("api.example.com");
    sheet->contentField()->setValue("192.0.2.20");
    sheet->commentEditor()->clear();
    // The key goes to the line edit inside the form field, since that is the widget that holds the
    // focus and receives typing.
    sheet->contentField()->lineEdit()->setFocus();
    QTest::keyClick(sheet->contentField()->lineEdit(), Qt::Key_Return); // presses Save

    EXPECT_TRUE(toastIs("DNS record updated successfully", StatusBarType::success));
    ASSERT_EQ(writes("PATCH").size(), 1);
    const QJsonObject body = writes("PATCH").first().json();
    // The key is present with an empty text. A PATCH leaves fields it does not name as they are,
    // so leaving the comment out would keep the old note.
    EXPECT_EQ(body.value("comment"), "");
    EXPECT_EQ(body.value("name"), "api.example.com");
    EXPECT_EQ(body.value("type"), "A");
    EXPECT_EQ(body.value("proxied"), false);
    EXPECT_FALSE(fake.records(zone.id).first().comment); // really removed

    ASSERT_TRUE(waitUntil([&] { return !view->editSheet() && !view->viewModel()->isLoading(); }));
    // The selection lasts as long as the sheet; were it kept, the tab would hold on to a record
    // that the reload has replaced.
    EXPECT_FALSE(view->selectedRecord());
    EXPECT_EQ(view->recordsModel()->recordAt(0).content, "192.0.2.20");
    const auto &history = DNSHistoryService::shared().entries();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first().action, DNSHistoryAction::edited);
    EXPECT_EQ(history.first().recordName, "www.example.com"); // as it was when the sheet opened
    EXPECT_EQ(history.first().oldValue, "192.0.2.1");
    EXPECT_EQ(history.first().newValue, "192.0.2.20");
    EXPECT_EQ(history.first().recordId, before.id);
    EXPECT_EQ(history.first().comment, "Record edited");
}

// A refused save leaves the sheet open and records nothing. The record is an MX one with priority
// 10, so the test also sees the priority row filled from it.
TEST_F(DNSTabTest, FailedSaveKeepsTheSheetOpen)
{
    const auto id = fake.addRecord(zone.id, "MX", "@", "mail.example.com", 1, false, 10).id;
    auto view = openTab();
    view->editRecord(view->recordsModel()->recordAt(0));
    DNSEditView *sheet = view->editSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isPriorityRowShown());
    EXPECT_EQ(sheet->priorityField()->text(), "10");
    fake.injectFault("PATCH", "/zones/" + zone.id + "/dns_records/" + id, Fault::error(404, 81044, "Record does not exist."));
    sheet->saveRecord();
    EXPECT_TRUE(toastIs("HTTP 404: Record does not exist.", StatusBarType::error));
    // Twice the 50 ms follow-up delay set by openTab(): a sheet that wrongly closed after a
    // failure would be gone by now.
    QTest::qWait(100);
    EXPECT_TRUE(view->editSheet());
    EXPECT_TRUE(DNSHistoryService::shared().entries().isEmpty());
}

// The path of a delete in grid mode: the card's trash opens the confirmation, its Delete button
// sends the request, and the list is read again. The old value and TTL go to the history so that
// the record can be made again from there.
TEST_F(DNSTabTest, DeleteThroughTheConfirmation)
{
    fake.addRecord(zone.id, "A", "www", "192.0.2.1", 300);
    fake.addRecord(zone.id, "TXT", "@", "hello");
    auto view = openTab();
    // Comes before rowButton(), which picks the card's or the row's rectangles by the present
    // mode.
    view->setViewMode(DNSView::ViewMode::grid);
    QTest::mouseClick(view->recordsView()->viewport(), Qt::LeftButton, {}, rowButton(*view, 0, false));
    QMessageBox *box = view->deleteConfirmation();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), "Delete DNS Record");
    EXPECT_EQ(box->text(), "Are you sure you want to delete the DNS record \"www.example.com\" (Type: A)? "
                           "History keeps it, so it can be restored from there.");
    dialogButton(box, "Delete")->click();

    EXPECT_TRUE(toastIs("DNS record deleted successfully", StatusBarType::success));
    // The list still holds two rows until the reload is in, so the wait asks for the count as well
    // as for the end of loading.
    ASSERT_TRUE(waitUntil([&] { return !view->viewModel()->isLoading() && view->recordsModel()->rowCount() == 1; }));
    EXPECT_EQ(view->recordsModel()->recordAt(0).type, "TXT");
    EXPECT_EQ(fake.records(zone.id).size(), 1);
    const auto &history = DNSHistoryService::shared().entries();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first().action, DNSHistoryAction::deleted);
    EXPECT_EQ(history.first().oldValue, "192.0.2.1");
    EXPECT_EQ(history.first().oldTTL, 300);
    EXPECT_EQ(history.first().comment, std::nullopt);
    EXPECT_FALSE(view->recordToDelete());
}

// Cancelling the confirmation forgets the record and sends nothing. A delete the server refuses
// shows its reason in the toast and in the tab, and leaves the history empty.
TEST_F(DNSTabTest, CancelAndFailedDelete)
{
    const auto id = fake.addRecord(zone.id, "A", "www", "192.0.2.1").id;
    auto view = openTab();
    const int requests = fake.requestCount();
    view->confirmDelete(view->recordsModel()->recordAt(0));
    ASSERT_TRUE(view->deleteConfirmation());
    EXPECT_TRUE(view->recordToDelete());
    dialogButton(view->deleteConfirmation(), "Cancel")->click();
    EXPECT_FALSE(view->recordToDelete());
    QTest::qWait(30);
    EXPECT_EQ(fake.requestCount(), requests);

    // Aimed at this one record's path, so reads of the zone's list are not affected by it.
    fake.injectFault("DELETE", "/zones/" + zone.id + "/dns_records/" + id, apiError(404, "Record does not exist."));
    view->deleteRecord(view->recordsModel()->recordAt(0));
    EXPECT_TRUE(toastIs("HTTP 404: Record does not exist.", StatusBarType::error));
    // The tab goes to the error state although it had a record to show, so a failed delete is seen
    // even after its toast has gone.
    EXPECT_EQ(view->contentState(), DNSView::ContentState::error);
    EXPECT_EQ(view->errorText(), "HTTP 404: Record does not exist.");
    EXPECT_TRUE(DNSHistoryService::shared().entries().isEmpty());
}

// The tab (and with it the sheet) goes away while the create runs: the change is still recorded.
TEST_F(DNSTabTest, SheetGoneMidRequestStillRecordsTheChange)
{
    auto view = openTab();
    view->showAddSheet();
    // Turns null when the sheet is destroyed, which lets the test ask after it once the tab is
    // gone. A plain pointer would dangle there.
    QPointer<DNSAddView> sheet = view->addSheet();
    QTest::keyClicks(sheet->nameField(), "late");
    QTest::keyClicks(sheet->contentField(), "192.0.2.7");
    // Keeps the POST open for 200 ms, so the tab below is destroyed with the request surely still
    // running.
    fake.injectFault("POST", "/zones/" + zone.id + "/dns_records", Fault::delay(200));
    sheet->createRecord();
    view.reset();
    // The sheet belongs to the tab and dies with it, so the entry awaited next cannot come from
    // the sheet's own widgets.
    EXPECT_FALSE(sheet);
    ASSERT_TRUE(waitUntil([&] { return DNSHistoryService::shared().entries().size() == 1; }));
    EXPECT_EQ(DNSHistoryService::shared().entries().first().recordName, "late.example.com");
    EXPECT_EQ(DNSHistoryService::shared().entries().first().action, DNSHistoryAction::added);
}

// Cancel during the wait after a successful save still hands the record over.
TEST_F(DNSTabTest, EditSheetClosedDuringTheWaitStillRecordsTheChange)
{
    fake.addRecord(zone.id, "TXT", "note", "one");
    auto view = openTab();
    // Longer than the usual 50 ms, so that cancel() falls inside the pause and not after it. It is
    // set before the sheet is opened.
    view->setSheetFollowUpDelay(300ms);
    view->editRecord(view->recordsModel()->recordAt(0));
    QPointer<DNSEditView> sheet = view->editSheet();
    sheet->contentField()->setValue("two");
    sheet->saveRecord();
    // The toast marks the start of the pause: the save has succeeded and the sheet has yet to
    // close. Going on without it could cancel before the answer.
    ASSERT_TRUE(toastIs("DNS record updated successfully", StatusBarType::success));
    EXPECT_FALSE(sheet->footerButtons()->primaryButton()->isEnabled()) << "Save takes a press while the sheet waits";
    sheet->cancel();
    // Either outcome will do: the sheet already deleted, or still there but hidden.
    EXPECT_FALSE(sheet && sheet->isVisible());
    EXPECT_FALSE(view->selectedRecord());
    // Nothing is in the history right after the cancel. The entry comes later, with the sheet
    // already closed, which is what the wait below looks for.
    EXPECT_TRUE(DNSHistoryService::shared().entries().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return DNSHistoryService::shared().entries().size() == 1; }));
    EXPECT_EQ(DNSHistoryService::shared().entries().first().newValue, "two");
    ASSERT_TRUE(waitUntil([&] { return !view->viewModel()->isLoading() && view->recordsModel()->recordAt(0).content == "two"; }));
}

// A zone of 5,000 records opens and scrolls in both modes with no widget per record: the rows are
// painted, so what the list holds does not grow with the zone. (Speed is the benchmarks' business.)
TEST_F(DNSTabTest, LargeZoneOpensAndScrolls)
{
    fake.addGeneratedRecords(zone.id, 5000);
    // Loading 5,000 records takes far more work than the other tests' handful, hence the wait of
    // up to 60 seconds in place of 10.
    auto view = openTab(std::chrono::seconds(60));
    ASSERT_EQ(view->recordsModel()->rowCount(), 5000);
    for (auto mode : {DNSView::ViewMode::list, DNSView::ViewMode::grid}) {
        view->setViewMode(mode);
        QScrollBar *bar = view->recordsView()->verticalScrollBar();
        // A change of mode lays the items out anew, and until that is done the bar may have no
        // range. Scrolling a range of 0 would prove nothing.
        ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
        for (int step = 0; step <= 20; ++step) {
            // Multiplies before dividing, as step / 20 alone would be 0 in whole numbers until the
            // last step. With a maximum of 1000, step 7 goes to 350 and step 20 to exactly 1000.
            bar->setValue(bar->maximum() * step / 20);
            // Paints at once. An update() would be merged with the following ones, and the
            // positions in between might never be drawn.
            view->recordsView()->viewport()->repaint();
        }
        EXPECT_EQ(bar->value(), bar->maximum()) << int(mode);
        // A widget for each record would give thousands here; the limit of 50 leaves room for the
        // scroll bars and the view's own helpers.
        EXPECT_LT(view->recordsView()->findChildren<QWidget *>().size(), 50) << int(mode);
    }
}

// A priority that does not read as a whole number in the API's range would send none, and the server would keep
// the old one while the sheet reports success: Save stays disabled with a hint until one is given. Spaces
// around the number are trimmed, and what is sent is the number.
TEST_F(DNSTabTest, APriorityThatDoesNotReadKeepsSaveDisabled)
{
    fake.addRecord(zone.id, "MX", "@", "mail.example.com", 1, false, 10);
    auto view = openTab();
    const struct
    {
        const char *text;
        std::optional<int> sent; // nothing: Save stays disabled
    } cases[] = {{"", std::nullopt},     {"   ", std::nullopt}, {"x", std::nullopt},   {"1 0", std::nullopt},
                 {"-1", std::nullopt},   {"65536", std::nullopt}, {"2.5", std::nullopt}, {" 20", 20},
                 {"30 ", 30},            {"0", 0},              {"65535", 65535}};
    for (const auto &c : cases) {
        // Each round starts from what the last one stored: after " 20" the record comes back with
        // 20, and that is what the next sheet shows.
        view->editRecord(view->recordsModel()->recordAt(0));
        QPointer<DNSEditView> sheet = view->editSheet();
        ASSERT_TRUE(sheet) << c.text;
        sheet->show();
        auto *save = sheet->footerButtons()->primaryButton();
        auto *hint = sheet->findChild<QWidget *>("priorityHint");
        ASSERT_TRUE(hint);
        // As loaded the record has a priority that reads, so Save starts enabled and the hint
        // hidden. The change below is then due to the text alone.
        EXPECT_TRUE(save->isEnabled()) << c.text;
        EXPECT_FALSE(hint->isVisibleTo(sheet));

        const int before = fake.requestCount();
        sheet->priorityField()->setText(QString::fromUtf8(c.text));
        // The edges of the range are in the table: "65535" is sent and "65536" is not. "1 0" fails
        // because spaces are trimmed at the ends and not within, and "2.5" because it is no whole
        // number.
        EXPECT_EQ(save->isEnabled(), c.sent.has_value()) << c.text;
        EXPECT_EQ(hint->isVisibleTo(sheet), !c.sent) << c.text;
        // Called for the unreadable texts too, although Save is disabled, to show that
        // saveRecord() itself refuses them and does not lean on the button.
        sheet->saveRecord();
        if (!c.sent) {
            QTest::qWait(30);
            EXPECT_EQ(fake.requestCount(), before) << c.text; // nothing sent
            sheet->reject();
            // Deletions asked for with deleteLater() wait for an event loop to take over, and the
            // test body runs outside one. Sending them by hand lets the closed sheet go before the
            // next round opens another.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_TRUE(waitUntil([&] { return !view->editSheet(); })) << c.text;
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return !view->editSheet() && !view->viewModel()->isLoading(); })) << c.text;
        // The latest PATCH belongs to this round. The number is checked in the request, in the
        // server's record and in the reloaded list, so a value lost at any of the three shows.
        EXPECT_EQ(writes("PATCH").last().json().value("priority"), *c.sent) << c.text;
        EXPECT_EQ(fake.records(zone.id).first().priority, *c.sent) << c.text;
        EXPECT_EQ(view->recordsModel()->recordAt(0).priority, *c.sent) << c.text;
    }
}

// Create asks for a priority of MX and SRV records as Save does.
TEST_F(DNSTabTest, CreateWaitsForAPriorityOfMXAndSRV)
{
    auto view = openTab();
    view->showAddSheet();
    DNSAddView *sheet = view->addSheet();
    ASSERT_TRUE(sheet);
    auto *create = sheet->footerButtons()->primaryButton();
    sheet->setType("MX");
    QTest::keyClicks(sheet->nameField(), "@");
    QTest::keyClicks(sheet->contentField(), "mail.example.com");
    // Name and content are filled in, so the missing priority alone holds Create back.
    EXPECT_FALSE(create->isEnabled());
    QTest::keyClicks(sheet->priorityField(), "x");
    EXPECT_FALSE(create->isEnabled());
    sheet->priorityField()->setText(" 5 ");
    EXPECT_TRUE(create->isEnabled());
    sheet->setType("A");
    EXPECT_TRUE(create->isEnabled()); // the hidden row asks nothing
    sheet->setType("SRV");
    // The field was filled while MX was chosen and a change of type leaves its text there, so it
    // is emptied to test SRV without a priority.
    sheet->priorityField()->clear();
    EXPECT_FALSE(create->isEnabled());
}

// The DNS tab by keys alone: Tab reaches the list, the arrows move, Enter opens the edit form, Escape closes
// it, Delete asks to delete and Escape keeps the record.
TEST_F(DNSTabTest, KeyboardWalksTheList)
{
    fake.addRecord(zone.id, "A", "www", "192.0.2.1", 300);
    fake.addRecord(zone.id, "TXT", "@", "hello");
    auto view = openTab();
    view->activateWindow();
    // Focus and key handling depend on the window being the active one, so the walk starts once
    // that is so.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto *list = view->recordsView();
    ASSERT_NE(list->focusPolicy() & Qt::TabFocus, 0);

    // Presses Tab from wherever the focus is, or from the tab itself if nothing has it, until the
    // list gets it. The limit of 20 ends the loop if the list is never reached, and the check
    // after it tells.
    for (int i = 0; i < 20 && !list->hasFocus(); ++i) {
        QWidget *focused = QApplication::focusWidget() ? QApplication::focusWidget() : view.get();
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    ASSERT_TRUE(list->hasFocus()) << "Tab never reached the records";
    // Arriving by Tab already makes the first record current, so the arrows and Enter have a
    // record to act on without a click.
    EXPECT_EQ(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentIndex().row(), 0);

    QTest::keyClick(list, Qt::Key_Return);
    QPointer<DNSEditView> sheet = view->editSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->contentField()->value(), "192.0.2.1");
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == sheet.data(); }));
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.data()));
    QWidget *focused = QApplication::focusWidget();
    // Sends Escape to the focused widget when that lies inside the sheet, and otherwise to the
    // sheet itself, so the key cannot land in the tab's window.
    QTest::keyClick(focused && sheet->isAncestorOf(focused) ? focused : sheet.data(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }));

    list->setFocus();
    // The current row is still the first one, from before the sheet, so one step down makes the
    // TXT record the one Delete asks about.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Delete);
    QMessageBox *box = view->deleteConfirmation();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->text().contains("(Type: TXT)")) << box->text().toStdString();
    QTest::keyClick(box, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !view->deleteConfirmation() || !view->deleteConfirmation()->isVisible(); }));
    EXPECT_EQ(view->recordsModel()->rowCount(), 2);
    // Looks at deletes on any path: Escape must not have let a single one through.
    EXPECT_TRUE(fake.requests("DELETE", ".*").isEmpty());
}

// A row's pencil or trash acts on the first click, whatever the hover state: a press and release at once,
// with no pointer movement before it, on a row that is not the current one, in both modes.
TEST_F(DNSTabTest, RowIconsActOnTheFirstClick)
{
    fake.addRecord(zone.id, "A", "www", "192.0.2.1", 300);
    fake.addRecord(zone.id, "A", "api", "192.0.2.2", 300);
    auto view = openTab();
    for (auto mode : {DNSView::ViewMode::list, DNSView::ViewMode::grid}) {
        view->setViewMode(mode);
        // The new mode's layout has to be in place before rowButton() reads the cells, or the
        // click would go to where they were.
        QTest::qWait(20);
        QWidget *viewport = view->recordsView()->viewport();

        // The pencil of row 1 here and the trash of row 0 below take turns, so each click falls on
        // a row other than the one clicked before, in the second mode as well.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, rowButton(*view, 1, true));
        ASSERT_TRUE(view->editSheet()) << int(mode);
        EXPECT_EQ(view->editSheet()->nameField()->value(), view->recordsModel()->recordAt(1).name);
        view->editSheet()->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(waitUntil([&] { return !view->editSheet(); }));

        QTest::mouseClick(viewport, Qt::LeftButton, {}, rowButton(*view, 0, false));
        ASSERT_TRUE(view->deleteConfirmation()) << int(mode);
        // Rejecting the box keeps the record, which the final count of two relies on.
        view->deleteConfirmation()->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(waitUntil([&] { return !view->deleteConfirmation(); }));
    }
    EXPECT_EQ(fake.records(zone.id).size(), 2);
}

// A create answered 2xx whose body was cut short was made: it reads as created (not "could not be read",
// which would invite a duplicate), the list is read again and shows it, and the history notes the add
// without a record id (a rollback then says it cannot tell which record).
TEST_F(DNSTabTest, ACreateWhoseAnswerWasCutShortIsReportedAsMade)
{
    auto view = openTab();
    // Ends in "$", so the fault meets the POST to the zone's list and no path below it. It is set
    // after the tab has loaded.
    fake.injectFault("POST", QRegularExpression("^/zones/.*/dns_records$"), FakeCloudflareServer::Fault::cutShort());
    view->showAddSheet();
    DNSAddView *sheet = view->addSheet();
    ASSERT_TRUE(sheet);
    QTest::keyClicks(sheet->nameField(), "api");
    QTest::keyClicks(sheet->contentField(), "192.0.2.10");
    QTest::mouseClick(sheet->footerButtons()->primaryButton(), Qt::LeftButton);

    EXPECT_TRUE(toastIs("DNS record created successfully", StatusBarType::success));
    ASSERT_TRUE(waitUntil([&] { return !view->addSheet(); }));
    ASSERT_TRUE(waitUntil([&] { return view->recordsModel()->rowCount() == 1 && !view->viewModel()->isLoading(); }));
    // A single POST: the create is not sent again when its answer cannot be read, since the server
    // would then hold the record twice.
    EXPECT_EQ(writes("POST").size(), 1);
    const auto &history = DNSHistoryService::shared().entries();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first().action, DNSHistoryAction::added);
    EXPECT_EQ(history.first().newValue, "192.0.2.10");
    // The id the cut answer would have told is read back, so that the create can be rolled back.
    EXPECT_EQ(history.first().recordId, fake.records(zone.id).first().id);
}

// A create whose answer was lost, settled as made by a read of the zone, costs that one read: the tab shows what
// it read rather than reading again (neither when the answer is lost nor once the create is told).
TEST_F(DNSTabTest, ACreateSettledByAReadCostsThatOneRead)
{
    const struct
    {
        const char *what;
        Fault fault;
    } cases[] = {
        {"closed before any status", Fault::carriedOutThenDropped()},
        {"cut short after its status", Fault::cutShort()},
    };
    auto view = openTab();
    // Anchored at both ends, so requests for single records do not count among the reads and
    // creates looked up with it.
    const QString records = QStringLiteral("^/zones/%1/dns_records$").arg(zone.id);
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DNSHistoryService::shared().clearHistory();
        // Both cases end in the same toast. Without this the second one would match the toast of
        // the first before its own create had run.
        ASSERT_TRUE(clearToast());
        fake.injectFault("POST", QRegularExpression(records), c.fault);
        view->showAddSheet();
        DNSAddView *sheet = view->addSheet();
        ASSERT_TRUE(sheet);
        // Names run api1, api2, so n is at once the number of records, of rows and of POSTs
        // expected so far: both cases share one tab and one server.
        const QString name = QStringLiteral("api%1").arg(++n);
        QTest::keyClicks(sheet->nameField(), name);
        QTest::keyClicks(sheet->contentField(), "192.0.2.10");
        sheet->createRecord();

        EXPECT_TRUE(toastIs("DNS record created successfully", StatusBarType::success));
        // The tab is told once History holds the add; a read it began then would keep it loading until answered.
        ASSERT_TRUE(waitUntil([&] {
            return !view->addSheet() && !DNSHistoryService::shared().entries().isEmpty()
                && !view->viewModel()->isLoading();
        }));
        EXPECT_EQ(view->recordsModel()->rowCount(), n);
        // The two lists grow at opposite ends: the history puts its newest entry first, the server
        // its newest record last.
        EXPECT_EQ(DNSHistoryService::shared().entries().first().recordId, fake.records(zone.id).last().id);
        const auto posts = fake.requests("POST", records);
        ASSERT_EQ(posts.size(), n);
        int readsAfter = 0;
        QStringList log;
        // Put together for the failure message below: method, path and connection of each request,
        // to show where a read too many came from.
        for (const auto &r : fake.requests())
            log << QString::fromLatin1(r.method + ' ' + r.path + " #" + QByteArray::number(r.connection));
        // Counts the reads that arrived after the latest POST. In the second case the load on
        // opening and the read of the first case have lower indexes and stay out of the count.
        for (const auto &r : fake.requests("GET", records))
            readsAfter += r.index > posts.last().index ? 1 : 0;
        EXPECT_EQ(readsAfter, 1) << log.join(QLatin1Char('\n')).toStdString();
    }
}

// Made, but neither the cut answer nor a read tells its record: no green success beside the list's own error.
TEST_F(DNSTabTest, ACreateMadeWhoseRecordCouldNotBeReadIsToldWithoutAGreenSuccess)
{
    auto view = openTab();
    // Set after the tab has loaded, as is the fault on the reads, so the list starts out fine and
    // the trouble begins with the create.
    fake.injectFault("POST", QRegularExpression("^/zones/.*/dns_records$"), FakeCloudflareServer::Fault::cutMidBody());
    // Every read fails: Qt sends a read whose connection was dropped again by itself, now and then.
    fake.injectFault("GET", QRegularExpression("^/zones/.*/dns_records$"), FakeCloudflareServer::Fault::dropped(), -1);
    view->showAddSheet();
    DNSAddView *sheet = view->addSheet();
    ASSERT_TRUE(sheet);
    QTest::keyClicks(sheet->nameField(), "api");
    QTest::keyClicks(sheet->contentField(), "192.0.2.10");
    sheet->createRecord();

    // Told as information and not as success or error: the record was made, but what it looks like
    // is not known.
    EXPECT_TRUE(toastIs(DNSAddView::createdUnreadText, StatusBarType::info));
    ASSERT_TRUE(waitUntil([&] { return !view->addSheet(); }));
    ASSERT_TRUE(waitUntil([&] { return !DNSHistoryService::shared().entries().isEmpty(); }));
    // The add is still recorded, and the flag marks it as one whose record was never read.
    EXPECT_TRUE(DNSHistoryService::shared().entries().first().unread);
    EXPECT_EQ(writes("POST").size(), 1);
}

// SRV and CAA are made from "data" (their content is read-only to the API): the form reads it from the
// typed content, as an import does, and sends no priority or proxied beside it.
TEST_F(DNSTabTest, CreatesSRVAndCAARecordsAsData)
{
    const struct
    {
        const char *type, *name, *content;
        // How typed text becomes data: "5 5060 sip.example.com" gives weight 5, port 5060 and the
        // target, and the priority 10 comes from its own field. For CAA, "0 issue" and the quoted
        // value give flags 0, the tag and the value without its quotes.
        QJsonObject data;
        const char *stored; // the content the server derives from the data
    } cases[] = {
        {"SRV", "_sip._tcp", "5 5060 sip.example.com",
         {{"priority", 10}, {"weight", 5}, {"port", 5060}, {"target", "sip.example.com"}}, "5 5060 sip.example.com"},
        {"CAA", "@", "0 issue \"letsencrypt.org\"", {{"flags", 0}, {"tag", "issue"}, {"value", "letsencrypt.org"}},
         "0 issue \"letsencrypt.org\""},
    };
    auto view = openTab();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        view->showAddSheet();
        QPointer<DNSAddView> sheet = view->addSheet();
        ASSERT_TRUE(sheet);
        sheet->show();
        // A priority typed while SRV was chosen stays in the hidden row; CAA must not send it.
        sheet->setType("SRV");
        QTest::keyClicks(sheet->priorityField(), "10");
        sheet->setType(c.type);
        QTest::keyClicks(sheet->nameField(), c.name);
        auto *create = sheet->footerButtons()->primaryButton();
        // A lone word has neither the numbers an SRV content starts with nor the three parts of a
        // CAA one, so it serves as unreadable for both types.
        QTest::keyClicks(sheet->contentField(), "sip");
        EXPECT_FALSE(create->isEnabled()); // a content that does not read yet
        EXPECT_TRUE(sheet->contentHint()->isVisibleTo(sheet));
        sheet->contentField()->clear();
        QTest::keyClicks(sheet->contentField(), c.content);
        EXPECT_FALSE(sheet->contentHint()->isVisibleTo(sheet));
        ASSERT_TRUE(create->isEnabled());
        // The cases share one server, so the count before the click is what this round's single
        // POST is measured against.
        const int posts = writes("POST").size();
        ASSERT_TRUE(clearToast());
        QTest::mouseClick(create, Qt::LeftButton);
        ASSERT_TRUE(toastIs("DNS record created successfully", StatusBarType::success));
        ASSERT_EQ(writes("POST").size(), posts + 1);
        const QJsonObject body = writes("POST").last().json();
        EXPECT_EQ(body.value("data").toObject(), c.data);
        EXPECT_FALSE(body.contains("priority"));
        EXPECT_FALSE(body.contains("proxied"));
        ASSERT_TRUE(waitUntil([&] { return !view->addSheet() && !view->viewModel()->isLoading(); }));
        const auto stored = fake.records(zone.id);
        // Found by type and not by position, since the record of the first case is still in the
        // zone during the second.
        const auto it = std::find_if(stored.begin(), stored.end(), [&](const auto &r) { return r.type == c.type; });
        ASSERT_NE(it, stored.end());
        EXPECT_EQ(it->content, c.stored);
        EXPECT_EQ(it->data, c.data);
        // The newest entry comes first. Its value is the content the server derived from the data,
        // which the request did not have to carry as such.
        EXPECT_EQ(DNSHistoryService::shared().entries().first().newValue, c.stored);
    }
    EXPECT_EQ(view->recordsModel()->rowCount(), 2);
}

// Edits one SRV and one CAA record and checks that the new content and priority go out inside
// "data". The records are seeded with content and data that agree, as the server would hold them.
TEST_F(DNSTabTest, EditsSRVAndCAARecordsAsData)
{
    FakeCloudflareServer::Record srv;
    srv.type = "SRV";
    srv.name = "_sip._tcp";
    srv.content = "5 5060 sip.example.com";
    srv.priority = 10;
    srv.data = QJsonObject{{"priority", 10}, {"weight", 5}, {"port", 5060}, {"target", "sip.example.com"}};
    fake.addRecord(zone.id, srv);
    FakeCloudflareServer::Record caa;
    caa.type = "CAA";
    caa.name = "@";
    caa.content = "0 issue \"letsencrypt.org\"";
    caa.data = QJsonObject{{"flags", 0}, {"tag", "issue"}, {"value", "letsencrypt.org"}};
    fake.addRecord(zone.id, caa);
    const struct
    {
        // A null priority means the field is left alone, as for CAA, which has none.
        const char *type, *content, *priority;
        QJsonObject data;
    } cases[] = {
        {"SRV", "7 5061 sips.example.com", "20", {{"priority", 20}, {"weight", 7}, {"port", 5061}, {"target", "sips.example.com"}}},
        {"CAA", "128 issuewild \"ca.example; account=1\"", nullptr,
         {{"flags", 128}, {"tag", "issuewild"}, {"value", "ca.example; account=1"}}},
    };
    auto view = openTab();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        const DNSRecord *record = nullptr;
        // Looks the record up by type, so the test does not depend on the order of rows. The
        // pointer leads into the model and is used before the save, whose reload replaces the
        // rows.
        for (int row = 0; row < view->recordsModel()->rowCount(); ++row)
            if (view->recordsModel()->recordAt(row).type == c.type)
                record = &view->recordsModel()->recordAt(row);
        ASSERT_TRUE(record);
        view->editRecord(*record);
        QPointer<DNSEditView> sheet = view->editSheet();
        ASSERT_TRUE(sheet);
        sheet->show();
        EXPECT_TRUE(sheet->footerButtons()->primaryButton()->isEnabled()); // the record as loaded reads
        sheet->contentField()->setValue(c.content);
        if (c.priority)
            sheet->priorityField()->setText(c.priority);
        ASSERT_TRUE(clearToast());
        sheet->saveRecord();
        ASSERT_TRUE(toastIs("DNS record updated successfully", StatusBarType::success));
        const QJsonObject body = writes("PATCH").last().json();
        // The CAA value holds a semicolon and a space, "ca.example; account=1", and has to come
        // through as one value with its quotes taken off. For SRV the priority typed as "20"
        // becomes the number 20 within the data.
        EXPECT_EQ(body.value("data").toObject(), c.data);
        EXPECT_FALSE(body.contains("priority"));
        ASSERT_TRUE(waitUntil([&] { return !view->editSheet() && !view->viewModel()->isLoading(); }));
        const auto stored = fake.records(zone.id);
        const auto it = std::find_if(stored.begin(), stored.end(), [&](const auto &r) { return r.type == c.type; });
        ASSERT_NE(it, stored.end());
        EXPECT_EQ(it->data, c.data);
        // The type is wrapped in a QByteArray because comparing two C strings with == would
        // compare their addresses and not their letters.
        EXPECT_EQ(it->content, QString::fromUtf8(c.type == QByteArray("SRV") ? "7 5061 sips.example.com"
                                                                            : "128 issuewild \"ca.example; account=1\""));
    }
}

// The reason of a refusal (its error_chain) reaches the toast and the error page.
TEST_F(DNSTabTest, ARefusalSaysWhyInTheToastAndOnTheErrorPage)
{
    // Builds an error whose chain carries a reason of its own. Both texts are filled in by one
    // arg() call, so a percent sign with a digit in the message would not be taken for the
    // reason's place.
    const auto refusal = [](int status, const char *message, const char *reason) {
        return Fault::raw(status, QStringLiteral(R"({"success":false,"errors":[{"code":1004,"message":"%1",)"
                                                 R"("error_chain":[{"code":9207,"message":"%2"}]}],"messages":[],"result":[]})")
                                      .arg(QString::fromUtf8(message), QString::fromUtf8(reason))
                                      .toUtf8());
    };
    const auto id = fake.addRecord(zone.id, "A", "www", "192.0.2.1").id;
    auto view = openTab();
    fake.injectFault("DELETE", "/zones/" + zone.id + "/dns_records/" + id,
                     refusal(400, "DNS Validation Error", "This record is managed by another service."));
    view->deleteRecord(view->recordsModel()->recordAt(0));
    // Three parts in order: the status, the message of the error, then the reason from its chain.
    const QString text = "HTTP 400: DNS Validation Error: This record is managed by another service.";
    EXPECT_TRUE(toastIs(text, StatusBarType::error));
    EXPECT_EQ(view->contentState(), DNSView::ContentState::error);
    EXPECT_EQ(view->errorText(), text);

    // The tab already shows the delete's error, so this also checks that the refresh puts the
    // load's own text in its place. A load names no status, hence no "HTTP 403" in front.
    fake.injectFault("GET", "/zones/" + zone.id + "/dns_records", refusal(403, "Authentication error", "Token lacks DNS read."));
    QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->viewModel()->isLoading(); }));
    EXPECT_EQ(view->contentState(), DNSView::ContentState::error);
    EXPECT_EQ(view->errorText(), "Authentication error: Token lacks DNS read.");
}

// In a long zone scrolled down with no record current, in either mode, the first click on a record's
// pencil or trash acts on that record and the list stays where it is.
TEST_F(DNSTabTest, AScrolledListActsOnTheRecordPointedAt)
{
    for (int i = 0; i < 60; ++i)
        fake.addRecord(zone.id, "A", QStringLiteral("host-%1").arg(i, 2, 10, QLatin1Char('0')),
                       QStringLiteral("192.0.2.%1").arg(i + 1), 300);
    for (const auto mode : {DNSView::ViewMode::list, DNSView::ViewMode::grid}) {
        for (const bool edit : {true, false}) {
            SCOPED_TRACE(testing::Message() << int(mode) << (edit ? " pencil" : " trash"));
            // A fresh tab for each of the four combinations, because a click may leave a current
            // row and the focus behind, and the test is about a list with neither.
            auto view = openTab();
            view->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
            view->setViewMode(mode);
            QTest::qWait(20);
            QListView *list = view->recordsView();
            QScrollBar *bar = list->verticalScrollBar();
            ASSERT_GT(bar->maximum(), 0);
            // Half way down, so that a jump in either direction would show as a changed value.
            bar->setValue(bar->maximum() / 2);
            const int scrolled = bar->value();
            ASSERT_FALSE(list->currentIndex().isValid());
            ASSERT_FALSE(list->hasFocus());
            int target = -1;
            // Takes the first row that lies wholly inside the viewport and begins below its top
            // third, which keeps the target clear of the edges. A partly hidden row could be
            // scrolled into view by a click for a reason of its own.
            for (int row = 0; row < view->recordsModel()->rowCount() && target < 0; ++row) {
                const QRect cell = list->visualRect(view->recordsModel()->index(row, 0));
                if (list->viewport()->rect().contains(cell) && cell.top() > list->viewport()->height() / 3)
                    target = row;
            }
            // The rows on top are the zone's first ones when the list has not moved, so a higher
            // row confirms that it was scrolled.
            ASSERT_GT(target, 3);
            const DNSRecord record = view->recordsModel()->recordAt(target);

            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowButton(*view, target, edit));
            EXPECT_EQ(bar->value(), scrolled);
            if (edit) {
                ASSERT_TRUE(view->editSheet());
                EXPECT_EQ(view->editSheet()->nameField()->value(), record.name);
                view->editSheet()->reject();
            } else {
                ASSERT_TRUE(view->deleteConfirmation());
                // The quotes are part of what is searched for, so the box has to name exactly this
                // record and not one whose name merely contains it.
                EXPECT_TRUE(view->deleteConfirmation()->text().contains("\"" + record.name + "\""))
                    << view->deleteConfirmation()->text().toStdString();
                view->deleteConfirmation()->reject();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    EXPECT_EQ(fake.records(zone.id).size(), 60);
}

// The hints under Content and Priority come and go as the user types; the fields and the Create button
// under them stay where they were. SRV and CAA offer an example of their own content.
TEST_F(DNSTabTest, HintsKeepTheirPlaceAndSRVAndCAAShowTheirOwnExample)
{
    const struct
    {
        const char *type;
        // Says which field the unreadable and the readable text go to. The other field gets a
        // valid value beforehand, so the hint and the state of Create depend on the typed one
        // alone.
        bool typesInContent; // else in Priority
        const char *unreadable, *readable;
        const char *example;
    } cases[] = {
        {"SRV", true, "sip", "5 5060 sip.example.com", "5 5060 sip.example.com"},
        {"CAA", true, "0 issue", "0 issue \"letsencrypt.org\"", "0 issue \"letsencrypt.org\""},
        {"MX", false, "x", "10", "192.0.2.1 or target.example.com"},
    };
    auto view = openTab();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        view->showAddSheet();
        QPointer<DNSAddView> sheet = view->addSheet();
        ASSERT_TRUE(sheet);
        sheet->show();
        sheet->setType(c.type);
        EXPECT_EQ(sheet->contentField()->placeholderText(), c.example);
        QTest::keyClicks(sheet->nameField(), "host");
        // For MX the empty text types nothing and leaves the priority to the loop below. For CAA
        // the row is hidden and the number has no effect on the form.
        QTest::keyClicks(sheet->priorityField(), c.typesInContent ? "10" : "");
        QLineEdit *typed = c.typesInContent ? sheet->contentField() : sheet->priorityField();
        if (!c.typesInContent)
            QTest::keyClicks(sheet->contentField(), "mail.example.com");
        // The cast gives both branches the same type, QWidget*, which the conditional needs.
        QWidget *hint = c.typesInContent ? static_cast<QWidget *>(sheet->contentHint()) : sheet->findChild<QWidget *>("priorityHint");
        ASSERT_TRUE(hint);
        QWidget *create = sheet->footerButtons()->primaryButton();
        // Positions of the priority field, the Create button and the TTL field within the sheet,
        // so a move of the window does not count. Pending layout work is run first; otherwise the
        // old places could be read after the hint has changed.
        const auto places = [&] {
            QApplication::processEvents();
            return QList<QPoint>{sheet->priorityField()->mapTo(sheet, QPoint()), create->mapTo(sheet, QPoint()),
                                 sheet->findChild<QWidget *>("ttlField")->mapTo(sheet, QPoint())};
        };
        typed->clear();
        QTest::keyClicks(typed, c.unreadable);
        ASSERT_TRUE(hint->isVisibleTo(sheet));
        EXPECT_FALSE(create->isEnabled());
        const QList<QPoint> withHint = places();
        typed->clear();
        QTest::keyClicks(typed, c.readable);
        ASSERT_FALSE(hint->isVisibleTo(sheet));
        EXPECT_TRUE(create->isEnabled());
        // Compared with the places measured while the hint was showing: hiding it must leave its
        // room free and not pull the fields up.
        EXPECT_EQ(places(), withHint);
        sheet->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(waitUntil([&] { return !view->addSheet(); }));
    }
}

// A type chosen with the mouse leaves the picker looking as it does without focus.
TEST_F(DNSTabTest, TheTypePickerShowsNoFocusAfterAChoiceWithTheMouse)
{
    // Installed before the sheet opens, so the ring is there to follow the focus changes the test
    // makes.
    KeyboardFocusRing::install();
    auto view = openTab();
    view->showAddSheet();
    QPointer<DNSAddView> sheet = view->addSheet();
    ASSERT_TRUE(sheet);
    sheet->show();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.data()));
    QComboBox *picker = sheet->typePicker();
    sheet->nameField()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    // The look to compare with: the focus is in the name field, the type is A and the pointer has
    // not been on the picker.
    const QImage unfocused = picker->grab().toImage();
    // A choice with the mouse: a press on the picker, then the popup closes on an item.
    QTest::mouseClick(picker, Qt::LeftButton);
    // Closes the popup without choosing; the choice is made by index below. The popup may have
    // taken over as the active window, so the sheet is made active again before the focus is set.
    picker->hidePopup();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.data()));
    picker->setFocus(Qt::MouseFocusReason);
    // Changes the type and changes it back, so that the choice really happened and the picker
    // still reads "A" as in the first picture.
    picker->setCurrentIndex(picker->findText("TXT"));
    picker->setCurrentIndex(picker->findText("A"));
    // Takes the pointer off the picker, whose hover look would otherwise differ from the first
    // picture.
    QTest::mouseMove(sheet.data(), QPoint(1, 1));
    QApplication::processEvents();
    // Without the focus the two pictures would match for the wrong reason, so the test stops here
    // if the picker does not have it.
    ASSERT_TRUE(picker->hasFocus());
    EXPECT_EQ(KeyboardFocusRing::instance()->target(), nullptr);
    // Compares the pictures pixel by pixel, so a focus look painted by the picker itself shows
    // here, while the check above covers the ring drawn around it.
    EXPECT_TRUE(picker->grab().toImage() == unfocused) << "the picker paints a focus look after a click";
    sheet->reject();
}

// The record form shows no scroll bar while it fits under the sheet's cap, whatever the type shows.
TEST_F(DNSTabTest, TheRecordFormShowsNoScrollBarWhileItFits)
{
    auto view = openTab();
    for (const char *type : {"A", "CNAME", "TXT", "MX", "SRV", "CAA"}) {
        SCOPED_TRACE(type);
        view->showAddSheet();
        QPointer<DNSAddView> sheet = view->addSheet();
        ASSERT_TRUE(sheet);
        sheet->show();
        sheet->setType(type);
        // Lets the change of type settle in the layout before the height and the range of the bar
        // are read.
        QApplication::processEvents();
        ModalContainer *container = sheet->container();
        QScrollBar *bar = container->scrollArea()->verticalScrollBar();
        // A form that reaches the cap may need to scroll, so the bar is judged only below it.
        if (container->height() < ModalContainer::maxHeight) {
            EXPECT_EQ(bar->maximum(), 0) << "sheet height " << container->height();
            EXPECT_FALSE(bar->isVisible());
        }
        // Makes sure the condition above holds for at least one type; if all forms reached the
        // cap, the test would otherwise pass without having checked a bar.
        if (std::string(type) == "A") {
            EXPECT_LT(container->height(), ModalContainer::maxHeight) << "an A record's form fits";
        }
        sheet->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(waitUntil([&] { return !view->addSheet(); }));
    }
}
