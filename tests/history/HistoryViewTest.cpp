// Over 600 lines on purpose: the History screen driven whole against one store, its rows, filters, rollbacks
// and states side by side.
#include "history/HistoryTestPrinters.h"
#include "models/DNSHistoryEntry.h"
#include "networking/CloudflareAPIClient.h"
#include "platform/Defaults.h"
#include "services/AutomationLogService.h"
#include "services/DNSHistoryService.h"
#include "services/KeychainService.h"
#include "services/RollbackService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "support/ScreenshotDir.h"
#include "support/ShownText.h"
#include "views/components/OutcomeListView.h"
#include "views/history/HistoryRowView.h"
#include "views/history/HistoryView.h"

#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// Counts minutes from one fixed UTC instant, 10:00 on 1 March 2024, so at(9) is 10:09 and a larger
// argument means a newer event. No clock is read, so the expected orders and relative times below
// stay the same on each run.
QDateTime at(int minute)
{
    return QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC).addSecs(60 * minute);
}

// The zone id is "zone-1" whatever zone name is passed, so entries made for "shop.test" differ
// from the default ones in name only. No record id is set; a test that needs one to roll back sets
// it on the result.
DNSHistoryEntry dns(const QString &name, DNSHistoryAction action, const QString &type, int minute,
                    const QString &zone = QStringLiteral("example.com"))
{
    return DNSHistoryEntry::make(zone, QStringLiteral("zone-1"), action, type, name, at(minute));
}

// Fills only the fields the merged list sorts, searches and labels by. A rule of std::nullopt
// stands for a run with no rule name, which the search must cope with too.
AutomationLog run(const QString &id, const QString &zone, const QString &record, std::optional<QString> rule, int minute)
{
    AutomationLog log;
    log.id = id;
    log.timestamp = at(minute);
    log.zoneName = zone;
    log.recordName = record;
    log.ruleName = rule;
    return log;
}

// Flattens the merged list into one string per item and keeps its order, so comparing two results
// checks the sorting as well as the filtering. The "run:" prefix keeps a run's id from being taken
// for a record name.
QStringList ids(const QList<UnifiedLogEntry> &items)
{
    QStringList out;
    for (const auto &item : items)
        out << (item.isDNS() ? item.dns().recordName : QStringLiteral("run:") + item.automation().id);
    return out;
}

// Both services are shared by the whole process, so whatever one test stores would show up in the
// next. The saved key is removed before the reload, because a reload made first would read the old
// entries back in.
void resetStores()
{
    Defaults::shared().remove(DNSHistoryService::key);
    DNSHistoryService::shared().reload();
    AutomationLogService::shared().setLogsForTesting({});
}

} // namespace

// Hands plain lists to the merge function, so neither the stores nor a widget take part. The
// expected lists can be checked by hand from the minute given to each entry and run.
TEST(HistoryViewRules, FilterAndSearchTable)
{
    // The minutes are out of step with those of the runs below, so a right result has to
    // interleave the two lists: 9, 8, 6, 6, 3, 2, 1 from newest to oldest.
    const QList<DNSHistoryEntry> entries = {
        dns("api.example.com", DNSHistoryAction::added, "CNAME", 9),
        dns("www.example.com", DNSHistoryAction::edited, "A", 6),
        dns("mail.shop.test", DNSHistoryAction::deleted, "MX", 3, "shop.test"),
        dns("cdn.example.com", DNSHistoryAction::added, "CNAME", 1),
    };
    const QList<AutomationLog> logs = {
        run("r1", "example.com", "home.example.com", QStringLiteral("Home IP"), 2),
        run("r2", "shop.test", "vpn.shop.test", std::nullopt, 6), // same date as the www edit
        run("r3", "other.org", "x.other.org", QStringLiteral("cname sync"), 8),
    };
    using A = DNSHistoryAction;
    using S = HistorySourceFilter;
    struct Case { const char *what; QString search; std::optional<A> action; S source; QStringList expected; };
    // In the "cname" case, api (9) and cdn (1) match by type and r3 (8) by its rule name "cname
    // sync", which gives api, r3, cdn. "SHOP" finds r2 (6) and mail (3) through the zone name, so
    // letter case must not matter in either direction.
    const QList<Case> cases = {
        {"everything, newest first; equal dates: DNS change before run", "", std::nullopt, S::all,
         {"api.example.com", "run:r3", "www.example.com", "run:r2", "mail.shop.test", "run:r1", "cdn.example.com"}},
        {"action filter leaves runs in", "", A::added, S::all, {"api.example.com", "run:r3", "run:r2", "run:r1", "cdn.example.com"}},
        {"DNS changes only", "", A::added, S::dnsChanges, {"api.example.com", "cdn.example.com"}},
        {"runs only ignore the action filter", "", A::deleted, S::automationRuns, {"run:r3", "run:r2", "run:r1"}},
        {"lower-case type matches CNAME and the rule name", "cname", std::nullopt, S::all,
         {"api.example.com", "run:r3", "cdn.example.com"}},
        {"zone name search", "SHOP", std::nullopt, S::all, {"run:r2", "mail.shop.test"}},
        {"record name of a run", "home", std::nullopt, S::all, {"run:r1"}},
        {"nothing matches", "nothing-like-this", std::nullopt, S::all, {}},
    };
    // The case's description is streamed into the failure message, since the line number is the
    // same for all cases.
    for (const Case &c : cases)
        EXPECT_EQ(ids(HistoryView::unifiedEntries(entries, logs, c.search, c.action, c.source)), c.expected) << c.what;
}

