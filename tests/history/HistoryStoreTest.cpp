// Over 600 lines on purpose: the History store's encoding, cap, relaunch and unconfirmed entries share one fixture.
#include "app/LarkspanApp.h"
#include "history/HistoryTestPrinters.h"
#include "models/DNSHistoryEntry.h"
#include "models/JsonDecoder.h"
#include "networking/ChangeOutcome.h"
#include "networking/RequestBudget.h"
#include "platform/Defaults.h"
#include "services/DNSHistoryService.h"
#include "services/StatusBarService.h"
#include "models/BoundedText.h"
#include "support/RunSync.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// An open failure yields empty bytes rather than an error, so a caller must assert that the result
// is not empty. Otherwise a missing fixture would look like an empty history.
QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(LARKSPAN_HISTORY_FIXTURES_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Reads the bytes under the History key straight from Defaults, not the service's own list, so a
// test sees what a relaunch would load. Bytes that do not parse, or that hold something other than
// a list, come back as an empty array; the size checks in the callers catch that.
QJsonArray storedArray()
{
    return QJsonDocument::fromJson(Defaults::shared().bytesValue(DNSHistoryService::key)).array();
}

// Times are fixed offsets from 10:00 UTC on 1 March 2024, so order never depends on when the test
// runs: 5 gives 10:05 and -3 gives 09:57. The zone is always zone-1 and the action always an add,
// which the batch and unconfirmed tests rely on when they look entries up.
DNSHistoryEntry sample(const QString &name, int minutesAfter = 0)
{
    return DNSHistoryEntry::make(QStringLiteral("example.com"), QStringLiteral("zone-1"), DNSHistoryAction::added,
                                 QStringLiteral("A"), name,
                                 QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC).addSecs(60 * minutesAfter));
}

// Defaults and the History service are shared by the whole process, so entries one test leaves
// behind would be loaded or counted by the next. The fixture clears the stored keys and the
// service's list on both sides of each test.
class HistoryStoreTest : public ::testing::Test
{
protected:
    // The keys go first and the reload comes last: reloading earlier would read the previous
    // test's entries back into the service. Both copies of damaged data are removed too, because a
    // copy already present decides which key the next one is written to.
    void SetUp() override
    {
        Defaults::shared().remove(DNSHistoryService::key);
        Defaults::shared().remove(DNSHistoryService::corruptKey);
        Defaults::shared().remove(DNSHistoryService::corruptKey + QStringLiteral(".2"));
        DNSHistoryService::shared().reload();
    }
    void TearDown() override { SetUp(); }
};

} // namespace

TEST_F(HistoryStoreTest, GoldenFileReadsAndWritesBackTheSameJson)
{
    const QByteArray golden = fixture(QStringLiteral("history-golden.json"));
    ASSERT_FALSE(golden.isEmpty());
    Defaults::shared().setValue(DNSHistoryService::key, golden);
    auto &history = DNSHistoryService::shared();
    history.reload();

    ASSERT_EQ(history.entries().size(), 3);
    const DNSHistoryEntry &edit = history.entries()[0];
    EXPECT_EQ(edit.idString(), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    // The half second must survive decoding; dates are stored as fractional seconds, so rounding
    // to whole seconds would show here and again in the round trip below.
    EXPECT_EQ(edit.date, QDateTime(QDate(2024, 3, 1), QTime(12, 0, 0, 500), Qt::UTC));
    EXPECT_EQ(edit.action, DNSHistoryAction::edited);
    EXPECT_EQ(edit.oldTTL, 3600);
    EXPECT_EQ(edit.newTTL, 1);
    EXPECT_EQ(edit.oldProxied, false);
    EXPECT_EQ(edit.priority, 10);
    EXPECT_EQ(edit.batchId, QStringLiteral("B7E1C2D4-0000-4000-8000-000000000001"));
    const DNSHistoryEntry &add = history.entries()[1];
    EXPECT_EQ(add.date, QDateTime(QDate(2024, 3, 1), QTime(11, 0), Qt::UTC));
    // Each operand tests whether the optional is present, not what it holds: a proxied flag
    // present as false, or a TTL present as 0, would fail this check just as a real value would.
    EXPECT_FALSE(add.oldValue || add.comment || add.recordId || add.oldTTL || add.newTTL || add.oldProxied
                 || add.newProxied || add.batchId || add.priority || add.reversesEntryId);
    const DNSHistoryEntry &del = history.entries()[2];
    // An absent old value does not compare equal to a string, so this passes only when the key was
    // read as present and empty. The difference matters for rollback, where an empty old value can
    // be restored and a missing one cannot.
    EXPECT_EQ(del.oldValue, QString());
    EXPECT_EQ(del.reversesEntryId, add.id);

    // Writing the list back gives the golden document: same keys, same numbers, nothing added.
    QJsonArray written;
    for (const DNSHistoryEntry &e : history.entries())
        written.append(e.toJson());
    // Parsed documents are compared, so spacing and key order are free to differ from the fixture,
    // while an extra key, a null written for an absent optional or a changed number fails.
    EXPECT_EQ(QJsonDocument(written), QJsonDocument::fromJson(golden));

    // And a record() stores it compact, newest first, with the old entries untouched.
    history.record(sample(QStringLiteral("new.example.com")));
    const QByteArray stored = Defaults::shared().bytesValue(DNSHistoryService::key);
    // JSON escapes a line break inside a string, so a raw newline in the bytes could only come
    // from the indented form.
    EXPECT_FALSE(stored.contains('\n'));
    QJsonArray expected = QJsonDocument::fromJson(golden).array();
    expected.prepend(history.entries()[0].toJson());
    EXPECT_EQ(QJsonDocument::fromJson(stored).array(), expected);
}

// Pins the stored form of a minimal entry. Dates count seconds from the start of 2001 in UTC, so
// 00:01:00.250 on that first day is 60 + 0.25 = 60.25. The id goes in lower case with braces and
// must come out in upper case without them.
TEST_F(HistoryStoreTest, EncodedEntryUsesReferenceDateUpperCaseIdAndOmitsAbsentOptionals)
{
    DNSHistoryEntry e = sample(QStringLiteral("www"));
    e.id = QUuid::fromString(QStringLiteral("{a1b2c3d4-e5f6-4711-8899-aabbccddeeff}"));
    e.date = QDateTime(QDate(2001, 1, 1), QTime(0, 1, 0, 250), Qt::UTC);
    const QJsonObject o = e.toJson();
    EXPECT_EQ(o.value("id").toString(), QStringLiteral("A1B2C3D4-E5F6-4711-8899-AABBCCDDEEFF"));
    EXPECT_TRUE(o.value("date").isDouble());
    EXPECT_DOUBLE_EQ(o.value("date").toDouble(), 60.25);
    EXPECT_EQ(o.value("action").toString(), QStringLiteral("Added"));
    const QStringList keys = o.keys();
    // Compared as sets because key order carries no meaning. The seven keys are the whole entry:
    // an optional that is not set must leave no key at all, not a null.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()),
              (QSet<QString>{"id", "date", "zoneName", "zoneId", "action", "recordType", "recordName"}));
}

