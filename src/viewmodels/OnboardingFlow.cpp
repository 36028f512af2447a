/*
 * Runs the onboarding's decisions: what the forward button says and does, how the step moves, and
 * how an API token is saved or found. A press on the button goes through goForward, which works
 * the button out again from the present state and then finishes, saves or advances. The step
 * itself lives in the OnboardingState that is handed in, while the token text, the saving flag and
 * the last error live here. Saving and checking are injected coroutines that both end by updating
 * m_hasToken, and that flag is what lets the user past the token step.
 */
#include "viewmodels/OnboardingFlow.h"

#include "platform/Defaults.h"
#include "services/KeychainService.h"
#include "viewmodels/AuthViewModel.h"
#include "viewmodels/NotifyingSetter.h"

const QList<OnboardingStep> &OnboardingFlow::steps()
{
    static const QList<OnboardingStep> list = {
        {QStringLiteral("Welcome to Larkspan"),
         QStringLiteral("The fastest way to manage Cloudflare DNS on this computer.\n"
                        "Professional-grade, beautifully designed.")},
        {QStringLiteral("Connect Your Cloudflare Account"),
         QStringLiteral("Paste your Cloudflare API token below. It is stored only in the system keyring on this "
                        "computer, never in plain text.")},
        {QStringLiteral("Everything You Need"),
         QStringLiteral("Manage zones, bulk-edit DNS records, view analytics,\n"
                        "and automate changes, all in one native app.")},
        {QStringLiteral("You're All Set!"),
         QStringLiteral("Your account is connected and Larkspan is ready.\nLet's manage some DNS.")},
    };
    return list;
}

const QList<FeatureHighlight> &OnboardingFlow::featureHighlights()
{
    static const QList<FeatureHighlight> list = {
        {QStringLiteral("globe.americas.fill"), QStringLiteral("All Cloudflare zones"), QStringLiteral("blue")},
        {QStringLiteral("arrow.left.arrow.right"), QStringLiteral("Bulk DNS import & export"), QStringLiteral("purple")},
        {QStringLiteral("chart.bar.xaxis"), QStringLiteral("Zone analytics"), QStringLiteral("indigo")},
        {QStringLiteral("lock.shield.fill"), QStringLiteral("Security & SSL overview"), QStringLiteral("teal")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("Full DNS change history"), QStringLiteral("green")},
    };
    return list;
}

OnboardingForwardButton OnboardingFlow::forwardButtonFor(int step, bool hasToken, const QString &apiToken, bool isSaving)
{
    using Action = OnboardingForwardButton::Action;
    // Taken from the table's length: with four entries the last step is 3. tokenStep and
    // featuresStep are fixed numbers, so reordering the table means changing them too.
    const bool lastStep = step == int(steps().size()) - 1;
    const bool onTokenStep = step == tokenStep;
    // The same rule as isPendingSave, written on the parameters so that it can be worked out
    // without a flow object.
    const bool pendingSave = onTokenStep && !hasToken && !apiToken.isEmpty();

    OnboardingForwardButton b;
    if (lastStep) {
        b = {QStringLiteral("Get Started"), QStringLiteral("arrow.right.circle.fill"), 16, true, Action::complete};
    } else if (pendingSave) {
        b = {QStringLiteral("Save & Continue"), QStringLiteral("chevron.right"), 12, true, Action::save};
    } else {
        b = {QStringLiteral("Continue"), QStringLiteral("chevron.right"), 12, true, Action::advance};
    }
    // The token step can only be passed with a stored token; no second save while one runs.
    if (onTokenStep && !hasToken && apiToken.isEmpty())
        b.enabled = false;
    // The text stays in the field during a save, so step 1 with "abc" entered and no stored token
    // still reads Save & Continue, only disabled.
    if (onTokenStep && isSaving)
        b.enabled = false;
    return b;
}

std::shared_ptr<OnboardingFlow> OnboardingFlow::create(std::shared_ptr<OnboardingState> state, Saver saver,
                                                       TokenCheck check)
{
    // The constructor is private, so std::make_shared cannot reach it. The flow has to be owned by
    // a shared_ptr, because saveToken calls shared_from_this.
    return std::shared_ptr<OnboardingFlow>(new OnboardingFlow(std::move(state), std::move(saver), std::move(check)));
}

OnboardingFlow::OnboardingFlow(std::shared_ptr<OnboardingState> state, Saver saver, TokenCheck check)
    : m_state(std::move(state)), m_saver(std::move(saver)), m_check(std::move(check))
{
    // A step change is passed on as `changed`, whoever made it, so a screen needs to listen to
    // that one signal only. The connection ends with the flow, although the state may live on.
    connect(m_state.get(), &OnboardingState::currentStepChanged, this, &OnboardingFlow::changed);
}

