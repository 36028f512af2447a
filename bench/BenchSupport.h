#pragma once

// Timing helpers shared by the benchmarks that compare the app with a baseline in the same run: the two
// sides run alternately, so a machine that gets busier or quieter during the run affects both alike.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

// A socket listening on 127.0.0.1 at a port the system picks: its descriptor, or -1; `port` is set.
inline int loopbackListener(int backlog, unsigned short &port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener, backlog) != 0)
        return -1;
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

// A request's head read from `client`, up to its blank line (less when the peer stops sending).
inline std::string readRequestHead(int client)
{
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        head.append(buffer, size_t(n));
    }
    return head;
}

// Answers every request on its own connection with `header` and `body`, on a thread of its own until the
// process ends: the port, or 0 when no socket could be had.
inline unsigned short serveInThread(std::string header, QByteArray body)
{
    unsigned short port = 0;
    const int listener = loopbackListener(8, port);
    if (listener < 0)
        return 0;
    std::thread([listener, header = std::move(header), body = std::move(body)] {
        for (;;) {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0)
                continue;
            readRequestHead(client);
            ::send(client, header.data(), header.size(), MSG_NOSIGNAL);
            ::send(client, body.constData(), size_t(body.size()), MSG_NOSIGNAL);
            ::close(client);
        }
    }).detach();
    return port;
}

// One answer of a server that answers by path: `header` and `body` for a request whose first line holds `match`.
struct Route
{
    std::string match;
    std::string header;
    QByteArray body;
};

// As serveInThread, each request answered by the first route whose `match` its first line holds (an empty match
// holds for every request); a request no route holds is answered 404. The port, or 0.
inline unsigned short serveRoutesInThread(std::vector<Route> routes)
{
    unsigned short port = 0;
    const int listener = loopbackListener(8, port);
    if (listener < 0)
        return 0;
    std::thread([listener, routes = std::move(routes)] {
        static const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        for (;;) {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0)
                continue;
            const std::string head = readRequestHead(client);
            const std::string line = head.substr(0, head.find("\r\n"));
            const auto route = std::find_if(routes.begin(), routes.end(),
                                            [&](const Route &r) { return line.find(r.match) != std::string::npos; });
            if (route == routes.end()) {
                ::send(client, notFound.data(), notFound.size(), MSG_NOSIGNAL);
            } else {
                ::send(client, route->header.data(), route->header.size(), MSG_NOSIGNAL);
                ::send(client, route->body.constData(), size_t(route->body.size()), MSG_NOSIGNAL);
            }
            ::close(client);
        }
    }).detach();
    return port;
}

class Stopwatch
{
public:
    Stopwatch() { m_timer.start(); }
    double elapsedMs() const { return double(m_timer.nsecsElapsed()) / 1e6; }

private:
    QElapsedTimer m_timer;
};

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

struct Result
{
    std::vector<double> baseline;
    std::vector<double> subject;
    double baselineMedian() const { return median(baseline); }
    double subjectMedian() const { return median(subject); }
    double ratio() const { return baselineMedian() > 0 ? subjectMedian() / baselineMedian() : 0; }
};

// "--rounds N" overrides the default; at least `minimum` rounds (5 by default, so that the medians mean
// something; a bench that reports the worst round may take fewer). A count raised to the minimum is said.
inline int rounds(int argc, char **argv, int fallback, int minimum = 5)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0) {
            const int asked = std::atoi(argv[i + 1]);
            if (asked < minimum)
                std::fprintf(stderr, "--rounds %d: raised to %d\n", asked, minimum);
            return std::max(minimum, asked);
        }
    return fallback;
}

// Runs baseline and subject alternately (which goes first flips every round); each returns its time in ms.
inline Result alternate(int rounds, const std::function<double()> &baseline, const std::function<double()> &subject)
{
    Result result;
    for (int i = 0; i < rounds; ++i) {
        if (i % 2 == 0) {
            result.baseline.push_back(baseline());
            result.subject.push_back(subject());
        } else {
            result.subject.push_back(subject());
            result.baseline.push_back(baseline());
        }
    }
    return result;
}

inline void printRatio(const char *subject, const char *baseline, const Result &result, double target)
{
    const double ratio = result.ratio();
    std::printf("%s: median %.3f ms\n%s: median %.3f ms\n", subject, result.subjectMedian(), baseline,
                result.baselineMedian());
    std::printf("ratio = %.2f (target <= %.2f%s), %zu rounds\n", ratio, target, ratio > target ? ", ABOVE TARGET" : "",
                result.subject.size());
}

} // namespace bench
