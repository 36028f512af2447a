/*
 * Checks the list scaffold from its status logic up to mouse and keyboard behaviour in a live
 * window. The first tests call the static state function, then set statuses and read which page
 * the scaffold's stacked widget shows. Later ones swap list and grid modes and page a list on the
 * client. The last group shares a window of 80 items, scrolled half way and with focus outside the
 * list, because its claims are about what happens when focus arrives. Those tests need the window
 * active and the list really scrollable first, so the fixture asserts both before each one.
 */
#include "views/components/ClientPaginationBar.h"
#include "views/components/KeyboardFocusRing.h"
#include "views/components/ListScaffold.h"
#include "views/components/ListStatePage.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTest>
#include <QVBoxLayout>

#include "support/CaseName.h"

#include <gtest/gtest.h>

namespace {

using State = ListScaffold::State;

// One row of the state table. The status is filled in order: loading, failed, items loaded, items
// left after filtering.
struct CascadeCase
{
    const char *name;
    ListScaffold::Status status;
    State expected;
};

class Cascade : public ::testing::TestWithParam<CascadeCase>
{
};

// stateFor is called on the type, so the order of precedence is tested without any widget. Loading
// beats error, error beats the counts, and the counts decide last.
TEST_P(Cascade, FirstStateThatHoldsWins)
{
    const CascadeCase &c = GetParam();
    EXPECT_EQ(ListScaffold::stateFor(c.status), c.expected) << c.name;
}

// The counts matter only when both flags are false: {5, 0} is nothingMatching, {5, 2} is page and
// {0, 0} is nothingLoaded. An error over five loaded items still gives error, so the items are
// then hidden.
INSTANTIATE_TEST_SUITE_P(
    Cases, Cascade,
    ::testing::Values(CascadeCase{"loading over everything", {true, true, 0, 0}, State::loading},
                      CascadeCase{"loading with items", {true, false, 5, 5}, State::loading},
                      CascadeCase{"error over nothing loaded", {false, true, 0, 0}, State::error},
                      CascadeCase{"error over items", {false, true, 5, 5}, State::error},
                      CascadeCase{"nothing loaded", {false, false, 0, 0}, State::nothingLoaded},
                      CascadeCase{"nothing matching", {false, false, 5, 0}, State::nothingMatching},
                      CascadeCase{"the page", {false, false, 5, 2}, State::page}),
    NameFromWords());

// Reads the visible page from the widget tree instead of asking the scaffold, so a state that
// changes without its page changing is caught. It relies on the scaffold having a QStackedWidget
// among its descendants.
QWidget *shownPage(ListScaffold &scaffold)
{
    return scaffold.findChild<QStackedWidget *>()->currentWidget();
}

TEST(ListScaffold, ShowsEachStatesPageAndFallsBackForNothingMatching)
{
    ListScaffold scaffold;
    auto *loading = ListStatePage::loading(new QLabel("Loading…"));
    auto *error = new ListStatePage;
    auto *empty = new ListStatePage;
    scaffold.setStatePage(State::loading, loading);
    scaffold.setStatePage(State::error, error);
    scaffold.setStatePage(State::nothingLoaded, empty);
    scaffold.resize(400, 300);
    scaffold.show();

    scaffold.setStatus({true, false, 0, 0});
    EXPECT_EQ(shownPage(scaffold), loading);
    scaffold.setStatus({false, true, 0, 0});
    EXPECT_EQ(shownPage(scaffold), error);
    scaffold.setStatus({false, false, 0, 0});
    EXPECT_EQ(shownPage(scaffold), empty);
    // Three items loaded and none matching, while no page is registered for that state. The state
    // must still say nothingMatching; only the page shown is borrowed.
    scaffold.setStatus({false, false, 3, 0});
    EXPECT_EQ(scaffold.state(), State::nothingMatching);
    EXPECT_EQ(shownPage(scaffold), empty) << "no page of its own: the nothing-loaded one";
    auto *noMatch = new ListStatePage;
    scaffold.setStatePage(State::nothingMatching, noMatch);
    // The same status is set again after the page is registered, so the check does not depend on
    // setStatePage refreshing the display itself.
    scaffold.setStatus({false, false, 3, 0});
    EXPECT_EQ(shownPage(scaffold), noMatch);
    scaffold.setStatus({false, false, 3, 3});
    EXPECT_EQ(scaffold.state(), State::page);
    // The list sits somewhere inside the page, so the test asks for ancestry and not for the list
    // view itself.
    EXPECT_TRUE(shownPage(scaffold)->isAncestorOf(scaffold.listView()));
}

TEST(ListScaffold, ModesSwapDelegatesAndGridCellsFollowTheWidth)
{
    ListScaffold scaffold;
    QStringListModel model(QStringList{"a", "b", "c"});
    QStyledItemDelegate row, card;
    QList<int> widths;
    scaffold.setModel(&model);
    // The third argument turns an available width into a cell size. It records each width it is
    // given, which lets the test prove that list mode never asks for one.
    scaffold.setDelegates(&row, &card, [&](int width) {
        widths << width;
        return QSize(width / 2, 80);
    });
    scaffold.resize(400, 300);
    scaffold.show();
    scaffold.setStatus({false, false, 3, 3});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scaffold));
    EXPECT_EQ(scaffold.listView()->itemDelegate(), &row);
    EXPECT_EQ(scaffold.listView()->viewMode(), QListView::ListMode);
    EXPECT_TRUE(widths.isEmpty());

    scaffold.setMode(ListGridMode::grid);
    EXPECT_EQ(scaffold.listView()->itemDelegate(), &card);
    EXPECT_EQ(scaffold.listView()->viewMode(), QListView::IconMode);
    // Cells are measured against the viewport, which can be narrower than the 400 px scaffold
    // because of frames and a scroll bar. A viewport of 398 would give cells of 199 x 80.
    const int viewport = scaffold.listView()->viewport()->width();
    EXPECT_EQ(scaffold.listView()->gridSize(), QSize(viewport / 2, 80));
    scaffold.resize(600, 300);
    // Gives the event loop time to deliver the resize and any layout it queues before the new cell
    // width is read.
    QTest::qWait(20);
    EXPECT_EQ(scaffold.listView()->gridSize().width(), scaffold.listView()->viewport()->width() / 2);

    scaffold.setMode(ListGridMode::list);
    EXPECT_EQ(scaffold.listView()->itemDelegate(), &row);
    // An invalid QSize is how QListView stands for no grid. A size left over from grid mode would
    // keep the rows in cells.
    EXPECT_EQ(scaffold.listView()->gridSize(), QSize());
}

