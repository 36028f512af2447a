#include "views/components/KeyboardFocusRing.h"

#include "views/automation/AutomationStyle.h"
#include "views/shell/SidebarAccountFooter.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A window with controls, lists and editors beside the panels around them.
struct Form
{
    QWidget window;
    QLineEdit *field = new QLineEdit;
    QPushButton *button = new QPushButton(QStringLiteral("Save"));
    QRadioButton *first = new QRadioButton(QStringLiteral("One"));
    QRadioButton *second = new QRadioButton(QStringLiteral("Two"));
    QListWidget *list = new QListWidget;
    QListWidget *marksOwn = new QListWidget; // paints its own current-item ring
    QPlainTextEdit *editor = new QPlainTextEdit;
    QScrollArea *scroll = new QScrollArea;
    QWidget *panel = new QWidget; // a page that takes focus itself, around controls of its own
    QStackedWidget *pages = new QStackedWidget;

    Form()
    {
        auto *column = new QVBoxLayout(&window);
        for (QWidget *w : {static_cast<QWidget *>(field), static_cast<QWidget *>(button), static_cast<QWidget *>(first),
                           static_cast<QWidget *>(second), static_cast<QWidget *>(list), static_cast<QWidget *>(marksOwn), static_cast<QWidget *>(editor),
                           static_cast<QWidget *>(scroll), panel, static_cast<QWidget *>(pages)})
            column->addWidget(w);
        list->addItems({QStringLiteral("a"), QStringLiteral("b")});
        marksOwn->setProperty("marksOwnFocus", true);
        auto *inside = new QWidget;
        (new QVBoxLayout(inside))->addWidget(new QPushButton(QStringLiteral("Inside")));
        scroll->setWidget(inside);
        scroll->setFocusPolicy(Qt::StrongFocus);
        panel->setFocusPolicy(Qt::StrongFocus);
        (new QVBoxLayout(panel))->addWidget(new QLineEdit);
        pages->setFocusPolicy(Qt::StrongFocus);
        pages->addWidget(new QPushButton(QStringLiteral("Page")));
        window.resize(400, 700);
        window.show();
        QApplication::setActiveWindow(&window);
    }
};

class FocusRing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KeyboardFocusRing::install();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form.window));
        // The ring lives as long as the process: start from the keyboard, whatever a test before clicked.
        QTest::keyClick(&form.window, Qt::Key_Shift);
    }
    QWidget *ring() const { return KeyboardFocusRing::instance()->target(); }

    Form form;
};

