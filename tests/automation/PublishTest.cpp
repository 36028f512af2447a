/*
 * Calls the service's ntfy and webhook actions one at a time against local fake servers, and
 * checks both the result recorded for the run and the request that arrived. The helpers build an
 * action, wrap it in a rule and wait for the asynchronous call with runSync(). Results of earlier
 * actions are passed in by hand, as the text and the JSON body sum up the run so far. Bad settings
 * must fail before a request is sent, and calls that hang must end by the time limit or by
 * cancellation.
 */
#include "AutomationFixture.h"

#include "services/NtfyClient.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace std::chrono_literals;

namespace {

class PublishTest : public AutomationFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, so that its own set-up cannot put the faster clock back after the
        // calm one is set below.
        AutomationFixture::SetUp();
        // The fixture's clock runs 100 times faster, which would make the 12 s limit on a call 120 ms of real
        // time, a span a loaded machine passes before a local server answers. Here the limit is 48 s, within
        // runSync's bound, so a slow machine still gets the service's verdict.
        service->setClock(calm);
    }

    AutomationAction ntfyAction(const QString &server, const QString &topic, const QString &message = {})
    {
        AutomationAction a = AutomationAction::make(AutomationActionType::sendNtfyNotification);
        a.ntfyServerURL = server;
        a.ntfyTopic = topic;
        a.ntfyMessage = message;
        return a;
    }
    AutomationAction hookAction(const QString &url)
    {
        AutomationAction a = AutomationAction::make(AutomationActionType::sendWebhook);
        a.webhookURL = url;
        return a;
    }
    // The trigger source given here ends up in the default message, after "via".
    AutomationActionResult publish(const AutomationAction &a, QList<AutomationActionResult> prior = {})
    {
        return runSync(service->executeSendNtfyNotification(a, rule({a}), "Public IP poll", prior));
    }
    AutomationActionResult hook(const AutomationAction &a, std::optional<QString> ip = {},
                                QList<AutomationActionResult> prior = {})
    {
        return runSync(service->executeSendWebhook(a, rule({a}), "URL trigger", ip, prior));
    }

    // At a factor of 0.25 the service's time runs at a quarter of real speed: 12 s / 0.25 = 48 s.
    ScaledClock calm{QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC), 0.25};
    FakeNtfyServer ntfy;
    FakeWebhookReceiver receiver;
};

} // namespace

// The default message counts only the results handed in, one success out of two, and not the ntfy
// action itself. Spaces around server and topic are trimmed, and a slash inside the topic is
// encoded so that it does not split the path. A message set on the action replaces the default and
// is trimmed as well.
TEST_F(PublishTest, NtfyPostsTheTextToTheEncodedTopic)
{
    const QList<AutomationActionResult> prior = {
        AutomationActionResult::succeeded(AutomationActionType::purgeCache, "Cache purged"),
        AutomationActionResult::failed(AutomationActionType::purgeCache, "Error", "x")};
    const auto result = publish(ntfyAction(" " + ntfy.baseUrl() + "/ ", " my topic/sub "), prior);
    EXPECT_TRUE(result.success) << result.errorMessage.value_or("").toStdString();
    EXPECT_EQ(result.detail, "Sent to my topic/sub");
    ASSERT_EQ(ntfy.publishes().size(), 1);
    const auto request = ntfy.publishes()[0];
    EXPECT_EQ(request.target, "/my%20topic%2Fsub");
    EXPECT_EQ(request.body, "Home: 1/2 actions succeeded (via Public IP poll)");
    EXPECT_EQ(request.header("Content-Type"), "text/plain; charset=utf-8");

    publish(ntfyAction(ntfy.baseUrl() + "/", "t", "  Hello  "));
    EXPECT_EQ(ntfy.publishes()[1].target, "/t");
    EXPECT_EQ(ntfy.publishes()[1].body, "Hello");
    // Only one trailing slash goes.
    EXPECT_EQ(NtfyClient::topicURL("https://ntfy.example//", "t")->toString(), "https://ntfy.example//t");
}

