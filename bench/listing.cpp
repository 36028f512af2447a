// Every record of a 10,000-record zone through the app's client, against a bare QNetworkAccessManager fetch of
// the same pages with a bare JSON parse. Both read from the standalone fake API, alternately, after one warm-up
// each. The ratio of the medians is printed (target 1.3 or less).

#include "BenchSupport.h"

#include "networking/CloudflareAPIClient.h"
#include "support/RunSync.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>

#include <cstdio>

namespace {

// Seeds the fake and is the count both sides are checked against. The label printed at the end
// spells the number out by hand, so change the two together.
constexpr int recordCount = 10000;

// Turns an asynchronous GET into a blocking call by spinning a local event loop until the reply
// finishes. The status is not looked at: the caller gets whatever body arrived, and an empty one
// parses to an empty object.
QByteArray fetch(QNetworkAccessManager &manager, const QUrl &url)
{
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer bench-token");
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    // Connecting after get() misses nothing, because the reply finishes through the event loop,
    // which runs only from exec() on.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    // The manager leaves finished replies to the caller; without this they would pile up over the
    // rounds.
    reply->deleteLater();
    return body;
}

// The same pages the client asks for, parsed into a document and nothing more.
int bareListing(QNetworkAccessManager &manager, const QString &base, const QString &zoneId)
{
    int records = 0;
    for (int page = 1;; ++page) {
        const QUrl url(QStringLiteral("%1/zones/%2/dns_records?page=%3&per_page=%4")
                           .arg(base, zoneId)
                           .arg(page)
                           .arg(CloudflareAPIClient::dnsRecordsPerPage));
        const QJsonObject root = QJsonDocument::fromJson(fetch(manager, url)).object();
        records += int(root.value(QStringLiteral("result")).toArray().size());
        // With total_pages at 3, pages 1 to 3 are fetched and 3 >= 3 ends the loop. When
        // result_info is missing, toInt() gives 0, so the first page is also the last.
        if (page >= root.value(QStringLiteral("result_info")).toObject().value(QStringLiteral("total_pages")).toInt())
            return records;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QProcess fake;
    fake.start(QStringLiteral(LARKSPAN_FAKE_API_PATH),
               {"--port", "0", "--seed", "empty", "--records", QString::number(recordCount), "--quiet"});
    if (!fake.waitForStarted() || !fake.waitForReadyRead(10000)) {
        std::fprintf(stderr, "listing: cannot start %s\n", LARKSPAN_FAKE_API_PATH);
        return 1;
    }
    // With port 0 the address is not known beforehand; it is read from the fake's first line of
    // output.
    const QString base = QString::fromUtf8(fake.readLine()).trimmed();
    CloudflareAPIClient::setBaseURL(QUrl(base));

    // One manager serves every bare fetch, so its connections can be reused from page to page.
    QNetworkAccessManager manager;
    const QJsonArray zones = QJsonDocument::fromJson(fetch(manager, QUrl(base + QStringLiteral("/zones"))))
                                 .object()
                                 .value(QStringLiteral("result"))
                                 .toArray();
    if (zones.isEmpty()) {
        std::fprintf(stderr, "listing: the fake served no zone\n");
        return 1;
    }
    const QString zoneId = zones.first().toObject().value(QStringLiteral("id")).toString();
    const CloudflareAPIClient client(QStringLiteral("bench-token"));

    const auto subject = [&] {
        bench::Stopwatch watch;
        const DNSRecordsResponse response = runSync(client.listDNSRecords(zoneId));
        // The clock is read before the count check, so a warning is never part of the time. A
        // wrong count only warns; the round still counts.
        const double ms = watch.elapsedMs();
        if (response.result.size() != recordCount)
            std::fprintf(stderr, "listing: the client read %lld records\n", qint64(response.result.size()));
        return ms;
    };
    const auto baseline = [&] {
        bench::Stopwatch watch;
        const int read = bareListing(manager, base, zoneId);
        const double ms = watch.elapsedMs();
        if (read != recordCount)
            std::fprintf(stderr, "listing: the bare fetch read %d records\n", read);
        return ms;
    };
    subject();
    baseline();
    // The baseline goes first and the subject second; swapping them would turn the ratio upside
    // down.
    const bench::Result result = bench::alternate(bench::rounds(argc, argv, 9), baseline, subject);
    fake.kill();
    fake.waitForFinished();
    bench::printRatio("client listing of 10,000 records", "bare fetch and parse of the same pages", result, 1.3);
    return 0;
}
