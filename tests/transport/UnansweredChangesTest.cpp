#include "TransportFixture.h"

#include "networking/ChangeOutcome.h"
#include "networking/ErrorText.h"
#include "support/FakeCloudflareServerKV.h"
#include "support/FakeCloudflareServerR2.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>
#include <vector>

// A change the server made whose answer never came from the API itself: the time limit passed after the
// request went out, or a gateway in front of the server answered in its place. Either way it may or may not
// have been made, on Qt's road and on the streamed one, over plain HTTP/1.1 and through nginx with HTTP/2.

using namespace std::chrono_literals;
using Fault = FakeCloudflareServer::Fault;

namespace {

class UnansweredChange : public OverBothTransports
{
protected:
    void TearDown() override
    {
        CloudflareAPIClient::restoreDefaultTimeouts();
        OverBothTransports::TearDown();
    }

    QJsonObject record(const QString &name) const
    {
        return {{"type", "A"}, {"name", name}, {"content", "192.0.2.7"}, {"ttl", 1}};
    }

    bool serverHoldsRecord(const QString &name) const
    {
        for (const auto &r : server.records(zoneId))
            if (r.name == name + ".example.com" || r.name == name)
                return true;
        return false;
    }

    // A file to upload, in a folder of the test's own.
    QString sourceFile(qsizetype size)
    {
        EXPECT_TRUE(dir.isValid());
        QFile file(dir.filePath("up.bin"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'u'));
        return file.fileName();
    }

    QTemporaryDir dir;
};

// How a change ended, with what the notifier told.
struct ChangeEnd
{
    ChangeOutcome outcome;
    QString text;
    bool unknown = false; // the transfer's own word
    bool timedOut = false;
    int notified = 0;
};

template <typename T>
ChangeEnd endOf(QCoro::Task<T> change)
{
    ChangeEnd ended;
    QObject context;
    QObject::connect(&CloudflareAPIClient::changeOutcomeNotifier(), &ChangeOutcomeNotifier::outcomeUnknown, &context,
                     [&ended](const QString &) { ++ended.notified; });
    const std::exception_ptr error = failureOf(std::move(change));
    ended.outcome = ChangeOutcome::of(error);
    ended.text = textOf(error);
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const TransportError &e) {
        ended.unknown = e.outcomeUnknown();
        ended.timedOut = e.timedOut();
    } catch (...) {
    }
    return ended;
}

} // namespace

