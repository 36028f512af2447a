// Over 600 lines on purpose: every round shares one window, one watched loop and the servers answering it, so
// their figures compare within one run.
// How long the window's event loop stands still while a large answer is read through the client and shown:
// an error of one 1,000,000-character message (with a right-to-left override and line breaks), an error of
// 10,000 messages, and zone listings of 6 MB (3,000 records) and 29 MiB (13,000 records, of which the client keeps
// its page of 5,000; TXT records of 2,000 and 2,200 characters). An error's text goes into a word-wrapped label of
// a shown window; a listing is handed to History as every read of a zone is, then set in the DNS tab's list model,
// which shortens the contents of the rows a screen paints (40 here).
// Beside each: the longest stand-still of the same loop idle for as long, in the same run (target: within
// 100 ms each, in a Release build).
// Then, with hostile answers: rows painted and hovered whose names and statuses hold 1,000,000 characters (Sites,
// the DNS tab and the KV keys list, each a list view with its screen's model and row delegate, read through the
// client), 60 adds waiting in History (half of them made) settled against the 29 MiB listing, and the hostile
// account's Sites as larkspan-fake-api --seed hostile serves it. Screens opened on answers of hostile size: a
// zone's Overview with 100,000 name servers, a tunnel's screen with 100,000 connectors, a KV value of 25 MiB in the
// editor, and 30 KB of gzip that inflate to 32 MiB. Last, two figures of memory: the process's resident memory
// after twenty reads of a 10 MB analytics answer against after the first, and under an ntfy flood of
// 60,000-character messages (sent as fast as the client reads them) its resident memory and the longest stand-still.
// The loop is watched by a 1 ms timer; a stand-still is the longest gap between two of its ticks. The servers are
// threads of this program that answer every request with their case's answer, by path where a screen reads several
// (the hostile account: the fake API, a process of its own).

#include "BenchSupport.h"

#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "services/ZoneRecordsRead.h"
#include "views/zone/DNSRecordsModel.h"
#include "models/FieldLimits.h"
#include "models/HiddenCharacters.h"
#include "platform/Defaults.h"
#include "services/DNSHistoryService.h"
#include "services/NtfyClient.h"
#include "support/FakeCloudflareServerHostile.h"
#include "support/Gzip.h"
#include "support/ResidentMemory.h"
#include "viewmodels/KVViewModel.h"
#include "viewmodels/TunnelsViewModel.h"
#include "views/kv/KVKeyRow.h"
#include "views/kv/KVListModels.h"
#include "views/kv/KeyValueEditorSheet.h"
#include "views/sites/ZoneRowDelegate.h"
#include "views/sites/ZonesListModel.h"
#include "views/tunnels/TunnelConfigView.h"
#include "views/zone/DNSRowView.h"
#include "views/zone/OverviewView.h"

#include <QApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace {

// Answers every request on its own connection with `status` and `body`, until the process ends.
quint16 serveInThread(int status, const QByteArray &body)
{
    return bench::serveInThread("HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Bad Request")
                                    + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size())
                                    + "\r\nConnection: close\r\n\r\n",
                                body);
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray errorAnswer(const QJsonArray &errors)
{
    return compact({{"success", false}, {"errors", errors}, {"messages", QJsonArray()}, {"result", QJsonValue()}});
}

QByteArray oneLongError()
{
    QString message;
    message.reserve(1'000'000);
    while (message.size() < 1'000'000 - 80)
        message += QStringLiteral("Invalid value \u202Efor a field of the record\n that the server refuses. ");
    return errorAnswer({QJsonObject{{"code", 1004}, {"message", message.left(1'000'000)}}});
}

