/*
 * Checks how automation rules, actions and run logs are turned into JSON and back, and the texts
 * made from a rule. Decoding is lenient about what is absent and strict about what is wrong: an
 * absent optional key takes a default, while a bad value makes the whole rule fail with
 * DecodingError. The encoding tests send objects through toJson and back and compare them with
 * operator==. The rest covers equality, the summaries shown for a rule, duplication and weekday
 * numbers.
 */
#include <gtest/gtest.h>

#include "models/AutomationLog.h"
#include "models/AutomationRule.h"
#include "support/CaseName.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

AutomationRule decodeRule(const QByteArray &json)
{
    return decodeJson<AutomationRule>(json);
}

// Gives a full purge action as JSON, with one key taken out if asked. Starting from toJson keeps
// every other key valid, so a failure in the table below comes from the one change made.
QByteArray actionJson(const QString &without = {})
{
    QJsonObject action = AutomationAction::make(AutomationActionType::purgeCache).toJson();
    if (!without.isEmpty())
        action.remove(without);
    return QJsonDocument(action).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(AutomationRuleDecoding, ARuleWithOnlyAnIdTakesEveryDefaultAndOneLegacyAction)
{
    // The second of slack lets a creation time cut to whole seconds still pass the check below.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const AutomationRule rule = decodeRule(R"({"id":"R1"})");
    EXPECT_EQ(rule.id, "R1");
    EXPECT_EQ(rule.name, "");
    EXPECT_TRUE(rule.zoneIds.isEmpty());
    EXPECT_FALSE(rule.updateAllZones);
    EXPECT_FALSE(rule.useCustomIP);
    EXPECT_FALSE(rule.customIP);
    EXPECT_TRUE(rule.isEnabled);
    EXPECT_EQ(rule.triggerType, AutomationTriggerType::publicIPChange);
    EXPECT_EQ(rule.ntfyServerURL, "https://ntfy.sh");
    EXPECT_EQ(rule.ntfyTopic, "");
    EXPECT_TRUE(rule.scheduleWeekdays.empty());
    EXPECT_EQ(rule.scheduleHour, 3);
    EXPECT_EQ(rule.scheduleMinute, 0);
    EXPECT_FALSE(rule.lastIP);
    EXPECT_FALSE(rule.lastUpdated);
    EXPECT_FALSE(rule.lastScheduleFiredAt);
    EXPECT_GE(rule.createdAt, before);
    EXPECT_FALSE(rule.rollbackOnFailure);
    // A rule without an "actions" key is read as the older form and gets a single action that
    // updates an A record.
    ASSERT_EQ(rule.actions.size(), 1);
    const AutomationAction &action = rule.actions.first();
    EXPECT_EQ(action.type, AutomationActionType::updateDNSRecord);
    EXPECT_EQ(action.recordType, "A");
    EXPECT_EQ(action.recordName, "");
    EXPECT_TRUE(action.proxiedValue);
    EXPECT_EQ(action.securityLevel, CloudflareSecurityLevel::medium);
    EXPECT_TRUE(action.alwaysUseHTTPSValue);
    EXPECT_EQ(action.ntfyServerURL, "https://ntfy.sh");
    // The new id is a UUID as text without braces: 32 hex digits and 4 hyphens make 36 characters,
    // all in upper case.
    EXPECT_EQ(action.id.size(), 36);
    EXPECT_EQ(action.id, action.id.toUpper());
}

TEST(AutomationRuleDecoding, LegacyActionGetsANewIdAtEveryDecoding)
{
    // The id is made while decoding and is not stored, so two readings of the same JSON give
    // different action ids. Code that keeps such an id has to save the rule first.
    EXPECT_NE(decodeRule(R"({"id":"R1"})").actions[0].id, decodeRule(R"({"id":"R1"})").actions[0].id);
    // A null list counts as an absent one and also gets the older form's action.
    EXPECT_EQ(decodeRule(R"({"id":"R1","actions":null})").actions.size(), 1);
}

// One row of the decoding table. The name is also turned into the test's name through
// NameFromWords, because gtest does not accept spaces there.
struct DecodeCase
{
    const char *name;
    QByteArray json;
    bool decodes;
};

class AutomationRuleDecodeTable : public ::testing::TestWithParam<DecodeCase>
{
};

// One bad field anywhere, even inside an action, fails the whole rule; nothing is dropped or
// repaired on the way.
TEST_P(AutomationRuleDecodeTable, DecodesOrFailsAsAWhole)
{
    const DecodeCase &c = GetParam();
    if (c.decodes)
        EXPECT_NO_THROW(decodeRule(c.json)) << c.name;
    else
        EXPECT_THROW(decodeRule(c.json), DecodingError) << c.name;
}

// Null passes for an optional field, and unknown keys are ignored. An action is stricter than its
// rule: webhookURL must be present even for a purge, which does not use it. Weekdays run from 1 to
// 7, so 0 and 8 fail, and one bad day spoils the list. Dates are accepted in whole seconds with a
// Z, so a fraction or an offset fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutomationRuleDecodeTable,
    ::testing::Values(
        DecodeCase{"empty actions", R"({"id":"R","actions":[]})", true},
        DecodeCase{"null enabled and hour", R"({"id":"R","isEnabled":null,"scheduleHour":null})", true},
        DecodeCase{"unknown key", R"({"id":"R","colour":"blue"})", true},
        DecodeCase{"weekdays in any order with repeats", R"({"id":"R","scheduleWeekdays":[7,1,1,3]})", true},
        DecodeCase{"no id", R"({"name":"x"})", false},
        DecodeCase{"id not a string", R"({"id":5})", false},
        DecodeCase{"bad trigger", R"({"id":"R","triggerType":"email"})", false},
        DecodeCase{"bad action type", R"({"id":"R","actions":[)" + actionJson().replace("purgeCache", "reboot") + "]}", false},
        DecodeCase{"action without webhookURL", R"({"id":"R","actions":[)" + actionJson("webhookURL") + "]}", false},
        DecodeCase{"weekday 8", R"({"id":"R","scheduleWeekdays":[2,8]})", false},
        DecodeCase{"weekday 0", R"({"id":"R","scheduleWeekdays":[0]})", false},
        DecodeCase{"hour 3.5", R"({"id":"R","scheduleHour":3.5})", false},
        DecodeCase{"enabled as text", R"({"id":"R","isEnabled":"yes"})", false},
        DecodeCase{"fractional date", R"({"id":"R","createdAt":"2024-05-01T10:00:00.250Z"})", false},
        DecodeCase{"date with offset", R"({"id":"R","createdAt":"2024-05-01T10:00:00+02:00"})", false},
        DecodeCase{"whole-second date", R"({"id":"R","createdAt":"2024-05-01T10:00:00Z"})", true}),
    NameFromWords());

