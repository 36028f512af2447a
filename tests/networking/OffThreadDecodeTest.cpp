#include "ClientFixture.h"

#include "networking/OffThread.h"
#include "networking/RequestBudget.h"
#include "support/LongWork.h"
#include "support/ResidentMemory.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <vector>

namespace {

// One whole page of the size the client asks for: an answer of more would be cut to it.
constexpr int recordCount = CloudflareAPIClient::dnsRecordsPerPage;
constexpr int contentChars = 4'000;

// A zone's records in one page of `count` TXT records of 4,000 characters: about 20 MiB for a whole page.
QByteArray largeListing(int count = recordCount)
{
    QJsonArray records;
    const QString content = QString(contentChars, QLatin1Char('t'));
    for (int i = 0; i < count; ++i)
        records.append(QJsonObject{{"id", QStringLiteral("r%1").arg(i)},
                                   {"type", "TXT"},
                                   {"name", QStringLiteral("n%1.example.com").arg(i)},
                                   {"content", content},
                                   {"ttl", 1},
                                   {"proxied", false}});
    const QJsonObject info{{"page", 1}, {"per_page", recordCount}, {"count", count}, {"total_count", count},
                           {"total_pages", 1}};
    return QJsonDocument(QJsonObject{{"success", true}, {"errors", QJsonArray()}, {"messages", QJsonArray()},
                                     {"result", records}, {"result_info", info}})
        .toJson(QJsonDocument::Compact);
}

struct Read
{
    bool done = false;
    std::exception_ptr error;
    qsizetype records = 0;
};

QCoro::Task<> readInto(CloudflareAPIClient client, QString zoneId, std::shared_ptr<Read> read)
{
    try {
        read->records = (co_await client.listDNSRecords(zoneId)).result.size();
    } catch (...) {
        read->error = std::current_exception();
    }
    read->done = true;
}

} // namespace

// A large answer is parsed and decoded on a pool thread: the window's loop goes on handling its events meanwhile,
// counted in events. The decoding holds at its start until the loop has handled ten; on the window's thread it
// could not be reached at all.
class OffThreadDecode : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        listing = largeListing();
        ASSERT_GT(listing.size(), 19 * 1024 * 1024);
        ASSERT_LT(listing.size(), HttpSession::defaultAnswerLimit);
        server.injectFault("GET", QRegularExpression("^/zones/" + zoneId + "/dns_records$"),
                           FakeCloudflareServer::Fault::raw(200, listing), -1);
    }
    void TearDown() override
    {
        OffThread::setStartObserverForTesting({});
        RequestBudget::shared().reset();
        ClientTest::TearDown();
    }

    QByteArray listing;
};

TEST_F(OffThreadDecode, ALargeListingIsDecodedWhileTheWindowsLoopRuns)
{
    QThread *const window = QThread::currentThread();
    std::atomic<QThread *> decodingThread = nullptr;
    std::atomic_bool decoding = false;
    std::atomic_int ticksWhileDecoding = 0;
    QSemaphore ticked;
    OffThread::setStartObserverForTesting([&] {
        decodingThread = QThread::currentThread();
        decoding = true;
        // A bound against a hang only: the loop ticks every turn.
        ticked.tryAcquire(1, 60'000);
    });
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (decoding && ++ticksWhileDecoding == 10)
            ticked.release();
    });
    tick.start();
    const auto records = runSync(client.listDNSRecords(zoneId), longWorkBound);
    tick.stop();

    EXPECT_EQ(records.result.size(), recordCount);
    EXPECT_EQ(records.result.last().content.size(), contentChars);
    ASSERT_NE(decodingThread.load(), nullptr) << "the listing was decoded on the window's thread";
    EXPECT_NE(decodingThread.load(), window);
    EXPECT_GE(ticksWhileDecoding.load(), 10);
}

// At quit no event loop runs: a read whose answer is being decoded ends inside the quit (RequestBudget::endWaits),
// with what the answer says, and nothing is left waiting for a loop that never comes.
TEST_F(OffThreadDecode, AQuitEndsAReadBeingDecodedWithoutAnEventLoop)
{
    std::atomic_bool decoding = false;
    QSemaphore go;
    OffThread::setStartObserverForTesting([&] {
        decoding = true;
        go.tryAcquire(1, 60'000);
    });
    auto read = std::make_shared<Read>();
    auto running = readInto(client, zoneId, read);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (decoding || read->done)
            loop.quit();
    });
    poll.start();
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit); // a bound against a hang only
    loop.exec();
    poll.stop();
    ASSERT_TRUE(decoding);
    ASSERT_FALSE(read->done);

    // The quit's bound is kept on a clock that stands still here: however long a busy machine takes to decode,
    // the decode ends within it (a decode past the bound is AQuitWaitsForAllItsReadersWithinOneBound's).
    const ManualClock clock;
    RequestBudget::shared().setClock(&clock);
    go.release();
    RequestBudget::shared().endWaits(); // what the quit does; no loop runs from here
    RequestBudget::shared().setClock(nullptr);
    ASSERT_TRUE(read->done);
    EXPECT_FALSE(read->error);
    EXPECT_EQ(read->records, recordCount);
}