// Covers the wording and counting rules that need no widget: how entries group into batches, how a
// result is summed up and split into lines, and what each confirmation says.
TEST(HistoryViewRules, BatchCountsAndTexts)
{
    QList<DNSHistoryEntry> entries = {dns("a", DNSHistoryAction::added, "A", 1), dns("b", DNSHistoryAction::added, "A", 2),
                                      dns("c", DNSHistoryAction::added, "A", 3), dns("d", DNSHistoryAction::added, "A", 4)};
    // Three entries share the batch id and the fourth keeps its default, which makes the expected
    // count 3 rather than 4.
    entries[0].batchId = entries[1].batchId = entries[2].batchId = QStringLiteral("B1");
    const auto counts = HistoryView::batchCounts(entries);
    EXPECT_EQ(counts.value("B1"), 3);
    // Changes made one at a time carry no batch id. If they were counted under the empty string,
    // unrelated changes would look like one batch.
    EXPECT_FALSE(counts.contains(QString()));

    // The cases fill the result by position: rolled back, failed, messages, already reversed, and
    // may or may not have been reversed. So {2, 0, {}, 1} means two rolled back and one that had
    // been reversed before.
    struct Case { RollbackBatchResult result; QString text; QList<OutcomeLine> lines; };
    // Both "a" and "a: b" are known, so the message "a: b: x" could be split at either. The longer
    // name has to win, giving "a: b" and "x" and not "a" and "b: x". The name "c" is left out on
    // purpose, so "c: y: z" falls back to its first ": ".
    const QStringList names = {"www.example.com", "a", "b", "a: b", QString::fromUtf8("ev\u202Elima")};
    const QList<Case> cases = {
        {{2, 1, {"www.example.com: No record ID was captured for this entry."}},
         "Rolled back 2, failed on 1:", {{"www.example.com", "No record ID was captured for this entry."}}},
        {{0, 2, {"a: x", "b: y"}}, "Rolled back 0, failed on 2:", {{"a", "x"}, {"b", "y"}}},
        // A record name holding ": " stays whole; one the run does not know is split at its first ": ".
        {{0, 2, {"a: b: x", "c: y: z"}}, "Rolled back 0, failed on 2:", {{"a: b", "x"}, {"c", "y: z"}}},
        // The names are written out where the lines are drawn (OutcomeListView), kept as they are here.
        {{0, 2, {QString::fromUtf8("ev\u202Elima: x"), "b: y"}}, "Rolled back 0, failed on 2:",
         {{QString::fromUtf8("ev\u202Elima"), "x"}, {"b", "y"}}},
        {{1, 0, {}}, "Rolled back all 1 change.", {}},
        {{0, 0, {}}, "Rolled back all 0 changes.", {}},
        {{12, 0, {}}, "Rolled back all 12 changes.", {}},
        // Entries reversed before the run are counted, not passed off as a rollback of nothing.
        {{0, 0, {}, 3}, "Nothing to roll back: all 3 changes had already been rolled back.", {}},
        {{0, 0, {}, 1}, "Nothing to roll back: all 1 change had already been rolled back.", {}},
        {{2, 0, {}, 1}, "Rolled back 2 changes; 1 had already been rolled back.", {}},
        // What may or may not have been reversed is counted apart from what failed, and named.
        {{1, 0, {"a: lost"}, 0, 1}, "Rolled back 1, may or may not have rolled back 1:", {{"a", "lost"}}},
        {{0, 1, {"a: lost", "b: x"}, 0, 1}, "Rolled back 0, may or may not have rolled back 1, failed on 1:",
         {{"a", "lost"}, {"b", "x"}}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HistoryView::batchResultMessage(c.result), c.text);
        const QList<OutcomeLine> lines = HistoryView::batchResultLines(c.result, names);
        // Has to be an ASSERT: the loop below indexes both lists with the same i, and a shorter
        // one would be read past its end.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.text.toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].name, c.lines[i].name);
            EXPECT_EQ(lines[i].detail, c.lines[i].detail);
        }
    }

    // One change takes the singular, "all 1 record change", while three take the plural checked
    // next.
    EXPECT_EQ(HistoryView::batchConfirmationMessage(1),
              "This will attempt to reverse all 1 record change from this bulk operation. Each reversal is logged as a "
              "new history entry. This cannot be undone automatically.");
    EXPECT_TRUE(HistoryView::batchConfirmationMessage(3).contains("all 3 record changes from"));
    // Each confirmation names the opposite of what the entry did: an added record is deleted, an
    // edited one gets its earlier value back, and a deleted one is created again under a new id.
    EXPECT_EQ(HistoryView::rollbackConfirmationMessage(dns("www", DNSHistoryAction::added, "A", 0)),
              "This will delete the A record \"www\" that this entry added.");
    EXPECT_EQ(HistoryView::rollbackConfirmationMessage(dns("www", DNSHistoryAction::edited, "A", 0)),
              "This will change \"www\" back to its value before this edit.");
    EXPECT_EQ(HistoryView::rollbackConfirmationMessage(dns("www", DNSHistoryAction::deleted, "TXT", 0)),
              "This will recreate the TXT record \"www\" that this entry deleted, with a new record ID (Cloudflare "
              "doesn't restore the original ID).");
    EXPECT_EQ(HistoryRowView::batchButtonTitle(12), "Roll Back All 12 in This Batch");
}

