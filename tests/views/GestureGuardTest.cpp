#include "views/components/GestureGuard.h"

#include <QApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// A page with one button; its click replaces the page with another whose button stands in the same place.
struct TwoPages
{
    QWidget window;
    QStackedWidget *stack = new QStackedWidget;
    QPushButton *open = new QPushButton(QStringLiteral("Open"));
    QPushButton *danger = new QPushButton(QStringLiteral("Delete"));
    int dangerClicks = 0;

    TwoPages()
    {
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(stack);
        stack->addWidget(open);
        stack->addWidget(danger);
        QObject::connect(open, &QPushButton::clicked, &window, [this] {
            stack->setCurrentWidget(danger);
            GestureGuard::endGesture();
        });
        QObject::connect(danger, &QPushButton::clicked, &window, [this] { ++dangerClicks; });
        window.resize(200, 120);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The pointer's events as the window system gives them, stamped in milliseconds.
    void send(QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons, int stamp)
    {
        QWindow *handle = window.windowHandle();
        qt_handleMouseEvent(handle, at, handle->mapToGlobal(at), buttons, Qt::LeftButton, type, {}, stamp);
        QCoreApplication::processEvents();
    }
    void click(const QPoint &at, int stamp)
    {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, stamp);
        send(QEvent::MouseButtonRelease, at, Qt::NoButton, stamp + 30);
    }
};

struct SecondClick
{
    const char *name;
    int afterMs;  // from the first press
    QPoint moved; // from the first press
    bool reachesThePage;
};

class GestureGuardTest : public ::testing::TestWithParam<SecondClick>
{
protected:
    void SetUp() override { GestureGuard::install(); }
};

TEST_P(GestureGuardTest, TheSecondClickOfADoubleClickReachesNothingOnTheOpenedPage)
{
    const SecondClick c = GetParam();
    TwoPages pages;
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    const QPoint at = pages.open->geometry().center();
    const int stamp = QTest::lastMouseTimestamp + 10 * interval;

    pages.click(at, stamp);
    ASSERT_EQ(pages.stack->currentWidget(), pages.danger);
    const int after = c.afterMs < 0 ? interval + 1 : c.afterMs;
    const QPoint moved = c.moved.x() < 0 ? QPoint(distance + 1, 0) : c.moved;
    pages.click(at + moved, stamp + after);
    QTest::lastMouseTimestamp = stamp + after + 10 * interval;

    EXPECT_EQ(pages.dangerClicks, c.reachesThePage ? 1 : 0);
    // Whatever it was, the next click acts.
    pages.click(at, QTest::lastMouseTimestamp);
    QTest::lastMouseTimestamp += 10 * interval;
    EXPECT_EQ(pages.dangerClicks, c.reachesThePage ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, GestureGuardTest,
    ::testing::Values(SecondClick{"AtOnce", 150, {}, false}, SecondClick{"NudgedWithinTheDistance", 150, {2, -2}, false},
                      SecondClick{"AfterTheDoubleClickTime", -1, {}, true},
                      SecondClick{"BeyondTheDoubleClickDistance", 150, {-1, 0}, true}),
    [](const ::testing::TestParamInfo<SecondClick> &info) { return std::string(info.param.name); });

TEST(GestureGuard, AKeyThatOpensThePageLeavesTheNextClickAlone)
{
    GestureGuard::install();
    TwoPages pages;
    const QPoint at = pages.open->geometry().center();
    const int stamp = QTest::lastMouseTimestamp + 5000;
    // A click at the same place first, which does nothing; the key comes after it.
    pages.open->setEnabled(false);
    pages.click(at, stamp);
    pages.open->setEnabled(true);
    pages.open->setFocus();
    QTest::keyClick(pages.open, Qt::Key_Space);
    ASSERT_EQ(pages.stack->currentWidget(), pages.danger);
    EXPECT_FALSE(GestureGuard::instance()->isArmed());
    pages.click(at, stamp + 100);
    QTest::lastMouseTimestamp = stamp + 5000;
    EXPECT_EQ(pages.dangerClicks, 1);
}

} // namespace
