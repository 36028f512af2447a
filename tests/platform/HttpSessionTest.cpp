// Over 600 lines: every rule of one session (limits, whether a request left, bounded answers, the streamed
// road) is tested against the same small servers, kept together with them.
#include <gtest/gtest.h>

#include "networking/CloudflareAPIClient.h"
#include "platform/Cancellation.h"
#include "platform/HttpSession.h"
#include "support/Gzip.h"
#include "support/ResidentMemory.h"
#include "support/RawHttpServer.h"
#include "support/RunSync.h"
#include "support/TlsFrontend.h"

#include <QBuffer>
#include <QDir>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {
QNetworkRequest requestTo(const RawHttpServer &server, const char *path = "/x")
{
    return QNetworkRequest(QUrl(QString::fromLatin1(server.baseUrl() + path)));
}
} // namespace

TEST(HttpSession, ReturnsAnyStatusWithHeadersAndBody)
{
    RawHttpServer server([](const RawHttpServer::Request &r) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.body, "{\"a\":1}");
        return RawHttpServer::Reply{RawHttpServer::Action::Respond,
                                    RawHttpServer::response(403, "{\"success\":false}", {{"Ratelimit", "x"}})};
    });
    HttpSession session(5s, 10s);
    const HttpResponse r = runSync(session.send(requestTo(server), "POST", "{\"a\":1}"));
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body, "{\"success\":false}");
    EXPECT_EQ(r.header("ratelimit"), "x");
    EXPECT_TRUE(r.hasHeader("RATELIMIT"));
}

// A send is under way from the call until its answer or error is given, however it ends, and only in its
// own session.
TEST(HttpSession, ASendIsUnderWayFromTheCallUntilItEnds)
{
    RawHttpServer stalling([](const RawHttpServer::Request &) { return RawHttpServer::Reply{RawHttpServer::Action::Stall, {}}; });
    RawHttpServer answering([](const RawHttpServer::Request &) {
        return RawHttpServer::Reply{RawHttpServer::Action::Respond, RawHttpServer::response(200, "{}")};
    });
    HttpSession session(20s, 20s);
    HttpSession other(20s, 20s);
    EXPECT_EQ(session.sendsUnderWay(), 0);
    const auto cancel = Cancellation::make();
    auto held = session.send(requestTo(stalling), "GET", {}, 0ms, cancel);
    EXPECT_EQ(session.sendsUnderWay(), 1);
    ASSERT_TRUE(waitUntil([&] { return stalling.requestCount() == 1; }));
    EXPECT_EQ(session.sendsUnderWay(), 1) << "the server has it, the answer has not come";
    EXPECT_EQ(runSync(session.send(requestTo(answering), "GET")).status, 200);
    EXPECT_EQ(runSync(other.send(requestTo(answering), "POST", "{}")).status, 200);
    EXPECT_EQ(session.sendsUnderWay(), 1) << "only the held one";
    EXPECT_EQ(other.sendsUnderWay(), 0);
    cancel->cancel();
    EXPECT_THROW(runSync(std::move(held)), TransportError);
    EXPECT_EQ(session.sendsUnderWay(), 0);
}

TEST(HttpSession, StalledAnswerEndsAsTimeOut)
{
    RawHttpServer server([](const RawHttpServer::Request &) {
        return RawHttpServer::Reply{RawHttpServer::Action::Stall, {}};
    });
    // Qt's inactivity timer is coarse and may fire a little before the limit; whatever the moment, a
    // stall must read as a time-out. Several limits, so that some end early on the timer's rounding.
    for (const auto limit : {300ms, 310ms, 330ms, 345ms, 360ms, 380ms, 395ms, 410ms}) {
        SCOPED_TRACE(limit.count());
        HttpSession session(limit, 10s);
        try {
            runSync(session.send(requestTo(server), "GET"));
            FAIL() << "expected a time-out";
        } catch (const TransportError &e) {
            EXPECT_TRUE(e.timedOut());
            EXPECT_STREQ(e.what(), HttpSession::timedOutText);
        }
    }
}

