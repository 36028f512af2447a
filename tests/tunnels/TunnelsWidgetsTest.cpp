/*
 * Works the tunnel screens as a user would, by typing, clicking and pressing keys, with a fake
 * server behind them. A test fills the server first and then calls shownList(), which builds the
 * view and waits for its list. From there it opens a sheet or a tunnel and checks both the widgets
 * and the requests that reached the server. Names and routes must go out exactly as typed, spaces
 * included, while fields holding nothing but whitespace keep the main button disabled.
 */
#include "networking/CloudflareAPIClient.h"
#include "services/StatusBarService.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerTunnels.h"
#include "support/RunSync.h"
#include "viewmodels/TunnelsViewModel.h"
#include "views/components/ClientPaginationBar.h"
#include "views/components/ListScaffold.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/ModalSheet.h"
#include "views/components/PrimaryButton.h"
#include "views/tunnels/TunnelConfigView.h"
#include "views/tunnels/TunnelsView.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class TunnelsScreens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(server.baseURL());
        account = server.addAccount("Main", "acc1").id;
        store = FakeCloudflareServerTunnels::install(server);
    }
    // Tunnels have to be on the server before this call, because it loads the list and waits. The
    // fixture keeps ownership of the view.
    TunnelsView *shownList()
    {
        view = std::make_unique<TunnelsView>(QStringLiteral("tok"), account);
        view->resize(800, 700);
        view->show();
        // EXPECT_TRUE is used because ASSERT_TRUE cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(waitUntil([&] { return !view->viewModel()->isLoadingTunnels(); }));
        return view.get();
    }
    // Reads the list widget's model, so it gives the names on the current page and not all the
    // tunnels loaded.
    QStringList rows() const
    {
        QStringList out;
        auto *model = view->tunnelsList()->model();
        for (int i = 0; i < model->rowCount(); ++i)
            out << model->index(i, 0).data().toString();
        return out;
    }

    FakeCloudflareServer server;
    FakeCloudflareServerTunnels *store = nullptr;
    QString account;
    // Declared last and so destroyed first, while the server is still there.
    std::unique_ptr<TunnelsView> view;
};

} // namespace

TEST_F(TunnelsScreens, SearchAndPaging)
{
    // Numbers are padded to two digits, web-01 to web-25, so that name order is number order. With
    // "db  web" that makes 26 tunnels, or pages of 10, 10 and 6.
    for (int i = 1; i <= 25; ++i)
        store->addTunnel(account, QStringLiteral("web-%1").arg(i, 2, 10, QLatin1Char('0')));
    store->addTunnel(account, "db  web");
    shownList();
    ClientPaginationBar *paging = view->pagination();
    EXPECT_EQ(rows().size(), 10);
    EXPECT_EQ(paging->totalCount(), 26);
    paging->nextButton()->click();
    paging->nextButton()->click();
    EXPECT_EQ(paging->currentPage(), 3);
    EXPECT_EQ(rows().size(), 6);

    // The cases run one after another with page 3 still selected. "WEB-1" ignores case and matches
    // web-10 to web-19; those ten fill page 1, so page 3 shows none. "  web" keeps its two spaces
    // and matches "db  web" alone.
    const struct
    {
        const char *typed;
        int total;
        int shown;
        ListScaffold::State state;
    } cases[] = {
        {"   ", 26, 6, ListScaffold::State::page},          // blank: everything, page kept
        {"WEB-1", 10, 0, ListScaffold::State::page},        // page 3 of a 1-page result stays empty
        {"  web", 1, 0, ListScaffold::State::page},         // untrimmed: only "db  web"
        {"tok", 0, 0, ListScaffold::State::nothingMatching}, // ids and statuses are not searched
    };
    for (const auto &c : cases) {
        view->searchField()->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(paging->currentPage(), 3) << c.typed;
        EXPECT_EQ(paging->totalCount(), c.total) << c.typed;
        EXPECT_EQ(paging->shownCount(), c.shown) << c.typed;
        // The state depends on the total and not on the rows shown: an empty page 3 with ten
        // matches is still a page, and only zero matches gives the no-match text.
        EXPECT_EQ(view->scaffold()->state(), c.state) << c.typed;
    }
    EXPECT_EQ(view->noMatchText(), QStringLiteral("No tunnels match \"tok\""));
    // Back to page 1, where the single match can be seen.
    paging->previousButton()->click();
    paging->previousButton()->click();
    view->searchField()->setText(QStringLiteral("  web"));
    EXPECT_EQ(rows(), QStringList{"db  web"});
}

TEST_F(TunnelsScreens, NoTunnelsOffersCreation)
{
    shownList();
    EXPECT_EQ(view->scaffold()->state(), ListScaffold::State::nothingLoaded);
    EXPECT_FALSE(view->searchField()->isVisibleTo(view.get()));
}

