#include "journeys/Journey.h"

#include "support/ScreenshotDir.h"

#include "views/shell/DomainsListView.h"
#include "views/shell/SidebarItem.h"
#include "views/dashboard/StatCard.h"
#include "views/sites/ZoneRowDelegate.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <functional>
#include <optional>

// The window, its pages and its dialogs fit the screen they open on, with the frame a desktop draws round each.
// ctest gives each suite its screen (tests/CMakeLists.txt), all with frames: TinyScreenJourney a 640x480 one
// and SmallScreenJourney an 800x600 one, where every dialog lies within the screen and can show each of its
// buttons, and (800x600) every page opens at its top with its head in sight and nothing of the window scrolls;
// RoomyScreenJourney a 1280x800 one, where the window opens at its own size and never scrolls. A maximised
// window stands for one a window manager maximises: the offscreen screens have no window manager, and draw
// the frame a desktop would.

namespace {

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Watches the opening from before the launch: the window's frame when it is first on the screen, and whether
// the content's scroll bars were ever shown.
class OpeningWatch : public QObject
{
public:
    explicit OpeningWatch(std::function<QMainWindow *()> window) : m_window(std::move(window))
    {
        qApp->installEventFilter(this);
    }
    ~OpeningWatch() override { qApp->removeEventFilter(this); }

    std::optional<QRect> firstFrame;
    bool scrollBarShown = false;

protected:
    // An application filter: it sees each event before the window's own filters act on it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        QMainWindow *window = m_window();
        if (window && !firstFrame && event->type() == QEvent::Expose && watched == window->windowHandle())
            firstFrame = window->frameGeometry();
        if (event->type() == QEvent::Show)
            if (auto *bar = qobject_cast<QScrollBar *>(watched); bar && bar->parentWidget() &&
                                                                   bar->parentWidget()->parentWidget() &&
                                                                   bar->parentWidget()->parentWidget()->objectName() ==
                                                                       QStringLiteral("windowContentScroll"))
                scrollBarShown = true;
        return false;
    }

private:
    std::function<QMainWindow *()> m_window;
};

class ScreenFitJourney : public Journey
{
protected:
    QRect available() const { return window()->screen()->availableGeometry(); }

    QSize frameAdds() const
    {
        const QMargins m = window()->windowHandle()->frameMargins();
        return QSize(m.left() + m.right(), m.top() + m.bottom());
    }

    bool windowWithinScreen() const { return available().contains(window()->frameGeometry()); }

    // The screen ctest gives this suite, and a frame round the window as a desktop draws it.
    void expectScreen(QSize size) const
    {
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        ASSERT_EQ(screen, size) << "this journey runs on a screen of its own: ctest sets QT_QPA_PLATFORM to the "
                                   "offscreen platform with a configfile (tests/CMakeLists.txt)";
    }

    void expectFramed() const
    {
        ASSERT_FALSE(frameAdds().isEmpty()) << "the screen's windows have no frame: run this journey through ctest";
    }

