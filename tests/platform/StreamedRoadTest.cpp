#include <gtest/gtest.h>

#include "platform/HttpSession.h"
#include "support/RawHttpServer.h"
#include "support/RunSync.h"
#include "support/TlsFrontend.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>

// What the streamed road (R2 transfers on libcurl) shares with the API's road, and what it never does on
// its own: the server sees the same User-Agent; no setting of curl's own is read; an upload whose file
// changes or fails while it goes out says so.

using namespace std::chrono_literals;

namespace {

QNetworkRequest requestTo(const RawHttpServer &server)
{
    return QNetworkRequest(QUrl(QString::fromLatin1(server.baseUrl() + "/object")));
}

// A device of a known size whose reads fail after `failAt` bytes, as a file on a failing disk does.
class FailingDevice : public QIODevice
{
public:
    FailingDevice(qint64 size, qint64 failAt) : m_size(size), m_failAt(failAt) { open(QIODevice::ReadOnly); }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (pos() >= m_failAt) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        const qint64 n = std::min(maxSize, m_failAt - pos());
        std::memset(data, 'u', size_t(n));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 m_size;
    qint64 m_failAt;
};

} // namespace

TEST(StreamedRoad, SendsTheUserAgentOfTheAPIsRoad)
{
    QList<QByteArray> agents;
    RawHttpServer server([&](const RawHttpServer::Request &request) {
        agents.append(request.header("User-Agent"));
        return RawHttpServer::Reply{RawHttpServer::Action::Respond, RawHttpServer::response(200, "{}")};
    });
    HttpSession session(10s, 20s);
    runSync(session.send(requestTo(server), "GET"));
    runSync(session.stream(requestTo(server), "GET", nullptr, [](const QByteArray &) { return true; }, 10s));
    ASSERT_EQ(agents.size(), 2);
    EXPECT_FALSE(agents[0].isEmpty());
    EXPECT_EQ(agents[1], agents[0]);
}

// curl would append the TLS secrets of every session to the file SSLKEYLOGFILE names if it saw the variable
// when it starts, which happens once in a process: so a process of its own starts it here, with the variable
// set, and makes an HTTPS transfer.
TEST(StreamedRoad, WritesNoTlsSecretsWhereSSLKEYLOGFILEPoints)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto transferWithTheVariableSet = [] {
        int code = 0;
        {
            QTemporaryDir dir;
            const QString keyLog = dir.filePath(QStringLiteral("keys.log"));
            qputenv("SSLKEYLOGFILE", QFile::encodeName(keyLog));
            RawHttpServer server([](const RawHttpServer::Request &) {
                return RawHttpServer::Reply{RawHttpServer::Action::Respond, RawHttpServer::response(200, "{}")};
            });
            TlsFrontend front(server.port());
            if (!dir.isValid() || !front.start()) {
                code = 2;
            } else {
                QNetworkRequest request(front.url(QStringLiteral("/object")));
                QSslConfiguration tls = request.sslConfiguration();
                tls.addCaCertificates(QSslCertificate::fromPath(front.caFile()));
                request.setSslConfiguration(tls);
                HttpSession session(10s, 20s);
                const HttpResponse r = runSync(
                    session.stream(request, "GET", nullptr, [](const QByteArray &) { return true; }, 10s), 20s);
                if (r.status != 200)
                    code = 2;
                else if (QFile::exists(keyLog))
                    code = 3; // TLS secrets were written
                else if (qgetenv("SSLKEYLOGFILE") != QFile::encodeName(keyLog))
                    code = 4; // the user's environment was not given back
            }
        }
        std::_Exit(code);
    };
    EXPECT_EXIT(transferWithTheVariableSet(), ::testing::ExitedWithCode(0), "")
        << "2: no transfer, 3: secrets written, 4: the variable was changed";
}

// The upload's source ends before the size it had when the upload began, or a read of it fails: the upload
// fails with that cause, not with a text of its own.
TEST(StreamedRoad, AnUploadWhoseSourceShrinksOrFailsSaysSo)
{
    constexpr qint64 size = 8 * 1024 * 1024;
    RawHttpServer server([](const RawHttpServer::Request &) {
        return RawHttpServer::Reply{RawHttpServer::Action::Respond, RawHttpServer::response(200, "{}")};
    });
    HttpSession session(10s, 20s);

    {
        SCOPED_TRACE("the file shrinks");
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("source.bin")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write(QByteArray(size, 'u')), size);
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.seek(0));
        auto upload = session.stream(requestTo(server), "PUT", &file, {}, 10s);
        // What was read ahead before this returned (at most the 2 MiB cap) is all the file has now.
        QFile shrinker(file.fileName());
        ASSERT_TRUE(shrinker.open(QIODevice::ReadWrite));
        ASSERT_TRUE(shrinker.resize(1024 * 1024));
        EXPECT_EQ(textOf(failureOf(std::move(upload))), QStringLiteral("The file changed while it was uploaded"));
    }
    {
        SCOPED_TRACE("a read fails");
        FailingDevice device(size, 3 * 1024 * 1024);
        EXPECT_EQ(textOf(failureOf(session.stream(requestTo(server), "PUT", &device, {}, 10s))),
                  QStringLiteral("Input/output error"));
    }
    EXPECT_EQ(server.requestCount(), 0) << "a short upload was taken as a request";
}
