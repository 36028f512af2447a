// Saves pictures of the Pages project list and a project's screen when LARKSPAN_SCREENSHOT_DIR is set
// (run under Xvfb for real fonts); otherwise skipped.
#include <gtest/gtest.h>

#include "networking/CloudflareAPIClient.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerPages.h"
#include "support/RunSync.h"
#include "support/ScreenshotDir.h"
#include "viewmodels/PagesViewModel.h"
#include "views/pages/PagesProjectDetailView.h"
#include "views/pages/PagesView.h"

#include <QDir>
#include <QTest>

namespace {

// A failed ASSERT returns from this helper alone, so the calling test goes on to its next step
// with the failure already recorded.
void save(QWidget &w, const QString &name)
{
    QTest::qWait(450); // animations settle
    w.repaint();
    const QString path = screenshotFile(name + QStringLiteral(".png"));
    ASSERT_TRUE(w.grab().save(path)) << path.toStdString();
}

TEST(PagesScreenshot, projectListAndProjectScreen)
{
    // GTEST_SKIP returns from the test, so without the directory no fake server, view or wait is
    // set up.
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "LARKSPAN_SCREENSHOT_DIR not set";
    FakeCloudflareServer fake;
    CloudflareAPIClient::setBaseURL(fake.baseURL());
    fake.addAccount("Northwind Studio", "acc1");
    FakePagesRoutes *pages = FakePagesRoutes::install(fake);
    pages->seedDemo("acc1");
    // Four deployments in four different statuses, on both environments, so the pictures show more
    // than one kind of status.
    pages->addDeployment("acc1", "storefront", "production", "deploying");
    pages->addDeployment("acc1", "status-page", "preview", "canceled");
    pages->addDeployment("acc1", "careers", "production", "success");
    pages->addDeployment("acc1", "marketing-site", "preview", "queued");

    PagesView view(QStringLiteral("demo-token"), QStringLiteral("acc1"));
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.viewModel()->isLoadingProjects(); }));
    save(view, QStringLiteral("pages-projects"));

    // The view takes the project object itself, so it is looked up by name in the loaded list. If
    // the name is missing nothing opens, and the detailView() assertion below stops the test.
    for (const auto &project : view.viewModel()->projects()) {
        if (project.name == QStringLiteral("marketing-site"))
            view.openProject(project);
    }
    ASSERT_TRUE(view.detailView());
    // The two lists load separately, so both flags must be down before the picture is taken.
    ASSERT_TRUE(waitUntil([&] {
        return !view.viewModel()->isLoadingDeployments() && !view.viewModel()->isLoadingDomains();
    }));
    save(view, QStringLiteral("pages-project-detail"));
}

// The header over a failed load and over "Choose an account": no count there.
TEST(PagesScreenshot, headerOverErrorAndChooseAnAccount)
{
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "LARKSPAN_SCREENSHOT_DIR not set";
    FakeCloudflareServer fake;
    CloudflareAPIClient::setBaseURL(fake.baseURL());
    fake.addAccount("Northwind Studio", "acc1");
    FakePagesRoutes::install(fake)->seedDemo("acc1");
    // The pattern ends at "projects", so it fits the list request but no path below a project. The
    // failure carries an empty error list.
    fake.injectFault("GET", QRegularExpression("^.*/pages/projects$"), FakeCloudflareServer::Fault::successFalse({}));

    PagesView failed(QStringLiteral("demo-token"), QStringLiteral("acc1"));
    failed.resize(900, 480);
    failed.show();
    ASSERT_TRUE(waitUntil([&] { return failed.viewModel()->projectsErrorMessage().has_value(); }));
    save(failed, QStringLiteral("pages-error"));

    // With no account there is no load to wait for; save() gives the view its time to settle.
    PagesView noAccount(QStringLiteral("demo-token"), std::nullopt);
    noAccount.resize(900, 480);
    noAccount.show();
    save(noAccount, QStringLiteral("pages-no-account"));
    // The base URL is static and would outlive the local fake, so it is emptied before the fake
    // goes out of scope.
    CloudflareAPIClient::setBaseURL(QUrl());
}

} // namespace
