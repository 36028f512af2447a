// Over 600 lines on purpose: the main screen's sidebar, pages and pointer behaviour share one window over one fake.
#include "networking/CloudflareAPIClient.h"
#include "networking/RequestBudget.h"
#include "platform/NotificationCenter.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "services/ZonesCacheService.h"
#include "support/FakeCloudflareServer.h"
#include "support/OverfilledPage.h"
#include "support/RunSync.h"
#include "support/ScaledClock.h"
#include "support/ScreenshotDir.h"
#include "support/ShownText.h"
#include "viewmodels/DashboardViewModel.h"
#include "viewmodels/ZoneSelectionModel.h"
#include "viewmodels/ZonesViewModel.h"
#include "views/bulk/BulkDeleteConfirmationView.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/OutcomeListView.h"
#include "views/components/PrimaryButton.h"
#include "views/dashboard/DashboardView.h"
#include "views/shell/DomainsListView.h"
#include "views/shell/SidebarNavList.h"
#include "views/components/KeyboardFocusRing.h"
#include "views/sites/SitesView.h"
#include "views/sites/ZoneCardDelegate.h"
#include "views/sites/ZoneRowDelegate.h"
#include "views/sites/ZonesListModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so each starts from its own fake server holding
// one account and 12 zones. Sites shows 10 rows to a page, so 12 zones give a full first page and
// a second page of two, which is what the count, pager and select-all checks rely on. The client's
// base URL, the cached token and the zones cache are shared by the whole process and are therefore
// set again before each test.
class MainScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This comes before any view exists, because a view starts its requests by itself and each
        // fixture's server has its own address.
        CloudflareAPIClient::setBaseURL(server.baseURL());
        account = server.addAccount("Acme", "acc-1").id;
        server.addZones(12, account, "site");
        KeychainService::setCachedTokenForTesting(QStringLiteral("test-token"));
        // The cache is a singleton that outlives a test, so zones left by an earlier one could
        // otherwise appear here in place of this server's.
        ZonesCacheService::shared().clearCache();
    }
    void TearDown() override { KeychainService::resetForTesting(); }

    // Without a page it counts each zone listing on record, the dashboard's included, so callers
    // clear the recorded requests first. With a page it counts that page of the list and leaves
    // out the dashboard's short count, which also asks for page 1.
    int zoneListings(const QString &page = {}) const
    {
        int count = 0;
        for (const auto &r : server.requests("GET", "/zones"))
            if (page.isEmpty() || (r.queryValue("page") == page && r.queryValue("per_page") != "5")) // 5: the dashboard's count
                ++count;
        return count;
    }

    // Sites settled for the selected account: the arriving account reloads page 1, so acting on a
    // list read before it could be overtaken.
    static bool sitesSettled(const DomainsListView &view, int total)
    {
        // The three conditions must hold in the same poll. The total can already be right while
        // the reload caused by the arriving account is still running, and a view model that isn't
        // loading may simply not have started. The total is the server's count, not the rows on
        // the page: 12 here, with 10 rows shown.
        return waitUntil([&] {
            return view.accounts().size() == 1 && view.zonesViewModel()->totalCount() == total &&
                   !view.zonesViewModel()->isLoading();
        });
    }

    // Clicks a control once it is laid out, as a user can only click what is drawn: a footer just
    // shown has no height until its layout runs.
    static void clickWhenDrawn(QWidget *control)
    {
        // ASSERT_TRUE leaves the enclosing function with a plain return, so this helper has to
        // stay void. The object name in the message tells which control never got a size.
        ASSERT_TRUE(waitUntil([&] { return !control->rect().isEmpty(); })) << control->objectName().toStdString();
        QTest::mouseClick(control, Qt::LeftButton);
    }

    // Views are locals of the test bodies, so they are destroyed before this member and the server
    // outlives whatever requests they still have open.
    FakeCloudflareServer server;
    QString account;
};

// Goes from the dashboard to Sites and then to no selection on one window, clearing the recorded
// requests between the steps so that each count belongs to one step.
TEST_F(MainScreenTest, StartsOnTheDashboardAndLoadsZonesOnlyWhenSitesIsSelected)
{
    DomainsListView view;
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.accounts().size() == 1; }));
    EXPECT_EQ(view.selectedSidebarItem(), SidebarItem::dashboard);
    EXPECT_TRUE(qobject_cast<DashboardView *>(view.detailWidget()));
    // The dashboard reads the zones its own way (one per page, then 50 per page); the list is not loaded.
    ASSERT_TRUE(waitUntil([&] { return !view.dashboardView()->viewModel()->isLoading(); }));
    EXPECT_EQ(view.selectedAccount()->id, account) << "the only account is selected";
    // The wait above has seen the dashboard finish, so none of its listings is still to come.
    // Dropping the recorded ones lets the count of 1 below stand for the Sites list alone.
    server.clearRequests();

    view.setSelectedSidebarItem(SidebarItem::sites);
    ASSERT_TRUE(waitUntil([&] { return view.zonesViewModel()->totalCount() == 12; }));
    // The total is there after the first answer. The pause gives a needless second listing time to
    // reach the server, where the exact count would catch it.
    QTest::qWait(100);
    EXPECT_EQ(zoneListings(), 1);
    EXPECT_EQ(server.requests("GET", "/zones").first().queryValue("page"), "1");
    ASSERT_TRUE(view.sitesView());
    EXPECT_EQ(view.sitesView()->contentState(), SitesView::ContentState::zones);
    // Of the 12 zones the first page holds 10, so the model has 10 rows, the text reads 10 of 12
    // and the pager shows two pages.
    EXPECT_EQ(view.sitesView()->zonesView()->model()->rowCount(), 10);
    EXPECT_EQ(view.sitesView()->infoCountText(), "Showing 10 of 12 sites");
    EXPECT_EQ(view.sitesView()->pageText(), "Page 1 of 2");

    // Selecting Sites again changes nothing and loads nothing.
    server.clearRequests();
    // Sites is already the selected section here, so the shortcut has nothing to switch to. The
    // pause that follows is there to let an unwanted listing show up.
    NotificationCenter::shared().post("com.larkspan.shortcut.nav.sites");
    QTest::qWait(100);
    EXPECT_EQ(zoneListings(), 0);

    // Clearing the selection shows the placeholder.
    view.setSelectedSidebarItem(std::nullopt);
    EXPECT_EQ(view.detailWidget()->objectName(), "noSelection");
}