TEST(HistoryViewRules, RelativeTimeTable)
{
    // The reference time is an argument of the function under test, so the expected texts don't
    // depend on when the test runs.
    const QDateTime now = at(0);
    struct Case { qint64 secondsAgo; const char *text; };
    // The largest unit that fits is used: 180 seconds give 3 minutes, and 14 days are told as 2
    // weeks rather than in days. A negative value puts the event after now, so -120 reads "in 2
    // min.".
    const QList<Case> cases = {{5, "5 sec. ago"}, {180, "3 min. ago"}, {7200, "2 hr. ago"}, {86400, "1 day ago"},
                               {3 * 86400, "3 days ago"}, {14 * 86400, "2 wk. ago"}, {-120, "in 2 min."}};
    for (const Case &c : cases)
        EXPECT_EQ(HistoryRowView::relativeText(now.addSecs(-c.secondsAgo), now), QString::fromLatin1(c.text));
}

// Gives each widget test empty stores and leaves them empty afterwards. The views read the shared
// services directly, so leftovers would change row counts and the positions the tests click on.
class HistoryViewWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetStores();
        // A test's first click starts a gesture of its own: the app's gesture guard, once an earlier test
        // installed it, would otherwise keep it from the spot where the test before clicked a row open.
        QTest::lastMouseTimestamp += 10'000;
    }
    void TearDown() override
    {
        resetStores();
        // The cached token is shared by the process as well. Dropping it keeps a test that sets
        // "test-token" from lending it to one that expects none.
        KeychainService::setCachedTokenForTesting(std::nullopt);
    }
};

// Takes one view through its states in turn: empty, filled, no match, filtered, cleared. Each step
// builds on the filters and entries left by the one before, so the order of the blocks matters.
TEST_F(HistoryViewWidgetTest, StatesCountsAndPills)
{
    HistoryView view;
    view.resize(800, 600);
    auto *content = view.findChild<QStackedWidget *>();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->currentWidget()->findChild<QLabel *>("emptyTitle")->text(), "No history yet");
    // Asks isVisibleTo(&view) because the view is never shown in this test, and isVisible() would
    // be false for a button that is meant to appear. It returns false both for a hidden button and
    // for one that doesn't exist.
    auto clearButtonShown = [&] {
        for (auto *b : view.findChildren<QToolButton *>())
            if (b->toolTip() == "Clear all history")
                return b->isVisibleTo(&view);
        return false;
    };
    EXPECT_FALSE(clearButtonShown());

    // The stores are filled after the view was built and nothing tells the view to refresh. The
    // checks below pass only if it follows the changes of both services by itself, without the
    // event loop running in between.
    DNSHistoryService::shared().record(dns("www.example.com", DNSHistoryAction::edited, "A", 1));
    AutomationLogService::shared().setLogsForTesting({run("r1", "example.com", "home.example.com", "Home", 2)});
    EXPECT_EQ(view.totalEventCount(), 2);
    EXPECT_EQ(content->currentWidget(), view.listView());
    EXPECT_EQ(view.listModel()->rowCount(), 2);
    EXPECT_TRUE(clearButtonShown());

    view.setSearchText("zzz");
    EXPECT_EQ(content->currentWidget()->findChild<QLabel *>("noMatchTitle")->text(), "No matching events");
    // The total counts what is stored, not what is listed, so it stays at 2 while the search
    // leaves no rows.
    EXPECT_EQ(view.totalEventCount(), 2);

    // The action filter survives a trip through the runs-only source.
    view.setSearchText(QString());
    view.setFilterAction(DNSHistoryAction::deleted);
    view.setSourceFilter(HistorySourceFilter::automationRuns);
    // The action filter is set to deleted, but runs have no action to compare, so the one run is
    // still listed.
    EXPECT_EQ(view.listModel()->rowCount(), 1);
    view.setSourceFilter(HistorySourceFilter::dnsChanges);
    EXPECT_EQ(view.filterAction(), DNSHistoryAction::deleted);
    // Back among the DNS changes the kept filter applies again. The only stored change is an edit,
    // so nothing matches and the page at index 1 comes up.
    EXPECT_EQ(content->currentWidget(), content->widget(1));

    // Clear All empties both stores.
    view.confirmClear();
    // confirmClear() returns while its dialog is still open, which is what lets the test read the
    // text and press a button.
    ASSERT_NE(view.openDialog(), nullptr);
    // The filters from the last step still hide all rows here, yet the text says 2: Clear All
    // covers what is stored, not what is listed.
    EXPECT_TRUE(view.openDialog()->text().startsWith("This will permanently delete all 2 history entries"));
    for (QAbstractButton *b : view.openDialog()->buttons())
        if (b->text() == "Clear All")
            b->click();
    EXPECT_EQ(view.totalEventCount(), 0);
    // Clearing must take the key out of the settings altogether; an empty list left under it would
    // fail this check.
    EXPECT_FALSE(Defaults::shared().contains(DNSHistoryService::key));
    // With nothing stored, the empty page at index 0 is shown in place of the no-match page,
    // although the filters are still set.
    EXPECT_EQ(content->currentWidget(), content->widget(0));
}

