/*
 * Runs a Worker's screen against two servers: the fake API with its store of scripts, routes,
 * secrets and open tails, and a separate socket server that plays the live log. The store hands
 * the app the socket's address, so that address has to be set before a tail is started. A running
 * tail therefore exists twice, as a connection and as an entry in the store that lasts until the
 * app deletes it. The three tests end a tail by the Stop button, by quitting and by an oversized
 * message, and each expects exactly one deletion and no entry left.
 */
#include "journeys/Journey.h"

#include "app/LarkspanApp.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "support/FakeTailServer.h"
#include "workers/FloodingTailServer.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPlainTextEdit>

// Workers: open a script from the list, see its routes from two zones, add a route and remove it, set a
// secret and delete it, then start the live log, watch two events arrive and stop it.
TEST_F(Journey, WorkerScriptRoutesSecretsAndLiveLog)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    const QString shop = fake.addZone(QStringLiteral("shop.test"), account).id;
    const QString blog = fake.addZone(QStringLiteral("blog.test"), account).id;
    FakeWorkersStore workers;
    workers.install(fake);
    workers.addScript(account, QStringLiteral("api-gateway"));
    workers.addScript(account, QStringLiteral("image-resizer"));
    // Routes belong to zones while scripts belong to the account, so the app has to gather routes
    // from both zones and pick them by script name. The third route, to the other script in a zone
    // they share, shows whether that picking works.
    workers.addRoute(shop, QStringLiteral("shop.test/api/*"), QStringLiteral("api-gateway"));
    workers.addRoute(blog, QStringLiteral("blog.test/api/*"), QStringLiteral("api-gateway"));
    workers.addRoute(blog, QStringLiteral("blog.test/img/*"), QStringLiteral("image-resizer"));
    FakeTailServer tails;
    // Listening comes first, as the address given to the store is that of the running server.
    ASSERT_TRUE(tails.listen());
    workers.tailURL = tails.url().toString();

    launch();
    openSection(QStringLiteral("Workers"));
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("workersList"));
    waitForRow(list, QStringLiteral("image-resizer"));
    waitForText(QStringLiteral("2 Worker scripts deployed to this account"));

    // Open a script: the routes pointing to it from both zones, none of the other script's.
    clickRow(list, QStringLiteral("api-gateway"));
    waitFor(QStringLiteral("scriptTitle"));
    waitForText(QStringLiteral("shop.test/api/*"));
    waitForText(QStringLiteral("blog.test/api/*"));
    waitForText(QStringLiteral("No secrets configured for this Worker."));
    // Checked only after both expected routes have appeared; on a screen still loading, this would
    // pass without proving anything.
    EXPECT_FALSE(isTextShown(QStringLiteral("blog.test/img/*")));

    // Add a route to the second zone.
    QWidget *addRoute = waitFor(QStringLiteral("addRoute"));
    waitUntil([&] { return addRoute->isEnabled(); }, QStringLiteral("Add Route to be usable"));
    click(addRoute);
    waitForDialog(QStringLiteral("Add Route"));
    auto *zone = waitFor<QComboBox>(QStringLiteral("routeZone"));
    // findText gives -1 for a zone that is not offered, which would leave the box without a
    // selection. The POST expected under the blog zone's path below confirms the choice took
    // effect.
    zone->setCurrentIndex(zone->findText(QStringLiteral("blog.test")));
    typeInto(QStringLiteral("routePattern"), QStringLiteral("blog.test/v2/*"));
    clickButton(QStringLiteral("Add"));
    waitUntil([&] { return shownDialog(QStringLiteral("Add Route")) == nullptr; }, QStringLiteral("the sheet to close"));
    waitForText(QStringLiteral("Route added"));
    waitForText(QStringLiteral("blog.test/v2/*"));
    const QList<Request> creates = sent("POST", QStringLiteral("/zones/%1/workers/routes").arg(blog));
    ASSERT_EQ(creates.size(), 1);
    EXPECT_EQ(creates.first().json().value("pattern").toString(), QStringLiteral("blog.test/v2/*"));
    EXPECT_EQ(creates.first().json().value("script").toString(), QStringLiteral("api-gateway"));
    // Two routes were planted in this zone, and the new one makes three.
    ASSERT_EQ(workers.routesByZone.value(blog).size(), 3);

    // Remove it with its own trash button.
    const QString added = workers.routesByZone.value(blog).last().id;
    clickButton(QStringLiteral("Remove route blog.test/v2/*"));
    answerDialog(QStringLiteral("Remove Route"), QStringLiteral("Remove \"blog.test/v2/*\""));
    waitUntilGone(QStringLiteral("blog.test/v2/*"));
    // The path holds both the zone and the route id, so removing a different route, or asking the
    // wrong zone, would not match.
    ASSERT_EQ(sent("DELETE", QStringLiteral("/zones/%1/workers/routes/%2").arg(blog, added)).size(), 1);
    EXPECT_EQ(workers.routesByZone.value(blog).size(), 2);
    waitForText(QStringLiteral("shop.test/api/*"));

    // Set a secret, then delete it.
    click(waitFor(QStringLiteral("addSecret")));
    waitForDialog(QStringLiteral("Add Secret"));
    typeInto(QStringLiteral("secretName"), QStringLiteral("API_KEY"));
    typeInto(QStringLiteral("secretValue"), QStringLiteral("s3cr3t"));
    clickButton(QStringLiteral("Save"));
    waitUntil([&] { return shownDialog(QStringLiteral("Add Secret")) == nullptr; }, QStringLiteral("the sheet to close"));
    waitFor(QStringLiteral("secretLine"));
    waitForButton(QStringLiteral("Delete secret API_KEY"));
    const QString secretKey = FakeWorkersStore::key(account, QStringLiteral("api-gateway"));
    // The store files a secret's value under the script's key followed by a slash and the secret's
    // name.
    EXPECT_EQ(workers.secretValues.value(secretKey + QStringLiteral("/API_KEY")), QStringLiteral("s3cr3t"));
    // The value has reached the server by now, but the screen may show only the name.
    EXPECT_FALSE(isTextShown(QStringLiteral("s3cr3t")));
    clickButton(QStringLiteral("Delete secret API_KEY"));
    answerDialog(QStringLiteral("Delete Secret"), QStringLiteral("Delete \"API_KEY\""));
    // The server's state is awaited first and the screen's after it, so a timeout tells which of
    // the two did not follow.
    waitUntil([&] { return workers.secretsByScript.value(secretKey).isEmpty(); }, QStringLiteral("the secret to go"));
    waitUntil([&] { return shown(QStringLiteral("secretLine")) == nullptr; }, QStringLiteral("its line to go"));
    waitForText(QStringLiteral("No secrets configured for this Worker."));
    EXPECT_EQ(sent("DELETE", QStringLiteral(".*/workers/scripts/api-gateway/secrets/API_KEY")).size(), 1);
    EXPECT_TRUE(workers.secretsByScript.value(secretKey).isEmpty());

    // The live log: start, two events arrive, stop.
    auto *log = waitFor<QPlainTextEdit>(QStringLiteral("logBox"));
    EXPECT_EQ(log->placeholderText(), QStringLiteral("Start tailing to see real-time logs from this Worker."));
    clickButton(QStringLiteral("Start Tail"));
    waitUntil([&] { return tails.openSessionCount() == 1; }, QStringLiteral("the log stream to connect"));
    waitForButton(QStringLiteral("Stop"));
    // The log connection carries the token as its second offered subprotocol, after the name of
    // the protocol itself. It is the same token that the API requests carry as their bearer.
    EXPECT_EQ(tails.sessions().first().offeredSubprotocols, (QStringList{QStringLiteral("trace-v1"), token}));
    tails.sendText(QStringLiteral(R"({"outcome":"ok","logs":[{"message":["GET /api/users"]}]})"));
    tails.sendText(QStringLiteral(R"({"outcome":"exception","exceptions":[{"message":"boom"}]})"));
    // Lines are joined by a newline with none at the end, so two events give a count of one. An
    // empty log and a log with a single event both give zero.
    waitUntil([&] { return log->toPlainText().count('\n') == 1; }, QStringLiteral("two lines in the log"));
    // Each line starts with the event's outcome in brackets. A log message follows as it is, while
    // an exception's message gets a cross mark in front.
    EXPECT_EQ(log->toPlainText(), QStringLiteral("[ok] GET /api/users\n[exception] \u2718 boom"));
    clickButton(QStringLiteral("Stop"));
    waitForButton(QStringLiteral("Start Tail"));
    waitUntil([&] { return tails.openSessionCount() == 0; }, QStringLiteral("the log stream to close"));
    // 1001 is the WebSocket close code for an endpoint that is going away.
    EXPECT_EQ(tails.sessions().first().closeCode, 1001);
    settle();
    // Counted after settle(), so that a repeated or late request would be included.
    EXPECT_EQ(sent("POST", QStringLiteral(".*/workers/scripts/api-gateway/tails")).size(), 1);
    EXPECT_EQ(sent("DELETE", QStringLiteral(".*/workers/scripts/api-gateway/tails/.*")).size(), 1);
    EXPECT_TRUE(workers.openTails.isEmpty());
    // A stop the user asked for must not be reported as a lost connection, and the lines already
    // received stay in the log.
    EXPECT_FALSE(isTextShown(QStringLiteral("Log stream disconnected")));
    EXPECT_EQ(log->toPlainText(), QStringLiteral("[ok] GET /api/users\n[exception] \u2718 boom"));

    // Back to the list.
    click(waitFor(QStringLiteral("backToWorkers")));
    waitFor(QStringLiteral("workersList"));
    // Placed last so that it covers the requests of the whole journey, including those that
    // created and deleted the tail.
    for (const Request &request : fake.requests())
        EXPECT_EQ(bearer(request), token);
}

