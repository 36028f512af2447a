// One object of 300 MiB downloaded through the app's client (as the R2 screen saves it) against curl of the
// same bytes from the same local server, alternately. Prints the ratio of the median times (target 1.3 or
// less) and the client's peak resident memory over its level before each download (target 32 MB or less).
// Then the bound: rounds over plain HTTP/1.1 and over HTTPS + HTTP/2 (nginx in front) with the main thread,
// where the file is written, busy 9 of every 10 ms (a sink ten times slower than the network) and stalled
// 3 s now and then; prints the worst round per transport. Then uploads of 300 MiB over HTTPS + HTTP/2 to a
// server that reads a tenth as fast as the file is read, measured the same way.
// The server is this program itself, started again as a child with --serve.

#include "BenchSupport.h"

#include "networking/CloudflareAPIClient.h"
#include "platform/HttpSession.h"
#include "support/ResidentMemory.h"
#include "support/TlsFrontend.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr qint64 objectSize = 300LL * 1024 * 1024;

// Serves every request with `size` bytes, one connection at a time, until killed.
int serve(qint64 size)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0)
        return 1;
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    const std::vector<char> block(1024 * 1024, 'r');
    for (;;) {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0)
            continue;
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            head.append(buffer, size_t(n));
        }
        if (head.rfind("PUT ", 0) == 0) {
            // An upload: read at about 100 MB/s, then a small envelope.
            const size_t end = head.find("\r\n\r\n") + 4;
            const size_t at = head.find("ontent-Length: ");
            const qint64 length = at == std::string::npos ? 0 : std::stoll(head.substr(at + 15));
            qint64 got = qint64(head.size() - end);
            std::vector<char> sink(256 * 1024);
            while (got < length) {
                const ssize_t n = ::recv(client, sink.data(), sink.size(), 0);
                if (n <= 0)
                    break;
                got += n;
                std::this_thread::sleep_for(std::chrono::microseconds(n / 100));
            }
            const std::string body = "{\"success\":true,\"errors\":[],\"messages\":[],\"result\":{}}";
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                       std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(client);
            continue;
        }
        const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                   std::to_string(size) + "\r\nConnection: close\r\n\r\n";
        ::send(client, header.data(), header.size(), MSG_NOSIGNAL);
        for (qint64 sent = 0; sent < size;) {
            const ssize_t n =
                ::send(client, block.data(), size_t(std::min<qint64>(qint64(block.size()), size - sent)), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        ::close(client);
    }
}

using ResidentMemory::resetPeak;
using ResidentMemory::statusKb;

int intOption(int argc, char **argv, const char *name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::max(1, std::atoi(argv[i + 1]));
    return fallback;
}

struct Worst
{
    double peakMb = 0;
    double heldMb = 0;
    int round = 0;
    int failures = 0;
    std::vector<double> peaks;
};