TEST_F(HistoryViewWidgetTest, MissingTokenReportsWithoutSending)
{
    HistoryView view;
    DNSHistoryEntry e = dns("www.example.com", DNSHistoryAction::added, "A", 1);
    // With a record id in place, the missing token is the only thing left to stop this rollback.
    // Without one, the error could be about the id instead.
    e.recordId = "r";
    KeychainService::setCachedTokenForTesting(std::nullopt);
    view.performRollback(e);
    // Read straight after the call with no waiting: a missing token is reported before
    // performRollback() returns, and the view isn't left busy.
    EXPECT_TRUE(view.rollbackResultIsError());
    EXPECT_EQ(view.rollbackResultMessage(), QStringLiteral("Couldn't load your API token."));
    EXPECT_EQ(view.openDialog()->windowTitle(), "Rollback Failed");
    EXPECT_FALSE(view.isRollingBack());
}

// The whole path of one rollback: open the row, press its button, confirm, wait for the answer,
// then check the dialog, the record on the fake server and the two rows that remain.
TEST_F(HistoryViewWidgetTest, RollsBackASingleChangeFromTheRowAgainstTheFake)
{
    FakeCloudflareServer fake;
    CloudflareAPIClient::setBaseURL(fake.baseURL());
    const QString zoneId = fake.addZone("example.com").id;
    const auto &record = fake.addRecord(zoneId, "A", "www.example.com", "192.0.2.2", 300, true);
    DNSHistoryEntry edit = DNSHistoryEntry::make("example.com", zoneId, DNSHistoryAction::edited, "A", "www.example.com");
    edit.recordId = record.id;
    edit.oldValue = "192.0.2.1";
    edit.newValue = "192.0.2.2";
    edit.oldTTL = 300;
    edit.oldProxied = false;
    DNSHistoryService::shared().record(edit);
    KeychainService::setCachedTokenForTesting(QStringLiteral("test-token"));

    HistoryView view;
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QListView *list = view.listView();
    ASSERT_EQ(view.listModel()->rowCount(), 1);

    // Click the row open, then its rollback button.
    const QRect rowRect = list->visualRect(view.listModel()->index(0));
    // visualRect() gives viewport coordinates, so the click goes to the viewport and not to the
    // list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowRect.center());
    QPushButton *rollBack = nullptr;
    // The row's buttons come into being only once the row opens, so the test polls for one that is
    // visible and has the right text. The lambda leaves it in rollBack for the steps below.
    ASSERT_TRUE(waitUntil([&] {
        for (auto *b : list->viewport()->findChildren<QPushButton *>())
            if (b->text() == "Roll Back This Change" && b->isVisible())
                rollBack = b;
        return rollBack != nullptr;
    }));
    rollBack->click();
    ASSERT_NE(view.openDialog(), nullptr);
    EXPECT_EQ(view.openDialog()->windowTitle(), "Roll Back This Change");
    EXPECT_EQ(view.openDialog()->text(), "This will change \"www.example.com\" back to its value before this edit.");
    for (QAbstractButton *b : view.openDialog()->buttons())
        if (b->text() == "Roll Back")
            b->click();
    // Confirming starts the request and returns before its answer is handled, so the busy state
    // can be seen here, before the event loop runs again.
    EXPECT_TRUE(view.isRollingBack());
    EXPECT_FALSE(rollBack->isEnabled()); // busy rows offer no second click

    // The result message is unset until the rollback ends, which makes it the signal to wait for.
    // Success or failure is told apart only afterwards.
    ASSERT_TRUE(waitUntil([&] { return view.rollbackResultMessage().has_value(); }));
    EXPECT_FALSE(view.rollbackResultIsError()) << view.rollbackResultMessage()->toStdString();
    EXPECT_EQ(view.rollbackResultMessage(), QStringLiteral("\"www.example.com\" was rolled back successfully."));
    EXPECT_EQ(view.openDialog()->windowTitle(), "Rollback Complete");
    EXPECT_FALSE(view.isRollingBack());
    // Asks the server and not the view, so a success message over an unchanged record would be
    // caught.
    EXPECT_EQ(fake.record(zoneId, record.id)->content, "192.0.2.1");

    // The new entry is listed first; the reversed one no longer offers its button.
    ASSERT_EQ(view.listModel()->rowCount(), 2);
    const QModelIndex newest = view.listModel()->index(0);
    // The link between the two entries: the reversal carries the id of the change it reverses, and
    // the older row is marked as reversed.
    EXPECT_EQ(newest.data(HistoryRowView::EntryRole).value<DNSHistoryEntry>().reversesEntryId, edit.id);
    EXPECT_EQ(newest.data(HistoryRowView::EntryRole).value<DNSHistoryEntry>().comment, "Rollback of an earlier edit");
    EXPECT_TRUE(view.listModel()->index(1).data(HistoryRowView::ReversedRole).toBool());
    // The original row stays open and now says it was rolled back instead of offering the button.
    QWidget *detail = nullptr;
    // The new entry pushed the original down from row 0 to row 1, so its open detail is looked up
    // at the new index, and the wait allows for it being placed there later.
    ASSERT_TRUE(waitUntil([&] { return (detail = list->indexWidget(view.listModel()->index(1))) != nullptr; }));
    for (auto *b : detail->findChildren<QPushButton *>())
        EXPECT_NE(b->text(), "Roll Back This Change");
    bool saysReversed = false;
    for (auto *label : detail->findChildren<QLabel *>())
        saysReversed = saysReversed || label->text() == "This change has already been rolled back.";
    EXPECT_TRUE(saysReversed);
}

