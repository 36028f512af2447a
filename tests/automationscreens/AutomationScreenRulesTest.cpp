/*
 * Checks what the automation screens accept, store and show, by giving plain values to the code
 * behind them and comparing the outcome. Drafts are made from nothing or from a stored rule,
 * changed as a user would change them, and turned back into a rule against a list of offered
 * zones. Labels, delete messages and log lines come from static functions and need no window,
 * while the rule card is laid out for real and read back from its labels. The last test drives the
 * row animation through a model and an event loop. The parameterised tests start from one valid
 * object and let each case change what it is about.
 */
#include "config/AppConfig.h"
#include "models/AutomationLog.h"
#include "platform/Clock.h"
#include "services/AutomationMonitor.h"
#include "services/AutomationService.h"
#include "support/RunSync.h"
#include "viewmodels/AutomationRuleDraft.h"
#include "views/automation/AutomationRuleRow.h"
#include "views/automation/AutomationRulesView.h"
#include "views/automation/AutomationView.h"
#include "views/history/AutomationLogRow.h"
#include "views/history/HistoryRowView.h"

#include <QApplication>
#include <QLabel>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The order counts: a saved rule lists its zones in this order, not in the order they were picked.
const QList<Zone> offered = {Zone{"z1", "alpha.com", "active"}, Zone{"z2", "beta.com", "active"},
                             Zone{"z3", "gamma.com", "active"}};

// A draft that can be saved as it is. One picked zone is enough, since a new draft already brings
// an action to update the DNS record and a trigger that needs no further input.
AutomationRuleDraft ready()
{
    AutomationRuleDraft draft = AutomationRuleDraft::make(std::nullopt);
    draft.selectedZoneIds = {"z1"};
    return draft;
}

AutomationAction action(AutomationActionType type)
{
    return AutomationAction::make(type);
}

} // namespace

// ---- Whether the rule editor can save ----------------------------------------------------------------

struct SaveCase
{
    // Becomes part of the test's name through the generator below, so it must be unique and made
    // of letters and digits, without blanks.
    const char *name;
    // Applied to the draft from ready(), so a case states just its difference from a rule that can
    // be saved.
    std::function<void(AutomationRuleDraft &)> change;
    bool loadingZones;
    bool disabled;
};

class SaveDisabled : public ::testing::TestWithParam<SaveCase>
{
};

// A case that expects a disabled button breaks a single requirement, so a failure points at the
// rule that was lost.
TEST_P(SaveDisabled, FollowsTheEditorsRules)
{
    AutomationRuleDraft draft = ready();
    GetParam().change(draft);
    EXPECT_EQ(draft.isSaveDisabled(GetParam().loadingZones), GetParam().disabled);
}

