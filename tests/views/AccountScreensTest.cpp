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
#include "support/RawHttpServer.h"
#include "support/RunSync.h"
#include "platform/HttpSession.h"
#include "viewmodels/KVViewModel.h"
#include "viewmodels/PagesViewModel.h"
#include "viewmodels/R2ViewModel.h"
#include "viewmodels/TunnelsViewModel.h"
#include "viewmodels/WorkersViewModel.h"
#include "views/components/AccountListSection.h"
#include "views/components/AccountScreenHeader.h"
#include "views/kv/KVView.h"
#include "views/pages/PagesView.h"
#include "views/r2/R2View.h"
#include "views/tunnels/TunnelsView.h"
#include "views/workers/WorkersView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QContextMenuEvent>
#include <QMap>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using Fault = FakeCloudflareServer::Fault;

namespace {

// The next request goes to a server that makes the change in the fake's store (`make`), answers 200 with
// its headers and half a body, and closes the connection; the requests after it go to the fake again.
class CutAnswer
{
public:
    // With `statusFirst` the success status and half the body go out before the connection closes.
    CutAnswer(FakeCloudflareServer &fake, std::function<void()> make, bool statusFirst)
        : m_fake(fake), m_raw([&fake, make = std::move(make), statusFirst](const RawHttpServer::Request &) {
              make();
              CloudflareAPIClient::setBaseURL(fake.baseURL());
              if (!statusFirst)
                  return RawHttpServer::Reply{RawHttpServer::Action::Close, {}};
              const QByteArray body = R"({"success":true,"errors":[],"messages":[],"result":{"id":"x"}})";
              const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                      QByteArray::number(body.size()) + "\r\n\r\n";
              return RawHttpServer::Reply{RawHttpServer::Action::Close, head + body.left(body.size() / 2)};
          })
    {
        CloudflareAPIClient::setBaseURL(QUrl(QString::fromLatin1(m_raw.baseUrl() + "/client/v4")));
    }
    ~CutAnswer() { CloudflareAPIClient::setBaseURL(m_fake.baseURL()); }
    int changesSent() const { return m_raw.requestCount(); }

private:
    FakeCloudflareServer &m_fake;
    RawHttpServer m_raw;
};

struct Screen
{
    const char *name;
    std::function<QWidget *(std::optional<QString> accountId)> make;
    QString listPath;   // the GET that fills the list
    QString listName;   // its list view
    QString tryAgain;   // the error page's button
    QString noAccount;  // the page shown without an account
    QString errorText;  // what an answer that says nothing reads as
    QString create;     // the header's "+" button; empty: the screen creates nothing
    std::function<void(QWidget *, std::optional<QString> accountId)> choose; // the sidebar's account choice
    std::function<void(QWidget *)> reload;                                    // Ctrl+R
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
        const auto section = [=](QWidget *w, std::optional<QString> a) {
            static_cast<AccountListSection *>(w)->setAccount(token, a);
        };
        const auto reloadSection = [](QWidget *w) { static_cast<AccountListSection *>(w)->reload(); };
        return {
            {"Workers", [=](auto a) { return new WorkersView(token, a); }, ".*/workers/scripts", "workersList",
             "workersTryAgain", "workersNoAccount", "Failed to list Worker scripts", {},
             [=](QWidget *w, auto a) { static_cast<WorkersView *>(w)->setAccountContext(token, a); },
             [](QWidget *w) { static_cast<WorkersView *>(w)->reload(); }},
            {"KV", [=](auto a) { return new KVView(token, a); }, ".*/storage/kv/namespaces", "namespacesList",
             "KVViewTryAgain", "KVViewNoAccount", "Failed to list KV namespaces", "createNamespaceButton", section,
             reloadSection},
            {"R2", [=](auto a) { return new R2View(token, a); }, ".*/r2/buckets", "bucketsList", "R2ViewTryAgain",
             "R2ViewNoAccount", "Failed to list R2 buckets", "createBucketButton", section, reloadSection},
            {"Pages", [=](auto a) { return new PagesView(token, a); }, ".*/pages/projects", "projectsList",
             "projectsTryAgain", "projectsNoAccount", "Failed to list Pages projects", {}, section, reloadSection},
            {"Tunnels", [=](auto a) { return new TunnelsView(token, a); }, ".*/cfd_tunnel", "tunnelsList",
             "tunnelsTryAgain", "tunnelsNoAccount", "Failed to list tunnels", "createTunnel",
             [=](QWidget *w, auto a) { static_cast<TunnelsView *>(w)->setContext(token, a); },
             [](QWidget *w) { static_cast<TunnelsView *>(w)->reload(); }},
        };
    }