TEST_F(HistoryStoreTest, NullOptionalsAndUnknownKeysAreAccepted)
{
    // A null optional has to read the same as an absent one, and a key this code does not know
    // must be passed over, so that a list written with more fields still loads. The lower-case id
    // is accepted and given back in upper case.
    const QJsonObject o = QJsonDocument::fromJson(R"({"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","date":1,
        "zoneName":"z","zoneId":"zid","action":"Deleted","recordType":"A","recordName":"n","oldTTL":null,
        "comment":null,"priority":null,"somethingNew":[1,2]})").object();
    const DNSHistoryEntry e = DNSHistoryEntry::fromJson(o);
    EXPECT_FALSE(e.oldTTL.has_value());
    EXPECT_FALSE(e.comment.has_value());
    EXPECT_FALSE(e.priority.has_value());
    EXPECT_EQ(e.idString(), QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));
}

TEST_F(HistoryStoreTest, EachUnreadableEntryIsRejected)
{
    // Each case spoils one key of this otherwise valid entry, so a throw can only come from that
    // key.
    const QJsonObject good = sample(QStringLiteral("n")).toJson();
    struct Case { const char *what; QString key; QJsonValue value; };
    const QList<Case> cases = {
        {"missing recordName", "recordName", QJsonValue(QJsonValue::Undefined)},
        {"null zoneId", "zoneId", QJsonValue(QJsonValue::Null)},
        {"unknown action", "action", "Renamed"},
        {"id not a UUID", "id", "not-a-uuid"},
        {"date as ISO text", "date", "2024-03-01T10:00:00Z"},
        {"TTL as text", "oldTTL", "300"},
        {"TTL with a fraction", "newTTL", 1.5},
        {"proxied as number", "oldProxied", 1},
        {"batch id as number", "batchId", 7},
    };
    for (const Case &c : cases) {
        QJsonObject o = good;
        // Undefined marks a key to take out, which is a different case from Null: a null stays in
        // the object and must be rejected for a required field on its own account.
        if (c.value.isUndefined())
            o.remove(c.key);
        else
            o.insert(c.key, c.value);
        EXPECT_THROW(DNSHistoryEntry::fromJson(o), DNSHistoryDecodingError) << c.what;
    }
    // The control for the loop above: if the untouched entry also threw, every case would pass
    // without proving anything.
    EXPECT_NO_THROW(DNSHistoryEntry::fromJson(good));
}

TEST_F(HistoryStoreTest, OneBadEntryAmongGoodOnesIsSkippedAndTheOriginalKept)
{
    QJsonArray array;
    array.append(sample(QStringLiteral("first"), 2).toJson());
    QJsonObject bad = sample(QStringLiteral("bad"), 1).toJson();
    bad.remove(QStringLiteral("recordName"));
    array.append(bad);
    array.append(sample(QStringLiteral("third"), 0).toJson());
    // Kept as exact bytes, since the copy put aside later has to be the original text and not a
    // fresh encoding of the entries that could be read.
    const QByteArray original = QJsonDocument(array).toJson(QJsonDocument::Compact);
    Defaults::shared().setValue(DNSHistoryService::key, original);

    auto &history = DNSHistoryService::shared();
    history.reload();
    ASSERT_EQ(history.entries().size(), 2);
    EXPECT_EQ(history.entries()[0].recordName, QStringLiteral("first"));
    EXPECT_EQ(history.entries()[1].recordName, QStringLiteral("third"));
    // Loading alone changes nothing stored.
    EXPECT_EQ(Defaults::shared().bytesValue(DNSHistoryService::key), original);
    EXPECT_FALSE(Defaults::shared().contains(DNSHistoryService::corruptKey));

    // The first write after a damaged load is what would lose the unreadable entry, so the
    // original is copied aside at that point. The list then holds three entries, fresh, first and
    // third, while the bad one survives only in the copy.
    history.record(sample(QStringLiteral("fresh"), 3));
    EXPECT_EQ(Defaults::shared().bytesValue(DNSHistoryService::corruptKey), original);
    EXPECT_EQ(storedArray().size(), 3);
}

