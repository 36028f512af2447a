// Renders the Sub Domain screen (list and grid) and the add sheet when LARKSPAN_SCREENSHOT_DIR is set
// (run under Xvfb for real fonts); otherwise skipped.
#include "networking/CloudflareAPIClient.h"
#include "services/KeychainService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "support/ScreenshotDir.h"
#include "views/subdomains/AddSubdomainView.h"
#include "views/subdomains/SubDomainsView.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

// Drives the Sub Domain screen against a fake API server and saves pictures of three situations: a
// loaded account, a listing held up by the rate limit, and an add held up by it. Each test points
// the client's base URL at its own fake and caches a token before it builds the view, so the
// view's requests reach that fake. The tests then wait for a state of the view and let a short
// delay pass before the grab. Base URL and cached token are shared by the whole process, so each
// test sets both anew.
TEST(SubdomainScreenshot, Capture)
{
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "LARKSPAN_SCREENSHOT_DIR not set";
    FakeCloudflareServer fake;
    CloudflareAPIClient::setBaseURL(fake.baseURL());
    KeychainService::setCachedTokenForTesting(QStringLiteral("demo-token"));
    const QString account = fake.addAccount(QStringLiteral("Demo"), QStringLiteral("acc-demo")).id;
    const QStringList zones{"larkspan-demo.com", "example-shop.net", "field-notes.org", "a-very-long-zone-name-for-testing.example"};
    QStringList ids;
    // ids keeps the order of zones, so ids[3] below is the zone with the very long name.
    for (const QString &zone : zones)
        ids << fake.addZone(zone, account).id;
    fake.addRecord(ids[0], "CNAME", "www", "larkspan-demo.com", 1, true);
    fake.addRecord(ids[0], "CNAME", "blog", "larkspan-demo.netlify.example", 3600);
    fake.addRecord(ids[0], "CNAME", "docs", "larkspan-docs.pages.example", 1, true);
    fake.addRecord(ids[1], "CNAME", "shop", "shops.commerce-platform-hosting.example", 1, true);
    fake.addRecord(ids[1], "CNAME", "www", "example-shop.net", 1, true);
    fake.addRecord(ids[2], "CNAME", "status", "statuspage.example", 300);
    fake.addRecord(ids[3], "CNAME", "an-exceptionally-long-subdomain-label-that-will-not-fit", "target.example", 1, true);

    SubDomainsView view(QStringLiteral("demo-token"), account);
    view.resize(1000, 700);
    view.show();
    // A failed wait ends the test here, so no picture is saved of a screen that has not reached
    // its list.
    ASSERT_TRUE(waitUntil([&] { return view.contentState() == SubDomainsView::ContentState::list; }));
    QTest::qWait(300);
    EXPECT_TRUE(view.grab().save(screenshotFile("subdomains-list.png")));

    view.setViewMode(ListGridMode::grid);
    QTest::qWait(300);
    EXPECT_TRUE(view.grab().save(screenshotFile("subdomains-grid.png")));

    view.openAddSheet();
    AddSubdomainView *sheet = view.addSheet();
    ASSERT_TRUE(sheet);
    sheet->nameField()->setText(QStringLiteral("api"));
    // Only the first and third zones are toggled, so the picture shows touched and untouched zones
    // side by side.
    sheet->toggleZone(ids[0]);
    sheet->toggleZone(ids[2]);
    QTest::qWait(300);
    EXPECT_TRUE(sheet->grab().save(screenshotFile("subdomains-add-sheet.png")));
    sheet->reject();
    KeychainService::setCachedTokenForTesting(std::nullopt);
}

// A large account on a small rate limit: the rows read so far, the wait, and a zone that failed.
TEST(SubdomainScreenshot, WaitingForTheRateLimit)
{
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "LARKSPAN_SCREENSHOT_DIR not set";
    FakeCloudflareServer fake;
    CloudflareAPIClient::setBaseURL(fake.baseURL());
    // Set before the view exists, so the limit already holds for its first requests. The 120 zones
    // added below are twice the 60 given here.
    fake.setRateLimitPolicy(60, 300);
    KeychainService::setCachedTokenForTesting(QStringLiteral("demo-token"));
    const QString account = fake.addAccount(QStringLiteral("Demo"), QStringLiteral("acc-demo")).id;
    for (auto *zone : fake.addZones(120, account, QStringLiteral("shop")))
        fake.addRecord(zone->id, "CNAME", "www", zone->name, 1, true);

    SubDomainsView view(QStringLiteral("demo-token"), account);
    view.resize(1000, 700);
    view.show();
    // This matches the wording of the progress text: if the screen stops saying "waiting", the
    // wait fails even though the pause itself still works.
    ASSERT_TRUE(waitUntil([&] { return !view.progressText().isEmpty() && view.progressText().contains("waiting"); }));
    QTest::qWait(300);
    EXPECT_TRUE(view.grab().save(screenshotFile("subdomains-waiting.png")));
}

// The add sheet while adding to many zones waits for a nearly spent rate limit.
TEST(SubdomainScreenshot, AddWaitingForTheRateLimit)
{
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "LARKSPAN_SCREENSHOT_DIR not set";
    FakeCloudflareServer fake;
    CloudflareAPIClient::setBaseURL(fake.baseURL());
    KeychainService::setCachedTokenForTesting(QStringLiteral("demo-token"));
    const QString account = fake.addAccount(QStringLiteral("Demo"), QStringLiteral("acc-demo")).id;
    QStringList ids;
    for (auto *zone : fake.addZones(8, account, QStringLiteral("shop")))
        ids << zone->id;

    SubDomainsView view(QStringLiteral("demo-token"), account);
    view.resize(1000, 700);
    view.show();
    // Both loads must be over before the limit is tightened; otherwise the wait in the picture
    // could come from the listing instead of the add.
    ASSERT_TRUE(waitUntil([&] { return !view.viewModel()->isLoading() && !view.viewModel()->isLoadingSubdomains(); }));
    fake.setRateLimitPolicy(1200, 300);
    fake.setRateLimit(122, 100);
    // The answer is dropped. What counts is one round trip after the limit changed, so that the
    // client has met the new figures before save() starts.
    runSync(CloudflareAPIClient(QStringLiteral("demo-token")).getUser());
    view.openAddSheet();
    AddSubdomainView *sheet = view.addSheet();
    ASSERT_TRUE(sheet);
    sheet->nameField()->setText(QStringLiteral("api"));
    for (const QString &id : ids)
        sheet->toggleZone(id);
    sheet->save();
    // The text is there only while the add is held up, so the picture has to be taken in the
    // middle of the operation.
    ASSERT_TRUE(waitUntil([&] { return !sheet->waitingText().isEmpty(); }));
    QTest::qWait(300);
    EXPECT_TRUE(sheet->grab().save(screenshotFile("subdomains-add-waiting.png")));
    KeychainService::setCachedTokenForTesting(std::nullopt);
}