// An unconfirmed change's row says so, shows what was sent, and offers no rollback; once a read of its zone
// settles it as made, the open row offers the rollback like any other.
TEST_F(HistoryViewWidgetTest, AnUnconfirmedRowOffersNoRollbackUntilSettled)
{
    DNSHistoryEntry add = DNSHistoryEntry::make("example.com", "zone-1", DNSHistoryAction::added, "A", "api");
    add.newValue = "192.0.2.10";
    add.comment = "Record added"; // as the DNS tab writes it
    add.unconfirmed = true;
    // What was sent holds the short name "api", while the record read back below is called
    // "api.example.com". Settling has to see the two as the same name within the zone.
    add.sent = QJsonObject{{"type", "A"}, {"name", "api"}, {"content", "192.0.2.10"}};
    add.before = QStringList{};
    DNSHistoryService::shared().record(add);

    HistoryView view;
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QListView *list = view.listView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(view.listModel()->index(0)).center());
    QWidget *detail = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (detail = list->indexWidget(view.listModel()->index(0))) != nullptr; }));
    // Searches the list afresh on each call and holds no pointer to a button, so it still answers
    // correctly when the open row is rebuilt after the entry settles.
    const auto rollBackOffered = [&] {
        for (auto *b : list->viewport()->findChildren<QPushButton *>())
            if (b->text() == "Roll Back This Change" && b->isVisible())
                return true;
        return false;
    };
    const auto labels = [&] {
        QStringList texts;
        for (auto *label : list->viewport()->findChildren<QLabel *>())
            if (label->isVisible())
                texts << label->text();
        return texts;
    };
    // Values sit in read-out text edits and captions in labels, hence a helper for each.
    const auto values = [&] {
        QStringList texts;
        for (auto *edit : list->viewport()->findChildren<QTextEdit *>())
            if (edit->isVisible())
                texts << edit->toPlainText();
        return texts;
    };
    EXPECT_FALSE(rollBackOffered());
    // What is known: what was sent. Not the writer's note, which speaks of it as made.
    EXPECT_TRUE(labels().contains("Sent"));
    // Compares the full list, so what was sent must be the only value shown; the stored comment
    // "Record added" would make it fail.
    EXPECT_EQ(values(), QStringList{"add 192.0.2.10"});
    EXPECT_FALSE(labels().contains("Note"));
    const QString unconfirmed = QStringLiteral("No answer came for this change, so it may or may not have been made. "
                                               "The next read of this zone's records settles it; until then it can't "
                                               "be rolled back.");
    EXPECT_TRUE(labels().contains(unconfirmed)) << labels().join(" | ").toStdString();
    // The zone out of the token's reach: the entry says why it still waits.
    DNSHistoryService::shared().noteZoneUnread("zone-1", DNSHistoryService::outOfReachWhy);
    EXPECT_TRUE(waitUntil([&] {
        return labels().contains(unconfirmed + " This token can't reach the zone, so History can't check this change.");
    })) << labels().join(" | ").toStdString();

    // Agrees with what was sent in type, name and content, so a read that returns it shows that
    // the change was made.
    DNSRecord made;
    made.id = "rec-1";
    made.type = "A";
    made.name = "api.example.com";
    made.content = "192.0.2.10";
    // The start of the read is taken now, after the entry was recorded, so this read can speak for
    // the change.
    DNSHistoryService::shared().settle("zone-1", {made}, DNSHistoryService::ReadStart::now());
    ASSERT_TRUE(waitUntil(rollBackOffered));
    // Once settled, the value is captioned as the result and no longer as something sent, and the
    // writer's note held back before is shown.
    EXPECT_TRUE(labels().contains("After"));
    EXPECT_TRUE(values().contains("Record added"));
}

// A change that a read past the horizon could not settle says so, why and what the zone holds, still shows
// what it sent, and offers no rollback.
TEST_F(HistoryViewWidgetTest, AClosedRowSaysWhyAndOffersNoRollback)
{
    DNSHistoryEntry add = DNSHistoryEntry::make("example.com", "zone-1", DNSHistoryAction::added, "A", "www.example.com");
    add.newValue = "192.0.2.81";
    add.recordId = "unknown"; // even with an id, nothing is offered
    add.closed = true;
    add.sent = QJsonObject{{"type", "A"}, {"name", "www"}, {"content", "192.0.2.81"}};
    // The row puts this reason after its own fixed sentence, and the check below expects the two
    // joined by a single space in one label.
    add.waitingWhy = "A new record of this type and name holds other values than were sent: 192.0.2.82, TTL Auto.";
    DNSHistoryService::shared().record(add);

    HistoryView view;
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QListView *list = view.listView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(view.listModel()->index(0)).center());
    ASSERT_TRUE(waitUntil([&] { return list->indexWidget(view.listModel()->index(0)) != nullptr; }));
    QStringList texts;
    for (auto *label : list->viewport()->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("A read of this zone after the server could act could not settle this change, so it "
                               "can't be rolled back. A new record of this type and name holds other values than "
                               "were sent: 192.0.2.82, TTL Auto."))
        << texts.join(" | ").toStdString();
    // Hidden buttons count as well here, unlike in the test before, so the rollback button must
    // not even exist.
    for (auto *b : list->viewport()->findChildren<QPushButton *>())
        EXPECT_NE(b->text(), "Roll Back This Change");
}

