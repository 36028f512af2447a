// larkspan-fake-api: the in-process fake Cloudflare API as a program, so the app can be pointed at it
// (LARKSPAN_API_BASE_URL=<printed base URL>).
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <memory>
#include <unistd.h>

#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerSSL.h"
#include "support/FakeCloudflareServerHostile.h"
#include "support/FakeCloudflareServerKV.h"
#include "support/FakeCloudflareServerPages.h"
#include "support/FakeCloudflareServerR2.h"
#include "support/FakeCloudflareServerTunnels.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "support/FakeNtfyServer.h"
#include "support/FakeTailServer.h"
#include "support/TlsFrontend.h"

namespace {

// Read end first, write end second. Both stay -1 until main() opens the pipe, which happens only
// with --tls, and the signal handlers are installed only after that succeeds.
int quitPipe[2] = {-1, -1};

// Ctrl+C and kill end the program through its event loop, so that nginx stops and the test certificate's
// folder is removed.
void quitOnSignal(int)
{
    // The value does not matter: a readable pipe is the whole message, and the byte is never read
    // back.
    const char byte = 1;
    // A signal handler may only call async-signal-safe functions. write() is one of them and
    // QCoreApplication::quit() is not, so the handler passes the request on to the notifier in
    // main().
    [[maybe_unused]] const auto written = ::write(quitPipe[1], &byte, 1);
}

} // namespace

