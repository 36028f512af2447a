// Renders the bulk DNS sheets and the import sheet with results into LARKSPAN_SCREENSHOT_DIR.
// Run on purpose: test_bulk --gtest_also_run_disabled_tests --gtest_filter='BulkScreenshot.*'
#include <gtest/gtest.h>

#include "networking/CloudflareAPIClient.h"
#include "services/KeychainService.h"
#include "support/FakeCloudflareServer.h"
#include "support/FileSizeLimit.h"
#include "support/RunSync.h"
#include "viewmodels/ZoneSelectionModel.h"
#include "views/bulk/BulkDNSDeleteView.h"
#include "views/bulk/BulkDeleteConfirmationView.h"
#include "views/bulk/BulkDNSUpdateRecordsView.h"
#include "views/bulk/BulkDNSUpdateView.h"
#include "views/bulk/ExportZonesView.h"
#include "views/bulk/ImportZonesView.h"
#include "support/ScreenshotDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

// `count` zones named shop… with `records` records each, the client pointed at them with a token.
std::pair<QList<Zone>, QStringList> shopZones(FakeCloudflareServer &server, int count, int records)
{
    // Both calls are static, so they change state the whole process shares and not something tied
    // to `server`. The two tests that use this helper therefore set the token back to nullopt at
    // their end.
    CloudflareAPIClient::setBaseURL(server.baseURL());
    KeychainService::setCachedTokenForTesting(QStringLiteral("demo-token"));
    QList<Zone> zones;
    QStringList ids;
    for (auto *zone : server.addZones(count, {}, QStringLiteral("shop"))) {
        // With 0 the generator is not called at all: the rate limit test asks for 1200 zones and
        // no records, the failed save for 3 zones with 60 each.
        if (records > 0)
            server.addGeneratedRecords(zone->id, records);
        zones << Zone{zone->id, zone->name, zone->status};
        ids << zone->id;
    }
    return {zones, ids};
}


// Shows a sheet, lets it settle and saves a picture of it. It is a template because the sheets
// passed in are of different classes; it needs only their show() and grab(). A sheet that is shown
// already, as the import sheet is, can be passed too.
template <typename Sheet>
void capture(Sheet &sheet, const QString &name)
{
    sheet.show();
    // The condition never holds, so this is a plain pause of 200 ms in which the layout can finish
    // before grab() takes the picture.
    waitUntil([] { return false; }, 200ms);
    EXPECT_TRUE(sheet.grab().save(screenshotFile(name)));
}

} // namespace