    static bool showsText(QWidget *root, const QString &text)
    {
        for (QLabel *label : root->findChildren<QLabel *>())
            if (label->isVisible() && label->text() == text)
                return true;
        return false;
    }

    // The visible texts that state a number as a word of its own (a count, not the 2 of "R2").
    static QStringList countsShown(QWidget *root)
    {
        static const QRegularExpression number(QStringLiteral("(^|\\s)\\d+(\\s|$)"));
        QStringList out;
        for (QLabel *label : root->findChildren<QLabel *>())
            if (label->isVisible() && label->text().contains(number))
                out << label->text();
        return out;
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

// Under "All Accounts" a screen's "+" cannot create anything: it is disabled, and enabled once an account is
// chosen (and disabled again when "All Accounts" comes back).
TEST_F(AccountScreens, ThePlusButtonWaitsForAnAccount)
{
    for (const Screen &s : screens()) {
        if (s.create.isEmpty())
            continue;
        SCOPED_TRACE(s.name);
        std::unique_ptr<QWidget> screen(s.make(std::nullopt));
        screen->resize(900, 700);
        screen->show();
        auto *create = screen->findChild<QAbstractButton *>(s.create);
        ASSERT_TRUE(create);
        EXPECT_TRUE(create->isVisible());
        EXPECT_FALSE(create->isEnabled());
        QTest::mouseClick(create, Qt::LeftButton);
        EXPECT_FALSE(screen->findChild<QDialog *>()) << "no create sheet without an account";

        s.choose(screen.get(), account);
        EXPECT_TRUE(create->isEnabled());
        s.choose(screen.get(), std::nullopt);
        EXPECT_FALSE(create->isEnabled());
    }
}

// The header never states a count its page contradicts: none over "Choose an account", none over a failed
// first load, and none over a failed reload after a list was shown; the count comes back with the list.
TEST_F(AccountScreens, NoHeaderCountsOverAnErrorOrChooseAnAccount)
{
    // The screens whose header counts what was loaded, with the one item each lists here.
    const QMap<QString, QString> countOfOne{
        {"Workers", "1 Worker script deployed to this account"},
        {"Pages", "1 Pages project for this account"},
    };
    for (const Screen &s : screens()) {
        SCOPED_TRACE(s.name);
        const QRegularExpression path(QStringLiteral("^") + s.listPath + QStringLiteral("$"));
        {
            std::unique_ptr<QWidget> screen(s.make(std::nullopt));
            screen->resize(900, 700);
            screen->show();
            ASSERT_TRUE(waitUntil([&] { return showsText(screen.get(), QStringLiteral("Choose an account")); }));
            EXPECT_EQ(countsShown(screen.get()), QStringList());
        }
        {
            fake.injectFault("GET", path, Fault::successFalse({}));
            std::unique_ptr<QWidget> screen(s.make(account));
            screen->resize(900, 700);
            screen->show();
            ASSERT_TRUE(waitUntil([&] { return showsText(screen.get(), s.errorText); }));
            EXPECT_EQ(countsShown(screen.get()), QStringList());
        }
        {
            std::unique_ptr<QWidget> screen(s.make(account));
            screen->resize(900, 700);
            screen->show();
            QAbstractItemView *list = listOf(screen.get(), s.listName);
            ASSERT_TRUE(waitUntil([&] { return list->isVisible() && list->model()->rowCount() == 1; }));
            fake.injectFault("GET", path, Fault::successFalse({}));
            s.reload(screen.get());
            ASSERT_TRUE(waitUntil([&] { return showsText(screen.get(), s.errorText); }));
            EXPECT_EQ(countsShown(screen.get()), QStringList());

            s.reload(screen.get());
            ASSERT_TRUE(waitUntil([&] { return list->isVisible() && list->model()->rowCount() == 1; }));
            if (const QString count = countOfOne.value(QString::fromLatin1(s.name)); !count.isEmpty()) {
                EXPECT_TRUE(showsText(screen.get(), count));
            }
        }
        fake.clearFaults();
    }
}

// A change whose connection closes before any status may or may not have been made: the app reads back what
// the server holds, which shows it was made, so it counts as done, says so and reads its list again (a retry
// then meets no conflict); the message stays up over the reloaded list. Cut after a success status, it was
// made: it counts as done, as an unreadable success answer does.
struct UncertainChange
{
    const char *name;
    QString listPath;                               // the GET read again
    std::function<bool()> ready;                    // the list is shown before the change
    std::function<void()> make;                     // what the server did before the connection closed
    std::function<void(std::function<void(bool)>)> send;
    std::function<bool()> showsIt;                  // the list shows what was made
    QString doneText;                               // its success toast
};

TEST_F(AccountScreens, AChangeCutBeforeItsStatusIsSettledByWhatItsListHolds)
{
    auto r2 = std::make_shared<R2ViewModel>();
    auto kv = std::make_shared<KVViewModel>();
    auto tunnelsVm = std::make_shared<TunnelsViewModel>();
    auto workersVm = std::make_shared<WorkersViewModel>();
    auto pagesVm = std::make_shared<PagesViewModel>();
    const auto has = [](const auto &list, const auto &field, const QString &value) {
        return std::any_of(list.begin(), list.end(), [&](const auto &item) { return field(item) == value; });
    };
    const QList<UncertainChange> cases{
        {"R2 bucket", ".*/r2/buckets",
         [&] { return !r2->isLoadingBuckets() && r2->buckets().size() == 1; },
         [&] { fake.r2().addBucket(account, "fresh"); },
         [&](auto done) { r2->createBucket("fresh", std::nullopt, done); },
         [&] { return has(r2->buckets(), [](const R2Bucket &b) { return b.name; }, "fresh"); },
         "Bucket \"fresh\" created"},
        {"KV namespace", ".*/storage/kv/namespaces",
         [&] { return !kv->isLoadingNamespaces() && kv->namespaces().size() == 1; },
         [&] { fake.kv().addNamespace(account, "fresh"); },
         [&](auto done) { kv->createNamespace("fresh", done); },
         [&] { return has(kv->namespaces(), [](const KVNamespace &n) { return n.title; }, "fresh"); },
         "Namespace \"fresh\" created"},
        {"tunnel", ".*/cfd_tunnel",
         [&] { return !tunnelsVm->isLoadingTunnels() && tunnelsVm->tunnels().size() == 1; },
         [&] { tunnels->addTunnel(account, "fresh"); },
         [&](auto done) { tunnelsVm->createTunnel("fresh", done); },
         [&] { return has(tunnelsVm->tunnels(), [](const CloudflareTunnel &t) { return t.name; }, "fresh"); },
         "Tunnel \"fresh\" created"},
        {"Worker secret", ".*/workers/scripts/api-gateway/secrets",
         [&] { return workersVm->selectedScript() && !workersVm->isLoadingSecrets(); },
         [&] { workers.addSecret(account, "api-gateway", "API_KEY"); },
         [&](auto done) { workersVm->putSecret("API_KEY", "s3cret", done); },
         [&] { return has(workersVm->secrets(), [](const WorkerSecret &x) { return x.name; }, "API_KEY"); },
         "Secret \"API_KEY\" saved"},
        {"Pages domain", ".*/pages/projects/site/domains",
         [&] { return pagesVm->selectedProject() && !pagesVm->isLoadingDomains(); },
         [&] { pages->addDomain(account, "site", "www.example.com"); },
         [&](auto done) { pagesVm->addDomain("www.example.com", done); },
         [&] { return has(pagesVm->domains(), [](const PagesDomain &d) { return d.name; }, "www.example.com"); },
         "Domain \"www.example.com\" added"},
    };

    r2->loadBuckets("t", account);
    kv->loadNamespaces("t", account);
    tunnelsVm->loadTunnels("t", account);
    workersVm->loadScripts("t", account);
    pagesVm->loadProjects("t", account);
    ASSERT_TRUE(waitUntil([&] { return workersVm->scripts().size() == 1 && pagesVm->projects().size() == 1; }));
    workersVm->selectScript(workersVm->scripts().first());
    pagesVm->setSelectedProject(pagesVm->projects().first());
    pagesVm->loadDomains();

    for (const UncertainChange &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(waitUntil(c.ready));
        const auto reads = fake.requests("GET", c.listPath).size();
        std::optional<bool> done;
        {
            CutAnswer cut(fake, c.make, false);
            c.send([&](bool ok) { done = ok; });
            ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
            EXPECT_EQ(cut.changesSent(), 1);
        }
        EXPECT_TRUE(*done);
        // The toast is shown from the event loop.
        ASSERT_TRUE(waitUntil([&] { return StatusBarService::shared().messageText() == c.doneText; }))
            << StatusBarService::shared().messageText().toStdString();
        EXPECT_EQ(StatusBarService::shared().type(), StatusBarType::success);

        ASSERT_TRUE(waitUntil(c.showsIt)) << "the list was not read again";
        // Its read-back, then the list read again.
        ASSERT_TRUE(waitUntil([&] { return fake.requests("GET", c.listPath).size() == reads + 2; }));
        QTest::qWait(50);
        EXPECT_EQ(fake.requests("GET", c.listPath).size(), reads + 2);
        EXPECT_EQ(StatusBarService::shared().messageText(), c.doneText) << "the reload took the message away";
    }
}

// Cut on the wire after its success status, a create was made: it counts as done and the list shows it.
TEST_F(AccountScreens, ACreateCutAfterItsSuccessStatusCountsAsDone)
{
    auto vm = std::make_shared<R2ViewModel>();
    vm->loadBuckets("t", account);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingBuckets() && vm->buckets().size() == 1; }));
    std::optional<bool> done;
    {
        CutAnswer cut(fake, [&] { fake.r2().addBucket(account, "fresh"); }, true);
        vm->createBucket("fresh", std::nullopt, [&](bool ok) { done = ok; });
        ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
        EXPECT_EQ(cut.changesSent(), 1);
    }
    EXPECT_TRUE(*done);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingBuckets() && vm->buckets().size() == 2; }));
}

