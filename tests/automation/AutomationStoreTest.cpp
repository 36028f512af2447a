/*
 * Runs the services that keep automation rules and run logs as JSON files against a temporary
 * folder, and compares return values with what is on disk and what a later read gives. Rule
 * changes are announced through the event loop, so a test has to let it run before it judges a
 * spy. Damaged files are planted by hand to show that they are set aside under a new name instead
 * of being overwritten. The later tests cover the run log: its length, failed saves, exact bytes,
 * and the memory and text an entry may hold.
 */
#include <gtest/gtest.h>

#include "models/BoundedText.h"
#include "models/JsonDecoder.h"
#include "services/AutomationLogService.h"
#include "services/AutomationService.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// GoogleTest builds a new fixture for each test, so each has its own temporary directory. The
// folder inside it does not exist until a service or writeFile() makes it.
class AutomationStoreTest : public ::testing::Test
{
protected:
    QString rulesPath() const { return QDir(folder()).filePath("automation_rules.json"); }
    QString folder() const { return dir.filePath("Larkspan"); }

    // Creates the parent folder first, since QFile::open() makes no missing directories. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void writeFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QStringList asideFiles(const QString &prefix) const
    {
        return QDir(folder()).entryList({prefix + ".corrupt-*"}, QDir::Files);
    }

    QTemporaryDir dir;
};

// Other fields stay as make() sets them. The spoiled-file cases search the saved text for an
// isEnabled of true and the trigger publicIPChange, so they depend on those defaults.
AutomationRule named(const QString &id, const QString &name)
{
    AutomationRule rule = AutomationRule::make(id);
    rule.name = name;
    return rule;
}

} // namespace

