#include <gtest/gtest.h>

#include "platform/HttpSession.h"
#include "support/RawHttpServer.h"
#include "support/RunSync.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

namespace {

// Serves one GET with `size` bytes from its own thread as fast as the socket takes them, counting what
// it has handed to the socket: the main thread may stall without stopping it.
class ThreadedBodyServer
{
public:
    explicit ThreadedBodyServer(qint64 size) : m_size(size)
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
    qint64 sent() const { return m_sent.load(); }

private:
    void serve()
    {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        char request[4096];
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(client, request, sizeof request, 0);
            if (n <= 0)
                break;
            head.append(request, size_t(n));
        }
        const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                   std::to_string(m_size) + "\r\nConnection: close\r\n\r\n";
        ::send(client, header.data(), header.size(), MSG_NOSIGNAL);
        std::vector<char> block(64 * 1024, 'x');
        while (m_sent < m_size) {
            const ssize_t n = ::send(client, block.data(), size_t(std::min<qint64>(qint64(block.size()), m_size - m_sent)),
                                     MSG_NOSIGNAL);
            if (n <= 0)
                break;
            m_sent += n;
        }
        ::close(client);
    }

    qint64 m_size;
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

// The main thread is busy from the moment the download is asked for until well after the whole body could
// have arrived (a blocked event loop, a slow frame): the read limit must already hold, so that what waits in
// memory stays within it in every run, not only in most.
TEST(HttpSession, AStreamedAnswerIsBoundedEvenWhenTheMainThreadIsBusyAsItArrives)
{
    constexpr qint64 size = 48 * 1024 * 1024;
    constexpr int runs = 12;
    HttpSession session(30s, 60s);
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE(run);
        ThreadedBodyServer server(size);
        qint64 received = 0;
        qint64 largestChunk = 0; // the sink gets all that waited in memory at once
        const auto sink = [&](const QByteArray &chunk) {
            largestChunk = std::max<qint64>(largestChunk, chunk.size());
            received += chunk.size();
            return true;
        };
        auto download = session.stream(QNetworkRequest(server.url()), "GET", nullptr, sink, 30s);
        std::this_thread::sleep_for(250ms); // loopback moves 48 MiB in far less
        const HttpResponse r = runSync(std::move(download), 30s);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(received, size);
        // Qt's count of what waits lets somewhat more than the limit in now and then; unbounded, it is all.
        EXPECT_LE(largestChunk, 4 * HttpSession::streamReadBufferSize) << "held in memory at once";
    }
}
