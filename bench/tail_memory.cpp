// The live log over a long tail: a Worker's detail screen (its log box shown) tails a local socket that sends
// 100,000 events, then 100,000 messages that are not events. Prints the lines held, the blocks in the box
// and the process's resident memory at the start, once the box first held its 500 lines (the baseline) and
// after each quarter of each part, with the ratio to the baseline. Target: flat, each part's second half adds at
// most 2 MB (a leak grows with every quarter; an allocator settling, in the first ones only).
// Then floods, the box shown throughout: events at 10,000 a second and as fast as the socket takes them, each
// for "--flood-seconds N" (default 10), and events just under the message bound (1 MiB) as fast as the socket
// takes them, with a click posted to the screen every 50 ms: prints the longest time a click waited to be
// handled (target 200 ms or less in a Release build) and the peak memory; and 2,000,000 pings whose answers
// the server never reads, over ws, and 8,000,000 over wss (the suite's TLS front before the same server), then
// 20,000,000 over wss through a CONNECT proxy (the suite's, as a user sets it with https_proxy), in bursts and
// at a steady pace: the peak memory until the tail ended, and why it ended.
// Under AddressSanitizer run it with ASAN_OPTIONS=quarantine_size_mb=0, so freed memory is given back.
// "--messages N" sets the messages of each part.

#include "BenchSupport.h"

