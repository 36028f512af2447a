// An error answer of megabytes, or of 10,000 errors, reaches every screen's label bounded: both ends kept,
// hidden characters written out, the whole text kept for Copy.

#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "services/KeychainService.h"
#include "services/ZonesCacheService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "support/ServerTextChecks.h"
#include "viewmodels/AuthViewModel.h"
#include "viewmodels/OnboardingFlow.h"
#include "viewmodels/OnboardingState.h"
#include "viewmodels/WorkersViewModel.h"
#include "viewmodels/ZoneDetailViewModel.h"
#include "viewmodels/ZoneSelectionModel.h"
#include "viewmodels/ZonesViewModel.h"
#include "views/onboarding/OnboardingView.h"
#include "views/sites/SitesView.h"
#include "views/workers/WorkersView.h"
#include "views/zone/ManageDomainView.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Fault = FakeCloudflareServer::Fault;

// The two answers that held the window: one message of 6,000,000 characters, 10,000 errors.
struct HugeAnswer
{
    // Names the answer in the trace of a failed check. It points to a string literal, so nothing
    // has to free it.
    const char *what;
    Fault fault;
};

// Both answers have status 400 and differ in shape: one carries a single very long message, the
// other a long list of messages. Every test runs its screen through both.
QList<HugeAnswer> hugeAnswers()
{
    // Each pair is an error code and its message. All of them use code 1000, like the single error
    // below.
    QList<QPair<int, QString>> many;
    for (const QString &error : manyServerErrors())
        many.append({1000, error});
    return {{"one error of 6,000,000 characters", Fault::error(400, 1000, hugeServerMessage(6'000'000))},
            {"10,000 errors", Fault::errors(400, many)}};
}

// GoogleTest builds a new fixture for each test, so accounts, zones and faults on the server never
// carry over. The base URL, token and zones cache are shared by the whole process and have to be
// set up and undone by hand.
class ServerTextScreens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(server.baseURL());
        KeychainService::setCachedTokenForTesting(QStringLiteral("token"));
        // A zone list cached by an earlier test could otherwise answer in place of the server, and
        // the injected error would not be seen.
        ZonesCacheService::shared().clearCache();
    }
    void TearDown() override
    {
        KeychainService::resetForTesting();
        // The static base URL would otherwise keep the address of a server that is destroyed with
        // this fixture.
        CloudflareAPIClient::setBaseURL(QUrl());
    }

    FakeCloudflareServer server;
};

TEST_F(ServerTextScreens, SitesLaysOutAHugeErrorBounded)
{
    const QString account = server.addAccount("Acme", "acc").id;
    server.addZones(3, account, "site");
    for (const HugeAnswer &answer : hugeAnswers()) {
        SCOPED_TRACE(answer.what);
        // Old faults go first, so the second pass can meet only its own answer.
        server.clearFaults();
        server.injectFault("GET", QStringLiteral("/zones"), answer.fault, 1);
        // A new model for each pass means an error left from the first answer cannot end the wait
        // for the second.
        auto zones = std::make_shared<ZonesViewModel>();
        SitesView view(zones, std::make_shared<ZoneSelectionModel>(), [] { return std::optional<QString>(QStringLiteral("token")); },
                       [] { return std::optional<QString>(); }, ListGridMode::list, QString());
        view.resize(900, 700);
        view.show();
        zones->loadZones(QStringLiteral("token"), std::nullopt, 1, std::nullopt, false);
        ASSERT_TRUE(waitUntil([&] { return view.contentState() == SitesView::ContentState::error; }, std::chrono::seconds(60)));
        auto *label = view.findChild<QLabel *>(QStringLiteral("zonesError"));
        // findChild returns null when no label has this name, and the checks below dereference it.
        ASSERT_TRUE(label);
        ASSERT_TRUE(zones->readError());
        expectBoundedServerText(label->text(), *zones->readError());
        // The label shows a shortened text, yet the full text must still be obtainable from it,
        // equal to what the model holds.
        EXPECT_EQ(wholeServerText(label), *zones->readError());
    }
}

