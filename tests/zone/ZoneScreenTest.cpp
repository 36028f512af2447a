// The zone screen, its detail model and the Danger tab against the fake API.
#include "networking/CloudflareAPIClient.h"
#include "networking/RequestBudget.h"
#include "platform/Clock.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "viewmodels/DangerViewModel.h"
#include "viewmodels/ZoneDetailViewModel.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/PrimaryButton.h"
#include "views/sites/AddZoneView.h"
#include "views/zone/DangerView.h"
#include "views/zone/ManageDomainView.h"
#include "views/zone/SecurityView.h"
#include "views/zone/OverviewView.h"
#include "views/zone/SegmentedPicker.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The whole text must be equal, including an ampersand if the button had one. The callers click
// the result at once, so the dialog must have a button with exactly this text.
QAbstractButton *dialogButton(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Each test gets a new fixture and so its own fake server with one zone. The base URL, the token
// and the status bar are shared by the whole process, so SetUp points the first two at this
// fixture, and the token is cleared afterwards.
class ZoneScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(fake.baseURL());
        KeychainService::setCachedTokenForTesting(QStringLiteral("test-token"));
        // The fake owns the zone and this pointer only refers to it. After a successful deletion
        // it must not be used, so a test that deletes copies the id first.
        zone = &fake.addZone("example.com");
        fake.setZoneAnalytics(zone->id, {1500, 2048, 10});
    }
    void TearDown() override { KeychainService::setCachedTokenForTesting(std::nullopt); }

    // Carries just the id, name and status, as a screen gets them when it opens. Further details
    // have to come from a load.
    Zone listed() const { return Zone{zone->id, zone->name, zone->status}; }

    bool toastIs(const QString &text, StatusBarType type)
    {
        // Text and type are checked in the same pass, so an earlier toast that matches in only one
        // of them is not accepted. The wait also lets pending network answers arrive, and it gives
        // false if the toast does not come.
        return waitUntil([&] {
            return StatusBarService::shared().messageText() == text && StatusBarService::shared().type() == type;
        });
    }

    FakeCloudflareServer fake;
    FakeCloudflareServer::Zone *zone = nullptr;
};

} // namespace

TEST_F(ZoneScreenTest, DetailModelLoadsDetailsThenAnalytics)
{
    auto model = std::make_shared<ZoneDetailViewModel>();
    model->loadZoneDetails(zone->id, "test-token");
    // Loading is already set when the call returns. The wait below could otherwise end before the
    // load had begun.
    EXPECT_TRUE(model->isLoading());
    ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    ASSERT_TRUE(model->zoneDetail());
    EXPECT_EQ(model->zoneDetail()->name, "example.com");
    // Loading ends only when the analytics are in as well, so no second wait is needed here.
    ASSERT_TRUE(model->zoneAnalytics());
    EXPECT_EQ(model->zoneAnalytics()->totalRequests, 1500);
    EXPECT_FALSE(model->zoneAnalyticsError());
    EXPECT_FALSE(model->errorMessage());
}

TEST_F(ZoneScreenTest, DetailModelFailureTexts)
{
    // 404: the message alone. A body without "id": the decoding text.
    auto model = std::make_shared<ZoneDetailViewModel>();
    // The fake has no zone with this id and answers with its own 404. The details fail, and no
    // analytics are left to show.
    model->loadZoneDetails("missing-zone", "test-token");
    ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    ASSERT_TRUE(model->errorMessage());
    EXPECT_FALSE(model->errorMessage()->startsWith("HTTP")) << model->errorMessage()->toStdString();
    EXPECT_FALSE(model->zoneAnalytics());

    // The fake now leaves "id" out of the zone's body. The same model is used again, so the new
    // failure also has to replace the message of the first one.
    zone->removedKeys << "id";
    model->loadZoneDetails(zone->id, "test-token");
    ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    ASSERT_TRUE(model->errorMessage());
    EXPECT_TRUE(model->errorMessage()->startsWith("Missing field: id. ")) << model->errorMessage()->toStdString();
}