TEST_F(HistoryStoreTest, WhollyUnreadableValueStartsEmptyAndIsCopiedAsideBeforeTheFirstWrite)
{
    // A cut-off object: it neither parses nor would be a list if it did, so no single entry can be
    // rescued from it.
    const QByteArray garbage = "{\"not\": \"a list\"";
    Defaults::shared().setValue(DNSHistoryService::key, garbage);
    auto &history = DNSHistoryService::shared();
    history.reload();
    EXPECT_TRUE(history.entries().isEmpty());

    history.record(sample(QStringLiteral("one")));
    EXPECT_EQ(Defaults::shared().bytesValue(DNSHistoryService::corruptKey), garbage);
    EXPECT_EQ(storedArray().size(), 1);

    // The copy is made once; later writes leave it alone.
    history.record(sample(QStringLiteral("two")));
    EXPECT_EQ(Defaults::shared().bytesValue(DNSHistoryService::corruptKey), garbage);

    // Damaged again: said, and kept beside the first copy rather than over it.
    StatusBarService::shared().hide();
    const QByteArray again = "[1, 2";
    Defaults::shared().setValue(DNSHistoryService::key, again);
    history.reload();
    // Polled rather than read once, so the test does not depend on the message being shown before
    // reload returns.
    EXPECT_TRUE(waitUntil([] { return StatusBarService::shared().messageText() == DNSHistoryService::damagedText; }));
    // The first copy still occupies its key, so this write has to put the second damaged value
    // under the key ending in .2. Both originals are then there to recover from.
    history.record(sample(QStringLiteral("three")));
    EXPECT_EQ(Defaults::shared().bytesValue(DNSHistoryService::corruptKey), garbage);
    EXPECT_EQ(Defaults::shared().bytesValue(DNSHistoryService::corruptKey + QStringLiteral(".2")), again);
}

TEST_F(HistoryStoreTest, RecordKeepsNewestFirstAndCapsAtOneThousand)
{
    auto &history = DNSHistoryService::shared();
    // The full list is written to Defaults in one go instead of through a thousand record calls.
    // Entry r0 is dated 10:00 and each later one a minute earlier, so the list is already newest
    // first and r999 is the oldest.
    QJsonArray array;
    for (int i = 0; i < DNSHistoryService::maxCount; ++i)
        array.append(sample(QStringLiteral("r%1").arg(i), -i).toJson());
    Defaults::shared().setValue(DNSHistoryService::key, QJsonDocument(array).toJson(QJsonDocument::Compact));
    history.reload();
    ASSERT_EQ(history.entries().size(), 1000);

    // Created after the reload, so it counts only the signal that record sends.
    QSignalSpy changed(&history, &DNSHistoryService::entriesChanged);
    history.record(sample(QStringLiteral("newest"), 5));
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(history.entries().size(), 1000);
    EXPECT_EQ(history.entries().first().recordName, QStringLiteral("newest"));
    EXPECT_EQ(history.entries()[1].recordName, QStringLiteral("r0"));
    // One entry in pushes one out: newest takes the front, r0 moves to second place and r999 drops
    // off, leaving r998 at the end. The stored list is checked for the same cut, because memory
    // and storage could be capped differently.
    EXPECT_EQ(history.entries().last().recordName, QStringLiteral("r998"));
    const QJsonArray stored = storedArray();
    ASSERT_EQ(stored.size(), 1000);
    EXPECT_EQ(stored.first().toObject().value("recordName").toString(), QStringLiteral("newest"));
    EXPECT_EQ(stored.last().toObject().value("recordName").toString(), QStringLiteral("r998"));
}

// Appends reuse each entry's encoded form: what is stored must stay exactly what encoding the whole list
// writes, through loads, appends past the cap and clears.
TEST_F(HistoryStoreTest, StoredBytesEqualAFreshEncodingOfTheWholeList)
{
    auto &history = DNSHistoryService::shared();
    // Compares bytes, not parsed JSON. Entries encoded at different times are joined into one
    // text, so even a difference in escaping, separators or key order between the two ways of
    // writing has to fail.
    const auto expectStoredMatchesEntries = [&history] {
        QJsonArray array;
        for (const DNSHistoryEntry &e : history.entries())
            array.append(e.toJson());
        EXPECT_EQ(Defaults::shared().bytesValue(DNSHistoryService::key),
                  QJsonDocument(array).toJson(QJsonDocument::Compact));
    };
    QJsonArray seeded;
    // Seeding one short of the cap lets the three appends cover both paths: with a cap of 1000,
    // the first takes the list from 999 to 1000 and the next two each have to drop the oldest
    // entry along with its encoded form.
    for (int i = 0; i < DNSHistoryService::maxCount - 1; ++i)
        seeded.append(sample(QStringLiteral("s%1").arg(i), -i).toJson());
    Defaults::shared().setValue(DNSHistoryService::key, QJsonDocument(seeded).toJson(QJsonDocument::Compact));
    history.reload();
    for (int i = 0; i < 3; ++i) {
        auto entry = sample(QStringLiteral("n%1").arg(i), i);
        // A quote needs escaping and é takes more than one byte in UTF-8, so a reused encoding
        // that was escaped twice or measured in characters would no longer match.
        entry.comment = QStringLiteral("quote \" and \u00e9");
        history.record(entry);
        expectStoredMatchesEntries();
    }
    EXPECT_EQ(history.entries().size(), DNSHistoryService::maxCount);
    // Clearing has to forget the encoded forms as well as the entries; a leftover would be written
    // again beside the next one recorded.
    history.clearHistory();
    history.record(sample(QStringLiteral("after-clear")));
    expectStoredMatchesEntries();
    EXPECT_EQ(storedArray().size(), 1);
}

