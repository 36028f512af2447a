/*
 * Drives the Automation screen from sign-in to rule deletion, with a fake Cloudflare server
 * holding the zones and fake lookup services answering the public address. Both tests point the
 * shared IPMonitoringService at the fake lookups before launch and hand back the earlier URLs at
 * the end. Results are read from three sides: the text on screen, the rules AutomationService
 * loads, and the records left on the fake server. The app answers in its own time, so a wait comes
 * before the checks that depend on it.
 */
#include "journeys/Journey.h"

#include "services/AutomationLogService.h"
#include "services/AutomationMonitor.h"
#include "services/AutomationService.h"
#include "services/IPMonitoringService.h"
#include "support/FakePublicIPServices.h"
#include "views/history/HistoryRowView.h"
#include "views/sites/ZoneMultiSelectView.h"

#include <QAction>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QToolButton>

namespace {

// Reads only the zone's first record, which is enough here because no zone is given more than one.
// A zone without records yields an empty string, so the function can be polled inside a wait and
// can also show that nothing was created.
QString content(FakeCloudflareServer &fake, const QString &zoneId)
{
    const auto records = fake.records(zoneId);
    return records.isEmpty() ? QString() : records.first().content;
}

} // namespace

// Automation: add a public-IP rule that points the apex A records of two zones at this machine's
// address, switch polling on, let the address change, see the run in History, then disable, duplicate
// and delete the rule.
TEST_F(Journey, AutomationRuleFollowsThePublicIP)
{
    FakePublicIPServices lookups;
    lookups.setAnswer(1, FakePublicIPServices::Answer::json(QStringLiteral("203.0.113.10")));
    // Kept before the list is replaced, because the service is shared and would carry the fake
    // URLs into whatever runs next in this process.
    const QStringList shippedLookups = IPMonitoringService::shared().ipCheckURLs();
    IPMonitoringService::shared().setLookupURLs(lookups.urls());

    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    const QString alpha = fake.addZone(QStringLiteral("alpha.com"), account).id;
    const QString beta = fake.addZone(QStringLiteral("beta.com"), account).id;
    fake.addZone(QStringLiteral("gamma.com"), account);
    fake.addRecord(alpha, QStringLiteral("A"), QStringLiteral("@"), QStringLiteral("198.51.100.1"));
    fake.addRecord(beta, QStringLiteral("A"), QStringLiteral("@"), QStringLiteral("198.51.100.1"));

    launch();
    openSection(QStringLiteral("Automation"));
    waitForText(QStringLiteral("No automation rules"));
    waitForText(QStringLiteral("203.0.113.10"));

    // A rule for two of the three zones.
    clickButton(QStringLiteral("Add Rule"));
    waitForDialog(QStringLiteral("Add Automation Rule"));
    typeInto(QStringLiteral("ruleNameField"), QStringLiteral("Home"));
    auto *selector = waitFor<ZoneMultiSelectView>(QStringLiteral("ruleZoneSelector"));
    auto *zoneList = selector->findChild<QListView *>();
    clickRow(zoneList, QStringLiteral("alpha.com"));
    clickRow(zoneList, QStringLiteral("beta.com"));
    clickButton(QStringLiteral("Add Rule")); // the sheet's, which is in front
    waitUntil([&] { return shownDialog(QStringLiteral("Add Automation Rule")) == nullptr; }, QStringLiteral("the sheet to close"));
    waitForText(QStringLiteral("Automation rule added successfully"));
    waitForText(QStringLiteral("alpha.com, beta.com"));
    waitForText(QStringLiteral("1 action: Update DNS Record"));
    // Asserted rather than expected, since first() on the next line needs a list that is not
    // empty.
    ASSERT_EQ(AutomationService::shared().loadRules().size(), 1);
    const AutomationRule stored = AutomationService::shared().loadRules().first();
    // List equality includes order, so the ids must be stored as alpha, then beta, the order in
    // which the rows were clicked.
    EXPECT_EQ(stored.zoneIds, (QStringList{alpha, beta}));
    EXPECT_EQ(stored.triggerType, AutomationTriggerType::publicIPChange);

    // Polling on: the first check points both records at this address.
    click(waitFor(QStringLiteral("autoMonitorSwitch")));
    // Both zones sit in one condition, so a run that reaches only one of them keeps waiting and
    // fails under this description.
    waitUntil([&] { return content(fake, alpha) == QStringLiteral("203.0.113.10") && content(fake, beta) == QStringLiteral("203.0.113.10"); },
              QStringLiteral("the records to follow the address"));
    settle();

    // The address changes; a new interval restarts polling, which checks at once.
    lookups.setAnswer(1, FakePublicIPServices::Answer::json(QStringLiteral("203.0.113.20")));
    auto *intervals = waitFor<QToolButton>(QStringLiteral("pollIntervalMenu"));
    QAction *oneMinute = nullptr;
    // The action is found by its visible text and triggered without opening the menu. If no text
    // matches, the pointer stays null and the assertion stops the test before it is used.
    for (QAction *action : intervals->menu()->actions())
        if (action->text() == QStringLiteral("1 minute"))
            oneMinute = action;
    ASSERT_TRUE(oneMinute);
    oneMinute->trigger();
    waitForText(QStringLiteral("Checks every 1 minute"));
    waitUntil([&] { return content(fake, alpha) == QStringLiteral("203.0.113.20") && content(fake, beta) == QStringLiteral("203.0.113.20"); },
              QStringLiteral("the records to follow the new address"));
    waitForText(QStringLiteral("203.0.113.20"));
    settle();
    // gamma.com was not picked for the rule and began without records, so an empty string shows
    // that neither run created one there.
    EXPECT_EQ(content(fake, fake.zoneByName(QStringLiteral("gamma.com"))->id), QString());

    // Both runs are in History; the latest one opens to list its results.
    openSection(QStringLiteral("History"));
    auto *history = waitFor<QListView>(QStringLiteral("historyList"));
    // The history model mixes DNS changes with automation runs, so only rows whose IsDNSRole is
    // false count. Two runs among four DNS rows would give 2, not 6.
    waitUntil([&] {
        int runs = 0;
        for (int r = 0; r < history->model()->rowCount(); ++r)
            runs += history->model()->index(r, 0).data(HistoryRowView::IsDNSRole).toBool() ? 0 : 1;
        return runs == 2;
    }, QStringLiteral("two automation runs in the history"));
    // Both runs may carry the same second; the later one is the one with the new address.
    const QModelIndex latestRun = [&] {
        for (int r = 0; r < history->model()->rowCount(); ++r) {
            const QModelIndex index = history->model()->index(r, 0);
            // The DNS test comes first, so LogRole is read as an AutomationLog only on rows that
            // are runs. If no run carries the new address, the lambda returns an invalid index,
            // which the assertion below catches.
            if (!index.data(HistoryRowView::IsDNSRole).toBool()
                && index.data(HistoryRowView::LogRole).value<AutomationLog>().newIP == QStringLiteral("203.0.113.20"))
                return index;
        }
        return QModelIndex();
    }();
    ASSERT_TRUE(latestRun.isValid());
    const auto log = latestRun.data(HistoryRowView::LogRole).value<AutomationLog>();
    EXPECT_TRUE(log.success);
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // list itself.
    click(history->viewport(), history->visualRect(latestRun).center());
    waitUntil([&] { return latestRun.data(HistoryRowView::ExpandedRole).toBool(); }, QStringLiteral("the run to expand"));

    // Disable, duplicate, delete.
    openSection(QStringLiteral("Automation"));
    waitForText(QStringLiteral("alpha.com, beta.com"));
    click(waitFor(QStringLiteral("ruleEnabledSwitch")));
    waitUntil([&] { return !AutomationService::shared().loadRules().first().isEnabled; }, QStringLiteral("the rule to be disabled"));
    // Switching the rule off must change its enabled state only; the address recorded by the last
    // run stays.
    EXPECT_EQ(AutomationService::shared().loadRules().first().lastIP, QStringLiteral("203.0.113.20"));

    clickButton(QStringLiteral("Duplicate rule"));
    waitForText(QStringLiteral("Rule duplicated. The copy starts disabled."));
    waitForText(QStringLiteral("Home (Copy)"));
    ASSERT_EQ(AutomationService::shared().loadRules().size(), 2);
    // The copy is expected at the end of the list, which leaves "Home" as the first card for the
    // deletion below.
    EXPECT_EQ(AutomationService::shared().loadRules().last().name, QStringLiteral("Home (Copy)"));
    EXPECT_FALSE(AutomationService::shared().loadRules().last().isEnabled);

    clickButton(QStringLiteral("Delete rule")); // the first card's
    waitForDialog(QStringLiteral("Delete Automation Rule"));
    waitForText(QStringLiteral("Are you sure you want to delete the automation rule \"Home\" for alpha.com, beta.com? This action cannot be undone."));
    answerDialog(QStringLiteral("Delete Automation Rule"), QStringLiteral("Delete"));
    waitForText(QStringLiteral("Automation rule deleted successfully"));
    waitUntil([&] { return AutomationService::shared().loadRules().size() == 1; }, QStringLiteral("one rule left"));
    // The count alone would not tell which rule went; the name shows that the copy survived and
    // the original was deleted.
    EXPECT_EQ(AutomationService::shared().loadRules().first().name, QStringLiteral("Home (Copy)"));

    // Covers the whole journey, including the writes made by the polling runs: each request must
    // carry the signed-in token.
    for (const Request &request : fake.requests())
        EXPECT_EQ(bearer(request), token);

    // Polling stops before the URLs are restored, so no later check of this monitor goes out to
    // the shipped lookup services.
    AutomationMonitor::shared().stopPolling();
    IPMonitoringService::shared().setLookupURLs(shippedLookups);
}

