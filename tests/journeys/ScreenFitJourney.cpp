#include "journeys/Journey.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <functional>
#include <optional>

// The window fits the screen it opens on, with the frame a desktop draws round it. ctest gives each suite its
// screen (tests/CMakeLists.txt), both with frames: SmallScreenJourney an 800x600 one, smaller than the window's
// least size, where the first window and the maximised one lie within the screen and every button can be
// scrolled into view; RoomyScreenJourney a 1280x800 one, where the window opens at its own size and never
// scrolls.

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
};

class RoomyScreenJourney : public ScreenFitJourney
{
};

} // namespace

TEST_F(SmallScreenJourney, TheFirstAndTheMaximisedWindowLieWithinItAndReachContinue)
{
    ASSERT_NO_FATAL_FAILURE(expectScreen(QSize(800, 600)));
    OpeningWatch watch([this] { return window(); });
    launchWatched(watch);
    ASSERT_NO_FATAL_FAILURE(expectFramed());
    waitFor(QStringLiteral("onboarding"));
    expectWithinScreen(QStringLiteral("first window"));
    expectReachable(waitForButton(QStringLiteral("Continue")));

    maximiseWithinScreen();
    expectReachable(waitForButton(QStringLiteral("Continue")));
}

TEST_F(SmallScreenJourney, TheSignedInWindowReachesLogout)
{
    ASSERT_NO_FATAL_FAILURE(expectScreen(QSize(800, 600)));
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme"));
    OpeningWatch watch([this] { return window(); });
    launchWatched(watch);
    ASSERT_NO_FATAL_FAILURE(expectFramed());
    waitFor(QStringLiteral("domainsList"));
    expectWithinScreen(QStringLiteral("first window"));
    expectReachable(waitForButton(QStringLiteral("Logout")));

    maximiseWithinScreen();
    expectReachable(waitForButton(QStringLiteral("Logout")));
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
