// The live log holds a bounded amount whatever the tail sends: a message above the bound is refused as it
// arrives, a long line is cut with a mark of what was left out, and every message counts against the cap.
#include "FloodingTailServer.h"

#include "services/WorkerTailConnection.h"
#include "viewmodels/WorkersViewModel.h"
#include "views/workers/WorkerScriptDetailView.h"
#include "support/ConnectProxy.h"
#include "support/FakeTailServer.h"
#include "support/ProxyEnvironment.h"
#include "support/RawHttpServer.h"
#include "support/ResidentMemory.h"
#include "support/RunSync.h"
#include "support/TlsFrontend.h"
#include "support/TrustForTesting.h"

#include <QApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QNetworkProxy>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QSemaphore>
#include <QTextDocument>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

const QString tooLarge = QStringLiteral("Log stream disconnected: ") + QString::fromLatin1(WorkerTailConnection::tooLargeText);

TEST(WorkerTailBounds, ALongLineIsCutWithWhatWasLeftOut)
{
    constexpr int max = WorkerTailConnection::maxLineLength;
    const QString smile = QString::fromUcs4(U"\U0001F600");
    struct Case
    {
        const char *name;
        QString line;
        QString shown;
    };
    const QList<Case> cases{
        {"at the bound", QString(max, 'a'), QString(max, 'a')},
        {"one over", QString(max + 1, 'a'), QString(max, 'a') + QStringLiteral(" \u2026 (1 more character not shown)")},
        {"far over", QString(1'000'000, 'a'),
         QString(max, 'a') + QStringLiteral(" \u2026 (990,000 more characters not shown)")},
        // A character outside the BMP is kept whole or left out whole, and counts once.
        {"a pair across the cut", QString(max - 1, 'a') + smile + smile,
         QString(max - 1, 'a') + QStringLiteral(" \u2026 (2 more characters not shown)")},
    };
    for (const Case &c : cases) {
        const QString shown = WorkerTailConnection::cutLine(c.line);
        EXPECT_EQ(shown.size(), c.shown.size()) << c.name;
        EXPECT_TRUE(shown == c.shown) << c.name;
    }
}

// A message far above the bound, in one frame or in many: the socket stops reading it at the bound, the
// stream ends saying why, and the process holds little more than the bound meanwhile.
TEST(WorkerTailBounds, AMessageFarAboveTheBoundIsRefusedAsItArrives)
{
    constexpr qint64 message = 1024LL * 1024 * 1024; // 1 GiB
    constexpr qint64 heldAtMost = 48LL * 1024 * 1024;
    for (const auto shape : {FloodingTailServer::Shape::oneFrame, FloodingTailServer::Shape::fragments}) {
        SCOPED_TRACE(shape == FloodingTailServer::Shape::oneFrame ? "one frame" : "64 KiB frames");
        FloodingTailServer server(shape, message);
        WorkerTailConnection tail;
        ResidentMemory::resetPeak();
        const qint64 before = ResidentMemory::statusKb("VmRSS:");
        tail.connect(server.url(), QStringLiteral("tok"));
        ASSERT_TRUE(waitUntil([&] { return tail.connectionError().has_value(); }, 30s)) << server.sent();
        EXPECT_EQ(tail.connectionError(), tooLarge);
        EXPECT_FALSE(tail.isConnected());
        EXPECT_TRUE(tail.logLines().isEmpty());
        ASSERT_TRUE(waitUntil([&] { return server.clientGone(); }));
        // What the client and the kernel's buffers took before the refusal, far from the message.
        EXPECT_LT(server.sent(), heldAtMost) << server.sent();
        EXPECT_LT((ResidentMemory::statusKb("VmHWM:") - before) * 1024, heldAtMost);
    }
}

