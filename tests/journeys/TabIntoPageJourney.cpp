#include "journeys/Journey.h"

#include "views/components/KeyboardFocusRing.h"
#include "views/shell/DomainsListView.h"
#include "views/shell/SidebarItem.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

// Tab takes the keyboard into the page: from start-up, after each shortcut that opens a page, and after a menu
// closed with Escape. Every stop shows that it has the focus, judged by what is drawn: the window drawn with the
// focus there differs from the window drawn once the focus has moved on.

namespace {

const QString account = QStringLiteral("acc-acme");

class TabIntoPageJourney : public Journey
{
protected:
    void SetUp() override
    {
        Journey::SetUp();
        signedIn();
        fake.addAccount(QStringLiteral("Acme"), account);
        fake.addZone(QStringLiteral("shop.example"), account);
        launch();
        main = waitFor<DomainsListView>(QStringLiteral("domainsList"));
        waitFor(QStringLiteral("dashboard"));
        settle();
        window()->activateWindow();
        waitUntil([&] { return QApplication::activeWindow() == static_cast<QWidget *>(window()); },
                  QStringLiteral("the window to take the keyboard"));
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) const
    {
        QWidget *target = QApplication::activePopupWidget();
        if (!target)
            target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        if (!target)
            throw std::runtime_error("no window takes the keyboard");
        QTest::keyClick(target, key, modifiers);
    }

    static QString describe(const QWidget *w)
    {
        if (!w)
            return QStringLiteral("nothing");
        QString path;
        for (const QWidget *up = w; up && !up->isWindow(); up = up->parentWidget())
            path.prepend(QStringLiteral("/%1(%2)").arg(up->objectName(), QString::fromLatin1(up->metaObject()->className())));
        if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            path += QStringLiteral(" \"%1\"").arg(button->text().isEmpty() ? button->toolTip() : button->text());
        return path;
    }

    // The window as drawn round `w`: the widget and the few pixels a ring round it takes.
    QImage drawnRound(const QWidget *w) const
    {
        const QRect around = QRect(w->mapTo(window(), QPoint(0, 0)), w->size()).adjusted(-4, -4, 4, 4);
        return window()->grab(around).toImage();
    }

    bool inPage(const QWidget *w) const
    {
        const QWidget *page = main->detailWidget();
        return w && page && (w == page || page->isAncestorOf(w));
    }

    // One Tab: the keyboard lands in the page, and the window drawn with it there differs from the window drawn
    // once a second Tab has moved it on.
    void tabEntersThePage(const std::string &after)
    {
        SCOPED_TRACE(after);
        press(Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(inPage(focus)) << "the keyboard is on " << describe(focus).toStdString();
        const QImage focused = drawnRound(focus);
        press(Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), focus) << "Tab stays on " << describe(focus).toStdString();
        EXPECT_TRUE(drawnRound(focus) != focused) << "nothing shows the focus on " << describe(focus).toStdString();
        press(Qt::Key_Backtab);
    }

    void waitForPage(SidebarItem item) const
    {
        waitUntil([&] { return main->selectedSidebarItem() == item && main->detailWidget() &&
                               main->detailWidget()->isVisible(); },
                  QStringLiteral("the page ") + sidebarTitle(item));
        settle();
    }

    DomainsListView *main = nullptr;
};

} // namespace

TEST_F(TabIntoPageJourney, FromStartUpAndAfterEveryPageShortcut)
{
    tabEntersThePage("start-up");
    // The shortcuts as the View menu gives them; from the last round to the first, so each changes the page.
    const std::pair<Qt::Key, SidebarItem> shortcuts[] = {
        {Qt::Key_0, SidebarItem::pages},     {Qt::Key_1, SidebarItem::dashboard}, {Qt::Key_2, SidebarItem::sites},
        {Qt::Key_3, SidebarItem::subDomains}, {Qt::Key_4, SidebarItem::history},  {Qt::Key_5, SidebarItem::automation},
        {Qt::Key_6, SidebarItem::kv},        {Qt::Key_7, SidebarItem::r2},        {Qt::Key_8, SidebarItem::tunnels},
        {Qt::Key_9, SidebarItem::workers}};
    for (const auto &[digit, item] : shortcuts) {
        press(digit, Qt::ControlModifier);
        waitForPage(item);
        tabEntersThePage("Ctrl+" + QKeySequence(digit).toString().toStdString());
    }
}

// A menu opened by its key and closed with Escape leaves the menu bar holding the keyboard, its title framed;
// Tab goes on into the page opened by its shortcut. One menu a run: the offscreen platform hands the keyboard
// to a closed menu a while after it closed, where a desktop gives it back to the window.
class TabAfterMenuJourney : public TabIntoPageJourney, public ::testing::WithParamInterface<Qt::Key>
{
};

TEST_P(TabAfterMenuJourney, AfterItClosedWithEscape)
{
    QMenuBar *bar = window()->menuBar();
    const QImage barAlone = bar->grab().toImage();
    press(Qt::Key_2, Qt::ControlModifier);
    waitForPage(SidebarItem::sites);
    press(GetParam(), Qt::AltModifier);
    waitUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; },
              QStringLiteral("the menu open"));
    press(Qt::Key_Escape);
    waitUntil([] { return QApplication::activePopupWidget() == nullptr; }, QStringLiteral("the menu closed"));
    ASSERT_EQ(QApplication::focusWidget(), bar) << describe(QApplication::focusWidget()).toStdString();
    EXPECT_TRUE(bar->grab().toImage() != barAlone) << "the menu bar holds the keyboard and shows nothing";
    tabEntersThePage("Escape");
    EXPECT_TRUE(bar->grab().toImage() == barAlone) << "the menu bar still shows a title held";
}

INSTANTIATE_TEST_SUITE_P(EveryMenu, TabAfterMenuJourney, ::testing::Values(Qt::Key_F, Qt::Key_V, Qt::Key_H),
                         [](const ::testing::TestParamInfo<Qt::Key> &info) {
                             return std::string(1, char(info.param));
                         });