TEST_F(HistoryStoreTest, ClearRemovesTheKeyAndARelaunchStartsEmpty)
{
    auto &history = DNSHistoryService::shared();
    history.record(sample(QStringLiteral("a")));
    ASSERT_TRUE(Defaults::shared().contains(DNSHistoryService::key));
    QSignalSpy changed(&history, &DNSHistoryService::entriesChanged);
    history.clearHistory();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(history.entries().isEmpty());
    // The key itself must be gone, not left holding an empty list. The reload that follows shows
    // that nothing stored can bring the entries back.
    EXPECT_FALSE(Defaults::shared().contains(DNSHistoryService::key));
    history.reload();
    EXPECT_TRUE(history.entries().isEmpty());
}

TEST_F(HistoryStoreTest, EntriesInBatchKeepNewestFirst)
{
    auto &history = DNSHistoryService::shared();
    // Entry r2 is left out of the batch on purpose, so the lookup must skip over it and still keep
    // the order of the others: r3, r1, r0.
    for (int i = 0; i < 4; ++i) {
        DNSHistoryEntry e = sample(QStringLiteral("r%1").arg(i), i);
        if (i != 2)
            e.batchId = QStringLiteral("batch-1");
        history.record(e);
    }
    const auto batch = history.entries(QStringLiteral("batch-1"));
    ASSERT_EQ(batch.size(), 3);
    EXPECT_EQ(batch[0].recordName, QStringLiteral("r3"));
    EXPECT_EQ(batch[1].recordName, QStringLiteral("r1"));
    EXPECT_EQ(batch[2].recordName, QStringLiteral("r0"));
    EXPECT_TRUE(history.entries(QStringLiteral("other")).isEmpty());
}

TEST(HistoryEntryTest, SupportsReliableRollbackTable)
{
    struct Case { DNSHistoryAction action; QString type; std::optional<QString> oldValue; std::optional<QString> recordId; bool expected; };
    // What undoing each action depends on: a deletion needs a record type and an old value, an
    // addition needs the record's id, and an edit needs both the id and the old value. Presence is
    // what counts, so an empty string passes where an absent value fails.
    const QList<Case> cases = {
        {DNSHistoryAction::deleted, "A", "192.0.2.1", std::nullopt, true},
        {DNSHistoryAction::deleted, "TXT", "", std::nullopt, true},          // empty old value counts
        {DNSHistoryAction::deleted, "", "192.0.2.1", "rec", false},          // no type to re-create
        {DNSHistoryAction::deleted, "A", std::nullopt, "rec", false},
        {DNSHistoryAction::added, "A", std::nullopt, "", true},              // empty id counts
        {DNSHistoryAction::added, "A", "x", std::nullopt, false},
        {DNSHistoryAction::edited, "CNAME", "x", "rec", true},
        {DNSHistoryAction::edited, "CNAME", "x", std::nullopt, false},
        {DNSHistoryAction::edited, "CNAME", std::nullopt, "rec", false},     // nothing captured to restore
    };
    for (const Case &c : cases) {
        DNSHistoryEntry e = DNSHistoryEntry::make("z", "zid", c.action, c.type, "name");
        e.oldValue = c.oldValue;
        e.recordId = c.recordId;
        EXPECT_EQ(e.supportsReliableRollback(), c.expected)
            << dnsHistoryActionRawValue(c.action).toStdString() << " type=" << c.type.toStdString();
    }
}

// An unconfirmed change is stored with its mark and what it sent, and reads back so after a relaunch; an
// entry stored without them (every older file) loads as confirmed.
TEST_F(HistoryStoreTest, AnUnconfirmedEntryKeepsItsMarkAndWhatItSentAcrossARelaunch)
{
    auto &history = DNSHistoryService::shared();
    DNSHistoryEntry e = sample(QStringLiteral("www"));
    e.unconfirmed = true;
    // The nested object checks that what was sent is kept as structured JSON and not flattened to
    // text, since a record such as CAA carries its value in data and not in a content string.
    e.sent = QJsonObject{{"type", "CAA"}, {"name", "www"}, {"data", QJsonObject{{"flags", 0}, {"tag", "issue"}}}};
    history.record(sample(QStringLiteral("older")));
    history.record(e);
    EXPECT_TRUE(storedArray().at(0).toObject().value("unconfirmed").toBool());
    // The plain entry was recorded first, so it sits at index 1. Its stored form must not mention
    // the mark or the sent body at all, which keeps confirmed entries in the same shape as ones
    // stored before those fields existed.
    EXPECT_FALSE(storedArray().at(1).toObject().contains("unconfirmed"));
    EXPECT_FALSE(storedArray().at(1).toObject().contains("sent"));

    history.reload();
    ASSERT_EQ(history.entries().size(), 2);
    EXPECT_TRUE(history.entries()[0].unconfirmed);
    EXPECT_EQ(history.entries()[0].sent, e.sent);
    EXPECT_FALSE(history.entries()[1].unconfirmed);
    EXPECT_EQ(history.unconfirmedEntries(QStringLiteral("zone-1")).size(), 1);

    // Apart from sent this entry is valid. A body that is present but not an object makes the
    // whole entry unreadable instead of being dropped quietly.
    const QJsonObject wrong = QJsonDocument::fromJson(R"({"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","date":1,
        "zoneName":"z","zoneId":"zid","action":"Added","recordType":"A","recordName":"n","sent":"text"})").object();
    EXPECT_THROW(DNSHistoryEntry::fromJson(wrong), DNSHistoryDecodingError);
}