// Quitting while the live log runs ends the tail on the server: the quit sends its deletion and waits for
// it (briefly) before nothing more may be sent.
TEST_F(Journey, QuittingDuringATailDeletesItOnTheServer)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    FakeWorkersStore workers;
    workers.install(fake);
    workers.addScript(account, QStringLiteral("api-gateway"));
    FakeTailServer tails;
    ASSERT_TRUE(tails.listen());
    workers.tailURL = tails.url().toString();

    launch();
    openSection(QStringLiteral("Workers"));
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("workersList"));
    clickRow(list, QStringLiteral("api-gateway"));
    waitFor(QStringLiteral("scriptTitle"));
    clickButton(QStringLiteral("Start Tail"));
    waitUntil([&] { return tails.openSessionCount() == 1; }, QStringLiteral("the log stream to connect"));
    waitForButton(QStringLiteral("Stop"));
    // Lets the requests made by opening the script and starting the tail finish before the mark,
    // so that only what the quit sends is counted after it.
    settle();
    // Without a tail open at this point, the empty store expected at the end would prove nothing.
    ASSERT_EQ(workers.openTails.size(), 1);
    const int before = mark();

    // Quit Larkspan ends the event loop; the app's first step at quit runs, and no event loop after it.
    LarkspanApp::endWaitsAtQuit();
    // Read straight away, with no waitUntil() or settle() in between: the deletion must have
    // reached the server by the time the quit step returns, since a wait here could let a late one
    // through and hide the failure.
    QList<Request> deletions;
    for (const Request &request : sentSince(before))
        if (request.method == "DELETE" && request.path.contains("/workers/scripts/api-gateway/tails/"))
            deletions << request;
    EXPECT_EQ(deletions.size(), 1);
    EXPECT_TRUE(workers.openTails.isEmpty());
}