TEST(AutomationRuleEncoding, RoundTripKeepsEveryFieldAndLeavesAbsentOptionalsOut)
{
    AutomationRule rule = AutomationRule::make();
    rule.name = "Home";
    rule.zoneIds = {"z1", "z2"};
    // The zone names are set as well, so that the comparison at the end covers them.
    rule.zoneNames = {"a.com", "b.com"};
    rule.triggerType = AutomationTriggerType::schedule;
    rule.scheduleWeekdays = {AutomationWeekday::monday, AutomationWeekday::sunday};
    rule.scheduleHour = 7;
    rule.lastScheduleFiredAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    rule.actions = {AutomationAction::make(AutomationActionType::sendWebhook),
                    AutomationAction::make(AutomationActionType::setSecurityLevel)};
    // Moved away from the default, medium, so that a level lost on the way would show.
    rule.actions[1].securityLevel = CloudflareSecurityLevel::underAttack;

    const QJsonObject json = rule.toJson();
    // An optional without a value leaves its key out instead of writing null.
    EXPECT_FALSE(json.contains("customIP"));
    EXPECT_FALSE(json.contains("lastIP"));
    EXPECT_FALSE(json.contains("lastUpdated"));
    // 1,700,000,000 seconds after the epoch is this moment in UTC, written in the one date form
    // that decoding accepts.
    EXPECT_EQ(json.value("lastScheduleFiredAt").toString(), "2023-11-14T22:13:20Z");
    EXPECT_EQ(json.value("actions").toArray()[1].toObject().value("securityLevel").toString(), "under_attack");

    const AutomationRule back = decodeJsonValue<AutomationRule>(json);
    // This covers the fields that operator== compares, so a new field has to be added there too
    // before this test can guard it.
    EXPECT_EQ(back, rule);
    EXPECT_FALSE(back.customIP);
}