TEST(HttpSession, StallEndsAsTimeOutWhenBothLimitsMeet)
{
    RawHttpServer server([](const RawHttpServer::Request &) {
        return RawHttpServer::Reply{RawHttpServer::Action::Stall, {}};
    });
    for (int i = 0; i < 4; ++i) {
        HttpSession session(320ms, 320ms);
        try {
            runSync(session.send(requestTo(server), "GET", {}, 320ms));
            FAIL() << "expected a time-out";
        } catch (const TransportError &e) {
            EXPECT_TRUE(e.timedOut());
            EXPECT_STREQ(e.what(), HttpSession::timedOutText);
        }
    }
}

TEST(HttpSession, SlowTrickleHitsTheWholeTransferCap)
{
    RawHttpServer server([](const RawHttpServer::Request &) {
        // Headers promise a body that never comes in full.
        return RawHttpServer::Reply{RawHttpServer::Action::Stall,
                                    "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{"};
    });
    HttpSession session(10s, 10s);
    try {
        runSync(session.send(requestTo(server), "GET", {}, 300ms));
        FAIL() << "expected a time-out";
    } catch (const TransportError &e) {
        EXPECT_TRUE(e.timedOut());
    }
}

TEST(HttpSession, DroppedConnectionIsATransportError)
{
    RawHttpServer server([](const RawHttpServer::Request &) {
        return RawHttpServer::Reply{RawHttpServer::Action::Close, {}};
    });
    HttpSession session(5s, 10s);
    try {
        runSync(session.send(requestTo(server), "GET"));
        FAIL() << "expected a transport error";
    } catch (const TransportError &e) {
        EXPECT_FALSE(e.timedOut());
        EXPECT_NE(e.code(), QNetworkReply::NoError);
    }
}

// The bound at its edges: an answer of exactly the limit is read and one byte more is not, as it comes and
// as it inflates; past 10 MiB an answer that inflates by more than the ratio is refused below the limit.
TEST(HttpSession, AnAnswerIsBoundedAsItComesAndAsItInflates)
{
    constexpr qint64 small = 64 * 1024;
    constexpr qint64 mib = 1024 * 1024;
    const QByteArray exact(small, 'x');
    const QByteArray zeros(11 * mib, '\0');
    struct Row
    {
        const char *name;
        QByteArray body;
        bool gzip;
        qint64 limit;
        int ratio;
        std::optional<QByteArray> read; // nothing: too large
        bool withLength = true;         // without, the body goes on until the connection closes
    };
    const Row rows[] = {
        {"plain, at the limit", exact, false, small, 40, exact},
        {"plain, a byte past it", exact + 'x', false, small, 40, std::nullopt},
        {"plain, a byte past it, no length", exact + 'x', false, small, 40, std::nullopt, false},
        {"gzip, inflating to the limit", Gzip::compress(exact), true, small, 40, exact},
        {"gzip, inflating a byte past it", Gzip::compress(exact + 'x'), true, small, 40, std::nullopt},
        {"gzip, 11 MiB at 1000 to 1", Gzip::bomb(11), true, 32 * mib, 40, std::nullopt},
        {"the same without the ratio check", Gzip::bomb(11), true, 32 * mib, 0, zeros},
        {"the same with a limit of 10 MiB", Gzip::bomb(11), true, 10 * mib, 0, std::nullopt},
    };
    const Row *current = nullptr;
    RawHttpServer server([&](const RawHttpServer::Request &) {
        if (!current->withLength)
            return RawHttpServer::Reply{RawHttpServer::Action::Respond,
                                        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + current->body};
        const QList<QPair<QByteArray, QByteArray>> headers{{"Content-Encoding", "gzip"}};
        return RawHttpServer::Reply{RawHttpServer::Action::Respond,
                                    RawHttpServer::response(200, current->body, current->gzip ? headers : decltype(headers){})};
    });
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        current = &row;
        HttpSession session(5s, 10s);
        session.setAnswerLimit(row.limit, row.ratio);
        try {
            const HttpResponse response = runSync(session.send(requestTo(server), "GET"));
            ASSERT_TRUE(row.read) << "read " << response.body.size() << " bytes";
            EXPECT_TRUE(response.body == *row.read);
        } catch (const TransportError &e) {
            EXPECT_FALSE(row.read) << e.what();
            EXPECT_STREQ(e.what(), HttpSession::tooLargeText);
            EXPECT_EQ(e.statusArrived(), 200);
        }
    }
}

