#include "journeys/Journey.h"

#include "services/DNSHistoryService.h"
#include "views/history/HistoryListModel.h"
#include "views/history/HistoryRowView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <algorithm>

// A change in History opens and closes on a click anywhere on its row: the summary line, the chevron and
// the detail's background. A double- or triple-click, quick or slow, opens or closes it once; a button in
// the detail keeps its own click and the detail's text can be selected.

namespace {

enum class Spot { summary, chevron, detail };

const char *spotName(Spot spot)
{
    switch (spot) {
    case Spot::summary: return "summary";
    case Spot::chevron: return "chevron";
    case Spot::detail: return "detail";
    }
    return "";
}

class HistoryFold : public Journey
{
protected:
    QAbstractItemView *list = nullptr;

    void arrange(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto entry = DNSHistoryEntry::make(QStringLiteral("shop.example"), QStringLiteral("zone-1"), DNSHistoryAction::edited,
                                               QStringLiteral("A"), QStringLiteral("host%1.shop.example").arg(i, 2, 10, QChar('0')));
            entry.oldValue = QStringLiteral("198.51.100.1");
            entry.newValue = QStringLiteral("198.51.100.2");
            entry.recordId = QStringLiteral("rec-%1").arg(i);
            DNSHistoryService::shared().record(entry);
        }
        signedIn();
        fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme"));
        launch();
        openSection(QStringLiteral("History"));
        list = waitFor<QAbstractItemView>(QStringLiteral("historyList"));
        waitUntil([&] { return list->model()->rowCount() == count; }, QStringLiteral("the changes listed"));
        settle();
    }

    QModelIndex rowNamed(const QString &name) const
    {
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            const QModelIndex index = list->model()->index(r, 0);
            if (index.data(HistoryRowView::EntryRole).value<DNSHistoryEntry>().recordName == name)
                return index;
        }
        return {};
    }

    static bool isOpen(const QModelIndex &index) { return index.data(HistoryRowView::ExpandedRole).toBool(); }

    // Where on the row the user points, in the viewport, within what the list shows of the row; the
    // detail's background only while it is open.
    QPoint pointAt(const QModelIndex &index, Spot spot) const
    {
        const QRect row = list->visualRect(index);
        QWidget *detail = isOpen(index) ? list->indexWidget(index) : nullptr;
        const int shownBottom = list->viewport()->height() - 1;
        switch (spot) {
        case Spot::summary: {
            const int summaryBottom = std::min(detail ? detail->geometry().top() : row.bottom(), shownBottom);
            return {row.left() + 120, (row.top() + summaryBottom) / 2};
        }
        case Spot::chevron: return HistoryRowView::chevronRect(row).center();
        case Spot::detail: {
            // Left of the values, under the row's badge: the detail's own background.
            if (!detail)
                return {};
            const int top = detail->geometry().top();
            return {detail->geometry().left() + 12, (top + std::min(detail->geometry().bottom(), shownBottom)) / 2};
        }
        }
        return {};
    }

    // The pointer's events as the window system gives them: to the window, stamped in milliseconds.
    void send(QEvent::Type type, const QPoint &global, Qt::MouseButtons buttons, int stamp)
    {
        QWindow *handle = window()->windowHandle();
        qt_handleMouseEvent(handle, handle->mapFromGlobal(global), global, buttons, Qt::LeftButton, type, {}, stamp);
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // Presses at `at` (viewport) at each time in `presses` (ms from the first), each released 40 ms later.
    void gesture(const QPoint &at, const QList<int> &presses)
    {
        const QPoint global = list->viewport()->mapToGlobal(at);
        const int stamp = QTest::lastMouseTimestamp + 10'000;
        for (int t : presses) {
            send(QEvent::MouseButtonPress, global, Qt::LeftButton, stamp + t);
            send(QEvent::MouseButtonRelease, global, Qt::NoButton, stamp + t + 40);
        }
        QTest::lastMouseTimestamp = stamp + presses.last() + 10'000;
    }

    // Clicks the row at `spot` and waits for it to be open or closed as `open` says.
    void clickAndExpect(const QString &name, Spot spot, bool open)
    {
        const QModelIndex index = rowNamed(name);
        const QPoint at = pointAt(index, spot);
        ASSERT_FALSE(at.isNull()) << spotName(spot);
        ASSERT_EQ(list->indexAt(at), index) << "the " << spotName(spot) << " is not on the row";
        click(list->viewport(), at);
        waitUntil([&] { return isOpen(rowNamed(name)) == open; },
                  QStringLiteral("%1 %2 by a click on its %3").arg(name, open ? "open" : "closed", spotName(spot)));
        // Open, the row's detail is on screen as a live part.
        if (open)
            waitUntil([&] { QWidget *d = list->indexWidget(rowNamed(name)); return d && d->isVisible(); },
                      QStringLiteral("the detail shown"));
    }
};

} // namespace