// Roll Back answered by a gateway and carried out by the server after it: "may or may not", and History shows the
// reversal as unconfirmed, naming the change it reverses. Pressed again, nothing is sent, no error is shown, and
// History holds the reversal once.
TEST_F(HistoryViewWidgetTest, ARollbackMadeLatePressedAgainShowsNoError)
{
    FakeCloudflareServer fake;
    CloudflareAPIClient::setBaseURL(fake.baseURL());
    const QString zoneId = fake.addZone("example.com").id;
    DNSHistoryEntry add = DNSHistoryEntry::make("example.com", zoneId, DNSHistoryAction::added, "A", "www.example.com");
    add.recordId = fake.addRecord(zoneId, "A", "www.example.com", "192.0.2.81").id;
    add.newValue = "192.0.2.81";
    DNSHistoryService::shared().record(add);
    KeychainService::setCachedTokenForTesting(QStringLiteral("test-token"));
    // The DELETE gets a gateway's error page in place of an answer, and the record stays where it
    // is until carryOut() below acts on the recorded request.
    fake.injectFault("DELETE", QRegularExpression(".*/dns_records/.*"), FakeCloudflareServer::Fault::html(502));

    HistoryView view;
    view.resize(800, 600);
    view.show();
    view.performRollback(add);
    // Waits for both the end of the busy state and a message, since the checks that follow read
    // the dialog and its text.
    ASSERT_TRUE(waitUntil([&] { return !view.isRollingBack() && view.rollbackResultMessage(); }));
    EXPECT_EQ(view.openDialog()->windowTitle(), "Rollback Unconfirmed");
    EXPECT_EQ(view.rollbackResultMessage(),
              "A gateway answered HTTP 502 in place of the server. The change may or may not have been made. History "
              "keeps it until a read of the zone settles it.");
    ASSERT_EQ(view.listModel()->rowCount(), 2);
    const auto reversal = view.listModel()->index(0).data(HistoryRowView::EntryRole).value<DNSHistoryEntry>();
    EXPECT_TRUE(reversal.unconfirmed);
    EXPECT_EQ(reversal.reversesEntryId, add.id);
    // An unconfirmed reversal must not mark the original as rolled back, because the record may
    // still exist.
    EXPECT_FALSE(view.listModel()->index(1).data(HistoryRowView::ReversedRole).toBool());

    // Performs the first recorded DELETE now, as a server would that finished the work after the
    // gateway had given up. The record is then gone without the view having been told.
    fake.carryOut(fake.requests("DELETE", ".*").first().index);
    view.performRollback(add);
    // The first run already left a message, so a message alone wouldn't show that the second run
    // is over; the busy state does.
    ASSERT_TRUE(waitUntil([&] { return !view.isRollingBack(); }));
    EXPECT_FALSE(view.rollbackResultIsError()) << view.rollbackResultMessage()->toStdString();
    EXPECT_EQ(view.openDialog()->windowTitle(), "Rollback Complete");
    // Still one DELETE in total: the second press found the reversal already made and sent none of
    // its own.
    EXPECT_EQ(fake.requests("DELETE", ".*").size(), 1);
    // The waiting reversal was settled in place. A second entry for the same reversal would make
    // three rows.
    ASSERT_EQ(view.listModel()->rowCount(), 2);
    EXPECT_FALSE(view.listModel()->index(0).data(HistoryRowView::EntryRole).value<DNSHistoryEntry>().unconfirmed);
    EXPECT_TRUE(view.listModel()->index(1).data(HistoryRowView::ReversedRole).toBool());
}

// A record name or a server's message that looks like markup is shown as written in the confirmation and
// the result: a destructive confirmation must name the record it acts on.
TEST_F(HistoryViewWidgetTest, TheConfirmationAndTheResultShowOutsideTextAsWritten)
{
    FakeCloudflareServer fake;
    CloudflareAPIClient::setBaseURL(fake.baseURL());
    const QString zoneId = fake.addZone("example").id;
    const auto &record = fake.addRecord(zoneId, "A", "<b>bold</b>.example", "192.0.2.2");
    DNSHistoryEntry added = DNSHistoryEntry::make("example", zoneId, DNSHistoryAction::added, "A", "<b>bold</b>.example");
    added.recordId = record.id;
    DNSHistoryService::shared().record(added);
    KeychainService::setCachedTokenForTesting(QStringLiteral("test-token"));
    // Stands in for a server's error text with tags in it. Drawn as rich text, the tags would
    // vanish from the box and the comparison at the end would fail.
    const QString hostile = QStringLiteral("<b>Session expired</b><img src=\"/usr/share/pixmaps/debian-logo.png\">"
                                           "<a href=\"https://elsewhere.example/\">Sign in again</a>");
    fake.injectFault("DELETE", QRegularExpression(".*/dns_records/.*"), FakeCloudflareServer::Fault::error(400, 1004, hostile), 10);

    HistoryView view;
    view.resize(800, 600);
    view.show();
    view.confirmRollback(added);
    ASSERT_NE(view.openDialog(), nullptr);
    // Compares the text as the box shows it, not just the string it was given, so a name whose
    // tags were interpreted would be caught.
    EXPECT_EQ(shownText(view.openDialog()),
              "This will delete the A record \"<b>bold</b>.example\" that this entry added.");
    for (QAbstractButton *b : view.openDialog()->buttons())
        if (b->text() == "Roll Back")
            b->click();

    ASSERT_TRUE(waitUntil([&] { return view.rollbackResultMessage().has_value(); }));
    EXPECT_TRUE(view.rollbackResultIsError());
    EXPECT_TRUE(view.rollbackResultMessage()->contains(hostile)) << view.rollbackResultMessage()->toStdString();
    ASSERT_NE(view.openDialog(), nullptr);
    EXPECT_EQ(view.openDialog()->windowTitle(), "Rollback Failed");
    // The box's message carries break opportunities in long runs; nothing else differs.
    EXPECT_EQ(shownText(view.openDialog()).remove(QChar(0x200B)), *view.rollbackResultMessage());
}