namespace {

// How a transfer that got no answer ended.
struct NoAnswer
{
    std::string text;
    bool timedOut = false;
    bool unknown = false;
    bool operator==(const NoAnswer &) const = default;
};

void PrintTo(const NoAnswer &n, std::ostream *os)
{
    *os << '"' << n.text << '"' << (n.timedOut ? " timed out" : "") << (n.unknown ? " unknown" : "");
}

NoAnswer noAnswerOf(QCoro::Task<HttpResponse> transfer)
{
    try {
        const HttpResponse r = runSync(std::move(transfer), 20s);
        return {"an answer: " + std::to_string(r.status)};
    } catch (const TransportError &e) {
        return {e.what(), e.timedOut(), e.outcomeUnknown()};
    }
}

// A server that takes connections and never says a word, not even its half of a TLS handshake: an https
// request to it never goes out.
class SilentListener
{
public:
    SilentListener()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                m_held.append(socket);
        });
    }
    QNetworkRequest request() const
    {
        return QNetworkRequest(QUrl(QStringLiteral("https://127.0.0.1:%1/x").arg(m_server.serverPort())));
    }
    qsizetype connections() const { return m_held.size(); }

private:
    QTcpServer m_server;
    QList<QTcpSocket *> m_held; // children of the server
};

} // namespace

// A time limit that passes after a change went out leaves it unknown (the server may have read it whole and
// made it); a read only timed out. On Qt's road (the inactivity limit, the whole-transfer cap) and the
// streamed one alike.
TEST(HttpSession, AChangeUnansweredInTimeAfterItWentOutMayHaveBeenMade)
{
    RawHttpServer server([](const RawHttpServer::Request &) {
        return RawHttpServer::Reply{RawHttpServer::Action::Stall, {}};
    });
    const NoAnswer unknown{HttpSession::noAnswerInTimeText, true, true};
    const NoAnswer timedOut{HttpSession::timedOutText, true, false};
    HttpSession quiet(300ms, 20s);
    HttpSession capped(20s, 300ms);
    QBuffer body;
    body.setData(QByteArray(64 * 1024, 'b'));
    body.open(QIODevice::ReadOnly);
    EXPECT_EQ(noAnswerOf(quiet.send(requestTo(server), "POST", "{\"a\":1}")), unknown);
    EXPECT_EQ(noAnswerOf(quiet.send(requestTo(server), "DELETE")), unknown);
    EXPECT_EQ(noAnswerOf(capped.send(requestTo(server), "PUT", "{}")), unknown);
    EXPECT_EQ(noAnswerOf(quiet.send(requestTo(server), "GET")), timedOut);
    EXPECT_EQ(noAnswerOf(quiet.stream(requestTo(server), "PUT", &body, {}, 1s)), unknown);
    EXPECT_EQ(noAnswerOf(quiet.stream(requestTo(server), "GET", nullptr, {}, 1s)), timedOut);
}

// Over TLS, HTTP/2 and HTTP/1.1 alike, on a new connection: an HTTP/1.1 change with an empty body, whose sending
// Qt does not tell, counts as gone once its handshake is done.
TEST(HttpSession, OverTlsAChangeUnansweredInTimeAfterItWentOutMayHaveBeenMade)
{
    RawHttpServer server([](const RawHttpServer::Request &) {
        return RawHttpServer::Reply{RawHttpServer::Action::Stall, {}};
    });
    TlsFrontend front(server.port());
    ASSERT_TRUE(front.start()) << front.error().toStdString();
    const NoAnswer unknown{HttpSession::noAnswerInTimeText, true, true};
    for (const bool http2 : {true, false}) {
        for (const QByteArray &method : {QByteArray("DELETE"), QByteArray("POST")}) {
            SCOPED_TRACE(std::string(http2 ? "HTTP/2 " : "HTTP/1.1 ") + method.constData());
            QNetworkRequest request(front.url(QStringLiteral("/x")));
            QSslConfiguration tls = request.sslConfiguration();
            tls.addCaCertificates(QSslCertificate::fromPath(front.caFile()));
            request.setSslConfiguration(tls);
            request.setAttribute(QNetworkRequest::Http2AllowedAttribute, http2);
            const QByteArray body = method == "POST" ? QByteArray("{}") : QByteArray();
            EXPECT_EQ(noAnswerOf(HttpSession(1s, 20s).send(request, method, body)), unknown);
        }
    }
}