// A message that never ends, in one frame or in frames that never say it has ended, is refused once it passes
// the bound, and told as too large however it is carried.
TEST(WorkerTailBounds, AMessageThatNeverEndsIsTooLarge)
{
    struct Case
    {
        const char *name;
        FloodingTailServer::Shape shape;
        qint64 fragment;
        bool overTls;
    };
    constexpr qint64 endless = 1LL << 62;
    const Case cases[] = {
        {"one frame, ws", FloodingTailServer::Shape::oneFrame, 0, false},
        {"frames of 64 KiB, ws", FloodingTailServer::Shape::fragments, FloodingTailServer::piece, false},
        {"frames of 1 KiB, ws", FloodingTailServer::Shape::fragments, 1024, false},
        {"frames of 100 bytes, ws", FloodingTailServer::Shape::fragments, 100, false},
        {"one frame, wss", FloodingTailServer::Shape::oneFrame, 0, true},
        {"frames of 64 KiB, wss", FloodingTailServer::Shape::fragments, FloodingTailServer::piece, true},
        {"frames of 1 KiB, wss", FloodingTailServer::Shape::fragments, 1024, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FloodingTailServer server(c.shape, endless, c.fragment ? c.fragment : FloodingTailServer::piece);
        QUrl url = server.url();
        std::unique_ptr<TlsFrontend> front;
        if (c.overTls) {
            front = std::make_unique<TlsFrontend>(server.port(), TestCertificate::shared());
            ASSERT_TRUE(front->start()) << front->error().toStdString();
            qputenv("LARKSPAN_API_BASE_URL", front->apiBaseURL().toString().toUtf8());
            qputenv("LARKSPAN_API_CA_FILE", front->caFile().toUtf8());
            url.setScheme(QStringLiteral("wss"));
            url.setPort(front->port());
        }
        const auto putBack = qScopeGuard([] {
            qunsetenv("LARKSPAN_API_BASE_URL");
            qunsetenv("LARKSPAN_API_CA_FILE");
        });
        WorkerTailConnection tail;
        tail.connect(url, QStringLiteral("tok"));
        ASSERT_TRUE(waitUntil([&] { return tail.connectionError().has_value(); }, 60s)) << server.sent();
        EXPECT_EQ(tail.connectionError(), tooLarge);
        EXPECT_TRUE(tail.logLines().isEmpty());
    }
}

// A message just under the bound is taken: its line is shown cut, with its mark, and the stream goes on.
TEST(WorkerTailBounds, AMessageJustUnderTheBoundIsShownCut)
{
    FakeTailServer server;
    ASSERT_TRUE(server.listen());
    WorkerTailConnection tail;
    tail.connect(server.url(), QStringLiteral("tok"));
    ASSERT_TRUE(waitUntil([&] { return server.openSessionCount() == 1; }));
    const QString head = QStringLiteral(R"({"outcome":"ok","logs":[{"message":[")"), end = QStringLiteral(R"("]}]})");
    const qsizetype logged = WorkerTailConnection::maxMessageBytes - 1024 - head.size() - end.size();
    server.sendText(head + QString(logged, 'x') + end);
    server.sendText(QStringLiteral(R"({"outcome":"ok","logs":[{"message":["after"]}]})"));
    ASSERT_TRUE(waitUntil([&] { return tail.logLines().size() == 2; }, 20s)) << tail.connectionError().value_or("").toStdString();
    const QString shownPart = QStringLiteral("[ok] ") + QString(WorkerTailConnection::maxLineLength - 5, 'x');
    const qsizetype leftOut = 5 + logged - WorkerTailConnection::maxLineLength;
    EXPECT_TRUE(tail.logLines().first() ==
                shownPart + QStringLiteral(" \u2026 (%1 more characters not shown)").arg(QLocale(QLocale::English).toString(leftOut)));
    EXPECT_EQ(tail.logLines().last(), QStringLiteral("[ok] after"));
    EXPECT_TRUE(tail.isConnected());
    EXPECT_FALSE(tail.connectionError().has_value());
}

// Messages taken in one turn come out as one append; past what the box holds, the oldest are passed over and
// counted in one line, which carries an earlier count on when it takes its place.
TEST(WorkerTailBounds, MessagesPassedOverAreCountedInOneLine)
{
    constexpr int max = WorkerTailConnection::maxLines;
    WorkerTailConnection tail;
    QList<QPair<qsizetype, qsizetype>> appends;
    QObject::connect(&tail, &WorkerTailConnection::linesAppended, &tail,
                     [&](qsizetype dropped, qsizetype added) { appends.append({dropped, added}); });
    int next = 0;
    const auto turn = [&](int messages) {
        for (int i = 0; i < messages; ++i)
            tail.take(QStringLiteral("m%1").arg(next++));
        EXPECT_TRUE(tail.logLines().isEmpty() || tail.logLines().last() != QStringLiteral("m%1").arg(next - 1));
        QCoreApplication::processEvents(); // the turn ends
    };
    turn(3);
    EXPECT_EQ(tail.logLines(), QStringList({"m0", "m1", "m2"}));
    turn(1200);
    ASSERT_EQ(tail.logLines().size(), max);
    EXPECT_EQ(tail.logLines().first(), QStringLiteral("701 events not shown")); // m0..m2 had been shown
    EXPECT_EQ(tail.logLines().at(1), QStringLiteral("m704"));
    EXPECT_EQ(tail.logLines().last(), QStringLiteral("m1202"));
    turn(600);
    EXPECT_EQ(tail.logLines().first(), QStringLiteral("802 events not shown"));
    EXPECT_EQ(tail.logLines().at(1), QStringLiteral("m1304"));
    // Ordinary turns push the count out with the oldest lines; a later flood counts afresh.
    turn(1);
    EXPECT_EQ(tail.logLines().first(), QStringLiteral("m1304"));
    turn(max + 1);
    EXPECT_EQ(tail.logLines().first(), QStringLiteral("2 events not shown"));
    EXPECT_EQ(tail.logLines().at(1), QStringLiteral("m1806"));
    EXPECT_EQ(appends, (QList<QPair<qsizetype, qsizetype>>{{0, 3}, {3, max}, {max, max}, {1, 1}, {max, max}}));
    EXPECT_EQ(tail.messagesTaken(), next);
    EXPECT_EQ(WorkerTailConnection::notShownLine(1), QStringLiteral("1 event not shown"));
    EXPECT_EQ(WorkerTailConnection::notShownLine(12345), QStringLiteral("12,345 events not shown"));
}

// Long messages are made into lines off the window's thread, formattingAtOnce at a time; one that comes while
// they are is passed over. What is shown keeps the order it came in, and each count of what was passed over
// stands where those messages came. The pool is held busy until every message has been taken, as a loaded
// machine may hold it.
TEST(WorkerTailBounds, LongMessagesPassedOverAreCountedWhereTheyCame)
{
    const auto message = [](const QString &name, bool isLong) {
        return QStringLiteral(R"({"outcome":"ok","logs":[{"message":["%1 %2"]}]})")
            .arg(name, QString(isLong ? 2 * WorkerTailConnection::maxLineLength : 1, 'x'));
    };
    const auto shown = [](const QString &name) { return QStringLiteral("[ok] ") + name + QLatin1Char(' '); };
    struct Case
    {
        const char *name;
        QList<QPair<QString, bool>> messages; // name, long
        QStringList shown;                   // each line's start, or a count line whole
    };
    QList<QPair<QString, bool>> forty;
    for (int i = 0; i < 40; ++i)
        forty.append({QStringLiteral("m%1").arg(i), true});
    const QList<Case> cases{
        {"forty long ones", forty, {shown("m0"), shown("m1"), WorkerTailConnection::notShownLine(38)}},
        {"long and short ones mixed",
         {{"l0", true}, {"l1", true}, {"l2", true}, {"s3", false}, {"l4", true}, {"l5", true}, {"s6", false}},
         {shown("l0"), shown("l1"), WorkerTailConnection::notShownLine(1), shown("s3"),
          WorkerTailConnection::notShownLine(2), shown("s6")}},
    };
    QThreadPool *pool = QThreadPool::globalInstance();
    QSemaphore held;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WorkerTailConnection tail;
        const int busy = pool->maxThreadCount();
        for (int i = 0; i < busy; ++i)
            pool->start([&held] { held.acquire(); });
        auto release = qScopeGuard([&] { held.release(busy); });
        for (const auto &[name, isLong] : c.messages)
            tail.take(message(name, isLong));
        QCoreApplication::processEvents(); // the turn ends: nothing after a line still being made is shown
        EXPECT_TRUE(tail.logLines().isEmpty());
        release.dismiss();
        held.release(busy);
        ASSERT_TRUE(waitUntil([&] { return tail.logLines().size() == c.shown.size(); })) << tail.logLines().join('\n').toStdString();
        for (qsizetype i = 0; i < c.shown.size(); ++i) {
            const QString &line = tail.logLines().at(i);
            EXPECT_TRUE(c.shown.at(i).endsWith(QLatin1Char(' ')) ? line.startsWith(c.shown.at(i)) : line == c.shown.at(i))
                << i << ": " << line.left(40).toStdString();
        }
        EXPECT_EQ(tail.messagesTaken(), c.messages.size());
        pool->waitForDone();
    }
}