void printWorst(const char *what, const Worst &w)
{
    std::printf("%s: %zu rounds, peak over the start median %.1f MB, worst %.1f MB in round %d (target <= 32 MB%s); "
                "most held by the transfer %.2f MB; %d failed\n",
                what, w.peaks.size(), w.peaks.empty() ? 0.0 : bench::median(w.peaks), w.peakMb, w.round,
                w.peakMb > 32 ? ", ABOVE TARGET" : "", w.heldMb, w.failures);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--serve") == 0)
        return serve(objectSize);

    QCoreApplication app(argc, argv);
    QProcess server;
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
    if (!server.waitForStarted() || !server.waitForReadyRead(10000)) {
        std::fprintf(stderr, "download: the local server did not start\n");
        return 1;
    }
    const int port = server.readLine().trimmed().toInt();
    const QString base = QStringLiteral("http://127.0.0.1:%1/client/v4").arg(port);
    CloudflareAPIClient::setBaseURL(QUrl(base));
    const CloudflareAPIClient client(QStringLiteral("bench-token"));
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("object.bin"));
    const QString url = base + QStringLiteral("/accounts/acc/r2/buckets/bucket/objects/object.bin");

    std::vector<double> peaksMb;
    const auto subject = [&] {
        QFile::remove(target);
        resetPeak();
        const qint64 before = statusKb("VmRSS:");
        bench::Stopwatch watch;
        QCoro::waitFor(client.downloadR2Object(QStringLiteral("acc"), QStringLiteral("bucket"),
                                               QStringLiteral("object.bin"), target));
        const double ms = watch.elapsedMs();
        peaksMb.push_back(double(statusKb("VmHWM:") - before) / 1024.0);
        if (QFileInfo(target).size() != objectSize)
            std::fprintf(stderr, "download: the client saved %lld bytes\n", QFileInfo(target).size());
        return ms;
    };
    const auto baseline = [&] {
        QFile::remove(target);
        bench::Stopwatch watch;
        const int code = QProcess::execute(QStringLiteral("curl"),
                                           {QStringLiteral("-s"), QStringLiteral("-H"),
                                            QStringLiteral("Authorization: Bearer bench-token"), QStringLiteral("-o"),
                                            target, url});
        const double ms = watch.elapsedMs();
        if (code != 0 || QFileInfo(target).size() != objectSize)
            std::fprintf(stderr, "download: curl failed (%d)\n", code);
        return ms;
    };
    subject();
    baseline();
    peaksMb.clear();
    const bench::Result result = bench::alternate(bench::rounds(argc, argv, 7), baseline, subject);
    bench::printRatio("client download of 300 MiB", "curl of the same bytes", result, 1.3);
    std::printf("worst round: client %.3f ms, curl %.3f ms\n",
                *std::max_element(result.subject.begin(), result.subject.end()),
                *std::max_element(result.baseline.begin(), result.baseline.end()));
    // The goal is on the worst round: a download held whole in one run of many is the fault to see.
    const auto worst = std::max_element(peaksMb.begin(), peaksMb.end());
    std::printf("peak memory over the start: median %.1f MB, worst %.1f MB in round %d of %zu (target <= 32 MB%s)\n",
                bench::median(peaksMb), *worst, int(worst - peaksMb.begin()) + 1, peaksMb.size(),
                *worst > 32 ? ", ABOVE TARGET" : "");
    server.kill();
    server.waitForFinished();

    // The bound, with a slow sink: the main thread (where the file is written) is busy 9 of every 10 ms.
    const int slowRounds = intOption(argc, argv, "--slow-rounds", 75);
    QProcess slowServer;
    slowServer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
    if (!slowServer.waitForStarted() || !slowServer.waitForReadyRead(10000)) {
        std::fprintf(stderr, "download: the local server did not start\n");
        return 1;
    }
    const quint16 slowPort = quint16(slowServer.readLine().trimmed().toInt());
    TlsFrontend front(slowPort);
    if (!front.start()) {
        std::fprintf(stderr, "download: nginx did not start: %s\n", qPrintable(front.error()));
        return 1;
    }
    QTimer busy;
    busy.setInterval(10);
    QObject::connect(&busy, &QTimer::timeout, [] { std::this_thread::sleep_for(std::chrono::milliseconds(9)); });
    const auto useBase = [](const QString &baseUrl, const QString &caFile) {
        qputenv("LARKSPAN_API_BASE_URL", baseUrl.toUtf8());
        qputenv("LARKSPAN_API_CA_FILE", caFile.toUtf8());
        CloudflareAPIClient::setBaseURL(QUrl(baseUrl));
    };
    const auto slowRound = [&](Worst &w, int round) {
        QFile::remove(target);
        resetPeak();
        HttpSession::resetStreamHeldPeak();
        const qint64 before = statusKb("VmRSS:");
        busy.start();
        // Every 25th round the main thread also stalls 3 s right after the start.
        if (round % 25 == 1)
            QTimer::singleShot(100, [] { std::this_thread::sleep_for(std::chrono::seconds(3)); });
        try {
            QCoro::waitFor(client.downloadR2Object(QStringLiteral("acc"), QStringLiteral("bucket"),
                                                   QStringLiteral("object.bin"), target));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "download: round %d failed: %s\n", round, e.what());
            ++w.failures;
        }
        busy.stop();
        const double peak = double(statusKb("VmHWM:") - before) / 1024.0;
        w.peaks.push_back(peak);
        w.heldMb = std::max(w.heldMb, double(HttpSession::streamHeldPeak()) / 1e6);
        if (peak > w.peakMb) {
            w.peakMb = peak;
            w.round = round;
        }
        if (QFileInfo(target).size() != objectSize) {
            std::fprintf(stderr, "download: the client saved %lld bytes\n", QFileInfo(target).size());
            ++w.failures;
        }
    };
    Worst plain;
    Worst tls;
    for (int round = 1; round <= slowRounds; ++round) {
        useBase(QStringLiteral("http://127.0.0.1:%1/client/v4").arg(slowPort), QString());
        slowRound(plain, round);
        useBase(front.url(QStringLiteral("/client/v4")).toString(), front.caFile());
        slowRound(tls, round);
    }
    printWorst("slow sink, HTTP/1.1", plain);
    printWorst("slow sink, HTTPS + HTTP/2", tls);

    // Uploads over HTTPS + HTTP/2 to a server reading a tenth as fast as the file is read.
    const int uploadRounds = intOption(argc, argv, "--upload-rounds", 5);
    const QString source = dir.filePath(QStringLiteral("upload.bin"));
    {
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        const QByteArray block(1024 * 1024, 'u');
        for (qint64 i = 0; i < objectSize / block.size(); ++i)
            file.write(block);
    }
    Worst upload;
    useBase(front.url(QStringLiteral("/client/v4")).toString(), front.caFile());
    for (int round = 1; round <= uploadRounds; ++round) {
        resetPeak();
        HttpSession::resetStreamHeldPeak();
        const qint64 before = statusKb("VmRSS:");
        try {
            QCoro::waitFor(client.uploadR2Object(QStringLiteral("acc"), QStringLiteral("bucket"),
                                                 QStringLiteral("object.bin"), source, QStringLiteral("application/octet-stream")));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "upload: round %d failed: %s\n", round, e.what());
            ++upload.failures;
        }
        const double peak = double(statusKb("VmHWM:") - before) / 1024.0;
        upload.peaks.push_back(peak);
        upload.heldMb = std::max(upload.heldMb, double(HttpSession::streamHeldPeak()) / 1e6);
        if (peak > upload.peakMb) {
            upload.peakMb = peak;
            upload.round = round;
        }
    }
    printWorst("upload of 300 MiB, HTTPS + HTTP/2", upload);
    slowServer.kill();
    slowServer.waitForFinished();
    return 0;
}
