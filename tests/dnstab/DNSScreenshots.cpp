// Renders the DNS tab (list and grid) and the add and edit sheets against the fake API into LARKSPAN_SCREENSHOT_DIR.
// Run on purpose only:
//   LARKSPAN_SCREENSHOT_DIR=docs/screenshots dbus-run-session -- xvfb-run -a env QT_QPA_PLATFORM=xcb build/<dir>/tests/test_dnstab
//       --gtest_also_run_disabled_tests --gtest_filter='*DNSScreenshot*'
#include "networking/CloudflareAPIClient.h"
#include "services/KeychainService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "views/zone/DNSAddView.h"
#include "views/zone/DNSEditView.h"
#include "views/zone/DNSRecordsModel.h"
#include "views/zone/DNSView.h"
#include "support/ScreenshotDir.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

// GoogleTest leaves out names that begin with DISABLED_ unless it is told to run them, so a normal
// run writes no pictures. The test fills a zone with records of many types, then drives one view
// from the list to the grid, the add sheet and the edit sheet, and saves a picture at each stop.
TEST(DNSScreenshot, DISABLED_Capture)
{
    // Comes before any shared state is touched, so a skipped run has neither a base URL nor a
    // token to put back.
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "LARKSPAN_SCREENSHOT_DIR not set";
    FakeCloudflareServer fake;
    CloudflareAPIClient::setBaseURL(fake.baseURL());
    KeychainService::setCachedTokenForTesting(QStringLiteral("demo-token"));
    const auto &z = fake.addZone("larkspan-demo.com");
    const QString id = z.id;
    // The arguments after the content are the TTL, where 1 is automatic, then the proxied flag
    // and, for MX, the priority.
    fake.addRecord(id, "A", "@", "203.0.113.10", 1, true);
    fake.addRecord(id, "A", "www", "203.0.113.10", 1, true);
    fake.addRecord(id, "AAAA", "www", "2001:db8:85a3::8a2e:370:7334", 1, true);
    fake.addRecord(id, "CNAME", "blog", "larkspan-demo.netlify.example", 3600);
    fake.addRecord(id, "MX", "@", "mail.larkspan-demo.com", 3600, false, 10);
    fake.addRecord(id, "TXT", "@", "v=spf1 include:_spf.mail.example ~all", 300);
    fake.addRecord(id, "TXT", "_dmarc",
                   "v=DMARC1; p=quarantine; rua=mailto:dmarc-reports@larkspan-demo.com; ruf=mailto:forensics@larkspan-demo.com; fo=1",
                   300);
    fake.addRecord(id, "NS", "sub", "ns1.example.net", 86400);
    fake.addRecord(id, "CAA", "@", "0 issue \"letsencrypt.org\"", 3600);

    DNSView view(Zone{id, z.name, z.status});
    view.resize(1000, 760);
    view.show();
    // Waits for records as well as for the end of loading, so that the picture cannot show a list
    // that is still empty.
    ASSERT_TRUE(waitUntil([&] { return !view.viewModel()->isLoading() && !view.viewModel()->dnsRecords().isEmpty(); }));
    // qWait() keeps the event loop running, which layout and painting need; a plain sleep would
    // leave the window as it was.
    QTest::qWait(300);
    // save() returns false when the file cannot be written, so a wrong directory fails the test
    // instead of passing without a picture.
    EXPECT_TRUE(view.grab().save(screenshotFile("dns-tab-list.png")));

    view.setViewMode(DNSView::ViewMode::grid);
    QTest::qWait(300);
    EXPECT_TRUE(view.grab().save(screenshotFile("dns-tab-grid.png")));

    view.showAddSheet();
    DNSAddView *sheet = view.addSheet();
    ASSERT_TRUE(sheet);
    sheet->nameField()->setText(QStringLiteral("api"));
    sheet->setType(QStringLiteral("MX"));
    sheet->contentField()->setText(QStringLiteral("mail.larkspan-demo.com"));
    sheet->ttlField()->setText(QStringLiteral("3600"));
    sheet->priorityField()->setText(QStringLiteral("20"));
    sheet->commentEditor()->setPlainText(QStringLiteral("Backup mail exchanger"));
    QTest::qWait(300);
    EXPECT_TRUE(sheet->grab().save(screenshotFile("dns-add-sheet.png")));
    // Closes the sheet without sending the record, so the edit sheet below opens over the same
    // list.
    sheet->reject();

    // Counted from 0 in the model's own order, so at least five records must be there; nine are
    // added above. Which record is shown depends on that order and not on the order of adding.
    view.editRecord(view.recordsModel()->recordAt(4));
    DNSEditView *editSheet = view.editSheet();
    ASSERT_TRUE(editSheet);
    QTest::qWait(300);
    EXPECT_TRUE(editSheet->grab().save(screenshotFile("dns-edit-sheet.png")));
    editSheet->reject();
    KeychainService::setCachedTokenForTesting(std::nullopt);
}

// The record form with SRV and with CAA chosen, into LARKSPAN_SCREENSHOT_DIR.
TEST(DNSScreenshot, DISABLED_DataRecordForms)
{
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "LARKSPAN_SCREENSHOT_DIR not set";
    FakeCloudflareServer fake;
    CloudflareAPIClient::setBaseURL(fake.baseURL());
    KeychainService::setCachedTokenForTesting(QStringLiteral("demo-token"));
    const auto &z = fake.addZone("larkspan-demo.com");
    DNSView view(Zone{z.id, z.name, z.status});
    view.resize(1000, 760);
    view.show();
    // This zone gets no records, so the wait is for the end of loading alone; waiting for records
    // as well would run into the timeout.
    ASSERT_TRUE(waitUntil([&] { return !view.viewModel()->isLoading(); }));

    // In the SRV rows the readable content has weight, port and target, with the priority in its
    // own field. The "unread" one has the target alone, and the CAA one is empty.
    const struct
    {
        const char *file, *type, *name, *content, *priority;
    } shots[] = {
        {"dns-add-srv.png", "SRV", "_sip._tcp", "5 5060 sip.larkspan-demo.com", "10"},
        {"dns-add-srv-unread.png", "SRV", "_sip._tcp", "sip.larkspan-demo.com", "10"},
        {"dns-add-caa.png", "CAA", "@", "0 issue \"letsencrypt.org\"", ""},
        {"dns-add-caa-unread.png", "CAA", "@", "", ""},
    };
    for (const auto &shot : shots) {
        // Each pass opens a sheet and then asks the view for it again; a pointer kept from the
        // pass before must not be used, as that sheet has been rejected.
        view.showAddSheet();
        DNSAddView *sheet = view.addSheet();
        ASSERT_TRUE(sheet);
        sheet->nameField()->setText(QString::fromUtf8(shot.name));
        sheet->setType(QString::fromUtf8(shot.type));
        sheet->contentField()->setText(QString::fromUtf8(shot.content));
        sheet->priorityField()->setText(QString::fromUtf8(shot.priority));
        QTest::qWait(300);
        EXPECT_TRUE(sheet->grab().save(screenshotFile(QString::fromUtf8(shot.file))));
        sheet->reject();
        // Gives the event loop time to finish closing this sheet before the next pass opens
        // another.
        QTest::qWait(100);
    }
    // The cached token is static and would otherwise still be set for tests that run later in the
    // same process.
    KeychainService::setCachedTokenForTesting(std::nullopt);
}
