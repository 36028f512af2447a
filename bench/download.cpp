// One object of 300 MiB downloaded through the app's client (as the R2 screen saves it) against curl of the
// same bytes from the same local server, alternately, over plain HTTP/1.1 and over HTTPS + HTTP/2 (nginx in
// front), first on a calm machine, then with a busy loop on every core it may use but one. The client ends
// with the file on disk (synced, then put in place) and curl does not: the ratio against curl with its file
// synced as well is printed beside. Prints the ratio of the median times per case (target 1.3 or less, 1.15
// calm), the CPU time and context switches of each side per download, and the client's peak resident memory
// over its level before each download, worst round per transport (target 32 MB or less).
// Then the bound: rounds over both transports with the main thread, where the file is written, busy 9 of
// every 10 ms (a sink ten times slower than the network) and stalled 3 s now and then; prints the worst
// round per transport. Then uploads of 300 MiB over HTTPS + HTTP/2 to a server that reads a tenth as fast
// as the file is read, measured the same way.
// The server and the busy loops are this program itself, started again as children with --serve and --spin;
// all of them inherit its CPU set (run it under `taskset -c` to pin the whole comparison).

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
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr qint64 objectSize = 300LL * 1024 * 1024;

// Serves every request with `size` bytes, one connection at a time, until killed.
int serve(qint64 size)
{
    unsigned short port = 0;
    const int listener = bench::loopbackListener(4, port);
    if (listener < 0)
        return 1;
    std::printf("%d\n", int(port));
    std::fflush(stdout);
    const std::vector<char> block(1024 * 1024, 'r');
    for (;;) {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0)
            continue;
        const std::string head = bench::readRequestHead(client);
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

// A busy loop that ends by itself after `seconds` at most (it is killed sooner when its phase ends).
int spin(int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::clamp(seconds, 1, 3600));
    volatile unsigned long long counter = 0;
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 1000000; ++i)
            counter = counter + 1;
    }
    return 0;
}

int coresAllowed()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

// CPU time (ms) and context switches (voluntary and not) of this process or its waited-for children.
struct Usage
{
    double cpuMs = 0;
    double switches = 0;
    static Usage of(int who)
    {
        rusage u{};
        ::getrusage(who, &u);
        const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
        return {ms(u.ru_utime) + ms(u.ru_stime), double(u.ru_nvcsw + u.ru_nivcsw)};
    }
    Usage operator-(const Usage &o) const { return {cpuMs - o.cpuMs, switches - o.switches}; }
};

bool syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

using ResidentMemory::resetPeak;
using ResidentMemory::statusKb;

