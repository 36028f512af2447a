#include "TransportFixture.h"

#include "services/WorkerTailConnection.h"
#include "support/FakeCloudflareServerR2.h"
#include "support/RawHttpServer.h"
#include "support/RunSync.h"
#include "viewmodels/DNSViewModel.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <functional>

// The API does not redirect; an answer that points elsewhere is told as an error, and the request (with
// its token) never goes there, on any road.

using Fault = FakeCloudflareServer::Fault;

namespace {

class Redirect : public OverBothTransports
{
};

// Another host as far as the app can tell: it counts every connection made to it and keeps what arrives.
class Elsewhere
{
public:
    Elsewhere()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { m_received += socket->readAll(); });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }
    QByteArray received() const { return m_received; }

private:
    QTcpServer m_server;
    int m_connections = 0;
    QByteArray m_received;
};

} // namespace

TEST_P(Redirect, NoRoadFollowsARedirectAndEachSaysWhereItPointed)
{
    Elsewhere elsewhere;
    ASSERT_NE(elsewhere.port(), 0);
    // The scheme the road already speaks: a redirect from https to http would not be followed anyway.
    const QString target =
        QStringLiteral("%1://127.0.0.1:%2/client/v4/stolen").arg(overTls() ? "https" : "http").arg(elsewhere.port());
    const QString shown = "The server redirected the request to " + target + ".";
    Fault redirect = Fault::raw(302, "<html>Found</html>", "text/html");
    redirect.headers = {{"Location", target.toUtf8()}};

    const QString recordId = server.addRecord(zoneId, "A", "www.example.com", "192.0.2.1").id;
    server.r2().addBucket(account, "my-bucket");
    server.r2().put(account, "my-bucket", "a.bin", QByteArray(1024, 'r'));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    struct Road
    {
        const char *name;
        QByteArray method;
        QString path;
        std::function<QString()> failureText;
    };
    const Road roads[] = {
        {"the DNS tab's read", "GET", "/zones/" + zoneId + "/dns_records",
         [&] {
             auto vm = std::make_shared<DNSViewModel>();
             vm->loadDNSRecords(zoneId, "test-token");
             EXPECT_TRUE(waitUntil([&] { return !vm->isLoading(); }));
             return vm->errorMessageText();
         }},
        {"the DNS tab's delete", "DELETE", "/zones/" + zoneId + "/dns_records/" + recordId,
         [&] {
             auto vm = std::make_shared<DNSViewModel>();
             std::optional<QString> said;
             vm->deleteDNSRecord(recordId, zoneId, "test-token",
                                 [&](bool ok, std::optional<QString> message, bool) { said = ok ? "deleted" : message.value_or("?"); });
             EXPECT_TRUE(waitUntil([&] { return said.has_value(); }));
             return said.value_or(QString());
         }},
        {"a create", "POST", "/zones/" + zoneId + "/dns_records",
         [&] {
             const QJsonObject body{{"type", "A"}, {"name", "fresh"}, {"content", "192.0.2.7"}, {"ttl", 1}};
             const auto failure = failureOf(client.createDNSRecord(zoneId, body));
             EXPECT_TRUE(failsWith<APIError>(failure)) << textOf(failure).toStdString();
             return textOf(failure);
         }},
        {"a streamed download", "GET", "/accounts/" + account + "/r2/buckets/my-bucket/objects/a.bin",
         [&] { return textOf(failureOf(client.downloadR2Object(account, "my-bucket", "a.bin", dir.filePath("a.bin")))); }},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        server.injectFault(road.method, road.path, redirect);
        const QString text = road.failureText();
        EXPECT_TRUE(text.contains(shown)) << text.toStdString();
        // A change goes once; so does the streamed download (a connection of its own, never sent again). Qt's
        // HTTP/1.1 may send a read again by itself on a fresh connection when one closes under it.
        const qsizetype sent = server.requests(road.method, road.path).size();
        if (road.method == "GET" && QByteArray(road.name).contains("read"))
            EXPECT_GE(sent, 1);
        else
            EXPECT_EQ(sent, 1);
    }
    // Given the event loop a turn for a connection on its way.
    EXPECT_FALSE(waitUntil([&] { return elsewhere.connections() > 0; }, std::chrono::milliseconds(200)));
    EXPECT_EQ(elsewhere.connections(), 0);
    EXPECT_FALSE(elsewhere.received().contains("test-token")) << elsewhere.received().toStdString();
    EXPECT_EQ(server.records(zoneId).size(), 1) << "a change was made";
    EXPECT_FALSE(QFile::exists(dir.filePath("a.bin")));
}

// The tail's socket carries the token in its handshake: a tail address that answers with a redirect is a
// failed tail, and the handshake goes nowhere else.
TEST(TailRedirect, TheTailsHandshakeFollowsNoRedirect)
{
    Elsewhere elsewhere;
    ASSERT_NE(elsewhere.port(), 0);
    const QByteArray target = "ws://127.0.0.1:" + QByteArray::number(elsewhere.port()) + "/tail";
    RawHttpServer tail([&](const RawHttpServer::Request &) {
        return RawHttpServer::Reply{RawHttpServer::Action::Respond,
                                    RawHttpServer::response(302, {}, {{"Location", target}}, "text/html")};
    });
    WorkerTailConnection connection;
    connection.connect(QUrl(QString::fromLatin1("ws://127.0.0.1:" + QByteArray::number(tail.port()) + "/tail")),
                       QStringLiteral("test-token"));
    ASSERT_TRUE(waitUntil([&] { return connection.connectionError().has_value(); }));
    EXPECT_EQ(connection.connectionError(), "Log stream disconnected: HTTP 302: The server redirected the request.");
    EXPECT_FALSE(connection.isConnected());
    EXPECT_EQ(tail.requestCount(), 1);
    EXPECT_FALSE(waitUntil([&] { return elsewhere.connections() > 0; }, std::chrono::milliseconds(200)));
    EXPECT_FALSE(elsewhere.received().contains("test-token"));
}

INSTANTIATE_TEST_SUITE_P(Transports, Redirect, ::testing::Values(Transport::plainHttp11, Transport::tlsHttp2),
                         transportName);