TEST_F(ZoneScreenTest, PermissionMessageLongAfterOpeningShortAfterRangeChange)
{
    // The error comes inside a 200 answer, as GraphQL reports its errors. The -1 keeps the fault
    // in place beyond one request, because both the opening load and the later range change have
    // to meet it.
    fake.injectFault("POST", "/graphql", FakeCloudflareServer::Fault::raw(200,
        R"({"data":null,"errors":[{"message":"not authorized for that account"}]})"), -1);
    auto model = std::make_shared<ZoneDetailViewModel>();
    model->setAnalyticsTimeRange(AnalyticsTimeRange::last7d); // before any load: nothing is sent
    EXPECT_EQ(fake.requestCount(), 0);

    model->loadZoneDetails(zone->id, "test-token");
    ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    EXPECT_EQ(model->zoneAnalyticsError(), ZoneDetailViewModel::permissionMessageLong);

    model->setAnalyticsTimeRange(AnalyticsTimeRange::last30d);
    // A range change after a load fetches only the analytics, so the loading flag stays down and
    // cannot be waited on. The test waits for the text to go from the long form to the short one
    // instead.
    EXPECT_FALSE(model->isLoading());
    ASSERT_TRUE(waitUntil([&] { return model->zoneAnalyticsError() == ZoneDetailViewModel::permissionMessageShort; }));
    EXPECT_TRUE(model->zoneDetail()) << "an analytics failure leaves the details";
    EXPECT_FALSE(model->errorMessage());
}

// The Security tab's line names the zone and keeps every word, however long the name makes it.
TEST_F(ZoneScreenTest, SecurityTabShowsItsWholeLine)
{
    for (const QString &name : {QStringLiteral("a.example"), QStringLiteral("a-rather-long-subdomain-name.example-company.com")}) {
        SCOPED_TRACE(name.toStdString());
        Zone shown = listed();
        shown.name = name;
        SecurityView view(shown);
        view.resize(800, 700);
        view.show();
        // Lets the layout work queued by show() run, so that the label has its final width and
        // height before it is measured.
        QTest::qWait(0);
        auto *message = view.findChild<QLabel *>(QStringLiteral("placeholderMessage"));
        ASSERT_TRUE(message);
        EXPECT_EQ(message->text(), "Protect " + name + " with Cloudflare's security tools.");
        // heightForWidth() gives the height the wrapped text needs at the label's present width.
        // The longer name may take another line, and a label lower than this would hide part of
        // it.
        EXPECT_GE(message->height(), message->heightForWidth(message->width())) << "the last line is cut";
    }
}

TEST_F(ZoneScreenTest, ScreenShowsLoadingThenTabThenFailure)
{
    // The delay keeps the details request open long enough to see the loading state and to change
    // tabs within it.
    fake.injectFault("GET", "/zones/" + zone->id, FakeCloudflareServer::Fault::delay(200));
    ManageDomainView screen(listed());
    screen.resize(900, 700);
    screen.show();
    EXPECT_EQ(screen.contentState(), ManageDomainView::ContentState::loading);
    // Switching tabs while loading keeps the loading state; the tab chosen last shows afterwards.
    screen.tabPicker()->pick(3);
    EXPECT_EQ(screen.contentState(), ManageDomainView::ContentState::loading);
    ASSERT_TRUE(waitUntil([&] { return screen.contentState() == ManageDomainView::ContentState::tab; }));
    // Index 3 is Security in the tab order. The choice made during loading was stored in the
    // model, and the tab is built from it once the load ends.
    EXPECT_EQ(screen.viewModel()->selectedTab(), ZoneDetailTab::security);
    ASSERT_NE(screen.currentTabView(), nullptr);
    EXPECT_EQ(QString(screen.currentTabView()->metaObject()->className()), "SecurityView");

    screen.tabPicker()->pick(0);
    auto *overview = qobject_cast<OverviewView *>(screen.currentTabView());
    ASSERT_NE(overview, nullptr);

    // Choosing a range asks the model; the screen does not go back to loading.
    const int before = int(fake.requests("POST", "/graphql").size());
    overview->rangePicker()->pick(1);
    EXPECT_EQ(screen.viewModel()->analyticsTimeRange(), AnalyticsTimeRange::last7d);
    EXPECT_EQ(screen.contentState(), ManageDomainView::ContentState::tab);
    // Waits for exactly one more request than before, so the new range is fetched once. The state
    // was checked right after the pick, before an answer could change it.
    ASSERT_TRUE(waitUntil([&] { return int(fake.requests("POST", "/graphql").size()) == before + 1; }));

    // A failed load replaces every tab by the failure.
    fake.injectFault("GET", "/zones/" + zone->id, FakeCloudflareServer::Fault::error(404, 1001, "Zone not found"));
    // Showing the screen again starts a new load, which meets the fault set just above. Hiding
    // first is needed because show() does nothing on a visible widget.
    screen.hide();
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.contentState() == ManageDomainView::ContentState::failure; }));
    auto *failure = screen.findChild<QLabel *>("failureText");
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->text(), "Zone not found");
    // The failure belongs to the zone and not to one tab, so choosing Danger neither clears it nor
    // builds that tab's view.
    screen.tabPicker()->pick(4);
    EXPECT_EQ(screen.contentState(), ManageDomainView::ContentState::failure);
    EXPECT_EQ(screen.currentTabView(), nullptr);

    QSignalSpy dismissed(&screen, &ManageDomainView::dismissRequested);
    QTest::mouseClick(screen.findChild<QPushButton *>("backButton"), Qt::LeftButton);
    EXPECT_EQ(dismissed.count(), 1);
}

