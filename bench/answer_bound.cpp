// A gzip bomb (about 1 MiB on the wire, 1 GiB inflated) answering an API read, over plain HTTP/1.1 and over
// HTTPS + HTTP/2 (nginx in front): prints the process's peak resident memory over its level before the read
// and the read's time, with the session's answer bound (target: a peak within twice the bound) and, for
// comparison, with the bound lifted (the bytes inflated whole, as without it).
// The server is a thread of this program that answers every request with the bomb.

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
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener, 8) != 0)
        return 0;
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    std::thread([listener, body] {
        const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\n"
                                   "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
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
            ::send(client, header.data(), header.size(), MSG_NOSIGNAL);
            ::send(client, body.constData(), size_t(body.size()), MSG_NOSIGNAL);
            ::close(client);
        }
    }).detach();
    return ntohs(address.sin_port);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray bomb = Gzip::bomb(1024);
    const quint16 port = serveInThread(bomb);
    if (port == 0) {
        std::fprintf(stderr, "answer_bound: the local server did not start\n");
        return 1;
    }
    TlsFrontend front(port);
    if (!front.start()) {
        std::fprintf(stderr, "answer_bound: nginx did not start: %s\n", qPrintable(front.error()));
        return 1;
    }
    const CloudflareAPIClient client(QStringLiteral("bench-token"));
    const auto read = [&](const char *road, const QString &base, const QString &caFile, bool bounded) {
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
        std::printf("%s, %s: %.0f ms, peak over the start %.1f MB%s; %s\n", road,
                    bounded ? "bounded" : "bound lifted", ms, peakMb,
                    bounded ? (peakMb > 2 * boundMb ? " (target <= twice the bound, ABOVE TARGET)"
                                                    : " (target <= twice the bound)")
                            : "",
                    qPrintable(outcome));
        std::fflush(stdout);
    };
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("bomb: %lld bytes on the wire, 1 GiB inflated; bound %lld MiB\n", qint64(bomb.size()),
                HttpSession::defaultAnswerLimit / (1024 * 1024));
    const QString plain = QStringLiteral("http://127.0.0.1:%1/client/v4").arg(port);
    const QString tls = front.url(QStringLiteral("/client/v4")).toString();
    read("HTTP/1.1", plain, QString(), true);
    read("HTTPS + HTTP/2", tls, front.caFile(), true);
    read("HTTP/1.1", plain, QString(), false);
    return 0;
}
