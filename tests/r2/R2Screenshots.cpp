// Saves pictures of the R2 bucket list (list and grid) and a bucket's objects when
// LARKSPAN_SCREENSHOT_DIR is set (run under Xvfb for real fonts); otherwise skipped.
#include <gtest/gtest.h>

#include "networking/CloudflareAPIClient.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerR2.h"
#include "support/RunSync.h"
#include "support/ScreenshotDir.h"
#include "viewmodels/R2ViewModel.h"
#include "views/components/ListGridModeToggle.h"
#include "views/r2/R2BucketObjectsView.h"
#include "views/r2/R2View.h"

#include <QDir>
#include <QTest>

namespace {

void save(QWidget &w, const QString &name)
{
    QTest::qWait(450); // animations settle
    w.repaint();
    const QString path = screenshotFile(name + QStringLiteral(".png"));
    ASSERT_TRUE(w.grab().save(path)) << path.toStdString();
}

// Qt's wait: it also carries out what was handed to deleteLater, which a closed sheet's pointer waits on.
bool qtWaitUntil(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, int(std::chrono::milliseconds(answerBound).count()));
}

TEST(R2Screenshot, bucketsAndObjects)
{
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "LARKSPAN_SCREENSHOT_DIR not set";
    FakeCloudflareServer fake;
    CloudflareAPIClient::setBaseURL(fake.baseURL());
    fake.addAccount("Northwind Studio", "acc1");
    fake.r2().seedDemo("acc1");
    fake.r2().addBucket("acc1", "logs-archive", QStringLiteral("apac"));
    fake.r2().addBucket("acc1", "static-site", QStringLiteral("wnam"));

    R2View view(QStringLiteral("demo-token"), QStringLiteral("acc1"));
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(qtWaitUntil([&] { return !view.viewModel()->isLoadingBuckets(); }));
    save(view, QStringLiteral("r2-buckets"));
    view.modeToggle()->setMode(ListGridMode::grid);
    save(view, QStringLiteral("r2-buckets-grid"));
    view.modeToggle()->setMode(ListGridMode::list);

    R2Bucket assets;
    for (const auto &bucket : view.viewModel()->buckets()) {
        if (bucket.name == QStringLiteral("assets"))
            assets = bucket;
    }
    view.openBucket(assets);
    ASSERT_TRUE(qtWaitUntil([&] { return !view.viewModel()->isLoadingObjects() && !view.viewModel()->objects().isEmpty(); }));
    view.objectsView()->toggleSelection(QStringLiteral("index.html"));
    save(view, QStringLiteral("r2-objects"));
}

} // namespace