// A failed read of the zone says why and offers "Try Again", which reads the zone again; for an HTML page
// the status is named.
TEST_F(ZoneScreenTest, AFailedLoadShowsItsErrorAndTryAgainReadsAgain)
{
    // The two faults show where the text comes from: an API error brings its own message, while an
    // HTML page has none the screen could use and is named by its status, "HTTP error: 500".
    const struct
    {
        const char *what;
        FakeCloudflareServer::Fault fault;
        QString shown;
    } cases[] = {
        {"the API's refusal", FakeCloudflareServer::Fault::error(403, 9109, "Unauthorized to access requested resource"),
         QStringLiteral("Unauthorized to access requested resource")},
        {"an HTML page", FakeCloudflareServer::Fault::html(500), QStringLiteral("HTTP error: 500")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The fault is used up by the first load. That is why the second read, after the click,
        // succeeds without anything being reset here.
        fake.injectFault("GET", "/zones/" + zone->id, c.fault);
        ManageDomainView screen(listed());
        screen.resize(900, 700);
        screen.show();
        ASSERT_TRUE(waitUntil([&] { return screen.contentState() == ManageDomainView::ContentState::failure; }));
        auto *failure = screen.findChild<QLabel *>("failureText");
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->text(), c.shown);
        auto *tryAgain = screen.findChild<QAbstractButton *>("zoneTryAgain");
        ASSERT_NE(tryAgain, nullptr);
        EXPECT_TRUE(tryAgain->isVisible());

        // Counted after the failure and before the click, so the difference of one is the retry
        // alone.
        const int before = int(fake.requests("GET", "/zones/" + zone->id).size());
        QTest::mouseClick(tryAgain, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return screen.contentState() == ManageDomainView::ContentState::tab; }));
        EXPECT_EQ(fake.requests("GET", "/zones/" + zone->id).size(), before + 1);
        EXPECT_NE(qobject_cast<OverviewView *>(screen.currentTabView()), nullptr);
    }
}

TEST_F(ZoneScreenTest, WithoutTokenNothingLoads)
{
    // The token has to go before the screen is shown, since showing is what starts the load.
    KeychainService::setCachedTokenForTesting(std::nullopt);
    ManageDomainView screen(listed());
    screen.show();
    // Gives a request sent by mistake time to reach the fake. The state and the count are checked
    // only after that.
    QTest::qWait(50);
    EXPECT_EQ(screen.contentState(), ManageDomainView::ContentState::tab);
    EXPECT_EQ(fake.requestCount(), 0);
    EXPECT_NE(qobject_cast<OverviewView *>(screen.currentTabView()), nullptr);
}

TEST_F(ZoneScreenTest, DeletionSuccessDropsTheZoneAndDismissesLater)
{
    ManageDomainView screen(listed());
    // Long enough to look at the screen between the successful deletion and the dismissal. Both
    // would otherwise be hard to tell apart.
    screen.setDeletionDismissDelay(300ms);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.contentState() == ManageDomainView::ContentState::tab; }));
    screen.tabPicker()->pick(4);
    auto *danger = qobject_cast<DangerView *>(screen.currentTabView());
    ASSERT_NE(danger, nullptr);

    // The button only opens the dialog; "Cancel" sends nothing.
    QTest::mouseClick(danger->deleteButton(), Qt::LeftButton);
    ASSERT_NE(danger->confirmationDialog(), nullptr);
    EXPECT_EQ(danger->confirmationDialog()->text(), DangerView::confirmationMessage("example.com"));
    // Taken while the dialog is open, so the requests of the load itself are not counted against
    // "Cancel".
    const int before = fake.requestCount();
    dialogButton(danger->confirmationDialog(), "Cancel")->click();
    QTest::qWait(20);
    EXPECT_EQ(fake.requestCount(), before);

    QSignalSpy deleted(&screen, &ManageDomainView::zoneDeleted);
    QSignalSpy dismissed(&screen, &ManageDomainView::dismissRequested);
    // With the answer held back for 100 ms, the overlay and the disabled button can be checked
    // while the deletion is under way.
    fake.injectFault("DELETE", "/zones/" + zone->id, FakeCloudflareServer::Fault::delay(100));
    // A copy, because the fake drops the zone on deletion and the pointer is no good afterwards.
    const QString zoneId = zone->id;
    danger->requestDeletion();
    dialogButton(danger->confirmationDialog(), "Delete")->click();
    EXPECT_TRUE(danger->isOverlayShown());
    EXPECT_FALSE(danger->deleteButton()->isEnabled());

    // The order is fixed: zoneDeleted comes first and carries the id, the toast follows, and
    // dismissRequested waits for the delay. The delete button stays disabled throughout, so a
    // second deletion cannot be started from it.
    ASSERT_TRUE(waitUntil([&] { return deleted.count() == 1; }));
    EXPECT_EQ(deleted.at(0).at(0).toString(), zoneId);
    EXPECT_TRUE(toastIs("Zone deleted successfully", StatusBarType::success));
    EXPECT_EQ(dismissed.count(), 0) << "the screen stays for the delay";
    EXPECT_FALSE(danger->deleteButton()->isEnabled()) << "the screen takes a press while it waits";
    ASSERT_TRUE(waitUntil([&] { return dismissed.count() == 1; }));
    EXPECT_EQ(fake.zone(zoneId), nullptr);
}

