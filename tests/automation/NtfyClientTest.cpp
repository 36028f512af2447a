/*
 * Drives the ntfy stream client against a local fake server and checks what it reports through its
 * callbacks. The fixture gathers messages and connection changes in two lists, and the tests wait
 * on those and on the server's own counts, because both sides move only while the event loop runs.
 * The client's waits go through a clock that runs 1000 times faster and records the nominal
 * lengths, so back-off can be checked exactly without real delays.
 */
#include <gtest/gtest.h>

#include "services/NtfyClient.h"
#include "support/FakeNtfyServer.h"
#include "support/RunSync.h"
#include "support/ScaledClock.h"

using namespace std::chrono_literals;

namespace {

class NtfyClientTest : public ::testing::Test
{
protected:
    // The callbacks write to members of the fixture. That holds because each test keeps its client
    // in a local variable, which is destroyed before the fixture.
    std::unique_ptr<NtfyClient> make(const QString &topic = "home")
    {
        auto client = NtfyClient::create(server.baseUrl(), topic, clock, NtfyClient::Timing{});
        client->onMessage = [this](const QString &text) { messages << text; };
        client->onConnectedChange = [this](bool connected) { states << connected; };
        return client;
    }

    FakeNtfyServer server;
    ScaledClock clock{QDateTime::currentDateTimeUtc(), 1000};
    QStringList messages;
    QList<bool> states;
};

} // namespace

TEST_F(NtfyClientTest, MakingAClientTrimsAndBuildsTheStreamAddress)
{
    EXPECT_FALSE(NtfyClient::create("   ", "t"));
    EXPECT_FALSE(NtfyClient::create("https://ntfy.example", " \n"));
    auto client = NtfyClient::create("  https://ntfy.example/ ", " my topic/sub ");
    ASSERT_TRUE(client);
    EXPECT_EQ(client->subscriptionKey(), "https://ntfy.example/|my topic/sub");
    EXPECT_EQ(client->buildURL()->toString(QUrl::FullyEncoded), "https://ntfy.example/my%20topic%2Fsub/json");
    EXPECT_EQ(NtfyClient::create("https://ntfy.example//", "t")->buildURL()->toString(), "https://ntfy.example//t/json");
    EXPECT_NE(NtfyClient::create("https://ntfy.example", "t")->subscriptionKey(),
              NtfyClient::create("https://ntfy.example/", "t")->subscriptionKey());
    EXPECT_FALSE(NtfyClient::create("ntfy.example", "t")->buildURL());
}

TEST_F(NtfyClientTest, HandlesOnlyMessageEventsWithText)
{
    auto client = make();
    client->handle(R"({"event":"open"})");
    client->handle(R"({"event":"keepalive","message":"x"})");
    client->handle(R"({"event":"message","message":""})");
    client->handle(R"({"event":"message"})");
    client->handle("not json");
    client->handle(R"(["event","message"])");
    // The one line of the seven that gets through, and its text is passed on with the spaces
    // around it.
    client->handle(R"({"event":"message","message":"  1.2.3.4 "})");
    EXPECT_EQ(messages, QStringList{"  1.2.3.4 "});
}

TEST_F(NtfyClientTest, StreamsMessagesReconnectsAfterAnEndAndStopsForGood)
{
    auto client = make("my topic");
    client->start();
    // The server sees the stream and the client reports the connection at separate moments, so
    // both are awaited.
    ASSERT_TRUE(waitUntil([&] { return server.openStreamCount("my topic") == 1 && states.contains(true); }));
    EXPECT_EQ(server.subscriptions()[0].target, "/my%20topic/json");
    server.pushLine("my topic", "garbage");
    server.pushMessage("my topic", "first");
    server.pushMessage("my topic", "second");
    ASSERT_TRUE(waitUntil([&] { return messages.size() == 2; }));
    EXPECT_EQ(messages, (QStringList{"first", "second"}));

    server.closeStreams("my topic");
    ASSERT_TRUE(waitUntil([&] { return server.subscriptionCount("my topic") == 2 && states.size() >= 3; }));
    EXPECT_EQ(states.mid(0, 3), (QList<bool>{true, false, true}));
    EXPECT_EQ(clock.sleeps(), QList<std::chrono::milliseconds>{2000ms});

    client->stop();
    EXPECT_EQ(states.last(), false);
    ASSERT_TRUE(waitUntil([&] { return server.streamsClosedByClient() == 1; }));
    // The condition is never true, so this just keeps the loop turning for 200 ms. On the client's
    // clock that is 200 s, longer than its longest wait of 60 s.
    waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(server.subscriptionCount("my topic"), 2) << "no attempt after stop()";
}

