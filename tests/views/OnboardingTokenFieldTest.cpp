#include "support/RunSync.h"
#include "viewmodels/OnboardingState.h"
#include "views/components/StyledButton.h"
#include "views/onboarding/OnboardingView.h"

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

} // namespace