TEST_F(HistoryFold, AnOpenChangeClosesOnItsSummaryItsChevronAndItsDetailAndOpensAgain)
{
    arrange(3);
    const QString name = QStringLiteral("host01.shop.example");
    clickAndExpect(name, Spot::summary, true);
    clickAndExpect(name, Spot::summary, false);
    clickAndExpect(name, Spot::chevron, true);
    clickAndExpect(name, Spot::chevron, false);
    clickAndExpect(name, Spot::summary, true);
    clickAndExpect(name, Spot::chevron, false);
    clickAndExpect(name, Spot::chevron, true);
    clickAndExpect(name, Spot::detail, false);
    clickAndExpect(name, Spot::summary, true);

    // The detail's button keeps its click: it asks for the rollback and leaves the row open.
    QWidget *detail = list->indexWidget(rowNamed(name));
    QPushButton *rollBack = nullptr;
    for (auto *button : detail->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Roll Back This Change"))
            rollBack = button;
    ASSERT_NE(rollBack, nullptr);
    click(rollBack);
    waitForDialog(QStringLiteral("Roll Back This Change"));
    EXPECT_TRUE(isOpen(rowNamed(name)));
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, QStringLiteral("the question closed"));

    // The values' text is selected by a drag, and the row stays open.
    auto *value = detail->findChild<QTextEdit *>();
    ASSERT_NE(value, nullptr);
    QTest::mousePress(value->viewport(), Qt::LeftButton, {}, QPoint(1, value->viewport()->height() / 2));
    QTest::mouseMove(value->viewport(), QPoint(value->viewport()->width() - 2, value->viewport()->height() / 2));
    QTest::mouseRelease(value->viewport(), Qt::LeftButton, {}, QPoint(value->viewport()->width() - 2, value->viewport()->height() / 2));
    EXPECT_FALSE(value->textCursor().selectedText().isEmpty());
    EXPECT_TRUE(isOpen(rowNamed(name)));
}

namespace {

struct FoldGesture
{
    const char *name;
    QList<int> presses; // ms from the first press
};

const FoldGesture foldGestures[] = {
    {"DoubleClick120", {0, 120}},
    {"SlowDoubleClick450", {0, 450}},
    {"SlowDoubleClick800", {0, 800}},
    {"TripleClick150", {0, 150, 300}},
};

struct FoldPlace
{
    Spot spot;
    bool open;
};

const FoldPlace foldPlaces[] = {
    {Spot::summary, false}, {Spot::chevron, false}, {Spot::summary, true}, {Spot::chevron, true}, {Spot::detail, true},
};

void PrintTo(const FoldGesture &g, std::ostream *out)
{
    *out << g.name;
}

void PrintTo(const FoldPlace &p, std::ostream *out)
{
    *out << spotName(p.spot) << (p.open ? " of an open row" : " of a closed row");
}

using FoldParam = std::tuple<FoldGesture, FoldPlace>;

class HistoryFoldGesture : public HistoryFold, public ::testing::WithParamInterface<FoldParam>
{
};

} // namespace

