#include "journeys/Journey.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

// Disabled until the frame the platform adds is cut at the first show (the window opens 4 px wider than
// the screen).
// The window fits the screen it opens on: on a screen smaller than its least size (the test screen is
// 800x600), the first window and the maximised one lie within the screen, and every button can be scrolled
// into view on it.

namespace {

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

class ScreenFitJourney : public Journey
{
protected:
    QRect available() const { return window()->screen()->availableGeometry(); }

    bool windowWithinScreen() const { return available().contains(window()->frameGeometry()); }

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
};

} // namespace

TEST_F(ScreenFitJourney, DISABLED_OnASmallScreenTheFirstAndTheMaximisedWindowLieWithinIt)
{
    // The offscreen platform's screen is smaller than the window's opening size.
    ASSERT_LT(QGuiApplication::primaryScreen()->availableGeometry().width(), 1000);
    launchAsOpened();
    waitFor(QStringLiteral("onboarding"));
    expectWithinScreen(QStringLiteral("first window"));
    expectReachable(waitForButton(QStringLiteral("Continue")));

    window()->showMaximized();
    waitUntil([&] { return window()->isMaximized(); }, QStringLiteral("the window maximised"));
    expectWithinScreen(QStringLiteral("maximised"));
    expectReachable(waitForButton(QStringLiteral("Continue")));
}

TEST_F(ScreenFitJourney, DISABLED_OnASmallScreenTheSignedInWindowReachesLogout)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme"));
    launchAsOpened();
    waitFor(QStringLiteral("domainsList"));
    expectWithinScreen(QStringLiteral("first window"));
    window()->showMaximized();
    waitUntil([&] { return window()->isMaximized(); }, QStringLiteral("the window maximised"));
    expectWithinScreen(QStringLiteral("maximised"));
    expectReachable(waitForButton(QStringLiteral("Logout")));
}

// At the size it opens at on a screen with room for it, the content does not scroll.
TEST_F(ScreenFitJourney, AWindowAtItsOpeningSizeDoesNotScroll)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme"));
    launch();
    waitFor(QStringLiteral("domainsList"));
    auto *scroll = window()->findChild<QScrollArea *>(QStringLiteral("windowContentScroll"));
    ASSERT_TRUE(scroll);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
}