// The server read the change whole, made it and never answered: whichever limit ends the wait (silence, or the
// whole transfer's cap), the change is unknown, not "not sent", and is sent once.
TEST_P(UnansweredChange, AChangeTheServerMadeButNeverAnsweredInTimeIsUnknown)
{
    struct Case
    {
        const char *what;
        std::chrono::milliseconds request, resource, perRequest;
    };
    const Case cases[] = {
        {"the inactivity limit", 600ms, 20s, 20s},
        {"the whole-transfer cap", 20s, 2s, 20s},
        {"the request's own cap", 20s, 20s, 2s},
    };
    const QString posts = QStringLiteral(".*/dns_records");
    runSync(client.verifyToken()); // the connection is up before the first change
    int tries = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each limit runs from the start, the connection and the writing of the request included: on a loaded
        // machine it may pass before the request left, and then the change was rightly not sent. Such a try is
        // checked as that, and the next one gets twice the limit, until one passes after the fake holds it.
        bool unknownAndMade = false;
        for (int factor = 1; factor <= 8 && !unknownAndMade; factor *= 2) {
            const auto scaled = [factor](std::chrono::milliseconds limit) { return limit < 20s ? limit * factor : limit; };
            CloudflareAPIClient::setTimeoutsForTesting(scaled(c.request), scaled(c.resource), scaled(c.perRequest));
            const QString name = QStringLiteral("late%1").arg(tries++);
            const auto sentBefore = server.requests("POST", posts).size();
            server.clearFaults();
            server.injectFault("POST", QStringLiteral("/zones/%1/dns_records").arg(zoneId), Fault::carriedOutThenStalled());
            const ChangeEnd ended = endOf(client.createDNSRecord(zoneId, record(name)));
            if (!ended.unknown) {
                // Its body was never taken to be sent: the fake cannot have it, and it was not sent.
                EXPECT_EQ(ended.text, QString::fromLatin1(HttpSession::timedOutText));
                EXPECT_EQ(ended.outcome.kind(), ChangeOutcome::Kind::notSent);
                EXPECT_EQ(ended.notified, 0);
                EXPECT_FALSE(serverHoldsRecord(name));
                EXPECT_EQ(server.requests("POST", posts).size(), sentBefore);
                continue;
            }
            EXPECT_EQ(ended.text, QString::fromLatin1(HttpSession::noAnswerInTimeText));
            EXPECT_TRUE(ended.timedOut);
            EXPECT_EQ(ended.notified, 1);
            EXPECT_EQ(ended.outcome.kind(), ChangeOutcome::Kind::unknown);
            EXPECT_EQ(ended.outcome.cause(), QStringLiteral("The server did not answer in time."));
            EXPECT_EQ(ended.outcome.failureTextWithStatus(), QString::fromLatin1(HttpSession::noAnswerInTimeText));
            // Its bytes may still be on their way to the fake when the limit passed, or the limit passed as
            // they were being written, so they never went: the fake's word decides which this try was.
            unknownAndMade = waitUntil([&] { return serverHoldsRecord(name); });
            EXPECT_LE(server.requests("POST", posts).size(), sentBefore + 1) << "sent again";
        }
        EXPECT_TRUE(unknownAndMade) << "no try's limit passed after the fake held the change";
    }

    // A read that gets no answer in time changed nothing: it only timed out.
    CloudflareAPIClient::setTimeoutsForTesting(600ms, 20s, 20s);
    server.injectFault("GET", "/user/tokens/verify", Fault::stalled());
    const ChangeEnd read = endOf(client.verifyToken());
    EXPECT_EQ(read.text, QString::fromLatin1(HttpSession::timedOutText));
    EXPECT_FALSE(read.unknown);
    EXPECT_EQ(read.notified, 0);
}

// The streamed road (an R2 upload) the same: read whole and never answered, it is unknown; its limit is one
// of silence, counted in whole seconds.
TEST_P(UnansweredChange, AnUploadTheServerStoredButNeverAnsweredInTimeIsUnknown)
{
    server.r2().addBucket(account, "bucket");
    CloudflareAPIClient::setTimeoutsForTesting(20s, 20s, 1s);
    server.injectFault("PUT", QRegularExpression("^.*/objects/late\\.bin$"), Fault::carriedOutThenStalled());
    const QString source = sourceFile(300 * 1024);

    const ChangeEnd ended = endOf(client.uploadR2Object(account, "bucket", "late.bin", source, "application/octet-stream"));
    EXPECT_EQ(ended.text, QString::fromLatin1(HttpSession::noAnswerInTimeText));
    EXPECT_TRUE(ended.unknown);
    EXPECT_TRUE(ended.timedOut);
    EXPECT_EQ(ended.outcome.kind(), ChangeOutcome::Kind::unknown);
    EXPECT_EQ(ended.outcome.cause(), QStringLiteral("The server did not answer in time."));
    ASSERT_TRUE(server.r2().object(account, "bucket", "late.bin"));
    EXPECT_EQ(server.r2().object(account, "bucket", "late.bin")->body.size(), 300 * 1024);
    EXPECT_EQ(server.requests("PUT", ".*/objects/late\\.bin").size(), 1);
}

