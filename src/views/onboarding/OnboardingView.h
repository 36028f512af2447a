#pragma once

#include "viewmodels/OnboardingFlow.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QAbstractButton;
class QStackedWidget;
class QLineEdit;
class QLabel;
class PrimaryButton;
class SecondaryButton;
class KitLabel;
class RoundedPanel;
class ActivityIndicator;
class StyledButton;
class ProgressMarks;

// The first-launch walk-through: welcome, API token, features, done. A header with the brand and
// one progress mark per step; Back and a forward button at the bottom. The token step stores the
// token only after it has been checked; the last step records completion and calls `onComplete`.
class OnboardingView : public QWidget
{
    Q_OBJECT
public:
    // The app's form: a fresh AuthViewModel does the verify-then-save; the token store is asked
    // whether a token is stored.
    OnboardingView(std::shared_ptr<OnboardingState> state, std::function<void()> onComplete, QWidget *parent = nullptr);
    // With an injected saver and stored-token check (tests, screenshots).
    OnboardingView(std::shared_ptr<OnboardingState> state, std::function<void()> onComplete,
                   OnboardingFlow::Saver saver, OnboardingFlow::TokenCheck check, QWidget *parent = nullptr);

    const std::shared_ptr<OnboardingFlow> &flow() const { return m_flow; }

    // For tests: the controls a user operates.
    PrimaryButton *forwardButton() const { return m_forward; }
    SecondaryButton *backButton() const { return m_back; }
    QLineEdit *tokenField() const { return m_tokenField; }
    StyledButton *saveButton() const { return m_save; }
    QAbstractButton *showTokenButton() const { return m_eye; }
    QAbstractButton *permissionsButton() const { return m_permissionsButton; }
    QLabel *errorLabel() const;
    QWidget *currentStepWidget() const;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    QWidget *buildWelcome();
    QWidget *buildToken();
    QWidget *buildFeatures();
    QWidget *buildDone();
    void refresh();
    void refreshTokenStep();
    void showStep(int step);
    // Gives the keys to the shown step: its field, else the view (Return presses the step's button).
    void takeKeys();
    void ensureStepBuilt(int step);

    std::shared_ptr<OnboardingState> m_state;
    std::shared_ptr<OnboardingFlow> m_flow;
    std::function<void()> m_onComplete;
    bool m_checkedToken = false;
    std::array<bool, 4> m_built{}; // welcome, token, features, done
    int m_shownStep = -1;

    ProgressMarks *m_marks = nullptr;
    QStackedWidget *m_steps = nullptr;
    SecondaryButton *m_back = nullptr;
    PrimaryButton *m_forward = nullptr;
    // Token step.
    QWidget *m_connected = nullptr;
    QWidget *m_entry = nullptr;
    RoundedPanel *m_fieldRow = nullptr;
    QLineEdit *m_tokenField = nullptr;
    QAbstractButton *m_eye = nullptr;
    QAbstractButton *m_permissionsButton = nullptr;
    StyledButton *m_save = nullptr;
    QWidget *m_saveRow = nullptr;
    QWidget *m_progressRow = nullptr;
    KitLabel *m_error = nullptr;
    // The error last shown, so that a new one is brought into view once.
    QString m_shownError;
    // Scrolls the token's field and its error into view, once the layout has placed the error.
    void bringErrorIntoView();
};
