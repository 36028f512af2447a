#include "services/StatusBarService.h"

#include "support/RunSync.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Waits `ms` on the event loop.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class StatusBarServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { service.setExitDurationMs(40); }
    StatusBarService service;
};

TEST_F(StatusBarServiceTest, ShowTakesEffectOnALaterTurnNotInsideTheCall)
{
    service.show(QStringLiteral("Saved"), StatusBarType::success, 10);
    EXPECT_FALSE(service.isVisible());
    EXPECT_FALSE(service.message().has_value());
    ASSERT_TRUE(waitUntil([&] { return service.isVisible(); }));
    EXPECT_EQ(service.message(), QStringLiteral("Saved"));
    EXPECT_EQ(service.type(), StatusBarType::success);
}

TEST_F(StatusBarServiceTest, HidesAfterTheDurationThenClearsAfterTheExit)
{
    service.show(QStringLiteral("Done"), StatusBarType::info, 0.05);
    ASSERT_TRUE(waitUntil([&] { return service.isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return !service.isVisible(); }));
    // Leaving: the text stays while the strip animates out.
    EXPECT_EQ(service.message(), QStringLiteral("Done"));
    ASSERT_TRUE(waitUntil([&] { return !service.message().has_value(); }));
}

TEST_F(StatusBarServiceTest, SecondShowReplacesAtOnceAndRestartsTheDuration)
{
    service.show(QStringLiteral("First"), StatusBarType::success, 0.15);
    ASSERT_TRUE(waitUntil([&] { return service.isVisible(); }));
    spin(100);
    QSignalSpy visibility(&service, &StatusBarService::isVisibleChanged);
    service.show(QStringLiteral("Second"), StatusBarType::error, 0.3);
    ASSERT_TRUE(waitUntil([&] { return service.message() == QStringLiteral("Second"); }));
    EXPECT_EQ(service.type(), StatusBarType::error);
    // Past the first toast's deadline the second is still showing and never left in between.
    spin(150);
    EXPECT_TRUE(service.isVisible());
    EXPECT_EQ(visibility.count(), 0);
    EXPECT_EQ(service.message(), QStringLiteral("Second"));
    ASSERT_TRUE(waitUntil([&] { return !service.message().has_value(); }));
}

TEST_F(StatusBarServiceTest, DismissLeavesThenClearsAndTheCancelledAutoHideDoesNothing)
{
    service.show(QStringLiteral("Copied"), StatusBarType::success, 0.1);
    ASSERT_TRUE(waitUntil([&] { return service.isVisible(); }));
    service.hide();
    ASSERT_TRUE(waitUntil([&] { return !service.isVisible(); }));
    EXPECT_EQ(service.message(), QStringLiteral("Copied"));
    ASSERT_TRUE(waitUntil([&] { return !service.message().has_value(); }));
    QSignalSpy changes(&service, &StatusBarService::changed);
    spin(150); // the old automatic hide's time passes
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(StatusBarServiceTest, ToastShownDuringAHideKeepsItsText)
{
    service.setExitDurationMs(120);
    service.show(QStringLiteral("Old"), StatusBarType::success, 10);
    ASSERT_TRUE(waitUntil([&] { return service.isVisible(); }));
    // The second toast is asked for as the hide's exit begins, seen by its signal.
    QList<bool> shown;
    QObject::connect(&service, &StatusBarService::isVisibleChanged, [&] {
        shown << service.isVisible();
        if (shown == QList<bool>{false})
            service.show(QStringLiteral("New"), StatusBarType::info, 10);
    });
    service.hide();
    ASSERT_TRUE(waitUntil([&] { return shown.size() >= 2; }));
    EXPECT_EQ(shown, (QList<bool>{false, true}));
    spin(250); // well past the hide's exit
    EXPECT_TRUE(service.isVisible());
    EXPECT_EQ(service.message(), QStringLiteral("New"));
}

TEST_F(StatusBarServiceTest, ToastShownDuringAnAutomaticExitKeepsItsText)
{
    service.setExitDurationMs(120);
    // The first toast is shown for 20 ms: the second is asked for as the first's automatic exit begins, seen by
    // its signal, since a busy machine may not look in between.
    QList<bool> shown;
    QObject::connect(&service, &StatusBarService::isVisibleChanged, [&] {
        shown << service.isVisible();
        if (shown == QList<bool>{true, false})
            service.show(QStringLiteral("New"), StatusBarType::error, 10);
    });
    service.show(QStringLiteral("Old"), StatusBarType::success, 0.02);
    ASSERT_TRUE(waitUntil([&] { return shown.size() >= 3; }));
    EXPECT_EQ(shown, (QList<bool>{true, false, true}));
    spin(250);
    EXPECT_TRUE(service.isVisible());
    EXPECT_EQ(service.message(), QStringLiteral("New"));
}

TEST_F(StatusBarServiceTest, ZeroAndInvalidDurationsOnlyFlash)
{
    for (double d : {0.0, -5.0, std::nan("")}) {
        service.show(QStringLiteral("Flash"), StatusBarType::info, d);
        ASSERT_TRUE(waitUntil([&] { return service.message().has_value(); })) << d;
        ASSERT_TRUE(waitUntil([&] { return !service.message().has_value() && !service.isVisible(); })) << d;
    }
}

TEST_F(StatusBarServiceTest, HideWithNothingShowingChangesNothing)
{
    QSignalSpy changes(&service, &StatusBarService::changed);
    service.hide();
    spin(100);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(service.message().has_value());
}

// A result that lists failures has no time of its own: it stays until it is closed. A timed toast shown over
// it covers it only for its own time (left by itself or closed); a newer list replaces it.
TEST_F(StatusBarServiceTest, AListOfFailuresStaysUntilClosedAndComesBackFromUnderATimedToast)
{
    const QString list = QStringLiteral("Deleted 1 zone. 2 failed.\n\na.example: Forbidden\nb.example: Forbidden");
    service.showFailureList(list);
    ASSERT_TRUE(waitUntil([&] { return service.isVisible(); }));
    EXPECT_EQ(service.message(), list);
    EXPECT_EQ(service.type(), StatusBarType::error);
    EXPECT_TRUE(service.isLasting());

    const struct
    {
        const char *name;
        bool closedByUser;
    } covers[] = {{"a timed toast that leaves by itself", false}, {"a timed toast the user closes", true}};
    for (const auto &c : covers) {
        SCOPED_TRACE(c.name);
        service.show(QStringLiteral("Zone ID copied to clipboard"), StatusBarType::success, c.closedByUser ? 10 : 0.02);
        ASSERT_TRUE(waitUntil([&] { return service.message() == QStringLiteral("Zone ID copied to clipboard"); }));
        EXPECT_FALSE(service.isLasting());
        if (c.closedByUser)
            service.hide();
        ASSERT_TRUE(waitUntil([&] { return service.message() == list; }));
        EXPECT_TRUE(service.isVisible());
        EXPECT_TRUE(service.isLasting());
        EXPECT_EQ(service.type(), StatusBarType::error);
    }

    // A newer list is the one shown; closing it closes it, and nothing comes back.
    const QString newer = QStringLiteral("1 of 2 deletions failed: \"a.txt\" (Internal error)");
    service.showFailureList(newer);
    ASSERT_TRUE(waitUntil([&] { return service.message() == newer; }));
    service.hide();
    ASSERT_TRUE(waitUntil([&] { return !service.message().has_value(); }));
    EXPECT_FALSE(service.isVisible());
    EXPECT_FALSE(service.isLasting());
}

TEST_F(StatusBarServiceTest, ShowFromAnotherThreadArrivesOnTheMainThread)
{
    std::thread worker([&] { service.show(QStringLiteral("From a worker"), StatusBarType::success, 10); });
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return service.isVisible(); }));
    EXPECT_EQ(service.message(), QStringLiteral("From a worker"));
}

} // namespace