TEST(BulkScreenshot, DISABLED_Capture)
{
    // GTEST_SKIP returns from the test, so without a folder no server is started and the shared
    // URL and token stay untouched.
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "LARKSPAN_SCREENSHOT_DIR not set";
    FakeCloudflareServer server;
    CloudflareAPIClient::setBaseURL(server.baseURL());
    KeychainService::setCachedTokenForTesting(QStringLiteral("demo-token"));
    QList<Zone> zones;
    QStringList ids;
    for (const char *name : {"example.com", "example.org", "shop.example.net"}) {
        const auto &zone = server.addZone(name);
        zones << Zone{zone.id, zone.name, zone.status};
        ids << zone.id;
    }

    // This sheet and the two after it are only filled in. None of their runs is started, so the
    // pictures show the forms as they stand before the button is pressed.
    BulkDNSUpdateView add(ids, zones, {});
    add.setFormValues({"www", "CNAME", "@", "300", true, "", "Points at the apex"});
    capture(add, "bulk-add-dns.png");

    BulkDNSUpdateRecordsView update(ids, zones, {});
    // The search fields pick the records to change, here A records named api; the form below holds
    // the new values, an MX with priority 10. The two sets are independent of each other.
    update.setSearchName("api");
    update.setSearchType("A");
    update.setFormValues({"", "MX", "mail.@", "3600", false, "10", ""});
    capture(update, "bulk-update-dns.png");

    BulkDNSDeleteView remove(ids, zones, {});
    remove.setRecordName("staging");
    remove.setRecordType("TXT");
    capture(remove, "bulk-delete-dns.png");

    // An import in which one zone exists already and one record is refused.
    server.addZone("taken.example");
    ZoneExportData data;
    data.exportDate = QDateTime::currentDateTimeUtc();
    ExportedZone fresh;
    fresh.id = "a";
    fresh.name = "imported.example";
    fresh.status = "active";
    fresh.type = "full";
    fresh.dnsRecords = {{"imported.example", "A", "192.0.2.1", 1, true, std::nullopt, std::nullopt, std::nullopt},
                        {"www.imported.example", "CNAME", "imported.example", 1, true, std::nullopt, std::nullopt, std::nullopt},
                        {"bad.imported.example", "A", "not-an-address", 1, false, std::nullopt, std::nullopt, std::nullopt}};
    // The copy keeps the id, status and type of `fresh`. Its name is changed to the zone added to
    // the server above, and its records are emptied so that those of imported.example do not come
    // along.
    ExportedZone taken = fresh;
    taken.name = "taken.example";
    taken.dnsRecords = {};
    data.zones = {fresh, taken};
    // The folder is deleted with this object, so it has to live until the import has read the
    // file.
    QTemporaryDir dir;
    const QString path = dir.filePath("cloudflare-zones-export-1-5-26.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data.toFileBytes());
    // Closing writes out what QFile still buffers; the sheet opens the same path by itself later.
    file.close();

    ImportZonesView import(std::nullopt, {});
    import.viewModel()->setPauseBeforeRecords(0ms);
    import.setSelectedFile(path);
    import.show();
    import.importZones();
    // Unlike the forms above, this picture needs a finished run: the results exist only once
    // importResult() has a value.
    ASSERT_TRUE(waitUntil([&] { return import.viewModel()->importResult().has_value(); }));
    capture(import, "import-zones-results.png");

    KeychainService::setCachedTokenForTesting(std::nullopt);
}

// The export sheet and a bulk sheet waiting for a nearly spent rate limit, into LARKSPAN_SCREENSHOT_DIR
// (run under Xvfb for real fonts); otherwise skipped.
TEST(BulkScreenshot, WaitingForTheRateLimit)
{
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "LARKSPAN_SCREENSHOT_DIR not set";
    FakeCloudflareServer server;
    const auto shop = shopZones(server, 1200, 0);
    // These are references into `shop`, which therefore has to stay in scope as long as the sheets
    // use them.
    const QList<Zone> &zones = shop.first;
    const QStringList &ids = shop.second;
    server.setRateLimitPolicy(1200, 300);
    server.setRateLimit(130, 100);
    // The answer itself is dropped. The request is made so that the client has heard from the
    // server once after the limit was set and before a sheet starts its run.
    runSync(CloudflareAPIClient(QStringLiteral("demo-token")).getUser());

    ExportZonesView exportSheet(QSet<QString>(ids.begin(), ids.end()), zones, std::nullopt, {});
    // The chooser ignores its callback, so no file dialog can open over the picture and nothing is
    // written.
    exportSheet.setSaveLocationChooser([](QWidget *, const QString &, std::function<void(std::optional<QString>)>) {});
    exportSheet.show();
    exportSheet.exportToFile();
    ASSERT_TRUE(waitUntil([&] { return exportSheet.progressText().contains(QStringLiteral("waiting")); }));
    waitUntil([] { return false; }, 300ms);
    EXPECT_TRUE(exportSheet.grab().save(screenshotFile("export-waiting.png")));
    exportSheet.close();

    // The first 40 zones go to this sheet and the next 40 to the add sheet below. Nothing waits
    // for this run to end, so the separate slices keep the two runs off each other's zones.
    BulkDNSDeleteView remove(ids.mid(0, 40), zones, {});
    remove.setRecordName("staging");
    remove.setRecordType("TXT");
    remove.show();
    remove.deleteDNSRecords();
    ASSERT_TRUE(waitUntil([&] { return !remove.waitingText().isEmpty(); }));
    waitUntil([] { return false; }, 300ms);
    EXPECT_TRUE(remove.grab().save(screenshotFile("bulk-delete-waiting.png")));

    // The tallest form: the text under it is brought into view.
    BulkDNSUpdateView add(ids.mid(40, 40), zones, {});
    add.setFormValues({"www", "CNAME", "@", "300", true, "", "Points at the apex"});
    add.show();
    add.createDNSRecords();
    ASSERT_TRUE(waitUntil([&] { return !add.waitingText().isEmpty(); }));
    waitUntil([] { return false; }, 300ms);
    EXPECT_TRUE(add.grab().save(screenshotFile("bulk-add-waiting.png")));

    // The typed zone deletion names the zones it deletes, in a list that scrolls when they are many.
    QStringList names;
    for (const Zone &zone : zones.mid(0, 8))
        names << zone.name;
    // The text to type is derived from the same eight names the list shows, so the count in it
    // agrees with the list.
    BulkDeleteConfirmationView confirm(names, ZoneSelectionModel::requiredConfirmationText(int(names.size())), {}, {});
    confirm.show();
    waitUntil([] { return false; }, 300ms);
    EXPECT_TRUE(confirm.grab().save(screenshotFile("bulk-zone-delete-confirmation.png")));
    KeychainService::setCachedTokenForTesting(std::nullopt);
}

// The export sheet after a save that did not fit on the disk, into LARKSPAN_SCREENSHOT_DIR (run under Xvfb
// for real fonts); otherwise skipped.
TEST(BulkScreenshot, ExportThatCouldNotBeSaved)
{
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "LARKSPAN_SCREENSHOT_DIR not set";
    FakeCloudflareServer server;
    // Three zones of 60 records make 180 records. Under the 4096 byte limit set below that leaves
    // about 22 bytes a record, too little for the export to fit.
    const auto shop = shopZones(server, 3, 60);
    const QList<Zone> &zones = shop.first;
    const QStringList &ids = shop.second;
    QTemporaryDir target;
    ExportZonesView sheet(QSet<QString>(ids.begin(), ids.end()), zones, std::nullopt, {});
    sheet.setSaveLocationChooser([&](QWidget *, const QString &, std::function<void(std::optional<QString>)> done) {
        // The limit lasts until the lambda returns, so the save has to happen inside done(). The
        // screenshot, written later, is no longer held to it.
        FileSizeLimit limit(4096);
        done(target.filePath(QStringLiteral("zones.json")));
    });
    sheet.show();
    sheet.exportToFile();
    ASSERT_TRUE(waitUntil([&] { return !sheet.errorLine().isEmpty(); }));
    waitUntil([] { return false; }, 300ms);
    EXPECT_TRUE(sheet.grab().save(screenshotFile("export-save-failed.png")));
    KeychainService::setCachedTokenForTesting(std::nullopt);
}
