// Resident memory of the automation engine with a full run log and a full DNS history against the same
// engine with both empty. The program starts the standalone fake API once, then runs itself twice as a
// fresh child process: the baseline child makes a few runs and empties both logs, the other child runs
// the rule until the run log and the history hold their 1,000 entries each (and some more). Each child
// reports its resident memory at the end; the difference is printed (target 15 MB or less).
// "--runs N" sets the runs of the full child; "--fake-api <path>" names the fake API program (needed when
// the benchmark was built without it, as in a release build of the core alone).

#include "BenchSupport.h"

#include "networking/CloudflareAPIClient.h"
#include "platform/Defaults.h"
#include "services/AutomationLogService.h"
#include "services/AutomationService.h"
#include "services/DNSHistoryService.h"
#include "services/KeychainService.h"
#include "support/RunSync.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>

namespace {

long residentKB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

int child(const QString &baseURL, int runs, bool empty)
{
    QTemporaryDir dir;
    Defaults::shared().useFile(dir.filePath(QStringLiteral("bench.conf")));
    CloudflareAPIClient::setBaseURL(QUrl(baseURL));
    const QString token = QStringLiteral("bench-token");
    KeychainService::setCachedTokenForTesting(token);
    const CloudflareAPIClient client(token);

    // The first zone and its first A record.
    const ZonesResponse zones = runSync(client.listZones(std::nullopt, 1, 50, std::nullopt));
    if (zones.result.isEmpty())
        return 1;
    const Zone zone = zones.result.first();
    const DNSRecordsResponse records = runSync(client.listDNSRecords(zone.id));
    QString recordName;
    for (const DNSRecord &record : records.result)
        if (record.type == QLatin1String("A")) {
            recordName = record.name;
            break;
        }
    if (recordName.isEmpty())
        return 1;

    AutomationLogService logs(dir.filePath(QStringLiteral("automation_logs.json")));
    AutomationService service(dir.path());
    service.setLogService(&logs);
    DNSHistoryService &history = DNSHistoryService::shared();
    history.clearHistory();

    AutomationRule rule = AutomationRule::make();
    rule.name = QStringLiteral("Home");
    rule.triggerType = AutomationTriggerType::ntfy;
    rule.ntfyTopic = QStringLiteral("home");
    rule.zoneIds = {zone.id};
    rule.zoneNames = {zone.name};
    AutomationAction update = AutomationAction::make(AutomationActionType::updateDNSRecord);
    update.recordName = recordName;
    rule.actions = {update};
    if (!service.addRule(rule))
        return 1;
    const ZoneListing listing{{zone}, true, {}};

    // Each run brings a new address: one record write, one history entry, one run-log entry.
    for (int i = 0; i < runs; ++i) {
        const QString address = QStringLiteral("198.51.%1.%2").arg(i / 250 % 250).arg(i % 250 + 1);
        runSync(service.handleNtfyMessage(address, service.loadRules().first(), token, listing));
    }
    if (empty) {
        logs.clearLogs();
        history.clearHistory();
    }
    QCoreApplication::processEvents();
    const struct mallinfo2 heap = mallinfo2();
    std::printf("%ld %lld %lld %lld\n", residentKB(), qlonglong(heap.uordblks / 1024), qlonglong(logs.count()),
                qlonglong(history.entries().size()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 5 && args[1] == QLatin1String("--child"))
        return child(args[2], args[3].toInt(), args[4] == QLatin1String("empty"));
    const qsizetype runsAt = args.indexOf(QLatin1String("--runs"));
    const int runs = runsAt > 0 ? std::max(1, args.value(runsAt + 1).toInt()) : 1500;

#ifdef LARKSPAN_FAKE_API_PATH
    QString fakeAPI = QStringLiteral(LARKSPAN_FAKE_API_PATH);
#else
    QString fakeAPI;
#endif
    if (const qsizetype at = args.indexOf(QLatin1String("--fake-api")); at > 0)
        fakeAPI = args.value(at + 1);
    QProcess fake;
    // Without the request budget: the full child makes thousands of requests in a minute.
    fake.start(fakeAPI, {"--port", "0", "--seed", "demo", "--quiet", "--no-rate-limit"});
    if (fakeAPI.isEmpty() || !fake.waitForStarted() || !fake.waitForReadyRead(10000)) {
        std::fprintf(stderr, "automation_memory: cannot start the fake API \"%s\" (give it with --fake-api)\n",
                     qPrintable(fakeAPI));
        return 1;
    }
    const QString baseURL = QString::fromUtf8(fake.readLine()).trimmed();

    auto measure = [&](int childRuns, bool empty, QList<QByteArray> &out) {
        QProcess run;
        run.start(app.applicationFilePath(), {"--child", baseURL, QString::number(childRuns), empty ? "empty" : "full"});
        if (!run.waitForFinished(600000) || run.exitCode() != 0) {
            std::fprintf(stderr, "automation_memory: child failed: %s\n", run.readAllStandardError().constData());
            return false;
        }
        out = run.readAllStandardOutput().trimmed().split(' ');
        return out.size() == 4;
    };
    QList<QByteArray> baseline, full;
    if (!measure(20, true, baseline) || !measure(runs, false, full))
        return 1;
    fake.kill();
    fake.waitForFinished();

    const double baseMB = baseline[0].toDouble() / 1024, fullMB = full[0].toDouble() / 1024;
    const double delta = fullMB - baseMB;
    std::printf("both empty: resident %.1f MB (heap in use %.1f MB)\n", baseMB, baseline[1].toDouble() / 1024);
    std::printf("run log %s and history %s entries after %d runs: resident %.1f MB (heap in use %.1f MB)\n",
                full[2].constData(), full[3].constData(), runs, fullMB, full[1].toDouble() / 1024);
    std::printf("difference = %.1f MB (target <= 15.0 MB%s)\n", delta, delta > 15.0 ? ", ABOVE TARGET" : "");
    if (full[2].toInt() < AutomationLogService::maxCount || full[3].toInt() < DNSHistoryService::maxCount) {
        std::printf("the run log or the history is not full: give more --runs\n");
        return 1;
    }
    return 0;
}
