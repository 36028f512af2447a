// One file of 300 MiB uploaded through the app's client (as the R2 screen uploads it: told to an R2UploadSent,
// which counts the bytes and notes the file, and hashes nothing while they go) against `curl -T` of the same
// file to the same local server, over plain HTTP/1.1, in two parts. First, the first upload of a fresh process:
// this program started again (--fresh), with nothing allocated before it but what the client needs, timed
// from the call to its end, alternately with curl (a fresh process too, timed whole). Then later uploads of
// one process, alternately with curl. For each part: the ratio of the median times (target 1.0 or less), and
// the page faults (minor faults, getrusage) of each side per upload; for the later uploads also the CPU time
// of each side and the client's peak resident memory over its level before each upload, worst round (target
// 32 MB or less, as the download's). After each later upload, outside the timed span, the file's MD5 is taken
// as the verdict of an upload whose answer was lost takes it, checked, and its time printed apart.
// The server is this program itself, started again as a child with --serve: it reads each body as fast as it
// comes and answers with a small envelope; the file is written by another child (--make-file), so that the
// bench's own process holds none of it. Every process inherits the bench's CPU set (run it under
// `taskset -c` to pin the whole comparison). "--rounds N" sets the rounds of each part (default 10);
// "--no-digest" uploads with nothing told and takes no MD5, to see what telling costs.

#include "BenchSupport.h"

#include "models/R2UploadSent.h"
#include "networking/CloudflareAPIClient.h"
#include "support/ResidentMemory.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr qint64 fileSize = 300LL * 1024 * 1024;

// Takes every PUT's body at full speed, one connection at a time, until killed.
int serve()
{
    unsigned short port = 0;
    const int listener = bench::loopbackListener(4, port);
    if (listener < 0)
        return 1;
    std::printf("%d\n", int(port));
    std::fflush(stdout);
    std::vector<char> sink(1024 * 1024);
    for (;;) {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0)
            continue;
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(client, sink.data(), 4096, 0);
            if (n <= 0)
                break;
            head.append(sink.data(), size_t(n));
        }
        const size_t end = head.find("\r\n\r\n");
        if (end == std::string::npos) {
            ::close(client);
            continue;
        }
        std::string lower = head.substr(0, end);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (lower.find("expect: 100-continue") != std::string::npos) {
            const std::string go = "HTTP/1.1 100 Continue\r\n\r\n";
            ::send(client, go.data(), go.size(), MSG_NOSIGNAL);
        }
        const size_t at = lower.find("content-length:");
        const qint64 bodyLength = at == std::string::npos ? 0 : std::stoll(lower.substr(at + 15));
        qint64 got = qint64(head.size() - end - 4);
        while (got < bodyLength) {
            const ssize_t n = ::recv(client, sink.data(), sink.size(), 0);
            if (n <= 0)
                break;
            got += n;
        }
        const std::string body = "{\"success\":true,\"errors\":[],\"messages\":[],\"result\":{}}";
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(client);
    }
}

// Writes the file to upload (in a process of its own) and prints its MD5.
int makeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "upload: %s\n", qPrintable(file.errorString()));
        return 1;
    }
    QCryptographicHash whole(QCryptographicHash::Md5);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (qint64 i = 0; i < fileSize / block.size(); ++i) {
        block.fill(char('a' + i % 26));
        if (file.write(block) != block.size())
            return 1;
        whole.addData(block);
    }
    std::printf("%s\n", whole.result().toHex().constData());
    return 0;
}

long minorFaults(int who)
{
    rusage u{};
    ::getrusage(who, &u);
    return u.ru_minflt;
}