TEST_F(ZoneScreenTest, DeletionAfterTheScreenWentDismissesNothing)
{
    // Held by pointer so that the test can destroy the screen while the request is still on its
    // way.
    auto screen = std::make_unique<ManageDomainView>(listed());
    screen->setDeletionDismissDelay(50ms);
    screen->viewModel()->setSelectedTab(ZoneDetailTab::danger);
    KeychainService::setCachedTokenForTesting(std::nullopt); // no load: the tab shows at once
    screen->show();
    // The deletion does need a token, so it is put back once the screen has been shown without a
    // load.
    KeychainService::setCachedTokenForTesting(QStringLiteral("test-token"));
    auto *danger = qobject_cast<DangerView *>(screen->currentTabView());
    ASSERT_NE(danger, nullptr);
    fake.injectFault("DELETE", "/zones/" + zone->id, FakeCloudflareServer::Fault::delay(100));
    QSignalSpy dismissed(screen.get(), &ManageDomainView::dismissRequested);
    // Called directly, which skips the dialog and sends the request at once.
    danger->confirmDeletion();
    // The answer is 100 ms away, so it finds the view gone. The success toast can then only come
    // from work that does not depend on the screen's lifetime.
    screen.reset(); // the user left; the deletion goes on
    EXPECT_TRUE(toastIs("Zone deleted successfully", StatusBarType::success));
    QTest::qWait(150); // the delayed dismiss finds no screen and does nothing
}

TEST_F(ZoneScreenTest, DeletionFailureAndMissingToken)
{
    // The callback itself fails the test, so a dismissal is caught whenever it comes. The short
    // delay set next makes a wrong one arrive before the test ends.
    DangerView danger(listed(), [] { ADD_FAILURE() << "dismissed after a failure"; });
    danger.setDismissDelay(10ms);
    fake.injectFault("DELETE", "/zones/" + zone->id, FakeCloudflareServer::Fault::error(403, 9109, "Unauthorized to access requested resource"));
    danger.confirmDeletion();
    // Here the status stays in front of the message, unlike the text of a failed details load,
    // which leaves it out.
    EXPECT_TRUE(toastIs("HTTP 403: Unauthorized to access requested resource", StatusBarType::error));
    ASSERT_TRUE(waitUntil([&] { return !danger.viewModel()->errorMessage(); })) << "cleared after it was shown";
    EXPECT_TRUE(danger.deleteButton()->isEnabled());
    EXPECT_NE(fake.zone(zone->id), nullptr);

    KeychainService::setCachedTokenForTesting(std::nullopt);
    // Without a token the failure is found locally: the toast appears and the number of requests
    // stays the same.
    const int before = fake.requestCount();
    danger.confirmDeletion();
    EXPECT_TRUE(toastIs("Failed to load API token", StatusBarType::error));
    EXPECT_EQ(fake.requestCount(), before);
    // Outlasts the 10 ms dismiss delay, so that a dismissal wrongly started by either failure
    // would still run into the callback.
    QTest::qWait(50);
}