// Each account screen's list, scrolled down with no item current: a click opens
// the item under the pointer and a right click offers the menu of that item, with the list still where
// it was.
TEST_F(AccountScreens, AScrolledListActsOnTheItemPointedAt)
{
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("item-%1").arg(i, 2, 10, QLatin1Char('0'));
        workers.addScript(account, name);
        fake.kv().addNamespace(account, name, QStringLiteral("ns-%1").arg(i));
        fake.r2().addBucket(account, name);
        tunnels->addTunnel(account, name);
        pages->addProject(account, name);
    }
    for (const Screen &s : screens()) {
        for (const bool rightClick : {false, true}) {
            SCOPED_TRACE(testing::Message() << s.name << (rightClick ? " right click" : " click"));
            std::unique_ptr<QWidget> screen(s.make(account));
            screen->resize(900, 420);
            screen->show();
            screen->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
            QAbstractItemView *list = listOf(screen.get(), s.listName);
            ASSERT_TRUE(list);
            ASSERT_TRUE(waitUntil([&] { return list->isVisible() && list->model()->rowCount() >= 10; }));
            QApplication::processEvents();
            QScrollBar *bar = list->verticalScrollBar();
            ASSERT_GT(bar->maximum(), 0);
            bar->setValue(bar->maximum() / 2);
            const int scrolled = bar->value();
            ASSERT_FALSE(list->currentIndex().isValid());
            QModelIndex target;
            for (int row = 0; row < list->model()->rowCount() && !target.isValid(); ++row) {
                const QRect cell = list->visualRect(list->model()->index(row, 0));
                if (list->viewport()->rect().contains(cell) && cell.top() > list->viewport()->height() / 3)
                    target = list->model()->index(row, 0);
            }
            ASSERT_TRUE(target.isValid());
            ASSERT_GT(target.row(), 3);
            const QString name = target.data().toString();
            ASSERT_TRUE(name.startsWith("item-")) << name.toStdString();
            const QPoint at = list->visualRect(target).center();
            // An earlier click at this spot (another screen's, or another test's) may still hold it against a
            // second press there (GestureGuard, once installed): the keyboard acting first ends any such hold.
            QTest::keyClick(list, Qt::Key_Shift);
            if (rightClick) {
                QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
                // A screen may run its menu in a loop of its own: it is closed from inside that loop.
                bool menuShown = false;
                const auto closeMenu = [&] {
                    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                        menuShown = true;
                        menu->close();
                    }
                };
                QTimer::singleShot(0, screen.get(), closeMenu);
                QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
                QApplication::sendEvent(list->viewport(), &menuEvent);
                QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, at);
                closeMenu();
                EXPECT_EQ(menuShown, std::string(s.name) != "Pages") << "Pages has no row menu";
                EXPECT_EQ(bar->value(), scrolled);
                EXPECT_EQ(list->currentIndex(), target);
            } else {
                EXPECT_FALSE(showsText(screen.get(), name));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
                ASSERT_TRUE(waitUntil([&] { return showsText(screen.get(), name); })) << name.toStdString();
            }
        }
    }
}