namespace {

// The names share a long start of three 63-character labels, the longest a DNS label may be, and
// differ only in the number near the end. A list that cut off their ends would show them all
// alike.
QString longRecordName(int i)
{
    const QString label63(63, QLatin1Char('a'));
    return label63 + QLatin1Char('.') + label63 + QLatin1Char('.') + label63 + QStringLiteral(".bbbbbbbbbbbbbbbbbbbb-end-")
         + QString::number(i) + QStringLiteral(".example.com");
}

// The box stays inside the view's window of the app's smallest size.
void expectInsideTheWindow(const QWidget &window, const QMessageBox *box)
{
    EXPECT_LE(box->frameGeometry().width(), window.width());
    EXPECT_LE(box->frameGeometry().height(), window.height());
    for (QAbstractButton *b : box->buttons())
        EXPECT_TRUE(box->rect().contains(QRect(b->mapTo(box, QPoint()), b->size()))) << b->text().toStdString();
}

} // namespace

// A batch of 60 that all fail, with names of 253 and 10,000 characters and one holding a right-to-left override:
// the result is a summary over a scrolling line per entry, inside the window, each name written out and apart.
TEST_F(HistoryViewWidgetTest, ABatchResultOfSixtyFailuresStaysInsideTheWindowAndTellsEachApart)
{
    FakeCloudflareServer fake;
    CloudflareAPIClient::setBaseURL(fake.baseURL());
    const QString zoneId = fake.addZone("example.com").id;
    // 58 long names, one of the greatest length and one with an override make up the 60 lines
    // counted below.
    QStringList names;
    for (int i = 0; i < 58; ++i)
        names << longRecordName(i);
    // 241 letters and the 12 characters of ".example.com" make 253.
    names << QString(241, QLatin1Char('t')) + QStringLiteral(".example.com"); // at the longest name History keeps
    names << QString::fromUtf8("moc.elpmaxe.txt\u202E.example.com");
    for (int i = 0; i < names.size(); ++i) {
        const auto &record = fake.addRecord(zoneId, "TXT", names[i], QStringLiteral("v%1").arg(i));
        DNSHistoryEntry added = DNSHistoryEntry::make("example.com", zoneId, DNSHistoryAction::added, "TXT", names[i],
                                                      at(i));
        added.recordId = record.id;
        // The shared batch id is all that ties the entries together; performBatchRollback() is
        // given nothing else to find them by.
        added.batchId = QStringLiteral("B60");
        DNSHistoryService::shared().record(added);
    }
    // The fault is set up for 60 requests, one for each entry, so that no deletion gets through
    // and the summary reads 0 against 60.
    fake.injectFault("DELETE", QRegularExpression(".*/dns_records/.*"),
                     FakeCloudflareServer::Fault::error(403, 10000, "Authentication error"), 60);
    KeychainService::setCachedTokenForTesting(QStringLiteral("test-token"));

    HistoryView view;
    view.resize(800, 619);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.performBatchRollback(QStringLiteral("B60"));
    // Sixty requests need more time than a single one, hence the longer limit. The dialog is
    // waited for as well, since it is used right after.
    ASSERT_TRUE(waitUntil([&] { return !view.isRollingBack() && view.openDialog(); }, std::chrono::seconds(30)));
    QMessageBox *box = view.openDialog();
    EXPECT_EQ(box->windowTitle(), "Rollback Failed");
    EXPECT_EQ(box->text(), "Rolled back 0, failed on 60:");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    QApplication::processEvents();
    expectInsideTheWindow(view, box);
    auto *list = box->findChild<OutcomeListView *>(QStringLiteral("outcomes"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->lineCount(), 60);
    // Collects the lines as they are drawn, shortened or not. The set reaches 60 only if no two of
    // them look the same, so a shortened line must still keep the part that sets its name apart.
    QSet<QString> shown;
    for (int row = 0; row < 60; ++row) {
        const QString line = list->shownLineAt(row);
        EXPECT_FALSE(line.contains(QChar(0x202E))) << row;
        EXPECT_TRUE(line.endsWith(QStringLiteral(": Authentication error"))) << line.toStdString();
        shown.insert(line);
    }
    EXPECT_EQ(shown.size(), 60) << "two names read the same";
    // The full lines spell the override out as <U+202E>, so the character itself never gets to
    // turn the text around.
    EXPECT_TRUE(list->wholeLines().contains(QStringLiteral("moc.elpmaxe.txt<U+202E>.example.com: Authentication error")))
        << list->wholeLines().join('\n').left(400).toStdString();
    // Row 59 is the last of the 60 and must be fully in view after scrolling, or the end of the
    // list would be out of reach.
    list->scrollToBottom();
    QApplication::processEvents();
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(list->model()->index(59, 0))));
    // Pictures are saved only when a folder for them is set. They are for looking at and decide
    // nothing about the test's result.
    if (!screenshotDir().isEmpty()) {
        list->scrollToTop();
        QApplication::processEvents();
        box->grab().save(screenshotFile(QStringLiteral("rollback-result-60-failures.png")));
        if (QScreen *screen = box->screen())
            screen->grabWindow(0).save(screenshotFile(QStringLiteral("rollback-result-60-failures-screen.png")));
    }
    // The message kept by the view must not run a full stop into a semicolon, and it must be as
    // free of the raw override as the dialog's lines.
    EXPECT_FALSE(view.rollbackResultMessage()->contains(QStringLiteral(".;")));
    EXPECT_FALSE(view.rollbackResultMessage()->contains(QChar(0x202E)));
}

