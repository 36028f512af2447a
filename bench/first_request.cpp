// The first API request of a process against a later one of the same process. The program starts the
// standalone fake API once, then runs itself as a fresh child process per round. Each child starts as the
// app does (the connection is prepared at start-up, then the window and the keyring read take their time)
// and times its first request, then a second, identical one. The medians, their ratio and the first
// request's extra time are printed twice: straight to the fake, and through a relay that adds 20 ms of
// round-trip latency, closer to a real network. No warm-up request is made: the first request pays for
// what a process touches first. "--cold" leaves the start-up preparation out, to see what it saves;
// "--records N" makes the request a listing of every record of an N-record zone instead of one page of zones.

#include "BenchSupport.h"

#include "networking/CloudflareAPIClient.h"
#include "support/RunSync.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

// One page of zones, or every record of `zoneId` when one is given.
double timeOneListing(const CloudflareAPIClient &client, const QString &zoneId)
{
    bench::Stopwatch watch;
    if (zoneId.isEmpty()) {
        const ZonesResponse zones = runSync(client.listZones(std::nullopt, 1, 20, std::nullopt));
        if (zones.result.isEmpty())
            std::fprintf(stderr, "first_request: the fake served no zones\n");
    } else {
        const DNSRecordsResponse records = runSync(client.listDNSRecords(zoneId));
        if (records.result.isEmpty())
            std::fprintf(stderr, "first_request: the fake served no records\n");
    }
    return watch.elapsedMs();
}

int child(const QString &baseURL, QString zoneId, bool cold)
{
    if (zoneId == QLatin1String("-"))
        zoneId.clear();
    CloudflareAPIClient::setBaseURL(QUrl(baseURL));
    if (!cold) {
        CloudflareAPIClient::prepareConnection();
        // What the app does before its first request: build and show the window, read the keyring.
        QEventLoop startUp;
        QTimer::singleShot(150, &startUp, &QEventLoop::quit);
        startUp.exec();
    }
    const CloudflareAPIClient client(QStringLiteral("bench-token"));
    const double first = timeOneListing(client, zoneId);
    const double later = timeOneListing(client, zoneId);
    std::printf("%.3f %.3f\n", first, later);
    return 0;
}

// A TCP relay to the fake that holds every chunk for half the added round trip in each direction, in order.
class LatencyRelay : public QObject
{
public:
    LatencyRelay(quint16 upstreamPort, int oneWayMs) : m_upstreamPort(upstreamPort), m_oneWayMs(oneWayMs)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection()) {
                auto *upstream = new QTcpSocket(client);
                upstream->connectToHost(QHostAddress::LocalHost, m_upstreamPort);
                relay(client, upstream);
                relay(upstream, client);
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    void relay(QTcpSocket *from, QTcpSocket *to)
    {
        connect(from, &QTcpSocket::readyRead, this, [this, from, to] {
            const QByteArray chunk = from->readAll();
            QPointer<QTcpSocket> target(to);
            // Timers of one length fire in the order they were started, so chunks keep their order.
            QTimer::singleShot(m_oneWayMs, Qt::PreciseTimer, this, [target, chunk] {
                if (target)
                    target->write(chunk);
            });
        });
    }

    QTcpServer m_server;
    quint16 m_upstreamPort;
    int m_oneWayMs;
};

// Rounds of fresh children against `baseURL`; false when a child failed.
bool measure(const QString &program, const QString &baseURL, const QString &zoneId, bool cold, int rounds,
             bench::Result &result)
{
    for (int i = 0; i < rounds; ++i) {
        QProcess run;
        QStringList childArgs{"--child", baseURL, zoneId};
        if (cold)
            childArgs << "--cold";
        // The relay lives in this process's event loop, so the wait must not block it.
        QEventLoop wait;
        QObject::connect(&run, &QProcess::finished, &wait, &QEventLoop::quit);
        QTimer::singleShot(30000, &wait, &QEventLoop::quit);
        run.start(program, childArgs);
        wait.exec();
        if (run.state() != QProcess::NotRunning || run.exitCode() != 0) {
            std::fprintf(stderr, "first_request: child failed: %s\n", run.readAllStandardError().constData());
            return false;
        }
        const QList<QByteArray> parts = run.readAllStandardOutput().trimmed().split(' ');
        if (parts.size() != 2)
            return false;
        result.subject.push_back(parts[0].toDouble());
        result.baseline.push_back(parts[1].toDouble());
    }
    return true;
}

void report(const char *setting, const bench::Result &result)
{
    std::printf("%s:\n", setting);
    std::printf("  first request of a process: median %.3f ms\n  a later request of the same process: median %.3f ms\n",
                result.subjectMedian(), result.baselineMedian());
    std::printf("  ratio = %.2f, the first costs %.2f ms more, %zu rounds\n", result.ratio(),
                result.subjectMedian() - result.baselineMedian(), result.subject.size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("--child"))
        return child(args[2], args[3], args.contains(QLatin1String("--cold")));
    const bool cold = args.contains(QLatin1String("--cold"));
    const qsizetype recordsAt = args.indexOf(QLatin1String("--records"));
    const int records = recordsAt > 0 ? args.value(recordsAt + 1).toInt() : 0;

    QProcess fake;
    if (records > 0)
        fake.start(QStringLiteral(LARKSPAN_FAKE_API_PATH),
                   {"--port", "0", "--seed", "empty", "--records", QString::number(records), "--quiet"});
    else
        fake.start(QStringLiteral(LARKSPAN_FAKE_API_PATH), {"--port", "0", "--seed", "demo", "--zones", "40", "--quiet"});
    if (!fake.waitForStarted() || !fake.waitForReadyRead(10000)) {
        std::fprintf(stderr, "first_request: cannot start %s\n", LARKSPAN_FAKE_API_PATH);
        return 1;
    }
    const QString baseURL = QString::fromUtf8(fake.readLine()).trimmed();
    QString zoneId = QStringLiteral("-");
    if (records > 0) {
        CloudflareAPIClient::setBaseURL(QUrl(baseURL));
        const ZonesResponse zones = runSync(CloudflareAPIClient(QStringLiteral("bench-token")).listZones(std::nullopt, 1, 5, std::nullopt));
        if (zones.result.isEmpty()) {
            std::fprintf(stderr, "first_request: the fake served no zone\n");
            return 1;
        }
        zoneId = zones.result.first().id;
    }

    const int rounds = bench::rounds(argc, argv, 9);
    const QString program = app.applicationFilePath();
    bench::Result direct;
    bench::Result delayed;
    LatencyRelay relay(quint16(QUrl(baseURL).port()), 10);
    QUrl relayed(baseURL);
    relayed.setPort(relay.port());
    const bool ok = measure(program, baseURL, zoneId, cold, rounds, direct) &&
                    measure(program, relayed.toString(), zoneId, cold, rounds, delayed);
    fake.kill();
    fake.waitForFinished();
    if (!ok)
        return 1;
    if (records > 0)
        std::printf("each request lists every record of a %d-record zone\n", records);
    report("straight to the local fake", direct);
    report("with 20 ms of added round-trip latency", delayed);
    return 0;
}
