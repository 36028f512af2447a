// The first API request of a process against a later one of the same process. The program starts the
// standalone fake API once, then runs itself as a fresh child process per round. Each child starts as the
// app does (the connection is prepared at start-up, then the window and the keyring read take their time)
// and times its first request, then a second, identical one. The ratio of the medians is printed (target
// 1.2 or less). "--cold" leaves the start-up preparation out, to see what it saves; "--records N" makes
// the request a listing of every record of an N-record zone instead of one page of zones.

#include "BenchSupport.h"

#include "networking/CloudflareAPIClient.h"
#include "support/RunSync.h"

#include <QCoreApplication>
#include <QProcess>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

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
    bench::Result result;
    for (int i = 0; i < rounds; ++i) {
        QProcess run;
        QStringList childArgs{"--child", baseURL, zoneId};
        if (cold)
            childArgs << "--cold";
        run.start(app.applicationFilePath(), childArgs);
        if (!run.waitForFinished(30000) || run.exitCode() != 0) {
            std::fprintf(stderr, "first_request: child failed: %s\n", run.readAllStandardError().constData());
            return 1;
        }
        const QList<QByteArray> parts = run.readAllStandardOutput().trimmed().split(' ');
        if (parts.size() != 2)
            return 1;
        result.subject.push_back(parts[0].toDouble());
        result.baseline.push_back(parts[1].toDouble());
    }
    fake.kill();
    fake.waitForFinished();
    if (records > 0)
        std::printf("each request lists every record of a %d-record zone\n", records);
    bench::printRatio("first request of a process", "a later request of the same process", result, 1.2);
    return 0;
}
