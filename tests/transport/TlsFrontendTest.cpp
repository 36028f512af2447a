/*
 * Checks that a TLS front before a plain fake server passes requests and answers through over
 * HTTP/2 and HTTP/1.1, and what a client sees when the upstream, the certificate check or the
 * front itself fails. The fixture starts the front on the fake's port, and a test's request goes
 * from Qt's network manager through the front to the fake, which can be told beforehand to cut,
 * drop or stall it. Tests then compare three views of the same request: the client's reply, the
 * fake's record and the front's log. The last test speaks HTTP/2 frames over a bare TLS socket,
 * since a network reply does not show them.
 */
#include <gtest/gtest.h>

#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "support/TlsFrontend.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

#include <memory>

using namespace std::chrono_literals;
using Fault = FakeCloudflareServer::Fault;

namespace {

class TlsFrontendTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test goes on against a front
    // that did not start.
    void SetUp() override
    {
        ASSERT_TRUE(tls.start()) << tls.error().toStdString();
    }

    // A GET through the frontend on its own manager: trusting the test authority or not, HTTP/2 or not.
    std::unique_ptr<QNetworkReply> get(const QString &path, bool trust = true, bool http2 = true)
    {
        QNetworkRequest request(tls.url(path));
        request.setRawHeader("Authorization", "Bearer test-token");
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, http2);
        if (trust) {
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            // Added to the default authorities for this request alone; the process-wide default
            // configuration stays as it was, so a request with trust off still fails its
            // handshake.
            ssl.addCaCertificates(QSslCertificate::fromPath(tls.caFile()));
            request.setSslConfiguration(ssl);
        }
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        // The manager is the parent of the replies it makes; detached, this one belongs to the
        // returned pointer alone.
        reply->setParent(nullptr);
        // EXPECT, as ASSERT cannot be used in a function that returns a value. After a timeout the
        // caller gets an unfinished reply.
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }, 10s)) << path.toStdString();
        return reply;
    }

    // The order matters: tls is built from the server's port, so the server comes first, and
    // destruction runs backwards, manager, then front, then server.
    FakeCloudflareServer server;
    TlsFrontend tls{server.port()};
    QNetworkAccessManager manager;
};

// The frames of an HTTP/2 connection (9-byte headers), by type.
QList<int> frameTypes(const QByteArray &bytes)
{
    QList<int> types;
    qsizetype at = 0;
    while (at + 9 <= bytes.size()) {
        // The length is 24 bits, high byte first, and leaves out the header: bytes 00 01 02 give
        // 258, so the next frame starts 267 bytes on. The quint8 casts keep a byte over 127 from
        // turning negative where char is signed.
        const auto length = (quint32(quint8(bytes[at])) << 16) | (quint32(quint8(bytes[at + 1])) << 8) | quint8(bytes[at + 2]);
        types << quint8(bytes[at + 3]);
        // If the payload has not fully arrived, this lands past the end and stops the loop, with
        // the frame's type already listed. Fewer than 9 trailing bytes are ignored.
        at += 9 + qsizetype(length);
    }
    return types;
}

} // namespace

TEST_F(TlsFrontendTest, AQtRequestNegotiatesHttp2AndGetsTheFakesAnswerAsItIs)
{
    const auto reply = get(QStringLiteral("/client/v4/user/tokens/verify"));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool());
    EXPECT_TRUE(reply->hasRawHeader("ratelimit")) << "the fake's rate-limit headers pass through";
    EXPECT_TRUE(reply->readAll().contains("\"success\":true"));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.lastRequest().header("Authorization"), "Bearer test-token");

    // The log is written apart from the reply, so its entry is waited for and not read at once.
    const auto log = tls.waitForLogEntries(1);
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].protocol, "HTTP/2.0");
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].target, "/client/v4/user/tokens/verify");
    EXPECT_EQ(log[0].status, 200);
}

TEST_F(TlsFrontendTest, AClientThatAsksForHttp11GetsIt)
{
    const auto reply = get(QStringLiteral("/client/v4/user/tokens/verify"), true, false);
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_FALSE(reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool());
    const auto log = tls.waitForLogEntries(1);
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].protocol, "HTTP/1.1");
}

TEST_F(TlsFrontendTest, AManagerWithoutTheTestAuthorityFailsTheHandshake)
{
    const auto reply = get(QStringLiteral("/client/v4/user/tokens/verify"), false);
    EXPECT_EQ(reply->error(), QNetworkReply::SslHandshakeFailedError) << reply->errorString().toStdString();
    // The handshake comes before any HTTP, so the fake must have seen nothing.
    EXPECT_EQ(server.requestCount(), 0);
}

// The upstream stops before its Content-Length: HTTP/2 gets a reset stream after the 200 headers, HTTP/1.1 a
// closed connection; neither gets a whole answer.
TEST_F(TlsFrontendTest, ACutAnswerReachesTheClientAsACutAfterItsHeaders)
{
    for (const bool http2 : {true, false}) {
        SCOPED_TRACE(http2 ? "HTTP/2" : "HTTP/1.1");
        // Set anew for each protocol. The fault's path has no /client/v4, though the client asks
        // with it.
        server.injectFault("GET", QStringLiteral("/user/tokens/verify"), Fault::cutMidBody());
        const auto reply = get(QStringLiteral("/client/v4/user/tokens/verify"), true, http2);
        EXPECT_NE(reply->error(), QNetworkReply::NoError);
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        EXPECT_EQ(reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool(), http2);
        const QByteArray length = reply->rawHeader("Content-Length");
        // A missing Content-Length would read as 0 and fail this too, so it also proves that the
        // header arrived.
        EXPECT_LT(reply->readAll().size(), length.toLongLong()) << length.constData();
    }
}

