#include "ClientFixture.h"

#include "networking/OffThread.h"
#include "networking/RequestBudget.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

constexpr int recordCount = 13'000;

// A zone's records in one page of about 29 MiB: 13,000 TXT records of 2,300 characters.
QByteArray largeListing()
{
    QJsonArray records;
    const QString content = QString(2300, QLatin1Char('t'));
    for (int i = 0; i < recordCount; ++i)
        records.append(QJsonObject{{"id", QStringLiteral("r%1").arg(i)},
                                   {"type", "TXT"},
                                   {"name", QStringLiteral("n%1.example.com").arg(i)},
                                   {"content", content},
                                   {"ttl", 1},
                                   {"proxied", false}});
    const QJsonObject info{{"page", 1}, {"per_page", recordCount}, {"count", recordCount}, {"total_count", recordCount},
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
        ASSERT_GT(listing.size(), 29 * 1024 * 1024);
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
    const auto records = runSync(client.listDNSRecords(zoneId));
    tick.stop();

    EXPECT_EQ(records.result.size(), recordCount);
    EXPECT_EQ(records.result.last().content.size(), 2300);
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

    go.release();
    RequestBudget::shared().endWaits(); // what the quit does; no loop runs from here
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
