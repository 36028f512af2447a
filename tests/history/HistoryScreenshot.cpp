// Renders the history screen with sample entries into LARKSPAN_SCREENSHOT_DIR/history.png.
// Run on purpose only:
//   LARKSPAN_SCREENSHOT_DIR=docs/screenshots dbus-run-session -- xvfb-run -a env QT_QPA_PLATFORM=xcb build/<dir>/tests/test_history
//       --gtest_also_run_disabled_tests --gtest_filter='*HistoryScreenshot*'
#include "platform/Defaults.h"
#include "services/AutomationLogService.h"
#include "services/DNSHistoryService.h"
#include "views/history/HistoryRowView.h"
#include "views/history/HistoryView.h"
#include "support/ScreenshotDir.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

// Fills the shared history with sample entries from oldest to newest, shows them in a real window,
// expands two rows and saves a grab of it. The entries go through the same service the view reads,
// so they are recorded before the view is built, and the store is emptied before and after.
TEST(HistoryScreenshot, DISABLED_Capture)
{
    // Checked before the store is touched, so a skipped run leaves the saved history as it was.
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "LARKSPAN_SCREENSHOT_DIR not set";
    // Removing the key empties only the saved copy; the reload makes the already living service
    // take that up.
    Defaults::shared().remove(DNSHistoryService::key);
    auto &history = DNSHistoryService::shared();
    history.reload();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto add = [&](DNSHistoryEntry e) { history.record(e); };

    DNSHistoryEntry legacy = DNSHistoryEntry::make("example.com", "z1", DNSHistoryAction::edited, "TXT",
                                                   "example.com", now.addDays(-3));
    legacy.oldValue = "v=spf1 include:_spf.example.net ~all";
    legacy.newValue = "v=spf1 include:_spf.example.net include:mail.example.org -all";
    add(legacy);
    // Made once, outside the loop, because sharing this id is what ties the three edits into one
    // batch.
    const QString batch = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QStringList hosts = {"app", "api", "cdn"};
    for (int i = 0; i < hosts.size(); ++i) {
        // The times rise by a second each: app at 7200 seconds ago, api at 7199, cdn at 7198,
        // which makes cdn the newest of the batch.
        DNSHistoryEntry e = DNSHistoryEntry::make("example.com", "z1", DNSHistoryAction::edited, "A",
                                                  hosts[i] + ".example.com", now.addSecs(-7200 + i));
        e.recordId = QString("rec-%1").arg(i);
        e.oldValue = "192.0.2.10";
        e.newValue = "198.51.100.20";
        e.oldTTL = 300;
        e.newTTL = 300;
        e.batchId = batch;
        add(e);
    }
    DNSHistoryEntry deleted = DNSHistoryEntry::make("shop.example.org", "z2", DNSHistoryAction::deleted, "MX",
                                                    "shop.example.org", now.addSecs(-1500));
    deleted.oldValue = "mx1.mail.example.net";
    deleted.oldTTL = 3600;
    deleted.priority = 10;
    add(deleted);
    DNSHistoryEntry added = DNSHistoryEntry::make("example.com", "z1", DNSHistoryAction::added, "CNAME",
                                                  "docs.example.com", now.addSecs(-240));
    added.recordId = "rec-new";
    added.newValue = "example.pages.dev";
    added.newProxied = true;
    add(added);
    // Has no record id, as an add whose answer was lost never learned it; `sent` holds what was
    // asked for.
    DNSHistoryEntry unconfirmed = DNSHistoryEntry::make("example.com", "z1", DNSHistoryAction::added, "A",
                                                        "mail.example.com", now.addSecs(-60));
    unconfirmed.newValue = "192.0.2.25";
    unconfirmed.unconfirmed = true;
    unconfirmed.sent = QJsonObject{{"type", "A"}, {"name", "mail"}, {"content", "192.0.2.25"}};
    add(unconfirmed);
    // An empty log list keeps automation entries from earlier runs out of the picture.
    AutomationLogService::shared().setLogsForTesting({});

    HistoryView view;
    view.resize(900, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Open the newest batch entry so the detail part and the batch button show.
    for (int row = 0; row < view.listModel()->rowCount(); ++row) {
        const auto index = view.listModel()->index(row);
        const QString name = index.data(Qt::DisplayRole).toString();
        if (name == "cdn.example.com" || name == "mail.example.com")
            view.listModel()->setData(index, true, HistoryRowView::ExpandedRole);
    }
    // Keeps the event loop running so the expanded rows are laid out and painted before the grab.
    QTest::qWait(300);
    const QString out = screenshotFile(QStringLiteral("history.png"));
    ASSERT_TRUE(view.grab().save(out));
    history.clearHistory();
}