// The first upload of a fresh process: prints its time in ms and its minor faults, or fails.
int freshUpload(int argc, char **argv, const QString &source, const QString &base)
{
    QCoreApplication app(argc, argv);
    qputenv("LARKSPAN_API_BASE_URL", base.toUtf8());
    CloudflareAPIClient::setBaseURL(QUrl(base));
    const CloudflareAPIClient client(QStringLiteral("bench-token"));
    auto sent = std::make_shared<R2UploadSent>();
    const long faults = minorFaults(RUSAGE_SELF);
    bench::Stopwatch watch;
    try {
        QCoro::waitFor(client.uploadR2Object(QStringLiteral("acc"), QStringLiteral("bucket"), QStringLiteral("upload.bin"),
                                             source, QStringLiteral("application/octet-stream"), sent));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "upload: the fresh client failed: %s\n", e.what());
        return 1;
    }
    const double ms = watch.elapsedMs();
    std::printf("%.3f %ld %lld\n", ms, minorFaults(RUSAGE_SELF) - faults, qlonglong(sent->bytes()));
    return 0;
}

double cpuMs(int who)
{
    rusage u{};
    ::getrusage(who, &u);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--serve") == 0)
        return serve();
    if (argc > 2 && std::strcmp(argv[1], "--make-file") == 0)
        return makeFile(QString::fromLocal8Bit(argv[2]));
    if (argc > 3 && std::strcmp(argv[1], "--fresh") == 0)
        return freshUpload(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    QCoreApplication app(argc, argv);
    QProcess server;
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
    if (!server.waitForStarted() || !server.waitForReadyRead(10000)) {
        std::fprintf(stderr, "upload: the local server did not start\n");
        return 1;
    }
    const quint16 port = quint16(server.readLine().trimmed().toInt());
    const QString base = QStringLiteral("http://127.0.0.1:%1/client/v4").arg(port);
    qputenv("LARKSPAN_API_BASE_URL", base.toUtf8());
    CloudflareAPIClient::setBaseURL(QUrl(base));
    const CloudflareAPIClient client(QStringLiteral("bench-token"));

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("upload.bin"));
    QProcess maker;
    maker.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--make-file"), source});
    if (!maker.waitForFinished(300000) || maker.exitCode() != 0) {
        std::fprintf(stderr, "upload: the file could not be written\n");
        return 1;
    }
    const QByteArray expected = maker.readAllStandardOutput().trimmed();
    const QString url = base + QStringLiteral("/accounts/acc/r2/buckets/bucket/objects/upload.bin");
    const bool digest = !QCoreApplication::arguments().contains(QStringLiteral("--no-digest"));

    std::vector<double> peaksMb;
    std::vector<double> clientCpu;
    std::vector<double> curlCpu;
    std::vector<double> clientFaults;
    std::vector<double> curlFaults;
    std::vector<double> digestMs;
    int failures = 0;
    const auto subject = [&] {
        ResidentMemory::resetPeak();
        const qint64 before = ResidentMemory::statusKb("VmRSS:");
        const double cpu = cpuMs(RUSAGE_SELF);
        const long faults = minorFaults(RUSAGE_SELF);
        auto sent = std::make_shared<R2UploadSent>();
        bench::Stopwatch watch;
        try {
            QCoro::waitFor(client.uploadR2Object(QStringLiteral("acc"), QStringLiteral("bucket"),
                                                 QStringLiteral("upload.bin"), source,
                                                 QStringLiteral("application/octet-stream"),
                                                 digest ? sent : nullptr));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "upload: the client failed: %s\n", e.what());
            ++failures;
        }
        const double ms = watch.elapsedMs();
        clientCpu.push_back(cpuMs(RUSAGE_SELF) - cpu);
        clientFaults.push_back(double(minorFaults(RUSAGE_SELF) - faults));
        if (digest) {
            bench::Stopwatch hashing;
            const std::optional<QByteArray> md5 = QCoro::waitFor(sent->fileMd5());
            digestMs.push_back(hashing.elapsedMs());
            if (md5 != expected || sent->bytes() != fileSize) {
                std::fprintf(stderr, "upload: the client sent %lld bytes, MD5 %s\n", qlonglong(sent->bytes()),
                             md5 ? md5->constData() : "none");
                ++failures;
            }
        }
        peaksMb.push_back(double(ResidentMemory::statusKb("VmHWM:") - before) / 1024.0);
        return ms;
    };
    const auto baseline = [&] {
        const double cpu = cpuMs(RUSAGE_CHILDREN);
        const long faults = minorFaults(RUSAGE_CHILDREN);
        bench::Stopwatch watch;
        const int code = QProcess::execute(
            QStringLiteral("curl"),
            {QStringLiteral("-s"), QStringLiteral("--http1.1"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
             QStringLiteral("-H"), QStringLiteral("Authorization: Bearer bench-token"), QStringLiteral("-H"),
             QStringLiteral("Content-Type: application/octet-stream"), QStringLiteral("-T"), source, url});
        const double ms = watch.elapsedMs();
        curlCpu.push_back(cpuMs(RUSAGE_CHILDREN) - cpu);
        curlFaults.push_back(double(minorFaults(RUSAGE_CHILDREN) - faults));
        if (code != 0)
            std::fprintf(stderr, "upload: curl failed (%d)\n", code);
        return ms;
    };

    const int rounds = bench::rounds(argc, argv, 10);
    // One curl first, to warm the page cache.
    baseline();
    curlFaults.clear();

    // The first upload of a fresh process.
    std::vector<double> freshFaults;
    const auto fresh = [&] {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--fresh"), source, base});
        if (!child.waitForFinished(120000) || child.exitCode() != 0) {
            std::fprintf(stderr, "upload: %s", child.readAllStandardError().constData());
            ++failures;
            return 0.0;
        }
        const QList<QByteArray> said = child.readAllStandardOutput().trimmed().split(' ');
        if (said.value(2).toLongLong() != fileSize) {
            std::fprintf(stderr, "upload: the fresh client sent %s bytes\n", said.value(2).constData());
            ++failures;
        }
        freshFaults.push_back(said.value(1).toDouble());
        return said.value(0).toDouble();
    };
    const bench::Result first = bench::alternate(rounds, baseline, fresh);
    const double firstRatio = first.ratio();
    std::printf("first upload of a fresh process, HTTP/1.1, 300 MiB: client %.0f ms, curl -T %.0f ms (its whole "
                "process): ratio %.2f (target <= 1.00%s); %zu rounds\n",
                first.subjectMedian(), first.baselineMedian(), firstRatio, firstRatio > 1.0 ? ", ABOVE TARGET" : "",
                first.subject.size());
    std::printf("  page faults per upload: client %.0f (the upload alone), curl %.0f (its whole process)\n",
                bench::median(freshFaults), bench::median(curlFaults));
    curlFaults.clear();
    curlCpu.clear();

    // Later uploads of one process: one first, to warm the connection machinery.
    subject();
    peaksMb.clear();
    clientCpu.clear();
    clientFaults.clear();
    digestMs.clear();
    const bench::Result times = bench::alternate(rounds, baseline, subject);
    const double ratio = times.ratio();
    std::printf("later uploads, HTTP/1.1, 300 MiB: client %.0f ms, curl -T %.0f ms: ratio %.2f (target <= 1.00%s); %zu rounds\n",
                times.subjectMedian(), times.baselineMedian(), ratio, ratio > 1.0 ? ", ABOVE TARGET" : "",
                times.subject.size());
    std::printf("  per upload: client %.0f ms of CPU, curl %.0f ms; page faults: client %.0f, curl %.0f\n",
                bench::median(clientCpu), bench::median(curlCpu), bench::median(clientFaults), bench::median(curlFaults));
    if (digest)
        std::printf("  the MD5 of the file, as a lost answer's verdict takes it (not timed above): %.0f ms\n",
                    bench::median(digestMs));
    const double worst = peaksMb.empty() ? 0.0 : *std::max_element(peaksMb.begin(), peaksMb.end());
    std::printf("peak memory over the start: median %.1f MB, worst %.1f MB (target <= 32 MB%s); %d failed\n",
                bench::median(peaksMb), worst, worst > 32 ? ", ABOVE TARGET" : "", failures);
    server.kill();
    server.waitForFinished();
    return failures > 0 ? 1 : 0;
}