// Posts the search shortcut while the dashboard is showing, then types into the field it focused
// and counts the searches that reach the server.
TEST_F(MainScreenTest, SearchShortcutSwitchesToSitesAndFocusesTheField)
{
    DomainsListView view;
    view.resize(1000, 700);
    view.show();
    QApplication::setActiveWindow(&view);
    // Qt gives keyboard focus only within the active window, so the focus check further down could
    // not pass before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // The selected section is checked on the very next line without a wait, so the notification
    // must be handled before post returns. The focus may come later and is polled for.
    NotificationCenter::shared().post("com.larkspan.shortcut.search");
    EXPECT_EQ(view.selectedSidebarItem(), SidebarItem::sites);
    ASSERT_TRUE(view.sitesView());
    ASSERT_TRUE(waitUntil([&] { return view.sitesView()->searchField()->hasFocus(); }));

    // Typing searches after the pause, for the text as typed. (A reload, such as the one the arriving
    // account causes, drops a search still waiting, so type once the accounts are in.)
    ASSERT_TRUE(waitUntil([&] { return view.accounts().size() == 1 && !view.zonesViewModel()->isLoading(); }));
    server.clearRequests();
    QTest::keyClicks(view.sitesView()->searchField(), "site-1");
    // Plain listings carry no name parameter and are skipped, so a reload in between would not be
    // taken for a search.
    const auto searches = [&] {
        QStringList names;
        for (const auto &r : server.requests("GET", "/zones"))
            if (r.hasQuery("name"))
                names << r.queryValue("name");
        return names;
    };
    ASSERT_TRUE(waitUntil([&] { return searches().size() == 1 && !view.zonesViewModel()->isLoading(); }));
    // Long enough for a second, late search to go out and be recorded. Without the pause the
    // comparison below would hold even if another search were still waiting on its timer.
    QTest::qWait(600);
    EXPECT_EQ(searches(), QStringList{"contains:site-1"}) << "one search for six keystrokes";
    EXPECT_EQ(view.searchText(), "site-1");
}

// A scrolled Sites page with nothing current, in either mode: the first click ticks or opens the zone
// under the pointer, the page stays where it is, and the click leaves no focus ring.
TEST_F(MainScreenTest, AScrolledSitesPageTicksAndOpensTheZonePointedAt)
{
    // Installed before the views are made, so that focus changes in them can be followed from the
    // start. Another test calls it too, so it must stand being repeated within one process.
    KeyboardFocusRing::install();
    // The two modes and two actions give four rounds. Each builds its own view, because a click
    // leaves a current item, a tick or focus behind, and the next round needs a list that has none
    // of them.
    for (const ListGridMode mode : {ListGridMode::list, ListGridMode::grid}) {
        for (const bool tick : {true, false}) {
            SCOPED_TRACE(testing::Message() << (mode == ListGridMode::list ? "list" : "grid") << (tick ? " tick" : " open"));
            DomainsListView view;
            // The window is this low so that ten zones don't fit and the list has something to
            // scroll, in the grid as well as in rows.
            view.resize(1000, 420);
            view.show();
            view.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
            view.setSelectedSidebarItem(SidebarItem::sites);
            ASSERT_TRUE(sitesSettled(view, 12));
            SitesView *sites = view.sitesView();
            sites->setViewMode(mode);
            QListView *list = sites->zonesView();
            QScrollBar *bar = list->verticalScrollBar();
            // Scrolled to the end once the list has laid its items out: the last item wholly in view.
            int scrolled = 0;
            QModelIndex target;
            // Each poll scrolls and looks for the target afresh, because the range can still grow
            // while the list lays its items out, and a position taken too early would not be the
            // end. The loop has no early exit, so the last row that lies wholly inside the
            // viewport wins.
            ASSERT_TRUE(waitUntil([&] {
                if (bar->maximum() <= 0)
                    return false;
                bar->setValue(bar->maximum());
                scrolled = bar->value();
                target = {};
                for (int row = 0; row < list->model()->rowCount(); ++row)
                    if (list->viewport()->rect().contains(list->visualRect(list->model()->index(row, 0))))
                        target = list->model()->index(row, 0);
                // A row beyond the third shows that the list really moved. Near the top, a click
                // that wrongly acted on an unscrolled position could still hit the right zone.
                return target.isValid() && target.row() > 2;
            })) << "viewport " << list->viewport()->height() << " max " << bar->maximum();
            // These two checks secure the starting state the test is about. Focus arriving at a Qt
            // item view without a current item can give it one, and that can scroll the list under
            // the pointer before the click is handled.
            ASSERT_FALSE(list->currentIndex().isValid());
            ASSERT_FALSE(list->hasFocus());
            // The zone is read before the click, so that what gets ticked or opened is compared
            // with what stood under the pointer at that moment. The cast needs the list to use a
            // ZonesListModel directly; a proxy model in between would break it and the row
            // numbers.
            const Zone zone = static_cast<ZonesListModel *>(list->model())->zoneAt(target.row());
            const QRect cell = list->visualRect(target);
            // Taken from the delegate of the current mode, so the click follows the drawn box when
            // its layout changes.
            const QRect box = mode == ListGridMode::list ? ZoneRowDelegate::checkBoxRect(cell) : ZoneCardDelegate::checkBoxRect(cell);
            QStringList opened;
            QObject::connect(sites, &SitesView::openZoneRequested, sites, [&](const Zone &z) { opened << z.id; });
            // visualRect answers in viewport coordinates, so the click goes to the viewport and
            // not to the list, whose frame would shift it. In the open case the point is the
            // middle of the cell, away from the box.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, tick ? box.center() : cell.center());
            EXPECT_EQ(bar->value(), scrolled);
            // Each branch also checks that the other effect stayed away: a tick opens nothing, and
            // opening ticks nothing.
            if (tick) {
                EXPECT_EQ(view.selectionModel()->count(), 1);
                EXPECT_TRUE(view.selectionModel()->isSelected(zone.id)) << zone.name.toStdString();
                EXPECT_TRUE(opened.isEmpty());
                EXPECT_FALSE(KeyboardFocusRing::hasKeyboardFocus(list)) << "a tick leaves no ring";
            } else {
                EXPECT_EQ(opened, QStringList{zone.id}) << zone.name.toStdString();
                EXPECT_EQ(view.selectionModel()->count(), 0);
            }
        }
    }
}