TEST(ListScaffold, ClientPageFiltersCutsAndFeedsTheBar)
{
    ListScaffold scaffold;
    QStringList all;
    // Numbers are padded to two digits, bucket-01 to bucket-25, which makes the matches of a
    // search prefix easy to count.
    for (int i = 1; i <= 25; ++i)
        all << QStringLiteral("bucket-%1").arg(i, 2, 10, QLatin1Char('0'));
    const auto name = [](const QString &s) { return s; };
    // The spy is in place before the first clientPage call, so the count of one further down also
    // shows that computing a page does not itself signal a paging change.
    QSignalSpy paging(&scaffold, &ListScaffold::pagingChanged);

    // clientPage does three things in one call: it returns the slice for the bar's current page,
    // updates the bar's counts and sets the scaffold's state. With 25 items at ten a page the bar
    // has three pages.
    QStringList shown = scaffold.clientPage(all, "", name, false, false);
    ClientPaginationBar *bar = scaffold.clientPaging();
    EXPECT_EQ(shown.size(), 10);
    EXPECT_EQ(bar->totalCount(), 25);
    EXPECT_EQ(bar->totalPages(), 3);
    EXPECT_EQ(scaffold.state(), State::page);

    bar->setCurrentPage(3);
    EXPECT_EQ(paging.size(), 1);
    shown = scaffold.clientPage(all, "", name, false, false);
    // Page 3 starts at index (3 - 1) * 10 = 20, leaving the last five items.
    EXPECT_EQ(shown, all.mid(20));
    EXPECT_EQ(bar->shownCount(), 5);

    // A search leaves two matches; the page stays where it is (the screen decides whether to move it).
    shown = scaffold.clientPage(all, "BUCKET-1", name, false, false);
    // The search ignores case and matches bucket-10 to bucket-19. Page 3 would start at index 20,
    // past those ten, so the slice is empty. The state is still page, since it follows the number
    // of matches and not the size of the slice.
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(bar->totalCount(), 10);
    EXPECT_EQ(bar->currentPage(), 3);
    EXPECT_EQ(scaffold.state(), State::page);
    shown = scaffold.clientPage(all, "zzz", name, false, false);
    EXPECT_EQ(scaffold.state(), State::nothingMatching);
    EXPECT_EQ(bar->totalCount(), 0);
    shown = scaffold.clientPage(QStringList{}, "", name, false, false);
    EXPECT_EQ(scaffold.state(), State::nothingLoaded);
    // The loading flag wins even with all 25 items at hand.
    scaffold.clientPage(all, "", name, true, false);
    EXPECT_EQ(scaffold.state(), State::loading);

    // Another footer (a cursor's "load more") takes the bar's place.
    auto *more = new QPushButton("Load More");
    scaffold.setFooter(more);
    // No events are processed in between, so the bar must leave the scaffold's tree within
    // setFooter itself. The bar pointer is not used after this.
    EXPECT_TRUE(scaffold.isAncestorOf(more));
    EXPECT_FALSE(scaffold.findChild<ClientPaginationBar *>());
}

} // namespace

