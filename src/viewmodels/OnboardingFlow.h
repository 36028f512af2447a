#pragma once

#include "viewmodels/OnboardingState.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AuthViewModel;

// One step of the onboarding: its heading and subtitle (a line break starts a second line).
struct OnboardingStep
{
    QString title;
    QString subtitle;
};

// One card of the features step.
struct FeatureHighlight
{
    QString symbol;
    QString text;
    QString colorName; // a DesignSystem colour: blue, purple, indigo, teal, green
};

// What the onboarding's forward button shows and does.
struct OnboardingForwardButton
{
    enum class Action { complete, save, advance };
    QString title;
    QString symbol;
    int symbolSize = 12;
    bool enabled = true;
    Action action = Action::advance;
};

// The onboarding's logic, apart from its widgets: the step table, the forward and back rules,
// the stored-token check and the token save. The save is verify-then-store (through the
// injected saver); only a save that succeeded moves on, and its error text is kept otherwise.
class OnboardingFlow : public QObject, public std::enable_shared_from_this<OnboardingFlow>
{
    Q_OBJECT
public:
    struct SaveOutcome
    {
        bool stored = false;
        QString errorMessage;
    };
    using Saver = std::function<QCoro::Task<SaveOutcome>(QString token)>;
    using TokenCheck = std::function<QCoro::Task<bool>()>;

    static constexpr int welcomeStep = 0;
    static constexpr int tokenStep = 1;
    static constexpr int featuresStep = 2;
    static constexpr int doneStep = 3;

    static const QList<OnboardingStep> &steps();
    static const QList<FeatureHighlight> &featureHighlights();

    // The forward button for a step and the screen's token state (first matching rule wins).
    static OnboardingForwardButton forwardButtonFor(int step, bool hasToken, const QString &apiToken, bool isSaving);
    static bool showsBackButton(int step) { return step >= 1; }

    // `saver` stores a token (after checking it); `check` tells whether a token is stored.
    static std::shared_ptr<OnboardingFlow> create(std::shared_ptr<OnboardingState> state, Saver saver, TokenCheck check);
    // The app's saver and check: a fresh AuthViewModel's verify-then-save, and the token store.
    static Saver authViewModelSaver(std::shared_ptr<AuthViewModel> viewModel);
    static TokenCheck keychainCheck();

    OnboardingState &state() const { return *m_state; }
    int currentStep() const { return m_state->currentStep(); }
    bool hasToken() const { return m_hasToken; }
    QString apiToken() const { return m_apiToken; }
    bool showToken() const { return m_showToken; }
    bool isSaving() const { return m_isSaving; }
    // The last save's error text, shown under the token field.
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    bool isPendingSave() const;
    OnboardingForwardButton forwardButton() const;

    void setApiToken(const QString &token);
    void setShowToken(bool show);

    // The forward button's action for the current state (nothing while it is disabled).
    void goForward();
    void goBack();
    // Stores the entered token unless empty or a save is already running.
    void saveToken();
    // Asks whether a token is stored and takes it as hasToken.
    void checkToken();

    // Completion writes this key true before `completed` is emitted.
    static inline const QString hasCompletedOnboardingKey = QStringLiteral("hasCompletedOnboarding");

signals:
    // Any displayed value changed.
    void changed();
    void saveFinished(bool stored);
    void tokenChecked(bool hasToken);
    // The user finished; the root view hides the onboarding.
    void completed();

private:
    OnboardingFlow(std::shared_ptr<OnboardingState> state, Saver saver, TokenCheck check);
    static QCoro::Task<> runSave(std::shared_ptr<OnboardingFlow> self, QString token);
    static QCoro::Task<> runCheck(std::weak_ptr<OnboardingFlow> self);
    void complete();

    std::shared_ptr<OnboardingState> m_state;
    Saver m_saver;
    TokenCheck m_check;
    bool m_hasToken = false;
    QString m_apiToken;
    bool m_showToken = false;
    bool m_isSaving = false;
    std::optional<QString> m_errorMessage;
};