// Clicking from a screen's field to another sidebar section passes the focus on (the field went away
// with its screen); the mouse did that, so no control shows the keyboard's ring.
TEST_F(MainScreenTest, ClickingToAnotherSectionLeavesNoFocusRing)
{
    // The ring's target is asked for through the instance at the end, so it has to be installed by
    // then even when this test runs alone.
    KeyboardFocusRing::install();
    DomainsListView view;
    view.resize(1000, 700);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setSelectedSidebarItem(SidebarItem::sites);
    ASSERT_TRUE(waitUntil([&] { return !view.zonesViewModel()->isLoading(); }));
    // The click puts the focus into the field. Without it there would be no focus to pass on when
    // the Sites page goes away.
    clickWhenDrawn(view.sitesView()->searchField());
    ASSERT_TRUE(view.sitesView()->searchField()->hasFocus());

    QListView *nav = view.findChild<SidebarNavList *>()->listView();
    QModelIndex dashboard;
    // The row is looked up by its label, so reordering the sections or adding one doesn't send the
    // click to the wrong place.
    for (int row = 0; row < nav->model()->rowCount(); ++row)
        if (nav->model()->index(row, 0).data().toString() == "Dashboard")
            dashboard = nav->model()->index(row, 0);
    ASSERT_TRUE(dashboard.isValid());
    QTest::mouseClick(nav->viewport(), Qt::LeftButton, {}, nav->visualRect(dashboard).center());
    ASSERT_EQ(view.selectedSidebarItem(), SidebarItem::dashboard);
    // Lets focus changes and deletions that were queued by the switch take effect before the ring
    // is looked at.
    QApplication::processEvents();
    EXPECT_EQ(KeyboardFocusRing::instance()->target(), nullptr);
    // Having no focused widget at all is fine here. If something did receive the focus, it must
    // not count as focused from the keyboard.
    if (QWidget *focused = QApplication::focusWidget()) {
        EXPECT_FALSE(KeyboardFocusRing::hasKeyboardFocus(focused)) << focused->metaObject()->className();
    }
}

// The search field keeps its text across every reload, and the list under it stays filtered by it.
TEST_F(MainScreenTest, SearchTextKeepsFilteringTheListAfterReloads)
{
    DomainsListView view;
    view.resize(1000, 700);
    view.show();
    view.setSelectedSidebarItem(SidebarItem::sites);
    ASSERT_TRUE(sitesSettled(view, 12));
    // Shortens the typing pause to 10 ms, so the search goes out soon after the last key.
    view.zonesViewModel()->setSearchDebounceForTesting(10);
    QTest::keyClicks(view.sitesView()->searchField(), "site-001");
    ASSERT_TRUE(waitUntil([&] { return view.zonesViewModel()->totalCount() < 12 && !view.zonesViewModel()->isLoading(); }));
    // The number of matches is taken from the first filtered answer and only has to be above zero
    // and below 12. Each reload must then come back to exactly this number.
    const int matching = view.zonesViewModel()->totalCount();
    ASSERT_GT(matching, 0);

    // Three ways to a reload that take different paths: a shortcut notification, a change of
    // section and back, and the signal of the Sites page, emitted directly so that no zone has to
    // be added.
    const QList<std::pair<const char *, std::function<void()>>> reloads{
        {"Refresh", [] { NotificationCenter::shared().post("com.larkspan.shortcut.refresh"); }},
        {"leaving Sites and coming back", [&] {
             view.setSelectedSidebarItem(SidebarItem::history);
             view.setSelectedSidebarItem(SidebarItem::sites);
         }},
        {"a zone added", [&] { emit view.sitesView()->reloadRequested(1, false); }},
    };
    for (const auto &[name, reload] : reloads) {
        SCOPED_TRACE(name);
        server.clearRequests();
        reload();
        // Right after the trigger the view model may not be loading yet, so the wait also asks for
        // a listing recorded since the clearing. Otherwise the old, still filtered list would pass
        // the checks.
        ASSERT_TRUE(waitUntil([&] { return !server.requests("GET", "/zones").isEmpty() && !view.zonesViewModel()->isLoading(); }));
        QTest::qWait(50);
        EXPECT_EQ(view.sitesView()->searchText(), "site-001");
        EXPECT_EQ(view.zonesViewModel()->totalCount(), matching);
        for (const Zone &zone : view.zonesViewModel()->zones())
            EXPECT_TRUE(zone.name.contains("site-001")) << zone.name.toStdString();
        for (const auto &r : server.requests("GET", "/zones")) {
            // Listings of 5 or 1 per page are not held to the filter. Any other zone listing must
            // carry it, since a single one without it could bring back the unfiltered zones.
            if (r.queryValue("per_page") != "5" && r.queryValue("per_page") != "1") {
                EXPECT_EQ(r.queryValue("name"), "contains:site-001") << r.requestLine.toStdString();
            }
        }
    }
}

