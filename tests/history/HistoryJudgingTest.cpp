#include "history/HistoryTestPrinters.h"
#include "models/DNSHistoryEntry.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/OffThread.h"
#include "networking/RequestBudget.h"
#include "platform/Defaults.h"
#include "services/DNSHistoryService.h"
#include "services/ZoneListingIndex.h"
#include "services/ZoneRecordsRead.h"
#include "support/LongWork.h"
#include "support/RawHttpServer.h"
#include "support/RunSync.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

constexpr int recordCount = 13'000;
constexpr int eachKind = 20; // adds, edits and deletions: 60 waiting entries

DNSRecord listed(const QString &id, const QString &name, const QString &content)
{
    DNSRecord r;
    r.id = id;
    r.type = QStringLiteral("A");
    r.name = name;
    r.content = content;
    r.ttl = 1;
    r.proxied = false;
    return r;
}

class HistoryJudgingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Defaults::shared().remove(DNSHistoryService::key);
        DNSHistoryService::shared().reload();
        // A zone of 13,000 records, among them what each waiting entry's change would have made.
        for (int i = 0; i < recordCount; ++i)
            records << listed(QStringLiteral("r%1").arg(i), QStringLiteral("host%1.example.com").arg(i),
                              QStringLiteral("192.0.2.%1").arg(i % 250));
        for (int i = 0; i < eachKind; ++i) {
            records << listed(QStringLiteral("new%1").arg(i), QStringLiteral("new%1.example.com").arg(i), "198.51.100.1");
            records[i].content = QStringLiteral("203.0.113.%1").arg(i); // edited as sent
        }
    }
    void TearDown() override
    {
        OffThread::setStartObserverForTesting({});
        Defaults::shared().remove(DNSHistoryService::key);
        DNSHistoryService::shared().reload();
    }

    // 20 adds, 20 edits and 20 deletions, all made.
    void recordWaiting()
    {
        auto &history = DNSHistoryService::shared();
        for (int i = 0; i < eachKind; ++i) {
            auto add = DNSHistoryEntry::make("example.com", "zone-1", DNSHistoryAction::added, "A",
                                             QStringLiteral("new%1").arg(i));
            add.unconfirmed = true;
            add.sent = QJsonObject{{"type", "A"}, {"name", QStringLiteral("new%1").arg(i)}, {"content", "198.51.100.1"}};
            add.before = QStringList{};
            history.record(add);
            auto edit = DNSHistoryEntry::make("example.com", "zone-1", DNSHistoryAction::edited, "A",
                                              QStringLiteral("host%1.example.com").arg(i));
            edit.unconfirmed = true;
            edit.recordId = QStringLiteral("r%1").arg(i);
            edit.oldValue = QStringLiteral("192.0.2.%1").arg(i);
            edit.sent = QJsonObject{{"type", "A"}, {"content", QStringLiteral("203.0.113.%1").arg(i)}};
            history.record(edit);
            auto deletion = DNSHistoryEntry::make("example.com", "zone-1", DNSHistoryAction::deleted, "A",
                                                  QStringLiteral("old%1.example.com").arg(i));
            deletion.unconfirmed = true;
            deletion.recordId = QStringLiteral("deleted-%1").arg(i);
            deletion.oldValue = "192.0.2.1";
            history.record(deletion);
        }
        ASSERT_EQ(history.unconfirmedEntries("zone-1").size(), 3 * eachKind);
    }

    static int confirmed(const QStringList &said)
    {
        return int(std::count_if(said.begin(), said.end(), [](const QString &s) { return s.startsWith("Confirmed: "); }));
    }

    QList<DNSRecord> records;
};

} // namespace

// Judging a zone's waiting entries costs one pass over its listing, whatever their number: the listing is indexed
// once by id and by type and name, and each entry looks its records up. The verdicts are those of a walk.
TEST_F(HistoryJudgingTest, SixtyEntriesAgainstThirteenThousandRecordsWalkTheListingOnce)
{
    recordWaiting();
    const qint64 before = ZoneListingIndex::recordsWalkedForTesting();
    const QStringList said = DNSHistoryService::shared().settle("zone-1", records, DNSHistoryService::ReadStart::now());
    EXPECT_EQ(ZoneListingIndex::recordsWalkedForTesting() - before, records.size());
    EXPECT_EQ(confirmed(said), 3 * eachKind);
    EXPECT_TRUE(DNSHistoryService::shared().unconfirmedEntries("zone-1").isEmpty());
    const auto entries = DNSHistoryService::shared().entries();
    const auto add = std::find_if(entries.begin(), entries.end(), [](const DNSHistoryEntry &e) {
        return e.action == DNSHistoryAction::added && e.recordName == "new7.example.com";
    });
    ASSERT_NE(add, entries.end());
    EXPECT_EQ(add->recordId, QStringLiteral("new7")); // the record's id, as a rollback needs it
}

