// Renders the automation screen, the rule editor (schedule and ntfy triggers) and the history screen with
// an expanded run, light and dark, into LARKSPAN_SCREENSHOT_DIR. Run on purpose only:
//   LARKSPAN_SCREENSHOT_DIR=docs/screenshots dbus-run-session -- xvfb-run -a env QT_QPA_PLATFORM=xcb
//       build/<dir>/tests/test_automationscreens
//       --gtest_also_run_disabled_tests --gtest_filter='*AutomationScreenshot*'
#include "networking/CloudflareAPIClient.h"
#include "platform/Defaults.h"
#include "services/AutomationLogService.h"
#include "services/AutomationMonitor.h"
#include "services/AutomationService.h"
#include "services/DNSHistoryService.h"
#include "services/IPMonitoringService.h"
#include "services/KeychainService.h"
#include "services/UserPreferencesService.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakePublicIPServices.h"
#include "support/RunSync.h"
#include "support/ScaledClock.h"
#include "viewmodels/AutomationViewModel.h"
#include "views/automation/AddAutomationRuleView.h"
#include "views/automation/AutomationView.h"
#include "views/components/ModalContainer.h"
#include "views/history/HistoryRowView.h"
#include "views/history/HistoryView.h"
#include "views/sites/ZoneMultiSelectView.h"
#include "support/ScreenshotDir.h"

#include <QDir>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {


// The parameter is the appearance: true renders dark, false light.
class AutomationScreenshot : public ::testing::TestWithParam<bool>
{
};

// Shortens the rule set-up below; the record name can be left out for actions that are not given
// one.
AutomationAction actionOf(AutomationActionType type, const QString &recordName = {})
{
    AutomationAction action = AutomationAction::make(type);
    action.recordName = recordName;
    return action;
}

} // namespace