// Runs a deletion from select-all to the final reload, with one of the ten zones refused by the
// server, so that the count, the message and the remaining zones all have to agree.
TEST_F(MainScreenTest, SelectAllThenTypedConfirmationDeletesThePage)
{
    DomainsListView view;
    view.resize(1000, 700);
    view.show();
    view.setSelectedSidebarItem(SidebarItem::sites);
    ASSERT_TRUE(sitesSettled(view, 12));
    SitesView *sites = view.sitesView();
    ASSERT_TRUE(sites);
    EXPECT_FALSE(sites->isSelectionBarShown());
    // Select-all takes the loaded page and not the whole account, hence 10 of the 12 zones.
    clickWhenDrawn(sites->selectAllButton());
    EXPECT_EQ(view.selectionModel()->count(), 10);
    EXPECT_TRUE(sites->isSelectionBarShown());
    EXPECT_EQ(sites->selectedCountText(), "10 selected");

    // One deletion fails; the run goes on.
    const QString failing = view.zonesViewModel()->zones().at(3).id;
    const QString failingName = view.zonesViewModel()->zones().at(3).name;
    // Refuses the fourth zone on the page, so there are deletions before and after it and a run
    // that stopped at the first failure would show.
    server.injectFault("DELETE", "/zones/" + failing, FakeCloudflareServer::Fault::error(403, 1000, "forbidden"));

    clickWhenDrawn(sites->button("deleteZone"));
    BulkDeleteConfirmationView *sheet = view.bulkDeleteSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->container() ? BulkDeleteConfirmationView::titleText(10) : QString(), "Delete 10 Zones?");
    // Every zone that goes is named, in a list that scrolls when they are many.
    QStringList pageNames;
    for (const Zone &zone : view.zonesViewModel()->zones().mid(0, 10))
        pageNames << zone.name;
    // The sheet lists the names sorted without regard to case, so the page's names are put into
    // the same order before the comparison.
    pageNames.sort(Qt::CaseInsensitive);
    EXPECT_EQ(sheet->listedZoneNames(), pageNames);
    auto *list = sheet->findChild<QListWidget *>("zonesToDelete");
    ASSERT_TRUE(list);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(sheet->footer()->isPrimaryDisabled());
    // The confirmation is typed in two parts. After the first it reads deleteall10, which is a
    // mismatch and keeps the button disabled.
    QTest::keyClicks(sheet->field(), "deleteall10");
    EXPECT_TRUE(sheet->isMismatchShown());
    EXPECT_TRUE(sheet->footer()->isPrimaryDisabled());
    // The field now holds deleteall10ZONES with a space at the end. It is accepted, so neither
    // letter case nor the trailing space counts.
    QTest::keyClicks(sheet->field(), "ZONES ");
    EXPECT_FALSE(sheet->isMismatchShown());
    ASSERT_FALSE(sheet->footer()->isPrimaryDisabled());
    clickWhenDrawn(sheet->footer()->primaryButton());

    // Nine of twelve zones go, which leaves 3. The flag alone would not do, as it is also false
    // before the run begins, so the server's own count is asked for in the same poll.
    ASSERT_TRUE(waitUntil([&] { return !view.selectionModel()->isBulkDeleting() && server.zones().size() == 3; }));
    ASSERT_TRUE(waitUntil([&] { return view.zonesViewModel()->errorMessage().has_value(); }));
    // The failed zone is named with its cause.
    EXPECT_EQ(*view.zonesViewModel()->errorMessage(), "Deleted 9 zones. 1 failed.\n\n" + failingName + ": HTTP 403: forbidden");
    EXPECT_EQ(view.selectionModel()->count(), 0);
    // Ten requests for ten zones: the refused one was neither repeated nor did it keep the later
    // ones from being sent.
    EXPECT_EQ(server.requests("DELETE", "/zones/.*").size(), 10);
    ASSERT_TRUE(waitUntil([&] { return view.zonesViewModel()->totalCount() == 3; }));
    EXPECT_TRUE(view.deleteConfirmationText().isEmpty());
}

// Zones ticked and then hidden by the search still go with a deletion: its confirmation names them apart.
TEST_F(MainScreenTest, ADeletionNamesTheTickedZonesTheSearchHides)
{
    // Ticks are kept by zone id in the selection model, so they survive the list being filtered.
    // The sheet must therefore name zones that the list no longer shows.
    DomainsListView view;
    view.resize(1000, 700);
    view.show();
    view.setSelectedSidebarItem(SidebarItem::sites);
    ASSERT_TRUE(sitesSettled(view, 12));
    QString hidden;
    for (const Zone &zone : view.zonesViewModel()->zones()) {
        // The first zone that doesn't match the later search becomes the hidden one. It is set
        // before the check below, so the same pass also ticks it, and later zones that don't match
        // stay unticked.
        if (!zone.name.contains("site-001") && hidden.isEmpty())
            hidden = zone.name;
        if (zone.name.contains("site-001") || zone.name == hidden)
            view.selectionModel()->toggleZoneSelection(zone.id);
    }
    ASSERT_FALSE(hidden.isEmpty());
    view.zonesViewModel()->setSearchDebounceForTesting(10);
    QTest::keyClicks(view.sitesView()->searchField(), "site-001");
    ASSERT_TRUE(waitUntil([&] { return view.zonesViewModel()->totalCount() < 12 && !view.zonesViewModel()->isLoading(); }));

    clickWhenDrawn(view.sitesView()->button("deleteZone"));
    BulkDeleteConfirmationView *sheet = view.bulkDeleteSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->listedZoneNames().contains(hidden));
    // The exact text also shows that just one name is given as hidden; the ticked zone that
    // matches the search is not repeated here.
    EXPECT_EQ(sheet->hiddenZonesText(), "Not shown in the list now: " + hidden);
    sheet->reject();
}

// Another page of Sites starts at its top, whether the pager or a reload (as after a bulk deletion made
// from page 2) brings it; the same page reloaded keeps its place.
TEST_F(MainScreenTest, AnotherPageOfSitesStartsAtTheTop)
{
    // Together with the fixture's 12 zones this makes 22, so page 2 is full with ten rows and can
    // be scrolled like page 1.
    server.addZones(10, account, "more");
    DomainsListView view;
    view.resize(1000, 420);
    view.show();
    view.setSelectedSidebarItem(SidebarItem::sites);
    ASSERT_TRUE(sitesSettled(view, 22));
    QListView *list = view.sitesView()->zonesView();
    QScrollBar *bar = list->verticalScrollBar();
    // The range is zero until the list is laid out, so the scrolling is repeated until it takes
    // hold. A position above zero is needed for the later checks to mean anything.
    const auto scrollToEnd = [&] {
        return waitUntil([&] {
            bar->setValue(bar->maximum());
            return bar->value() > 0;
        });
    };
    // Runs the action and waits for the page to arrive. When the page asked for is the one already
    // shown, its number matches from the start and only isLoading tells when the reload is over.
    const auto showPage = [&](int page, const std::function<void()> &go) {
        go();
        return waitUntil([&] { return view.zonesViewModel()->currentPage() == page && !view.zonesViewModel()->isLoading(); });
    };

    ASSERT_TRUE(scrollToEnd());
    ASSERT_TRUE(showPage(2, [&] { clickWhenDrawn(view.sitesView()->button("nextPage")); }));
    // Scrolling that was queued with the new rows is carried out before the position is read.
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0) << "the pager's next page";

    ASSERT_TRUE(scrollToEnd());
    // Kept to compare with after the reload: page 2 has to come back at this place and not merely
    // somewhere below the top.
    const int end = bar->value();
    ASSERT_TRUE(showPage(2, [&] { view.reloadZones(2, true); }));
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), end) << "the same page reloaded";

    // The list still stands at the end of page 2 here, so a position of 0 afterwards can only come
    // from the change of page.
    ASSERT_TRUE(showPage(1, [&] { view.reloadZones(1, true); }));
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0) << "page 1 after a reload from page 2";
}