// The lookup answers a private address: the screen says it is not a public one and never shows it as the
// current address; a refresh that brings a public address shows it.
TEST_F(Journey, AutomationSaysWhenTheLookupAnswerIsNotAPublicAddress)
{
    FakePublicIPServices lookups;
    lookups.setAnswer(1, FakePublicIPServices::Answer::json(QStringLiteral("10.0.0.5")));
    const QStringList shippedLookups = IPMonitoringService::shared().ipCheckURLs();
    IPMonitoringService::shared().setLookupURLs(lookups.urls());
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme"));

    launch();
    openSection(QStringLiteral("Automation"));
    waitForText(QStringLiteral("Not a public address"));
    auto *address = waitFor(QStringLiteral("publicIPLabel"));
    EXPECT_EQ(address->accessibleDescription(),
              QStringLiteral("The public IP lookup answered 10.0.0.5, which is not a public address, so automation "
                             "runs will not use it."));
    // Checked without a wait because the note awaited above shows that the answer has already been
    // handled. The address may appear in the accessible description, but not in the screen's text.
    EXPECT_FALSE(screenText().contains(QStringLiteral("10.0.0.5")));

    lookups.setAnswer(1, FakePublicIPServices::Answer::json(QStringLiteral("203.0.113.10")));
    clickButton(QStringLiteral("Refresh IP"));
    waitForText(QStringLiteral("203.0.113.10"));
    EXPECT_FALSE(isTextShown(QStringLiteral("Not a public address")));
    // Uses the label found before the refresh, so the screen has to update that widget in place
    // and clear its description, not build a new one.
    EXPECT_TRUE(address->accessibleDescription().isEmpty());

    IPMonitoringService::shared().setLookupURLs(shippedLookups);
}
