#include "views/components/GestureGuard.h"

#include "platform/Clock.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The pointer's events as the window system gives them: to the window under the pointer, stamped in
// milliseconds.
QWindow *windowAt(const QPoint &global)
{
    // A dialog is in front of the window it belongs to.
    QWidget *found = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->geometry().contains(global) && (!found || qobject_cast<QDialog *>(top)))
            found = top;
    return found ? found->windowHandle() : nullptr;
}

void send(QEvent::Type type, const QPoint &global, Qt::MouseButtons buttons, int stamp)
{
    QWindow *handle = windowAt(global);
    ASSERT_NE(handle, nullptr) << "no window at " << global.x() << "," << global.y();
    qt_handleMouseEvent(handle, handle->mapFromGlobal(global), global, buttons, Qt::LeftButton, type, {}, stamp);
    QCoreApplication::processEvents();
}

void press(const QPoint &global, int stamp)
{
    send(QEvent::MouseButtonPress, global, Qt::LeftButton, stamp);
    send(QEvent::MouseButtonRelease, global, Qt::NoButton, stamp + 30);
}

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
        window.setGeometry(100, 100, 200, 120);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QPoint at() const { return open->mapToGlobal(open->rect().center()); }
};

struct LaterPress
{
    int afterMs;  // from the first press
    QPoint moved; // from the first press
    bool acts = false;
};

struct Gesture
{
    const char *name;
    QList<LaterPress> presses;
    // Before the later presses: the pointer goes beyond the double-click distance and comes back, or a
    // key is pressed.
    enum class Before { nothing, pointerLeaves, keyPress } before = Before::nothing;
};

void PrintTo(const Gesture &g, std::ostream *out)
{
    *out << g.name;
}

class GestureGuardTest : public ::testing::TestWithParam<Gesture>
{
protected:
    void SetUp() override { GestureGuard::install(); }
};

TEST_P(GestureGuardTest, LaterPressesAtTheSpotOfAClickThatReplacedThePageReachNothingWhileItIsHeld)
{
    const Gesture g = GetParam();
    // The table's times are set around the usual double-click interval.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    ASSERT_GT(interval, 300);
    ASSERT_LT(interval, 450);
    TwoPages pages;
    const QPoint at = pages.at();
    const int stamp = QTest::lastMouseTimestamp + 10'000;

    press(at, stamp);
    ASSERT_EQ(pages.stack->currentWidget(), pages.danger);
    ASSERT_TRUE(GestureGuard::instance()->isArmed());
    if (g.before == Gesture::Before::pointerLeaves) {
        const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
        send(QEvent::MouseMove, at + QPoint(distance + 10, 0), Qt::NoButton, stamp + 60);
        send(QEvent::MouseMove, at, Qt::NoButton, stamp + 90);
    } else if (g.before == Gesture::Before::keyPress) {
        QTest::keyClick(pages.window.windowHandle(), Qt::Key_Down);
    }
    int last = stamp;
    int acted = 0;
    for (const LaterPress &later : g.presses) {
        press(at + later.moved, stamp + later.afterMs);
        last = stamp + later.afterMs;
        acted += later.acts ? 1 : 0;
        EXPECT_EQ(pages.dangerClicks, acted) << "after the press at " << later.afterMs << " ms";
    }
    QTest::lastMouseTimestamp = last + 10'000;

    // Whatever it was, a click after a pause acts.
    press(at, QTest::lastMouseTimestamp);
    QTest::lastMouseTimestamp += 10'000;
    EXPECT_EQ(pages.dangerClicks, acted + 1);
}

using B = Gesture::Before;