// A read's listing is judged on a pool thread (readZoneRecords settles through settleOffThread): the window's thread
// only takes the verdicts.
TEST_F(HistoryJudgingTest, ALongListingIsJudgedOffTheWindowsThread)
{
    recordWaiting();
    QThread *const window = QThread::currentThread();
    std::atomic<QThread *> judgedOn = nullptr;
    OffThread::setStartObserverForTesting([&] { judgedOn = QThread::currentThread(); });
    const qint64 before = ZoneListingIndex::recordsWalkedForTesting();
    const QStringList said =
        runSync(DNSHistoryService::shared().settleOffThread("zone-1", records, DNSHistoryService::ReadStart::now()));
    EXPECT_EQ(ZoneListingIndex::recordsWalkedForTesting() - before, records.size());
    ASSERT_NE(judgedOn.load(), nullptr) << "judged on the window's thread";
    EXPECT_NE(judgedOn.load(), window);
    EXPECT_EQ(confirmed(said), 3 * eachKind);
    EXPECT_TRUE(DNSHistoryService::shared().unconfirmedEntries("zone-1").isEmpty());
}

// An entry changed while its zone was judged (here: settled by another read meanwhile) is left as it now is: the
// verdicts of the older judging are not applied over it, nor said twice.
TEST_F(HistoryJudgingTest, AnEntryChangedWhileJudgedIsLeftToTheNextRead)
{
    recordWaiting();
    auto &history = DNSHistoryService::shared();
    bool settledMeanwhile = false;
    OffThread::setStartObserverForTesting([&] {});
    auto judging = history.settleOffThread("zone-1", records, DNSHistoryService::ReadStart::now());
    // The pool thread judges; meanwhile a read on this thread settles every entry.
    settledMeanwhile = confirmed(history.settle("zone-1", records, DNSHistoryService::ReadStart::now())) == 3 * eachKind;
    EXPECT_TRUE(settledMeanwhile);
    const QStringList saidLater = runSync(std::move(judging));
    EXPECT_TRUE(saidLater.isEmpty());
    EXPECT_EQ(history.entries().size(), 3 * eachKind);
}

// The records from `first`, at most `count` of them, as the API lists them, said to be page `page` of `perPage`.
static QByteArray listingAnswer(const QList<DNSRecord> &records, qsizetype first, qsizetype count, int page, qsizetype perPage)
{
    QJsonArray result;
    for (qsizetype i = first; i < std::min(records.size(), first + count); ++i)
        result.append(QJsonObject{{"id", records[i].id}, {"zone_id", "zone-1"}, {"zone_name", "example.com"},
                                  {"type", records[i].type}, {"name", records[i].name}, {"content", records[i].content},
                                  {"ttl", 1}, {"proxied", false}, {"created_on", "2026-12-01T10:00:00.000000Z"},
                                  {"modified_on", "2026-12-01T10:00:00.000000Z"}});
    const QJsonObject info{{"page", page}, {"per_page", perPage}, {"count", result.size()},
                           {"total_count", records.size()}, {"total_pages", (records.size() + perPage - 1) / perPage}};
    return QJsonDocument(QJsonObject{{"success", true}, {"errors", QJsonArray()}, {"messages", QJsonArray()},
                                     {"result", result}, {"result_info", info}})
        .toJson(QJsonDocument::Compact);
}

// A read keeps at most the page it asked for. When the server's last answer held more, the records past the page
// are not kept and their absence proves nothing: such a read judges nothing (else the deletions and the edits
// would be confirmed and the adds, listed past the page, left to wait), and each entry says why it waits. The same
// zone read in pages judges them all.
TEST_F(HistoryJudgingTest, AReadCutAtItsPageJudgesNothingAndAWholeOneDoes)
{
    const qsizetype perPage = CloudflareAPIClient::dnsRecordsPerPage;
    const QUrl base = CloudflareAPIClient::baseURL();
    struct Case
    {
        const char *what;
        bool paged;
        int confirmedByTheRead;
    };
    for (const Case &c : {Case{"every record in one answer", false, 0}, Case{"pages of the page size", true, 3 * eachKind}}) {
        SCOPED_TRACE(c.what);
        Defaults::shared().remove(DNSHistoryService::key);
        DNSHistoryService::shared().reload();
        recordWaiting();
        // The server answers on this thread: its pages are built before the read.
        QList<QByteArray> pages;
        if (c.paged) {
            for (qsizetype first = 0; first < records.size(); first += perPage)
                pages << listingAnswer(records, first, perPage, int(pages.size()) + 1, perPage);
        } else {
            pages << listingAnswer(records, 0, records.size(), 1, records.size());
        }
        RawHttpServer server([&](const RawHttpServer::Request &request) {
            const int page = QUrlQuery(QUrl(QString::fromLatin1(request.target)).query()).queryItemValue("page").toInt();
            const QByteArray body = pages.value(std::clamp<qsizetype>(page - 1, 0, pages.size() - 1));
            return RawHttpServer::Reply{RawHttpServer::Action::Respond, RawHttpServer::response(200, body)};
        });
        CloudflareAPIClient::setBaseURL(QUrl(QString::fromLatin1(server.baseUrl())));
        const ZoneRecordsRead read =
            runSync(readZoneRecords(CloudflareAPIClient(QStringLiteral("token")), "zone-1"), longWorkBound);
        ASSERT_TRUE(read.records);
        EXPECT_EQ(read.records->size(), c.paged ? records.size() : perPage);
        const QList<DNSHistoryEntry> waiting = DNSHistoryService::shared().unconfirmedEntries("zone-1");
        EXPECT_EQ(3 * eachKind - waiting.size(), c.confirmedByTheRead);
        for (const DNSHistoryEntry &entry : waiting)
            EXPECT_EQ(entry.waitingWhy, DNSHistoryService::cutReadWhy) << entry.recordName.toStdString();
        CloudflareAPIClient::setBaseURL(base);
    }
}
