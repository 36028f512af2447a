// The account screens (Workers, KV, R2, Pages, Tunnels) as a user meets them when something is off: a
// failed load, no account chosen, a create whose answer could not be read.
#include "networking/CloudflareAPIClient.h"
#include "services/StatusBarService.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerKV.h"
#include "support/FakeCloudflareServerPages.h"
#include "support/FakeCloudflareServerR2.h"
#include "support/FakeCloudflareServerTunnels.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "support/RunSync.h"
#include "viewmodels/R2ViewModel.h"
#include "viewmodels/TunnelsViewModel.h"
#include "views/kv/KVView.h"
#include "views/pages/PagesView.h"
#include "views/r2/R2View.h"
#include "views/tunnels/TunnelsView.h"
#include "views/workers/WorkersView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using Fault = FakeCloudflareServer::Fault;

namespace {

struct Screen
{
    const char *name;
    std::function<QWidget *(std::optional<QString> accountId)> make;
    QString listPath;   // the GET that fills the list
    QString listName;   // its list view
    QString tryAgain;   // the error page's button
    QString noAccount;  // the page shown without an account
    QString errorText;  // what an answer that says nothing reads as
};

class AccountScreens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(fake.baseURL());
        account = fake.addAccount("Acme", "acc1").id;
        workers.install(fake);
        workers.addScript(account, "api-gateway");
        fake.kv().addNamespace(account, "sessions", "ns1");
        fake.r2().addBucket(account, "assets");
        tunnels = FakeCloudflareServerTunnels::install(fake);
        tunnels->addTunnel(account, "home");
        pages = FakePagesRoutes::install(fake);
        pages->addProject(account, "site");
    }

    QList<Screen> screens() const
    {
        const std::optional<QString> token = QStringLiteral("t");
        return {
            {"Workers", [=](auto a) { return new WorkersView(token, a); }, ".*/workers/scripts", "workersList",
             "workersTryAgain", "workersNoAccount", "Failed to list Worker scripts"},
            {"KV", [=](auto a) { return new KVView(token, a); }, ".*/storage/kv/namespaces", "namespacesList",
             "KVViewTryAgain", "KVViewNoAccount", "Failed to list KV namespaces"},
            {"R2", [=](auto a) { return new R2View(token, a); }, ".*/r2/buckets", "bucketsList", "R2ViewTryAgain",
             "R2ViewNoAccount", "Failed to list R2 buckets"},
            {"Pages", [=](auto a) { return new PagesView(token, a); }, ".*/pages/projects", "projectsList",
             "projectsTryAgain", "projectsNoAccount", "Failed to list Pages projects"},
            {"Tunnels", [=](auto a) { return new TunnelsView(token, a); }, ".*/cfd_tunnel", "tunnelsList",
             "tunnelsTryAgain", "tunnelsNoAccount", "Failed to list tunnels"},
        };
    }

    static bool showsText(QWidget *root, const QString &text)
    {
        for (QLabel *label : root->findChildren<QLabel *>())
            if (label->isVisible() && label->text() == text)
                return true;
        return false;
    }

    static QAbstractItemView *listOf(QWidget *root, const QString &name)
    {
        return root->findChild<QAbstractItemView *>(name);
    }

    FakeCloudflareServer fake;
    QString account;
    FakeWorkersStore workers;
    FakeCloudflareServerTunnels *tunnels = nullptr;
    FakePagesRoutes *pages = nullptr;
};

} // namespace

// Every account screen's error page says what failed and offers "Try Again", which loads the list.
TEST_F(AccountScreens, TheErrorPageSaysWhatFailedAndTryAgainLoadsTheList)
{
    for (const Screen &s : screens()) {
        SCOPED_TRACE(s.name);
        const QRegularExpression path(QStringLiteral("^") + s.listPath + QStringLiteral("$"));
        fake.injectFault("GET", path, Fault::successFalse({}));
        std::unique_ptr<QWidget> screen(s.make(account));
        screen->resize(900, 700);
        screen->show();
        auto *tryAgain = screen->findChild<QAbstractButton *>(s.tryAgain);
        ASSERT_TRUE(tryAgain);
        ASSERT_TRUE(waitUntil([&] { return tryAgain->isVisible(); }));
        EXPECT_TRUE(showsText(screen.get(), s.errorText));
        const int before = int(fake.requests("GET", s.listPath).size());

        QTest::mouseClick(tryAgain, Qt::LeftButton);
        QAbstractItemView *list = listOf(screen.get(), s.listName);
        ASSERT_TRUE(list);
        ASSERT_TRUE(waitUntil([&] { return list->isVisible() && list->model()->rowCount() == 1; }));
        EXPECT_FALSE(tryAgain->isVisible());
        EXPECT_EQ(fake.requests("GET", s.listPath).size(), before + 1);
        fake.clearFaults();
    }
}

// With "All Accounts" the screens ask nothing of the API and say that an account must be chosen, with a
// button that asks for the account picker.
TEST_F(AccountScreens, WithoutAnAccountTheScreenAsksForOne)
{
    for (const Screen &s : screens()) {
        SCOPED_TRACE(s.name);
        const int before = fake.requestCount();
        std::unique_ptr<QWidget> screen(s.make(std::nullopt));
        screen->resize(900, 700);
        screen->show();
        QTest::qWait(50);
        EXPECT_EQ(fake.requestCount(), before);
        auto *page = screen->findChild<QWidget *>(s.noAccount);
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->isVisible());
        EXPECT_TRUE(showsText(screen.get(), QStringLiteral("Choose an account")));
        auto *choose = screen->findChild<QAbstractButton *>(s.noAccount + QStringLiteral("Choose"));
        ASSERT_TRUE(choose);
        QSignalSpy asked(screen.get(), SIGNAL(accountPickerRequested()));
        QTest::mouseClick(choose, Qt::LeftButton);
        EXPECT_EQ(asked.count(), 1);
    }
}

// A create answered 2xx whose body was cut short was made: the screen says so and reads its list again,
// which then shows what was made.
TEST_F(AccountScreens, ACreateWhoseAnswerWasCutShortCountsAsDoneAndTheListReloads)
{
    {
        auto vm = std::make_shared<R2ViewModel>();
        vm->loadBuckets("t", account);
        ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingBuckets() && vm->buckets().size() == 1; }));
        fake.injectFault("POST", QRegularExpression("^.*/r2/buckets$"), Fault::cutShort());
        std::optional<bool> done;
        vm->createBucket("fresh", std::nullopt, [&](bool ok) { done = ok; });
        ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
        EXPECT_TRUE(*done);
        // The status bar takes its message on the next turn of the event loop.
        ASSERT_TRUE(waitUntil([] {
            return StatusBarService::shared().messageText() == QStringLiteral("Bucket \"fresh\" created");
        }));
        EXPECT_EQ(StatusBarService::shared().type(), StatusBarType::success);
        ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingBuckets() && vm->buckets().size() == 2; }));
    }
    {
        auto vm = std::make_shared<TunnelsViewModel>();
        vm->loadTunnels("t", account);
        ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingTunnels() && vm->tunnels().size() == 1; }));
        fake.injectFault("POST", QRegularExpression("^.*/cfd_tunnel$"), Fault::cutShort());
        std::optional<bool> done;
        vm->createTunnel("fresh", [&](bool ok) { done = ok; });
        ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
        EXPECT_TRUE(*done);
        ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingTunnels() && vm->tunnels().size() == 2; }));
    }
}
