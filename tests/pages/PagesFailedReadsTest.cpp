// A project's deployments or domains that could not be read show their error with Try Again, never the
// empty text.

#include "networking/CloudflareAPIClient.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerPages.h"
#include "support/RunSync.h"
#include "viewmodels/PagesViewModel.h"
#include "views/pages/PagesProjectDetailView.h"
#include "views/pages/PagesView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Fault = FakeCloudflareServer::Fault;
using State = PagesProjectDetailView::SectionState;

// Drives the real Pages view against a fake server, once for each section of the project page. One
// section's read fails while the other succeeds, so the test shows that the two states are kept
// apart. It then presses Try Again and waits for both to read as empty.
TEST(PagesFailedReads, ASectionThatCouldNotBeReadShowsItsErrorAndTriesAgain)
{
    FakeCloudflareServer server;
    FakePagesRoutes *pages = FakePagesRoutes::install(server);
    // The address is static on the client, so it must be set before a view starts to load.
    CloudflareAPIClient::setBaseURL(server.baseURL());
    server.addAccount("Main", "acc1");
    pages->addProject("acc1", "site");
    const struct
    {
        const char *what;
        const char *path;
        State deployments;
        State domains;
        // Also the source of the button's name further down.
        const char *errorName;
    } cases[] = {
        {"the deployments", "/deployments$", State::failed, State::empty, "deploymentsContentError"},
        {"the domains", "/domains$", State::empty, State::failed, "domainsContentError"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts without faults left from the one before.
        server.clearFaults();
        // The pattern ends at the list's path, and the last argument limits the fault to one
        // request, so Try Again gets the fake's normal answer.
        server.injectFault("GET", QRegularExpression(QString::fromLatin1(c.path)),
                           Fault::error(400, 8000007, "Project settings could not be read"), 1);
        PagesView view(QStringLiteral("tok"), QStringLiteral("acc1"));
        view.resize(900, 640);
        view.show();
        ASSERT_TRUE(waitUntil([&] { return !view.viewModel()->projects().isEmpty(); }));
        view.openProject(view.viewModel()->projects().first());
        PagesProjectDetailView *detail = view.detailView();
        ASSERT_TRUE(detail);
        // The two lists load separately, and both must have ended before either state means
        // anything.
        ASSERT_TRUE(waitUntil([&] {
            return !view.viewModel()->isLoadingDeployments() && !view.viewModel()->isLoadingDomains();
        }));
        EXPECT_EQ(detail->deploymentsState(), c.deployments);
        EXPECT_EQ(detail->domainsState(), c.domains);
        auto *error = detail->findChild<QLabel *>(QString::fromLatin1(c.errorName));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->text().contains(QStringLiteral("Project settings could not be read"))) << error->text().toStdString();

        // Try Again reads it again; the project has none, now told as none.
        auto *retry = detail->findChild<QAbstractButton *>(QString::fromLatin1(c.errorName).replace(
            QStringLiteral("Error"), QStringLiteral("TryAgain")));
        // For the first row the name looked up is deploymentsContentTryAgain.
        ASSERT_TRUE(retry);
        retry->click();
        ASSERT_TRUE(waitUntil([&] {
            return detail->deploymentsState() == State::empty && detail->domainsState() == State::empty;
        }));
    }
    // The static address would outlive the server it points to.
    CloudflareAPIClient::setBaseURL(QUrl());
}

} // namespace