// "May or may not" stays where it was said until History settles the change, then gives way to the verdict: a toast
// kept for unconfirmed entries outlives its time and comes back from under a timed toast while any of them waits;
// once all are settled, the verdict replaces it and it never comes back. A toast someone else showed is kept the same
// way, a list of failures among them; a later run's result replaces it.
TEST_F(StatusBarServiceTest, MayOrMayNotStaysUntilHistorySettlesItsEntries)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const auto shows = [&](const QString &text) { return waitUntil([&] { return service.isVisible() && service.message() == text; }); };

    service.showUntilSettled(QStringLiteral("may or may not"), StatusBarType::info, {a, b});
    ASSERT_TRUE(shows(QStringLiteral("may or may not")));
    EXPECT_TRUE(service.isLasting());
    EXPECT_EQ(service.waitingEntries(), (QSet<QUuid>{a, b}));
    service.show(QStringLiteral("Confirmed: a"), StatusBarType::success, 0.05);
    service.entriesSettled({a});
    ASSERT_TRUE(shows(QStringLiteral("Confirmed: a")));
    ASSERT_TRUE(shows(QStringLiteral("may or may not"))) << "b still waits: it comes back";
    EXPECT_EQ(service.waitingEntries(), QSet<QUuid>{b});

    service.entriesSettled({b});
    service.show(QStringLiteral("Confirmed: b"), StatusBarType::success, 0.05);
    ASSERT_TRUE(shows(QStringLiteral("Confirmed: b")));
    ASSERT_TRUE(waitUntil([&] { return !service.isVisible(); })) << "said out, it does not come back";
    EXPECT_TRUE(service.waitingEntries().isEmpty());

    // Kept for entries, a toast shown by another: a timed one, and only while it is the one named.
    service.show(QStringLiteral("deleted? 502"), StatusBarType::error, 0.05);
    service.keepUntilSettled({a}, QStringLiteral("not this one"));
    ASSERT_TRUE(shows(QStringLiteral("deleted? 502")));
    ASSERT_TRUE(waitUntil([&] { return !service.isVisible(); })) << "kept for a toast it did not name";
    service.show(QStringLiteral("deleted? 502"), StatusBarType::error, 0.05);
    service.keepUntilSettled({a}, QStringLiteral("deleted? 502"));
    ASSERT_TRUE(shows(QStringLiteral("deleted? 502")));
    ASSERT_TRUE(waitUntil([&] { return service.isLasting(); }));
    service.entriesSettled({a});
    ASSERT_TRUE(waitUntil([&] { return !service.isLasting(); }));
    EXPECT_TRUE(service.isVisible()) << "without a verdict it leaves as a toast does, not at once";

    // A list of failures kept for entries: a later run's result replaces it.
    service.showFailureList(QStringLiteral("1 failed, 1 may or may not"));
    service.keepUntilSettled({b});
    ASSERT_TRUE(shows(QStringLiteral("1 failed, 1 may or may not")));
    ASSERT_TRUE(waitUntil([&] { return service.waitingEntries() == QSet<QUuid>{b}; }));
    service.showResult(QStringLiteral("Done"), StatusBarType::success, 0.05);
    ASSERT_TRUE(shows(QStringLiteral("Done")));
    EXPECT_TRUE(service.waitingEntries().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !service.isVisible(); }));
}