int intOption(int argc, char **argv, const char *name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::max(0, std::atoi(argv[i + 1]));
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
    if (w.peaks.empty() && w.failures == 0)
        return; // the phase was not asked for
    std::printf("%s: %zu rounds, peak over the start median %.1f MB, worst %.1f MB in round %d (target <= 32 MB%s); "
                "most held by the transfer %.2f MB; %d failed\n",
                what, w.peaks.size(), w.peaks.empty() ? 0.0 : bench::median(w.peaks), w.peakMb, w.round,
                w.peakMb > 32 ? ", ABOVE TARGET" : "", w.heldMb, w.failures);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--spin") == 0)
        return spin(std::atoi(argv[2]));
    if (argc > 1 && std::strcmp(argv[1], "--serve") == 0)
        return serve(objectSize);

    QCoreApplication app(argc, argv);
    QProcess server;
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
    if (!server.waitForStarted() || !server.waitForReadyRead(10000)) {
        std::fprintf(stderr, "download: the local server did not start\n");
        return 1;
    }
    const quint16 port = quint16(server.readLine().trimmed().toInt());
    TlsFrontend front(port);
    if (!front.start()) {
        std::fprintf(stderr, "download: nginx did not start: %s\n", qPrintable(front.error()));
        return 1;
    }
    const CloudflareAPIClient client(QStringLiteral("bench-token"));
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("object.bin"));
    const QString objectPath = QStringLiteral("/accounts/acc/r2/buckets/bucket/objects/object.bin");

    struct Road
    {
        const char *name;
        QString base;   // the API's base URL
        QString caFile; // to trust, for HTTPS
    };
    const Road roads[] = {{"HTTP/1.1", QStringLiteral("http://127.0.0.1:%1/client/v4").arg(port), QString()},
                          {"HTTPS + HTTP/2", front.url(QStringLiteral("/client/v4")).toString(), front.caFile()}};
    const auto useBase = [](const QString &baseUrl, const QString &caFile) {
        qputenv("LARKSPAN_API_BASE_URL", baseUrl.toUtf8());
        qputenv("LARKSPAN_API_CA_FILE", caFile.toUtf8());
        CloudflareAPIClient::setBaseURL(QUrl(baseUrl));
    };

    // One case: the client and curl alternately over one road.
    struct Case
    {
        std::vector<double> peaksMb;
        std::vector<double> curlAloneMs;
        std::vector<Usage> client;
        std::vector<Usage> curl;
        bench::Result times;
    };
    const auto runCase = [&](const Road &road, int rounds) {
        Case c;
        useBase(road.base, road.caFile);
        const QString url = road.base + objectPath;
        const auto subject = [&] {
            QFile::remove(target);
            resetPeak();
            const qint64 before = statusKb("VmRSS:");
            const Usage usage = Usage::of(RUSAGE_SELF);
            bench::Stopwatch watch;
            try {
                QCoro::waitFor(client.downloadR2Object(QStringLiteral("acc"), QStringLiteral("bucket"),
                                                       QStringLiteral("object.bin"), target));
            } catch (const std::exception &e) {
                std::fprintf(stderr, "download: the client failed: %s\n", e.what());
            }
            const double ms = watch.elapsedMs();
            c.client.push_back(Usage::of(RUSAGE_SELF) - usage);
            c.peaksMb.push_back(double(statusKb("VmHWM:") - before) / 1024.0);
            if (QFileInfo(target).size() != objectSize)
                std::fprintf(stderr, "download: the client saved %lld bytes\n", QFileInfo(target).size());
            return ms;
        };
        const auto baseline = [&] {
            QFile::remove(target);
            QStringList arguments{QStringLiteral("-s"), QStringLiteral("-H"),
                                  QStringLiteral("Authorization: Bearer bench-token"), QStringLiteral("-o"), target};
            if (!road.caFile.isEmpty())
                arguments << QStringLiteral("--http2") << QStringLiteral("--cacert") << road.caFile;
            const Usage usage = Usage::of(RUSAGE_CHILDREN);
            bench::Stopwatch watch;
            const int code = QProcess::execute(QStringLiteral("curl"), arguments << url);
            c.curlAloneMs.push_back(watch.elapsedMs());
            const bool synced = syncFile(target);
            const double ms = watch.elapsedMs();
            c.curl.push_back(Usage::of(RUSAGE_CHILDREN) - usage);
            if (code != 0 || !synced || QFileInfo(target).size() != objectSize)
                std::fprintf(stderr, "download: curl failed (%d)\n", code);
            return ms;
        };
        subject();
        baseline();
        c.peaksMb.clear();
        c.curlAloneMs.clear();
        c.client.clear();
        c.curl.clear();
        c.times = bench::alternate(rounds, baseline, subject);
        return c;
    };
    const auto printCase = [](const char *road, const char *load, const Case &c, double target) {
        const double alone = bench::median(c.curlAloneMs);
        const double ratio = alone > 0 ? c.times.subjectMedian() / alone : 0.0;
        std::printf("%s, %s: client %.0f ms, curl %.0f ms: ratio %.2f (target <= %.2f%s); %.2f against curl with its "
                    "file synced (%.0f ms); %zu rounds\n",
                    road, load, c.times.subjectMedian(), alone, ratio, target, ratio > target ? ", ABOVE TARGET" : "",
                    c.times.ratio(), c.times.baselineMedian(), c.times.subject.size());
        const auto medianOf = [](const std::vector<Usage> &u, double Usage::*field) {
            std::vector<double> values;
            for (const Usage &one : u)
                values.push_back(one.*field);
            return bench::median(values);
        };
        std::printf("  per download: client %.0f ms of CPU, %.0f context switches; curl %.0f ms, %.0f\n",
                    medianOf(c.client, &Usage::cpuMs), medianOf(c.client, &Usage::switches),
                    medianOf(c.curl, &Usage::cpuMs), medianOf(c.curl, &Usage::switches));
        std::fflush(stdout);
    };

    const int rounds = bench::rounds(argc, argv, 40);
    const int cores = coresAllowed();
    const int busyLoops = intOption(argc, argv, "--busy", std::max(1, cores - 1));
    std::printf("%d cores allowed; %d rounds per case; %d busy loops when busy\n", cores, rounds, busyLoops);
    std::vector<Case> calm;
    std::vector<Case> busy;
    for (const Road &road : roads) {
        calm.push_back(runCase(road, rounds));
        printCase(road.name, "calm", calm.back(), 1.15);
    }
    {
        std::vector<std::unique_ptr<QProcess>> loops;
        for (int i = 0; i < busyLoops; ++i) {
            loops.push_back(std::make_unique<QProcess>());
            loops.back()->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--spin"), QStringLiteral("900")});
            loops.back()->waitForStarted();
        }
        for (const Road &road : roads) {
            busy.push_back(runCase(road, rounds));
            printCase(road.name, "busy", busy.back(), 1.3);
        }
        for (const auto &loop : loops) {
            loop->kill();
            loop->waitForFinished();
        }
    }
    // The goal is on the worst round: a download held whole in one run of many is the fault to see.
    for (size_t i = 0; i < std::size(roads); ++i) {
        std::vector<double> peaks = calm[i].peaksMb;
        peaks.insert(peaks.end(), busy[i].peaksMb.begin(), busy[i].peaksMb.end());
        const auto worst = std::max_element(peaks.begin(), peaks.end());
        std::printf("%s, peak memory over the start: median %.1f MB, worst %.1f MB of %zu rounds (target <= 32 MB%s)\n",
                    roads[i].name, bench::median(peaks), *worst, peaks.size(), *worst > 32 ? ", ABOVE TARGET" : "");
    }

    // The bound, with a slow sink: the main thread (where the file is written) is busy 9 of every 10 ms.
    const int slowRounds = intOption(argc, argv, "--slow-rounds", 75);
    QTimer mainBusy;
    mainBusy.setInterval(10);
    QObject::connect(&mainBusy, &QTimer::timeout, [] { std::this_thread::sleep_for(std::chrono::milliseconds(9)); });
    const auto slowRound = [&](Worst &w, int round) {
        QFile::remove(target);
        resetPeak();
        HttpSession::resetStreamHeldPeak();
        const qint64 before = statusKb("VmRSS:");
        mainBusy.start();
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
        mainBusy.stop();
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
        useBase(roads[0].base, roads[0].caFile);
        slowRound(plain, round);
        useBase(roads[1].base, roads[1].caFile);
        slowRound(tls, round);
    }
    printWorst("slow sink, HTTP/1.1", plain);
    printWorst("slow sink, HTTPS + HTTP/2", tls);

    // Uploads over HTTPS + HTTP/2 to a server reading a tenth as fast as the file is read.
    const int uploadRounds = intOption(argc, argv, "--upload-rounds", 5);
    const QString source = dir.filePath(QStringLiteral("upload.bin"));
    if (uploadRounds > 0) {
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        const QByteArray block(1024 * 1024, 'u');
        for (qint64 i = 0; i < objectSize / block.size(); ++i)
            file.write(block);
    }
    Worst upload;
    useBase(roads[1].base, roads[1].caFile);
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
    server.kill();
    server.waitForFinished();
    return 0;
}
