#include "TransportFixture.h"

#include "platform/AnswerBody.h"
#include "support/Gzip.h"
#include "support/RunSync.h"

#include <QMutex>
#include <QRandomGenerator>
#include <QThread>

#include <numeric>
#include <vector>

// The body of an answer read whole never crosses the window's thread whole: that thread only takes it from the
// reply in bounded slices, and another thread appends or inflates them, for a plain answer and a gzip one.

using Fault = FakeCloudflareServer::Fault;

namespace {

class BodyOffTheWindow : public OverBothTransports
{
protected:
    struct Heard
    {
        AnswerBody::Step step;
        qsizetype bytes;
        QThread *thread;
    };

    void SetUp() override
    {
        OverBothTransports::SetUp();
        AnswerBody::setObserverForTesting([this](AnswerBody::Step step, qsizetype bytes) {
            const QMutexLocker lock(&mutex);
            heard.push_back({step, bytes, QThread::currentThread()});
        });
    }
    void TearDown() override
    {
        AnswerBody::setObserverForTesting({});
        OverBothTransports::TearDown();
    }

    std::vector<Heard> stepsOf(AnswerBody::Step step)
    {
        const QMutexLocker lock(&mutex);
        std::vector<Heard> steps;
        for (const Heard &h : heard)
            if (h.step == step)
                steps.push_back(h);
        return steps;
    }
    static qsizetype bytesOf(const std::vector<Heard> &steps)
    {
        return std::accumulate(steps.begin(), steps.end(), qsizetype(0),
                               [](qsizetype sum, const Heard &h) { return sum + h.bytes; });
    }

    QMutex mutex;
    std::vector<Heard> heard;
};

// A token check's answer with a field of letters that do not compress, so that even its gzip form is several
// slices long.
QByteArray largeEnvelope(qsizetype padding)
{
    QRandomGenerator random(7);
    QByteArray letters(padding, Qt::Uninitialized);
    for (char &c : letters)
        c = char('a' + random.bounded(26));
    return R"({"success":true,"errors":[],"messages":[],"result":{"id":"t1","status":"active","padding":")" + letters +
           R"("}})";
}

} // namespace

TEST_P(BodyOffTheWindow, IsTakenInBoundedSlicesAndPutTogetherOnAnotherThread)
{
    const QByteArray envelope = largeEnvelope(3 * 1024 * 1024);
    const struct
    {
        const char *name;
        bool gzip;
    } rows[] = {{"plain", false}, {"gzip", true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        {
            const QMutexLocker lock(&mutex);
            heard.clear();
        }
        const QByteArray wire = row.gzip ? Gzip::compress(envelope) : envelope;
        Fault fault = Fault::raw(200, wire);
        if (row.gzip)
            fault.headers = {{"Content-Encoding", "gzip"}};
        server.injectFault("GET", "/user/tokens/verify", fault);
        const auto failure = failureOf(client.verifyToken());
        EXPECT_FALSE(failure) << textOf(failure).toStdString();

        const auto taken = stepsOf(AnswerBody::Step::taken);
        const auto together = stepsOf(row.gzip ? AnswerBody::Step::inflated : AnswerBody::Step::appended);
        // Every byte as it came, taken once, on the window's thread, a bounded slice at a time.
        EXPECT_EQ(bytesOf(taken), wire.size());
        EXPECT_GT(taken.size(), 1u);
        for (const Heard &h : taken) {
            EXPECT_EQ(h.thread, QThread::currentThread());
            EXPECT_LE(h.bytes, AnswerBody::sliceBytes);
        }
        // And every one of them put together elsewhere.
        EXPECT_EQ(bytesOf(together), wire.size());
        for (const Heard &h : together)
            EXPECT_NE(h.thread, QThread::currentThread());
        EXPECT_TRUE(stepsOf(row.gzip ? AnswerBody::Step::appended : AnswerBody::Step::inflated).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, BodyOffTheWindow, ::testing::Values(Transport::plainHttp11, Transport::tlsHttp2),
                         transportName);
