// The app quits while every kind of wait that only its end can resume is pending: each coroutine has ended
// when the quit returns. No event loop runs after the quit, as in the app, so nothing here may resume later.
#include "AutomationFixture.h"

#include "app/LarkspanApp.h"
#include "networking/RequestBudget.h"
#include "platform/HttpSession.h"
#include "services/AutomationMonitor.h"
#include "services/NtfyClient.h"

#include <QCoreApplication>

#include <functional>

using namespace std::chrono_literals;
using Fault = FakeCloudflareServer::Fault;

namespace {

class QuitTest : public AutomationFixture
{
protected:
    void SetUp() override
    {
        AutomationFixture::SetUp();
        // The quit ends the token store's waits for good: a store of this test's own takes that.
        KeychainService::useStoreForTesting(std::make_shared<MemorySecretStore>());
        KeychainService::setCachedTokenForTesting(QString(token));
        // Real time: no outside call reaches its 12 s limit before the quit.
        service->setClock(realTime);
    }
    void TearDown() override
    {
        KeychainService::resetForTesting();
        KeychainService::useStoreForTesting(nullptr);
        AutomationFixture::TearDown();
    }

    // The quit as the app has it: its own first steps, then everyone listening for aboutToQuit.
    static void quit()
    {
        LarkspanApp::endWaitsAtQuit();
        QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    }

    AutomationAction hookAction() const
    {
        AutomationAction a = AutomationAction::make(AutomationActionType::sendWebhook);
        a.webhookURL = receiver.url();
        return a;
    }

    ScaledClock realTime{QDateTime::currentDateTimeUtc(), 1};
    FakeWebhookReceiver receiver;
    FakeNtfyServer ntfy;
};

} // namespace

TEST_F(QuitTest, EveryPendingWaitEndsInsideTheQuit)
{
    // 1. A read refused with 429 waits to go again, and the same read from another screen shares it.
    api.injectFault("GET", "/zones", Fault::rateLimited(30), -1);
    const CloudflareAPIClient client{QString(token)};
    struct Read
    {
        bool ended = false;
        std::exception_ptr error;
    };
    Read waiting, sharing;
    auto read = [&client](Read &into) -> QCoro::Task<> {
        try {
            co_await client.listZones(std::nullopt, 1, 20, std::nullopt);
        } catch (...) {
            into.error = std::current_exception();
        }
        into.ended = true;
    };
    auto waitingRead = read(waiting);
    ASSERT_TRUE(waitUntil([&] { return api.requests("GET", "/zones").size() == 1; }));
    auto sharingRead = read(sharing);
    // Both still pending a while later: one waits for the rate limit, the other for it.
    EXPECT_FALSE(waitUntil([&] { return waiting.ended || sharing.ended; }, 100ms));

    // 2. Outside calls racing their time limit against servers that never answer: a webhook and an ntfy
    // publish of their own, and a rule's run stuck in its webhook while a second trigger of the rule
    // waits for that run to end.
    receiver.setHangs(true);
    ntfy.setPublishHangs(true);
    AutomationAction publishAction = AutomationAction::make(AutomationActionType::sendNtfyNotification);
    publishAction.ntfyServerURL = ntfy.baseUrl();
    publishAction.ntfyTopic = "alerts";
    auto webhook = service->executeSendWebhook(hookAction(), rule({hookAction()}), "URL trigger", {}, {});
    auto publish = service->executeSendNtfyNotification(publishAction, rule({publishAction}), "URL trigger", {});
    AutomationRule hooked = rule({hookAction()});
    ASSERT_TRUE(service->addRule(hooked));
    auto run = service->handleURLTrigger(hooked.id, token, allZones());
    ASSERT_TRUE(waitUntil([&] { return receiver.requests().size() == 2 && ntfy.publishes().size() == 1; }));
    auto gated = service->handleURLTrigger(hooked.id, token, allZones());

    // 3. An open ntfy stream: a rule's subscription reads it.
    AutomationRule subscribed = rule({});
    subscribed.triggerType = AutomationTriggerType::ntfy;
    subscribed.ntfyServerURL = ntfy.baseUrl();
    subscribed.ntfyTopic = "quit";
    ASSERT_TRUE(service->addRule(subscribed));
    AutomationMonitor monitor(*service, clock, AutomationMonitor::Timing{});
    monitor.refreshNtfySubscriptions();
    ASSERT_TRUE(waitUntil([&] { return monitor.ntfyConnectionStatusMap().value(subscribed.id).toBool(); }));
    EXPECT_EQ(ntfy.openStreamCount("quit"), 1);
    EXPECT_EQ(NtfyClient::runningLoops(), 1);

    EXPECT_FALSE(waitUntil([&] { return webhook.isReady() || publish.isReady() || run.isReady() || gated.isReady(); },
                           50ms));
    ASSERT_FALSE(waiting.ended || sharing.ended);

    quit();

    EXPECT_TRUE(waiting.ended) << "the read waiting for the rate limit";
    EXPECT_TRUE(sharing.ended) << "the read sharing it";
    EXPECT_TRUE(waiting.error);
    EXPECT_TRUE(sharing.error);
    EXPECT_TRUE(webhook.isReady()) << "the webhook call";
    EXPECT_TRUE(publish.isReady()) << "the ntfy publish";
    EXPECT_TRUE(run.isReady()) << "the rule's run";
    EXPECT_TRUE(gated.isReady()) << "the trigger waiting for the run";
    EXPECT_EQ(NtfyClient::runningLoops(), 0) << "the ntfy stream's reader";
    EXPECT_FALSE(service->isRunning(hooked.id));
    // Neither call ran into its limit: the quit cut them short.
    for (auto *call : {&webhook, &publish}) {
        if (!call->isReady())
            continue;
        const AutomationActionResult result = runSync(std::move(*call));
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.errorMessage, HttpSession::cancelledText);
    }
    EXPECT_EQ(api.requests("GET", "/zones").size(), 1);
}