// Checks the option values first, then opens the port, fills the server, attaches the optional
// extras, prints the addresses and runs the event loop. A bad option value returns 2, and a server
// or TLS frontend that does not start returns 1.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("larkspan-fake-api");

    QCommandLineParser parser;
    parser.setApplicationDescription("A fake Cloudflare API v4 on 127.0.0.1 for trying Larkspan without an account.");
    parser.addHelpOption();
    const QCommandLineOption portOption("port", "Port to listen on (0 picks a free one).", "N", "8787");
    const QCommandLineOption seedOption("seed", "Data to start with: demo, empty or hostile (every shown text 1,000,000 "
                                      "characters where the answer bound allows, every name at its limit, one more past it, "
                                      "direction controls, line breaks, lone surrogates and stacked marks; listings longer "
                                      "than the page asked for).", "name", "demo");
    const QCommandLineOption zonesOption("zones", "Add N generated zones to the first account.", "N", "0");
    const QCommandLineOption recordsOption("records", "Add N generated A records to the first zone.", "N", "0");
    const QCommandLineOption quietOption("quiet", "Do not print each request.");
    const QCommandLineOption rateLimitOption("rate-limit", "Requests allowed per rate window; past it the API answers 429 "
                                             "with Retry-After.", "N", "1200");
    const QCommandLineOption rateWindowOption("rate-window", "Length of the rate window in seconds.", "S", "300");
    const QCommandLineOption noRateLimitOption("no-rate-limit", "Answer every request: no request budget (long runs).");
    const QCommandLineOption ntfyOption("ntfy", "Also serve an ntfy stand-in on another loopback port (its streams stay "
                                       "open; its address is the second line printed).");
    const QCommandLineOption cutOption("cut", "Cut every answer whose whole path (after /client/v4, without the "
                                       "query) matches this regular expression: the status, the headers and half the body, then the connection "
                                       "closes. May be given more than once.", "regex");
    const QCommandLineOption tlsOption("tls", "Also serve HTTPS with HTTP/2 through nginx on another loopback port, with "
                                      "a certificate made now: its base URL and the certificate to trust are the last "
                                      "two lines printed (LARKSPAN_API_BASE_URL and LARKSPAN_API_CA_FILE).");
    // The names come from Hostile::dimensions(), so the help text and the error message below
    // follow that list without a second copy to maintain.
    QStringList dimensionNames;
    for (const HostileDimension d : Hostile::dimensions())
        dimensionNames << Hostile::dimensionName(d);
    const QCommandLineOption dimensionOption(
        "hostile-dimension", "Make every answer of the seed hostile in one dimension: " + dimensionNames.join(", ")
            + ". Every string, list, object or number in each answer's result is blown up, within the client's "
              "answer bound.", "name");
    parser.addOptions({portOption, seedOption, zonesOption, recordsOption, quietOption, rateLimitOption, rateWindowOption,
                       noRateLimitOption, ntfyOption, cutOption, tlsOption, dimensionOption});
    // process() ends the program itself for --help and for unknown options, so the code below sees
    // only a command line that parsed.
    parser.process(app);

    // The lambdas below hold this stream by reference, so it has to live until app.exec() returns.
    // They flush after each line because QTextStream buffers.
    QTextStream err(stderr);
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // The upper bound matters because listen() gets a quint16: 70000 would wrap to 4464 and open a
    // port nobody asked for. Text and negative numbers fail in toUInt() and clear ok.
    if (!ok || port > 65535) {
        err << "larkspan-fake-api: --port needs a number from 0 to 65535\n";
        return 2;
    }
    const QString seed = parser.value(seedOption);
    if (seed != "demo" && seed != "empty" && seed != "hostile") {
        err << "larkspan-fake-api: --seed is demo, empty or hostile\n";
        return 2;
    }
    // Each toInt() sets ok anew, so it has to be tested before the next option is parsed.
    const int zones = parser.value(zonesOption).toInt(&ok);
    if (!ok || zones < 0 || zones > 100000) {
        err << "larkspan-fake-api: --zones needs a number from 0 to 100000\n";
        return 2;
    }
    const int records = parser.value(recordsOption).toInt(&ok);
    if (!ok || records < 0 || records > 100000) {
        err << "larkspan-fake-api: --records needs a number from 0 to 100000\n";
        return 2;
    }

    const int rateLimit = parser.value(rateLimitOption).toInt(&ok);
    if (!ok || rateLimit < 1 || rateLimit > 1000000) {
        err << "larkspan-fake-api: --rate-limit needs a number from 1 to 1000000\n";
        return 2;
    }
    const int rateWindow = parser.value(rateWindowOption).toInt(&ok);
    if (!ok || rateWindow < 1 || rateWindow > 86400) {
        err << "larkspan-fake-api: --rate-window needs a number of seconds from 1 to 86400\n";
        return 2;
    }

    // Stays empty when the option is not given, and then no answers are blown up further down. An
    // unknown name is refused here, before the port is opened.
    std::optional<HostileDimension> dimension;
    if (parser.isSet(dimensionOption)) {
        dimension = Hostile::dimensionNamed(parser.value(dimensionOption));
        if (!dimension) {
            err << "larkspan-fake-api: --hostile-dimension is one of " << dimensionNames.join(", ") << "\n";
            return 2;
        }
    }

    QList<QRegularExpression> cuts;
    for (const QString &pattern : parser.values(cutOption)) {
        // Anchoring makes the expression match the whole path: /zones cuts /zones but not
        // /zones/abc, which would need /zones/.* instead.
        const QRegularExpression cut(QRegularExpression::anchoredPattern(pattern));
        // An invalid pattern is refused at startup with the parser's own message; it would
        // otherwise match nothing and the option would seem to have no effect.
        if (!cut.isValid()) {
            err << "larkspan-fake-api: --cut needs a regular expression: " << cut.errorString() << "\n";
            return 2;
        }
        cuts << cut;
    }

    FakeCloudflareServer server;
    server.setRateLimitPolicy(rateLimit, rateWindow);
    for (const QRegularExpression &cut : cuts)
        server.injectFault("*", cut, FakeCloudflareServer::Fault::cutMidBody(), -1);
    if (!server.listen(quint16(port))) {
        err << "larkspan-fake-api: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    FakeWorkersStore workers;
    const HostileStores stores = HostileStores::install(server, workers);
    // A Worker's live log: the tail socket on its own loopback port, fed a demo event now and then.
    FakeTailServer tails;
    // A tail socket that cannot listen is not fatal: tailURL is left as it was and the rest of the
    // API is still served.
    if (tails.listen())
        workers.tailURL = tails.url(QStringLiteral("demo")).toString();
    QTimer tailFeed;
    tailFeed.setInterval(1500);
    int nextEvent = 0;
    // On each tick every open session gets the same event, and the modulo starts the list again at
    // its end: with 3 events, nextEvent 4 sends number 1. The counter also moves on while nobody
    // listens, so a new session joins wherever the cycle stands.
    QObject::connect(&tailFeed, &QTimer::timeout, &tails, [&tails, &nextEvent] {
        const QStringList events = FakeWorkersStore::demoTailEvents();
        // The index i is also what sendText() uses to address a session, so closed sessions are
        // passed over in place and not filtered out first, which would shift the numbers.
        for (int i = 0; i < tails.sessions().size(); ++i)
            if (!tails.sessions().at(i).closed)
                tails.sendText(events.at(nextEvent % events.size()), i);
        ++nextEvent;
    });
    tailFeed.start();
    if (seed == "demo")
        Hostile::seedDemo(server, stores);
    if (seed == "hostile")
        server.seedHostile(stores, HostileOptions{});
    // Runs after the seeding so that an account made by the seed can own the generated zones.
    if (zones > 0)
        server.addZones(zones, server.accounts().isEmpty() ? QString() : server.accounts().first().id);
    // Comes after --zones so that generated zones count too: with --seed empty --zones 5 --records
    // 10, the ten records go to the first of those five zones.
    if (records > 0) {
        // Without any zone there would be nothing to hold the records and first() would have no
        // element, so one is added.
        if (server.zones().isEmpty())
            server.addZone("records-demo.com");
        server.addGeneratedRecords(server.zones().first().id, records);
    }
    if (dimension)
        HostileAnswers::install(server, dimension);
    // Someone trying the app end to end expects a new zone to turn active when they ask for a check.
    server.setActivateOnCheck(true);
    server.setActivationCheckCooldown(300);
    if (parser.isSet(noRateLimitOption)) {
        // The headers must not run low either, or the client's own budget holds it back.
        server.setRateLimitEnforced(false);
        // Replaces the policy set before listen(), so a --rate-limit value given together with
        // --no-rate-limit has no effect, while the window length is kept.
        server.setRateLimitPolicy(100000000, rateWindow);
    }

    // Contract violations always show: they are faults of the client that sent them.
    QObject::connect(&server, &FakeCloudflareServer::contractViolated, &server, [&err](const QString &text) {
        err << text << "\n";
        err.flush();
    });
    if (!parser.isSet(quietOption)) {
        QObject::connect(&server, &FakeCloudflareServer::requestAnswered, &server, [&server, &err](int index) {
            const auto log = server.requests();
            // The signal carries only a position in the log, so it is checked against the log as
            // it is now before the entry is read.
            if (index < 0 || index >= log.size())
                return;
            const auto &r = log[index];
            err << r.requestLine << " -> " << r.status << "\n";
            err.flush();
        });
        // A long session must not grow without end: the program keeps only the recent log.
        QObject::connect(&server, &FakeCloudflareServer::requestAnswered, &server, [&server] {
            // This slot is connected after the printing one, and Qt calls slots in the order of
            // connection, so the request is printed before the log is emptied. The other way
            // round, the index would be past the end and the line would be lost.
            if (server.requestCount() > 2000)
                server.clearRequests();
        });
    }

    // An ntfy server for automation rules to subscribe to: streams opened are said on stderr.
    std::unique_ptr<FakeNtfyServer> ntfy;
    // The pointer is declared outside this block so that the server lives as long as the event
    // loop, and it stays null without --ntfy, which the printing below relies on.
    if (parser.isSet(ntfyOption)) {
        ntfy = std::make_unique<FakeNtfyServer>();
        QObject::connect(ntfy.get(), &FakeNtfyServer::subscribed, ntfy.get(), [&ntfy, &err](int) {
            err << "ntfy stream opened: " << ntfy->subscriptions().last().target << "\n";
            err.flush();
        });
    }

    // Declared after the server, so on return from main() the notifier goes first, then the
    // frontend, and only then the server it was given the port of.
    std::unique_ptr<TlsFrontend> tls;
    std::unique_ptr<QSocketNotifier> quitNotifier;
    if (parser.isSet(tlsOption)) {
        // Needs a server that is already listening: with --port 0 the real port is known only
        // after listen().
        tls = std::make_unique<TlsFrontend>(server.port());
        if (!tls->start()) {
            err << "larkspan-fake-api: the TLS frontend did not start: " << tls->error() << "\n";
            return 1;
        }
        // If no pipe can be made, the signals keep their default action and the program still
        // runs.
        if (::pipe(quitPipe) == 0) {
            // The notifier is in place before the handlers are installed. A signal that arrives
            // before app.exec() is not lost either, since its byte waits in the pipe until the
            // loop starts.
            quitNotifier = std::make_unique<QSocketNotifier>(quitPipe[0], QSocketNotifier::Read);
            QObject::connect(quitNotifier.get(), &QSocketNotifier::activated, &app, &QCoreApplication::quit);
            std::signal(SIGINT, quitOnSignal);
            std::signal(SIGTERM, quitOnSignal);
        }
    }

    QTextStream out(stdout);
    // The addresses are printed last, when the ports are open and the data is in place, so a
    // script may connect as soon as it has read them. The order is fixed: base URL, then ntfy,
    // then the two TLS lines.
    out << server.baseURL().toString() << "\n";
    if (ntfy)
        out << ntfy->baseUrl() << "\n";
    if (tls)
        out << tls->apiBaseURL().toString() << "\n" << tls->caFile() << "\n";
    // Needed because app.exec() blocks: without it the lines would stay in the buffer until the
    // program ends, and a waiting script would never see them.
    out.flush();

    return app.exec();
}