// A flood faster than the screen: the window takes a click between turns of the flood, each turn taking at
// most a bounded read from the socket, long before the flood ends, and memory stays flat.
TEST(WorkerTailBounds, AClickIsHandledBetweenTurnsOfAFlood)
{
    const QByteArray event = R"({"outcome":"ok","logs":[{"message":["GET /api/items/42 answered in 12 ms"]}]})";
    const QByteArray frame = FloodingTailServer::textFrame(event);
    constexpr qint64 events = 200'000;
    FloodingTailServer flood(frame, events);
    auto model = std::make_shared<WorkersViewModel>();
    WorkerScriptDetailView detail(model, WorkerScript{QStringLiteral("flooded"), {}, {}, {}, {}});
    detail.resize(900, 800);
    detail.show();
    WorkerTailConnection *tail = model->tailConnection();
    auto *button = detail.findChild<QToolButton *>(QStringLiteral("backToWorkers"));
    ASSERT_TRUE(button);
    // Messages a whole read of the socket holds at most, and so taken between a click's press and its handling.
    const qint64 perTurn = WorkerTailConnection::readPerTurn / frame.size() + 1;

    qint64 postedAt = -1, clicks = 0, longestWait = 0;
    QObject::connect(&detail, &WorkerScriptDetailView::backRequested, &detail, [&] {
        ++clicks;
        longestWait = std::max(longestWait, tail->messagesTaken() - postedAt);
        postedAt = -1;
    });
    const auto postClick = [&] {
        const QPointF at = QRectF(button->rect()).center();
        const QPointF global = button->mapToGlobal(at);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(button, new QMouseEvent(type, at, global, Qt::LeftButton,
                                                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                                Qt::NoModifier));
        postedAt = tail->messagesTaken();
    };
    // A click from inside a turn of the flood, once the one before has been handled.
    QObject::connect(tail, &WorkerTailConnection::linesAppended, &detail, [&] {
        if (postedAt < 0 && clicks < 20)
            postClick();
    });
#if !defined(__SANITIZE_ADDRESS__) // the sanitizer keeps what is freed for a while
    ResidentMemory::resetPeak();
    const qint64 before = ResidentMemory::statusKb("VmRSS:");
#endif
    tail->connect(flood.url(), QStringLiteral("tok"));
    ASSERT_TRUE(waitUntil([&] { return clicks == 20 || tail->connectionError().has_value(); }, 60s));
    EXPECT_FALSE(tail->connectionError().has_value()) << tail->connectionError()->toStdString();
    EXPECT_FALSE(flood.allSent()) << "the clicks waited for the flood";
    EXPECT_LE(longestWait, 2 * perTurn + WorkerTailConnection::maxLines);
    QApplication::processEvents();
    EXPECT_EQ(detail.logBox()->document()->blockCount(), WorkerTailConnection::maxLines);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT((ResidentMemory::statusKb("VmHWM:") - before) * 1024, 48LL * 1024 * 1024);
#endif
}