    // The button brought into view (as Tab does) lies within the screen.
    void expectReachable(QAbstractButton *button) const
    {
        auto *scroll = window()->findChild<QScrollArea *>(QStringLiteral("windowContentScroll"));
        ASSERT_TRUE(scroll);
        scroll->ensureWidgetVisible(button, 0, 0);
        const QRect shown(button->mapToGlobal(QPoint(0, 0)), button->size());
        waitUntil([&] { return available().contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())); },
                  QStringLiteral("\"%1\" at %2 within the screen %3")
                      .arg(button->text(), describe(shown), describe(available())));
    }

    void expectWithinScreen(const QString &state) const
    {
        waitUntil([&] { return windowWithinScreen(); }, state + QStringLiteral(": the window ") +
                                                            describe(window()->frameGeometry()) +
                                                            QStringLiteral(" within the screen ") + describe(available()));
    }

    // The part of `w` drawn on the screen: its rectangle cut by every widget it lies in, its window and the screen.
    QRect shownPart(const QWidget *w) const
    {
        QRect part(w->mapToGlobal(QPoint(0, 0)), w->size());
        for (const QWidget *up = w->parentWidget(); up; up = up->parentWidget()) {
            part &= QRect(up->mapToGlobal(QPoint(0, 0)), up->size());
            if (up->isWindow())
                break;
        }
        return part & available();
    }

    bool inSight(const QWidget *w) const
    {
        return w->isVisible() && shownPart(w) == QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    }

    QString where(const QWidget *w) const
    {
        QString name = w->objectName();
        if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            name += QStringLiteral(" \"%1\"").arg(button->text().isEmpty() ? button->toolTip() : button->text());
        if (const auto *label = qobject_cast<const QLabel *>(w))
            name += QStringLiteral(" \"%1\"").arg(label->text().left(40));
        return QStringLiteral("%1%2 at %3, shown %4")
            .arg(QString::fromLatin1(w->metaObject()->className()), name,
                 describe(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())), describe(shownPart(w)));
    }

    // Scrolls every area `w` lies in, the innermost first, as Tab does.
    static void bringIntoSight(QWidget *w)
    {
        for (QWidget *up = w->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(up))
                area->ensureWidgetVisible(w, 0, 0);
    }

    // A dialog lies within the screen, its frame included, and each of its buttons can be brought into sight.
    void expectFits(QWidget *dialog, const QString &name) const
    {
        const auto frame = [dialog] { return dialog->geometry().marginsAdded(dialog->windowHandle()->frameMargins()); };
        waitUntil([&] { return dialog->isVisible() && available().contains(frame()); },
                  name + QStringLiteral(" within the screen ") + describe(available()) + QStringLiteral(": ") +
                      describe(frame()));
        EXPECT_FALSE(dialog->windowHandle()->frameMargins().isNull()) << name.toStdString() << " has no frame";
        if (!screenshotDir().isEmpty())
            dialog->grab().save(screenshotFile(QStringLiteral("fit-%1-%2x%3.png")
                                                   .arg(name.toLower().replace(QLatin1Char(' '), QLatin1Char('-')))
                                                   .arg(available().width())
                                                   .arg(available().height())));
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
            if (!button->isVisible() || button->size().isEmpty())
                continue;
            bringIntoSight(button);
            EXPECT_TRUE(inSight(button)) << name.toStdString() << ": " << where(button).toStdString();
        }
    }

    // Settings, About and the sheets of Sites each lie within the screen; `prepare` sets the window as the user
    // has it first.
    void expectEveryDialogFits(const std::function<void()> &prepare)
    {
        signedIn();
        const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
        fake.addZones(3, account, QStringLiteral("shop"));
        launchAsOpened();
        waitFor(QStringLiteral("domainsList"));
        prepare();
        openSection(QStringLiteral("Sites/Zones"));
        waitForAccountSelected(account);
        auto *list = waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
        settle();

        window()->findChild<QAction *>(QStringLiteral("openSettingsAction"))->trigger();
        QWidget *settings = waitFor(QStringLiteral("settings"));
        expectFits(settings, QStringLiteral("Settings"));
        click(waitFor(QStringLiteral("closeSettings")));
        waitUntil([&] { return shown(QStringLiteral("settings")) == nullptr; }, QStringLiteral("Settings to close"));

        for (QAction *entry : window()->menuBar()->findChildren<QAction *>())
            if (entry->text() == QStringLiteral("About Larkspan"))
                entry->trigger();
        QWidget *about = waitFor(QStringLiteral("about"));
        expectFits(about, QStringLiteral("About"));
        click(waitFor(QStringLiteral("closeAbout")));
        waitUntil([&] { return shown(QStringLiteral("about")) == nullptr; }, QStringLiteral("About to close"));

        const auto sheet = [&](QWidget *opener, const QString &title) {
            click(opener);
            expectFits(waitForDialog(title), title);
            clickButton(QStringLiteral("Cancel"));
            waitUntil([&] { return shownDialog(title) == nullptr; }, title + QStringLiteral(" to close"));
        };
        sheet(waitFor(QStringLiteral("addSite")), QStringLiteral("Add New Site"));
        sheet(waitFor(QStringLiteral("importZones")), QStringLiteral("Import Zones"));
        clickRow(list, list->model()->index(0, 0).data().toString(),
                 [](const QRect &row) { return ZoneRowDelegate::checkBoxRect(row).center(); });
        waitForText(QStringLiteral("1 selected"));
        sheet(waitForButton(QStringLiteral("Add DNS")), QStringLiteral("Add Bulk DNS"));
        sheet(waitForButton(QStringLiteral("Export")), QStringLiteral("Export Zones"));
    }

    // Launched as the app opens, the window is within the screen from the moment it is on it.
    void launchWatched(OpeningWatch &watch)
    {
        launchAsOpened();
        waitUntil([&] { return watch.firstFrame.has_value(); }, QStringLiteral("the window on the screen"));
        EXPECT_TRUE(available().contains(*watch.firstFrame))
            << "first on the screen at " << describe(*watch.firstFrame).toStdString() << ", the screen "
            << describe(available()).toStdString();
    }

    // Maximised, and a desktop that keeps the window's least size keeps it within the screen too (the offscreen
    // platform maximises to the screen whatever that size).
    void maximiseWithinScreen()
    {
        window()->showMaximized();
        waitUntil([&] { return window()->isMaximized(); }, QStringLiteral("the window maximised"));
        expectWithinScreen(QStringLiteral("maximised"));
        const QSize least = window()->minimumSize() + frameAdds();
        EXPECT_TRUE(least.width() <= available().width() && least.height() <= available().height())
            << "least size with its frame " << least.width() << "x" << least.height();
    }
};

