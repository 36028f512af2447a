// A Worker's secrets that could not be read show their error with Try Again, never "No secrets".

#include "networking/CloudflareAPIClient.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "support/RunSync.h"
#include "viewmodels/WorkersViewModel.h"
#include "views/workers/WorkerScriptDetailView.h"
#include "views/workers/WorkersView.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// Makes the first read of a Worker's secrets fail, checks that the detail view shows the error and
// not the empty state, then clicks the retry button and expects the reverse. The fake script has
// no secrets, so the empty state is the right answer once a read succeeds.
TEST(WorkerSecretsFailedRead, TheErrorIsShownWithTryAgainNeverNoSecrets)
{
    FakeCloudflareServer server;
    FakeWorkersStore store;
    store.install(server);
    CloudflareAPIClient::setBaseURL(server.baseURL());
    store.addScript("acc", "alpha");
    // The final 1 limits the fault to a single request, so the retry further down gets the store's
    // real answer.
    server.injectFault("GET", QRegularExpression(".*/scripts/alpha/secrets$"),
                       FakeCloudflareServer::Fault::error(400, 10000, "Authentication error"), 1);
    {
        WorkersView view(QStringLiteral("tok"), QStringLiteral("acc"));
        view.resize(900, 640);
        view.show();
        ASSERT_TRUE(waitUntil([&] { return !view.viewModel()->scripts().isEmpty(); }));
        view.openScript(view.viewModel()->scripts().first());
        WorkerScriptDetailView *detail = view.detailView();
        ASSERT_TRUE(detail);
        ASSERT_TRUE(waitUntil([&] { return !view.viewModel()->isLoadingSecrets(); }));
        ASSERT_TRUE(waitUntil([&] { return detail->findChild<QLabel *>(QStringLiteral("secretsError")) != nullptr; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the rows replaced go
        // Looked up again after the deferred deletions have run, since the label found while
        // waiting may have been among the rows replaced.
        auto *error = detail->findChild<QLabel *>(QStringLiteral("secretsError"));
        EXPECT_TRUE(error->text().contains(QStringLiteral("Authentication error"))) << error->text().toStdString();
        EXPECT_EQ(detail->findChild<QLabel *>(QStringLiteral("noSecrets")), nullptr) << "a failed read told as no secrets";

        auto *retry = detail->findChild<QAbstractButton *>(QStringLiteral("secretsTryAgain"));
        ASSERT_TRUE(retry);
        retry->click();
        ASSERT_TRUE(waitUntil([&] {
            // Widgets given to deleteLater are still found by findChild until they are deleted, so
            // the old error label has to go before its absence is checked.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !view.viewModel()->isLoadingSecrets() && detail->findChild<QLabel *>(QStringLiteral("noSecrets")) != nullptr;
        }));
        EXPECT_EQ(detail->findChild<QLabel *>(QStringLiteral("secretsError")), nullptr);
        EXPECT_FALSE(view.viewModel()->secretsError());
    }
    // The view's scope has closed by now, so the tails are ended with no window left using them.
    WorkersViewModel::endTailsAtQuit(std::chrono::seconds(30));
    CloudflareAPIClient::setBaseURL(QUrl());
}

} // namespace