// A change whose connection never came up within the limit (here the TLS handshake never ends) was not sent:
// it only timed out, on both roads.
TEST(HttpSession, AChangeThatTimedOutBeforeItWentOutWasNotSent)
{
    SilentListener silent;
    QBuffer body;
    body.setData(QByteArray(64 * 1024, 'b'));
    body.open(QIODevice::ReadOnly);
    const NoAnswer timedOut{HttpSession::timedOutText, true, false};
    // A session each: a connection still coming up is not taken again.
    EXPECT_EQ(noAnswerOf(HttpSession(300ms, 20s).send(silent.request(), "POST", "{}")), timedOut);
    // Without a body nothing proves the DELETE never left: it may or may not have been made.
    EXPECT_EQ(noAnswerOf(HttpSession(300ms, 20s).send(silent.request(), "DELETE")),
              (NoAnswer{"The server did not answer in time. The change may or may not have been made.", true, true}));
    EXPECT_EQ(noAnswerOf(HttpSession(300ms, 20s).stream(silent.request(), "PUT", &body, {}, 1s)), timedOut);
}

// A new connection whose handshake does not end within its limit is given up. A read, and a change none of whose
// body was taken, end as never sent and go again, each time over a fresh connection rather than the one that
// stalled. A change without a body has no such proof (Qt's network thread may have ended the handshake and
// written it just before it took the abort): it may or may not have been made, and is not sent again.
TEST(HttpSession, ARequestWhoseConnectionIsNeverMadeGoesAgainOverAFreshOne)
{
    const NoAnswer stalled{HttpSession::connectStalledText, false, false};
    const NoAnswer unknown{HttpSession::noAnswerInTimeText, true, true};
    QTimer passer;
    QObject::connect(&passer, &QTimer::timeout, [] {
        HttpSession::passConnectLimitsForTesting([](const QByteArray &, const QUrl &) { return true; });
    });
    passer.start(20ms);
    const struct
    {
        QByteArray method;
        QByteArray body;
        NoAnswer ended;
        qsizetype connections;
    } cases[] = {{"GET", {}, stalled, 3}, {"POST", "{}", stalled, 3}, {"DELETE", {}, unknown, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method.constData());
        SilentListener silent;
        HttpSession session(20s, 20s);
        EXPECT_EQ(noAnswerOf(session.send(silent.request(), c.method, c.body)), c.ended);
        waitUntil([&] { return silent.connections() >= c.connections; });
        EXPECT_EQ(silent.connections(), c.connections);
    }
}

namespace {

// Serves one request with `size` bytes from its own thread as fast as the socket takes them, counting what
// it has handed to the socket: the main thread may stall without stopping it. It may stop after `cutAt`
// bytes of the body (closing the connection), or close before any answer (`cutAt` -2).
class ThreadedBodyServer
{
public:
    explicit ThreadedBodyServer(qint64 size, qint64 cutAt = -1, int status = 200)
        : m_size(size), m_cutAt(cutAt < -1 ? cutAt : (cutAt < 0 ? size : cutAt)), m_status(status)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 1);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~ThreadedBodyServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/object").arg(m_port)); }
    quint16 port() const { return m_port; }
    qint64 sent() const { return m_sent.load(); }

private:
    static void readHead(int client)
    {
        char request[4096];
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(client, request, sizeof request, 0);
            if (n <= 0)
                break;
            head.append(request, size_t(n));
        }
    }

    void serve()
    {
        // Closing before any answer: every connection alike (a read may be tried again on a new one).
        while (m_cutAt < -1) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                return;
            readHead(client);
            ::close(client);
        }
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        readHead(client);
        const std::string header = "HTTP/1.1 " + std::to_string(m_status) +
                                   " X\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                   std::to_string(m_size) + "\r\nConnection: close\r\n\r\n";
        ::send(client, header.data(), header.size(), MSG_NOSIGNAL);
        std::vector<char> block(64 * 1024, 'x');
        while (m_sent < m_cutAt) {
            const ssize_t n = ::send(client, block.data(), size_t(std::min<qint64>(qint64(block.size()), m_cutAt - m_sent)),
                                     MSG_NOSIGNAL);
            if (n <= 0)
                break;
            m_sent += n;
        }
        ::close(client);
    }

    qint64 m_size;
    qint64 m_cutAt;
    int m_status;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<qint64> m_sent{0};
    std::thread m_thread;
};

} // namespace