TEST_F(ServerTextScreens, AZonesOverviewLaysOutAHugeErrorBounded)
{
    const QString account = server.addAccount("Acme", "acc").id;
    const auto &added = server.addZone("example.com", account);
    const Zone zone{added.id, added.name, QStringLiteral("active")};
    for (const HugeAnswer &answer : hugeAnswers()) {
        SCOPED_TRACE(answer.what);
        server.clearFaults();
        // The pattern is anchored at both ends, so it matches the zone's own path but neither the
        // /zones list nor a longer path below the zone.
        server.injectFault("GET", QRegularExpression(QStringLiteral("^/zones/") + zone.id + QStringLiteral("$")), answer.fault, -1);
        ManageDomainView screen(zone);
        screen.resize(900, 700);
        screen.show();
        // No load is called here: creating and showing the screen is what starts the read.
        ASSERT_TRUE(waitUntil([&] { return screen.contentState() == ManageDomainView::ContentState::failure; },
                              std::chrono::seconds(60)));
        auto *label = screen.findChild<QLabel *>(QStringLiteral("failureText"));
        ASSERT_TRUE(label);
        expectBoundedServerText(label->text(), screen.viewModel()->errorMessageText());
    }
}

TEST_F(ServerTextScreens, AListScreenLaysOutAHugeErrorBounded)
{
    server.addAccount("Acme", "acc");
    for (const HugeAnswer &answer : hugeAnswers()) {
        SCOPED_TRACE(answer.what);
        server.clearFaults();
        server.injectFault("GET", QRegularExpression(QStringLiteral("^/accounts/acc/workers/scripts$")), answer.fault, -1);
        WorkersView view(QStringLiteral("token"), QStringLiteral("acc"));
        view.resize(900, 640);
        view.show();
        // The model gets its error first and the label may follow later, so the two are awaited
        // separately.
        ASSERT_TRUE(waitUntil([&] { return view.viewModel()->scriptsErrorMessage().has_value(); }, std::chrono::seconds(60)));
        QLabel *label = nullptr;
        // The label is looked up again on each try, since it may not exist yet. The capture by
        // reference leaves the pointer that passed for the check after the wait.
        ASSERT_TRUE(waitUntil([&] {
            label = view.findChild<QLabel *>(QStringLiteral("workersError"));
            return label && label->isVisible() && !label->text().isEmpty();
        }));
        expectBoundedServerText(label->text(), *view.viewModel()->scriptsErrorMessage());
    }
}

TEST_F(ServerTextScreens, TheOnboardingTokenCheckLaysOutAHugeErrorBounded)
{
    for (const HugeAnswer &answer : hugeAnswers()) {
        SCOPED_TRACE(answer.what);
        server.clearFaults();
        // Anchored only at the end, the pattern matches the verify path whatever comes before it.
        server.injectFault("GET", QRegularExpression(QStringLiteral("/tokens/verify$")), answer.fault, -1);
        auto state = std::make_shared<OnboardingState>();
        // The app's own check: the token verified against the API before it is stored.
        OnboardingView view(state, [] {}, OnboardingFlow::authViewModelSaver(std::make_shared<AuthViewModel>()),
                            []() -> QCoro::Task<bool> { co_return false; });
        view.resize(1000, 700);
        view.show();
        state->setCurrentStep(1);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QTest::keyClicks(view.tokenField(), QStringLiteral("tok-123"));
        // Return submits the typed token. The wait for the flow's error message depends on it.
        QTest::keyClick(view.tokenField(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return view.flow()->errorMessage().has_value(); }, std::chrono::seconds(60)));
        QLabel *label = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            label = view.findChild<QLabel *>(QStringLiteral("tokenError"));
            return label && label->isVisible() && !label->text().isEmpty();
        }));
        // SetUp cached "token", so finding "tok-123" here would mean the flow had stored the token
        // before the server accepted it.
        EXPECT_FALSE(KeychainService::cachedToken() == QStringLiteral("tok-123")) << "a refused token is not stored";
        expectBoundedServerText(label->text(), *view.flow()->errorMessage());
    }
}

} // namespace
