#include "views/components/ClientPaginationBar.h"
#include "views/components/ListScaffold.h"
#include "views/components/ListStatePage.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using State = ListScaffold::State;

struct CascadeCase
{
    const char *name;
    ListScaffold::Status status;
    State expected;
};

class Cascade : public ::testing::TestWithParam<CascadeCase>
{
};

TEST_P(Cascade, FirstStateThatHoldsWins)
{
    const CascadeCase &c = GetParam();
    EXPECT_EQ(ListScaffold::stateFor(c.status), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Cascade,
    ::testing::Values(CascadeCase{"loading over everything", {true, true, 0, 0}, State::loading},
                      CascadeCase{"loading with items", {true, false, 5, 5}, State::loading},
                      CascadeCase{"error over nothing loaded", {false, true, 0, 0}, State::error},
                      CascadeCase{"error over items", {false, true, 5, 5}, State::error},
                      CascadeCase{"nothing loaded", {false, false, 0, 0}, State::nothingLoaded},
                      CascadeCase{"nothing matching", {false, false, 5, 0}, State::nothingMatching},
                      CascadeCase{"the page", {false, false, 5, 2}, State::page}));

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
    scaffold.setStatus({false, false, 3, 0});
    EXPECT_EQ(scaffold.state(), State::nothingMatching);
    EXPECT_EQ(shownPage(scaffold), empty) << "no page of its own: the nothing-loaded one";
    auto *noMatch = new ListStatePage;
    scaffold.setStatePage(State::nothingMatching, noMatch);
    scaffold.setStatus({false, false, 3, 0});
    EXPECT_EQ(shownPage(scaffold), noMatch);
    scaffold.setStatus({false, false, 3, 3});
    EXPECT_EQ(scaffold.state(), State::page);
    EXPECT_TRUE(shownPage(scaffold)->isAncestorOf(scaffold.listView()));
}

TEST(ListScaffold, ModesSwapDelegatesAndGridCellsFollowTheWidth)
{
    ListScaffold scaffold;
    QStringListModel model(QStringList{"a", "b", "c"});
    QStyledItemDelegate row, card;
    QList<int> widths;
    scaffold.setModel(&model);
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
    const int viewport = scaffold.listView()->viewport()->width();
    EXPECT_EQ(scaffold.listView()->gridSize(), QSize(viewport / 2, 80));
    scaffold.resize(600, 300);
    QTest::qWait(20);
    EXPECT_EQ(scaffold.listView()->gridSize().width(), scaffold.listView()->viewport()->width() / 2);

    scaffold.setMode(ListGridMode::list);
    EXPECT_EQ(scaffold.listView()->itemDelegate(), &row);
    EXPECT_EQ(scaffold.listView()->gridSize(), QSize());
}

TEST(ListScaffold, ClientPageFiltersCutsAndFeedsTheBar)
{
    ListScaffold scaffold;
    QStringList all;
    for (int i = 1; i <= 25; ++i)
        all << QStringLiteral("bucket-%1").arg(i, 2, 10, QLatin1Char('0'));
    const auto name = [](const QString &s) { return s; };
    QSignalSpy paging(&scaffold, &ListScaffold::pagingChanged);

    QStringList shown = scaffold.clientPage(all, "", name, false, false);
    ClientPaginationBar *bar = scaffold.clientPaging();
    EXPECT_EQ(shown.size(), 10);
    EXPECT_EQ(bar->totalCount(), 25);
    EXPECT_EQ(bar->totalPages(), 3);
    EXPECT_EQ(scaffold.state(), State::page);

    bar->setCurrentPage(3);
    EXPECT_EQ(paging.size(), 1);
    shown = scaffold.clientPage(all, "", name, false, false);
    EXPECT_EQ(shown, all.mid(20));
    EXPECT_EQ(bar->shownCount(), 5);

    // A search leaves two matches; the page stays where it is (the screen decides whether to move it).
    shown = scaffold.clientPage(all, "BUCKET-1", name, false, false);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(bar->totalCount(), 10);
    EXPECT_EQ(bar->currentPage(), 3);
    EXPECT_EQ(scaffold.state(), State::page);
    shown = scaffold.clientPage(all, "zzz", name, false, false);
    EXPECT_EQ(scaffold.state(), State::nothingMatching);
    EXPECT_EQ(bar->totalCount(), 0);
    shown = scaffold.clientPage(QStringList{}, "", name, false, false);
    EXPECT_EQ(scaffold.state(), State::nothingLoaded);
    scaffold.clientPage(all, "", name, true, false);
    EXPECT_EQ(scaffold.state(), State::loading);

    // Another footer (a cursor's "load more") takes the bar's place.
    auto *more = new QPushButton("Load More");
    scaffold.setFooter(more);
    EXPECT_TRUE(scaffold.isAncestorOf(more));
    EXPECT_FALSE(scaffold.findChild<ClientPaginationBar *>());
}

} // namespace