// Told to answer as a gateway, an upstream that closes before any status gets nginx's own 502 page, whole, over
// HTTP/2 and HTTP/1.1 alike (by default that is silence).
TEST_F(TlsFrontendTest, AsAGatewayItAnswersAnUpstreamThatClosedWithItsOwn502Page)
{
    tls.setAnswersAsGateway(true);
    // SetUp has already started the front, so it is restarted to take the setting.
    ASSERT_TRUE(tls.restart()) << tls.error().toStdString();
    for (const bool http2 : {true, false}) {
        SCOPED_TRACE(http2 ? "HTTP/2" : "HTTP/1.1");
        server.injectFault("GET", QStringLiteral("/user/tokens/verify"), Fault::dropped());
        const auto reply = get(QStringLiteral("/client/v4/user/tokens/verify"), true, http2);
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 502);
        EXPECT_EQ(reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool(), http2);
        EXPECT_TRUE(reply->header(QNetworkRequest::ContentTypeHeader).toString().startsWith("text/html"));
        const QByteArray page = reply->readAll();
        EXPECT_TRUE(page.contains("502 Bad Gateway")) << page.constData();
        EXPECT_EQ(page.size(), reply->rawHeader("Content-Length").toLongLong());
    }
    // One request for each protocol: a dropped request was not sent upstream a second time.
    EXPECT_EQ(server.requests("GET", "/user/tokens/verify").size(), 2);
}

TEST_F(TlsFrontendTest, AKillDropsTheConnectionAndARestartServesOnTheSamePort)
{
    const quint16 port = tls.port();
    server.injectFault("GET", QStringLiteral("/user/tokens/verify"), Fault::stalled());
    QNetworkRequest request(tls.url(QStringLiteral("/client/v4/user/tokens/verify")));
    request.setRawHeader("Authorization", "Bearer test-token");
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(QSslCertificate::fromPath(tls.caFile()));
    request.setSslConfiguration(ssl);
    // Not through get(), which waits for the end of a reply that is meant to hang. The manager
    // stays its parent, which is fine as this pointer goes first, at the end of the test body.
    std::unique_ptr<QNetworkReply> stalled(manager.get(request));
    // Killed any sooner, the front might have no request in flight to cut.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));

    tls.kill();
    EXPECT_FALSE(tls.isRunning());
    ASSERT_TRUE(waitUntil([&] { return stalled->isFinished(); }));
    EXPECT_NE(stalled->error(), QNetworkReply::NoError);

    ASSERT_TRUE(tls.start()) << tls.error().toStdString();
    EXPECT_EQ(tls.port(), port);
    const auto reply = get(QStringLiteral("/client/v4/user/tokens/verify"));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_TRUE(reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool());
}

TEST_F(TlsFrontendTest, AGracefulStopSendsGoawayOnAnOpenHttp2Connection)
{
    QSslSocket socket;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(QSslCertificate::fromPath(tls.caFile()));
    // HTTP/2 is the sole protocol offered, and the check after the handshake makes sure it was
    // agreed before any frame is written.
    ssl.setAllowedNextProtocols({QSslConfiguration::ALPNProtocolHTTP2});
    socket.setSslConfiguration(ssl);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), tls.port());
    ASSERT_TRUE(socket.waitForEncrypted(10000)) << socket.errorString().toStdString();
    ASSERT_EQ(socket.sslConfiguration().nextNegotiatedProtocol(), QSslConfiguration::ALPNProtocolHTTP2);
    // The client preface and an empty SETTINGS frame; the server answers with its SETTINGS.
    socket.write(QByteArray("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") + QByteArray::fromHex("000000040000000000"));
    ASSERT_TRUE(socket.waitForBytesWritten(10000));
    // Bytes from the server show that it has taken up the connection before the stop begins.
    ASSERT_TRUE(socket.waitForReadyRead(10000));
    QByteArray received = socket.readAll();

    tls.stopGracefully(false);
    // Type 7 is GOAWAY. All bytes are parsed again each time, as a frame may be split between
    // reads. The loop also ends when the connection closes or 5 s pass without data.
    while (!frameTypes(received).contains(7) && socket.state() == QAbstractSocket::ConnectedState &&
           socket.waitForReadyRead(5000))
        received += socket.readAll();
    // Picks up what arrived together with a close, which ends the loop before its own read.
    received += socket.readAll();
    EXPECT_TRUE(frameTypes(received).contains(7)) << "no GOAWAY frame in " << received.toHex().constData();
    // The client goes, as a client told GOAWAY does; then nginx ends.
    socket.disconnectFromHost();
    EXPECT_TRUE(waitUntil([&] { return !tls.isRunning(); }));
}