// A sink slower than the network: what waits for it in memory stays bounded (the socket buffers of the
// kernel come on top, so the bound is loose), and every byte still arrives.
TEST(HttpSession, StreamedAnswerWaitsForASlowSinkInsteadOfPilingUp)
{
    constexpr qint64 size = 96 * 1024 * 1024;
    ThreadedBodyServer server(size);
    HttpSession session(30s, 60s);
    qint64 received = 0;
    qint64 mostAhead = 0;
    int calls = 0;
    const auto sink = [&](const QByteArray &chunk) {
        // Stall a few times, long enough for an unbounded reader to take in everything.
        if (calls++ < 3)
            std::this_thread::sleep_for(300ms);
        mostAhead = std::max(mostAhead, server.sent() - received);
        received += chunk.size();
        return true;
    };
    const HttpResponse r = runSync(session.stream(QNetworkRequest(server.url()), "GET", nullptr, sink, 30s));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(received, size);
    EXPECT_LT(mostAhead, 40 * 1024 * 1024) << "bytes sent but not yet taken by the sink";
}

namespace {

enum class Transport { http1, http2 };

std::string transportName(const testing::TestParamInfo<Transport> &info)
{
    return info.param == Transport::http1 ? "Http1" : "Https2";
}

void PrintTo(Transport transport, std::ostream *os)
{
    *os << (transport == Transport::http1 ? "HTTP/1.1" : "HTTPS + HTTP/2");
}

// A request for the server's object over the transport: straight, or through nginx with TLS and HTTP/2.
struct Route
{
    std::unique_ptr<TlsFrontend> front;
    QNetworkRequest request;
    bool started = true;

    Route(const ThreadedBodyServer &server, Transport transport)
    {
        if (transport == Transport::http1) {
            request = QNetworkRequest(server.url());
            return;
        }
        front = std::make_unique<TlsFrontend>(server.port());
        started = front->start();
        // As the app builds a request to a loopback host with a certificate of its own to trust.
        request = QNetworkRequest(front->url(QStringLiteral("/object")));
        QSslConfiguration tls = request.sslConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(front->caFile()));
        request.setSslConfiguration(tls);
    }
    bool ready() const { return started; }
};

#if !defined(__SANITIZE_ADDRESS__)
using ResidentMemory::statusKb;
#endif

class StreamOverTransport : public testing::TestWithParam<Transport>
{
};

} // namespace

// A sink ten times slower than the network and a main thread that stalls for 3 s as the body arrives (a
// blocked event loop, a slow disk): what waits in memory stays within the cap in every run, because
// nothing more is read from the network while the cap's worth waits.
TEST_P(StreamOverTransport, HoldsNoMoreThanItsCapWithASlowSinkAndAStalledMainThread)
{
    constexpr qint64 size = 32 * 1024 * 1024;
    ThreadedBodyServer server(size);
    const Route route(server, GetParam());
    ASSERT_TRUE(route.ready()) << "the TLS front did not start";
    HttpSession session(30s, 60s);
    qint64 received = 0;
    bool intact = true;
    const auto sink = [&](const QByteArray &chunk) {
        // About 20 MiB/s, a tenth of what loopback gives or less.
        std::this_thread::sleep_for(std::chrono::microseconds(chunk.size() / 20));
        intact = intact && chunk.count('x') == chunk.size();
        received += chunk.size();
        return true;
    };
#if !defined(__SANITIZE_ADDRESS__) // the sanitizer keeps what is freed for a while
    ResidentMemory::resetPeak();
    const qint64 residentBefore = statusKb("VmRSS:");
#endif
    HttpSession::resetStreamHeldPeak();
    auto download = session.stream(route.request, "GET", nullptr, sink, 30s);
    std::this_thread::sleep_for(3s); // the stall: loopback would bring the whole body meanwhile
    const HttpResponse r = runSync(std::move(download), 60s);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(received, size);
    EXPECT_TRUE(intact);
    // The cap itself: the piece being filled counts against it too.
    EXPECT_LE(HttpSession::streamHeldPeak(), HttpSession::streamHeldCap) << "held in memory at once";
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(statusKb("VmHWM:") - residentBefore, 16 * 1024) << "kB more at the peak";
#endif
}