namespace {

// Builds a record as a zone listing would return it. The default TTL of 1 is the value that reason
// texts print as Auto.
DNSRecord listed(const QString &id, const QString &type, const QString &name, const QString &content,
                 std::optional<qint64> ttl = 1, std::optional<bool> proxied = false)
{
    DNSRecord r;
    r.id = id;
    r.type = type;
    r.name = name;
    r.content = content;
    r.ttl = ttl;
    r.proxied = proxied;
    return r;
}

} // namespace

// How a whole listing of the zone judges each kind of unconfirmed change. "Not made" needs the zone as it was
// before, read once the server can no longer be acting on the change: a young entry is only ever confirmed.
// An add is judged against the records of its type and name the zone held before it was sent: none of them
// ever confirms it, a new one holding what was sent does whatever its TTL now, and another new one of that
// type and name leaves it waiting, saying why.
TEST(HistorySettleTest, AListingJudgesEachUnconfirmedChange)
{
    using V = DNSHistoryService::Verdict;
    // The name is sent as the short "api", while the listing gives "api.example.com", so judging
    // has to complete it with the zone name. Another row lists "API.example.com.", which must
    // match as well despite its capitals and final dot.
    const auto added = [] {
        auto e = DNSHistoryEntry::make("example.com", "z", DNSHistoryAction::added, "A", "api");
        e.unconfirmed = true;
        e.sent = QJsonObject{{"type", "A"}, {"name", "api"}, {"content", "192.0.2.10"}, {"ttl", 1}, {"proxied", false}};
        e.before = QStringList{"other"};
        return e;
    }();
    // Sent while the zone already held a record as sent, "held".
    auto addedOverHeld = added;
    addedOverHeld.before = QStringList{"held"};
    auto addedLongAgo = added; // logged before what was there was kept
    // An absent list and an empty one mean different things. Empty says the zone held no such
    // record before, so any match is new; absent says nobody knows, so a match proves nothing.
    addedLongAgo.before.reset();
    const auto edited = [] {
        auto e = DNSHistoryEntry::make("example.com", "z", DNSHistoryAction::edited, "A", "www.example.com");
        e.unconfirmed = true;
        e.recordId = "r1";
        e.oldValue = "192.0.2.1";
        e.oldTTL = 300;
        e.sent = QJsonObject{{"type", "A"}, {"name", "www.example.com"}, {"content", "192.0.2.2"}, {"ttl", 300}};
        return e;
    }();
    const auto deleted = [] {
        auto e = DNSHistoryEntry::make("example.com", "z", DNSHistoryAction::deleted, "A", "www.example.com");
        e.unconfirmed = true;
        e.recordId = "r1";
        e.oldValue = "192.0.2.1";
        return e;
    }();
    const DNSRecord madeApi = listed("new", "A", "api.example.com", "192.0.2.10");
    const DNSRecord otherApi = listed("other", "A", "api.example.com", "192.0.2.99");
    const DNSRecord wwwBefore = listed("r1", "A", "www.example.com", "192.0.2.1", 300);
    const DNSRecord wwwAfter = listed("r1", "A", "www.example.com", "192.0.2.2", 300);
    const DNSRecord wwwElse = listed("r1", "A", "www.example.com", "192.0.2.7", 300);

    // The old flag says whether the listing was begun late enough to prove that a change was not
    // made. The shownBy text is the id of the record that proves it was made, and stays empty when
    // no record does, as for a deletion, whose proof is that the record is missing.
    struct Case { const char *what; DNSHistoryEntry entry; QList<DNSRecord> records; bool old; V verdict; QString shownBy; };
    const QList<Case> cases = {
        {"add made", added, {otherApi, madeApi}, false, V::made, "new"},
        {"add absent, young", added, {otherApi}, false, V::unsettled, ""},
        {"add absent, old", added, {otherApi}, true, V::notMade, ""},
        {"add matched twice", added, {madeApi, listed("dup", "A", "API.example.com.", "192.0.2.10")}, true, V::unsettled, ""},
        {"add made, its TTL changed since", added, {otherApi, listed("new", "A", "api.example.com", "192.0.2.10", 300)},
         false, V::made, "new"},
        {"add held before, old", addedOverHeld, {listed("held", "A", "api.example.com", "192.0.2.10")}, true, V::notMade, ""},
        {"add: another new record of that type and name", added, {otherApi, listed("x", "A", "api.example.com", "192.0.2.5")},
         true, V::unsettled, ""},
        {"add kept no before, another record of that name", addedLongAgo, {otherApi}, true, V::unsettled, ""},
        // Kept by an earlier version without the ids before it: a record as sent may be an older one.
        {"add kept no before, a record as sent", addedLongAgo, {madeApi}, false, V::unsettled, ""},
        {"add kept no before, a record as sent, old", addedLongAgo, {madeApi}, true, V::unsettled, ""},
        {"add kept no before, none of that name, old", addedLongAgo, {wwwBefore}, true, V::notMade, ""},
        {"edit made", edited, {wwwAfter}, false, V::made, "r1"},
        {"edit as before, young", edited, {wwwBefore}, false, V::unsettled, ""},
        {"edit as before, old", edited, {wwwBefore}, true, V::notMade, ""},
        {"edit changed otherwise", edited, {wwwElse}, true, V::unsettled, ""},
        {"edited record gone", edited, {}, true, V::unsettled, ""},
        {"delete made", deleted, {otherApi}, false, V::made, ""},
        {"delete still listed, young", deleted, {wwwBefore}, false, V::unsettled, ""},
        {"delete still listed, old", deleted, {wwwBefore}, true, V::notMade, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto judged = DNSHistoryService::judge(c.entry, c.records, c.old);
        EXPECT_EQ(judged.verdict, c.verdict);
        EXPECT_EQ(judged.record ? judged.record->id : QString(), c.shownBy);
        // Picks out the old additions left undecided beside several records: the one matched twice
        // and the one with another new record at its name. Time alone will not settle these, so
        // the verdict has to carry a reason for the user.
        if (c.verdict == V::unsettled && c.entry.action == DNSHistoryAction::added && c.records.size() > 1 && c.old) {
            EXPECT_TRUE(judged.why.has_value()) << "waits without saying why";
        }
        // Without the earlier ids, a record equal to what was sent may have been there all along.
        // Both such rows, young and old, must give this fixed reason, so age does not change it.
        if (!c.entry.before && c.records.contains(madeApi)) {
            EXPECT_EQ(judged.why, DNSHistoryService::noIdsBeforeWhy);
        }
    }
}

// Settling changes the stored list once and says so once: a made add learns the server's id and values, a
// change not made leaves History, an undecided one waits, and other zones' entries are not touched.
TEST_F(HistoryStoreTest, SettlingConfirmsOrRemovesEachEntryOnceAndSaysSo)
{
    auto &history = DNSHistoryService::shared();
    const QDateTime sent = QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
    ManualClock clock(sent);
    RequestBudget::shared().setClock(&clock);
    // Moves the wall time and the monotonic time of a read forward together. The manual clock
    // itself stays put; only the moment the read claims to have begun changes.
    const auto readAfter = [&](std::chrono::milliseconds after) {
        return DNSHistoryService::ReadStart{sent.addMSecs(after.count()), clock.monotonic() + after};
    };
    auto made = DNSHistoryEntry::make("example.com", "zone-1", DNSHistoryAction::added, "A", "api", sent);
    made.unconfirmed = true;
    made.sent = QJsonObject{{"type", "A"}, {"name", "api"}, {"content", "192.0.2.10"}};
    made.before = QStringList{};
    auto notMade = DNSHistoryEntry::make("example.com", "zone-1", DNSHistoryAction::deleted, "A", "www.example.com", sent);
    notMade.unconfirmed = true;
    notMade.recordId = "r1";
    notMade.oldValue = "192.0.2.1";
    auto elsewhere = notMade;
    // The copy would otherwise share its id with the zone-1 entry, and the two could not be told
    // apart when one of them is settled.
    elsewhere.id = QUuid::createUuid();
    elsewhere.zoneId = "zone-2";
    history.record(elsewhere);
    history.record(notMade);
    history.record(made);

    // Record r1 is still listed, so the deletion has not shown itself, while the record "new" is
    // exactly what the addition sent. One listing therefore gives a different outcome for each of
    // the two zone-1 entries.
    const QList<DNSRecord> records{listed("r1", "A", "www.example.com", "192.0.2.1", 300),
                                   listed("new", "A", "api.example.com", "192.0.2.10", 1, false)};
    // A read right after the change: only what it shows made is settled.
    EXPECT_EQ(history.settle("zone-1", records, readAfter(std::chrono::seconds(5))),
              QStringList{QStringLiteral("Confirmed: api.example.com (A) was added in example.com.")});
    ASSERT_EQ(history.entries().size(), 3);
    const DNSHistoryEntry confirmed = history.entries()[0];
    EXPECT_FALSE(confirmed.unconfirmed);
    // Confirming replaces what was asked for with what the server holds: the id, the full name
    // instead of "api", and the TTL. The sent body has done its work and is dropped. With the id
    // known, the addition can now be rolled back.
    EXPECT_EQ(confirmed.recordId, QStringLiteral("new"));
    EXPECT_EQ(confirmed.recordName, QStringLiteral("api.example.com"));
    EXPECT_EQ(confirmed.newTTL, 1);
    EXPECT_FALSE(confirmed.sent.has_value());
    EXPECT_TRUE(confirmed.supportsReliableRollback());
    QCoreApplication::processEvents();
    EXPECT_EQ(StatusBarService::shared().messageText(), QStringLiteral("Confirmed: api.example.com (A) was added in example.com."));

    // A read begun just before the horizon (its wall clock set ahead) removes nothing.
    EXPECT_TRUE(history.settle("zone-1", records,
                               {sent.addDays(1), clock.monotonic() + ChangeOutcome::serverHorizon - std::chrono::seconds(1)})
                    .isEmpty());
    // Past it, the deletion still not shown: it was not made, and History no longer lists it.
    const auto later = readAfter(ChangeOutcome::serverHorizon);
    EXPECT_EQ(history.settle("zone-1", records, later),
              QStringList{QStringLiteral("Not made: www.example.com (A) was not deleted in example.com; History no "
                                         "longer lists it.")});
    EXPECT_TRUE(history.settle("zone-1", records, later).isEmpty()); // said once
    ASSERT_EQ(history.entries().size(), 2);
    EXPECT_EQ(history.entries()[1].zoneId, QStringLiteral("zone-2"));
    EXPECT_TRUE(history.entries()[1].unconfirmed);

    // What was settled is what is stored.
    history.reload();
    ASSERT_EQ(history.entries().size(), 2);
    EXPECT_EQ(history.entries()[0].recordId, QStringLiteral("new"));
    EXPECT_FALSE(history.entries()[0].unconfirmed);
    // The confirmed id is found after the reload, and only under its own zone: the same id asked
    // for in zone-2 must give no.
    EXPECT_TRUE(history.recordsAddition("zone-1", "new"));
    EXPECT_FALSE(history.recordsAddition("zone-2", "new"));

    // After a restart the horizon counts from start-up, not from the entry's date: a read dated an hour after it
    // was sent but begun at start-up leaves the other zone's waiting; one begun past the horizon settles it.
    EXPECT_TRUE(history.settle("zone-2", records, {sent.addSecs(3600), clock.monotonic()}).isEmpty());
    // Here the wall time is still the moment of sending, so only the monotonic time can have let
    // this entry be settled.
    EXPECT_EQ(history.settle("zone-2", records, {sent, clock.monotonic() + ChangeOutcome::serverHorizon}).size(), 1);
    RequestBudget::shared().setClock(nullptr);
}

TEST_F(HistoryStoreTest, AKeptEntryHoldsNoBlockOfTheAnswerItCameFrom)
{
    // Texts decoded from one answer share a block of memory; an entry kept for weeks must not hold it.
    const auto decoded = decodeJson<QList<QString>>(R"(["rec-1", "198.51.100.1", "198.51.100.2", "batch", "www"])");
    // A text of five characters with room for a thousand or more can only be sitting in a larger
    // block shared with others. Where the decoder gives each text its own memory, there is nothing
    // for this test to show.
    if (decoded[0].capacity() < 1000)
        GTEST_SKIP() << "decoded texts have memory of their own";
    DNSHistoryEntry entry = sample(decoded[4]);
    entry.recordId = decoded[0];
    entry.oldValue = decoded[1];
    entry.newValue = decoded[2];
    entry.batchId = decoded[3];
    DNSHistoryService::shared().record(entry);

    const DNSHistoryEntry &kept = DNSHistoryService::shared().entries().first();
    const QList<QString> texts{*kept.recordId, *kept.oldValue, *kept.newValue, *kept.batchId, kept.recordName};
    // The contents are checked before the capacities, so that a text emptied or cut on its way
    // into History does not pass as a small one.
    EXPECT_EQ(texts, (QList<QString>{"rec-1", "198.51.100.1", "198.51.100.2", "batch", "www"}));
    for (const QString &text : texts)
        EXPECT_LT(text.capacity(), 64) << qPrintable(text);
}

TEST_F(HistoryStoreTest, AChangeThatCannotBeSavedLeavesTheStoredFileWholeAndSaysSo)
{
    LarkspanApp app; // shows a failed write in the status bar
    auto &defaults = Defaults::shared();
    auto &history = DNSHistoryService::shared();
    const QString preference = QStringLiteral("com.larkspan.preferences.fullDiskProbe");
    ASSERT_TRUE(history.record(sample(QStringLiteral("a.example.com"))));
    ASSERT_TRUE(history.record(sample(QStringLiteral("b.example.com"), 1)));
    ASSERT_TRUE(defaults.setValue(preference, QStringLiteral("as before")));
    const QString path = defaults.fileName();
    auto readFile = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Serves both as the reference for the later comparison and, through its size, as the limit on
    // how far the file may grow.
    const QByteArray before = readFile();
    ASSERT_FALSE(before.isEmpty());

    // As on a full disk: the file may not grow at all.
    bool settingSaved = true;
    bool appendSaved = true;
    {
        struct rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        // Going over the file size limit raises SIGXFSZ, which by default ends the process.
        // Ignored, it lets the write fail with an error that the code under test can report.
        const auto handler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = old;
        // Only the soft limit is lowered; the hard limit stays as it was, so the process may raise
        // the soft one again without special rights.
        limit.rlim_cur = rlim_t(before.size());
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        // At 300 characters against the 9 of "as before", the new value cannot fit in the old file
        // size, so the write is bound to hit the limit.
        settingSaved = defaults.setValue(preference, QString(300, u'x'));
        appendSaved = history.record(sample(QStringLiteral("c.example.com"), 2));
        // The limit applies to each file the process writes, test output included, so it is lifted
        // before the results are checked.
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, handler);
    }
    EXPECT_FALSE(settingSaved);
    EXPECT_FALSE(appendSaved);
    const QByteArray after = readFile();
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes rather than the whole
    // contents of the settings file.
    EXPECT_TRUE(after == before) << "the file now has " << after.size() << " bytes, had " << before.size();
    EXPECT_TRUE(waitUntil([] {
        return StatusBarService::shared().messageText() == "Could not save the settings: the file is too large.";
    })) << StatusBarService::shared().messageText().toStdString();
    EXPECT_EQ(StatusBarService::shared().type(), StatusBarType::error);

    // The screens keep what the user did.
    ASSERT_EQ(history.entries().size(), 3);
    EXPECT_EQ(history.entries()[0].recordName, "c.example.com");
    EXPECT_EQ(defaults.stringValue(preference), QString(300, u'x'));

    // A relaunch reads the file as it was, history and all.
    defaults.useFile(path);
    history.reload();
    QStringList names;
    for (const DNSHistoryEntry &e : history.entries())
        names.append(e.recordName);
    EXPECT_EQ(names, (QStringList{"b.example.com", "a.example.com"}));
    EXPECT_EQ(defaults.stringValue(preference), "as before");
    // The fixture clears only the History keys, so this test removes its own preference.
    defaults.remove(preference);
}