TEST_F(FocusRing, ShowsForFocusTheKeyboardMovedOnControlsOnly)
{
    struct Case
    {
        const char *what;
        QWidget *widget;
        Qt::FocusReason reason;
        bool ringed;
    };
    const Case cases[] = {
        {"Tab onto a field", form.field, Qt::TabFocusReason, true},
        {"Backtab onto a button", form.button, Qt::BacktabFocusReason, true},
        {"a shortcut onto a field", form.field, Qt::ShortcutFocusReason, true},
        {"Tab onto a list", form.list, Qt::TabFocusReason, true},
        {"Tab onto an editor", form.editor, Qt::TabFocusReason, true},
        {"Tab onto a list that marks its own focus", form.marksOwn, Qt::TabFocusReason, false},
        {"a click on a button", form.button, Qt::MouseFocusReason, false},
        {"code giving a field focus", form.field, Qt::OtherFocusReason, false},
        {"the window coming back to a clicked button", form.button, Qt::ActiveWindowFocusReason, false},
        {"Tab onto a scroll area", form.scroll, Qt::TabFocusReason, false},
        {"Tab onto a page holding controls", form.panel, Qt::TabFocusReason, false},
        {"Tab onto stacked pages", form.pages, Qt::TabFocusReason, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        form.window.setFocus(Qt::MouseFocusReason); // start from no ring
        c.widget->setFocus(c.reason);
        ASSERT_EQ(QApplication::focusWidget(), c.widget);
        EXPECT_EQ(ring(), c.ringed ? c.widget : nullptr);
    }
}

TEST_F(FocusRing, RealKeysBringItAndAClickTakesItAway)
{
    // Tab from the field lands on the button with the ring.
    QTest::mouseClick(form.field, Qt::LeftButton);
    ASSERT_TRUE(form.field->hasFocus());
    EXPECT_EQ(ring(), nullptr) << "a click gives no ring";
    QTest::keyClick(form.field, Qt::Key_Tab);
    ASSERT_TRUE(form.button->hasFocus());
    EXPECT_EQ(ring(), form.button);

    // A click, even on the control that has the keyboard, puts the ring away.
    QTest::mouseClick(form.button, Qt::LeftButton);
    EXPECT_TRUE(form.button->hasFocus());
    EXPECT_EQ(ring(), nullptr);

    // An arrow key moves between the radio buttons, and the ring goes along.
    QTest::mouseClick(form.first, Qt::LeftButton);
    ASSERT_TRUE(form.first->hasFocus());
    EXPECT_EQ(ring(), nullptr);
    QTest::keyClick(form.first, Qt::Key_Down);
    ASSERT_TRUE(form.second->hasFocus());
    EXPECT_EQ(ring(), form.second);
}

// When a clicked control goes away (a step's Continue, a screen left for another), Qt passes the focus on
// as if by Tab: after a click that is the pointer's focus and gets no ring; after a key it is the keyboard's.
TEST_F(FocusRing, FocusPassedOnFromAControlThatWentAwayFollowsWhatWasUsedLast)
{
    QObject::connect(form.button, &QPushButton::clicked, form.button, &QWidget::hide);
    QTest::mouseClick(form.button, Qt::LeftButton);
    ASSERT_TRUE(form.button->isHidden());
    QWidget *next = QApplication::focusWidget();
    ASSERT_TRUE(next && next != form.button);
    EXPECT_EQ(ring(), nullptr);
    EXPECT_FALSE(KeyboardFocusRing::hasKeyboardFocus(next));

    form.button->show();
    form.field->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(form.field, Qt::Key_Tab);
    ASSERT_EQ(ring(), form.button);
    EXPECT_TRUE(KeyboardFocusRing::hasKeyboardFocus(form.button));
    QTest::keyClick(form.button, Qt::Key_Space);
    ASSERT_TRUE(form.button->isHidden());
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(ring(), QApplication::focusWidget());
}

// A control that marks its own focus asks hasKeyboardFocus: true for the keyboard's focus only, and a
// window giving focus back returns it only to the control the keyboard had.
TEST_F(FocusRing, KeyboardFocusIsTheKeyboardsOnly)
{
    QTest::mouseClick(form.button, Qt::LeftButton);
    ASSERT_TRUE(form.button->hasFocus());
    EXPECT_FALSE(KeyboardFocusRing::hasKeyboardFocus(form.button));
    form.button->setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_FALSE(KeyboardFocusRing::hasKeyboardFocus(form.button)) << "the window came back to a click";

    QTest::keyClick(form.button, Qt::Key_Tab);
    QWidget *tabbed = QApplication::focusWidget();
    ASSERT_NE(tabbed, form.button);
    EXPECT_TRUE(KeyboardFocusRing::hasKeyboardFocus(tabbed));
    EXPECT_FALSE(KeyboardFocusRing::hasKeyboardFocus(form.button));

    // The list marks its own current item: it has the keyboard's focus after Tab, not after a click, and
    // again after an arrow.
    form.marksOwn->addItems({QStringLiteral("x"), QStringLiteral("y")});
    form.marksOwn->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(KeyboardFocusRing::hasKeyboardFocus(form.marksOwn));
    QTest::mouseClick(form.marksOwn->viewport(), Qt::LeftButton, {}, form.marksOwn->visualItemRect(form.marksOwn->item(0)).center());
    EXPECT_FALSE(KeyboardFocusRing::hasKeyboardFocus(form.marksOwn));
    QTest::keyClick(form.marksOwn, Qt::Key_Down);
    EXPECT_TRUE(KeyboardFocusRing::hasKeyboardFocus(form.marksOwn));
}

// Once Tab was pressed in a window, Qt's style draws its own focus mark on whatever gets focus there. Focus
// the pointer gave or left (a click on a rule card's icon, or focus passed on to the account menu when the
// clicked control went away) shows no mark: the control looks as it does unfocused.
TEST_F(FocusRing, NoFocusMarkAfterPointerActionsOnceTabWasUsed)
{
    QWidget &window = form.window;
    auto *column = static_cast<QVBoxLayout *>(window.layout());
    auto *footer = new SidebarAccountFooter;
    const Account account{QStringLiteral("a1"), QStringLiteral("Acme"), QStringLiteral("standard"), std::nullopt};
    footer->setAccounts(std::nullopt, account, {account});
    column->addWidget(footer);
    auto *duplicate = AutomationStyle::tintedIconButton(QStringLiteral("doc.on.doc"), Qt::blue, QStringLiteral("Duplicate rule"));
    column->addWidget(duplicate);
    auto *goesAway = new QPushButton(QStringLiteral("Done"));
    column->addWidget(goesAway);
    QObject::connect(goesAway, &QPushButton::clicked, goesAway, &QWidget::hide);
    window.resize(400, 900);
    QApplication::processEvents();
    auto *accountMenu = footer->findChild<QToolButton *>(QStringLiteral("accountMenu"));
    ASSERT_TRUE(accountMenu && accountMenu->isVisible());
    QWidget::setTabOrder(goesAway, accountMenu);
    const auto look = [](QWidget *w) { return w->grab().toImage(); };

    const struct
    {
        const char *what;
        QWidget *control;
        std::function<void()> pointer;
    } cases[] = {
        {"focus passed on to the account menu when the clicked control went away", accountMenu,
         [&] {
             goesAway->show();
             QTest::mouseClick(goesAway, Qt::LeftButton);
         }},
        {"a click on the duplicate icon", duplicate, [&] { QTest::mouseClick(duplicate, Qt::LeftButton); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The keyboard was used in this window before.
        form.field->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(form.field, Qt::Key_Tab);
        ASSERT_TRUE(window.testAttribute(Qt::WA_KeyboardFocusChange));
        form.field->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        const QImage unfocused = look(c.control);

        c.pointer();
        // The pointer leaves, so that only focus could change the look.
        QTest::mouseMove(&window, QPoint(window.width() - 2, window.height() - 2));
        QApplication::processEvents();
        ASSERT_TRUE(c.control->hasFocus());
        EXPECT_FALSE(KeyboardFocusRing::hasKeyboardFocus(c.control));
        EXPECT_EQ(ring(), nullptr);
        EXPECT_TRUE(look(c.control) == unfocused) << "the control draws a focus mark";
    }
}

} // namespace
