#include "support/RunSync.h"
#include "viewmodels/OnboardingState.h"
#include "views/components/KeyboardFocusRing.h"
#include "views/components/PrimaryButton.h"
#include "views/components/StyledButton.h"
#include "views/onboarding/OnboardingView.h"

#include <QApplication>
#include <QCoroTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Enter in the token field saves as the button does: not with an empty field, once while a save runs,
// and again after a refused token (the keypad's Enter too).
TEST(OnboardingTokenField, EnterSavesWhileTheSaveButtonCanBePressed)
{
    auto state = std::make_shared<OnboardingState>();
    auto saved = std::make_shared<QStringList>();
    auto saver = [saved](QString token) -> QCoro::Task<OnboardingFlow::SaveOutcome> {
        saved->append(token);
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(100ms);
        co_await pause;
        co_return OnboardingFlow::SaveOutcome{false, QStringLiteral("Invalid API Token")};
    };
    auto none = []() -> QCoro::Task<bool> { co_return false; };
    OnboardingView view(state, [] {}, saver, none);
    view.resize(1000, 700);
    view.show();
    state->setCurrentStep(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QLineEdit *field = view.tokenField();
    ASSERT_TRUE(field);

    QTest::keyClick(field, Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_TRUE(saved->isEmpty()) << "nothing typed: nothing to save";

    QTest::keyClicks(field, QStringLiteral("tok-123"));
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Return); // while the first save runs
    EXPECT_EQ(*saved, QStringList{QStringLiteral("tok-123")});
    ASSERT_TRUE(waitUntil([&] { return view.flow()->errorMessage().has_value() && view.saveButton()->isEnabled(); }));

    QTest::keyClick(field, Qt::Key_Enter);
    EXPECT_EQ(saved->size(), 2);
}

// Continue shows no focus mark before any input, and the focus a click on it passes on (the step it
// stood for went, or Continue was disabled) gets no ring either.
TEST(OnboardingFocus, ContinueAndWhatFollowsAClickShowNoFocusMark)
{
    KeyboardFocusRing::install();
    auto state = std::make_shared<OnboardingState>();
    auto saver = [](QString) -> QCoro::Task<OnboardingFlow::SaveOutcome> { co_return OnboardingFlow::SaveOutcome{true, {}}; };
    auto none = []() -> QCoro::Task<bool> { co_return false; };
    OnboardingView view(state, [] {}, saver, none);
    view.resize(1000, 700);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    PrimaryButton *next = view.forwardButton();
    next->setFocus(Qt::ActiveWindowFocusReason); // as the window coming up gives it
    QApplication::processEvents();
    const QImage focused = next->grab().toImage();
    next->clearFocus();
    QApplication::processEvents();
    EXPECT_TRUE(next->grab().toImage() == focused) << "Continue marks a focus the keyboard did not give";

    next->setFocus(Qt::ActiveWindowFocusReason);
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return state->currentStep() == 1; }));
    QApplication::processEvents();
    EXPECT_EQ(KeyboardFocusRing::instance()->target(), nullptr);
    if (QWidget *now = QApplication::focusWidget()) {
        EXPECT_FALSE(KeyboardFocusRing::hasKeyboardFocus(now)) << now->metaObject()->className();
    }
}

} // namespace
