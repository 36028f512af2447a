// Two gzip answers to an API read, over plain HTTP/1.1 and over HTTPS + HTTP/2 (nginx in front): a bomb (about
// 1 MiB on the wire, 1 GiB inflated), and an answer just under the bound on the wire that inflates to just under
// it (bytes that do not compress). Prints the process's peak resident memory over its level before the read and
// the read's time, with the session's answer bound (target: a peak within twice the bound) and, for the bomb,
// with the bound lifted (the bytes inflated whole, as without it), for comparison.
// The servers are threads of this program that answer every request with their body.

#include "BenchSupport.h"

#include "networking/CloudflareAPIClient.h"
#include "platform/HttpSession.h"
#include "support/Gzip.h"
#include "support/ResidentMemory.h"
#include "support/RunSync.h"
#include "support/TlsFrontend.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

// Answers every request on its own connection with `body` as gzip, until the process ends.
quint16 serveInThread(const QByteArray &body)
{
    return bench::serveInThread("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\n"
                                "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n",
                                body);
}

// `size` bytes that gzip cannot shrink (a xorshift stream), so their gzip is a little larger than they are.
QByteArray incompressible(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint64 x = 0x9e3779b97f4a7c15ull;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        bytes[i] = char(x >> 56);
    }
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray bomb = Gzip::bomb(1024);
    // Inflated, 64 KiB under the bound; on the wire, under it too (stored blocks add a few bytes per 64 KiB).
    const qsizetype nearSize = qsizetype(HttpSession::defaultAnswerLimit - 64 * 1024);
    const QByteArray near = Gzip::compress(incompressible(nearSize));
    if (near.size() > HttpSession::defaultAnswerLimit) {
        std::fprintf(stderr, "answer_bound: the near-bound answer is %lld bytes on the wire, past the bound\n",
                     qint64(near.size()));
        return 1;
    }
    const quint16 bombPort = serveInThread(bomb);
    const quint16 nearPort = serveInThread(near);
    if (bombPort == 0 || nearPort == 0) {
        std::fprintf(stderr, "answer_bound: the local server did not start\n");
        return 1;
    }
    // Both stand-ins show the one authority the app is told of.
    TlsFrontend bombFront(bombPort, TestCertificate::shared());
    TlsFrontend nearFront(nearPort, TestCertificate::shared());
    for (TlsFrontend *front : {&bombFront, &nearFront}) {
        if (!front->start()) {
            std::fprintf(stderr, "answer_bound: nginx did not start: %s\n", qPrintable(front->error()));
            return 1;
        }
    }
    const CloudflareAPIClient client(QStringLiteral("bench-token"));
    const auto read = [&](const char *what, const char *road, const QString &base, const QString &caFile,
                          bool bounded) {
        qputenv("LARKSPAN_API_BASE_URL", base.toUtf8());
        qputenv("LARKSPAN_API_CA_FILE", caFile.toUtf8());
        CloudflareAPIClient::setBaseURL(QUrl(base));
        HttpSession &session = CloudflareAPIClient::session();
        if (bounded)
            session.setAnswerLimit(HttpSession::defaultAnswerLimit);
        else
            session.setAnswerLimit(qint64(4) * 1024 * 1024 * 1024, 0);
        ResidentMemory::resetPeak();
        const qint64 before = ResidentMemory::statusKb("VmRSS:");
        bench::Stopwatch watch;
        QString outcome = QStringLiteral("read");
        try {
            runSync(client.verifyToken(), std::chrono::minutes(5));
        } catch (const std::exception &e) {
            outcome = QString::fromUtf8(e.what());
        }
        const double ms = watch.elapsedMs();
        const double peakMb = double(ResidentMemory::statusKb("VmHWM:") - before) / 1024.0;
        const double boundMb = double(HttpSession::defaultAnswerLimit) / (1024.0 * 1024.0);
        std::printf("%s, %s, %s: %.0f ms, peak over the start %.1f MB%s; %s\n", what, road,
                    bounded ? "bounded" : "bound lifted", ms, peakMb,
                    bounded ? (peakMb > 2 * boundMb ? " (target <= twice the bound, ABOVE TARGET)"
                                                    : " (target <= twice the bound)")
                            : "",
                    qPrintable(outcome));
        std::fflush(stdout);
    };
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("bomb: %lld bytes on the wire, 1 GiB inflated; near the bound: %lld bytes on the wire, %lld "
                "inflated; bound %lld MiB\n",
                qint64(bomb.size()), qint64(near.size()), qint64(nearSize),
                HttpSession::defaultAnswerLimit / (1024 * 1024));
    const auto plain = [](quint16 port) { return QStringLiteral("http://127.0.0.1:%1/client/v4").arg(port); };
    const auto tls = [](const TlsFrontend &front) { return front.url(QStringLiteral("/client/v4")).toString(); };
    const QString ca = TestCertificate::shared()->caFile();
    read("bomb", "HTTP/1.1", plain(bombPort), QString(), true);
    read("bomb", "HTTPS + HTTP/2", tls(bombFront), ca, true);
    read("near the bound", "HTTP/1.1", plain(nearPort), QString(), true);
    read("near the bound", "HTTPS + HTTP/2", tls(nearFront), ca, true);
    read("bomb", "HTTP/1.1", plain(bombPort), QString(), false);
    return 0;
}