// Pings answered by the socket itself, over ws and over wss (where what waits is mostly encrypted, beneath the
// socket's own count), directly and through a user's CONNECT proxy (where it waits beneath that too, in the
// tunnel's connection), in bursts as fast as the client takes them and at a steady pace: a server that never
// reads the answers ends the tail with memory flat, one that reads them is never ended, however fast it pings
// and whatever one read of its pings makes.
TEST(WorkerTailBounds, PingsEndTheTailOnlyWhenTheirAnswersAreNotRead)
{
    using Reading = FloodingTailServer::Reading;
    using Pace = FloodingTailServer::Pace;
    struct Case
    {
        const char *name;
        bool overTls;
        bool throughProxy;
        Pace pace;
        Reading reading;
        qint64 pings;
    };
    // Through a TLS front or a proxy the pings go on while the answers wait in their buffers too: more of them,
    // so that they outlast those.
    const Case cases[] = {
        {"ws, never read", false, false, Pace::bursts, Reading::readsNothing, 2'000'000},
        {"wss, never read", true, false, Pace::bursts, Reading::readsNothing, 8'000'000},
        {"wss, never read, steady", true, false, Pace::steady, Reading::readsNothing, 20'000'000},
        {"ws through a proxy, never read", false, true, Pace::bursts, Reading::readsNothing, 20'000'000},
        {"wss through a proxy, never read", true, true, Pace::bursts, Reading::readsNothing, 20'000'000},
        {"wss through a proxy, never read, steady", true, true, Pace::steady, Reading::readsNothing, 20'000'000},
        {"ws, read", false, false, Pace::bursts, Reading::reads, 1'000'000},
        {"wss, read", true, false, Pace::bursts, Reading::reads, 1'000'000},
        {"wss through a proxy, read", true, true, Pace::bursts, Reading::reads, 1'000'000},
        {"wss through a proxy, read, steady", true, true, Pace::steady, Reading::reads, 2'000'000},
    };
    const QString tailHost = QStringLiteral("tail.developers.workers.dev");
    static const auto proxiedCertificate = std::make_shared<const TestCertificate>(QStringList{tailHost});
    ASSERT_TRUE(proxiedCertificate->isValid()) << proxiedCertificate->error().toStdString();
    const ProxyEnvironment proxySettings;
    const QString unanswered = QStringLiteral("Log stream disconnected: ") + QString::fromLatin1(WorkerTailConnection::unansweredText);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FloodingTailServer pings(FloodingTailServer::ping(), c.pings, c.reading, c.pace);
        QUrl url = pings.url();
        std::unique_ptr<TlsFrontend> front;
        if (c.overTls) {
            // The suite's TLS front passes the upgrade and the frames through, both ways.
            front = std::make_unique<TlsFrontend>(pings.port(), c.throughProxy ? proxiedCertificate : TestCertificate::shared());
            ASSERT_TRUE(front->start()) << front->error().toStdString();
            url.setScheme(QStringLiteral("wss"));
            url.setPort(front->port());
        }
        std::unique_ptr<ConnectProxy> proxy;
        if (c.throughProxy) {
            // Set as a user sets it; Qt never proxies a loopback host, so the tail has its real name.
            proxy = std::make_unique<ConnectProxy>();
            ASSERT_TRUE(proxy->listen());
            proxy->relay(tailHost.toUtf8() + (c.overTls ? ":443" : ":80"), quint16(url.port()));
            qputenv(c.overTls ? "https_proxy" : "http_proxy", proxy->url());
            url.setHost(tailHost);
            url.setPort(-1);
            if (c.overTls)
                TrustForTesting::set(QSslCertificate::fromPath(proxiedCertificate->caFile()));
            QUrl asked = url;
            asked.setScheme(c.overTls ? QStringLiteral("https") : QStringLiteral("http"));
            ASSERT_EQ(QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(asked)).value(0).port(), proxy->port())
                << "nothing goes unless through the proxy";
        } else if (c.overTls) {
            qputenv("LARKSPAN_API_BASE_URL", front->apiBaseURL().toString().toUtf8());
            qputenv("LARKSPAN_API_CA_FILE", front->caFile().toUtf8());
        }
        const auto putBack = qScopeGuard([] {
            qunsetenv("LARKSPAN_API_BASE_URL");
            qunsetenv("LARKSPAN_API_CA_FILE");
            qunsetenv("http_proxy");
            qunsetenv("https_proxy");
            TrustForTesting::set({});
        });
        WorkerTailConnection tail;