TEST_F(PublishTest, NtfyFailures)
{
    struct Case
    {
        AutomationAction action;
        QString detail;
        QString error;
    };
    // Two kinds of failure are told apart: a field that is blank after trimming is "Not
    // configured", while a server without an http address or a topic of only dots like ".." is
    // "Invalid URL".
    const Case cases[] = {
        {ntfyAction("  ", "t"), "Not configured", "ntfy server or topic is empty"},
        {ntfyAction(ntfy.baseUrl(), " "), "Not configured", "ntfy server or topic is empty"},
        {ntfyAction("not a server", "t"), "Invalid URL", "Invalid ntfy server/topic"},
        {ntfyAction("file:///tmp", "t"), "Invalid URL", "Invalid ntfy server/topic"},
        {ntfyAction(ntfy.baseUrl(), ".."), "Invalid URL", "Invalid ntfy server/topic"},
        {ntfyAction(ntfy.baseUrl(), " . "), "Invalid URL", "Invalid ntfy server/topic"},
    };
    for (const Case &c : cases) {
        const auto result = publish(c.action);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.detail, c.detail);
        EXPECT_EQ(result.errorMessage, c.error);
    }
    // None of the six cases may reach the server; each has to be refused before sending.
    EXPECT_TRUE(ntfy.publishes().isEmpty());

    // A topic that names other paths stays one segment on the host.
    ASSERT_TRUE(publish(ntfyAction(ntfy.baseUrl(), "a/../../admin")).success);
    // last() must not be called on an empty list, so the test stops here if nothing arrived.
    ASSERT_FALSE(ntfy.publishes().isEmpty());
    EXPECT_EQ(ntfy.publishes().last().target, "/a%2F..%2F..%2Fadmin");

    ntfy.setPublishStatus(403);
    const auto refused = publish(ntfyAction(ntfy.baseUrl(), "t"));
    EXPECT_EQ(refused.detail, "HTTP 403");
    EXPECT_EQ(refused.errorMessage, "ntfy publish returned HTTP 403");
    EXPECT_EQ(publish(ntfyAction(ntfy.baseUrl(), "t")).detail, "HTTP 403");
}

TEST_F(PublishTest, WebhookBodyReportsTheRunSoFar)
{
    const QList<AutomationActionResult> prior = {
        AutomationActionResult::succeeded(AutomationActionType::updateDNSRecord, "a → b", QString("z"), QString("alpha.com")),
        AutomationActionResult::failed(AutomationActionType::purgeCache, "Error", "boom")};
    const auto result = hook(hookAction(receiver.url()), QString("203.0.113.1"), prior);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.detail, "Sent to 127.0.0.1");
    ASSERT_EQ(receiver.requests().size(), 1);
    const auto request = receiver.requests()[0];
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.value("ruleName"), "Home");
    EXPECT_EQ(body.value("triggerType"), "publicIPChange");
    EXPECT_EQ(body.value("triggerSource"), "URL trigger");
    // One failed result among those before it is enough to make the whole run count as failed.
    EXPECT_EQ(body.value("overallSuccess"), false);
    EXPECT_EQ(body.value("targetIP"), "203.0.113.1");
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$").match(body.value("timestamp").toString()).hasMatch());
    const QJsonArray actions = body.value("actions").toArray();
    ASSERT_EQ(actions.size(), 2);
    // Whole objects are compared, so an extra key would fail too. Optional values are left out
    // when absent: the success has no "error", the failure no "zone", and the zone's id "z" does
    // not appear at all.
    EXPECT_EQ(actions[0].toObject(), (QJsonObject{{"type", "updateDNSRecord"}, {"success", true}, {"detail", "a → b"}, {"zone", "alpha.com"}}));
    EXPECT_EQ(actions[1].toObject(), (QJsonObject{{"type", "purgeCache"}, {"success", false}, {"detail", "Error"}, {"error", "boom"}}));

    // A webhook that runs first, without an address. Quotes and line breaks stay data.
    AutomationRule tricky = rule({});
    tricky.name = "A \"quoted\"\nname";
    const QJsonObject first = AutomationService::webhookBody(tricky, "x", std::nullopt, {}, QDateTime::currentDateTimeUtc());
    EXPECT_FALSE(first.contains("targetIP"));
    // With no results yet the run does not count as a success, so a webhook that runs first
    // reports false.
    EXPECT_EQ(first.value("overallSuccess"), false);
    EXPECT_TRUE(first.value("actions").toArray().isEmpty());
    EXPECT_EQ(first.value("ruleName"), "A \"quoted\"\nname");
}