QByteArray manyErrors()
{
    QJsonArray errors;
    for (int i = 0; i < 10'000; ++i)
        errors.append(QJsonObject{{"code", 1004}, {"message", QStringLiteral("DNS Validation Error %1: the record is refused here.").arg(i, 5, 10, QLatin1Char('0'))}});
    return errorAnswer(errors);
}

// The A record that History's waiting add `i` sent (the History round's): wait<i>.example.com.
QString waitingName(int i)
{
    return QStringLiteral("wait%1.example.com").arg(i);
}

QString waitingAddress(int i)
{
    return QStringLiteral("198.51.100.%1").arg(i + 1);
}

// A zone of `records` TXT records of `contentChars` characters, but the first `waitingMade`, which are the A
// records of as many of History's waiting adds: all in one answer, or its page `page` of `perPage`.
QByteArray listing(int records, int contentChars, int waitingMade = 0, int perPage = 0, int page = 1)
{
    QJsonArray result;
    const QString content = QString(contentChars, QLatin1Char('v'));
    const int first = perPage > 0 ? (page - 1) * perPage : 0;
    const int end = perPage > 0 ? std::min(records, first + perPage) : records;
    for (int i = first; i < end; ++i)
        result.append(QJsonObject{{"id", QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'))},
                                  {"zone_id", "z1"},
                                  {"zone_name", "example.com"},
                                  {"type", i < waitingMade ? "A" : "TXT"},
                                  {"name", i < waitingMade ? waitingName(i) : QStringLiteral("txt%1.example.com").arg(i)},
                                  {"content", i < waitingMade ? waitingAddress(i) : content},
                                  {"ttl", 1},
                                  {"proxied", false},
                                  {"created_on", "2026-12-01T10:00:00.000000Z"},
                                  {"modified_on", "2026-12-01T10:00:00.000000Z"}});
    const int pageSize = perPage > 0 ? perPage : records;
    const QJsonObject info{{"page", page}, {"per_page", pageSize}, {"count", end - first}, {"total_count", records},
                           {"total_pages", (records + pageSize - 1) / pageSize}};
    return compact({{"success", true}, {"errors", QJsonArray()}, {"messages", QJsonArray()}, {"result", result},
                    {"result_info", info}});
}

// The longest gap between two ticks of a 1 ms timer, from start() to stop().
class LoopWatch
{
public:
    LoopWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stop()
    {
        tick();
        m_timer.stop();
        return double(m_longest) / 1e6;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Runs the loop for `ms` more, so that what was set is laid out and drawn within the span watched.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the loop while `busy` holds, two minutes at most.
void waitWhile(const std::function<bool()> &busy)
{
    QElapsedTimer waited;
    waited.start();
    while (busy() && waited.elapsed() < 120'000)
        spin(5);
}

template <typename T>
bool finish(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    auto drive = [](QCoro::Task<T> t, bool &flag, QEventLoop &l) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (...) {
        }
        flag = true;
        l.quit();
    };
    auto running = drive(std::move(task), done, loop);
    if (!done)
        loop.exec();
    return done;
}

// ---- Hostile answers --------------------------------------------------------------------------------------

constexpr qsizetype longChars = 1'000'000;

// The answer as a hostile server writes it: the mark in its texts as the escape of a lone surrogate.
QByteArray withLoneSurrogates(QByteArray json)
{
    static const QByteArray mark = QString(QChar(FakeCloudflareServer::loneSurrogateMark)).toUtf8();
    return json.replace(mark, "\\ud800");
}

QByteArray envelope(const QJsonValue &result, const QJsonObject &info)
{
    QJsonObject body{{"success", true}, {"errors", QJsonArray()}, {"messages", QJsonArray()}, {"result", result}};
    if (!info.isEmpty())
        body.insert("result_info", info);
    return withLoneSurrogates(compact(body));
}

QString tagOf(int i)
{
    return QStringLiteral("item%1-").arg(i, 4, 10, QLatin1Char('0'));
}

// A shown text of 1,000,000 characters for the first `longOnes` items, of 5,000 after.
QString shown(int i, int longOnes)
{
    return Hostile::shownText(tagOf(i), i < longOnes ? longChars : 5'000, 3'000);
}

// 60 items, more than the page of 50 asked for. The first 4 have names of 1,000,000 characters (past every limit:
// a decoder that keeps to limits leaves them out), the others names at their limit; the first 16 a status of
// 1,000,000 characters. A record's comment and a key's metadata are sent back, so each is long only where the
// name is, and at its limit (500 characters, 1,024 bytes) elsewhere. At most about 24 MB, within the client's
// answer bound.
constexpr int hostileItems = 60;
constexpr int longNames = 4;
constexpr int longTexts = 16;
constexpr int recordCommentLimit = 500;

QString nameOf(int i, int limit, bool bytes = false)
{
    return i < longNames ? Hostile::shownText(tagOf(i), longChars, 3'000) : Hostile::name(tagOf(i), limit, bytes, true);
}

QByteArray hostileZones()
{
    QJsonArray zones;
    for (int i = 0; i < hostileItems; ++i)
        zones.append(QJsonObject{{"id", QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'))},
                                 {"name", nameOf(i, HostileLimits::dnsName)},
                                 {"status", shown(i, longTexts)}});
    return envelope(zones, {{"page", 1}, {"per_page", 50}, {"count", hostileItems}, {"total_count", hostileItems},
                            {"total_pages", 1}});
}

QByteArray hostileRecords()
{
    QJsonArray records;
    for (int i = 0; i < hostileItems; ++i)
        records.append(QJsonObject{{"id", QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'))},
                                   {"zone_id", "z1"},
                                   {"zone_name", "example.com"},
                                   {"type", "TXT"},
                                   {"name", nameOf(i, HostileLimits::dnsName)},
                                   {"content", Hostile::name(tagOf(i), HostileLimits::recordContent, false, true)},
                                   // A comment is sent back with the record, so it is kept whole up to its limit:
                                   // past it the record is left out, as the long names are.
                                   {"comment", i < longNames ? shown(i, longNames)
                                                             : Hostile::name(tagOf(i), recordCommentLimit, false, true)},
                                   {"ttl", 1},
                                   {"proxied", false},
                                   {"created_on", "2026-12-01T10:00:00.000000Z"},
                                   {"modified_on", "2026-12-01T10:00:00.000000Z"}});
    return envelope(records, {{"page", 1}, {"per_page", 5000}, {"count", hostileItems}, {"total_count", hostileItems},
                              {"total_pages", 1}});
}

// A key's metadata is sent back with every write of the key, so it is kept whole up to the API's 1,024 bytes and
// a key past that is left out, as a long name is. So the note is long only where the name is, and elsewhere as
// long as the metadata's limit allows, measured as the client measures the metadata it reads.
QJsonObject keyMetadata(int i)
{
    if (i < longNames)
        return {{"note", shown(i, longNames)}};
    for (int bytes = int(FieldLimits::kvMetadata.bytes);; --bytes) {
        const QJsonObject metadata{{"note", Hostile::name(tagOf(i), bytes, true, true)}};
        const QJsonValue read = QJsonDocument::fromJson(withLoneSurrogates(compact(metadata))).object();
        if (FieldLimits::withinLimit(read, FieldLimits::kvMetadata))
            return metadata;
    }
}

QByteArray hostileKeys()
{
    QJsonArray keys;
    for (int i = 0; i < hostileItems; ++i)
        keys.append(QJsonObject{{"name", nameOf(i, HostileLimits::kvKeyBytes, true)}, {"metadata", keyMetadata(i)}});
    return envelope(keys, {{"count", hostileItems}, {"cursor", ""}});
}

// About 10 MB of analytics: a day of groups, many times over.
QByteArray largeAnalytics()
{
    QJsonArray groups;
    for (int i = 0; i < 100'000; ++i)
        groups.append(QJsonObject{{"count", 1},
                                  {"sum", QJsonObject{{"visits", 1}, {"edgeResponseBytes", 1024}}},
                                  {"dimensions", QJsonObject{{"datetime", "2026-12-01T10:00:00Z"}}}});
    const QJsonObject viewer{{"zones", QJsonArray{QJsonObject{{"httpRequestsAdaptiveGroups", groups}}}}};
    return compact({{"data", QJsonObject{{"viewer", viewer}}}, {"errors", QJsonValue()}});
}

// An ntfy stream on its own thread: `count` messages of `chars` characters, each sent as soon as the client has
// taken the one before into its socket (a blocking send), then the stream ends; later streams stay open and
// quiet. The port, or 0.
quint16 ntfyFlood(int count, int chars, std::atomic<int> &sent)
{
    unsigned short port = 0;
    const int listener = bench::loopbackListener(8, port);
    if (listener < 0)
        return 0;
    std::thread([listener, count, chars, &sent] {
        const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: application/x-ndjson; charset=utf-8\r\n"
                                   "Transfer-Encoding: chunked\r\n\r\n";
        const auto chunk = [](const std::string &line) {
            char size[16];
            std::snprintf(size, sizeof size, "%zx\r\n", line.size() + 1);
            return size + line + "\n\r\n";
        };
        const std::string message(size_t(chars), 'm');
        bool flooded = false;
        for (;;) {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0)
                continue;
            bench::readRequestHead(client);
            ::send(client, header.data(), header.size(), MSG_NOSIGNAL);
            if (flooded)
                continue; // held open, quiet, until the process ends
            flooded = true;
            const std::string open = chunk(R"({"id":"o1","time":1,"event":"open","topic":"flood"})");
            ::send(client, open.data(), open.size(), MSG_NOSIGNAL);
            for (int i = 0; i < count; ++i) {
                const std::string line = chunk(R"({"id":"m)" + std::to_string(i) + R"(","time":1,"event":"message","topic":"flood","message":")"
                                               + message + "\"}");
                if (::send(client, line.data(), line.size(), MSG_NOSIGNAL) < 0)
                    break;
                sent = i + 1;
            }
            ::send(client, "0\r\n\r\n", 5, MSG_NOSIGNAL);
            ::close(client);
        }
    }).detach();
    return port;
}

// ---- Answers of hostile size for whole screens --------------------------------------------------------------

std::string answerHead(qsizetype length, const char *type = "application/json", const char *encoding = nullptr)
{
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(type) + "\r\n";
    if (encoding)
        head += "Content-Encoding: " + std::string(encoding) + "\r\n";
    return head + "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
}

QJsonObject onePage(int count)
{
    return {{"page", 1}, {"per_page", 50}, {"count", count}, {"total_count", count}, {"total_pages", 1}};
}

// A zone whose detail names `count` name servers, and as many original ones.
QByteArray zoneWithNameServers(int count)
{
    QJsonArray servers;
    for (int i = 0; i < count; ++i)
        servers.append(QStringLiteral("ns%1.example-dns.com").arg(i));
    return envelope(QJsonObject{{"id", QStringLiteral("%1").arg(1, 32, 16, QLatin1Char('0'))},
                                {"name", "example.com"},
                                {"status", "active"},
                                {"name_servers", servers},
                                {"original_name_servers", servers}},
                    {});
}

// A tunnel listing of one tunnel with `count` connectors.
QByteArray tunnelWithConnectors(int count)
{
    QJsonArray connections;
    for (int i = 0; i < count; ++i)
        connections.append(QJsonObject{{"id", QStringLiteral("00000000-0000-0000-0000-%1").arg(i, 12, 10, QLatin1Char('0'))},
                                       {"colo_name", QStringLiteral("fra%1").arg(i % 20)},
                                       {"is_pending_reconnect", false},
                                       {"opened_at", "2026-12-01T10:00:00.000000Z"},
                                       {"origin_ip", "198.51.100.7"}});
    const QJsonObject tunnel{{"id", "00000000-0000-0000-0000-000000000001"},
                             {"name", "bench-tunnel"},
                             {"status", "healthy"},
                             {"tun_type", "cfd_tunnel"},
                             {"created_at", "2026-12-01T10:00:00.000000Z"},
                             {"connections", connections}};
    return envelope(QJsonArray{tunnel}, onePage(1));
}

// `mebibytes` MiB of text: lines of 99 characters.
QByteArray textValue(int mebibytes)
{
    const QByteArray line = QByteArray(99, 'k') + '\n';
    QByteArray value;
    value.reserve(qsizetype(mebibytes) * 1024 * 1024);
    while (value.size() + line.size() <= qsizetype(mebibytes) * 1024 * 1024)
        value += line;
    return value;
}

// The pointer passes down over every row on show, as a user's hand does.
void hover(QListView &view)
{
    QWidget *viewport = view.viewport();
    for (int y = 2; y < viewport->height(); y += 32) {
        QTest::mouseMove(viewport, QPoint(viewport->width() / 2, y));
        spin(2);
    }
}

double megabytes(qint64 kb)
{
    return double(kb) / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Each round type reports its worst round, which means something from one round on.
    const int rounds = bench::rounds(argc, argv, 5, 1);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    QWidget window;
    window.resize(900, 700);
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(&window);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
    layout->addStretch();
    window.show();
    DNSRecordsModel model;
    spin(200);

    struct Case
    {
        const char *what;
        int status;
        QByteArray body;
        bool isListing;
    };
    const Case cases[] = {
        {"an error of one 1,000,000-character message", 400, oneLongError(), false},
        {"an error of 10,000 messages", 400, manyErrors(), false},
        {"a 6 MB listing (3,000 records)", 200, listing(3'000, 2'000), true},
        {"a 29 MiB plain listing of 13,000 records (its page of 5,000 kept)", 200, listing(13'000, 2'200), true},
    };
    const CloudflareAPIClient client(QStringLiteral("bench-token"));
    LoopWatch watch;
    bool allWithin = true;
    for (const Case &c : cases) {
        const quint16 port = serveInThread(c.status, c.body);
        if (port == 0) {
            std::fprintf(stderr, "window_hold: the local server did not start\n");
            return 1;
        }
        CloudflareAPIClient::setBaseURL(QUrl(QStringLiteral("http://127.0.0.1:%1/client/v4").arg(port)));
        std::vector<double> held, idle;
        qsizetype shownChars = 0;
        double shorteningMs = 0;
        for (int round = 0; round < rounds; ++round) {
            label->clear();
            model.setRecords({});
            spin(50);
            bench::Stopwatch span;
            watch.start();
            if (c.isListing) {
                auto read = [&]() -> QCoro::Task<> {
                    const ZoneRecordsRead records = co_await readZoneRecords(client, QStringLiteral("z1"));
                    if (records.records) {
                        const bench::Stopwatch shortening;
                        model.setRecords(*records.records);
                        for (int row = 0; row < std::min(40, model.rowCount()); ++row) {
                            model.itemAt(row).rowContent();
                            model.itemAt(row).cardContent();
                        }
                        shorteningMs = std::max(shorteningMs, shortening.elapsedMs());
                        label->setText(QStringLiteral("%1 records").arg(records.records->size()));
                    } else {
                        label->setText(errorMessageWithStatus(records.failure));
                    }
                };
                finish(read());
            } else {
                auto read = [&]() -> QCoro::Task<> {
                    try {
                        co_await client.listZones(std::nullopt, 1, 20, std::nullopt);
                        label->setText(QStringLiteral("read"));
                    } catch (...) {
                        label->setText(errorMessageWithStatus(std::current_exception()));
                    }
                };
                finish(read());
            }
            shownChars = label->text().size();
            spin(100); // laid out and drawn
            held.push_back(watch.stop());
            const int spanMs = int(span.elapsedMs());
            watch.start();
            spin(spanMs);
            idle.push_back(watch.stop());
        }
        const double worst = *std::max_element(held.begin(), held.end());
        const double worstIdle = *std::max_element(idle.begin(), idle.end());
        allWithin = allWithin && worst <= 100;
        std::printf("%s (%lld bytes): longest stand-still %.1f ms (median %.1f), idle %.1f ms (median %.1f); "
                    "%lld characters shown (listing: set in the model and a screen's rows shortened in at most %.1f ms of it); %d rounds%s\n",
                    c.what, qint64(c.body.size()), worst, bench::median(held), worstIdle, bench::median(idle),
                    qint64(shownChars), shorteningMs, rounds, worst > 100 ? " (target <= 100 ms, ABOVE TARGET)" : " (target <= 100 ms)");
    }

    // ---- Rows with hostile names and statuses, painted and hovered --------------------------------------------
    window.hide();
    QWidget listWindow;
    listWindow.resize(900, 700);
    auto *listLayout = new QVBoxLayout(&listWindow);
    auto *view = new QListView(&listWindow);
    view->setMouseTracking(true);
    view->viewport()->setAttribute(Qt::WA_Hover);
    view->setUniformItemSizes(false);
    listLayout->addWidget(view);
    listWindow.show();
    spin(200);

    ZonesListModel zonesModel;
    ZoneRowDelegate zoneRow;
    DNSRecordsModel recordsModel;
    DNSRowView recordRow;
    KVKeysListModel keysModel;
    KVKeyRow keyRow;

    // Each round clears what the last one showed, then `run` reads and shows; the loop is watched until what it
    // showed is laid out and drawn, and then idle for as long.
    const auto heldRound = [&](const char *what, qint64 bytes, const std::function<void()> &clear,
                               const std::function<void()> &run, const std::function<QString()> &shownText) {
        std::vector<double> held, idle;
        for (int round = 0; round < rounds; ++round) {
            clear();
            spin(50);
            bench::Stopwatch span;
            watch.start();
            run();
            held.push_back(watch.stop());
            const int spanMs = int(span.elapsedMs());
            watch.start();
            spin(spanMs);
            idle.push_back(watch.stop());
        }
        const double worst = *std::max_element(held.begin(), held.end());
        const double worstIdle = *std::max_element(idle.begin(), idle.end());
        allWithin = allWithin && worst <= 100;
        std::printf("%s (%lld bytes): longest stand-still %.1f ms (median %.1f), idle %.1f ms (median %.1f); %s; "
                    "%d rounds%s\n",
                    what, bytes, worst, bench::median(held), worstIdle, bench::median(idle),
                    qPrintable(shownText()), rounds, worst > 100 ? " (target <= 100 ms, ABOVE TARGET)" : " (target <= 100 ms)");
    };
    // Each round reads an answer through the client and shows it, then the rows are drawn and hovered.
    const auto rowsRound = [&](const char *what, qint64 bytes, QAbstractItemModel *model, QAbstractItemDelegate *delegate,
                               const std::function<void()> &clear, const std::function<QCoro::Task<>()> &load) {
        view->setModel(model);
        view->setItemDelegate(delegate);
        heldRound(
            what, bytes, clear,
            [&] {
                finish(load());
                spin(100); // laid out and drawn
                hover(*view);
            },
            [&] { return QStringLiteral("%1 rows shown").arg(model->rowCount()); });
    };
    const auto serve = [](const QByteArray &body) {
        const quint16 port = serveInThread(200, body);
        CloudflareAPIClient::setBaseURL(QUrl(QStringLiteral("http://127.0.0.1:%1/client/v4").arg(port)));
        return port != 0;
    };

    {
        const QByteArray body = hostileZones();
        if (!serve(body))
            return 1;
        rowsRound("Sites, 60 zones with names and statuses of 1,000,000 characters, painted and hovered", body.size(),
                  &zonesModel, &zoneRow, [&] { zonesModel.setZones({}); }, [&]() -> QCoro::Task<> {
                      try {
                          const ZonesResponse zones = co_await client.listZones(std::nullopt, 1, 50, std::nullopt);
                          zonesModel.setZones(zones.result);
                      } catch (...) {
                      }
                  });
    }
    {
        const QByteArray body = hostileRecords();
        if (!serve(body))
            return 1;
        rowsRound("The DNS tab, 60 records with names and comments at their limits or of 1,000,000 characters (4, left out), painted and hovered", body.size(),
                  &recordsModel, &recordRow, [&] { recordsModel.setRecords({}); }, [&]() -> QCoro::Task<> {
                      const ZoneRecordsRead records = co_await readZoneRecords(client, QStringLiteral("z1"));
                      if (records.records)
                          recordsModel.setRecords(*records.records);
                  });
    }
    {
        const QByteArray body = hostileKeys();
        if (!serve(body))
            return 1;
        rowsRound("KV keys, 60 keys with names and metadata at their limits or of 1,000,000 characters (4, left out), painted and hovered", body.size(), &keysModel,
                  &keyRow, [&] { keysModel.setKeys({}); }, [&]() -> QCoro::Task<> {
                      try {
                          const KVKeysPage page = co_await client.listKVKeys(QStringLiteral("a1"), QStringLiteral("n1"),
                                                                             std::nullopt, std::nullopt, 1000);
                          keysModel.setKeys(page.keys);
                      } catch (...) {
                      }
                  });
    }

    // ---- History: 60 waiting changes judged by every read of their zone --------------------------------------
    // Half of the adds are made (their records lead the listing) and are confirmed by the read. The listing lacks
    // the other half, but a read this soon after a change only confirms (the server may still be making it), so
    // those still wait. The zone comes in the client's pages of 5,000: a page holding more than was asked for is
    // cut, and a cut read judges nothing.
    {
        QTemporaryDir home;
        Defaults::shared().useFile(home.filePath(QStringLiteral("Larkspan.conf")));
        DNSHistoryService::shared().reload();
        constexpr int waiting = 60;
        constexpr int made = 30;
        constexpr int zoneRecords = 13'000;
        constexpr int perPage = CloudflareAPIClient::dnsRecordsPerPage;
        std::vector<bench::Route> pages;
        qint64 bytes = 0;
        for (int page = 1; (page - 1) * perPage < zoneRecords; ++page) {
            const QByteArray body = listing(zoneRecords, 2'200, made, perPage, page);
            bytes += body.size();
            pages.push_back({"page=" + std::to_string(page) + "&", answerHead(body.size()), body});
        }
        const quint16 port = bench::serveRoutesInThread(std::move(pages));
        if (port == 0)
            return 1;
        CloudflareAPIClient::setBaseURL(QUrl(QStringLiteral("http://127.0.0.1:%1/client/v4").arg(port)));
        const auto waitSixty = [] {
            DNSHistoryService::shared().clearHistory();
            for (int i = 0; i < waiting; ++i) {
                auto entry = DNSHistoryEntry::make(QStringLiteral("example.com"), QStringLiteral("z1"), DNSHistoryAction::added,
                                                   QStringLiteral("A"), waitingName(i));
                entry.newValue = waitingAddress(i);
                entry.unconfirmed = true;
                entry.sent = QJsonObject{{"type", "A"}, {"name", entry.recordName}, {"content", *entry.newValue},
                                         {"ttl", 1}, {"proxied", false}};
                entry.before = QStringList();
                DNSHistoryService::shared().record(entry);
            }
        };
        int stillWaiting = 0, confirmed = 0;
        rowsRound("60 waiting History entries settled against a 29 MiB listing of 13,000 records, read in pages of 5,000", bytes, &recordsModel,
                  &recordRow, [&] { recordsModel.setRecords({}); waitSixty(); }, [&]() -> QCoro::Task<> {
                      const ZoneRecordsRead records = co_await readZoneRecords(client, QStringLiteral("z1"));
                      if (records.records)
                          recordsModel.setRecords(*records.records);
                      stillWaiting = int(DNSHistoryService::shared().unconfirmedEntries(QStringLiteral("z1")).size());
                      confirmed = int(std::count_if(DNSHistoryService::shared().entries().cbegin(),
                                                    DNSHistoryService::shared().entries().cend(),
                                                    [](const DNSHistoryEntry &e) { return !e.unconfirmed && e.recordId; }));
                  });
        std::printf("  (after the last read: %d of %d entries confirmed, expected %d; %d still waiting, expected %d: "
                    "their records are not listed, and a read this soon after a change removes none)\n",
                    confirmed, waiting, made, stillWaiting, waiting - made);
        DNSHistoryService::shared().clearHistory();
    }

    // ---- The hostile account's Sites, as the fake API serves it ----------------------------------------------
#ifdef LARKSPAN_FAKE_API_PATH
    {
        QProcess fakeApi;
        fakeApi.setProgram(QStringLiteral(LARKSPAN_FAKE_API_PATH));
        fakeApi.setArguments({QStringLiteral("--seed"), QStringLiteral("hostile"), QStringLiteral("--port"), QStringLiteral("0"),
                              QStringLiteral("--quiet"), QStringLiteral("--no-rate-limit")});
        fakeApi.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        fakeApi.start();
        QByteArray base;
        QElapsedTimer started;
        started.start();
        while (!base.contains('\n') && started.elapsed() < 120'000 && fakeApi.state() != QProcess::NotRunning)
            if (fakeApi.waitForReadyRead(1000))
                base += fakeApi.readAllStandardOutput();
        if (!base.contains('\n')) {
            std::fprintf(stderr, "window_hold: larkspan-fake-api --seed hostile did not start\n");
            return 1;
        }
        CloudflareAPIClient::setBaseURL(QUrl(QString::fromUtf8(base.left(base.indexOf('\n')).trimmed())));
        rowsRound("The hostile account's Sites (larkspan-fake-api --seed hostile, a page of 50)", 0, &zonesModel, &zoneRow,
                  [&] { zonesModel.setZones({}); }, [&]() -> QCoro::Task<> {
                      try {
                          const ZonesResponse zones = co_await client.listZones(std::nullopt, 1, 50, std::nullopt);
                          zonesModel.setZones(zones.result);
                      } catch (...) {
                      }
                  });
        fakeApi.terminate();
        fakeApi.waitForFinished(10'000);
    }
#else
    std::printf("The hostile account's Sites: skipped (built without the fake API)\n");
#endif
    listWindow.hide();

    // ---- Screens opened on answers of hostile size -------------------------------------------------------------
    {
        QWidget screenWindow;
        screenWindow.resize(900, 700);
        auto *screenLayout = new QVBoxLayout(&screenWindow);
        screenWindow.show();
        spin(200);
        QPointer<QWidget> screen;
        const auto place = [&](QWidget *opened) {
            delete screen;
            screen = opened;
            if (opened)
                screenLayout->addWidget(opened);
        };
        const auto widgetsShown = [&] {
            return QStringLiteral("%1 widgets on the screen").arg(screen ? screen->findChildren<QWidget *>().size() + 1 : 0);
        };
        const auto serveRoutes = [](std::vector<bench::Route> routes) {
            const quint16 port = bench::serveRoutesInThread(std::move(routes));
            CloudflareAPIClient::setBaseURL(QUrl(QStringLiteral("http://127.0.0.1:%1/client/v4").arg(port)));
            return port != 0;
        };

        // The zone screen's Overview, read as the zone screen reads it.
        {
            const QByteArray body = zoneWithNameServers(100'000);
            if (!serveRoutes({{"", answerHead(body.size()), body}}))
                return 1;
            qsizetype read = 0;
            heldRound(
                "A zone's Overview with 100,000 name servers", body.size(), [&] { place(nullptr); },
                [&] {
                    finish([&]() -> QCoro::Task<> {
                        try {
                            const ZoneDetail detail = co_await client.getZoneDetails(QStringLiteral("z1"));
                            read = detail.nameServers ? detail.nameServers->size() : 0;
                            place(new OverviewView(detail, std::nullopt, std::nullopt, AnalyticsTimeRange::last24h, {}));
                        } catch (...) {
                        }
                    }());
                    spin(100); // laid out and drawn
                },
                [&] { return QStringLiteral("%1 name servers read, %2").arg(read).arg(widgetsShown()); });
        }
        // A tunnel's screen, opened on the tunnel as the tunnel list read it.
        {
            const QByteArray body = tunnelWithConnectors(100'000);
            const QByteArray noConfig = envelope(QJsonObject{{"config", QJsonObject{{"ingress", QJsonArray()}}}}, {});
            if (!serveRoutes({{"/configurations", answerHead(noConfig.size()), noConfig}, {"", answerHead(body.size()), body}}))
                return 1;
            auto tunnels = std::make_shared<TunnelsViewModel>();
            qsizetype read = 0;
            heldRound(
                "A tunnel's screen with 100,000 connectors", body.size(), [&] { place(nullptr); },
                [&] {
                    finish([&]() -> QCoro::Task<> {
                        try {
                            const auto listed = co_await client.listTunnels(QStringLiteral("a1"), false);
                            if (listed.isEmpty())
                                co_return;
                            read = listed.first().connections ? listed.first().connections->size() : 0;
                            place(new TunnelConfigView(tunnels, listed.first()));
                        } catch (...) {
                        }
                    }());
                    spin(100); // laid out and drawn
                },
                [&] { return QStringLiteral("%1 connectors read, %2").arg(read).arg(widgetsShown()); });
        }
        // A KV value of 25 MiB opened in the editor: the namespace's keys listed first, then the sheet reads it.
        {
            const QByteArray value = textValue(25);
            const QByteArray namespaces = envelope(QJsonArray{QJsonObject{{"id", "n1"}, {"title", "bench"}}}, onePage(1));
            const QByteArray keys = envelope(QJsonArray{QJsonObject{{"name", "big"}}}, {{"count", 1}, {"cursor", ""}});
            if (!serveRoutes({{"/values/", answerHead(value.size(), "application/octet-stream"), value},
                              {"/keys", answerHead(keys.size()), keys},
                              {"/namespaces", answerHead(namespaces.size()), namespaces}}))
                return 1;
            auto kv = std::make_shared<KVViewModel>();
            kv->loadNamespaces(QStringLiteral("bench-token"), QStringLiteral("a1"));
            waitWhile([&] { return kv->isLoadingNamespaces(); });
            if (kv->namespaces().isEmpty()) {
                std::fprintf(stderr, "window_hold: the KV namespaces were not read\n");
                return 1;
            }
            kv->selectNamespace(kv->namespaces().first());
            waitWhile([&] { return kv->isLoadingKeys(); });
            std::unique_ptr<KeyValueEditorSheet> sheet;
            heldRound(
                "A KV value of 25 MiB opened in the editor", value.size(), [&] { sheet.reset(); },
                [&] {
                    sheet = std::make_unique<KeyValueEditorSheet>(kv, KVKey{QStringLiteral("big"), std::nullopt, std::nullopt},
                                                                  [] {});
                    sheet->show();
                    waitWhile([&] { return sheet->isLoadingValue(); });
                    spin(100); // laid out and drawn
                },
                [&] {
                    return sheet && !sheet->isLoadingValue()
                               ? QStringLiteral("%1 characters in the editor").arg(sheet->valueEditor()->document()->characterCount())
                               : QStringLiteral("the value was not read");
                });
            sheet.reset();
        }
        // Answers the client must inflate: 30 KB of gzip that inflate to 32 MiB, as a zone's listing.
        {
            const QByteArray bomb = Gzip::bomb(32);
            if (!serveRoutes({{"", answerHead(bomb.size(), "application/json", "gzip"), bomb}}))
                return 1;
            QString told;
            heldRound(
                "30 KB of gzip inflating to 32 MiB, read as a zone's listing", bomb.size(), [&] { place(nullptr); },
                [&] {
                    finish([&]() -> QCoro::Task<> {
                        const ZoneRecordsRead records = co_await readZoneRecords(client, QStringLiteral("z1"));
                        told = records.records ? QStringLiteral("%1 records").arg(records.records->size())
                                               : errorMessageWithStatus(records.failure);
                        auto *shown = new QLabel(told);
                        shown->setWordWrap(true);
                        place(shown);
                    }());
                    spin(100); // laid out and drawn
                },
                [&] { return QStringLiteral("told \"%1\"").arg(told.left(200)); });
        }
        place(nullptr);
    }

    // ---- Memory after large analytics answers ---------------------------------------------------------------
    {
        const QByteArray body = largeAnalytics();
        if (!serve(body))
            return 1;
        const QDateTime until = QDateTime::currentDateTimeUtc();
        const auto readOnce = [&]() -> QCoro::Task<> {
            try {
                co_await client.getZoneAnalyticsGraphQL(QStringLiteral("z1"), until.addSecs(-86'400), until);
            } catch (...) {
            }
        };
        const qint64 before = ResidentMemory::statusKb("VmRSS:");
        finish(readOnce());
        spin(200);
        const qint64 afterFirst = ResidentMemory::statusKb("VmRSS:");
        for (int i = 1; i < 20; ++i)
            finish(readOnce());
        spin(200);
        const qint64 afterTwenty = ResidentMemory::statusKb("VmRSS:");
        std::printf("A %lld-byte analytics answer read twenty times: resident memory %.0f MB before, %.0f MB after the "
                    "first read, %.0f MB after the twentieth (%+.0f MB from the first; target within 10 MB)\n",
                    qint64(body.size()), megabytes(before), megabytes(afterFirst), megabytes(afterTwenty),
                    megabytes(afterTwenty - afterFirst));
    }

    // ---- An ntfy flood ---------------------------------------------------------------------------------------
    {
        constexpr int floodCount = 20'000;
        constexpr int floodChars = 60'000;
        std::atomic<int> sent{0};
        const quint16 port = ntfyFlood(floodCount, floodChars, sent);
        if (port == 0)
            return 1;
        int handled = 0;
        auto ntfy = NtfyClient::create(QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("flood"));
        ntfy->onMessage = [&handled](const QString &) { ++handled; };
        spin(100);
        const qint64 before = ResidentMemory::statusKb("VmRSS:");
        ResidentMemory::resetPeak();
        bench::Stopwatch span;
        watch.start();
        ntfy->start();
        qint64 highest = before;
        // Until the flood is sent and handled, or a minute.
        QElapsedTimer flooding;
        flooding.start();
        int lastHandled = -1;
        while (flooding.elapsed() < 60'000) {
            spin(100);
            highest = std::max(highest, ResidentMemory::statusKb("VmRSS:"));
            if (sent == floodCount && handled == lastHandled)
                break;
            lastHandled = handled;
        }
        const double held = watch.stop();
        const qint64 peak = std::max(highest, ResidentMemory::statusKb("VmHWM:"));
        ntfy->stop();
        spin(200);
        const qint64 after = ResidentMemory::statusKb("VmRSS:");
        const int spanMs = int(span.elapsedMs());
        watch.start();
        spin(std::min(spanMs, 10'000));
        const double idle = watch.stop();
        allWithin = allWithin && held <= 100;
        std::printf("An ntfy flood of %d messages of %d characters (%d sent in %.1f s, %d handled): longest stand-still "
                    "%.1f ms, idle %.1f ms; resident memory %.0f MB before, %.0f MB at its peak, %.0f MB after%s\n",
                    floodCount, floodChars, int(sent), spanMs / 1000.0, handled, held, idle, megabytes(before),
                    megabytes(peak), megabytes(after), held > 100 ? " (target <= 100 ms, ABOVE TARGET)" : " (target <= 100 ms)");
    }
    return allWithin ? 0 : 2;
}