INSTANTIATE_TEST_SUITE_P(
    Gestures, GestureGuardTest,
    ::testing::Values(Gesture{"DoubleClick", {{120, {}}}},
                      Gesture{"NudgedWithinTheDistance", {{150, {2, -2}}}},
                      Gesture{"SlowDoubleClick450", {{450, {}}}},
                      Gesture{"SlowDoubleClick800", {{800, {}}}},
                      Gesture{"TripleClick120", {{120, {}}, {240, {}}}},
                      Gesture{"TripleClick205", {{205, {}}, {410, {}}}},
                      Gesture{"SlowTripleClick450", {{450, {}}, {900, {}}}},
                      // Gaps of 120, 205 and 450 ms: the quick ones hold the spot a second from themselves.
                      Gesture{"Burst120_205_450", {{120, {}}, {325, {}}, {775, {}}}},
                      // Clicking again because nothing happened: a slow press restarts nothing.
                      Gesture{"PressesEvery500", {{500, {}}, {1000, {}, true}}},
                      Gesture{"PressesEvery800", {{800, {}}, {1600, {}, true}}},
                      // A burst that goes on is held no longer than two seconds after the first press.
                      Gesture{"HeldAtMostTwoSeconds",
                              {{300, {}}, {600, {}}, {900, {}}, {1200, {}}, {1500, {}}, {1800, {}}, {2100, {}, true}}},
                      Gesture{"AfterAPause", {{1200, {}, true}}},
                      Gesture{"TwentyPixelsAway", {{150, {20, 0}, true}}},
                      Gesture{"AfterThePointerLeftTheSpot", {{300, {}, true}}, B::pointerLeaves},
                      Gesture{"AfterAKeyPress", {{200, {}, true}}, B::keyPress}),
    [](const ::testing::TestParamInfo<Gesture> &info) { return std::string(info.param.name); });

TEST(GestureGuard, AKeyThatOpensThePageLeavesTheNextClickAlone)
{
    GestureGuard::install();
    TwoPages pages;
    const QPoint at = pages.at();
    const int stamp = QTest::lastMouseTimestamp + 10'000;
    // A click at the same place first, which does nothing; the key comes after it.
    pages.open->setEnabled(false);
    press(at, stamp);
    pages.open->setEnabled(true);
    pages.open->setFocus();
    QTest::keyClick(pages.open, Qt::Key_Space);
    ASSERT_EQ(pages.stack->currentWidget(), pages.danger);
    EXPECT_FALSE(GestureGuard::instance()->isArmed());
    press(at, stamp + 100);
    QTest::lastMouseTimestamp = stamp + 10'000;
    EXPECT_EQ(pages.dangerClicks, 1);
}

// A dialog shown or closed by a click ends the gesture by itself: the next press at the spot reaches
// neither the dialog's button that came under the pointer nor the window's control it uncovered.
TEST(GestureGuard, ADialogShownOrClosedByAClickEndsItsGesture)
{
    GestureGuard::install();
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *ask = new QPushButton(QStringLiteral("Delete…"));
    column->addWidget(ask);
    window.setGeometry(100, 100, 300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint at = ask->mapToGlobal(ask->rect().center());

    QDialog dialog(&window);
    auto *confirm = new QPushButton(QStringLiteral("Delete"), &dialog);
    confirm->setGeometry(0, 0, 120, 40);
    dialog.setGeometry(at.x() - 60, at.y() - 20, 120, 40); // its button right under the pointer
    int asked = 0;
    int confirmed = 0;
    QObject::connect(ask, &QPushButton::clicked, &window, [&] {
        ++asked;
        dialog.show();
    });
    QObject::connect(confirm, &QPushButton::clicked, &dialog, [&] {
        ++confirmed;
        dialog.hide();
    });

    int stamp = QTest::lastMouseTimestamp + 10'000;
    press(at, stamp);
    ASSERT_TRUE(dialog.isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    press(at, stamp + 200);
    EXPECT_EQ(confirmed, 0) << "the second press of the double-click confirmed";
    EXPECT_TRUE(dialog.isVisible());

    // A deliberate click confirms; a quick second press then reaches nothing in the window.
    stamp += 10'000;
    press(at, stamp);
    EXPECT_EQ(confirmed, 1);
    ASSERT_FALSE(dialog.isVisible());
    press(at, stamp + 200);
    EXPECT_EQ(asked, 1) << "the second press asked again";
    QTest::lastMouseTimestamp = stamp + 10'000;
}

// Presses the window system did not stamp are timed on the guard's clock.
TEST(GestureGuard, UnstampedPressesAreTimedOnItsClock)
{
    GestureGuard::install();
    ManualClock clock;
    GestureGuard::instance()->setClock(&clock);
    TwoPages pages;
    const QPoint local = pages.open->rect().center();
    const auto unstamped = [&](QWidget *widget) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
            event.setTimestamp(0);
            QApplication::sendEvent(widget, &event);
        }
    };
    unstamped(pages.open);
    ASSERT_EQ(pages.stack->currentWidget(), pages.danger);
    clock.advance(900);
    unstamped(pages.danger);
    EXPECT_EQ(pages.dangerClicks, 0);
    clock.advance(1100);
    unstamped(pages.danger);
    EXPECT_EQ(pages.dangerClicks, 1);
    GestureGuard::instance()->setClock(nullptr);
}

} // namespace