// A gesture on a row, open or closed, shown whole or cut by the list's bottom edge, turns it over once.
TEST_P(HistoryFoldGesture, TurnsTheRowOverOnce)
{
    const auto &[g, place] = GetParam();
    arrange(30);
    auto *model = qobject_cast<HistoryListModel *>(list->model());
    ASSERT_NE(model, nullptr);
    const QString name = QStringLiteral("host20.shop.example");
    if (place.open) {
        // Opened by the keyboard, so that nothing of a click lingers.
        list->setFocus();
        list->setCurrentIndex(rowNamed(name));
        QTest::keyClick(list, Qt::Key_Return);
        waitUntil([&] { return isOpen(rowNamed(name)) && list->indexWidget(rowNamed(name)); }, QStringLiteral("the row open"));
    }
    // The row at the list's bottom edge, cut by it: its summary and a strip of its detail in view.
    const QRect row = list->visualRect(rowNamed(name));
    const int shownOfRow = place.open ? list->indexWidget(rowNamed(name))->geometry().top() - row.top() + 30 : 48;
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + row.top() -
                                        (list->viewport()->height() - shownOfRow));
    waitUntil([&] { return list->visualRect(rowNamed(name)).bottom() >= list->viewport()->height(); },
              QStringLiteral("the row cut by the list's edge"));
    if (place.open)
        waitUntil([&] { return list->indexWidget(rowNamed(name))->isVisible(); }, QStringLiteral("the detail drawn"));

    const QPoint at = pointAt(rowNamed(name), place.spot);
    ASSERT_TRUE(list->viewport()->rect().contains(at)) << "the spot is not in view";
    ASSERT_EQ(list->indexAt(at), rowNamed(name));

    int turns = 0;
    QObject::connect(model, &HistoryListModel::expansionChanged, list, [&](const QModelIndex &changed, bool) {
        if (changed.data(HistoryRowView::EntryRole).value<DNSHistoryEntry>().recordName == name)
            ++turns;
    });
    const int scroll = list->verticalScrollBar()->value();
    gesture(at, g.presses);
    settle();
    EXPECT_EQ(turns, 1);
    EXPECT_EQ(isOpen(rowNamed(name)), !place.open);
    EXPECT_EQ(list->verticalScrollBar()->value(), scroll) << "the list moved under the pointer";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Gestures, HistoryFoldGesture,
                         ::testing::Combine(::testing::ValuesIn(foldGestures), ::testing::ValuesIn(foldPlaces)),
                         [](const ::testing::TestParamInfo<FoldParam> &info) {
                             const FoldPlace &place = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) + "_" + spotName(place.spot) +
                                    (place.open ? "_Open" : "_Closed");
                         });

namespace {

enum class OpenedBy { keyboard, click };

class HistoryLastRow : public HistoryFold, public ::testing::WithParamInterface<OpenedBy>
{
};

} // namespace

// The last change of a long History, opened with the list at its end. From the keyboard (Tab from the
// search, End, Return) its detail comes into view; by a click the list stays put, as the row is under the
// pointer.
TEST_P(HistoryLastRow, OpensItsDetail)
{
    arrange(30);
    const QString name = QStringLiteral("host00.shop.example"); // the oldest, listed last
    QScrollBar *bar = list->verticalScrollBar();
    if (GetParam() == OpenedBy::keyboard) {
        click(waitFor(QStringLiteral("historySearch")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_End);
        ASSERT_EQ(list->currentIndex(), rowNamed(name));
    } else {
        bar->setValue(bar->maximum());
    }
    waitUntil([&] { return bar->value() == bar->maximum() && bar->maximum() > 0; }, QStringLiteral("the list at its end"));
    const int scroll = bar->value();
    const int rowTop = list->visualRect(rowNamed(name)).top();

    if (GetParam() == OpenedBy::keyboard)
        QTest::keyClick(list, Qt::Key_Return);
    else
        click(list->viewport(), pointAt(rowNamed(name), Spot::summary));
    waitUntil([&] { QWidget *d = list->indexWidget(rowNamed(name)); return isOpen(rowNamed(name)) && d; },
              QStringLiteral("the change open"));
    settle();

    if (GetParam() == OpenedBy::keyboard) {
        QWidget *detail = list->indexWidget(rowNamed(name));
        waitUntil([&] { return list->viewport()->rect().contains(detail->geometry()) && detail->isVisible(); },
                  QStringLiteral("the opened change's detail in view"));
        EXPECT_GE(list->visualRect(rowNamed(name)).top(), 0) << "the summary went out of view";
    } else {
        EXPECT_EQ(bar->value(), scroll) << "the list moved under the pointer";
        EXPECT_EQ(list->visualRect(rowNamed(name)).top(), rowTop);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, HistoryLastRow, ::testing::Values(OpenedBy::keyboard, OpenedBy::click),
                         [](const ::testing::TestParamInfo<OpenedBy> &info) {
                             return std::string(info.param == OpenedBy::keyboard ? "Keyboard" : "Click");
                         });
