#include <gtest/gtest.h>

#include "platform/HttpSession.h"
#include "support/RawHttpServer.h"
#include "support/RunSync.h"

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