// Small answers, and a failed one, read as before: an error body read off the thread is the same error.
TEST_F(OffThreadDecode, ALargeErrorAnswerReadOffTheThreadIsTheSameError)
{
    server.clearFaults();
    QJsonArray errors;
    for (int i = 0; i < 5'000; ++i)
        errors.append(QJsonObject{{"code", 7003}, {"message", QStringLiteral("Could not route %1").arg(i)}});
    const QByteArray body = QJsonDocument(QJsonObject{{"success", false}, {"errors", errors}}).toJson(QJsonDocument::Compact);
    ASSERT_GE(body.size(), OffThread::fromBytes);
    server.injectFault("GET", QRegularExpression("^/zones/" + zoneId + "/dns_records$"),
                       FakeCloudflareServer::Fault::raw(404, body), -1);
    std::atomic<QThread *> decodingThread = nullptr;
    OffThread::setStartObserverForTesting([&] { decodingThread = QThread::currentThread(); });
    std::exception_ptr error;
    try {
        runSync(client.listDNSRecords(zoneId));
    } catch (...) {
        error = std::current_exception();
    }
    EXPECT_NE(decodingThread.load(), nullptr);
    EXPECT_NE(decodingThread.load(), QThread::currentThread());
    expectAPIError(error, APIError::Kind::httpError, 404,
                   QStringLiteral("Could not route 0, Could not route 1, Could not route 2, and 4997 more"));
    try {
        std::rethrow_exception(error);
    } catch (const APIError &e) {
        EXPECT_TRUE(e.provesZoneGone());
    }
}

namespace {

// A clock whose monotonic reading moves on by one second each time it is read, from any thread; a wait on it
// takes a millisecond of real time at most.
class SteppingClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC); }
    Instant monotonic() const override { return Instant(std::chrono::seconds(++m_reads)); }
    std::chrono::milliseconds realTimeFor(std::chrono::milliseconds) const override { return std::chrono::milliseconds(1); }
    Instant reading() const { return Instant(std::chrono::seconds(m_reads.load())); }

private:
    mutable std::atomic<qint64> m_reads = 0;
};

} // namespace

// A quit waits for the readers still running at most its bound in all, however many there are: three held
// readers end within one bound of the quit on the budget's clock, not one bound each.
TEST_F(OffThreadDecode, AQuitWaitsForAllItsReadersWithinOneBound)
{
    constexpr int readers = 3;
    QThreadPool &pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(std::max(threads, readers));
    std::atomic_int started = 0;
    QSemaphore go;
    OffThread::setStartObserverForTesting([&] {
        ++started;
        go.tryAcquire(1, 60'000); // a bound against a hang only
    });
    QList<std::shared_ptr<Read>> reads;
    std::vector<QCoro::Task<>> running;
    for (int i = 0; i < readers; ++i) {
        reads.append(std::make_shared<Read>());
        running.push_back(readInto(client, zoneId, reads.last()));
    }
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (started == readers)
            loop.quit();
    });
    poll.start();
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit); // a bound against a hang only
    loop.exec();
    poll.stop();
    ASSERT_EQ(started.load(), readers);

    SteppingClock clock;
    RequestBudget::shared().setClock(&clock);
    const Clock::Instant quitBegan = clock.reading();
    RequestBudget::shared().endWaits(); // what the quit does; no loop runs from here
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(clock.reading() - quitBegan);

    go.release(readers);
    pool.waitForDone(60'000);
    pool.setMaxThreadCount(threads);
    RequestBudget::shared().setClock(nullptr);

    for (const auto &read : reads) {
        EXPECT_TRUE(read->done);
        EXPECT_TRUE(read->error) << "a reader still held at the end of the bound gives the quit's error";
    }
    // One bound and the few readings around it; a bound per reader would take three.
    EXPECT_GE(waited.count(), OffThread::quitBoundMs);
    EXPECT_LE(waited.count(), OffThread::quitBoundMs + 5'000);
}

// Memory a large read took on a pool thread is given back: after four reads of a 6 MiB answer (past the size
// from which a read trims) the process holds no more than before the first, give or take what one read may still
// hold until the next (its decoded records of 4,000 UTF-16 characters, and the answer's bytes). The parse's own
// pages, kept in the pool threads' arenas, would come on top of that. RSS before and after four, not after one:
// which thread frees the answer's buffer first is the scheduler's, so one read alone varies by its size.
TEST_F(OffThreadDecode, ReadingALargeAnswerAgainDoesNotRaiseResidentMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine: resident memory is measured in the "
                    "Release build";
#endif
    constexpr int count = 1'500;
    const QByteArray answer = largeListing(count);
    ASSERT_GT(answer.size(), OffThread::trimFromBytes);
    server.clearFaults();
    server.injectFault("GET", QRegularExpression("^/zones/" + zoneId + "/dns_records$"),
                       FakeCloudflareServer::Fault::raw(200, answer), -1);
    const auto readOnce = [&] {
        const auto records = runSync(client.listDNSRecords(zoneId));
        ASSERT_EQ(records.result.size(), count);
    };
    const qint64 beforeKb = ResidentMemory::statusKb("VmRSS:");
    ASSERT_GT(beforeKb, 0);
    for (int i = 0; i < 4; ++i)
        readOnce();
    const qint64 afterKb = ResidentMemory::statusKb("VmRSS:");
    const qint64 oneReadHeldKb = (qint64(count) * contentChars * 2 + answer.size()) / 1024;
    EXPECT_LE(afterKb, beforeKb + oneReadHeldKb)
        << "RSS before the first read " << beforeKb << " kB, after four " << afterKb << " kB";
}
