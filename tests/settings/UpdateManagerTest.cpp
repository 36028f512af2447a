/*
 * Checks UpdateManager against a fake updater that counts calls and holds plain flags. A test sets
 * the stored defaults or the fake's fields first, then builds the manager, because the manager
 * reads both while it is constructed. From there values pass both ways: setters go through the
 * manager to the fake or to the defaults, and the fake's changed() signal makes the manager
 * publish fresh values. The defaults are shared by the whole process, so the fixture removes its
 * two keys before and after a test.
 */
#include "platform/Defaults.h"
#include "platform/SoftwareUpdater.h"
#include "support/RunSync.h"
#include "updates/UpdateManager.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Records what the manager asks of it; flags are set by the test.
class FakeUpdater : public SoftwareUpdater
{
public:
    // Counted rather than flagged, so that a second start would show up as 2 and fail the
    // migration test.
    void start() override { ++starts; }
    bool canCheckForUpdates() const override { return canCheck; }
    bool automaticallyChecksForUpdates() const override { return autoCheck; }
    void setAutomaticallyChecksForUpdates(bool value) override
    {
        // The value is stored before changed() goes out, so a listener that reads the getter from
        // its slot sees the new value.
        autoCheck = value;
        ++autoCheckWrites;
        emit changed();
    }
    bool automaticallyDownloadsUpdates() const override { return autoDownload; }
    void setAutomaticallyDownloadsUpdates(bool value) override
    {
        autoDownload = value;
        emit changed();
    }
    bool allowsAutomaticUpdates() const override { return allowsAutomatic; }
    std::optional<QDateTime> lastUpdateCheckDate() const override { return lastCheck; }
    void checkForUpdates() override { ++userChecks; }
    void resetUpdateCycleAfterShortDelay() override { ++cycleResets; }

    bool canCheck = true;
    bool autoCheck = true;
    bool autoDownload = false;
    bool allowsAutomatic = false;
    std::optional<QDateTime> lastCheck;
    int starts = 0;
    // Grows in the setter alone. A test that assigns autoCheck directly leaves it at 0, so the
    // count shows just the writes made through the interface.
    int autoCheckWrites = 0;
    int userChecks = 0;
    int cycleResets = 0;
};

class UpdateManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A key left in the shared defaults would alter the next manager's start: a leftover beta
        // flag would make it begin with beta releases on.
        Defaults::shared().remove(UpdateManager::includeBetaReleasesKey);
        Defaults::shared().remove(UpdateManager::legacyAutoCheckKey);
    }
    void TearDown() override { SetUp(); }
};

} // namespace

// Runs four stored states through a fresh manager. The fake starts with autoCheck true, so a
// stored true needs no write (0), while a stored false needs one (1). Text that is no boolean,
// "maybe", counts as false and is written too. In each case the old key is gone afterwards, which
// is what keeps the migration from running twice.
TEST_F(UpdateManagerTest, LegacyAutoCheckPreferenceIsMigratedOnce)
{
    const struct
    {
        const char *name;
        // Empty stands for a key that does not exist, which must leave the updater's own setting
        // alone, unlike a stored false.
        std::optional<QVariant> stored;
        bool autoCheckAfter;
        int writes;
    } cases[] = {
        {"false", QVariant(false), false, 1},
        {"true", QVariant(true), true, 0},
        {"absent", std::nullopt, true, 0},
        {"unreadable", QVariant(QStringLiteral("maybe")), false, 1},
    };
    for (const auto &c : cases) {
        if (c.stored)
            Defaults::shared().setValue(UpdateManager::legacyAutoCheckKey, *c.stored);
        else
            Defaults::shared().remove(UpdateManager::legacyAutoCheckKey);
        // The raw pointer stays in the test so that the fake's counters can be read after the
        // manager has received it.
        auto *updater = new FakeUpdater;
        UpdateManager manager(updater, Defaults::shared(), QStringLiteral("https://updates.example.org/feed.json"), 10ms,
                              [] {});
        EXPECT_EQ(updater->autoCheck, c.autoCheckAfter) << c.name;
        EXPECT_EQ(manager.automaticallyChecksForUpdates(), c.autoCheckAfter) << c.name;
        EXPECT_EQ(updater->autoCheckWrites, c.writes) << c.name;
        EXPECT_FALSE(Defaults::shared().contains(UpdateManager::legacyAutoCheckKey)) << c.name;
        EXPECT_EQ(updater->starts, 1) << c.name;
    }
}

