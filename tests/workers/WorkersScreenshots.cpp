// Saves pictures of the Workers list and of a script's detail with live log lines when
// LARKSPAN_SCREENSHOT_DIR is set (run under Xvfb for real fonts); otherwise skipped.

#include "networking/CloudflareAPIClient.h"
#include "services/WorkerTailConnection.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "support/FakeTailServer.h"
#include "support/RunSync.h"
#include "support/ScreenshotDir.h"
#include "viewmodels/WorkersViewModel.h"
#include "views/workers/WorkerScriptDetailView.h"
#include "views/workers/WorkersView.h"

#include <QDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// Drives the Workers screens against in-process fake servers and saves what they render as PNG
// files. Each test points the client's process-wide base URL at its own fake server before a view
// exists, waits on the view model until the state to picture is reached, grabs the widget, and
// puts an empty base URL back at the end. The first test goes from the list through one script to
// its running tail; the second pictures a failed listing and a view without an account.
TEST(WorkersScreenshots, ListAndScriptWithLiveLog)
{
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "LARKSPAN_SCREENSHOT_DIR not set";
    FakeCloudflareServer server;
    CloudflareAPIClient::setBaseURL(server.baseURL());
    const QString account = server.addAccount("Main", "acc1").id;
    QList<QPair<QString, QString>> zones;
    for (const char *name : {"northwind.studio", "northwind-shop.com"})
        zones.append({server.addZone(name, account).id, name});
    FakeWorkersStore store;
    store.install(server);
    store.seedDemo(account, zones);
    FakeTailServer tails;
    ASSERT_TRUE(tails.listen());
    // Set before the tail is started, since the fake API hands this address out as the stream to
    // connect to; it is read after listen() succeeded.
    store.tailURL = tails.url().toString();

    WorkersView view(QStringLiteral("tok"), account);
    view.resize(900, 640);
    view.show();
    // Both conditions are needed: the loading flag alone would also be false before a load has
    // begun. A failed listing leaves the list empty and ends the test here.
    ASSERT_TRUE(waitUntil([&] { return !view.viewModel()->isLoadingScripts() && !view.viewModel()->scripts().isEmpty(); }));
    // The model being ready does not mean the widgets have caught up; qWait keeps the event loop
    // turning so that they can before the grab.
    QTest::qWait(400);
    ASSERT_TRUE(view.grab().save(screenshotFile("workers-list.png")));

    for (const auto &script : view.viewModel()->scripts())
        if (script.id == QLatin1String("api-gateway"))
            view.openScript(script);
    ASSERT_TRUE(view.detailView());
    // Routes and secrets have separate loading flags, so the picture waits for both.
    ASSERT_TRUE(waitUntil([&] { return !view.viewModel()->isLoadingRoutes() && !view.viewModel()->isLoadingSecrets(); }));
    view.detailView()->tailButton()->click();
    // Events sent before the socket is open would have no session to reach.
    ASSERT_TRUE(waitUntil([&] { return tails.openSessionCount() == 1; }));
    const QStringList events = FakeWorkersStore::demoTailEvents();
    for (const QString &event : events)
        tails.sendText(event);
    // Each event adds one line to a log that starts empty, so equal sizes mean all have arrived.
    // This holds only up to the 500 lines the log keeps.
    ASSERT_TRUE(waitUntil([&] { return view.viewModel()->tailConnection()->logLines().size() == events.size(); }));
    QTest::qWait(400);
    ASSERT_TRUE(view.grab().save(screenshotFile("workers-script-detail.png")));
    // Comes before the base URL is reset because stopping a tail sends a DELETE to the API.
    view.viewModel()->stopTail();
    CloudflareAPIClient::setBaseURL(QUrl());
}

// The header over a failed load and over "Choose an account": no count there.
TEST(WorkersScreenshots, HeaderOverErrorAndChooseAnAccount)
{
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "LARKSPAN_SCREENSHOT_DIR not set";
    FakeCloudflareServer server;
    CloudflareAPIClient::setBaseURL(server.baseURL());
    const QString account = server.addAccount("Main", "acc1").id;
    FakeWorkersStore store;
    store.install(server);
    store.addScript(account, "api-gateway");
    // The account does have a script, so the error comes from this fault alone; its empty error
    // list gives the view no message from the API.
    server.injectFault("GET", QRegularExpression("^.*/workers/scripts$"), FakeCloudflareServer::Fault::successFalse({}));

    WorkersView failed(QStringLiteral("tok"), account);
    failed.resize(900, 480);
    failed.show();
    ASSERT_TRUE(waitUntil([&] { return failed.viewModel()->scriptsErrorMessage().has_value(); }));
    QTest::qWait(300);
    ASSERT_TRUE(failed.grab().save(screenshotFile("workers-error.png")));

    WorkersView noAccount(QStringLiteral("tok"), std::nullopt);
    noAccount.resize(900, 480);
    noAccount.show();
    // Without an account there is no load to wait for, only the event loop to run for a moment.
    QTest::qWait(300);
    ASSERT_TRUE(noAccount.grab().save(screenshotFile("workers-no-account.png")));
    CloudflareAPIClient::setBaseURL(QUrl());
}