// Switching between the account screens moves nothing: each header has the same height, with or
// without its count line, and each list starts at the same height under the search bar.
TEST_F(AccountScreens, HeadersAndListsStandAtTheSamePlaceOnEveryScreen)
{
    struct Place
    {
        int headerTop = 0, headerHeight = 0, listTop = 0;
    };
    std::optional<Place> first;
    for (const Screen &s : screens()) {
        SCOPED_TRACE(s.name);
        {
            std::unique_ptr<QWidget> screen(s.make(account));
            screen->resize(900, 700);
            screen->show();
            QAbstractItemView *list = listOf(screen.get(), s.listName);
            ASSERT_TRUE(list);
            ASSERT_TRUE(waitUntil([&] { return list->isVisible() && list->model()->rowCount() == 1; }));
            QApplication::processEvents();
            auto *header = screen->findChild<AccountScreenHeader *>();
            ASSERT_TRUE(header);
            const Place place{header->mapTo(screen.get(), QPoint()).y(), header->height(),
                              list->mapTo(screen.get(), QPoint()).y()};
            if (!first)
                first = place;
            EXPECT_EQ(place.headerTop, first->headerTop);
            EXPECT_EQ(place.headerHeight, first->headerHeight);
            EXPECT_EQ(place.listTop, first->listTop);
        }
        {
            std::unique_ptr<QWidget> screen(s.make(std::nullopt));
            screen->resize(900, 700);
            screen->show();
            ASSERT_TRUE(waitUntil([&] { return showsText(screen.get(), QStringLiteral("Choose an account")); }));
            QApplication::processEvents();
            auto *header = screen->findChild<AccountScreenHeader *>();
            ASSERT_TRUE(header);
            EXPECT_EQ(header->height(), first->headerHeight) << "without an account";
        }
    }
}