TEST_F(TunnelsScreens, CreateSheetSendsTheNameAsTyped)
{
    shownList();
    view->showCreateSheet();
    ModalSheet *sheet = view->createSheet();
    ASSERT_TRUE(sheet);
    auto *field = sheet->findChild<QLineEdit *>("tunnelName");
    auto *footer = sheet->findChild<ModalFooterButtons *>();
    // Spaces and a tab do not make a name, so Create stays disabled.
    field->setText("  \t ");
    EXPECT_TRUE(footer->isPrimaryDisabled());
    field->setText(" edge ");
    EXPECT_FALSE(footer->isPrimaryDisabled());
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return); // presses Create
    // The sheet closes after the tunnel has been created, so by then the request is recorded and
    // the list can be read.
    ASSERT_TRUE(waitUntil([&] { return !view->createSheet(); }));
    EXPECT_EQ(server.requests("POST", ".*").value(0).json().value("name").toString(), " edge ");
    EXPECT_EQ(rows(), QStringList{" edge "});
}

TEST_F(TunnelsScreens, AddRouteEnablementAndCopy)
{
    const QString id = store->addTunnel(account, "alpha").id;
    store->addConnection(id, "FRA", "198.51.100.7");
    shownList();
    view->openTunnel(view->viewModel()->tunnels().first());
    TunnelConfigView *config = view->configView();
    ASSERT_TRUE(config);
    ASSERT_TRUE(waitUntil([&] { return config->addRouteButton()->isEnabled(); }));
    config->showAddRouteSheet();
    ModalSheet *sheet = config->addRouteSheet();
    ASSERT_TRUE(sheet);
    auto *host = sheet->findChild<QLineEdit *>("routeHostnameField");
    auto *service = sheet->findChild<QLineEdit *>("routeServiceField");
    auto *footer = sheet->findChild<ModalFooterButtons *>();
    // Both fields need something besides whitespace. The one valid pair stands last on purpose of
    // order: its text is still in the fields when the button is clicked below.
    const struct
    {
        const char *host;
        const char *service;
        bool enabled;
    } cases[] = {{"", "", false}, {"a.com", "", false}, {" ", "http://x", false}, {"a.com", "\t", false},
                 {" a.com ", " http://x", true}};
    for (const auto &c : cases) {
        host->setText(c.host);
        service->setText(c.service);
        EXPECT_EQ(!footer->isPrimaryDisabled(), c.enabled) << c.host << "|" << c.service;
    }
    footer->primaryButton()->click();
    // A recorded PUT shows that the save was sent, and the enabled button shows that it has ended.
    ASSERT_TRUE(waitUntil([&] { return !server.requests("PUT", ".*").isEmpty() && config->addRouteButton()->isEnabled(); }));
    const QJsonArray rules = server.requests("PUT", ".*").first().json().value("config").toObject().value("ingress").toArray();
    EXPECT_EQ(rules.first().toObject(), QJsonObject({{"hostname", " a.com "}, {"service", " http://x"}}));

    // A known text is put on the clipboard first, so a copy that did nothing could not pass on
    // leftovers.
    QApplication::clipboard()->setText("before");
    config->copyTunnelId();
    EXPECT_EQ(QApplication::clipboard()->text(), id);
    ASSERT_TRUE(waitUntil([] { return StatusBarService::shared().messageText() == "Tunnel ID copied"; }));
}

TEST_F(TunnelsScreens, AnotherAccountPopsToTheListAndReloads)
{
    store->addTunnel(account, "alpha");
    const QString other = server.addAccount("Other", "acc2").id;
    store->addTunnel(other, "omega");
    shownList();
    view->openTunnel(view->viewModel()->tunnels().first());
    ASSERT_TRUE(view->configView());
    // The token is the same, so the changed account alone must cause the reset. The open tunnel
    // closes within the call, while the new list arrives later and has to be waited for.
    view->setContext(QStringLiteral("tok"), other);
    EXPECT_FALSE(view->configView());
    ASSERT_TRUE(waitUntil([&] { return rows() == QStringList{"omega"}; }));
    EXPECT_FALSE(view->viewModel()->selectedTunnel().has_value());
}

// Delete on the current row asks for that tunnel's deletion, as the row's context menu does.
TEST_F(TunnelsScreens, DeleteOnTheCurrentRowAsksForItsDeletion)
{
    store->addTunnel(account, "alpha");
    store->addTunnel(account, "beta");
    shownList();
    QListView *list = view->tunnelsList();
    list->setFocus();
    // The second row, not the first, so a handler that took the top row regardless would name the
    // wrong tunnel.
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return view->deleteConfirmation() && view->deleteConfirmation()->isVisible(); }));
    // The name is read from the row itself, and the test stops at the question without confirming
    // the deletion.
    EXPECT_TRUE(view->deleteConfirmation()->text().contains(rows().at(1))) << view->deleteConfirmation()->text().toStdString();
}
