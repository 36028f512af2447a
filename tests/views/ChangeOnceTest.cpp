#include "views/components/ChangeOnce.h"

#include "views/components/GestureGuard.h"
#include "views/components/PrimaryButton.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// A sheet-like window whose primary button starts a change the server refuses at once: the button is
// enabled again before the next press of the gesture arrives.
struct RefusingForm
{
    QWidget window;
    QWidget *form = new QWidget;
    QLineEdit *field = new QLineEdit;
    PrimaryButton *save = new PrimaryButton(QStringLiteral("Save"));
    QPushButton *after = new QPushButton(QStringLiteral("Elsewhere"));
    int tries = 0;

    RefusingForm()
    {
        auto *column = new QVBoxLayout(&window);
        auto *inner = new QVBoxLayout(form);
        inner->addWidget(field);
        inner->addWidget(save);
        column->addWidget(form);
        column->addWidget(after);
        QObject::connect(save, &QPushButton::clicked, &window, [this] { ++tries; });
        window.setGeometry(100, 100, 240, 200);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QPoint at() const { return save->mapToGlobal(save->rect().center()); }

    // The pointer's events as the window system gives them, stamped in milliseconds.
    void press(const QPoint &global, int stamp)
    {
        QWindow *handle = window.windowHandle();
        for (auto [type, buttons, time] : {std::tuple{QEvent::MouseButtonPress, Qt::MouseButtons(Qt::LeftButton), stamp},
                                           std::tuple{QEvent::MouseButtonRelease, Qt::MouseButtons(Qt::NoButton), stamp + 30}}) {
            qt_handleMouseEvent(handle, handle->mapFromGlobal(global), global, buttons, Qt::LeftButton, type, {}, time);
            QCoreApplication::processEvents();
        }
    }
};

struct LaterPress
{
    int afterMs;  // from the first press
    QPoint moved; // from the first press
    bool tries = false;
};

struct Gesture
{
    const char *name;
    QList<LaterPress> presses;
};

void PrintTo(const Gesture &g, std::ostream *out)
{
    *out << g.name;
}

class ChangeButtonGesture : public ::testing::TestWithParam<Gesture>
{
protected:
    void SetUp() override { GestureGuard::install(); }
};

TEST_P(ChangeButtonGesture, TheRestOfABurstStartsNoChangeAndADeliberatePressTriesAgain)
{
    const Gesture g = GetParam();
    // The table's times are set around the usual double-click interval.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    ASSERT_GT(interval, 300);
    ASSERT_LT(interval, 450);
    RefusingForm form;
    const int stamp = QTest::lastMouseTimestamp + 10'000;
    form.press(form.at(), stamp);
    ASSERT_EQ(form.tries, 1);
    int expected = 1;
    for (const LaterPress &later : g.presses) {
        form.press(form.at() + later.moved, stamp + later.afterMs);
        expected += later.tries ? 1 : 0;
        EXPECT_EQ(form.tries, expected) << "after the press at " << later.afterMs << " ms";
    }
    QTest::lastMouseTimestamp = stamp + g.presses.last().afterMs + 10'000;
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, ChangeButtonGesture,
    ::testing::Values(Gesture{"DoubleClick", {{120, {}}}},
                      Gesture{"NudgedWithinTheDistance", {{150, {2, -2}}}},
                      Gesture{"TripleClick", {{120, {}}, {240, {}}}},
                      // Each press within the interval of the one before: one burst, however long.
                      Gesture{"BurstGoesOn", {{250, {}}, {500, {}}, {750, {}}}},
                      Gesture{"SlowerThanADoubleClick", {{450, {}, true}}},
                      Gesture{"AfterTheBurst", {{120, {}}, {700, {}, true}}},
                      Gesture{"TwentyPixelsAway", {{150, {20, 0}, true}}}),
    [](const ::testing::TestParamInfo<Gesture> &info) { return std::string(info.param.name); });

// Return presses the button as often as it is pressed: the keyboard's presses are no gesture.
TEST(ChangeButton, AKeyBetweenPressesMakesTheNextOneANewTry)
{
    GestureGuard::install();
    RefusingForm form;
    const int stamp = QTest::lastMouseTimestamp + 10'000;
    form.press(form.at(), stamp);
    QTest::keyClick(form.field, Qt::Key_A);
    form.press(form.at(), stamp + 150);
    QTest::lastMouseTimestamp = stamp + 10'000;
    EXPECT_EQ(form.tries, 2);
}

// A made change: the form takes no press, and the keyboard that was in it stays with the window rather
// than moving on to the next control.
TEST(ChangeButton, AMadeChangeDisablesItsSurfaceAndKeepsTheKeyboardOffOtherControls)
{
    GestureGuard::install();
    RefusingForm form;
    form.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form.window));
    form.field->setFocus();
    ASSERT_TRUE(form.field->hasFocus());
    ChangeOnce::made(form.form);
    EXPECT_TRUE(ChangeOnce::isMade(form.form));
    EXPECT_FALSE(form.save->isEnabled());
    EXPECT_FALSE(form.field->isEnabled());
    EXPECT_FALSE(form.after->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), &form.window);
    const int stamp = QTest::lastMouseTimestamp + 10'000;
    form.press(form.at(), stamp);
    QTest::lastMouseTimestamp = stamp + 10'000;
    EXPECT_EQ(form.tries, 0);
}

} // namespace