class SmallScreenJourney : public ScreenFitJourney
{
protected:
    // Launched on the 800x600 screen, the first window and the maximised one lie within it and `button` of
    // `screen` can be brought into view.
    void launchedWithinScreenReaching(const QString &screen, const QString &button)
    {
        ASSERT_NO_FATAL_FAILURE(expectScreen(QSize(800, 600)));
        OpeningWatch watch([this] { return window(); });
        launchWatched(watch);
        ASSERT_NO_FATAL_FAILURE(expectFramed());
        waitFor(screen);
        expectWithinScreen(QStringLiteral("first window"));
        expectReachable(waitForButton(button));
        expectNoSidewaysScroll();

        maximiseWithinScreen();
        expectReachable(waitForButton(button));
        expectNoSidewaysScroll();
    }

    // The content takes the width the window leaves it: the window never scrolls sideways, not even by the
    // width of its own vertical bar.
    void expectNoSidewaysScroll() const
    {
        auto *scroll = window()->findChild<QScrollArea *>(QStringLiteral("windowContentScroll"));
        ASSERT_TRUE(scroll);
        settle();
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0)
            << "content " << scroll->widget()->width() << " wide in a view " << scroll->viewport()->width() << " wide";
    }
};

class RoomyScreenJourney : public ScreenFitJourney
{
};

class TinyScreenJourney : public ScreenFitJourney
{
};

} // namespace

TEST_F(SmallScreenJourney, TheFirstAndTheMaximisedWindowLieWithinItAndReachContinue)
{
    launchedWithinScreenReaching(QStringLiteral("onboarding"), QStringLiteral("Continue"));
}

TEST_F(SmallScreenJourney, TheSignedInWindowReachesLogout)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme"));
    launchedWithinScreenReaching(QStringLiteral("domainsList"), QStringLiteral("Logout"));
}