#include "services/WorkerTailConnection.h"
#include "support/ConnectProxy.h"
#include "support/FakeTailServer.h"
#include "support/ResidentMemory.h"
#include "support/TlsFrontend.h"
#include "support/TrustForTesting.h"
#include "workers/FloodingTailServer.h"
#include "viewmodels/WorkersViewModel.h"
#include "views/workers/WorkerScriptDetailView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSslCertificate>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr double targetMB = 2.0;

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QLatin1String("--messages"));
    const int messages = at > 0 ? std::max(1000, args.value(at + 1).toInt()) : 100000;

    FakeTailServer server;
    if (!server.listen()) {
        std::fprintf(stderr, "tail_memory: the local tail socket did not start\n");
        return 1;
    }
    auto model = std::make_shared<WorkersViewModel>();
    WorkerScriptDetailView detail(model, WorkerScript{QStringLiteral("bench-worker"), {}, {}, {}, {}});
    detail.resize(900, 800);
    detail.show();
    WorkerTailConnection *tail = model->tailConnection();
    const auto residentMB = [] { return double(ResidentMemory::statusKb("VmRSS:")) / 1024; };
    qint64 received = 0;
    QObject::connect(tail, &WorkerTailConnection::linesAppended, tail, [&](qsizetype, qsizetype) { received = tail->messagesTaken(); });
    const double start = residentMB();
    std::printf("%-28s resident %.1f MB\n", "start (box empty)", start);
    tail->connect(server.url(), QStringLiteral("bench-token"));
    while (server.openSessionCount() == 0 && !tail->connectionError())
        app.processEvents(QEventLoop::WaitForMoreEvents);
    if (tail->connectionError()) {
        std::fprintf(stderr, "tail_memory: %s\n", qPrintable(*tail->connectionError()));
        return 1;
    }

    // Sends in batches and waits until each batch has been shown, so the socket's buffers stay small.
    const auto send = [&](int count, const std::function<QString(int)> &message) {
        for (int i = 0; i < count;) {
            const int batch = std::min(1000, count - i);
            const qint64 goal = received + batch;
            for (int k = 0; k < batch; ++k, ++i)
                server.sendText(message(i));
            while (received < goal && !tail->connectionError())
                app.processEvents(QEventLoop::WaitForMoreEvents);
        }
        app.processEvents();
    };
    const auto event = [](int i) {
        return QStringLiteral(R"({"outcome":"ok","scriptName":"bench-worker","eventTimestamp":1700000000000,)"
                              R"("logs":[{"message":["GET /api/items/%1 answered in 12 ms"],"level":"log"}],)"
                              R"("exceptions":[]})")
            .arg(i);
    };
    const auto raw = [](int i) { return QStringLiteral("a message that is not an event, number %1").arg(i); };
    QPlainTextEdit *box = detail.logBox();
    const auto report = [&](const char *part, double baseline) {
        const double now = residentMB();
        std::printf("%-28s lines %lld, blocks %d, resident %.1f MB, %+.2f MB over the baseline (x%.3f)\n", part,
                    qlonglong(tail->logLines().size()), box->document()->blockCount(), now, now - baseline,
                    now / baseline);
        return now;
    };

    send(2 * WorkerTailConnection::maxLines, event);
    const double baseline = residentMB();
    std::printf("%-28s lines %lld, blocks %d, resident %.1f MB (baseline)\n", "box full (1,000 events)",
                qlonglong(tail->logLines().size()), box->document()->blockCount(), baseline);
    const auto part = [&](const char *name, const std::function<QString(int)> &message, double &ms) {
        bench::Stopwatch watch;
        double half = 0;
        double last = 0;
        for (int quarter = 1; quarter <= 4; ++quarter) {
            send(messages / 4, message);
            const QByteArray label = QByteArray(name) + " " + QByteArray::number(quarter) + "/4";
            last = report(label.constData(), baseline);
            if (quarter == 2)
                half = last;
        }
        ms = watch.elapsedMs();
        std::printf("%-28s %+.2f MB over its second half%s\n", name, last - half,
                    last - half > targetMB ? " (ABOVE TARGET)" : "");
        return std::pair{last, last - half};
    };
    double eventsMs = 0;
    double rawMs = 0;
    const double eventsTail = part("events", event, eventsMs).second;
    const auto [afterRaw, rawTail] = part("non-events", raw, rawMs);
    std::printf("%d events in %.0f ms, %d non-events in %.0f ms; target: each part's second half <= %.1f MB\n",
                messages, eventsMs, messages, rawMs, targetMB);
    if (tail->connectionError()) {
        std::fprintf(stderr, "tail_memory: %s\n", qPrintable(*tail->connectionError()));
        return 1;
    }
    std::printf("after both parts: x%.3f of the baseline, x%.3f of the start\n", afterRaw / baseline, afterRaw / start);

    // Floods: a click posted every 50 ms, each timed from its post to its handling.
    const int at2 = int(args.indexOf(QLatin1String("--flood-seconds")));
    const int floodMs = 1000 * (at2 > 0 ? std::max(1, args.value(at2 + 1).toInt()) : 10);
    auto *button = detail.findChild<QToolButton *>(QStringLiteral("backToWorkers"));
    bench::Stopwatch clock;
    std::vector<double> posted; // the times of clicks not yet handled, oldest first
    double longestWait = 0;
    QObject::connect(&detail, &WorkerScriptDetailView::backRequested, &detail, [&] {
        if (!posted.empty()) {
            longestWait = std::max(longestWait, clock.elapsedMs() - posted.front());
            posted.erase(posted.begin());
        }
    });
    QTimer clicker;
    clicker.setInterval(50);
    QObject::connect(&clicker, &QTimer::timeout, &detail, [&] {
        const QPointF at = QRectF(button->rect()).center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(button, new QMouseEvent(type, at, button->mapToGlobal(at), Qt::LeftButton,
                                                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                                Qt::NoModifier));
        posted.push_back(clock.elapsedMs());
    });
    const QByteArray floodEvent = event(42).toUtf8();
    double worstWait = 0;
    const auto flood = [&](const char *name, const std::function<void()> &start, const std::function<void()> &stop) {
        tail->clearLogLines();
        posted.clear();
        longestWait = 0;
        ResidentMemory::resetPeak();
        const double before = residentMB();
        const qint64 taken = tail->messagesTaken();
        start();
        clicker.start();
        const double began = clock.elapsedMs();
        while (clock.elapsedMs() - began < floodMs && !tail->connectionError())
            app.processEvents(QEventLoop::WaitForMoreEvents);
        clicker.stop();
        const double seconds = (clock.elapsedMs() - began) / 1000;
        stop();
        // A click still waiting waits at least this long.
        if (!posted.empty())
            longestWait = std::max(longestWait, clock.elapsedMs() - posted.front());
        worstWait = std::max(worstWait, longestWait);
        std::printf("%-28s %.0f events/s taken, longest click wait %.0f ms (target <= 200 ms in Release%s), "
                    "peak %+.1f MB, blocks %d%s\n",
                    name, double(tail->messagesTaken() - taken) / seconds, longestWait,
                    longestWait > 200 ? ", ABOVE TARGET" : "", double(ResidentMemory::statusKb("VmHWM:")) / 1024 - before,
                    box->document()->blockCount(),
                    tail->connectionError() ? qPrintable(QStringLiteral(", ") + *tail->connectionError()) : "");
        std::fflush(stdout);
    };
    QTimer paced;
    paced.setInterval(10);
    int pacedNext = 0;
    QObject::connect(&paced, &QTimer::timeout, &detail, [&] {
        for (int k = 0; k < 100; ++k)
            server.sendText(event(pacedNext++));
    });
    flood("10,000 events/s", [&] { paced.start(); }, [&] { paced.stop(); });
    std::unique_ptr<FloodingTailServer> fast;
    flood(
        "full speed",
        [&] {
            fast = std::make_unique<FloodingTailServer>(FloodingTailServer::textFrame(floodEvent), 1'000'000'000);
            tail->connect(fast->url(), QStringLiteral("bench-token"));
        },
        [&] { tail->disconnect(); });

    // Events just under the message bound, each a line cut to its bound.
    const QByteArray head = R"({"outcome":"ok","logs":[{"message":[")", end = R"("]}]})";
    const QByteArray nearBound =
        head + QByteArray(WorkerTailConnection::maxMessageBytes - 1024 - head.size() - end.size(), 'x') + end;
    flood(
        "events of 1 MiB",
        [&] {
            fast = std::make_unique<FloodingTailServer>(FloodingTailServer::textFrame(nearBound), 1'000'000);
            tail->connect(fast->url(), QStringLiteral("bench-token"));
        },
        [&] { tail->disconnect(); });
    std::printf("%-28s longest click wait %.0f ms over the floods (target <= 200 ms in Release%s)\n", "",
                worstWait, worstWait > 200 ? ", ABOVE TARGET" : "");

    // Pings whose answers are never read, over ws and over wss, directly and through a proxy (through the TLS
    // front or the proxy the pings go on while the answers wait in their buffers: more of them, so that they
    // outlast those).
    struct PingFlood
    {
        const char *name;
        bool overTls;
        bool throughProxy;
        FloodingTailServer::Pace pace;
        qint64 count;
    };
    const PingFlood pingFloods[] = {
        {"2,000,000 pings, ws", false, false, FloodingTailServer::Pace::bursts, 2'000'000},
        {"8,000,000 pings, wss", true, false, FloodingTailServer::Pace::bursts, 8'000'000},
        {"20,000,000 pings, wss, proxy", true, true, FloodingTailServer::Pace::bursts, 20'000'000},
        {"the same at a steady pace", true, true, FloodingTailServer::Pace::steady, 20'000'000},
    };
    const QString tailHost = QStringLiteral("tail.developers.workers.dev");
    const auto proxiedCertificate = std::make_shared<const TestCertificate>(QStringList{tailHost});
    for (const PingFlood &f : pingFloods) {
        FloodingTailServer pings(FloodingTailServer::ping(), f.count, FloodingTailServer::Reading::readsNothing, f.pace);
        QUrl url = pings.url();
        std::unique_ptr<TlsFrontend> front;
        if (f.overTls) {
            front = std::make_unique<TlsFrontend>(pings.port(), f.throughProxy ? proxiedCertificate : TestCertificate::shared());
            if (!front->start()) {
                std::fprintf(stderr, "tail_memory: %s\n", qPrintable(front->error()));
                return 1;
            }
            qputenv("LARKSPAN_API_BASE_URL", front->apiBaseURL().toString().toUtf8());
            qputenv("LARKSPAN_API_CA_FILE", front->caFile().toUtf8());
            url.setScheme(QStringLiteral("wss"));
            url.setPort(front->port());
        }
        std::unique_ptr<ConnectProxy> proxy;
        if (f.throughProxy) {
            // Qt never proxies a loopback host: the tail has its real name, which the proxy relays to the front.
            proxy = std::make_unique<ConnectProxy>();
            if (!proxy->listen()) {
                std::fprintf(stderr, "tail_memory: the proxy does not listen\n");
                return 1;
            }
            proxy->relay(tailHost.toUtf8() + ":443", quint16(url.port()));
            qputenv("https_proxy", proxy->url());
            TrustForTesting::set(QSslCertificate::fromPath(proxiedCertificate->caFile()));
            url.setHost(tailHost);
            url.setPort(-1);
        }
        ResidentMemory::resetPeak();
        const double beforePings = residentMB();
        tail->connect(url, QStringLiteral("bench-token"));
        bench::Stopwatch pingWatch;
        while (!tail->connectionError() && !pings.allSent() && pingWatch.elapsedMs() < 120000)
            app.processEvents(QEventLoop::WaitForMoreEvents);
        std::printf("%-28s %lld pings sent, peak %+.1f MB over %.1f MB, %s\n", f.name, qlonglong(pings.sent() / 2),
                    double(ResidentMemory::statusKb("VmHWM:")) / 1024 - beforePings, beforePings,
                    tail->connectionError() ? qPrintable(*tail->connectionError()) : "the tail did not end");
        std::fflush(stdout);
        tail->disconnect();
        qunsetenv("https_proxy");
        TrustForTesting::set({});
    }
    return eventsTail > targetMB || rawTail > targetMB ? 2 : 0;
}
