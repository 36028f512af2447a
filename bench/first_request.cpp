// The first API request of a process against a later one of the same process. The program starts the
// standalone fake API once, then runs itself as a fresh child process per round. Each child starts as the
// app does (the connection is prepared at start-up, then the window and the keyring read take their time)
// and times its first request, then a second, identical one. The ratio of the medians is printed (target
// 1.2 or less). "--cold" leaves the start-up preparation out, to see what it saves.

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

double timeOneListing(const CloudflareAPIClient &client)
{
    bench::Stopwatch watch;
    const ZonesResponse zones = runSync(client.listZones(std::nullopt, 1, 20, std::nullopt));
    if (zones.result.isEmpty())
        std::fprintf(stderr, "first_request: the fake served no zones\n");
    return watch.elapsedMs();
}

int child(const QString &baseURL, bool cold)
{
    CloudflareAPIClient::setBaseURL(QUrl(baseURL));
    if (!cold) {
        CloudflareAPIClient::prepareConnection();
        // What the app does before its first request: build and show the window, read the keyring.
        QEventLoop startUp;
        QTimer::singleShot(150, &startUp, &QEventLoop::quit);
        startUp.exec();
    }
    const CloudflareAPIClient client(QStringLiteral("bench-token"));
    const double first = timeOneListing(client);
    const double later = timeOneListing(client);
    std::printf("%.3f %.3f\n", first, later);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("--child"))
        return child(args[2], args.contains(QLatin1String("--cold")));
    const bool cold = args.contains(QLatin1String("--cold"));

    QProcess fake;
    fake.start(QStringLiteral(LARKSPAN_FAKE_API_PATH), {"--port", "0", "--seed", "demo", "--zones", "40", "--quiet"});
    if (!fake.waitForStarted() || !fake.waitForReadyRead(10000)) {
        std::fprintf(stderr, "first_request: cannot start %s\n", LARKSPAN_FAKE_API_PATH);
        return 1;
    }
    const QString baseURL = QString::fromUtf8(fake.readLine()).trimmed();

    const int rounds = bench::rounds(argc, argv, 9);
    bench::Result result;
    for (int i = 0; i < rounds; ++i) {
        QProcess run;
        QStringList childArgs{"--child", baseURL};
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
    bench::printRatio("first request of a process", "a later request of the same process", result, 1.2);
    return 0;
}