TEST_F(AutomationStoreTest, AddCreatesTheFolderAndAFileWithOneRule)
{
    AutomationService store(folder());
    QSignalSpy changed(&store, &AutomationService::rulesChanged);
    ASSERT_TRUE(store.addRule(named("R1", "Home")));
    EXPECT_TRUE(QFile::exists(rulesPath()));
    EXPECT_EQ(QFile(rulesPath()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    const auto rules = store.loadRules();
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(rules[0].name, "Home");
    // wait() counts only a signal that comes after it starts, so an emission from inside addRule()
    // would let it run out and fail.
    EXPECT_TRUE(changed.wait(1000)); // announced later, on the event loop

    QFile file(rulesPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\n    {")) << "pretty-printed";
    EXPECT_LT(text.indexOf("\"actions\""), text.indexOf("\"createdAt\"")) << "keys sorted";
}

TEST_F(AutomationStoreTest, UpdateReplacesOnlyTheFirstMatchAndDeleteRemovesAll)
{
    AutomationService store(folder());
    // The id "A" is stored twice: the update changes index 0 and leaves "three" at index 2, while
    // the delete further down takes both and leaves one rule, "B".
    ASSERT_TRUE(store.saveRules({named("A", "one"), named("B", "two"), named("A", "three")}));
    EXPECT_TRUE(store.updateRule(named("A", "changed")));
    auto rules = store.loadRules();
    EXPECT_EQ(rules[0].name, "changed");
    EXPECT_EQ(rules[2].name, "three");

    // A signal still queued here would reach the spy created next and spoil its expected count of
    // zero.
    QCoreApplication::processEvents(); // the announcements of the writes above
    QSignalSpy changed(&store, &AutomationService::rulesChanged);
    const QByteArray before = [&] { QFile f(rulesPath()); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    EXPECT_FALSE(store.updateRule(named("missing", "x")));
    const QByteArray after = [&] { QFile f(rulesPath()); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    EXPECT_EQ(before, after);
    // Gives a wrongly queued announcement the chance to arrive; without this the count would be
    // zero either way.
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 0);

    EXPECT_TRUE(store.deleteRule("A"));
    rules = store.loadRules();
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(rules[0].id, "B");
    EXPECT_TRUE(store.deleteRule("missing")); // rewrites the same list and still announces
    EXPECT_TRUE(changed.wait(1000));
}

// Follows each damaged file through a fresh service: loadRules() moves it, rulesFileMovedTo()
// names the new path, rulesChanged follows on the event loop, and later writes start a new list.
// One bad value is enough to refuse the whole file; no rule is salvaged from it.
TEST_F(AutomationStoreTest, AnUnreadableFileIsMovedAsideAtOnceAndSaidWhere)
{
    // A good file to spoil in several ways.
    QByteArray good;
    {
        AutomationService writer(folder());
        ASSERT_TRUE(writer.saveRules({named("A", "one")}));
        QFile f(rulesPath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        good = f.readAll();
        f.remove();
    }
    const std::pair<const char *, QByteArray> cases[] = {
        {"garbage", "\x01\x02 not json at all"},
        {"cut JSON", good.left(good.size() / 2)},
        {"a wrong type", QByteArray(good).replace("\"isEnabled\": true", "\"isEnabled\": \"yes\"")},
        {"one bad value", QByteArray(good).replace("\"triggerType\": \"publicIPChange\"", "\"triggerType\": \"sometimes\"")},
        {"a fractional-second date", R"([{"id":"A","createdAt":"2024-01-01T00:00:00.5Z"},{"name":"no id"}])"},
        {"an empty file", ""},
    };
    for (const auto &[what, bytes] : cases) {
        SCOPED_TRACE(what);
        // A replace() that finds no match returns the text unchanged. This stops the test if the
        // saved spelling of a field changes, which would otherwise feed the service a good file.
        ASSERT_NE(bytes, good);
        // Files set aside by the previous case would break the count of one below. Their names
        // hold a time only to the second, so quick cases could also meet on the same name.
        for (const QString &old : asideFiles("automation_rules.json"))
            QFile::remove(QDir(folder()).filePath(old));
        writeFile(rulesPath(), bytes);
        AutomationService store(folder());
        QSignalSpy changed(&store, &AutomationService::rulesChanged);
        EXPECT_FALSE(store.rulesFileMovedTo());
        EXPECT_TRUE(store.loadRules().isEmpty());

        // Moved at once, before any write, and the service says where.
        EXPECT_FALSE(QFile::exists(rulesPath()));
        const QStringList aside = asideFiles("automation_rules.json");
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(QRegularExpression("^automation_rules\\.json\\.corrupt-\\d{8}T\\d{6}Z$").match(aside[0]).hasMatch())
            << aside[0].toStdString();
        ASSERT_TRUE(store.rulesFileMovedTo());
        EXPECT_EQ(*store.rulesFileMovedTo(), QDir(folder()).filePath(aside[0]));
        QFile kept(*store.rulesFileMovedTo());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bytes);
        EXPECT_TRUE(changed.wait(1000)) << "screens reload and show the notice";

        // Later reads and writes leave the kept file alone.
        ASSERT_TRUE(store.addRule(named("N", "new")));
        EXPECT_EQ(store.loadRules().size(), 1);
        EXPECT_EQ(asideFiles("automation_rules.json"), aside);
        QFile::remove(rulesPath());
    }
}

// Unlike a read-only mode, this obstacle also holds for root. Both services have to return false,
// saveRules() even for an empty list.
TEST_F(AutomationStoreTest, AFailedWriteIsReported)
{
    // The folder's place is taken by a file, so nothing can be written there.
    writeFile(folder(), "in the way");
    AutomationService store(folder());
    EXPECT_FALSE(store.addRule(named("A", "one")));
    EXPECT_FALSE(store.saveRules({}));
    AutomationLogService log(QDir(folder()).filePath("automation_logs.json"));
    AutomationLog entry;
    entry.id = "kept";
    EXPECT_FALSE(log.addLog(entry));
    EXPECT_EQ(log.logs().size(), 1) << "the entry stays in memory";
}

TEST_F(AutomationStoreTest, APatchKeepsAnEditSavedMeanwhile)
{
    AutomationService store(folder());
    AutomationRule rule = named("A", "before");
    ASSERT_TRUE(store.addRule(rule));
    // A run holds its copy of the rule while the user renames it.
    AutomationRule edited = rule;
    edited.name = "after";
    edited.isEnabled = false;
    ASSERT_TRUE(store.updateRule(edited));
    // patchRule() hands its function the rule as stored at that moment and saves the result.
    // Saving the run's own copy with updateRule() would bring back the name "before" and switch
    // the rule on again.
    ASSERT_TRUE(store.patchRule("A", [](AutomationRule &r) { r.lastIP = "1.2.3.4"; }));
    const AutomationRule stored = store.loadRules().first();
    EXPECT_EQ(stored.name, "after");
    EXPECT_FALSE(stored.isEnabled);
    EXPECT_EQ(stored.lastIP, "1.2.3.4");
    EXPECT_FALSE(store.patchRule("gone", [](AutomationRule &) {}));
}

// The log holds at most 1000 entries. Ids 0 to 999 fill it, the added one makes 1001, and the cut
// takes id 0 from the front, so "1" comes first.
TEST_F(AutomationStoreTest, RunLogKeepsTheNewestThousand)
{
    const QString path = QDir(folder()).filePath("automation_logs.json");
    AutomationLogService log(path);
    QList<AutomationLog> many;
    for (int i = 0; i < 1000; ++i) {
        AutomationLog entry;
        entry.id = QString::number(i);
        entry.timestamp = QDateTime::fromSecsSinceEpoch(1'700'000'000 + i, Qt::UTC);
        many.append(entry);
    }
    log.setLogsForTesting(many);
    AutomationLog newest;
    newest.id = "newest";
    newest.timestamp = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    ASSERT_TRUE(log.addLog(newest));
    EXPECT_EQ(log.logs().size(), 1000);
    EXPECT_EQ(log.logs().first().id, "1");
    EXPECT_EQ(log.logs().last().id, "newest");

    AutomationLogService reread(path);
    EXPECT_EQ(reread.logs().size(), 1000);
    EXPECT_EQ(reread.logs().last().id, "newest");
}

TEST_F(AutomationStoreTest, ClearLeavesAnEmptyArrayAndAnUnreadableLogIsKeptAside)
{
    const QString path = QDir(folder()).filePath("automation_logs.json");
    writeFile(path, "not json");
    AutomationLogService log(path);
    EXPECT_TRUE(log.logs().isEmpty());
    ASSERT_TRUE(log.clearLogs());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).array().size(), 0);
    EXPECT_EQ(asideFiles("automation_logs.json").size(), 1);
}

// A run that could not be written is said, stays in memory and goes out with the next save that works.
TEST_F(AutomationStoreTest, AFailedRunLogSaveIsSaid)
{
    const QString path = QDir(folder()).filePath("automation_logs.json");
    AutomationLogService log(path);
    ASSERT_TRUE(log.clearLogs());
    QSignalSpy failures(&log, &AutomationLogService::saveFailed);
    // Mode 0444 takes away the owner's right to write but leaves reading possible, which the fresh
    // service below needs. It stops an ordinary user only; root writes regardless of mode bits.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);

    AutomationLog entry;
    entry.id = "unsaved";
    entry.timestamp = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    EXPECT_FALSE(log.addLog(entry));
    // Checked without running the event loop: saveFailed is emitted before addLog() returns,
    // unlike rulesChanged.
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures.at(0).at(0).toString(),
              "Failed to save the automation run log. Could not save \"automation_logs.json\": Permission denied");
    EXPECT_EQ(log.logs().size(), 1);
    EXPECT_TRUE(AutomationLogService(path).logs().isEmpty());

    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    entry.id = "next";
    EXPECT_TRUE(log.addLog(entry));
    EXPECT_EQ(failures.count(), 1);
    // A save writes the whole list, so "unsaved" reaches the disk together with "next", which
    // makes two.
    EXPECT_EQ(AutomationLogService(path).logs().size(), 2);
}

// The file has to match, byte for byte, what encodeJson() makes of the whole list: when empty,
// after each added entry and after a reload. However the service puts its text together, the
// result must not differ from that.
TEST_F(AutomationStoreTest, TheRunLogIsWrittenAsTheWholeListEncodesEntryByEntry)
{
    const QString path = QDir(folder()).filePath("automation_logs.json");
    auto fileBytes = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    AutomationLogService log(path);
    ASSERT_TRUE(log.clearLogs());
    EXPECT_EQ(fileBytes(), encodeJson(QList<AutomationLog>{}, true));

    // One entry fills many optional fields and the other has just an id and a time, so present and
    // absent fields are both compared. The error text holds characters that JSON must escape.
    AutomationLog rich;
    rich.id = "R";
    rich.timestamp = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    rich.zoneName = "alpha.com";
    rich.recordName = "1 action: Update DNS Record";
    rich.oldIP = "192.0.2.1";
    rich.newIP = "198.51.100.7";
    rich.errorMessage = QString::fromUtf8("quote \" backslash \\ newline \n and \u00e9");
    rich.triggerSource = "Public IP poll";
    rich.actionResults = QList<AutomationActionResult>{
        AutomationActionResult::succeeded(AutomationActionType::updateDNSRecord, "alpha.com \u2192 198.51.100.7", "z1", "alpha.com"),
        AutomationActionResult::failed(AutomationActionType::sendWebhook, "POST", "timed out")};
    AutomationLog bare;
    bare.id = "B";
    bare.timestamp = QDateTime::fromSecsSinceEpoch(1'700'000'001, Qt::UTC);
    // Adds rich, bare, rich. The id "R" comes twice and both entries stay, so the one added after
    // the reload makes 4.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(log.addLog(i % 2 ? bare : rich));
        EXPECT_EQ(fileBytes(), encodeJson(log.logs(), true)) << i;
    }
    // After a reload the first save encodes every entry again, the same way.
    log.reloadForTesting();
    ASSERT_TRUE(log.addLog(bare));
    EXPECT_EQ(fileBytes(), encodeJson(log.logs(), true));
    EXPECT_EQ(AutomationLogService(path).logs().size(), 4);
}

TEST_F(AutomationStoreTest, AKeptRunLogEntryHoldsNoBlockOfTheAnswersItCameFrom)
{
    // Texts decoded from one answer share a block of memory; a run kept for weeks must not hold it.
    const auto decoded = decodeJson<QList<QString>>(R"(["rule-1", "Home", "203.0.113.7", "alpha.com", "z1"])");
    // The text "rule-1" has 6 characters, so a capacity of 1000 or more means that it sits in a
    // larger shared block. With less there is nothing to test.
    if (decoded[0].capacity() < 1000)
        GTEST_SKIP() << "decoded texts have memory of their own";
    AutomationLogService log(QDir(folder()).filePath("automation_logs.json"));
    AutomationLog entry;
    entry.id = "E";
    entry.timestamp = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    entry.ruleId = decoded[0];
    entry.ruleName = decoded[1];
    entry.oldIP = decoded[2];
    entry.zoneName = decoded[3];
    entry.actionResults = QList<AutomationActionResult>{AutomationActionResult::succeeded(
        AutomationActionType::updateDNSRecord, decoded[3], decoded[4], decoded[3])};
    ASSERT_TRUE(log.addLog(entry));

    const AutomationLog &kept = log.logs().last();
    const AutomationActionResult &result = kept.actionResults->first();
    // Copying a QString shares its buffer, so capacity() on these copies still tells the size of
    // the stored ones.
    const QList<QString> texts{*kept.ruleId, *kept.ruleName, *kept.oldIP, kept.zoneName, result.detail,
                               *result.zoneId, *result.zoneName};
    EXPECT_EQ(texts, (QList<QString>{"rule-1", "Home", "203.0.113.7", "alpha.com", "alpha.com", "z1", "alpha.com"}));
    for (const QString &text : texts)
        EXPECT_LT(text.capacity(), 64) << qPrintable(text);
}

// The run log keeps a server's text within bounds: a zone's name to a DNS name's length, a detail or an error to
// what a screen shows, each cut in its middle. Four runs naming zones of 1,000,000 characters stay a few kilobytes,
// and a log an earlier version wrote whole is cut as it is read.
TEST_F(AutomationStoreTest, TheRunLogKeepsServerTextsBounded)
{
    const QString path = QDir(folder()).filePath("automation_logs.json");
    const QString huge(1'000'000, QLatin1Char('z'));
    // Eight fields of a million characters each, four in the entry and four in its action result:
    // about 8 million characters per run.
    const auto run = [&](int i) {
        AutomationLog entry;
        entry.id = QString::number(i);
        entry.timestamp = QDateTime::fromSecsSinceEpoch(1'700'000'000 + i, Qt::UTC);
        entry.zoneId = huge;
        entry.zoneName = huge;
        entry.recordName = huge;
        entry.errorMessage = huge;
        entry.actionResults = QList<AutomationActionResult>{
            AutomationActionResult::failed(AutomationActionType::updateDNSRecord, huge, huge, huge, huge)};
        return entry;
    };
    const auto expectBounded = [](const AutomationLog &entry) {
        EXPECT_LE(entry.zoneName.size(), AutomationLogService::nameChars);
        EXPECT_LE(entry.zoneId.size(), AutomationLogService::idChars);
        EXPECT_LE(entry.recordName.size(), BoundedText::fieldChars);
        EXPECT_LE(entry.errorMessage->size(), BoundedText::errorChars);
        const AutomationActionResult &result = entry.actionResults->first();
        EXPECT_LE(result.zoneName->size(), AutomationLogService::nameChars);
        EXPECT_LE(result.detail.size(), BoundedText::fieldChars);
        EXPECT_LE(result.errorMessage->size(), BoundedText::errorChars);
    };
    {
        AutomationLogService log(path);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(log.addLog(run(i)));
        for (const AutomationLog &entry : log.logs())
            expectBounded(entry);
    }
    // Allows 16 KiB for each of the four runs, 65,536 bytes together, where the uncut texts would
    // take about 32 million characters.
    EXPECT_LT(QFileInfo(path).size(), 4 * 16 * 1024);

    // Encodes the entry directly and not through addLog(), so the file holds the texts uncut. It
    // also replaces the four runs written above, hence the size of one after reading.
    QJsonArray whole;
    whole.append(run(9).toJson());
    writeFile(path, QJsonDocument(whole).toJson());
    AutomationLogService reread(path);
    ASSERT_EQ(reread.logs().size(), 1);
    expectBounded(reread.logs().first());
}