// A reason that lists what the server holds is bounded where it is made: the settler closing an add beside 3,000 TXT
// records of 2,000 characters at its name names their count and a few values, each cut, and the settings file grows
// by a few kilobytes. A reason an earlier version stored whole is cut when read, and stored cut at the next write.
TEST_F(HistoryStoreTest, AReasonMadeFromAListingIsBoundedWhereItIsMadeAndWhenRead)
{
    auto &history = DNSHistoryService::shared();
    const QDateTime sent = QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
    ManualClock clock(sent);
    RequestBudget::shared().setClock(&clock);
    auto add = DNSHistoryEntry::make("example.com", "zone-1", DNSHistoryAction::added, "TXT", "big.example.com", sent);
    add.unconfirmed = true;
    add.sent = QJsonObject{{"type", "TXT"}, {"name", "big"}, {"content", "what was sent"}};
    // Empty, not absent: no record of this name and type was there before. All 3,000 listed below
    // therefore count as new, and none of them holds what was sent.
    add.before = QStringList{};
    history.record(add);
    // Pending writes are flushed first, so the file size taken next is a fair starting point for
    // measuring growth.
    Defaults::shared().sync();
    const qint64 fileBefore = QFileInfo(Defaults::shared().fileName()).size();
    const qsizetype storedBefore = Defaults::shared().bytesValue(DNSHistoryService::key).size();

    QList<DNSRecord> records;
    for (int i = 0; i < 3000; ++i)
        records << listed(QStringLiteral("r%1").arg(i), "TXT", "big.example.com",
                          QString(2000, QChar(u'a' + i % 26)) + QString::number(i));
    const QStringList said =
        history.settle("zone-1", records, {sent.addSecs(200), clock.monotonic() + ChangeOutcome::serverHorizon});
    ASSERT_EQ(said.size(), 1);
    const DNSHistoryEntry closed = history.entries().first();
    // The addition is neither confirmed nor removed: it stays in History, marked closed, with the
    // reason kept alongside it.
    ASSERT_TRUE(closed.closed);
    ASSERT_TRUE(closed.waitingWhy);
    const QString why = *closed.waitingWhy;
    EXPECT_TRUE(why.startsWith("3000 new records of this type and name hold other values than were sent: "))
        << why.left(200).toStdString();
    // Three values are named and the rest only counted: 3000 - 3 = 2997.
    EXPECT_TRUE(why.endsWith("; and 2997 more.")) << why.right(200).toStdString();
    EXPECT_LE(why.size(), 400);
    EXPECT_LE(said.first().size(), 600);
    EXPECT_TRUE(said.first().endsWith(why));
    // Each value named is cut in its middle, its start and its end kept.
    EXPECT_TRUE(why.contains(QStringLiteral("aaa…aaa")));
    // The end of the first value, r0: its last letter, its index 0, and its TTL of 1 written as
    // Auto. Seeing the index proves that the tail was kept, which is the part that tells such long
    // values apart.
    EXPECT_TRUE(why.contains(QStringLiteral("a0, TTL Auto; ")));

    Defaults::shared().sync();
    EXPECT_LE(Defaults::shared().bytesValue(DNSHistoryService::key).size() - storedBefore, 4096);
    EXPECT_LE(QFileInfo(Defaults::shared().fileName()).size() - fileBefore, 4096);

    // An entry an earlier version stored with the whole listing in its reason: shown cut, and stored cut once
    // History writes again.
    QJsonArray stored = storedArray();
    QJsonObject old = stored.first().toObject();
    old.insert(QStringLiteral("waitingWhy"), QString(3'000'000, QLatin1Char('x')));
    // The object taken from the array is a copy, so the edited one has to be put back before it is
    // stored.
    stored.replace(0, old);
    Defaults::shared().setValue(DNSHistoryService::key, QJsonDocument(stored).toJson(QJsonDocument::Compact));
    history.reload();
    ASSERT_FALSE(history.entries().isEmpty());
    ASSERT_TRUE(history.entries().first().waitingWhy);
    EXPECT_EQ(history.entries().first().waitingWhy->size(), BoundedText::reasonChars);
    history.record(sample(QStringLiteral("next.example.com")));
    // The oversized text was about three million characters. Recording one more entry writes the
    // list again, and the total can only fall below this bound if the cut reason was written and
    // not the text first loaded.
    EXPECT_LT(Defaults::shared().bytesValue(DNSHistoryService::key).size(), 10'000);
    RequestBudget::shared().setClock(nullptr);
}

TEST(BoundedTextTest, CutKeepsBothEndsAndNeverSplitsAPair)
{
    EXPECT_EQ(BoundedText::cut(QStringLiteral("short"), 10), QStringLiteral("short"));
    // The limit includes the mark in the middle: 5 leaves 4 characters, two from each end, so
    // "ab", the ellipsis and "ij".
    EXPECT_EQ(BoundedText::cut(QStringLiteral("abcdefghij"), 5), QStringLiteral("ab…ij"));
    // U+1F600 is two UTF-16 units: the cut moves past it rather than leave half of it.
    const QString faces = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(6);
    const QString cut = BoundedText::cut(faces, 6);
    // The six faces take 12 units. A limit of 6 leaves 5 beside the mark, an odd number that whole
    // pairs cannot fill, so the result may be shorter than the limit but never longer.
    EXPECT_LE(cut.size(), 6);
    for (qsizetype i = 0; i < cut.size(); ++i) {
        if (cut.at(i).isHighSurrogate()) {
            ASSERT_LT(i + 1, cut.size());
            EXPECT_TRUE(cut.at(i + 1).isLowSurrogate());
            // Steps over the low half just checked. Any low half the loop then meets by itself has
            // lost its partner, which the other branch reports.
            ++i;
        } else {
            EXPECT_FALSE(cut.at(i).isLowSurrogate());
        }
    }
}