TEST_F(PublishTest, WebhookStatusesAndBadUrls)
{
    struct Case
    {
        int status;
        bool success;
        QString detail;
        std::optional<QString> error;
    };
    const Case cases[] = {
        {204, true, "Sent to 127.0.0.1", std::nullopt},
        {302, false, "HTTP 302", QString("Webhook returned HTTP 302")},
        {404, false, "HTTP 404", QString("Webhook returned HTTP 404")},
    };
    for (const Case &c : cases) {
        receiver.setStatus(c.status);
        const auto result = hook(hookAction(receiver.url()));
        EXPECT_EQ(result.success, c.success) << c.status;
        EXPECT_EQ(result.detail, c.detail);
        EXPECT_EQ(result.errorMessage, c.error);
    }
    EXPECT_EQ(receiver.requests().size(), 3) << "a redirect is not followed";
    // Empty, another scheme, no scheme, and only spaces: each is refused before sending, which the
    // unchanged count of 3 below confirms.
    for (const QString url : {"", "ftp://example.com/x", "example.com/hook", "   "}) {
        const auto result = hook(hookAction(url));
        EXPECT_EQ(result.detail, "Not configured") << url.toStdString();
        EXPECT_EQ(result.errorMessage, "No valid webhook URL");
    }
    EXPECT_EQ(receiver.requests().size(), 3);
}

TEST_F(PublishTest, AHungCallFailsAtTheHardLimit)
{
    // Replaces the calm clock for this test. At 1000 times the speed, the 12 s limit passes in 12
    // ms of real time.
    ScaledClock fast(QDateTime::currentDateTimeUtc(), 1000);
    service->setClock(fast);
    receiver.setHangs(true);
    ntfy.setPublishHangs(true);
    const auto webhook = hook(hookAction(receiver.url()));
    EXPECT_EQ(webhook.detail, "Request failed");
    EXPECT_EQ(webhook.errorMessage, "The request timed out.");
    const auto published = publish(ntfyAction(ntfy.baseUrl(), "t"));
    EXPECT_EQ(published.detail, "Publish failed");
    EXPECT_EQ(published.errorMessage, "The request timed out.");
    // Both ended by the limit on the service's clock, not by the connection's own limits in real time.
    EXPECT_EQ(fast.ranOut(), QList<std::chrono::milliseconds>({12000ms, 12000ms}));
}

TEST_F(PublishTest, CancellingOutsideCallsEndsAHungCallAtOnce)
{
    // On the calm clock the call's limit is 48 s: only the cancellation can end it sooner, and it says so.
    receiver.setHangs(true);
    // Has to be set before hook(), which does not return until the call has ended. The timer fires
    // 50 ms later, from the event loop that runs while runSync() waits.
    QTimer::singleShot(50, service.get(), [this] { service->cancelOutsideCalls(); });
    const auto result = hook(hookAction(receiver.url()));
    EXPECT_EQ(result.detail, "Request failed");
    EXPECT_EQ(result.errorMessage, "The request was cancelled.");
    // No limit ran out on the service's clock, so the call was ended by the cancellation alone.
    EXPECT_TRUE(calm.ranOut().isEmpty());
}