TEST_F(UpdateManagerTest, BetaChannelIsWrittenOnceAndReadFromTheStoredValue)
{
    auto *updater = new FakeUpdater;
    UpdateManager manager(updater, Defaults::shared(), std::nullopt, 10ms, [] {});
    EXPECT_FALSE(manager.includeBetaReleases());
    EXPECT_TRUE(manager.allowedChannels().isEmpty());

    // The second call repeats the same value and must not restart the update cycle, hence one
    // reset for two calls.
    manager.setIncludeBetaReleases(true);
    manager.setIncludeBetaReleases(true);
    EXPECT_EQ(updater->cycleResets, 1);
    EXPECT_TRUE(Defaults::shared().boolValue(UpdateManager::includeBetaReleasesKey));
    EXPECT_EQ(manager.allowedChannels(), QSet<QString>{QStringLiteral("beta")});

    // Written by other means: the next question sees it, the published copy does not change.
    Defaults::shared().setValue(UpdateManager::includeBetaReleasesKey, false);
    // allowedChannels() goes back to the stored value on each question, whereas
    // includeBetaReleases() returns the copy the manager holds. After the outside write they
    // disagree: no channels, yet the flag is still true.
    EXPECT_TRUE(manager.allowedChannels().isEmpty());
    EXPECT_TRUE(manager.includeBetaReleases());

    // A new manager starts from the stored value.
    Defaults::shared().setValue(UpdateManager::includeBetaReleasesKey, true);
    UpdateManager again(new FakeUpdater, Defaults::shared(), std::nullopt, 10ms, [] {});
    EXPECT_TRUE(again.includeBetaReleases());
}

TEST_F(UpdateManagerTest, PendingVersionIsSetByAQuietReminderAndClearedByTheUser)
{
    auto *updater = new FakeUpdater;
    UpdateManager manager(updater, Defaults::shared(), std::nullopt, 10ms, [] {});
    int notices = 0;
    QObject::connect(&manager, &UpdateManager::pendingUpdateVersionChanged, [&] { ++notices; });

    EXPECT_TRUE(manager.shouldHandleShowingScheduledUpdate(true));
    EXPECT_FALSE(manager.shouldHandleShowingScheduledUpdate(false));

    // With true as the first argument no reminder is pending; the same version passed with false
    // becomes the pending one and gives the first notice.
    manager.willHandleShowingUpdate(true, QStringLiteral("2.1"));
    EXPECT_FALSE(manager.pendingUpdateVersion());
    manager.willHandleShowingUpdate(false, QStringLiteral("2.1"));
    EXPECT_EQ(manager.pendingUpdateVersion(), QStringLiteral("2.1"));
    EXPECT_EQ(notices, 1);

    manager.checkForUpdates();
    EXPECT_FALSE(manager.pendingUpdateVersion());
    EXPECT_EQ(updater->userChecks, 1);

    // Two further ways to clear the reminder besides a check by the user. The version is set again
    // before each, since clearing an empty one would prove nothing.
    const std::function<void()> clearers[] = {[&] { manager.didReceiveUserAttention(); },
                                              [&] { manager.willFinishUpdateSession(); }};
    for (const auto &clear : clearers) {
        manager.willHandleShowingUpdate(false, QStringLiteral("2.2"));
        ASSERT_TRUE(manager.pendingUpdateVersion());
        clear();
        EXPECT_FALSE(manager.pendingUpdateVersion());
    }
}

TEST_F(UpdateManagerTest, PublishedFlagsFollowTheUpdater)
{
    auto *updater = new FakeUpdater;
    updater->canCheck = false;
    UpdateManager manager(updater, Defaults::shared(), std::nullopt, 10ms, [] {});
    QList<bool> canCheck;
    // Connected after construction, so the list holds later changes and not the starting value.
    QObject::connect(&manager, &UpdateManager::canCheckForUpdatesChanged, [&](bool v) { canCheck.append(v); });
    EXPECT_FALSE(manager.canCheckForUpdates());

    updater->canCheck = true;
    updater->lastCheck = QDateTime(QDate(2026, 3, 4), QTime(5, 6));
    // Assigning the fake's fields emits nothing, so the test sends the signal itself. Both fields
    // are set beforehand, and the one emission refreshes both published values.
    emit updater->changed();
    EXPECT_TRUE(manager.canCheckForUpdates());
    EXPECT_EQ(manager.lastUpdateCheckDate(), updater->lastCheck);
    EXPECT_EQ(canCheck, QList<bool>{true});

    manager.setAutomaticallyDownloadsUpdates(true);
    EXPECT_TRUE(manager.automaticallyDownloadsUpdates());
    EXPECT_FALSE(manager.allowsAutomaticUpdates());
}

TEST_F(UpdateManagerTest, RelaunchEndsOpenSheetsAndQuitsAfterTheDelay)
{
    QMainWindow window;
    window.show();
    QPointer<QDialog> sheet = new QDialog(&window);
    // Window modality with a parent makes the dialog a sheet of that window, and open() returns at
    // once where exec() would block the test.
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    ASSERT_TRUE(sheet->isVisible());

    int quits = 0;
    UpdateManager manager(new FakeUpdater, Defaults::shared(), std::nullopt, 80ms, [&] { ++quits; });
    QElapsedTimer clock;
    clock.start();
    manager.willRelaunchApplication();
    EXPECT_FALSE(sheet->isVisible());
    // Still 0 right after the call: the sheet is closed synchronously, but the quit waits for the
    // delay to run out in the event loop.
    EXPECT_EQ(quits, 0);
    ASSERT_TRUE(waitUntil([&] { return quits == 1; }));
    // The delay is 80 ms; the bound of 70 leaves 10 ms of slack for a timer that fires slightly
    // early.
    EXPECT_GE(clock.elapsed(), 70);
}