TEST_F(NtfyClientTest, FailuresBackOffDoublingUpToAMinute)
{
    server.setStreamStatus(404);
    auto client = make();
    client->start();
    ASSERT_TRUE(waitUntil([&] { return server.subscriptionCount("home") >= 8; }));
    client->stop();
    // Eight attempts have seven waits between them. After 32 s doubling would give 64 s, which the
    // cap turns into 60 s.
    const QList<std::chrono::milliseconds> expected = {2s, 4s, 8s, 16s, 32s, 60s, 60s};
    EXPECT_EQ(clock.sleeps().mid(0, 7), expected);
    EXPECT_FALSE(states.contains(true));
}

// A line past the bound is dropped and counted, said once the stream pauses; the stream goes on, and the next
// message comes through.
TEST_F(NtfyClientTest, ALineOverTheLimitIsDroppedWithANote)
{
    auto client = make();
    QList<int> dropped;
    client->onLinesDropped = [&](int count) { dropped << count; };
    client->start();
    ASSERT_TRUE(waitUntil([&] { return server.openStreamCount("home") == 1; }));
    server.pushLine("home", QByteArray(NtfyClient::maxLineBytes + 10, 'x'));
    server.pushLine("home", QByteArray(3 * NtfyClient::maxLineBytes, 'y'));
    server.pushMessage("home", "after");
    ASSERT_TRUE(waitUntil([&] { return messages.contains("after"); }));
    ASSERT_TRUE(waitUntil([&] { return !dropped.isEmpty(); }));
    // The two lines may be reported in one call or in two, so the counts are added up.
    int all = 0;
    for (const int count : dropped)
        all += count;
    EXPECT_EQ(all, 2);
    EXPECT_EQ(server.subscriptionCount("home"), 1) << "the stream was kept";
    EXPECT_LE(client->mostBytesHeld(), NtfyClient::maxLineBytes);
    client->stop();
}

// A server that publishes faster than the client reads: long messages and a burst of short ones. What the client
// holds waiting for a newline, and the lines it handles before giving the loop back, stay within their bounds, and
// every message still comes through in order.
TEST_F(NtfyClientTest, AFloodIsReadInBoundedSlicesPerTurn)
{
    auto client = make();
    client->start();
    ASSERT_TRUE(waitUntil([&] { return server.openStreamCount("home") == 1; }));
    constexpr int longOnes = 200;
    constexpr int shortOnes = 2000;
    const QString text(60'000, QLatin1Char('m'));
    for (int i = 0; i < longOnes; ++i)
        server.pushMessage("home", text + QString::number(i));
    for (int i = 0; i < shortOnes; ++i)
        server.pushMessage("home", QString::number(i));
    ASSERT_TRUE(waitUntil([&] { return messages.size() == longOnes + shortOnes; }, std::chrono::seconds(60)));
    EXPECT_EQ(messages[longOnes - 1], text + QString::number(longOnes - 1));
    EXPECT_EQ(messages.last(), QString::number(shortOnes - 1));
    // Up to one unfinished line can be waiting when a turn reads its next slice, hence the sum of
    // both bounds.
    EXPECT_LE(client->mostBytesHeld(), NtfyClient::maxLineBytes + NtfyClient::readPerTurn);
    EXPECT_LE(client->mostLinesInATurn(), NtfyClient::linesPerTurn);
    client->stop();
}

TEST_F(NtfyClientTest, TheTopicIsOnePathSegmentOnTheHost)
{
    // As whole path segments these would be resolved away and lead to another address, so they are
    // refused, also after trimming.
    for (const QString topic : {".", "..", " .. "}) {
        EXPECT_FALSE(NtfyClient::create(server.baseUrl(), topic)) << topic.toStdString();
        EXPECT_FALSE(NtfyClient::topicURL(server.baseUrl(), topic.trimmed())) << topic.toStdString();
    }
    // Slashes become %2F, so dots beside them stay inside one segment. In the last case the
    // percent sign itself is encoded, and the server decodes it back to the literal text "%2e%2e"
    // and not to "..".
    const std::pair<QString, QByteArray> cases[] = {
        {"a/../../admin", "/a%2F..%2F..%2Fadmin/json"},
        {"../x", "/..%2Fx/json"},
        {"...", "/.../json"},
        {"%2e%2e", "/%252e%252e/json"},
    };
    for (const auto &[topic, target] : cases) {
        // The server is shared by the cases, so the count is taken relative to what came before.
        const qsizetype before = server.subscriptions().size();
        auto client = make(topic);
        client->start();
        ASSERT_TRUE(waitUntil([&] { return server.subscriptions().size() == before + 1; })) << topic.toStdString();
        EXPECT_EQ(server.subscriptions().last().target, target) << topic.toStdString();
        EXPECT_EQ(server.subscriptions().last().topic, topic);
        client->stop();
    }
}