namespace {

// Rows of 40 px, cards of 150 x 100.
class SizedDelegate : public QStyledItemDelegate
{
public:
    // A fixed size for every item makes positions plain arithmetic: 80 rows of 40 px are 3200 px,
    // far more than the window shows.
    explicit SizedDelegate(QSize size) : m_size(size) {}
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return m_size; }

private:
    QSize m_size;
};

// A window with a field above a scaffold of 80 items, in either mode, scrolled half way down with no
// current item and the focus in the field.
struct ScrolledList
{
    QWidget window;
    QLineEdit *field = new QLineEdit;
    ListScaffold *scaffold = new ListScaffold;
    QStringListModel model;
    SizedDelegate row{QSize(300, 40)};
    SizedDelegate card{QSize(150, 100)};
    // Initialised from scaffold, so it must stay declared after it.
    QListView *list = scaffold->listView();

    explicit ScrolledList(ListGridMode mode)
    {
        QStringList names;
        for (int i = 0; i < 80; ++i)
            names << QStringLiteral("item-%1").arg(i, 2, 10, QLatin1Char('0'));
        model.setStringList(names);
        auto *column = new QVBoxLayout(&window);
        // Adding the field and the scaffold to the window's layout makes them its children, and
        // the window deletes them.
        column->addWidget(field);
        column->addWidget(scaffold, 1);
        scaffold->setModel(&model);
        // The cell size ignores the width offered. In a window 420 px wide at most two cells of
        // 150 fit side by side, so the grid scrolls as well.
        scaffold->setDelegates(&row, &card, [](int) { return QSize(150, 100); });
        scaffold->setMode(mode);
        scaffold->setStatus({false, false, 80, 80});
        window.resize(420, 400);
        window.show();
        // Key presses and focus checks need an active window; the fixture waits for that to take
        // effect. The mouse reason keeps this first focus from counting as keyboard focus.
        QApplication::setActiveWindow(&window);
        field->setFocus(Qt::MouseFocusReason);
    }

    int scrolled() const { return list->verticalScrollBar()->value(); }
    // The item wholly in view nearest the middle of the list.
    QModelIndex middleItem() const
    {
        const QRect shown = list->viewport()->rect();
        // Goes through the items in model order and takes the first one wholly in view whose top
        // is at least a third of the way down. With a viewport 300 px high that means a top of 100
        // or more. In the grid this is the leftmost such cell.
        for (int r = 0; r < model.rowCount(); ++r) {
            const QModelIndex index = model.index(r, 0);
            if (shown.contains(list->visualRect(index)) && list->visualRect(index).top() >= shown.height() / 3)
                return index;
        }
        // Invalid when no item fits, so a caller that clicks on the result should check it first.
        return {};
    }
};

class ScaffoldPointer : public ::testing::TestWithParam<ListGridMode>
{
protected:
    void SetUp() override
    {
        KeyboardFocusRing::install();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form.window));
        QScrollBar *bar = form.list->verticalScrollBar();
        // With nothing to scroll, every later check that the list stayed in place would pass
        // without testing anything.
        ASSERT_GT(bar->maximum(), 0);
        // Half way down leaves room to move either way, so a jump up or down changes the value.
        bar->setValue(bar->maximum() / 2);
        ASSERT_FALSE(form.list->currentIndex().isValid());
    }

    // Built from the test parameter when the fixture is constructed, before SetUp runs.
    ScrolledList form{GetParam()};
};

} // namespace