// The sink gets the body in whole pieces, not curl's reads of 16 to 64 KiB: each piece is one wake of this
// thread, so a fast transfer does not flood it. Only the last may be smaller.
TEST_P(StreamOverTransport, TheSinkGetsWholePiecesUpToTheEnd)
{
    constexpr qint64 size = 8 * 1024 * 1024 + 1000;
    constexpr qint64 piece = 256 * 1024;
    ThreadedBodyServer server(size);
    const Route route(server, GetParam());
    ASSERT_TRUE(route.ready()) << "the TLS front did not start";
    HttpSession session(30s, 60s);
    std::vector<qint64> sizes;
    const auto sink = [&](const QByteArray &chunk) {
        sizes.push_back(chunk.size());
        return true;
    };
    const HttpResponse r = runSync(session.stream(route.request, "GET", nullptr, sink, 30s), 60s);
    EXPECT_EQ(r.status, 200);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), qint64(0)), size);
    EXPECT_GT(sizes.back(), 0);
    for (size_t i = 0; i + 1 < sizes.size(); ++i)
        EXPECT_GE(sizes[i], piece) << "piece " << i << " of " << sizes.size();
}

// The server stops after part of the body: whatever the transport makes of it (a closed connection, a
// reset stream), the answer is an error that says its status arrived, never a short body taken as whole.
TEST_P(StreamOverTransport, AnAnswerCutMidBodyIsAnErrorOverEveryRoad)
{
    constexpr qint64 size = 4 * 1024 * 1024;
    HttpSession session(10s, 20s);
    for (const QByteArray &method : {QByteArray("GET"), QByteArray("PUT")}) {
        SCOPED_TRACE(method.constData());
        {
            ThreadedBodyServer server(size, size / 4);
            const Route route(server, GetParam());
            ASSERT_TRUE(route.ready());
            qint64 received = 0;
            try {
                runSync(session.stream(route.request, method, nullptr,
                                       [&](const QByteArray &chunk) {
                                           received += chunk.size();
                                           return true;
                                       },
                                       10s),
                        20s);
                FAIL() << "a cut streamed answer was taken as whole";
            } catch (const TransportError &e) {
                EXPECT_EQ(e.statusArrived(), 200);
                EXPECT_FALSE(e.outcomeUnknown());
                EXPECT_FALSE(e.timedOut());
                EXPECT_STREQ(e.what(), HttpSession::closedText);
            }
            EXPECT_LT(received, size);
        }
        {
            ThreadedBodyServer server(size, size / 4);
            const Route route(server, GetParam());
            try {
                const HttpResponse r = runSync(session.send(route.request, method), 20s);
                FAIL() << "a cut answer was taken as whole: " << r.status << ", " << r.body.size() << " bytes";
            } catch (const TransportError &e) {
                EXPECT_EQ(e.statusArrived(), 200);
                EXPECT_FALSE(e.outcomeUnknown());
                EXPECT_STREQ(e.what(), HttpSession::closedText);
            }
        }
    }
}

// A connection that ends before any status: a change may or may not have been made; a read is an error.
TEST_P(StreamOverTransport, AConnectionClosedBeforeAnyStatusLeavesAChangeUnknown)
{
    HttpSession session(10s, 20s);
    for (const bool streamed : {false, true}) {
        for (const QByteArray &method : {QByteArray("GET"), QByteArray("POST")}) {
            SCOPED_TRACE(std::string(method.constData()) + (streamed ? " streamed" : " sent"));
            ThreadedBodyServer server(0, -2);
            const Route route(server, GetParam());
            ASSERT_TRUE(route.ready());
            try {
                // Through nginx too: it passes the silence on (it does not answer with a 502 of its own).
                const HttpResponse r = streamed ? runSync(session.stream(route.request, method, nullptr, {}, 10s), 20s)
                                                : runSync(session.send(route.request, method), 20s);
                ADD_FAILURE() << "an answer arrived: " << r.status;
            } catch (const TransportError &e) {
                EXPECT_EQ(e.statusArrived(), 0);
                EXPECT_EQ(e.outcomeUnknown(), method == "POST");
            }
        }
    }
}