// After Create the sheet offers "Done", which closes it, and growing by the created zone's section it
// stays within the window it was opened over.
TEST_F(ZoneScreenTest, AddZoneSheetOffersDoneAfterCreateAndStaysWithinItsWindow)
{
    AddZoneViewModel::Timing timing;
    // Keeps the repeated checks far apart compared with the length of the test, so that they do
    // not disturb the layout being measured.
    timing.pollInterval = 10s;
    auto model = std::make_shared<AddZoneViewModel>(timing, Clock::system());
    QWidget window;
    window.resize(1000, 700);
    window.show();
    int done = 0;
    auto *sheet = new AddZoneView(fake.addAccount(QStringLiteral("Main"), QStringLiteral("acc-main")).id, [&] { ++done; }, model,
                                  &window);
    sheet->open();
    // The positions below are meaningful only once the window system has placed the sheet.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    sheet->setZoneName("brand-new.com");
    sheet->createZone();
    // The footer is rebuilt after the model has its zone, so the new button is awaited together
    // with it.
    ASSERT_TRUE(waitUntil([&] { return model->createdZone().has_value() && sheet->doneFooterButton(); }));
    QTest::qWait(50); // the grown layout is placed
    // Both geometries are in screen coordinates and include the window frame. Checking top and
    // bottom catches a sheet that grew downwards as well as one moved up too far.
    EXPECT_LE(sheet->frameGeometry().bottom(), window.frameGeometry().bottom());
    EXPECT_GE(sheet->frameGeometry().top(), window.frameGeometry().top());
    EXPECT_FALSE(sheet->footerButtons());
    // A real click on Done has to do two things: call the callback exactly once and stop the poll
    // that began with the created zone.
    QTest::mouseClick(sheet->doneFooterButton(), Qt::LeftButton);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(model->isPolling());
    // Deleting the sheet takes it out of its parent's children, so the window does not delete it
    // again when it goes out of scope.
    delete sheet;
}

TEST_F(ZoneScreenTest, AddZoneSheetStaysWhileCreatingAndStopsThePollWhenClosed)
{
    // Holds the creation open for 200 ms, in which the attempts to close the sheet below are made.
    fake.injectFault("POST", "/zones", FakeCloudflareServer::Fault::delay(200));
    AddZoneViewModel::Timing timing;
    // Short on purpose: a poll that went on after closing would show up several times within the
    // wait at the end.
    timing.pollInterval = 50ms;
    auto model = std::make_shared<AddZoneViewModel>(timing, Clock::system());
    AddZoneView sheet(fake.addAccount(QStringLiteral("Main"), QStringLiteral("acc-main")).id, [] {}, model);
    sheet.setNoticeDuration(50ms);
    sheet.show();

    // Empty name: Create is disabled, and a call that bypasses it only shows the sheet's notice.
    EXPECT_FALSE(sheet.footerButtons()->primaryButton()->isEnabled());
    sheet.createZone();
    EXPECT_TRUE(sheet.isNoticeShown());
    EXPECT_EQ(sheet.noticeMessage(), "Please enter a domain name");
    EXPECT_TRUE(waitUntil([&] { return !sheet.isNoticeShown(); }));
    // The empty name is refused before anything is sent, so the fake has still seen no request at
    // all.
    EXPECT_EQ(fake.requestCount(), 0);

    sheet.setZoneName("brand-new.com");
    EXPECT_TRUE(sheet.footerButtons()->primaryButton()->isEnabled());
    sheet.createZone();
    EXPECT_TRUE(sheet.isLoadingOverlayShown());
    // Four ways out are tried one after the other: reject, the Escape key, the window's close and
    // the sheet's own cancel. Each must be refused, because the answer still has to reach the
    // sheet.
    sheet.reject();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    sheet.close();
    sheet.cancel();
    EXPECT_TRUE(sheet.isVisible()) << "no closing while the zone is being created";

    ASSERT_TRUE(waitUntil([&] { return model->createdZone().has_value(); }));
    EXPECT_TRUE(toastIs("Zone created successfully!", StatusBarType::success));
    EXPECT_FALSE(sheet.isLoadingOverlayShown());
    EXPECT_EQ(sheet.footerButtons(), nullptr) << "one zone per sheet: Create gives way to Done";
    ASSERT_TRUE(sheet.doneFooterButton());
    EXPECT_TRUE(sheet.doneFooterButton()->isEnabled());
    // Polling starts once the zone exists and would go on by itself, which makes the stop on
    // closing worth checking.
    EXPECT_TRUE(model->isPolling());

    sheet.close(); // the window's close works again; leaving stops the poll
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(model->isPolling());
    // A request already on its way may still land; nothing follows it.
    ASSERT_TRUE(waitUntil([] { return RequestBudget::shared().inFlight() == 0; }));
    // Read only after nothing is in flight, so a poll sent just before the close is already
    // counted.
    const int before = fake.requestCount();
    // Five poll intervals of 50 ms. If the timer were still running, the count would rise in this
    // time.
    QTest::qWait(250);
    EXPECT_EQ(fake.requestCount(), before);
}
