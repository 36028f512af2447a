// One object of 300 MiB downloaded through the app's client (as the R2 screen saves it) against curl of the
// same bytes from the same local server, alternately. Prints the ratio of the median times (target 1.3 or
// less) and the client's peak resident memory over its level before each download (target 32 MB or less).
// The server is this program itself, started again as a child with --serve.

#include "BenchSupport.h"

#include "networking/CloudflareAPIClient.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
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

// A field of /proc/self/status in kB.
qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLongLong();
    return 0;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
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
    server.kill();
    server.waitForFinished();
    bench::printRatio("client download of 300 MiB", "curl of the same bytes", result, 1.3);
    std::printf("worst round: client %.3f ms, curl %.3f ms\n",
                *std::max_element(result.subject.begin(), result.subject.end()),
                *std::max_element(result.baseline.begin(), result.baseline.end()));
    // The goal is on the worst round: a download held whole in one run of many is the fault to see.
    const auto worst = std::max_element(peaksMb.begin(), peaksMb.end());
    std::printf("peak memory over the start: median %.1f MB, worst %.1f MB in round %d of %zu (target <= 32 MB%s)\n",
                bench::median(peaksMb), *worst, int(worst - peaksMb.begin()) + 1, peaksMb.size(),
                *worst > 32 ? ", ABOVE TARGET" : "");
    return 0;
}