// Qt sets an error for an error status too; such an answer is whole and reaches the caller as it is.
TEST_P(StreamOverTransport, AWholeErrorAnswerIsAnAnswer)
{
    for (const int status : {400, 404, 409, 429, 500, 503}) {
        SCOPED_TRACE(status);
        ThreadedBodyServer server(1000, -1, status);
        const Route route(server, GetParam());
        ASSERT_TRUE(route.ready());
        HttpSession session(10s, 20s);
        const HttpResponse r = runSync(session.send(route.request, "GET"), 20s);
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.body, QByteArray(1000, 'x'));
    }
}

// A download cut mid-body keeps no file, not even a part of one, and says why.
TEST_P(StreamOverTransport, ACutDownloadKeepsNoFileAndSaysWhy)
{
    constexpr qint64 size = 3 * 1024 * 1024;
    ThreadedBodyServer server(size, size / 3);
    const Route route(server, GetParam());
    ASSERT_TRUE(route.ready());
    QUrl base = route.request.url();
    base.setPath(QStringLiteral("/client/v4"));
    const QByteArray baseText = base.toString().toUtf8();
    qputenv("LARKSPAN_API_BASE_URL", baseText);
    if (route.front)
        qputenv("LARKSPAN_API_CA_FILE", route.front->caFile().toUtf8());
    CloudflareAPIClient::setBaseURL(base);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("cut.bin"));
    const CloudflareAPIClient client(QStringLiteral("test-token"));
    QString failure;
    try {
        runSync(client.downloadR2Object(QStringLiteral("acc"), QStringLiteral("bucket"), QStringLiteral("cut.bin"), target),
                20s);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    qunsetenv("LARKSPAN_API_BASE_URL");
    qunsetenv("LARKSPAN_API_CA_FILE");
    EXPECT_EQ(failure, QString::fromLatin1(HttpSession::closedText));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// The quit ends a running download inside it, with no event loop after it, and nothing goes out after it.
TEST_P(StreamOverTransport, TheQuitEndsADownloadInsideIt)
{
    constexpr qint64 size = 64 * 1024 * 1024;
    ThreadedBodyServer server(size);
    const Route route(server, GetParam());
    ASSERT_TRUE(route.ready());
    HttpSession session(30s, 60s);
    qint64 received = 0;
    auto download = session.stream(route.request, "GET", nullptr,
                                   [&](const QByteArray &chunk) {
                                       received += chunk.size();
                                       std::this_thread::sleep_for(5ms);
                                       return true;
                                   },
                                   30s);
    ASSERT_TRUE(waitUntil([&] { return received > 0; }, 10s));
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { warnings << text; });
    HttpSession::stopSending();
    const bool endedInside = download.isReady();
    std::exception_ptr afterQuit;
    try {
        runSync(session.stream(route.request, "GET", nullptr, {}, 30s), 5s);
    } catch (const TransportError &) {
        afterQuit = std::current_exception();
    }
    HttpSession::resumeSendingForTesting();
    EXPECT_TRUE(endedInside);
    try {
        runSync(std::move(download), 5s);
        FAIL() << "the download went on after the quit";
    } catch (const TransportError &e) {
        EXPECT_EQ(e.code(), QNetworkReply::OperationCanceledError);
    }
    qInstallMessageHandler(previous);
    EXPECT_LT(received, size);
    EXPECT_TRUE(afterQuit) << "a transfer went out after the quit";
    EXPECT_EQ(warnings, QStringList()) << "nothing is read from a closed reply";
}

INSTANTIATE_TEST_SUITE_P(Transports, StreamOverTransport, testing::Values(Transport::http1, Transport::http2),
                         transportName);