// A single rollback's result writes the name out (an override never reverses the sentence), and a name at
// the longest History keeps both its ends in the sentence and is whole below it, inside the window.
TEST_F(HistoryViewWidgetTest, ASingleResultWritesTheNameOutAndStaysInsideTheWindow)
{
    FakeCloudflareServer fake;
    CloudflareAPIClient::setBaseURL(fake.baseURL());
    const QString zoneId = fake.addZone("example.com").id;
    KeychainService::setCachedTokenForTesting(QStringLiteral("test-token"));
    const QString override = QString::fromUtf8("moc.elpmaxe.txt\u202Erlo.example.com");
    // 243 letters and the 10 characters of ".end-Z.com" come to 253. The ending is distinctive so
    // that the test can tell whether a shortened sentence kept it.
    const QString tenThousand = QString(243, QLatin1Char('t')) + QStringLiteral(".end-Z.com"); // the longest name History keeps
    // Each pass builds its own view, but the store is not emptied in between, so the second view
    // also lists the entries of the first pass.
    for (const QString &name : {override, tenThousand}) {
        SCOPED_TRACE(name.size());
        const auto &record = fake.addRecord(zoneId, "TXT", name, QStringLiteral("v"));
        DNSHistoryEntry added = DNSHistoryEntry::make("example.com", zoneId, DNSHistoryAction::added, "TXT", name);
        added.recordId = record.id;
        DNSHistoryService::shared().record(added);
        HistoryView view;
        view.resize(800, 619);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.performRollback(added);
        ASSERT_TRUE(waitUntil([&] { return !view.isRollingBack() && view.openDialog(); }));
        QMessageBox *box = view.openDialog();
        EXPECT_EQ(box->windowTitle(), "Rollback Complete");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        QApplication::processEvents();
        expectInsideTheWindow(view, box);
        // Takes out the zero-width spaces, which only allow a long name to wrap, so the text can
        // be compared as it reads.
        const QString text = box->text().remove(QChar(0x200B));
        EXPECT_FALSE(text.contains(QChar(0x202E)));
        EXPECT_TRUE(text.endsWith(QStringLiteral(".com\" was rolled back successfully."))) << text.left(200).toStdString();
        if (name == override) {
            EXPECT_EQ(text, "\"moc.elpmaxe.txt<U+202E>rlo.example.com\" was rolled back successfully.");
        } else {
            EXPECT_TRUE(text.contains(QStringLiteral("end-Z.com\""))) << "the name's end";
            // The sentence may shorten a long name, so the box has to hold the full name in a
            // separate read-out field, character for character.
            auto *whole = box->findChild<QPlainTextEdit *>(QStringLiteral("wholeNames"));
            ASSERT_TRUE(whole);
            EXPECT_EQ(whole->toPlainText(), tenThousand);
        }
        // Closed before the view goes out of scope at the end of the pass, so the next pass starts
        // without an open box.
        box->close();
    }
}

// An entry stored by an older version with a server's text of megabytes opens with the text cut before any
// layout: no label of the row or its detail is given more than a bounded text.
TEST_F(HistoryViewWidgetTest, ARowHoldingAHugeReasonOpensAtOnceWithTheReasonCut)
{
    DNSHistoryEntry entry = DNSHistoryEntry::make("example.com", "zone-1", DNSHistoryAction::added, "TXT", "big.example.com");
    entry.unconfirmed = true;
    entry.newValue = QStringLiteral("v");
    // Each of the 3,000 repeats is 2,002 characters long, so with the 20 in front the reason comes
    // to 6,006,020 characters.
    entry.waitingWhy = QStringLiteral("Other records hold: ") + (QString(2'000, QLatin1Char('x')) + QStringLiteral(", ")).repeated(3'000);
    DNSHistoryService::shared().record(entry);

    HistoryView view;
    view.resize(800, 619);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QListView *list = view.listView();
    ASSERT_EQ(view.listModel()->rowCount(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(view.listModel()->index(0)).center());
    QWidget *detail = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (detail = list->indexWidget(view.listModel()->index(0))) != nullptr; }));
    // Paints at once and doesn't wait for the event loop, so the opened detail is really drawn
    // within the test.
    detail->repaint();
    qsizetype longest = 0;
    // Goes through the labels of the view as a whole, not just the detail's, because the closed
    // row could carry the reason too.
    for (auto *label : view.findChildren<QLabel *>())
        longest = std::max(longest, label->text().size());
    // The limit is shorter than a single run of 2,000 letters, so the text must have been cut
    // within the first repeat.
    EXPECT_LT(longest, 2000);
}
