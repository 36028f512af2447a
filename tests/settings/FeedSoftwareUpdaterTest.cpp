/*
 * Runs the feed updater against a local HTTP server and checks what it asks, says and records. A
 * test sets the feed on a delegate, hands that to the updater, then calls start(), which may begin
 * a check by itself; checkForUpdates() begins one for the user. The result comes back as a message
 * signal or, for a scheduled check without focus, as a pending version on the delegate. The
 * setting for automatic checks lives in the shared defaults, so the fixture removes it around each
 * test.
 */
#include "platform/Defaults.h"
#include "platform/FeedSoftwareUpdater.h"
#include "support/RawHttpServer.h"
#include "support/RunSync.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Answers the updater's questions like the update manager does, and records what it is told.
class Owner : public SoftwareUpdaterDelegate
{
public:
    std::optional<QString> feedURLString() override { return feed; }
    QSet<QString> allowedChannels() override { return channels; }
    void didFinishUpdateCycle() override { ++cycles; }
    void willRelaunchApplication() override {}
    bool supportsGentleScheduledUpdateReminders() override { return true; }
    // Answers with the focus itself: with focus the update is shown at once, without it the
    // updater reports it as not handled.
    bool shouldHandleShowingScheduledUpdate(bool immediateFocus) override { return immediateFocus; }
    void willHandleShowingUpdate(bool handleShowing, const QString &version) override
    {
        // Only an update that was not shown is recorded, so an empty value means no quiet reminder
        // was left.
        if (!handleShowing)
            pending = version;
    }
    void didReceiveUserAttention() override {}
    void willFinishUpdateSession() override {}

    // Without a value there is no feed address at all, which is a different case from an empty
    // string.
    std::optional<QString> feed;
    QSet<QString> channels;
    int cycles = 0;
    std::optional<QString> pending;
};

class FeedSoftwareUpdaterTest : public ::testing::Test
{
protected:
    // An absent key means automatic checks are on. Two tests below turn them off, which would
    // otherwise reach the tests after them.
    void SetUp() override { Defaults::shared().remove(FeedSoftwareUpdater::automaticChecksKey); }
    void TearDown() override { SetUp(); }
};

// The newest version depends on the channels: 1.0.3 with none allowed, 1.1 once "beta" is.
const QByteArray releases = R"({"releases":[{"version":"1.0.0"},{"version":"1.0.3"},{"version":"1.1","channel":"beta"}]})";

} // namespace

// Four feeds are refused: none, an empty one, plain http to another host, and a scheme other than
// http. Refusal is silent: no message and no finished cycle, even when the user asks.
TEST_F(FeedSoftwareUpdaterTest, WithoutAFeedNothingIsContactedAndNoCheckCanStart)
{
    int requests = 0;
    RawHttpServer server([&](const RawHttpServer::Request &) {
        ++requests;
        return RawHttpServer::Reply{RawHttpServer::Action::Respond, RawHttpServer::response(200, releases)};
    });
    for (const std::optional<QString> &feed :
         {std::optional<QString>(), std::optional<QString>(QString()),
          std::optional<QString>(QStringLiteral("http://updates.example.org/feed.json")),
          std::optional<QString>(QStringLiteral("ftp://127.0.0.1/feed.json"))}) {
        Owner owner;
        owner.feed = feed;
        FeedSoftwareUpdater updater(Defaults::shared(), QStringLiteral("1.0.0"));
        updater.setDelegate(&owner);
        QSignalSpy messages(&updater, &SoftwareUpdater::messageForUser);
        updater.start();
        EXPECT_FALSE(updater.canCheckForUpdates());
        updater.checkForUpdates();
        // The condition is never true, so this simply runs the event loop for 100 ms and gives a
        // stray request or message time to turn up.
        waitUntil([] { return false; }, 100ms);
        EXPECT_EQ(messages.count(), 0);
        EXPECT_EQ(owner.cycles, 0);
        EXPECT_FALSE(updater.allowsAutomaticUpdates());
    }
    EXPECT_EQ(requests, 0);
}

