#include "history/HistoryTestPrinters.h"
#include "models/DNSHistoryEntry.h"
#include "models/FieldLimits.h"
#include "platform/Defaults.h"
#include "services/DNSHistoryService.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

constexpr qsizetype huge = 1'000'000;

class HistoryBoundsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Defaults::shared().remove(DNSHistoryService::key);
        DNSHistoryService::shared().reload();
    }
    void TearDown() override { SetUp(); }

    static qsizetype storedBytes() { return Defaults::shared().bytesValue(DNSHistoryService::key).size(); }
};

void expectWithinTheLimits(const DNSHistoryEntry &e)
{
    EXPECT_LE(e.zoneName.size(), DNSHistoryService::nameChars);
    EXPECT_LE(e.recordName.size(), DNSHistoryService::recordNameChars);
    EXPECT_LE(e.oldValue.value_or(QString()).size(), DNSHistoryService::contentChars);
    EXPECT_LE(e.newValue.value_or(QString()).size(), DNSHistoryService::contentChars);
    EXPECT_LE(e.comment.value_or(QString()).size(), DNSHistoryService::commentChars);
    EXPECT_LE(e.recordId.value_or(QString()).size(), DNSHistoryService::idChars);
}

} // namespace

// A server's name or value past the API's limit is kept cut in its middle, for showing only: the stored history stays
// small, and such an entry is never judged, sent or rolled back (a waiting one is closed, saying why).
TEST_F(HistoryBoundsTest, TextsPastTheAPIsLimitsAreKeptCutAndNeverActedOn)
{
    const QString longName = QString(huge, QLatin1Char('a')) + QStringLiteral(".example.com");
    const struct
    {
        const char *what;
        DNSHistoryEntry entry;
    } cases[] = {
        {"a deleted record's name", [&] {
             auto e = DNSHistoryEntry::make("example.com", "zone-1", DNSHistoryAction::deleted, "A", longName);
             e.recordId = QStringLiteral("rec-1");
             e.oldValue = QStringLiteral("192.0.2.1");
             return e;
         }()},
        {"a TXT record's content", [&] {
             auto e = DNSHistoryEntry::make("example.com", "zone-1", DNSHistoryAction::deleted, "TXT", "txt.example.com");
             e.recordId = QStringLiteral("rec-2");
             e.oldValue = QString(huge, QLatin1Char('v'));
             return e;
         }()},
        {"a zone's name and an unconfirmed edit", [&] {
             auto e = DNSHistoryEntry::make(longName, "zone-1", DNSHistoryAction::edited, "A", "www");
             e.recordId = QStringLiteral("rec-3");
             e.oldValue = QStringLiteral("192.0.2.1");
             e.newValue = QStringLiteral("192.0.2.2");
             e.unconfirmed = true;
             e.sent = QJsonObject{{"type", "A"}, {"content", "192.0.2.2"}};
             return e;
         }()},
    };
    auto &history = DNSHistoryService::shared();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(history.record(c.entry));
        const DNSHistoryEntry kept = history.entries().first();
        expectWithinTheLimits(kept);
        EXPECT_TRUE(kept.cut);
        EXPECT_FALSE(kept.supportsReliableRollback());
        EXPECT_FALSE(kept.unconfirmed);
        if (c.entry.unconfirmed) {
            EXPECT_TRUE(kept.closed);
            EXPECT_EQ(kept.waitingWhy, DNSHistoryService::cutWhy);
        }
        EXPECT_LT(storedBytes(), 16 * 1024);
    }
    // Kept cut across a restart.
    history.reload();
    ASSERT_EQ(history.entries().size(), 3);
    for (const DNSHistoryEntry &e : history.entries()) {
        expectWithinTheLimits(e);
        EXPECT_TRUE(e.cut);
    }
    EXPECT_TRUE(history.unconfirmedEntries("zone-1").isEmpty());
}

// Names and values within the limits are kept whole, and the entry stays one to act on: a record's name up to the
// length the decoder lists, so an edit of any record the app shows keeps a waiting entry that settles and rolls back.
TEST_F(HistoryBoundsTest, TextsWithinTheLimitsAreKeptWhole)
{
    const QString labels = QString(63, QLatin1Char('a')) + "." + QString(63, QLatin1Char('b')) + "."
        + QString(63, QLatin1Char('c')) + ".";
    for (const qsizetype length : {qsizetype(253), qsizetype(254), FieldLimits::recordName}) {
        const QString name = labels + QString(length - labels.size() - 4, QLatin1Char('d')) + ".com";
        ASSERT_EQ(name.size(), length);
        SCOPED_TRACE(length);
        auto e = DNSHistoryEntry::make("example.com", "zone-1", DNSHistoryAction::edited, "TXT", name);
        e.recordId = QStringLiteral("0123456789abcdef0123456789abcdef");
        e.oldValue = QString(DNSHistoryService::contentChars, QLatin1Char('v'));
        e.newValue = QStringLiteral("new");
        e.unconfirmed = true;
        e.sent = QJsonObject{{"type", "TXT"}, {"name", name}, {"content", "new"}};
        DNSHistoryService::shared().record(e);
        const DNSHistoryEntry kept = DNSHistoryService::shared().entries().first();
        EXPECT_EQ(kept.recordName, name);
        EXPECT_EQ(kept.oldValue, e.oldValue);
        EXPECT_FALSE(kept.cut);
        EXPECT_TRUE(kept.unconfirmed);
        EXPECT_FALSE(kept.closed);
        EXPECT_TRUE(kept.supportsReliableRollback());
    }
    // One past the decoder's limit is no record the app lists: kept cut.
    auto past = DNSHistoryEntry::make("example.com", "zone-1", DNSHistoryAction::deleted, "TXT",
                                      QString(FieldLimits::recordName + 1, QLatin1Char('n')));
    past.recordId = QStringLiteral("rec-1");
    DNSHistoryService::shared().record(past);
    EXPECT_TRUE(DNSHistoryService::shared().entries().first().cut);
}

// A history an earlier version stored whole is bounded as it is read: opening History costs what the bounds allow.
TEST_F(HistoryBoundsTest, AnEntryStoredWholeIsCutWhenRead)
{
    auto e = DNSHistoryEntry::make("example.com", "zone-1", DNSHistoryAction::deleted, "A", QString(huge, QLatin1Char('n')));
    e.recordId = QStringLiteral("rec-1");
    e.oldValue = QString(huge, QLatin1Char('v'));
    Defaults::shared().setValue(DNSHistoryService::key, QJsonDocument(QJsonArray{e.toJson()}).toJson(QJsonDocument::Compact));
    DNSHistoryService::shared().reload();
    ASSERT_EQ(DNSHistoryService::shared().entries().size(), 1);
    expectWithinTheLimits(DNSHistoryService::shared().entries().first());
    EXPECT_TRUE(DNSHistoryService::shared().entries().first().cut);
}