// On a screen with room for it, the window opens at its own size and its content never scrolls.
TEST_F(RoomyScreenJourney, TheWindowOpensAtItsSizeAndNeverScrolls)
{
    ASSERT_NO_FATAL_FAILURE(expectScreen(QSize(1280, 800)));
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme"));
    OpeningWatch watch([this] { return window(); });
    launchWatched(watch);
    ASSERT_NO_FATAL_FAILURE(expectFramed());
    waitFor(QStringLiteral("domainsList"));
    EXPECT_EQ(window()->size(), QSize(1000, 700));
    auto *scroll = window()->findChild<QScrollArea *>(QStringLiteral("windowContentScroll"));
    ASSERT_TRUE(scroll);
    EXPECT_FALSE(watch.scrollBarShown);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
}

// On the smallest screen Settings, About and every sheet yield to it: within it, frame included, each of their
// buttons in reach.
TEST_F(TinyScreenJourney, EveryDialogLiesWithinTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(expectScreen(QSize(640, 480)));
    expectEveryDialogFits([this] { expectWithinScreen(QStringLiteral("first window")); });
}

// The same over a maximised window.
TEST_F(SmallScreenJourney, EveryDialogOverTheMaximisedWindowLiesWithinTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(expectScreen(QSize(800, 600)));
    expectEveryDialogFits([this] { maximiseWithinScreen(); });
}

// Every page opens at its top, its own scrolling apart from the page before, with its head (title and
// buttons) in sight; the window's own content never scrolls. At the window's least size too, where a page may
// be taller than its room and is scrolled as far down as it goes before the next one opens.
TEST_F(SmallScreenJourney, EveryPageOpensAtItsTopWithItsHeadInSight)
{
    ASSERT_NO_FATAL_FAILURE(expectScreen(QSize(800, 600)));
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    fake.addZones(3, account, QStringLiteral("shop"));
    launchAsOpened();
    auto *main = waitFor<DomainsListView>(QStringLiteral("domainsList"));
    waitFor(QStringLiteral("dashboard"));
    openSection(QStringLiteral("Sites/Zones"));
    waitForAccountSelected(account);
    auto *windowScroll = window()->findChild<QScrollArea *>(QStringLiteral("windowContentScroll"));
    ASSERT_TRUE(windowScroll);
    const auto areasOf = [](QWidget *page) {
        QList<QScrollArea *> areas = page->findChildren<QScrollArea *>();
        for (QWidget *up = page->parentWidget(); up; up = up->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(up))
                areas << area;
        return areas;
    };
    for (const bool least : {false, true}) {
        if (least) {
            window()->resize(window()->minimumSize());
            waitUntil([&] { return window()->size() == window()->minimumSize(); }, QStringLiteral("the least window"));
        }
        for (const SidebarItem item : allSidebarItems()) {
            const QString title = sidebarTitle(item);
            SCOPED_TRACE((title + (least ? QStringLiteral(" in the least window") : QString())).toStdString());
            // The page before scrolled as far as it goes.
            if (QWidget *before = main->detailWidget())
                for (QScrollArea *area : areasOf(before))
                    if (area != windowScroll)
                        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            main->setSelectedSidebarItem(item);
            waitUntil([&] { return main->selectedSidebarItem() == item && main->detailWidget() &&
                                   main->detailWidget()->isVisible(); },
                      QStringLiteral("the page ") + title);
            settle();
            QWidget *page = main->detailWidget();
            // Below the window's least size the whole content scrolls: it too shows the page from its top.
            EXPECT_EQ(windowScroll->verticalScrollBar()->value(), 0);
            EXPECT_EQ(windowScroll->horizontalScrollBar()->value(), 0);
            for (QScrollArea *area : areasOf(page)) {
                EXPECT_EQ(area->verticalScrollBar()->value(), 0) << area->objectName().toStdString();
                EXPECT_EQ(area->horizontalScrollBar()->value(), 0) << area->objectName().toStdString();
            }
            if (!screenshotDir().isEmpty())
                window()->grab().save(screenshotFile(QStringLiteral("fit-page-%1%2.png")
                                                         .arg(int(item))
                                                         .arg(least ? QStringLiteral("-least") : QString())));
            if (least)
                continue;
            // The head: what is drawn in the page's first 80 px.
            int head = 0;
            for (QWidget *part : page->findChildren<QWidget *>()) {
                if (!part->isVisible() || part->size().isEmpty() ||
                    (!qobject_cast<QAbstractButton *>(part) && !qobject_cast<QLabel *>(part)) ||
                    part->mapTo(page, QPoint(0, 0)).y() >= 80)
                    continue;
                ++head;
                EXPECT_TRUE(inSight(part)) << where(part).toStdString();
            }
            EXPECT_GT(head, 0);
        }
    }
}