// Each row pairs an installed version and a feed body with the exact sentence the user gets.
// Failures are worded as well, so a broken feed is not mistaken for being up to date.
TEST_F(FeedSoftwareUpdaterTest, AUserCheckReportsWhatTheFeedHolds)
{
    const struct
    {
        const char *name;
        QString current;
        // Versions compare part by part as numbers: 2.10 beats 2.9.1 because 10 is above 9, though
        // as text it would sort lower. The oversized body is well-formed and offers 9.0, but its
        // 70 KiB of padding passes the 64 KiB limit, so the size alone causes the refusal.
        QByteArray body;
        QSet<QString> channels;
        QString message;
    } cases[] = {
        {"newer", QStringLiteral("1.0.0"), releases, {},
         QStringLiteral("Larkspan 1.0.3 is available. Install it with your system's package manager.")},
        {"equal", QStringLiteral("1.0.3"), releases, {}, QStringLiteral("Larkspan 1.0.3 is up to date.")},
        {"older", QStringLiteral("2.0"), releases, {}, QStringLiteral("Larkspan 2.0 is up to date.")},
        {"beta only, not allowed", QStringLiteral("1.0.3"), releases, {}, QStringLiteral("Larkspan 1.0.3 is up to date.")},
        {"beta only, allowed", QStringLiteral("1.0.3"), releases, {QStringLiteral("beta")},
         QStringLiteral("Larkspan 1.1 is available. Install it with your system's package manager.")},
        {"numeric order", QStringLiteral("2.9"), R"({"releases":[{"version":"2.10"},{"version":"2.9.1"}]})", {},
         QStringLiteral("Larkspan 2.10 is available. Install it with your system's package manager.")},
        {"bad JSON", QStringLiteral("1.0.0"), "{\"releases\": [", {},
         QStringLiteral("Couldn't check for updates: The update feed is not a release list.")},
        {"not a list", QStringLiteral("1.0.0"), R"({"releases":"1.2"})", {},
         QStringLiteral("Couldn't check for updates: The update feed is not a release list.")},
        {"oversized", QStringLiteral("1.0.0"),
         "{\"releases\":[{\"version\":\"9.0\"}],\"pad\":\"" + QByteArray(70 * 1024, 'x') + "\"}", {},
         QStringLiteral("Couldn't check for updates: The update feed is larger than 64 KiB.")},
    };
    for (const auto &c : cases) {
        RawHttpServer server([&](const RawHttpServer::Request &) {
            return RawHttpServer::Reply{RawHttpServer::Action::Respond, RawHttpServer::response(200, c.body)};
        });
        // Declared before the updater that is given its address, so it is destroyed after it.
        Owner owner;
        owner.feed = QString::fromLatin1(server.baseUrl()) + QStringLiteral("/feed.json");
        owner.channels = c.channels;
        // Stops start() from running a check of its own; the single message, cycle and request
        // counted below then belong to the user's check.
        Defaults::shared().setValue(FeedSoftwareUpdater::automaticChecksKey, false);
        FeedSoftwareUpdater updater(Defaults::shared(), c.current);
        updater.setDelegate(&owner);
        QSignalSpy messages(&updater, &SoftwareUpdater::messageForUser);
        updater.start();
        ASSERT_TRUE(updater.canCheckForUpdates()) << c.name;
        updater.checkForUpdates();
        // The check is still running here, since its reply needs the event loop, which has not
        // turned since the call.
        EXPECT_FALSE(updater.canCheckForUpdates()) << c.name << ": no second check while one runs";
        ASSERT_TRUE(waitUntil([&] { return messages.count() == 1; }, 5000ms)) << c.name;
        EXPECT_EQ(messages.at(0).at(1).toString(), c.message) << c.name;
        EXPECT_EQ(owner.cycles, 1) << c.name;
        // The date is set for failed checks too, as the rows with bad feeds pass through here as
        // well.
        EXPECT_TRUE(updater.lastUpdateCheckDate()) << c.name;
        EXPECT_TRUE(updater.canCheckForUpdates()) << c.name;
        EXPECT_FALSE(owner.pending) << c.name << ": a user check never leaves a quiet reminder";
        EXPECT_EQ(server.requestCount(), 1) << c.name;
    }
}

// The same newer release is offered twice, so the focus alone decides between a message and a
// quiet reminder.
TEST_F(FeedSoftwareUpdaterTest, AScheduledCheckAtLaunchSpeaksOnlyWithFocus)
{
    for (const bool focus : {true, false}) {
        RawHttpServer server([&](const RawHttpServer::Request &) {
            return RawHttpServer::Reply{RawHttpServer::Action::Respond, RawHttpServer::response(200, releases)};
        });
        Owner owner;
        owner.feed = QString::fromLatin1(server.baseUrl()) + QStringLiteral("/feed.json");
        FeedSoftwareUpdater updater(Defaults::shared(), QStringLiteral("1.0.0"));
        // Replaces the real focus test, which would depend on the machine's windows.
        updater.setHasFocus([focus] { return focus; });
        updater.setDelegate(&owner);
        QSignalSpy messages(&updater, &SoftwareUpdater::messageForUser);
        EXPECT_TRUE(updater.automaticallyChecksForUpdates()) << "on by default";
        updater.start();
        // Waits for the end of the cycle and not for a message, because without focus no message
        // comes.
        ASSERT_TRUE(waitUntil([&] { return owner.cycles == 1; }, 5000ms)) << focus;
        if (focus) {
            EXPECT_EQ(messages.count(), 1);
            EXPECT_FALSE(owner.pending);
        } else {
            EXPECT_EQ(messages.count(), 0);
            EXPECT_EQ(owner.pending, QStringLiteral("1.0.3"));
        }
    }
}

// The feed is valid and holds a newer version, so only the setting can keep the launch quiet.
TEST_F(FeedSoftwareUpdaterTest, AutomaticChecksOffMeansNoCheckAtLaunch)
{
    int requests = 0;
    RawHttpServer server([&](const RawHttpServer::Request &) {
        ++requests;
        return RawHttpServer::Reply{RawHttpServer::Action::Respond, RawHttpServer::response(200, releases)};
    });
    Owner owner;
    owner.feed = QString::fromLatin1(server.baseUrl()) + QStringLiteral("/feed.json");
    FeedSoftwareUpdater updater(Defaults::shared(), QStringLiteral("1.0.0"));
    updater.setDelegate(&owner);
    // Has to come before start(), which is where the launch check would begin.
    updater.setAutomaticallyChecksForUpdates(false);
    updater.start();
    waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(requests, 0);
    // The fallback passed is true, so false can only come from a stored value: this setter saves
    // its choice.
    EXPECT_FALSE(Defaults::shared().boolValue(FeedSoftwareUpdater::automaticChecksKey, true));
}