// Ticks three zones out of order and checks the names on the sheet, then cancels and checks that
// nothing was lost.
TEST_F(MainScreenTest, BulkDeletionConfirmationNamesExactlyTheTickedZones)
{
    DomainsListView view;
    view.resize(1000, 700);
    view.show();
    view.setSelectedSidebarItem(SidebarItem::sites);
    ASSERT_TRUE(sitesSettled(view, 12));
    const QList<Zone> page = view.zonesViewModel()->zones();
    // Guards the index 7 used below; at() on a shorter list would stop the program and not just
    // fail the test.
    ASSERT_GE(page.size(), 8);
    for (int row : {7, 1, 4})
        view.selectionModel()->toggleZoneSelection(page.at(row).id);

    clickWhenDrawn(view.sitesView()->button("deleteZone"));
    BulkDeleteConfirmationView *sheet = view.bulkDeleteSheet();
    ASSERT_TRUE(sheet);
    // Ticked in the order 7, 1, 4, yet expected sorted, so the sheet's order doesn't depend on the
    // order of ticking.
    QStringList ticked{page.at(7).name, page.at(1).name, page.at(4).name};
    ticked.sort(Qt::CaseInsensitive);
    EXPECT_EQ(sheet->listedZoneNames(), ticked);
    // The list stands above the text to type.
    auto *list = sheet->findChild<QListWidget *>("zonesToDelete");
    ASSERT_TRUE(list);
    // Both positions are mapped into the sheet, since the two widgets may have different parents
    // and their own y values could not be compared.
    EXPECT_LT(list->mapTo(sheet, QPoint(0, 0)).y(), sheet->field()->mapTo(sheet, QPoint(0, 0)).y());
    sheet->reject();
    EXPECT_EQ(view.selectionModel()->count(), 3) << "cancelling deletes nothing and keeps the ticks";
    EXPECT_EQ(server.zones().size(), 12);
}

// The server's message is shown as written: markup in it draws nothing and links nowhere.
TEST_F(MainScreenTest, TheZonesListErrorShowsTheServersTextAsWritten)
{
    const QString hostile = QStringLiteral("<b>Session expired</b><img src=\"/usr/share/pixmaps/debian-logo.png\">"
                                           "<a href=\"https://elsewhere.example/\">Sign in again</a>");
    // The fault is good for 100 requests, so repeated listings, such as the one the arriving
    // account causes, fail as well and no good answer replaces the error.
    server.injectFault("GET", "/zones", FakeCloudflareServer::Fault::error(400, 1000, hostile), 100);
    DomainsListView view;
    view.resize(1000, 700);
    view.show();
    view.setSelectedSidebarItem(SidebarItem::sites);
    ASSERT_TRUE(waitUntil([&] { return view.errorAlert() != nullptr; }));
    // Long runs carry break opportunities (U+200B); the text is otherwise as the server wrote it.
    EXPECT_TRUE(view.errorAlert()->text().remove(QChar(0x200B)).contains(hostile)) << view.errorAlert()->text().toStdString();
    // Compares what is drawn with the string that was set. If the box took the message for rich
    // text, the tags would be missing from the drawn text and the two would differ.
    EXPECT_EQ(shownText(view.errorAlert()), view.errorAlert()->text());
    server.clearFaults();
}

// On a nearly spent request budget the deletion waits for the window instead of meeting 429s, and a
// toast on the main screen says so while it waits.
// A deletion of 62 long-named zones that all fail: the error stays inside the smallest window, its OK button
// in reach, and lists every zone on a line of its own, each name told apart.
TEST_F(MainScreenTest, ADeletionOfManyLongNamedZonesThatFailStaysInsideTheWindow)
{
    // A plain window of fixed size holds the view as its child, and destroys it, so the error box
    // has a definite 800 by 619 frame to be measured against.
    QWidget window;
    window.resize(800, 619);
    auto *view = new DomainsListView(&window);
    view->resize(800, 619);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ZoneSelectionModel::BulkDeleteResult result;
    const QString label63(63, QLatin1Char('z'));
    // Three labels of 63 characters, the longest DNS allows, make names of 205 or 206 characters
    // that differ only in the number near their end. A row cut off on the right would therefore
    // read like its neighbours.
    for (int i = 0; i < 62; ++i)
        result.errors << label63 + QLatin1Char('.') + label63 + QLatin1Char('.') + label63 + QStringLiteral(".end-%1.example").arg(i)
                             + QStringLiteral(": HTTP 403: Authentication error");
    result.failed = 62;
    // Goes through the function that builds the message of a real run, so the text has the form
    // the error box has to take apart, without 62 requests being sent.
    const QString message = ZoneSelectionModel::resultMessage(result);
    view->zonesViewModel()->setErrorMessage(message);
    ASSERT_TRUE(waitUntil([&] { return view->errorAlert() != nullptr && view->errorAlert()->isVisible(); }));
    QMessageBox *box = view->errorAlert();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    QApplication::processEvents();
    EXPECT_EQ(box->windowTitle(), "Error");
    // The box's own text is just the summary line. The 62 causes go to the list inside it, which
    // can scroll, and that keeps the box from growing with their number.
    EXPECT_EQ(box->text(), "Deleted 0 zones. 62 failed.");
    // Measured with the window frame, as the title bar and borders take up room on the screen too.
    EXPECT_LE(box->frameGeometry().width(), 800);
    EXPECT_LE(box->frameGeometry().height(), 619);
    for (QAbstractButton *b : box->buttons())
        EXPECT_TRUE(box->rect().contains(QRect(b->mapTo(box, QPoint()), b->size())));
    auto *list = box->findChild<OutcomeListView *>(QStringLiteral("outcomes"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->lineCount(), 62);
    // A set drops equal strings, so it reaches 62 only if no two rows show the same text after
    // shortening.
    QSet<QString> shown;
    for (int row = 0; row < 62; ++row)
        shown.insert(list->shownLineAt(row));
    EXPECT_EQ(shown.size(), 62) << "two zones read the same";
    // The last row must show both the part that tells the zone apart and the start of the cause,
    // and it must still be the last zone put in.
    EXPECT_TRUE(list->shownLineAt(61).contains(QStringLiteral("end-61.example: HTTP 403"))) << list->shownLineAt(61).toStdString();
    // Pictures are saved only when a directory for them is configured; an ordinary run writes no
    // files.
    if (!screenshotDir().isEmpty()) {
        box->grab().save(screenshotFile(QStringLiteral("zone-deletion-error-62.png")));
        if (QScreen *screen = box->screen())
            screen->grabWindow(0).save(screenshotFile(QStringLiteral("zone-deletion-error-62-screen.png")));
    }
    // Closing it clears the error.
    QTest::keyClick(box, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !view->zonesViewModel()->errorMessage().has_value(); }));
}