#if !defined(__SANITIZE_ADDRESS__) // the sanitizer keeps what is freed for a while
        ResidentMemory::resetPeak();
        const qint64 before = ResidentMemory::statusKb("VmRSS:");
#endif
        tail.connect(url, QStringLiteral("tok"));
        if (c.reading == Reading::readsNothing) {
            ASSERT_TRUE(waitUntil([&] { return tail.connectionError().has_value(); }, 60s)) << pings.sent();
            EXPECT_EQ(tail.connectionError(), unanswered);
            EXPECT_FALSE(pings.allSent()) << "the tail ended only with the flood";
        } else {
            ASSERT_TRUE(waitUntil([&] { return pings.allSent() || tail.connectionError().has_value(); }, 120s))
                << pings.sent();
            EXPECT_FALSE(tail.connectionError().has_value()) << tail.connectionError()->toStdString();
            EXPECT_TRUE(tail.isConnected());
        }
        if (c.throughProxy) {
            EXPECT_EQ(proxy->connects(), QList<QByteArray>{tailHost.toUtf8() + (c.overTls ? ":443" : ":80")});
        }
#if !defined(__SANITIZE_ADDRESS__)
        EXPECT_LT((ResidentMemory::statusKb("VmHWM:") - before) * 1024, 48LL * 1024 * 1024);
