// A Worker's secrets and routes, however many a server lists, cost the rows in view and a count of the rest.
#include "models/FieldLimits.h"
#include "networking/CloudflareAPIClient.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "support/LongWork.h"
#include "support/RunSync.h"
#include "viewmodels/WorkersViewModel.h"
#include "views/components/ElidedName.h"
#include "views/components/KitLabel.h"
#include "views/components/RowWindow.h"
#include "views/workers/WorkerScriptDetailView.h"
#include "views/workers/WorkersView.h"

#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

TEST(WorkerLongLists, AHundredThousandSecretsCostTheRowsInViewAndEachCanBeDeleted)
{
    FakeCloudflareServer server;
    FakeWorkersStore store;
    CloudflareAPIClient::setBaseURL(server.baseURL());
    // The fake writes 100,000 secrets on this thread, slower than a server on a loaded machine: the waits
    // below bound the read, not the client's limits.
    CloudflareAPIClient::setTimeoutsForTesting(std::chrono::minutes(10), std::chrono::minutes(10), std::chrono::minutes(10));
    const auto restore = qScopeGuard([] { CloudflareAPIClient::restoreDefaultTimeouts(); });
    store.install(server);
    store.addScript("acc", "alpha");
    QList<FakeWorkersStore::Secret> &secrets = store.secretsByScript[QStringLiteral("acc/alpha")];
    for (int i = 0; i < 100'000; ++i)
        secrets.append({QStringLiteral("SECRET_%1").arg(i)});
    const QString zoneId = server.addZone("shop.test", "acc").id;
    const int routes = 30;
    for (int i = 0; i < routes; ++i)
        store.addRoute(zoneId, QStringLiteral("shop.test/r%1/*").arg(i), "alpha");

    {
        WorkersView view(QStringLiteral("tok"), QStringLiteral("acc"));
        view.resize(900, 640);
        view.show();
        ASSERT_TRUE(waitUntil([&] { return !view.viewModel()->isLoadingScripts() && !view.viewModel()->scripts().isEmpty(); }));
        const int listed = int(view.findChildren<QWidget *>().size());
        view.openScript(view.viewModel()->scripts().first());
        // The fake writes 100,000 secrets on this thread: a loaded machine takes its time over them.
        ASSERT_TRUE(waitUntil([&] { return !view.viewModel()->isLoadingRoutes() && !view.viewModel()->isLoadingSecrets(); },
                              longWorkBound));
        WorkerScriptDetailView *detail = view.detailView();
        ASSERT_TRUE(detail);
        // The answer's first secrets are kept, the rest counted.
        ASSERT_EQ(view.viewModel()->secrets().size(), FieldLimits::workerSecretListing.most);
        ASSERT_TRUE(waitUntil([&] { return detail->findChild<RowWindow *>(QStringLiteral("secretRows")); },
                              longWorkBound));
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        EXPECT_LT(view.findChildren<QWidget *>().size(), listed + 400);
        auto *secretRows = detail->findChild<RowWindow *>(QStringLiteral("secretRows"));
        EXPECT_LE(secretRows->rows().size(), 10);
        EXPECT_EQ(secretRows->count(), FieldLimits::workerSecretListing.most);
        auto *more = detail->findChild<KitLabel *>(QStringLiteral("moreSecrets"));
        ASSERT_TRUE(more);
        EXPECT_EQ(more->text(), QStringLiteral("and %1 more").arg(100'000 - secretRows->count()));
        // Thirty routes are all kept and scroll in the rows in view.
        auto *routeRows = detail->findChild<RowWindow *>(QStringLiteral("routeRows"));
        ASSERT_TRUE(routeRows);
        EXPECT_EQ(routeRows->count(), routes);
        EXPECT_LE(routeRows->rows().size(), 10);
        EXPECT_FALSE(detail->findChild<KitLabel *>(QStringLiteral("moreRoutes")));

        // The trash of a row scrolled to asks about the secret that row shows, by its name in the row's
        // accessible name too.
        secretRows->setFirstShown(100);
        auto *trash = secretRows->rows().at(2)->findChild<QToolButton *>(QStringLiteral("deleteSecret"));
        EXPECT_EQ(trash->accessibleName(), QStringLiteral("Delete secret SECRET_102"));
        trash->click();
        QMessageBox *box = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (box = view.window()->findChild<QMessageBox *>("deleteSecretConfirm")) && box->isVisible(); }));
        EXPECT_EQ(box->findChild<QPushButton *>("confirmButton")->text(), QStringLiteral("Delete \"SECRET_102\""));
        QTest::mouseClick(box->findChild<QPushButton *>("cancelButton"), Qt::LeftButton);

        routeRows->setFirstShown(routes);
        EXPECT_EQ(routeRows->rows().last()->findChild<NameLabel *>(QStringLiteral("routePattern"))->property("wholeText"),
                  view.viewModel()->routes().last().route.pattern);
    }
    WorkersViewModel::endTailsAtQuit(std::chrono::seconds(30));
    CloudflareAPIClient::setBaseURL(QUrl());
}