// Nearly uses up the request allowance, starts a deletion of ten zones, looks at the waiting texts
// while the clock is held, then lets time run and checks that no request was refused.
TEST_F(MainScreenTest, BulkZoneDeletionWaitsForTheRateLimitAndSaysSo)
{
    // Static so that it outlives the test body: the fixture's server keeps the pointer it is given
    // below until it is destroyed, and that happens after the locals are gone.
    static ScaledClock clock(QDateTime::currentDateTimeUtc(), 60.0);
    // The client's budget and the server read the same clock, so both see the limit's window end
    // at the same moment. With separate clocks the client could send too early and be refused.
    RequestBudget::shared().setClock(&clock);
    server.setClock(&clock);
    DomainsListView view;
    view.resize(1000, 700);
    view.show();
    view.setSelectedSidebarItem(SidebarItem::sites);
    ASSERT_TRUE(sitesSettled(view, 12));
    SitesView *sites = view.sitesView();
    clickWhenDrawn(sites->selectAllButton());
    ASSERT_EQ(view.selectionModel()->count(), 10);
    // Two requests left of 20 a minute for the next 30 s: a third deletion sent now would be refused.
    // The clock stands still until the wait is seen, so a busy machine cannot end the window first.
    clock.hold();
    server.setRateLimitPolicy(20, 60);
    // Three requests are left, and the call below uses one of them, which leaves the two spoken of
    // above. Its answer also lets the budget learn the limit before the deletion begins.
    server.setRateLimit(3, 30);
    runSync(CloudflareAPIClient(QStringLiteral("test-token")).getUser());
    // Marks where the deletion's requests start, so that the check for 429 at the end looks at
    // those and not at the loading before.
    const int from = server.requestCount();

    clickWhenDrawn(sites->button("deleteZone"));
    BulkDeleteConfirmationView *sheet = view.bulkDeleteSheet();
    ASSERT_TRUE(sheet);
    QTest::keyClicks(sheet->field(), "deleteall10zones");
    clickWhenDrawn(sheet->footer()->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return !view.bulkDeleteWaitingText().isEmpty(); }));
    // Copied while the clock is held, because the text is emptied again once the run gets through.
    const QString waiting = view.bulkDeleteWaitingText();
    EXPECT_TRUE(waiting.startsWith("Waiting for the API's rate limit (")) << waiting.toStdString();
    EXPECT_TRUE(waitUntil([&] { return StatusBarService::shared().messageText().startsWith("Waiting for the API's rate limit ("); }));
    // From here the window can run out. With the clock still held the remaining deletions would
    // wait without end.
    clock.resume();

    ASSERT_TRUE(waitUntil([&] { return !view.selectionModel()->isBulkDeleting(); }, std::chrono::seconds(15)));
    EXPECT_TRUE(waitUntil([] { return StatusBarService::shared().messageText() == "Deleted 10 zones successfully"; }));
    EXPECT_TRUE(view.bulkDeleteWaitingText().isEmpty());
    EXPECT_EQ(server.zones().size(), 2);
    for (const auto &r : server.requests().mid(from))
        EXPECT_NE(r.status, 429) << r.requestLine.toStdString();
    // The budget is shared by the whole process, so the clock is taken away again before other
    // tests use it.
    RequestBudget::shared().setClock(nullptr);
}

// Posts the shortcut twice, first with nothing ticked and then with one zone ticked.
TEST_F(MainScreenTest, CopyZoneIdUsesTheSelectionOrTheFirstZone)
{
    DomainsListView view;
    view.show();
    view.setSelectedSidebarItem(SidebarItem::sites);
    ASSERT_TRUE(sitesSettled(view, 12));
    // Whatever was on the clipboard before must not be able to satisfy the first comparison.
    QApplication::clipboard()->clear();
    NotificationCenter::shared().post("com.larkspan.shortcut.copyZoneID");
    EXPECT_EQ(QApplication::clipboard()->text(), view.zonesViewModel()->zones().first().id);
    // The fifth zone and not the first, so the two ways of choosing an id give different results.
    view.selectionModel()->toggleZoneSelection(view.zonesViewModel()->zones().at(4).id);
    NotificationCenter::shared().post("com.larkspan.shortcut.copyZoneID");
    EXPECT_EQ(QApplication::clipboard()->text(), view.zonesViewModel()->zones().at(4).id);
}

// Builds the sheet directly, without a main screen, and compares its wording for one and for two
// zones: the singular and the plural of title, button and warning.
TEST_F(MainScreenTest, ConfirmationSheetTitlesFollowTheCount)
{
    for (const auto &[count, title, button, line] : QList<std::tuple<int, QString, QString, QString>>{
             {1, "Delete 1 Zone?", "Delete 1 Zone", "Delete 1 zone from Cloudflare"},
             {2, "Delete 2 Zones?", "Delete 2 Zones", "Delete 2 zones from Cloudflare"}}) {
        bool cancelled = false;
        // The first count names are used, so the list on the sheet always agrees with the number
        // in its texts.
        const QStringList names = QStringList{"a.example", "b.example"}.mid(0, count);
        // Takes one callback for confirming, left empty as nothing is confirmed here, and one for
        // cancelling, which sets the flag checked after reject.
        BulkDeleteConfirmationView sheet(names, ZoneSelectionModel::requiredConfirmationText(count), [] {},
                                         [&] { cancelled = true; });
        EXPECT_EQ(BulkDeleteConfirmationView::titleText(count), title);
        EXPECT_EQ(sheet.footer()->primaryButton()->text(), button);
        // The sheet may have several labels under this object name, so it is enough that one of
        // them carries the expected sentence.
        bool found = false;
        for (auto *label : sheet.findChildren<QLabel *>("warningLine"))
            found = found || label->text() == line;
        EXPECT_TRUE(found) << line.toStdString();
        EXPECT_EQ(sheet.listedZoneNames(), names);
        EXPECT_FALSE(sheet.isMismatchShown());
        sheet.reject();
        EXPECT_TRUE(cancelled);
    }
}

// A barer fixture for the dashboard: it only points the client at its server. Accounts, zones and
// analytics are added by each test, because the number of zones decides which requests are sent.
class DashboardModelTest : public ::testing::Test
{
protected:
    void SetUp() override { CloudflareAPIClient::setBaseURL(server.baseURL()); }