// The server made the change and closed without a status; a gateway in front of it (nginx, as users meet the
// API's edge or a company's proxy) answers 502 with its own HTML page. That is the gateway's word, not the
// API's: the change is unknown, told once, without the status said twice.
TEST_P(UnansweredChange, AGatewaysErrorAfterTheServerMadeTheChangeIsUnknown)
{
    if (overTls()) {
        tls->setAnswersAsGateway(true);
        ASSERT_TRUE(tls->restart()) << tls->error().toStdString();
        server.injectFault("POST", QStringLiteral("/zones/%1/dns_records").arg(zoneId), Fault::carriedOutThenDropped());
    } else {
        server.injectFault("POST", QStringLiteral("/zones/%1/dns_records").arg(zoneId), Fault::carriedOutThenGateway(502));
    }
    const ChangeEnd ended = endOf(client.createDNSRecord(zoneId, record("gw")));
    EXPECT_EQ(ended.outcome.kind(), ChangeOutcome::Kind::unknown) << ended.text.toStdString();
    EXPECT_EQ(ended.outcome.cause(), QStringLiteral("A gateway answered HTTP 502 in place of the server."));
    EXPECT_EQ(ended.outcome.failureTextWithStatus(),
              QStringLiteral("A gateway answered HTTP 502 in place of the server. The change may or may not have been made."));
    EXPECT_EQ(errorMessageWithStatus(ended.outcome.error()), ended.outcome.cause());
    EXPECT_TRUE(serverHoldsRecord("gw"));
    EXPECT_EQ(server.requests("POST", ".*/dns_records").size(), 1);
    if (overTls()) {
        const auto log = tls->waitForLogEntries(server.requestCount());
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log.last().status, 502) << "the 502 was not nginx's own";
    }
}

// An answer whose status came but whose body was cut or could not be taken: the status tells. An error
// status is that status's refusal (nothing was made), a gateway's is unknown and read back, and a redirect is
// named, 307 and 308 as 301 to 303 are, its target as it was sent.
TEST_P(UnansweredChange, AStatusWithoutAWholeBodyIsClassedByTheStatus)
{
    const QByteArray target = "https://elsewhere.example/client/v4/a%20sentence%2C%20reordered%E2%80%AE";
    const auto gatewayPage = [](int status) { return Fault::html(status).body.value_or(QByteArray()); };
    const auto cut = [](Fault fault) {
        fault.cutBody = true;
        fault.cutConnection = true;
        return fault;
    };
    const auto redirect = [&](int status) {
        Fault fault = Fault::raw(status, "<html>Moved</html>", "text/html");
        fault.headers = {{"Location", target}};
        return fault;
    };
    const auto gateway = [](int status) {
        return QStringLiteral("A gateway answered HTTP %1 in place of the server. The change may or may not have been made.")
            .arg(status);
    };
    struct Row
    {
        const char *name;
        Fault fault;
        bool carriedOut;
        ChangeOutcome::Kind kind;
        QString text;
    };
    Fault tooLarge = Fault::raw(502, gatewayPage(502) + QByteArray(HttpSession::defaultAnswerLimit, ' '), "text/html");
    Fault notGzip = Fault::raw(503, gatewayPage(503), "text/html");
    notGzip.headers = {{"Content-Encoding", "gzip"}};
    const Row rows[] = {
        {"an error whose body is cut", cut(Fault::error(400, 81058, "An identical record already exists.")), false,
         ChangeOutcome::Kind::refused, QStringLiteral("HTTP error: 400")},
        {"a gateway's page cut", cut(Fault::html(504)), true, ChangeOutcome::Kind::unknown, gateway(504)},
        {"a gateway's page past the bound", tooLarge, true, ChangeOutcome::Kind::unknown, gateway(502)},
        {"a gateway's page that is not the gzip it says", notGzip, true, ChangeOutcome::Kind::unknown, gateway(503)},
        {"a temporary redirect", redirect(307), false, ChangeOutcome::Kind::refused,
         "The server redirected the request to " + QString::fromLatin1(target) + "."},
        {"a permanent redirect", redirect(308), false, ChangeOutcome::Kind::refused,
         "The server redirected the request to " + QString::fromLatin1(target) + "."},
        {"a redirect of the older kind", redirect(302), false, ChangeOutcome::Kind::refused,
         "The server redirected the request to " + QString::fromLatin1(target) + "."},
    };
    int sent = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Fault fault = row.fault;
        fault.carriedOut = row.carriedOut;
        const QString name = QStringLiteral("status%1").arg(sent);
        server.injectFault("POST", QStringLiteral("/zones/%1/dns_records").arg(zoneId), fault);
        const ChangeEnd ended = endOf(client.createDNSRecord(zoneId, record(name)));
        ++sent;
        EXPECT_EQ(ended.outcome.kind(), row.kind) << ended.text.toStdString();
        EXPECT_EQ(ended.outcome.failureText(), row.text);
        EXPECT_EQ(serverHoldsRecord(name), row.carriedOut);
        EXPECT_EQ(server.requests("POST", ".*/dns_records").size(), sent) << "sent again";
    }
}