// The press that gives a list with no current item the focus acts on the item under the pointer: the
// list does not move first, with either button, and the item becomes current where it stands.
TEST_P(ScaffoldPointer, APressActsOnTheItemUnderItWhereItStands)
{
    const int scrolled = form.scrolled();
    const QModelIndex target = form.middleItem();
    ASSERT_TRUE(target.isValid());
    // The target has to be far from the first row, or a list that jumped to its start on focus
    // could go unnoticed.
    ASSERT_GT(target.row(), 10);
    QSignalSpy clicks(form.list, &QListView::clicked);
    QTest::mouseClick(form.list->viewport(), Qt::LeftButton, {}, form.list->visualRect(target).center());
    EXPECT_TRUE(form.list->hasFocus());
    EXPECT_EQ(form.scrolled(), scrolled);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toModelIndex(), target);
    EXPECT_EQ(form.list->currentIndex(), target);

    // A right press on another item, the focus again coming from elsewhere and no item current.
    form.field->setFocus(Qt::MouseFocusReason);
    // The first click made an item current. It is cleared after focus has left the list, to
    // restore the condition under test.
    form.list->selectionModel()->clearCurrentIndex();
    const QModelIndex other = form.model.index(target.row() + 1, 0);
    form.list->setContextMenuPolicy(Qt::CustomContextMenu);
    QSignalSpy menus(form.list, &QWidget::customContextMenuRequested);
    const QPoint at = form.list->visualRect(other).center();
    QTest::mousePress(form.list->viewport(), Qt::RightButton, {}, at);
    // QTest's mouse press does not produce a context menu event, so one is built by hand and sent
    // between press and release, at the same point.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, form.list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(form.list->viewport(), &menu);
    QTest::mouseRelease(form.list->viewport(), Qt::RightButton, {}, at);
    EXPECT_EQ(form.scrolled(), scrolled);
    ASSERT_EQ(menus.size(), 1);
    // The signal's position is looked up again through indexAt, so it must be in viewport
    // coordinates and still fall on the same item after any scrolling.
    EXPECT_EQ(form.list->indexAt(menus.at(0).at(0).toPoint()), other);
    EXPECT_EQ(form.list->currentIndex(), other);
}

// Focus from the keyboard with no current item starts on the first item wholly in view, and the list
// stays where it is; only then does the list's ring show, and a click puts it away.
TEST_P(ScaffoldPointer, KeyboardFocusStartsOnTheFirstItemInViewAndAloneShowsTheRing)
{
    const int scrolled = form.scrolled();
    QTest::keyClick(form.field, Qt::Key_Tab);
    ASSERT_TRUE(form.list->hasFocus());
    EXPECT_EQ(form.scrolled(), scrolled);
    const QModelIndex current = form.list->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_TRUE(form.list->viewport()->rect().contains(form.list->visualRect(current)));
    // The item before the current one must be cut off or out of view, which proves that the
    // current one is the first wholly visible. The list is scrolled half way, so such an item
    // exists.
    EXPECT_FALSE(form.list->viewport()->rect().contains(form.list->visualRect(form.model.index(current.row() - 1, 0))));
    EXPECT_TRUE(KeyboardFocusRing::hasKeyboardFocus(form.list));

    QTest::mouseClick(form.list->viewport(), Qt::LeftButton, {}, form.list->visualRect(form.middleItem()).center());
    EXPECT_TRUE(form.list->hasFocus());
    EXPECT_FALSE(KeyboardFocusRing::hasKeyboardFocus(form.list)) << "a click shows no ring";
    // Focus never left the list here; the key press alone changes how it counts.
    QTest::keyClick(form.list, Qt::Key_Down);
    EXPECT_TRUE(KeyboardFocusRing::hasKeyboardFocus(form.list)) << "an arrow brings it back";
}

INSTANTIATE_TEST_SUITE_P(Modes, ScaffoldPointer, ::testing::Values(ListGridMode::list, ListGridMode::grid),
                         [](const auto &info) { return info.param == ListGridMode::list ? "List" : "Grid"; });

// Back from the grid, the list is one column that scrolls: every row can be reached with the bar.
TEST(ListScaffold, BackFromTheGridTheRowsScrollInOneColumn)
{
    ScrolledList form(ListGridMode::grid);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.window));
    form.scaffold->setMode(ListGridMode::list);
    // Lets the layout queued by the mode change finish before positions are read.
    QApplication::processEvents();
    // Icon mode wraps items into columns. If wrapping stayed on, rows would continue in a second
    // column instead of below.
    EXPECT_FALSE(form.list->isWrapping());
    EXPECT_TRUE(form.list->verticalScrollBar()->isVisible());
    const QRect first = form.list->visualRect(form.model.index(0, 0));
    const QRect last = form.list->visualRect(form.model.index(79, 0));
    EXPECT_EQ(last.left(), first.left());
    // From row 0 to row 79 there are 79 steps of 40 px, 3160 in all, so there is neither a gap
    // between rows nor a leftover grid cell.
    EXPECT_EQ(last.top() - first.top(), 79 * 40);
}