    QStringList zonePages() const
    {
        QStringList out;
        for (const auto &r : server.requests("GET", "/zones"))
            out << r.queryValue("page") + "x" + r.queryValue("per_page");
        return out;
    }
    // Starts a load and returns when both the totals and the analytics are done. They have
    // separate flags, so waiting for the first alone could end while analytics queries are still
    // under way.
    void load(DashboardViewModel &model, std::optional<QString> accountId)
    {
        model.loadDashboardData("token", accountId);
        ASSERT_TRUE(waitUntil([&] { return !model.isLoading() && !model.isLoadingAnalytics(); }, std::chrono::seconds(20)));
    }
    FakeCloudflareServer server;
};

// Checks the listings sent for three sizes of account. A listing is written as page x size, so 1x5
// is the short count and 2x50 the second page of fifty.
TEST_F(DashboardModelTest, ZonePagesOfFiftyAndActiveCount)
{
    struct Case
    {
        int zones;
        QStringList pages;
    };
    // 30 zones fit on one page of fifty and 70 need two. 130 would need three, but the dashboard
    // stops after two, so at most 100 zones are read in full.
    for (const Case &c : QList<Case>{{30, {"1x5", "1x50"}}, {70, {"1x5", "1x50", "2x50"}}, {130, {"1x5", "1x50", "2x50"}}}) {
        // Each case has its own server, as the zones and recorded requests of the previous one
        // would spoil both the totals and the list of pages.
        FakeCloudflareServer fake;
        CloudflareAPIClient::setBaseURL(fake.baseURL());
        const QString id = fake.addAccount("A", "acc").id;
        const auto added = fake.addZones(c.zones, id, "z");
        // Every second zone becomes pending, starting with the first, so 30 zones have 15 active
        // ones. The entries are pointers into the server, which is why the change shows in its
        // answers.
        for (int i = 0; i < added.size(); i += 2)
            added[i]->status = "pending";
        int activeFetched = 0;
        const auto all = fake.zones();
        // Counts the active zones among the first 100, which is what two pages of fifty can bring.
        // For 130 zones that is 50.
        for (int i = 0; i < std::min<qsizetype>(100, all.size()); ++i)
            activeFetched += all[i].status == "active" ? 1 : 0;
        DashboardViewModel model;
        model.loadDashboardData("token", std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return !model.isLoading() && !model.isLoadingAnalytics(); }, std::chrono::seconds(20)));
        QStringList pages;
        for (const auto &r : fake.requests("GET", "/zones"))
            pages << r.queryValue("page") + "x" + r.queryValue("per_page");
        EXPECT_EQ(pages, c.pages) << c.zones;
        EXPECT_EQ(model.totalSites(), c.zones);
        EXPECT_EQ(model.totalAccounts(), 1);
        const int fetched = std::min(c.zones, 100);
        // When not all zones were read, the active count is scaled to the total. For 130 zones the
        // call gets 50 active, 100 fetched and 130 in all; for 30 it gets 15, 30 and 30.
        EXPECT_EQ(model.activeSites(), DashboardViewModel::scaledActiveSites(activeFetched, fetched, c.zones));
    }
}