TEST_P(AutomationScreenshot, DISABLED_Capture)
{
    // Skips before anything is touched, so a run without the folder leaves the shared preferences,
    // token and logs alone.
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "LARKSPAN_SCREENSHOT_DIR not set";
    const bool dark = GetParam();
    const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
    // Saved before the first widget is built, so the views are created under the scheme they are
    // captured in.
    UserPreferencesService::shared().saveColorScheme(dark ? ColorSchemePreference::dark : ColorSchemePreference::light);
    QTemporaryDir dir;
    FakeCloudflareServer fake;
    CloudflareAPIClient::setBaseURL(fake.baseURL());
    KeychainService::setCachedTokenForTesting(QStringLiteral("demo-token"));
    const QString home = fake.addZone("larkspan-demo.com").id;
    const QString shop = fake.addZone("shop.larkspan-demo.com").id;
    fake.addZone("status.larkspan-demo.com");
    FakePublicIPServices lookups;
    lookups.setAnswer(1, FakePublicIPServices::Answer::json("203.0.113.42"));
    IPMonitoringService ip(lookups.urls());
    AutomationService service(dir.path());
    // Starts at the real time, in line with the times below, which are set relative to now.
    ScaledClock clock(QDateTime::currentDateTimeUtc(), 1);
    AutomationMonitor monitor(service, clock, AutomationMonitor::Timing{});
    // Both settings are stored before the view is built, so the picture shows polling switched on,
    // at 900 / 60 = 15 minutes.
    Defaults::shared().setValue(AutomationMonitor::pollingEnabledKey, true);
    Defaults::shared().setValue(AutomationMonitor::pollIntervalKey, 900.0);

    AutomationRule homeIP = AutomationRule::make();
    homeIP.name = "Home IP updater";
    homeIP.zoneIds = {home, shop};
    homeIP.zoneNames = {"larkspan-demo.com", "shop.larkspan-demo.com"};
    homeIP.actions = {actionOf(AutomationActionType::updateDNSRecord), actionOf(AutomationActionType::updateDNSRecord, "www"),
                      actionOf(AutomationActionType::sendNtfyNotification)};
    homeIP.rollbackOnFailure = true;
    homeIP.lastIP = "203.0.113.42";
    // Three hours back: 3 * 3600 = 10800 seconds.
    homeIP.lastUpdated = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600);
    service.addRule(homeIP);
    AutomationRule router = AutomationRule::make();
    router.name = "Router push";
    router.triggerType = AutomationTriggerType::ntfy;
    router.ntfyTopic = "my-router-ip";
    // This rule covers all zones and therefore lists no ids; the names are filled in by hand.
    router.updateAllZones = true;
    router.zoneNames = {"larkspan-demo.com", "shop.larkspan-demo.com", "status.larkspan-demo.com"};
    router.actions = {actionOf(AutomationActionType::updateDNSRecord)};
    service.addRule(router);
    AutomationRule nightly = AutomationRule::make();
    nightly.name = "Nightly cache purge";
    nightly.triggerType = AutomationTriggerType::schedule;
    nightly.scheduleWeekdays = {AutomationWeekday::monday, AutomationWeekday::friday};
    nightly.scheduleHour = 3;
    nightly.scheduleMinute = 30;
    nightly.zoneIds = {shop};
    nightly.zoneNames = {"shop.larkspan-demo.com"};
    // A disabled rule among enabled ones puts both states of the switch in one picture. The rule
    // is used again below to fill the schedule editor.
    nightly.isEnabled = false;
    nightly.actions = {actionOf(AutomationActionType::purgeCache), actionOf(AutomationActionType::sendWebhook)};
    service.addRule(nightly);

    auto viewModel = std::make_shared<AutomationViewModel>(service, monitor, ip);
    AutomationView view(viewModel);
    view.resize(1000, 720);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The address and the three zones arrive from the fakes after the window is up; a capture
    // before that would show a half-filled screen.
    ASSERT_TRUE(waitUntil([&] { return viewModel->currentPublicIP() && viewModel->allZones().size() == 3; }));
    // Leaves time for the last repaint, since the data being there does not mean it has been
    // drawn.
    QTest::qWait(200);
    ASSERT_TRUE(view.grab().save(screenshotFile("automation" + suffix)));

    // The editor for the schedule rule and a new ntfy rule.
    auto grabSheet = [&](AddAutomationRuleView &sheet, const QString &name, int scrollTo) {
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        QTest::qWait(150);
        // Scrolling waits for the shown and laid-out sheet, because the bar limits a value to its
        // range and that range depends on the layout.
        sheet.container()->scrollArea()->verticalScrollBar()->setValue(scrollTo);
        QTest::qWait(150);
        ASSERT_TRUE(sheet.grab().save(screenshotFile(name + suffix)));
    };
    {
        AddAutomationRuleView sheet(viewModel->allZones(), false, "203.0.113.42", nightly, [](const AutomationRule &) {}, [] {});
        grabSheet(sheet, "automation-editor-schedule", 120);
    }
    {
        AddAutomationRuleView sheet(viewModel->allZones(), false, "203.0.113.42", std::nullopt, [](const AutomationRule &) {}, [] {});
        // Picks the trigger by the end of its button text, so a change to that label has to be
        // followed here.
        for (QToolButton *b : sheet.findChildren<QToolButton *>())
            if (b->text().endsWith(" Message"))
                b->click();
        sheet.zoneSelector()->toggle("larkspan-demo.com");
        grabSheet(sheet, "automation-editor-ntfy", 120);
    }

    // The history with one run opened.
    DNSHistoryService::shared().clearHistory();
    AutomationLog run;
    run.id = "RUN-1";
    run.timestamp = QDateTime::currentDateTimeUtc().addSecs(-600);
    run.zoneName = "2 zones";
    run.recordName = homeIP.actionsSummary();
    run.oldIP = "198.51.100.7";
    run.newIP = "203.0.113.42";
    // The run counts as failed because one of its three results failed, while the results before
    // and after it succeeded. The opened row thus shows both outcomes.
    run.success = false;
    run.triggerSource = "Public IP poll";
    run.ruleName = homeIP.name;
    run.actionResults = QList<AutomationActionResult>{
        AutomationActionResult::succeeded(AutomationActionType::updateDNSRecord, "A larkspan-demo.com → 203.0.113.42", home,
                                          "larkspan-demo.com"),
        AutomationActionResult::failed(AutomationActionType::updateDNSRecord, "A www.shop.larkspan-demo.com",
                                       "No A record named www.shop.larkspan-demo.com", shop, "shop.larkspan-demo.com"),
        AutomationActionResult::succeeded(AutomationActionType::sendNtfyNotification, "Published to my-alerts"),
    };
    // A plain run without action results or an old address, to show a simple row beside the
    // detailed one.
    AutomationLog older;
    older.id = "RUN-0";
    older.timestamp = QDateTime::currentDateTimeUtc().addDays(-1);
    older.zoneName = "shop.larkspan-demo.com";
    older.recordName = "Update DNS record";
    older.newIP = "198.51.100.7";
    older.success = true;
    AutomationLogService::shared().setLogsForTesting({older, run});
    HistoryView history;
    history.resize(900, 600);
    history.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
    // Finds the run by its id instead of a fixed row, so the capture does not depend on how the
    // list is sorted.
    for (int row = 0; row < history.listModel()->rowCount(); ++row) {
        const auto index = history.listModel()->index(row);
        if (index.data(HistoryRowView::LogRole).value<AutomationLog>().id == "RUN-1")
            history.listModel()->setData(index, true, HistoryRowView::ExpandedRole);
    }
    QTest::qWait(200);
    ASSERT_TRUE(history.grab().save(screenshotFile("history-automation-run" + suffix)));
    // The log service and the token are shared by the process, so they are cleared for the next
    // appearance and for other tests.
    AutomationLogService::shared().setLogsForTesting({});
    KeychainService::setCachedTokenForTesting(std::nullopt);
}

// Runs the capture twice, light and then dark. The file suffix follows the same parameter, so the
// second run does not overwrite the pictures of the first.
INSTANTIATE_TEST_SUITE_P(Appearance, AutomationScreenshot, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? std::string("Dark") : std::string("Light"); });