// A tail that sends one message far above what the log takes: the screen says so, the tail ends on the
// server, and the screen offers a new one at once.
TEST_F(Journey, ALiveLogMessageTooLargeToShowEndsTheTail)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    FakeWorkersStore workers;
    workers.install(fake);
    workers.addScript(account, QStringLiteral("api-gateway"));
    // A single frame of 512 MiB, which is 512 times the limit named in the message awaited below.
    FloodingTailServer flood(FloodingTailServer::Shape::oneFrame, 512LL * 1024 * 1024);
    workers.tailURL = flood.url().toString();

    launch();
    openSection(QStringLiteral("Workers"));
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("workersList"));
    clickRow(list, QStringLiteral("api-gateway"));
    waitFor(QStringLiteral("scriptTitle"));
    clickButton(QStringLiteral("Start Tail"));
    waitForText(QStringLiteral("Log stream disconnected: A log message was too large to show (more than 1 MiB)."));
    // The button returns without Stop being clicked, so the screen has ended the tail by itself.
    waitForButton(QStringLiteral("Start Tail"));
    // The screen may be ready before the deletion reaches the server, so this is awaited before
    // the DELETE is counted.
    waitUntil([&] { return workers.openTails.isEmpty(); }, QStringLiteral("the tail to be deleted"));
    EXPECT_EQ(sent("DELETE", QStringLiteral(".*/workers/scripts/api-gateway/tails/.*")).size(), 1);
    // Shows that the connection was cut early instead of the whole frame being read and then
    // refused. The bound is an eighth of the frame, far above 1 MiB, which leaves room for data
    // already under way in buffers.
    EXPECT_LT(flood.sent(), 64LL * 1024 * 1024);
    // No part of the refused message may end up in the log.
    EXPECT_EQ(waitFor<QPlainTextEdit>(QStringLiteral("logBox"))->toPlainText(), QString());
}