TEST(AutomationRuleEncoding, FractionalSecondsAreWrittenAndReadBackWhole)
{
    AutomationRule rule = AutomationRule::make();
    // The time ends in 750 ms. Writing cuts the fraction instead of rounding up, and it has to go,
    // since decoding refuses fractional dates.
    rule.lastUpdated = QDateTime::fromMSecsSinceEpoch(1'700'000'000'750, Qt::UTC);
    const AutomationRule back = decodeJsonValue<AutomationRule>(rule.toJson());
    EXPECT_EQ(back.lastUpdated, QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
}

TEST(AutomationRuleEquality, RulesDifferingOnlyInCreationTimeAreDifferent)
{
    const AutomationRule a = decodeRule(R"({"id":"R","actions":[],"createdAt":"2024-05-01T10:00:00Z"})");
    AutomationRule b = a;
    EXPECT_EQ(a, b);
    // Equal rules must have equal hashes, or QHash and QSet would not find them.
    EXPECT_EQ(qHash(a), qHash(b));
    b.createdAt = b.createdAt.addSecs(1);
    EXPECT_NE(a, b);
}

struct DisplayNameCase
{
    QString name;
    bool allZones;
    QStringList zones;
    QString expected;
};

TEST(AutomationRuleTexts, DisplayName)
{
    // The rows give the order of choice: the trimmed name, then the text for all zones even if
    // zone names are present, then up to two zone names, then a fixed text. A third zone adds an
    // ellipsis instead of its name.
    const DisplayNameCase cases[] = {
        {"  Home  ", false, {}, "Home"},
        {"   ", true, {"a.com"}, "All Zones Automation"},
        {"", false, {}, "Automation Rule"},
        {"", false, {"a.com"}, "a.com"},
        {"", false, {"a.com", "b.com"}, "a.com, b.com"},
        {" ", false, {"a.com", "b.com", "c.com"}, QStringLiteral("a.com, b.com\u2026")},
    };
    for (const auto &c : cases) {
        AutomationRule rule = AutomationRule::make();
        rule.name = c.name;
        rule.updateAllZones = c.allZones;
        rule.zoneNames = c.zones;
        EXPECT_EQ(rule.displayName(), c.expected) << c.name.toStdString();
    }
}

TEST(AutomationRuleTexts, ActionsSummary)
{
    AutomationRule rule = AutomationRule::make();
    EXPECT_EQ(rule.actionsSummary(), "No actions configured");
    rule.actions = {AutomationAction::make(AutomationActionType::purgeCache)};
    // One action takes the singular; from two on, the plural is used and the arrows follow the
    // order in the list, with repeats kept.
    EXPECT_EQ(rule.actionsSummary(), "1 action: Purge Cache");
    rule.actions.append(AutomationAction::make(AutomationActionType::purgeCache));
    rule.actions.append(AutomationAction::make(AutomationActionType::sendNtfyNotification));
    EXPECT_EQ(rule.actionsSummary(), QStringLiteral("3 actions: Purge Cache \u2192 Purge Cache \u2192 Send ntfy Notification"));
}

TEST(AutomationRuleTexts, ScheduleSummaryListsSundayLast)
{
    AutomationRule rule = AutomationRule::make();
    EXPECT_EQ(rule.scheduleSummary(), "No days selected");
    // Sunday is the lowest weekday number, so going through the days in number order would put it
    // first; the summary moves it to the end. The hour and minute are padded to two digits.
    rule.scheduleWeekdays = {AutomationWeekday::sunday, AutomationWeekday::monday, AutomationWeekday::friday};
    rule.scheduleHour = 7;
    rule.scheduleMinute = 5;
    EXPECT_EQ(rule.scheduleSummary(), "Mon, Fri, Sun at 07:05");
    // Three of these days are already there. They appear once in the text because inserting them
    // again changes nothing.
    for (AutomationWeekday day : allAutomationWeekdays())
        rule.scheduleWeekdays.insert(day);
    rule.scheduleHour = 3;
    rule.scheduleMinute = 0;
    EXPECT_EQ(rule.scheduleSummary(), "Mon, Tue, Wed, Thu, Fri, Sat, Sun at 03:00");
}

TEST(AutomationRuleCopy, DuplicateIsDisabledWithNewIdsAndNoMarks)
{
    AutomationRule rule = AutomationRule::make();
    rule.name = "  Home ";
    // The last address, the last update and the last firing are marks of past runs. They are
    // filled here so that the checks below can show that the copy starts without them.
    rule.lastIP = "1.2.3.4";
    rule.lastUpdated = QDateTime::currentDateTimeUtc();
    rule.lastScheduleFiredAt = QDateTime::currentDateTimeUtc();
    rule.actions = {AutomationAction::make(AutomationActionType::sendWebhook)};
    rule.actions[0].webhookURL = "https://example.com/hook";

    const AutomationRule copy = rule.duplicated();
    EXPECT_NE(copy.id, rule.id);
    EXPECT_EQ(copy.name, "Home (Copy)");
    EXPECT_FALSE(copy.isEnabled);
    EXPECT_FALSE(copy.lastIP);
    EXPECT_FALSE(copy.lastUpdated);
    EXPECT_FALSE(copy.lastScheduleFiredAt);
    ASSERT_EQ(copy.actions.size(), 1);
    EXPECT_NE(copy.actions[0].id, rule.actions[0].id);
    // With the original id put back, one comparison shows that the id is the only difference
    // between the two actions.
    AutomationAction sameId = copy.actions[0];
    sameId.id = rule.actions[0].id;
    EXPECT_EQ(sameId, rule.actions[0]);
    EXPECT_NE(copy, rule);

    // A blank name stays empty and gets no "(Copy)", so the copy can still fall back on its zone
    // names for display.
    rule.name = "   ";
    EXPECT_EQ(rule.duplicated().name, "");
}

TEST(AutomationWeekdays, QtDayOfWeekConvertsToSundayFirst)
{
    // Qt: Monday = 1 ... Sunday = 7.
    const int expected[] = {0, 2, 3, 4, 5, 6, 7, 1};
    // Index 0 is filler so that Qt's numbers can be used directly. The mapping is qt % 7 + 1:
    // Monday goes from 1 to 2, and Sunday from 7 to 1.
    for (int qt = 1; qt <= 7; ++qt)
        EXPECT_EQ(automationWeekdayNumber(qt), expected[qt]) << qt;
    // 2 June 2024 was a Sunday and 3 June a Monday, which ties the numbers to real dates.
    EXPECT_EQ(automationWeekdayNumber(QDate(2024, 6, 2).dayOfWeek()), int(AutomationWeekday::sunday));
    EXPECT_EQ(automationWeekdayNumber(QDate(2024, 6, 3).dayOfWeek()), int(AutomationWeekday::monday));
}

TEST(AutomationLogCoding, RoundTripWithResults)
{
    AutomationLog log;
    log.id = newAutomationId();
    log.timestamp = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    log.zoneId = "z1";
    log.zoneName = "2 zones";
    log.recordName = "1 action: Purge Cache";
    log.newIP = "";
    log.triggerSource = "URL trigger";
    // A failed result carries the zone's id and name, so the round trip covers the nested optional
    // fields too.
    log.actionResults = QList<AutomationActionResult>{
        AutomationActionResult::failed(AutomationActionType::purgeCache, "Error", "boom", QString("z1"), QString("a.com"))};
    const QByteArray bytes = encodeJson(QList<AutomationLog>{log}, true);
    const auto back = decodeJson<QList<AutomationLog>>(bytes);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].timestamp, log.timestamp);
    EXPECT_EQ(back[0].actionResults, log.actionResults);
    EXPECT_FALSE(back[0].errorMessage);
    // oldIP was never set, so its key must be missing from the file rather than null.
    EXPECT_FALSE(QJsonDocument::fromJson(bytes).array()[0].toObject().contains("oldIP"));
}