OnboardingFlow::Saver OnboardingFlow::authViewModelSaver(std::shared_ptr<AuthViewModel> viewModel)
{
    // The captured view model and this closure must last until the coroutine ends; runSave sees to
    // that by holding the flow, which owns the saver.
    return [viewModel](QString token) -> QCoro::Task<SaveOutcome> {
        const bool stored = co_await viewModel->saveToken(token);
        co_return SaveOutcome{stored, stored ? QString() : viewModel->errorMessage().value_or(QString())};
    };
}

OnboardingFlow::TokenCheck OnboardingFlow::keychainCheck()
{
    return []() -> QCoro::Task<bool> {
        // Awaited first, so the cached token is looked up only once the bootstrap is through.
        co_await KeychainService::bootstrapIfNeeded();
        co_return KeychainService::cachedToken().has_value();
    };
}

bool OnboardingFlow::isPendingSave() const
{
    return currentStep() == tokenStep && !m_hasToken && !m_apiToken.isEmpty();
}

OnboardingForwardButton OnboardingFlow::forwardButton() const
{
    return forwardButtonFor(currentStep(), m_hasToken, m_apiToken, m_isSaving);
}

void OnboardingFlow::setApiToken(const QString &token)
{
    setNotifying(this, m_apiToken, token, &OnboardingFlow::changed);
}

void OnboardingFlow::setShowToken(bool show)
{
    setNotifying(this, m_showToken, show, &OnboardingFlow::changed);
}

void OnboardingFlow::goForward()
{
    // Worked out at the moment of the press, so a call that arrives while the button is disabled
    // does nothing.
    const OnboardingForwardButton b = forwardButton();
    if (!b.enabled)
        return;
    switch (b.action) {
    case OnboardingForwardButton::Action::complete:
        complete();
        break;
    case OnboardingForwardButton::Action::save:
        saveToken();
        break;
    case OnboardingForwardButton::Action::advance:
        m_state->setCurrentStep(std::min(currentStep() + 1, int(steps().size()) - 1));
        break;
    }
}

void OnboardingFlow::goBack()
{
    if (showsBackButton(currentStep()))
        m_state->setCurrentStep(currentStep() - 1);
}

void OnboardingFlow::complete()
{
    Defaults::shared().setValue(hasCompletedOnboardingKey, true);
    emit completed();
}

void OnboardingFlow::saveToken()
{
    if (m_apiToken.isEmpty() || m_isSaving)
        return;
    // Set before the coroutine starts, so a second call during the save returns at the check
    // above.
    m_isSaving = true;
    m_errorMessage.reset();
    emit changed();
    // The shared pointer keeps the flow alive until the save answers. The token is passed as a
    // copy, so typing in the meantime does not alter what is saved.
    runSave(shared_from_this(), m_apiToken);
}

QCoro::Task<> OnboardingFlow::runSave(std::shared_ptr<OnboardingFlow> self, QString token)
{
    SaveOutcome outcome;
    try {
        outcome = co_await self->m_saver(token);
    } catch (const std::exception &e) {
        // Nobody awaits this task, so an exception is turned into an outcome here; otherwise
        // isSaving would stay on and saveFinished would not be emitted.
        outcome = SaveOutcome{false, QString::fromUtf8(e.what())};
    } catch (...) {
        outcome = SaveOutcome{false, QStringLiteral("The token could not be saved.")};
    }
    self->m_isSaving = false;
    if (outcome.stored) {
        self->m_hasToken = true;
        self->m_apiToken.clear();
        self->m_errorMessage.reset();
        // Moving the step emits `changed` at once through the constructor's connection, so the
        // token fields are settled before it. The target is fixed: a user who went back to step 0
        // during the save also lands on step 2.
        self->m_state->setCurrentStep(featuresStep);
    } else {
        // The entered token is kept after a failure, so the user can correct it or try again.
        self->m_errorMessage = outcome.errorMessage.isEmpty() ? QStringLiteral("The token could not be saved.")
                                                              : outcome.errorMessage;
    }
    emit self->changed();
    emit self->saveFinished(outcome.stored);
}

void OnboardingFlow::checkToken()
{
    // Only a weak pointer goes along, so a check still waiting does not keep a closed flow alive.
    runCheck(weak_from_this());
}

QCoro::Task<> OnboardingFlow::runCheck(std::weak_ptr<OnboardingFlow> weak)
{
    bool stored = false;
    // Copied into this frame, because the callable must outlive its own coroutine even if the flow
    // is destroyed during the wait.
    TokenCheck check;
    if (auto self = weak.lock())
        check = self->m_check;
    if (!check)
        co_return;
    try {
        stored = co_await check();
    } catch (...) {
        stored = false;
    }
    auto self = weak.lock();
    if (!self)
        co_return;
    // A save that finished meanwhile already knows better.
    if (stored && !self->m_hasToken) {
        self->m_hasToken = true;
        emit self->changed();
    }
    // Reports the flow's state, not the check's answer: if the check says false but a save
    // succeeded meanwhile, listeners get true.
    emit self->tokenChecked(self->m_hasToken);
}