// The custom address counts only when it is switched on and an action uses it: "nonsense" passes
// while the switch is off, and an empty address passes when the sole action toggles the proxy.
// Blanks around an address are ignored, but blanks alone count as empty, and so does a topic of
// blanks and a line break. "1.2.3" is refused, although some address parsers accept such short
// forms. A schedule needs at least one weekday, and a rule for all zones needs no picks.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveDisabled,
    ::testing::Values(
        SaveCase{"ReadyRule", [](AutomationRuleDraft &) {}, false, false},
        SaveCase{"ZonesStillLoading", [](AutomationRuleDraft &) {}, true, true},
        SaveCase{"NoZonePicked", [](AutomationRuleDraft &d) { d.selectedZoneIds.clear(); }, false, true},
        SaveCase{"AllZonesWithoutPicks", [](AutomationRuleDraft &d) { d.selectedZoneIds.clear(); d.updateAllZones = true; }, false, false},
        SaveCase{"CustomIPEmpty", [](AutomationRuleDraft &d) { d.useCustomIP = true; }, false, true},
        SaveCase{"CustomIPBlanks", [](AutomationRuleDraft &d) { d.useCustomIP = true; d.customIP = "   "; }, false, true},
        SaveCase{"CustomIPNotAnAddress", [](AutomationRuleDraft &d) { d.useCustomIP = true; d.customIP = "1.2.3"; }, false, true},
        SaveCase{"CustomIPv4WithBlanks", [](AutomationRuleDraft &d) { d.useCustomIP = true; d.customIP = " 1.2.3.4 "; }, false, false},
        SaveCase{"CustomIPv6", [](AutomationRuleDraft &d) { d.useCustomIP = true; d.customIP = "2001:db8::1"; }, false, false},
        SaveCase{"CustomIPOffIsNotTested", [](AutomationRuleDraft &d) { d.customIP = "nonsense"; }, false, false},
        SaveCase{"CustomIPUnusedWithoutUpdateAction",
                 [](AutomationRuleDraft &d) { d.useCustomIP = true; d.actions = {action(AutomationActionType::toggleProxy)}; },
                 false, false},
        SaveCase{"NtfyTopicBlank", [](AutomationRuleDraft &d) { d.triggerType = AutomationTriggerType::ntfy; d.ntfyTopic = "  \n"; }, false, true},
        SaveCase{"NtfyTopicSet", [](AutomationRuleDraft &d) { d.triggerType = AutomationTriggerType::ntfy; d.ntfyTopic = "router"; }, false, false},
        SaveCase{"ScheduleWithoutDays", [](AutomationRuleDraft &d) { d.triggerType = AutomationTriggerType::schedule; }, false, true},
        SaveCase{"ScheduleWithADay",
                 [](AutomationRuleDraft &d) { d.triggerType = AutomationTriggerType::schedule; d.scheduleWeekdays = {AutomationWeekday::monday}; },
                 false, false},
        SaveCase{"NoActions", [](AutomationRuleDraft &d) { d.actions.clear(); }, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- The finished rule --------------------------------------------------------------------------------

TEST(SaveRule, NewRuleTakesTheTrimmedFieldsAndPickedZonesInListOrder)
{
    AutomationRuleDraft draft = ready();
    draft.ruleName = "  Home \n";
    // Picked in reverse on purpose: the rule has to come out as z1, z3, with the names in step
    // with the IDs.
    draft.selectedZoneIds = {"z3", "z1"};
    // A blank server is replaced by the public ntfy server, as checked below, so the saved rule
    // does not carry an empty address.
    draft.ntfyServerURL = "  ";
    draft.ntfyTopic = " router ";
    // A fixed time shows that createdAt comes from the argument and not from the system clock.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const AutomationRule rule = draft.rule(offered, std::nullopt, now);
    EXPECT_EQ(rule.name, "Home");
    EXPECT_EQ(rule.zoneIds, (QStringList{"z1", "z3"}));
    EXPECT_EQ(rule.zoneNames, (QStringList{"alpha.com", "gamma.com"}));
    EXPECT_TRUE(rule.isEnabled);
    EXPECT_FALSE(rule.lastIP);
    EXPECT_EQ(rule.createdAt, now);
    EXPECT_EQ(rule.ntfyServerURL, QString::fromLatin1(AppConfig::publicNtfyServerURL));
    EXPECT_EQ(rule.ntfyTopic, "router");
    EXPECT_FALSE(rule.customIP);
    // Nothing in this test adds an action; the one found here is the new draft's default.
    ASSERT_EQ(rule.actions.size(), 1);
    EXPECT_EQ(rule.actions.first().type, AutomationActionType::updateDNSRecord);
}

// The stored rule is used twice: make() fills the draft's fields from it, and rule() takes from it
// what the draft has no field for. Leaving it out of the second call would create a new rule in
// place of an edited one.
TEST(SaveRule, EditKeepsWhatTheEditorDoesNotEdit)
{
    AutomationRule stored = AutomationRule::make("RULE-1");
    stored.name = "Old";
    stored.zoneIds = {"z2"};
    stored.zoneNames = {"beta.com"};
    // The opposite of what a new rule gets, so a lost value would show up as true.
    stored.isEnabled = false;
    stored.lastIP = "198.51.100.7";
    stored.lastUpdated = QDateTime::fromSecsSinceEpoch(1'690'000'000, Qt::UTC);
    stored.createdAt = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC);
    stored.lastScheduleFiredAt = QDateTime::fromSecsSinceEpoch(1'695'000'000, Qt::UTC);
    stored.actions = {action(AutomationActionType::purgeCache)};
    AutomationRuleDraft draft = AutomationRuleDraft::make(stored);
    EXPECT_EQ(draft.selectedZoneIds, (QStringList{"z2"}));
    draft.ruleName = "New";
    // The current time is passed in, yet createdAt has to stay as stored: the argument sets the
    // creation time of new rules only.
    const AutomationRule rule = draft.rule(offered, stored, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(rule.id, "RULE-1");
    EXPECT_EQ(rule.name, "New");
    EXPECT_FALSE(rule.isEnabled);
    EXPECT_EQ(rule.lastIP, stored.lastIP);
    EXPECT_EQ(rule.lastUpdated, stored.lastUpdated);
    EXPECT_EQ(rule.createdAt, stored.createdAt);
    EXPECT_EQ(rule.lastScheduleFiredAt, stored.lastScheduleFiredAt);
    EXPECT_EQ(rule.actions, stored.actions);
}

// In this mode the two lists are not parallel: zoneNames holds three names while zoneIds is empty.
// Code that pairs them by index must look at updateAllZones first.
TEST(SaveRule, AllZonesNamesEveryOfferedZoneAndKeepsOnlyPickedIds)
{
    AutomationRuleDraft draft = ready();
    draft.selectedZoneIds.clear();
    draft.updateAllZones = true;
    const AutomationRule rule = draft.rule(offered, std::nullopt, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(rule.zoneNames, (QStringList{"alpha.com", "beta.com", "gamma.com"}));
    EXPECT_TRUE(rule.zoneIds.isEmpty());
    EXPECT_TRUE(rule.updateAllZones);
}

// A zone that is no longer offered cannot be unpicked by the user, so saving must not drop it
// silently. Its name can come only from the stored rule.
TEST(SaveRule, StoredZoneMissingFromTheListIsKept)
{
    AutomationRule stored = AutomationRule::make("RULE-2");
    stored.zoneIds = {"gone", "z2"};
    stored.zoneNames = {"gone.com", "beta.com"};
    stored.actions = {action(AutomationActionType::updateDNSRecord)};
    AutomationRuleDraft draft = AutomationRuleDraft::make(stored);
    draft.selectedZoneIds << "z1"; // picked in the list as well
    const AutomationRule rule = draft.rule(offered, stored, QDateTime::currentDateTimeUtc());
    // The offered zones come first in list order, z1 and z2, and the missing one follows at the
    // end, although it was first in the stored rule.
    EXPECT_EQ(rule.zoneIds, (QStringList{"z1", "z2", "gone"}));
    EXPECT_EQ(rule.zoneNames, (QStringList{"alpha.com", "beta.com", "gone.com"}));
}

// The counterpart of the case above: z1 is offered, so its absence from the picks is the user's
// choice, and the stored rule must not bring it back.
TEST(SaveRule, UnpickedListedZoneIsDropped)
{
    AutomationRule stored = AutomationRule::make("RULE-3");
    stored.zoneIds = {"z1", "z2"};
    stored.zoneNames = {"alpha.com", "beta.com"};
    AutomationRuleDraft draft = AutomationRuleDraft::make(stored);
    draft.selectedZoneIds.removeAll("z1");
    const AutomationRule rule = draft.rule(offered, stored, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(rule.zoneIds, (QStringList{"z2"}));
    EXPECT_EQ(rule.zoneNames, (QStringList{"beta.com"}));
}

struct CustomIPCase
{
    const char *name;
    bool useCustomIP;
    const char *typed;
    // No value means that the rule stores no address at all, which is different from an empty
    // text.
    std::optional<QString> saved;
};

class SaveRuleCustomIP : public ::testing::TestWithParam<CustomIPCase>
{
};

// The typed text is not stored as it stands. Blanks are cut off, and an IPv6 address gets its
// short lower-case form, so "2001:DB8:0:0::1" becomes "2001:db8::1" and two spellings of one
// address compare equal.
TEST_P(SaveRuleCustomIP, IsSavedInCanonicalFormOnlyWhenUsed)
{
    AutomationRuleDraft draft = ready();
    draft.useCustomIP = GetParam().useCustomIP;
    draft.customIP = QString::fromLatin1(GetParam().typed);
    const AutomationRule rule = draft.rule(offered, std::nullopt, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(rule.customIP, GetParam().saved);
}

// The last case types a valid address with the switch off: it is dropped, so the rule holds no
// address that it does not use.
INSTANTIATE_TEST_SUITE_P(Cases, SaveRuleCustomIP,
                         ::testing::Values(CustomIPCase{"Trimmed", true, " 203.0.113.5 ", QString("203.0.113.5")},
                                           CustomIPCase{"IPv6Canonical", true, "2001:DB8:0:0::1", QString("2001:db8::1")},
                                           CustomIPCase{"OffIsNotSaved", false, "203.0.113.5", std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

// The stored weekday numbers differ from Qt's: Friday is 6 here and 5 in QDate::dayOfWeek().
// Mixing up the two would move a rule to another day.
TEST(SaveRule, FridayAtSevenThirtyIsStoredAsSixSevenThirtyAndReopensSo)
{
    AutomationRuleDraft draft = ready();
    draft.triggerType = AutomationTriggerType::schedule;
    draft.scheduleWeekdays = {AutomationWeekday::friday};
    draft.scheduleTimeOfDay = QTime(7, 30);
    const AutomationRule rule = draft.rule(offered, std::nullopt, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(rule.toJson().value("scheduleWeekdays").toArray(), QJsonArray{6});
    EXPECT_EQ(rule.scheduleHour, 7);
    EXPECT_EQ(rule.scheduleMinute, 30);
    // Goes back through make(), so that the weekday and the time split into hour and minute are
    // tested in both directions.
    const AutomationRuleDraft reopened = AutomationRuleDraft::make(rule);
    EXPECT_EQ(reopened.scheduleWeekdays, (std::set<AutomationWeekday>{AutomationWeekday::friday}));
    EXPECT_EQ(reopened.scheduleTimeOfDay, QTime(7, 30));
}

// ---- Polling interval ---------------------------------------------------------------------------------

TEST(PollInterval, LabelIsThePresetElseWholeMinutes)
{
    // An interval that is not a preset is given in whole minutes: 90 s is 1.5 minutes and shows as
    // 1, and 7200 s shows as 120 minutes, not as hours. The preset 21600 s shows as 6 hours.
    const std::pair<double, const char *> cases[] = {
        {60, "1 minute"}, {300, "5 minutes"}, {21600, "6 hours"}, {86400, "24 hours"}, {90, "1 minutes"}, {7200, "120 minutes"},
    };
    for (const auto &[seconds, label] : cases)
        EXPECT_EQ(AutomationView::pollIntervalLabel(seconds), QString::fromUtf8(label)) << seconds;
}

// Two rules apply in turn. A value that is no positive number (zero, negative or NaN) means
// nothing usable was stored and gives the default of 300 s. A positive one is kept within 60 to
// 86400 s, so 45 becomes 60 and 100000 becomes 86400. NaN needs its own test, since every ordering
// comparison with it is false and a plain clamp could let it through.
TEST(PollInterval, StoredValueIsDefaultedAndClamped)
{
    const std::pair<double, double> cases[] = {
        {0, 300}, {-5, 300}, {std::nan(""), 300}, {45, 60}, {60, 60}, {900, 900}, {100000, 86400},
    };
    for (const auto &[stored, used] : cases)
        EXPECT_EQ(AutomationView::storedPollInterval(stored), used) << stored;
    // Both ends of the range are presets, so a clamped value gets a preset's label.
    EXPECT_EQ(AutomationView::pollIntervalLabel(AutomationView::storedPollInterval(45)), "1 minute");
    EXPECT_EQ(AutomationView::pollIntervalLabel(AutomationView::storedPollInterval(100000)), "24 hours");
}

// ---- Rule card and delete message -----------------------------------------------------------------------

struct CardCase
{
    const char *name;
    // Changes a rule that has just an ID and the name "Home", so the expected texts also show what
    // the card says about fields left at their defaults.
    std::function<void(AutomationRule &)> change;
    QString zones;
    // The row counting the zones beyond the first three; no value means that the card must not
    // have one.
    std::optional<QString> more;
    QString ip;
    QString badgeRow; // the trigger badge, then the rule's own badges
};

// The texts the card shows, one entry per visual row (the labels of a row joined by blanks).
QStringList cardRows(AutomationRuleRow &card)
{
    // The labels have no final positions until the card has been shown and its layout has run, and
    // the grouping below depends on these positions.
    card.resize(900, card.sizeHint().height());
    card.show();
    QApplication::processEvents();
    struct Piece
    {
        int y;
        int x;
        QString text;
    };
    QList<Piece> pieces;
    for (QLabel *label : card.findChildren<QLabel *>()) {
        // Hidden labels and empty ones would add pieces that nobody sees on the card.
        if (!label->isVisibleTo(&card) || label->text().isEmpty())
            continue;
        // Takes the vertical middle, so that labels of different heights in one row land close
        // together: one 20 high at y 10 and one 14 high at y 13 both give 20.
        const QPoint at = label->mapTo(&card, QPoint(0, label->height() / 2));
        pieces.append(Piece{at.y(), at.x(), label->text()});
    }
    // The grouping below walks down the card once and compares with the latest row only, so it
    // needs the pieces ordered by height first.
    std::sort(pieces.begin(), pieces.end(), [](const Piece &a, const Piece &b) { return a.y < b.y; });
    QList<QList<Piece>> rows;
    for (const Piece &piece : pieces) {
        // Compares with the row's first piece and not its latest, so that small steps cannot chain
        // two rows into one. With a first piece at 20, one at 25 joins the row and one at 27
        // starts a new one.
        if (rows.isEmpty() || std::abs(piece.y - rows.last().first().y) > 6)
            rows.append(QList<Piece>());
        rows.last().append(piece);
    }
    QStringList lines;
    for (QList<Piece> &row : rows) {
        // The order within a row is still the one by height, where a pixel's difference could put
        // a right-hand label first. Sorting by x gives the order in which the row is read.
        std::sort(row.begin(), row.end(), [](const Piece &a, const Piece &b) { return a.x < b.x; });
        QStringList texts;
        for (const Piece &piece : row)
            texts << piece.text;
        lines << texts.join(QLatin1Char(' '));
    }
    return lines;
}

// The order of the members matters: the service works in the temporary folder and the monitor
// refers to the service. They are destroyed in reverse, so the folder goes last.
class RuleCardLines : public ::testing::TestWithParam<CardCase>
{
protected:
    QTemporaryDir dir;
    AutomationService service{dir.path()};
    AutomationMonitor monitor{service, Clock::system(), AutomationMonitor::Timing{}};
};

TEST_P(RuleCardLines, SumUpTheRule)
{
    AutomationRule rule = AutomationRule::make("R");
    rule.name = "Home";
    GetParam().change(rule);
    AutomationRuleRow card(rule, monitor);
    const QStringList rows = cardRows(card);
    // Stops here when rows are missing, since the checks below read up to the fourth row by index.
    ASSERT_GE(rows.size(), 4) << rows.join(" | ").toStdString();
    EXPECT_EQ(rows[0], "Home");
    EXPECT_EQ(rows[1], GetParam().badgeRow);
    EXPECT_EQ(rows[2], GetParam().zones);
    // The fourth row counts the further zones when there are more than three, and is something
    // else otherwise. This shifts the rows after it, which is why the address is searched for
    // among all rows and not read at a fixed place.
    if (GetParam().more)
        EXPECT_EQ(rows[3], *GetParam().more);
    else
        EXPECT_FALSE(rows[3].startsWith("+ ")) << rows[3].toStdString();
    EXPECT_TRUE(rows.contains(GetParam().ip)) << rows.join(" | ").toStdString();
}

// Up to three names are shown and the rest counted: four zones give 4 - 3 = 1 "more zone", ten
// give 7 "more zones". The number behind "All Zones" is that of the stored names, hence 0 for a
// rule without any. The last known address follows the custom one after a dot, even when both are
// the same. A missing address or topic gets a text of its own, so that its place is not left
// blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuleCardLines,
    ::testing::Values(
        CardCase{"NoZones", [](AutomationRule &) {}, "No zones", std::nullopt, "Auto: Current Public IP", "Public IP Changed"},
        CardCase{"ThreeZones", [](AutomationRule &r) { r.zoneNames = {"a.com", "b.com", "c.com"}; }, "a.com, b.com, c.com",
                 std::nullopt, "Auto: Current Public IP", "Public IP Changed"},
        CardCase{"FourZones", [](AutomationRule &r) { r.zoneNames = {"a", "b", "c", "d"}; }, "a, b, c", QString("+ 1 more zone"),
                 "Auto: Current Public IP", "Public IP Changed"},
        CardCase{"TenZones", [](AutomationRule &r) { r.zoneNames = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}; }, "a, b, c",
                 QString("+ 7 more zones"), "Auto: Current Public IP", "Public IP Changed"},
        CardCase{"AllZonesWithoutNames", [](AutomationRule &r) { r.updateAllZones = true; }, "All Zones (0)", std::nullopt,
                 "Auto: Current Public IP", "Public IP Changed"},
        CardCase{"CustomIPMissing", [](AutomationRule &r) { r.useCustomIP = true; }, "No zones", std::nullopt, "Custom IP: N/A",
                 "Public IP Changed"},
        CardCase{"CustomIPWithLastIP",
                 [](AutomationRule &r) { r.useCustomIP = true; r.customIP = "10.0.0.1"; r.lastIP = "10.0.0.1"; }, "No zones",
                 std::nullopt, "Custom IP: 10.0.0.1 • 10.0.0.1", "Public IP Changed"},
        CardCase{"NtfyWithoutTopic", [](AutomationRule &r) { r.triggerType = AutomationTriggerType::ntfy; }, "No zones",
                 std::nullopt, "Auto: Current Public IP", "ntfy.sh Message no topic"},
        CardCase{"NtfyWithRollback",
                 [](AutomationRule &r) { r.triggerType = AutomationTriggerType::ntfy; r.ntfyTopic = "home"; r.rollbackOnFailure = true; },
                 "No zones", std::nullopt, "Auto: Current Public IP", "ntfy.sh Message home Rollback on failure"},
        CardCase{"Schedule",
                 [](AutomationRule &r) {
                     // The hour and minute are stored as plain numbers; the badge pads them to two
                     // digits, so 7 and 30 read 07:30.
                     r.triggerType = AutomationTriggerType::schedule;
                     r.scheduleWeekdays = {AutomationWeekday::friday};
                     r.scheduleHour = 7;
                     r.scheduleMinute = 30;
                 },
                 "No zones", std::nullopt, "Auto: Current Public IP", "Schedule Fri at 07:30"}),
    [](const auto &info) { return std::string(info.param.name); });

// The ID goes into the link unchanged, even when it is as short as "42", because the link has to
// lead back to the stored rule.
TEST(RuleCard, TriggerURLCarriesTheIdAsStored)
{
    EXPECT_EQ(AutomationRuleRow::triggerURL(AutomationRule::make("42")), "larkspan://automate?rule=42");
}

// A rule for all zones is described as such even if it has names stored. Otherwise the first two
// names are given, so three zones read "a.com, b.com" with no count of the rest.
TEST(DeleteMessage, NamesAtMostTwoZones)
{
    const std::tuple<bool, QStringList, QString> cases[] = {
        {true, {"a.com", "b.com", "c.com"}, "all zones"},
        {false, {}, "no zones"},
        {false, {"a.com"}, "a.com"},
        {false, {"a.com", "b.com", "c.com"}, "a.com, b.com"},
    };
    for (const auto &[all, names, text] : cases) {
        AutomationRule rule = AutomationRule::make("R");
        rule.updateAllZones = all;
        rule.zoneNames = names;
        rule.name = "Office";
        EXPECT_EQ(AutomationRulesView::deleteMessage(rule), "Are you sure you want to delete the automation rule \"Office\" for "
                                                                + text + "? This action cannot be undone.");
    }
}

// ---- Run-log row ----------------------------------------------------------------------------------------

struct LogCase
{
    const char *name;
    // Changes a log that has a zone text and a record text but no rule name, trigger, addresses or
    // results.
    std::function<void(AutomationLog &)> change;
    QString title;
    // No value means that the row has no capsule at all. The old address works the same way, while
    // a missing new address is an empty text.
    std::optional<QString> capsule;
    std::optional<QString> error;
    std::optional<QString> oldIP;
    QString newIP;
    // True when there is at least one action result to unfold.
    bool expandable;
};

class LogRowLines : public ::testing::TestWithParam<LogCase>
{
};

// lines() works out the texts without painting, so the row's choices can be checked without a
// view. The subtitle is the record text in all cases.
TEST_P(LogRowLines, ShowTheRun)
{
    AutomationLog log;
    log.id = "L";
    log.timestamp = QDateTime::currentDateTimeUtc();
    log.zoneName = "2 zones";
    log.recordName = "1 action: Update DNS Record";
    GetParam().change(log);
    const AutomationLogRow::Lines lines = AutomationLogRow::lines(log);
    EXPECT_EQ(lines.title, GetParam().title);
    EXPECT_EQ(lines.subtitle, log.recordName);
    EXPECT_EQ(lines.triggerCapsule, GetParam().capsule);
    EXPECT_EQ(lines.errorLine, GetParam().error);
    EXPECT_EQ(lines.oldIP, GetParam().oldIP);
    EXPECT_EQ(lines.newIP, GetParam().newIP);
    EXPECT_EQ(lines.expandable, GetParam().expandable);
}

// A single failed result, enough to make a row expandable. The animation test below uses it too.
const QList<AutomationActionResult> someResults = {
    AutomationActionResult::failed(AutomationActionType::updateDNSRecord, "A alpha.com", "HTTP error: 500", "z1", "alpha.com")};

// The title is the rule's name, or the zone text when the log has no name. The error stands in the
// header only if there are no results to unfold, because those carry their own messages. An empty
// list of results counts as none: the row does not expand and the error stays in the header. An
// old address is shown in front of the new one, and a new one can stand alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogRowLines,
    ::testing::Values(
        LogCase{"NoRuleNameShowsTheZone", [](AutomationLog &) {}, "2 zones", std::nullopt, std::nullopt, std::nullopt, "", false},
        LogCase{"RuleNameAndTrigger", [](AutomationLog &l) { l.ruleName = "Home"; l.triggerSource = "Public IP poll"; l.success = true; },
                "Home", QString("Public IP poll"), std::nullopt, std::nullopt, "", false},
        LogCase{"FailedWithoutResultsShowsTheError",
                [](AutomationLog &l) { l.errorMessage = "Could not list zones: boom"; }, "2 zones", std::nullopt,
                QString("Could not list zones: boom"), std::nullopt, "", false},
        LogCase{"FailedWithResultsShowsNoHeaderError",
                [](AutomationLog &l) { l.errorMessage = "x"; l.actionResults = someResults; }, "2 zones", std::nullopt, std::nullopt,
                std::nullopt, "", true},
        LogCase{"EmptyResultsDoNotExpand", [](AutomationLog &l) { l.actionResults = QList<AutomationActionResult>{}; l.errorMessage = "x"; },
                "2 zones", std::nullopt, QString("x"), std::nullopt, "", false},
        LogCase{"NewAddressOnly", [](AutomationLog &l) { l.newIP = "203.0.113.9"; }, "2 zones", std::nullopt, std::nullopt,
                std::nullopt, "203.0.113.9", false},
        LogCase{"OldAndNewAddress", [](AutomationLog &l) { l.oldIP = "203.0.113.1"; l.newIP = "203.0.113.9"; }, "2 zones",
                std::nullopt, std::nullopt, QString("203.0.113.1"), "203.0.113.9", false}),
    [](const auto &info) { return std::string(info.param.name); });

// A result's message is its error text if it has one, and its detail otherwise: "Purged" is a
// detail, while "timed out" replaces the detail "POST". The webhook result belongs to no zone, so
// its zone text is empty.
TEST(LogRowLines, ResultLinesPreferTheErrorAndNameTheZone)
{
    AutomationLog log;
    log.actionResults = QList<AutomationActionResult>{
        AutomationActionResult::succeeded(AutomationActionType::purgeCache, "Purged", "z1", "alpha.com"),
        AutomationActionResult::failed(AutomationActionType::sendWebhook, "POST", "timed out"),
    };
    log.actionResults->last().success = true; // a success that carries a message shows it
    const auto lines = AutomationLogRow::lines(log);
    ASSERT_EQ(lines.results.size(), 2);
    EXPECT_EQ(lines.results[0].title, "Purge Cache");
    EXPECT_EQ(lines.results[0].zone, "alpha.com");
    EXPECT_EQ(lines.results[0].message, "Purged");
    EXPECT_EQ(lines.results[1].title, "Send Webhook");
    EXPECT_EQ(lines.results[1].zone, "");
    EXPECT_EQ(lines.results[1].message, "timed out");
    EXPECT_TRUE(lines.results[1].success);

    // The server's words and a failed run's error are drawn as written.
    log.actionResults = QList<AutomationActionResult>{AutomationActionResult::failed(
        AutomationActionType::updateDNSRecord, "A x", QString::fromUtf8("bad \u202Ename"), "z1", "alpha.com")};
    // U+202E makes the text after it run from right to left, so a message containing it could read
    // as something else. It is spelled out as a visible code in place of taking effect.
    EXPECT_EQ(AutomationLogRow::lines(log).results[0].message, "bad <U+202E>name");
    // With results present the header would show no error, so they are removed to reach the second
    // place where foreign text appears.
    log.actionResults.reset();
    log.success = false;
    log.errorMessage = QString::fromUtf8("Could not list zones: \u202Eboom");
    EXPECT_EQ(AutomationLogRow::lines(log).errorLine, QString("Could not list zones: <U+202E>boom"));
}

// The row's height is taken from sizeHint() before, during and after the animation, as a list view
// would ask for it. The model's role says which state the row is heading for, and the running
// animation says how far it has come.
TEST(LogRowExpansion, TheRowGrowsAndShrinksOverAShortEaseInOut)
{
    AutomationLog log;
    log.id = "L";
    log.timestamp = QDateTime::currentDateTimeUtc();
    log.actionResults = someResults;
    QStandardItemModel model(1, 1);
    const QModelIndex index = model.index(0, 0);
    model.setData(index, false, HistoryRowView::IsDNSRole);
    model.setData(index, QVariant::fromValue(log), HistoryRowView::LogRole);
    model.setData(index, false, HistoryRowView::ExpandedRole);
    HistoryRowView row;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 600, 100);
    const int collapsed = row.sizeHint(option, index).height();
    // The height at full expansion, for the same width of 600 as in the option above, so that the
    // two heights can be compared.
    const int expanded = AutomationLogRow::height(log, 1.0, 600);
    ASSERT_GT(expanded, collapsed);

    // The role is set before the animation starts, because it is what decides the height once the
    // animation is gone.
    model.setData(index, true, HistoryRowView::ExpandedRole);
    row.animateExpansion(index, true);
    QVariantAnimation *animation = row.expansionAnimation(index);
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->duration(), 180);
    EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::InOutQuad);
    // Paused so that real time cannot move the row while it is measured. Setting the time to 90 of
    // 180 ms puts it at the middle of the curve, where InOutQuad yields exactly 0.5.
    animation->pause();
    animation->setCurrentTime(90);
    const int halfway = row.sizeHint(option, index).height();
    EXPECT_GT(halfway, collapsed);
    EXPECT_LT(halfway, expanded);
    animation->resume();
    // The row drops an animation that has finished, so a null pointer marks the end. From then on
    // the height follows from the role alone.
    ASSERT_TRUE(waitUntil([&] { return !row.expansionAnimation(index); }));
    EXPECT_EQ(row.sizeHint(option, index).height(), expanded);

    // Collapsing runs back the same way.
    model.setData(index, false, HistoryRowView::ExpandedRole);
    row.animateExpansion(index, false);
    ASSERT_TRUE(row.expansionAnimation(index));
    // The role already says collapsed, but no time has passed for the animation. The row must
    // still have its full height here, or it would jump before it starts to shrink.
    EXPECT_EQ(row.sizeHint(option, index).height(), expanded);
    ASSERT_TRUE(waitUntil([&] { return !row.expansionAnimation(index); }));
    EXPECT_EQ(row.sizeHint(option, index).height(), collapsed);
}