// Changes sent twelve at a time while some of their connections are cut (closed after the change was made,
// before any status): over HTTP/1.1 Qt fails the requests waiting for a connection with the error a cut one
// met, and cannot send again a change whose connection closed under it. Every change reaches the server once;
// only those cut may or may not have been made, and none is told "Unknown error".
TEST_P(UnansweredChange, ChangesTwelveAtATimeBesideCutConnectionsAllReachTheServer)
{
    server.kv().addNamespace(account, "A", "nsA");
    // Qt's HTTP/1.1 pool fails a waiting request only now and then (a few in some runs of 360): without the
    // re-send, 1,440 changes meet it in most runs. Over HTTP/2 there is one connection and no such pool.
    const int changes = overTls() ? 96 : 1440;
    server.setRateLimitEnforced(false); // more than the API's 1,200 a window
    server.setRateLimitPolicy(100000000, 300);
    constexpr int atOnce = 12;
    const auto key = [](int i) { return QStringLiteral("k%1").arg(i, 4, 10, QLatin1Char('0')); };
    const auto cut = [](int i) { return i % 8 == 3; };
    for (int i = 0; i < changes; ++i)
        if (cut(i))
            server.injectFault("PUT", "/accounts/" + account + "/storage/kv/namespaces/nsA/values/" + key(i),
                               Fault::carriedOutThenDropped());
    QList<std::exception_ptr> ended(changes);
    int next = 0;
    int finished = 0;
    const auto worker = [&]() -> QCoro::Task<> {
        while (next < changes) {
            const int i = next++;
            try {
                co_await client.writeKVValue(account, "nsA", key(i), "value " + key(i).toUtf8(), std::nullopt);
            } catch (...) {
                ended[i] = std::current_exception();
            }
            ++finished;
        }
    };
    std::vector<QCoro::Task<>> workers;
    for (int w = 0; w < atOnce; ++w)
        workers.push_back(worker());
    ASSERT_TRUE(waitUntil([&] { return finished == changes; }, 120s)) << finished;
    for (int i = 0; i < changes; ++i) {
        SCOPED_TRACE(key(i).toStdString());
        EXPECT_EQ(server.requests("PUT", ".*/values/" + key(i)).size(), 1) << "sent " << (ended[i] ? "and failed" : "");
        EXPECT_EQ(describe(ended[i]), cut(i) ? "may or may not" : "ok") << textOf(ended[i]).toStdString();
        EXPECT_NE(textOf(ended[i]), QStringLiteral("Unknown error"));
        ASSERT_TRUE(server.kv().entry("nsA", key(i)));
        EXPECT_EQ(server.kv().entry("nsA", key(i))->value, "value " + key(i).toUtf8());
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, UnansweredChange,
                         ::testing::Values(Transport::plainHttp11, Transport::tlsHttp2), transportName);
