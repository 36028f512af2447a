// How long the window's event loop stands still while a large answer is read through the client and shown:
// an error of one 1,000,000-character message (with a right-to-left override and line breaks), an error of
// 10,000 messages, and zone listings of 6 MB and 29 MiB (TXT records of 2,000 and 2,200 characters). An error's
// text goes into a word-wrapped label of a shown window; a listing is handed to History as every read of a zone
// is, then set in the DNS tab's list model, which shortens the contents of the rows a screen paints (40 here).
// Beside each: the longest stand-still of the same loop idle for as long, in the same run (target: within
// 100 ms each, in a Release build).
// The loop is watched by a 1 ms timer; a stand-still is the longest gap between two of its ticks. The server is a
// thread of this program that answers every request with its case's answer.

#include "BenchSupport.h"

#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "services/ZoneRecordsRead.h"
#include "views/zone/DNSRecordsModel.h"
#include "models/HiddenCharacters.h"

#include <QApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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

QByteArray listing(int records, int contentChars)
{
    QJsonArray result;
    const QString content = QString(contentChars, QLatin1Char('v'));
    for (int i = 0; i < records; ++i)
        result.append(QJsonObject{{"id", QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'))},
                                  {"zone_id", "z1"},
                                  {"zone_name", "example.com"},
                                  {"type", "TXT"},
                                  {"name", QStringLiteral("txt%1.example.com").arg(i)},
                                  {"content", content},
                                  {"ttl", 1},
                                  {"proxied", false},
                                  {"created_on", "2026-12-01T10:00:00.000000Z"},
                                  {"modified_on", "2026-12-01T10:00:00.000000Z"}});
    const QJsonObject info{{"page", 1}, {"per_page", records}, {"count", records}, {"total_count", records},
                           {"total_pages", 1}};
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

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = bench::rounds(argc, argv, 5);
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
        {"a 29 MiB listing (13,000 records)", 200, listing(13'000, 2'200), true},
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
    return allWithin ? 0 : 2;
}