// Lets the first few GraphQL calls fail and checks which source the figures come from: the account
// query, the sum over zones, or neither.
TEST_F(DashboardModelTest, AnalyticsBranches)
{
    const QString id = server.addAccount("A", "acc").id;
    const auto zones = server.addZones(3, id, "z");
    for (auto *zone : zones)
        server.setZoneAnalytics(zone->id, {1000, 2048, 10});
    server.addRecord(zones[0]->id, "CNAME", "www", "target.example.net");
    server.addRecord(zones[0]->id, "CNAME", "@", "target.example.net");
    server.addRecord(zones[1]->id, "A", "api", "192.0.2.1");

    struct Case
    {
        const char *what;
        int failingGraphQLCalls; // the account query first, then one per zone
        std::optional<QString> accountId;
        bool figures;
        std::optional<QString> message;
        int zoneCount;
        bool partial;
    };
    // The count of failing calls picks the branch. With 1 just the account query fails and three
    // zone queries answer; with 2 the first zone fails as well and the result is partial; with 4
    // the account and all three zones fail, so there are no figures.
    const QList<Case> cases = {
        {"account figures", 0, QString("acc"), true, std::nullopt, 0, false},
        {"no account known", 0, std::nullopt, true, std::nullopt, 0, false}, // the first account is used
        {"account fails: zone sums", 1, QString("acc"), true, std::nullopt, 3, false},
        {"account and one zone fail: partial", 2, QString("acc"), true, std::nullopt, 3, true},
        {"everything fails: the error instead of zeros", 4, QString("acc"), false,
         DashboardViewModel::permissionText, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fault left from the previous case would be used up by this one's first calls and shift
        // which queries fail.
        server.clearFaults();
        if (c.failingGraphQLCalls > 0)
            server.injectFault("POST", "/graphql", FakeCloudflareServer::Fault::error(403, 10000, "Authentication error"),
                               c.failingGraphQLCalls);
        DashboardViewModel model;
        load(model, c.accountId);
        EXPECT_EQ(model.totalSubdomains(), 1);
        EXPECT_EQ(model.aggregatedAnalytics().has_value(), c.figures);
        EXPECT_EQ(model.analyticsErrorMessage(), c.message);
        if (model.aggregatedAnalytics()) {
            // Tells the two sources apart: 0 stands for the account's own figures, 3 for a sum
            // over the zones. It stays 3 when one zone failed, and partialAnalytics marks that
            // case.
            EXPECT_EQ(model.aggregatedAnalytics()->zoneCount, c.zoneCount);
            EXPECT_EQ(model.aggregatedAnalytics()->totalUniques, 0);
            EXPECT_GT(model.aggregatedAnalytics()->totalRequests, 0);
        }
        EXPECT_EQ(model.partialAnalytics().has_value(), c.partial);
    }
}

// Uses one model for three loads in turn: an empty account, the same account with two zones, and a
// load that fails, so that what survives from one to the next can be seen.
TEST_F(DashboardModelTest, NoZonesEndsAfterTheListingAndFailuresKeepOldTotals)
{
    server.addAccount("A", "acc");
    DashboardViewModel model;
    load(model, QString("acc"));
    EXPECT_EQ(model.totalSites(), 0);
    EXPECT_FALSE(model.aggregatedAnalytics());
    EXPECT_FALSE(model.analyticsErrorMessage());
    // Without zones there is nothing to measure, so the load ends before any analytics query and
    // leaves neither figures nor an error.
    EXPECT_TRUE(server.requests("POST", "/graphql").isEmpty());

    server.addZones(2, "acc", "z");
    load(model, QString("acc"));
    EXPECT_EQ(model.totalSites(), 2);
    server.injectFault("GET", "/accounts", FakeCloudflareServer::Fault::error(500, 1, "down"));
    load(model, QString("acc"));
    // The error is the server's own message. The total of 2 from the last good load stays beside
    // it, while no analytics figures remain.
    EXPECT_EQ(model.errorMessage(), std::optional<QString>("down"));
    EXPECT_EQ(model.totalSites(), 2);
    EXPECT_FALSE(model.aggregatedAnalytics());
}

// A zone whose records answer held more than its page was not read whole: its Sub Domains are not counted as
// if it had been.
TEST_F(DashboardModelTest, AZoneWhoseRecordsOverfillTheirPageIsNotCounted)
{
    server.addAccount("A", "acc");
    const auto zones = server.addZones(2, "acc", "z");
    // One record more than a page may hold, the smallest answer that breaks the page size.
    const qsizetype overfilled = CloudflareAPIClient::dnsRecordsPerPage + 1;
    server.injectFault("GET", "/zones/" + zones[0]->id + "/dns_records",
                       FakeCloudflareServer::Fault::raw(200, dnsRecordsAnswer(0, overfilled, overfilled, 1, overfilled,
                                                                              zones[0]->name)));
    DashboardViewModel model;
    load(model, QString("acc"));
    // The records are counted zone by zone beside the other loading, so this waits until no zone
    // count is in progress any more.
    ASSERT_TRUE(waitUntil([&] { return model.countZonesTotal() == 0; }));
    EXPECT_EQ(model.subdomainCountFailures(), 1);
    // The second zone is read normally, yet one failure is enough to leave the total unknown, as a
    // sum without the first zone would be too low.
    EXPECT_FALSE(model.totalSubdomainsKnown());
}

// Starts a load for one account and overtakes it with a load for another. The accounts have 5 and
// 2 zones, so the total shows whose answer was kept.
TEST_F(DashboardModelTest, AnOvertakenLoadDoesNotOverwriteNewerFigures)
{
    server.addAccount("A", "acc-a");
    server.addAccount("B", "acc-b");
    server.addZones(5, "acc-a", "a");
    server.addZones(2, "acc-b", "b");
    DashboardViewModel model;
    // Holds back one accounts answer for 400 ms, which keeps the first load waiting when the
    // second begins 50 ms later.
    server.injectFault("GET", "/accounts", FakeCloudflareServer::Fault::delay(400), 1);
    model.loadDashboardData("token", QString("acc-a"));
    QTest::qWait(50);
    model.loadDashboardData("token", QString("acc-b"));
    // The second load shares the first one's accounts read, still on its way; the first load is dropped
    // when the answer comes.
    ASSERT_TRUE(waitUntil([&] { return server.requests("GET", "/accounts").size() == 1
                                       && server.requests("GET", "/accounts").first().status == 200; },
                          std::chrono::seconds(10)));
    ASSERT_TRUE(waitUntil([&] { return model.totalSites() == 2 && !model.isLoading(); }));
    // Gives the overtaken load time to send a listing or to write its total of 5, if it were still
    // going on.
    QTest::qWait(300);
    // The two listings are those of the second load: the short count and one page of fifty, which
    // is enough for two zones.
    EXPECT_EQ(server.requests("GET", "/zones").size(), 2) << "the overtaken load sent nothing more";
    EXPECT_EQ(model.totalSites(), 2);
}

// Shows the dashboard on its own, without the main screen, so the account context that the screen
// would pass in is set by hand.
TEST_F(DashboardModelTest, DashboardScreenShowsFiguresAndTheRangeReloadsAnalyticsOnly)
{
    const QString id = server.addAccount("A", "acc").id;
    for (auto *zone : server.addZones(2, id, "z"))
        server.setZoneAnalytics(zone->id, {2'500'000, 3LL * 1024 * 1024 * 1024, 1500});
    // The view is given no token by the test, so it has to be in the cache before the view starts
    // loading.
    KeychainService::setCachedTokenForTesting(QStringLiteral("token"));
    DashboardView view;
    view.resize(1000, 800);
    view.setAccountContext(std::nullopt, {Account{"acc", "A", "standard", std::nullopt}}, std::nullopt);
    view.show();
    auto model = view.viewModel();
    ASSERT_TRUE(waitUntil([&] { return model->aggregatedAnalytics().has_value() && !model->isLoadingAnalytics(); }));
    EXPECT_EQ(view.statValue("Total Sites"), "2");
    EXPECT_EQ(view.analyticsState(), DashboardView::AnalyticsState::figures);
    EXPECT_FALSE(view.isEmptyStateShown());
    EXPECT_TRUE(view.titleText().endsWith(", there")) << "no user and no selected account";
    // The figures are the first account's: the header says which.
    auto *accountLine = view.findChild<QLabel *>(QStringLiteral("dashboardAccount"));
    ASSERT_TRUE(accountLine);
    EXPECT_EQ(accountLine->text(), "Here's what's happening in A, the first account. Choose another in the sidebar.");
    // The same account is now chosen explicitly. The figures still belong to it, but the header no
    // longer needs to explain that it is the first one.
    view.setAccountContext(std::nullopt, {Account{"acc", "A", "standard", std::nullopt}},
                           Account{"acc", "A", "standard", std::nullopt});
    EXPECT_EQ(accountLine->text(), "Here's what's happening in A.");
    server.clearRequests();
    QTest::mouseClick(view.rangeButton(2), Qt::LeftButton);
    EXPECT_EQ(model->analyticsTimeRange(), AnalyticsTimeRange::last30d);
    // Checked directly after the click, so the old figures must give way to the loading state at
    // once and not when the new answer comes.
    EXPECT_EQ(view.analyticsState(), DashboardView::AnalyticsState::loading);
    ASSERT_TRUE(waitUntil([&] { return !model->isLoadingAnalytics(); }));
    EXPECT_TRUE(server.requests("GET", "/zones").isEmpty());
    // A change of range keeps the known zones and sends one account query; the listing stays out
    // of it.
    EXPECT_EQ(server.requests("POST", "/graphql").size(), 1);
    // This fixture has no TearDown, so the token set above is removed here, before it can reach
    // the next test.
    KeychainService::resetForTesting();
}

} // namespace
