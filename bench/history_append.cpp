// One history append at 1,000 entries against a bare settings write of the same bytes. The two are
// measured alternately in one run; the ratio of their medians is printed (target 1.2 or less).

#include "BenchSupport.h"

#include "models/DNSHistoryEntry.h"
#include "platform/Defaults.h"
#include "services/DNSHistoryService.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdio>

namespace {

DNSHistoryEntry sample(int i)
{
    auto entry = DNSHistoryEntry::make(QStringLiteral("example.com"), QStringLiteral("023e105f4ecef8ad9ca31a8372d0c353"),
                                       DNSHistoryAction::edited, QStringLiteral("A"),
                                       QStringLiteral("host%1.example.com").arg(i));
    entry.oldValue = QStringLiteral("192.0.2.%1").arg(i % 250);
    entry.newValue = QStringLiteral("198.51.100.%1").arg(i % 250);
    entry.recordId = QStringLiteral("%1").arg(0x1000000 + i, 0, 16) + QStringLiteral("9f2b6c1d4e8a7b3c5d6e7f80");
    entry.oldTTL = 1;
    entry.newTTL = 3600;
    entry.oldProxied = false;
    entry.newProxied = true;
    return entry;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    Defaults::shared().useFile(dir.filePath(QStringLiteral("bench.conf")));

    QJsonArray seeded;
    for (int i = 0; i < DNSHistoryService::maxCount; ++i)
        seeded.append(sample(i).toJson());
    Defaults::shared().setValue(DNSHistoryService::key, QJsonDocument(seeded).toJson(QJsonDocument::Compact));
    auto &history = DNSHistoryService::shared();
    history.reload();
    history.record(sample(-1)); // the first append after a load encodes the list once

    const int rounds = bench::rounds(argc, argv, 15);
    const int perRound = 20;
    int next = 0;
    const auto result = bench::alternate(
        rounds,
        [&] {
            // The bytes the store holds now, written again as a new value each time (as an append
            // makes new bytes), alternating with one byte more so that the file's size changes too.
            const QByteArray bytes = Defaults::shared().bytesValue(DNSHistoryService::key);
            const QByteArray longer = QByteArray(bytes).insert(1, ' ');
            bench::Stopwatch watch;
            for (int i = 0; i < perRound; ++i) {
                const QByteArray &source = i % 2 ? longer : bytes;
                Defaults::shared().setValue(DNSHistoryService::key, QByteArray(source.constData(), source.size()));
            }
            return watch.elapsedMs();
        },
        [&] {
            bench::Stopwatch watch;
            for (int i = 0; i < perRound; ++i)
                history.record(sample(next++));
            return watch.elapsedMs();
        });
    std::printf("history entries: %lld, stored bytes: %lld\n", qlonglong(history.entries().size()),
                qlonglong(Defaults::shared().bytesValue(DNSHistoryService::key).size()));
    bench::printRatio("history append at 1,000 entries", "bare settings write of the same bytes", result, 1.2);
    return 0;
}
