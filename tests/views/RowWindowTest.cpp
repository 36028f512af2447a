#include "views/components/RowWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QSpontaneKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// A page holding a button, a window of rows (a label and a button each, the button acting on its entry)
// and a button after it.
struct Page
{
    explicit Page(int rowsInView)
    {
        auto *column = new QVBoxLayout(&window);
        before = new QToolButton;
        before->setObjectName("before");
        column->addWidget(before);
        rows = new RowWindow(
            rowsInView,
            [this] {
                auto *row = new QWidget;
                auto *layout = new QHBoxLayout(row);
                layout->addWidget(new QLabel);
                auto *act = new QToolButton;
                act->setObjectName("act");
                act->setFocusPolicy(Qt::StrongFocus);
                QObject::connect(act, &QToolButton::clicked, act, [this, act] { acted << RowWindow::entryOf(act); });
                layout->addWidget(act);
                return row;
            },
            [](QWidget *row, int entry) { row->findChild<QLabel *>()->setText(QStringLiteral("entry %1").arg(entry)); });
        column->addWidget(rows);
        after = new QToolButton;
        after->setObjectName("after");
        column->addWidget(after);
        for (QToolButton *b : {before, after})
            b->setFocusPolicy(Qt::StrongFocus);
    }
    QStringList shown() const
    {
        QStringList out;
        for (QWidget *row : rows->rows())
            out << row->findChild<QLabel *>()->text();
        return out;
    }
    QToolButton *act(int row) const { return rows->rows().at(row)->findChild<QToolButton *>("act"); }

    QWidget window;
    QToolButton *before = nullptr;
    QToolButton *after = nullptr;
    RowWindow *rows = nullptr;
    QList<int> acted;
};

} // namespace

TEST(RowWindow, AHundredThousandEntriesCostTheRowsInView)
{
    Page page(5);
    page.rows->setCount(100'000);
    page.window.show();
    EXPECT_EQ(page.rows->rows().size(), 5);
    EXPECT_LT(page.rows->findChildren<QWidget *>().size(), 30);
    EXPECT_EQ(page.shown(), (QStringList{"entry 0", "entry 1", "entry 2", "entry 3", "entry 4"}));
    EXPECT_TRUE(page.rows->scrollBar()->isVisible());

    // Scrolled, the same rows show the entries scrolled to, and a row's button acts on the entry it shows.
    page.rows->scrollBar()->setValue(99'995);
    EXPECT_EQ(page.shown().last(), "entry 99999");
    page.act(4)->click();
    page.rows->setFirstShown(42);
    page.act(0)->click();
    EXPECT_EQ(page.acted, (QList<int>{99'999, 42}));

    // Fewer entries: the rows past them go, the first shown is kept where it can be, and the bar goes once
    // all fit.
    page.rows->setCount(44);
    EXPECT_EQ(page.rows->firstShown(), 39);
    EXPECT_EQ(page.shown().first(), "entry 39");
    page.rows->setCount(3);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page.shown(), (QStringList{"entry 0", "entry 1", "entry 2"}));
    EXPECT_EQ(page.rows->findChildren<QToolButton *>("act").size(), 3);
    EXPECT_FALSE(page.rows->scrollBar()->isVisible());
    page.rows->setCount(0);
    EXPECT_TRUE(page.rows->rows().isEmpty());
}

// Every entry can be reached from the keyboard: Tab past the last row in view scrolls on by one, Shift+Tab
// before the first scrolls back.
TEST(RowWindow, TabWalksEveryEntry)
{
    Page page(3);
    page.rows->setCount(5);
    page.window.show();
    page.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page.window));
    page.act(0)->setFocus();
    QStringList reached;
    for (int i = 0; i < 5; ++i) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_EQ(focus ? focus->objectName() : QString(), "act") << i;
        reached << QString::number(RowWindow::entryOf(focus));
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(reached, (QStringList{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(page.rows->firstShown(), 2);

    page.act(0)->setFocus();
    QTest::keyClick(page.act(0), Qt::Key_Backtab);
    EXPECT_EQ(RowWindow::entryOf(QApplication::focusWidget()), 1);
    EXPECT_EQ(page.rows->firstShown(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(RowWindow::entryOf(QApplication::focusWidget()), 0);
    EXPECT_EQ(page.rows->firstShown(), 0);
}

TEST(RowWindow, MoreEntriesText)
{
    EXPECT_EQ(moreEntriesText(100'000, 1000), "and 99000 more");
    EXPECT_EQ(moreEntriesText(1001, 1000), "and 1 more");
    EXPECT_EQ(moreEntriesText(1000, 1000), QString());
    EXPECT_EQ(moreEntriesText(0, 1000), QString());
}

// The wheel over any row scrolls the list a notch at a time, and leaves the page the wheel at either end.
TEST(RowWindow, TheWheelOverARowScrollsTheList)
{
    Page page(3);
    page.rows->setCount(10);
    page.window.show();
    const auto turn = [&page](int delta) {
        QWidget *over = page.rows->rows().at(1)->findChild<QLabel *>();
        const QPointF at(5, 5);
        QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // As a mouse's: only the system's own wheel goes up from the row to the list (sendEvent would make
        // it the program's own again).
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(over, &wheel);
        return wheel.isAccepted();
    };
    const int notch = std::max(1, QApplication::wheelScrollLines());
    EXPECT_FALSE(turn(120)); // at the top: the page's
    EXPECT_EQ(page.rows->firstShown(), 0);
    EXPECT_TRUE(turn(-120));
    EXPECT_EQ(page.rows->firstShown(), std::min(notch, 7));
    for (int i = 0; i < 10; ++i)
        turn(-120);
    EXPECT_EQ(page.rows->firstShown(), 7);
    EXPECT_FALSE(turn(-120)); // at the end: the page's
    // A touchpad's small deltas add up to a notch.
    for (int i = 0; i < 4; ++i)
        turn(30);
    EXPECT_EQ(page.rows->firstShown(), 7 - std::min(notch, 7));
    EXPECT_EQ(page.shown().first(), QStringLiteral("entry %1").arg(7 - std::min(notch, 7)));
}
