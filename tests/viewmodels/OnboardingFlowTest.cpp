/*
 * Drives the onboarding steps, numbered 0 to 3, without any screen. OnboardingFlow works on a
 * shared OnboardingState and is handed two coroutines, one that saves a token and one that tells
 * whether a token is stored, so the tests replace both with fakes. The forward button is worked
 * out from step, token state and saving state, and goForward carries out whatever it offers. Saves
 * and checks finish on the event loop, so the tests wait for them before reading the results.
 */
#include "viewmodels/OnboardingFlow.h"

#include "platform/Defaults.h"
#include "support/RunSync.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

namespace {

using Action = OnboardingForwardButton::Action;

struct ForwardCase
{
    const char *name;
    int step;
    bool hasToken;
    const char *token;
    bool saving;
    const char *title;
    const char *symbol;
    bool enabled;
    Action action;
};

TEST(OnboardingForwardButton, FollowsStepAndTokenState)
{
    // On step 1 a stored token takes precedence: with "abc" typed and hasToken true the button
    // advances and does not save. Without a stored token, typed text turns it into a save, which
    // is disabled while one is running. An empty field with nothing stored leaves a disabled
    // Continue.
    const ForwardCase cases[] = {
        {"welcome", 0, false, "", false, "Continue", "chevron.right", true, Action::advance},
        {"token step, empty, none stored", 1, false, "", false, "Continue", "chevron.right", false, Action::advance},
        {"token step, typed", 1, false, "abc", false, "Save & Continue", "chevron.right", true, Action::save},
        {"token step, typed, saving", 1, false, "abc", true, "Save & Continue", "chevron.right", false, Action::save},
        {"token step, stored", 1, true, "", false, "Continue", "chevron.right", true, Action::advance},
        {"token step, stored and typed", 1, true, "abc", false, "Continue", "chevron.right", true, Action::advance},
        {"features", 2, false, "", false, "Continue", "chevron.right", true, Action::advance},
        {"done", 3, true, "", false, "Get Started", "arrow.right.circle.fill", true, Action::complete},
    };
    for (const ForwardCase &c : cases) {
        const auto b = OnboardingFlow::forwardButtonFor(c.step, c.hasToken, QString::fromUtf8(c.token), c.saving);
        EXPECT_EQ(b.title, QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(b.symbol, QString::fromUtf8(c.symbol)) << c.name;
        // The symbol size has no column of its own because it follows from the action: 16 for
        // completing, 12 otherwise.
        EXPECT_EQ(b.symbolSize, c.action == Action::complete ? 16 : 12) << c.name;
        EXPECT_EQ(b.enabled, c.enabled) << c.name;
        EXPECT_EQ(b.action, c.action) << c.name;
    }
    EXPECT_FALSE(OnboardingFlow::showsBackButton(0));
    for (int step : {1, 2, 3})
        EXPECT_TRUE(OnboardingFlow::showsBackButton(step));
}

// A saver that records what it got and answers after a short wait.
struct FakeSaver
{
    // Shared with the saver, which is copied into the flow, so the test still sees what arrived
    // there.
    std::shared_ptr<QStringList> received = std::make_shared<QStringList>();
    bool succeed = true;
    QString error = QStringLiteral("Invalid API Token");

    OnboardingFlow::Saver saver() const
    {
        // Copied into locals so that the lambda does not capture this. Changes to succeed or error
        // after saver() has been called therefore have no effect on it.
        auto received = this->received;
        const bool ok = succeed;
        const QString err = error;
        // The captures belong to the closure and not to the coroutine frame. Since ok and err are
        // read after the wait, the closure has to stay alive until the task ends.
        return [received, ok, err](QString token) -> QCoro::Task<OnboardingFlow::SaveOutcome> {
            received->append(token);
            QTimer timer;
            // Keeps the save running for 20 ms, so a test can observe the saving state and try a
            // second save meanwhile.
            timer.start(20);
            co_await timer;
            co_return OnboardingFlow::SaveOutcome{ok, ok ? QString() : err};
        };
    }
};

// A token check that answers with the given value without waiting for anything.
OnboardingFlow::TokenCheck stored(bool value)
{
    return [value]() -> QCoro::Task<bool> { co_return value; };
}

TEST(OnboardingFlow, WalksWelcomeToDoneWithASuccessfulSave)
{
    auto state = std::make_shared<OnboardingState>();
    FakeSaver fake;
    auto flow = OnboardingFlow::create(state, fake.saver(), stored(false));
    flow->goForward();
    EXPECT_EQ(state->currentStep(), 1);
    flow->goForward(); // disabled: empty field, nothing stored
    EXPECT_EQ(state->currentStep(), 1);

    flow->setApiToken(QStringLiteral("  tok en  "));
    flow->goForward();
    // Must hold right after goForward returns, while the fake saver is still waiting on its timer.
    EXPECT_TRUE(flow->isSaving());
    EXPECT_FALSE(flow->forwardButton().enabled);
    flow->goForward(); // no second save while one runs
    flow->saveToken();
    ASSERT_TRUE(waitUntil([&] { return !flow->isSaving(); }));
    // One entry in the list also proves that the two extra attempts above started nothing.
    EXPECT_EQ(*fake.received, QStringList{QStringLiteral("  tok en  ")}); // the saver gets it as typed
    EXPECT_EQ(state->currentStep(), 2);
    EXPECT_TRUE(flow->hasToken());
    EXPECT_TRUE(flow->apiToken().isEmpty());

    flow->goBack(); // the token step is now passed without saving
    EXPECT_EQ(state->currentStep(), 1);
    EXPECT_EQ(flow->forwardButton().title, QStringLiteral("Continue"));
    flow->goForward();
    flow->goForward();
    EXPECT_EQ(state->currentStep(), 3);

    // Removed first, so that a true read below can only come from this run.
    Defaults::shared().remove(OnboardingFlow::hasCompletedOnboardingKey);
    bool flagBeforeComplete = false;
    // The slot reads the flag while the signal is being emitted, so the test passes only if the
    // flag is written before completed is sent. Checking it after goForward would not show that
    // order.
    QObject::connect(flow.get(), &OnboardingFlow::completed, [&] {
        flagBeforeComplete = Defaults::shared().boolValue(OnboardingFlow::hasCompletedOnboardingKey);
    });
    flow->goForward();
    EXPECT_TRUE(flagBeforeComplete);
}

TEST(OnboardingFlow, FailedSaveStaysKeepsTextAndShowsTheError)
{
    auto state = std::make_shared<OnboardingState>();
    state->setCurrentStep(1);
    FakeSaver fake;
    fake.succeed = false;
    auto flow = OnboardingFlow::create(state, fake.saver(), stored(false));
    flow->setApiToken(QStringLiteral("bad"));
    flow->goForward();
    ASSERT_TRUE(waitUntil([&] { return !flow->isSaving(); }));
    EXPECT_EQ(state->currentStep(), 1);
    EXPECT_EQ(flow->apiToken(), QStringLiteral("bad"));
    EXPECT_FALSE(flow->hasToken());
    EXPECT_EQ(flow->errorMessage(), QStringLiteral("Invalid API Token"));
    EXPECT_TRUE(flow->forwardButton().enabled); // may try again
}

TEST(OnboardingFlow, SaverThatThrowsCountsAsAFailedSave)
{
    auto state = std::make_shared<OnboardingState>();
    state->setCurrentStep(1);
    // The co_return after the throw makes this lambda a coroutine. Without it the exception would
    // leave the call itself instead of being delivered when the task is awaited.
    auto throwing = [](QString) -> QCoro::Task<OnboardingFlow::SaveOutcome> {
        throw std::runtime_error("The keyring is locked");
        co_return {};
    };
    auto flow = OnboardingFlow::create(state, throwing, stored(false));
    flow->setApiToken(QStringLiteral("x"));
    flow->saveToken();
    // An exception must still end the saving state, or the button would stay disabled and this
    // wait would time out.
    ASSERT_TRUE(waitUntil([&] { return !flow->isSaving(); }));
    EXPECT_EQ(state->currentStep(), 1);
    EXPECT_EQ(flow->errorMessage(), QStringLiteral("The keyring is locked"));
}

TEST(OnboardingFlow, StoredTokenCheckOffersTheConnectedForm)
{
    auto state = std::make_shared<OnboardingState>();
    state->setCurrentStep(1);
    FakeSaver fake;
    auto flow = OnboardingFlow::create(state, fake.saver(), stored(true));
    // Creating the flow does not yet make the stored token known; the button stays disabled until
    // checkToken has its answer.
    EXPECT_FALSE(flow->forwardButton().enabled);
    flow->checkToken();
    ASSERT_TRUE(waitUntil([&] { return flow->hasToken(); }));
    EXPECT_TRUE(flow->forwardButton().enabled);
    flow->goForward();
    EXPECT_EQ(state->currentStep(), 2);
    // Moving on with a stored token never calls the saver.
    EXPECT_TRUE(fake.received->isEmpty());
}

TEST(OnboardingFlow, SaveOutlivesTheScreenThatStartedIt)
{
    auto state = std::make_shared<OnboardingState>();
    state->setCurrentStep(1);
    FakeSaver fake;
    {
        // The only reference the test holds to the flow ends with this block, while the 20 ms save
        // is still running. The state is held outside, so it can be watched afterwards.
        auto flow = OnboardingFlow::create(state, fake.saver(), stored(false));
        flow->setApiToken(QStringLiteral("tok"));
        flow->saveToken();
    } // the screen is gone; the save still finishes and moves the shared state on
    ASSERT_TRUE(waitUntil([&] { return state->currentStep() == 2; }));
}

TEST(OnboardingState, ResetRestoresStartValues)
{
    OnboardingState state;
    // All three values differ from the start values 0, true and 0, so a field that reset leaves
    // out would be noticed.
    state.setCurrentStep(3);
    state.setAnimateIn(false);
    state.setFeatureIndex(4);
    state.reset();
    EXPECT_EQ(state.currentStep(), 0);
    EXPECT_TRUE(state.animateIn());
    EXPECT_EQ(state.featureIndex(), 0);
}

} // namespace