#endif
        tail.disconnect();
    }
}

// A tail address that answers the handshake with something other than the upgrade says so as the app's
// other roads do, never in the socket's internal words.
TEST(WorkerTailBounds, AHandshakeRefusedReadsLikeTheAppsOtherErrors)
{
    struct Case
    {
        const char *name;
        QByteArray answer;
        QString shown;
    };
    const QList<Case> cases{
        {"a redirect", RawHttpServer::response(302, {}, {{"Location", "ws://127.0.0.1:9/elsewhere"}}, "text/html"),
         QStringLiteral("HTTP 302: The server redirected the request.")},
        {"not found", RawHttpServer::response(404, "{}"), QStringLiteral("HTTP error: 404")},
        {"an upgrade with the wrong key",
         "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: bm90IHRoZSBrZXk=\r\nSec-WebSocket-Protocol: trace-v1\r\n\r\n",
         QStringLiteral("The server's answer could not be read.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server([&](const RawHttpServer::Request &) {
            return RawHttpServer::Reply{RawHttpServer::Action::Respond, c.answer};
        });
        WorkerTailConnection tail;
        tail.connect(QUrl(QString::fromLatin1(server.baseUrl().replace("http://", "ws://") + "/tail")), QStringLiteral("tok"));
        ASSERT_TRUE(waitUntil([&] { return tail.connectionError().has_value(); }));
        EXPECT_EQ(tail.connectionError(), QStringLiteral("Log stream disconnected: ") + c.shown);
    }
}

} // namespace