// The token's error shows in sight, with the field it is about.
TEST_F(SmallScreenJourney, TheTokenErrorShowsInSight)
{
    ASSERT_NO_FATAL_FAILURE(expectScreen(QSize(800, 600)));
    const QString refused = QStringLiteral("refused-token-abcdef");
    fake.refuseToken(refused);
    launchAsOpened();
    waitFor(QStringLiteral("onboarding"));
    clickButton(QStringLiteral("Continue"));
    auto *field = waitFor<QLineEdit>(QStringLiteral("tokenField"));
    typeInto(field, refused);
    clickButton(QStringLiteral("Save & Verify"));
    QWidget *error = waitFor(QStringLiteral("tokenError"));
    waitUntil([&] { return inSight(error) && inSight(field); },
              QStringLiteral("the error and the field in sight: ") + where(error) + QStringLiteral("; ") + where(field));
    if (!screenshotDir().isEmpty())
        window()->grab().save(screenshotFile(QStringLiteral("fit-token-error.png")));
}

// Long names wrap: the Dashboard, its greeting, cards and range buttons, lies within the window.
TEST_F(SmallScreenJourney, TheDashboardFitsTheWindowWithLongNames)
{
    ASSERT_NO_FATAL_FAILURE(expectScreen(QSize(800, 600)));
    signedIn();
    fake.user().firstName = QStringLiteral("Bartholomew-Maximilian-Alexander-Konstantin");
    fake.user().lastName = QStringLiteral("Vandenberghe-Oppenheimer-Castellanos-Rodriguez");
    const QString account = fake.addAccount(QStringLiteral("Acme International Holdings Worldwide Limited Partnership "
                                                           "of Northern Europe and the Americas"),
                                            QStringLiteral("acc-acme"))
                                .id;
    for (auto *zone : fake.addZones(3, account, QStringLiteral("shop")))
        fake.setZoneAnalytics(zone->id, {131'970, 3'221'225'472LL, 48'210});
    launchAsOpened();
    QWidget *dashboard = waitFor(QStringLiteral("dashboard"));
    waitForText(QStringLiteral("Oppenheimer"));
    settle();
    for (const bool maximised : {false, true}) {
        if (maximised)
            maximiseWithinScreen();
        settle();
        QList<QWidget *> parts{waitFor(QStringLiteral("dashboardTitle")), waitFor(QStringLiteral("dashboardAccount")),
                               waitFor(QStringLiteral("refreshDashboard")), waitFor(QStringLiteral("range0"))};
        for (StatCard *card : dashboard->findChildren<StatCard *>())
            if (card->isVisible())
                parts << card;
        for (QAbstractButton *button : dashboard->findChildren<QAbstractButton *>())
            if (button->isVisible() && button->objectName().startsWith(QStringLiteral("range")))
                parts << button;
        for (QWidget *part : parts) {
            bringIntoSight(part);
            EXPECT_TRUE(inSight(part)) << (maximised ? "maximised: " : "") << where(part).toStdString();
        }
        if (!screenshotDir().isEmpty())
            window()->grab().save(screenshotFile(QStringLiteral("fit-dashboard%1.png").arg(maximised ? "-maximised" : "")));
    }
}
