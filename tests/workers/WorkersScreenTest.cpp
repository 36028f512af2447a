// Over 600 lines on purpose: the Worker screens' behaviours against one fake and one fixture.

#include "models/WorkerScript.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/RequestBudget.h"
#include "services/WorkerTailConnection.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "support/FakeTailServer.h"
#include "support/RunSync.h"
#include "viewmodels/DisplayFormat.h"
#include "viewmodels/WorkersViewModel.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/ResourceSearchBar.h"
#include "views/components/KitLabel.h"
#include "views/components/ListScaffold.h"
#include "views/workers/WorkerScriptDetailView.h"
#include "views/workers/WorkerScriptsModel.h"
#include "views/workers/WorkerSheets.h"
#include "views/workers/WorkersView.h"

#include <QApplication>
#include <QDateTime>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A Workers screen of account "acc" against the fake, shown and loaded.
class WorkersScreen : public ::testing::Test
{
protected:
    // The base URL belongs to the client class, not to one object, so it holds for whatever view
    // or view model a test makes and has to be undone in TearDown.
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(server.baseURL());
        store.install(server);
    }
    // The order matters: the view goes first, so that a tail it stops is among those the wait
    // covers, and the fake's address is taken away only when the wait is over. The fixture's
    // members, the server among them, are destroyed after this returns.
    void TearDown() override
    {
        view.reset(); // stops a running tail
        // A test's tail deletions end with it, against its own server: one still on its way, or waiting to go
        // again, would reach the next test's server and delete a tail of the same id there.
        WorkersViewModel::endTailsAtQuit(std::chrono::seconds(30));
        CloudflareAPIClient::setBaseURL(QUrl());
    }
    // Builds a new screen in place of the fixture's last one and returns once the scripts are no
    // longer loading. The scripts and zones a test wants in the first load must be in the fake
    // before this call.
    WorkersView &show(const QString &account = QStringLiteral("acc"))
    {
        view = std::make_unique<WorkersView>(QStringLiteral("tok"), account);
        view->resize(900, 640);
        view->show();
        // EXPECT and not ASSERT: the fatal form returns without a value, which a function
        // returning a reference cannot do.
        EXPECT_TRUE(waitUntil([&] { return !view->viewModel()->isLoadingScripts(); }));
        return *view;
    }
    // Needs show() first and the id of a script in the loaded list, since the page is opened by
    // looking the id up there. The reference is good only while that page is open: showList() or
    // another account takes it down.
    WorkerScriptDetailView &open(const QString &scriptId)
    {
        for (const WorkerScript &s : view->viewModel()->scripts())
            if (s.id == scriptId)
                view->openScript(s);
        EXPECT_TRUE(view->detailView());
        // Routes and secrets have a loading flag of their own, so both must be down before a test
        // may count rows or rely on an index.
        EXPECT_TRUE(waitUntil([&] {
            return !view->viewModel()->isLoadingRoutes() && !view->viewModel()->isLoadingSecrets();
        }));
        return *view->detailView();
    }
    // Reads the rows from the list's own model, so the result is what the search leaves, in the
    // order drawn, and not the view model's full set of scripts.
    QStringList listed() const
    {
        QStringList out;
        auto *model = view->scaffold()->listView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row, 0).data().toString();
        return out;
    }

    // Members are destroyed in reverse order, so the server outlives the store and the view, and
    // what a derived fixture adds goes before all three.
    FakeCloudflareServer server;
    FakeWorkersStore store;
    // Null until show() is called; a test that makes its own view or view model leaves it so, and
    // TearDown's reset then does nothing.
    std::unique_ptr<WorkersView> view;
};

// One screen takes all the texts in turn, so a case also shows that the one before it leaves
// nothing behind.
TEST_F(WorkersScreen, SearchRuleTable)
{
    // Added out of order and in mixed case: the table expects "cron" before "Image-Resizer", which
    // a plain comparison of character codes would turn round.
    for (const char *id : {"api-gateway", "Image-Resizer", "legacy api", "cron"})
        store.addScript("acc", id);
    show();
    struct Case
    {
        QString typed;
        QStringList shown;
    };
    // Text of nothing but blanks counts as no search, yet blanks beside other characters are kept:
    // " api" finds "legacy api" but not "api-gateway", and "gateway " finds nothing because no id
    // has a space after that word. "API" finds both ids with "api", so case does not count.
    const QList<Case> cases{
        {"", {"api-gateway", "cron", "Image-Resizer", "legacy api"}},
        {" \t ", {"api-gateway", "cron", "Image-Resizer", "legacy api"}},
        {"API", {"api-gateway", "legacy api"}},
        {"image-r", {"Image-Resizer"}},
        {" api", {"legacy api"}},        // a typed space is sought too
        {"gateway ", {}},
        {"acc", {}},                     // only the id is searched
    };
    for (const Case &c : cases) {
        view->searchBar()->setText(c.typed);
        EXPECT_TRUE(waitUntil([&] { return listed() == c.shown; }))
            << "\"" << c.typed.toStdString() << "\": " << listed().join(", ").toStdString();
    }
    // Rests on the table's last case, whose "acc" is still in the search bar.
    EXPECT_EQ(view->noMatchText(), QStringLiteral("No Workers match \"acc\""));
    // The count is of the account's scripts and not of the rows left: it stays at 4 while the
    // search shows none.
    EXPECT_EQ(view->countText(), QStringLiteral("4 Worker scripts deployed to this account"));
}

TEST(WorkersModifiedLine, Table)
{
    // The instant that two of the cases share: 14:30 at +02:00 is 12:30 UTC, so both must give the
    // same line whatever the machine's time zone.
    const QDateTime when = QDateTime::fromString(QStringLiteral("2024-06-01T12:30:00.123Z"), Qt::ISODateWithMs);
    // An absent date and an empty one differ: the first reads "N/A", the second leaves nothing
    // after "Modified ". Text that is not a date with a fraction of a second is shown as it came.
    const QList<QPair<std::optional<QString>, QString>> cases{
        {std::nullopt, "Modified N/A"},
        {QStringLiteral("2024-06-01T12:30:00.123Z"), "Modified " + DisplayFormat::mediumDateTime(when)},
        {QStringLiteral("2024-06-01T14:30:00.123+02:00"), "Modified " + DisplayFormat::mediumDateTime(when)},
        {QStringLiteral("2024-06-01T12:30:00Z"), "Modified 2024-06-01T12:30:00Z"}, // no fraction: as sent
        {QStringLiteral("yesterday"), "Modified yesterday"},
        {QStringLiteral(""), "Modified "},
    };
    for (const auto &[modified, line] : cases) {
        WorkerScript script{QStringLiteral("s"), {}, {}, {}, {}};
        script.modifiedOn = modified;
        EXPECT_EQ(WorkerScriptsModel::modifiedLine(script), line) << modified.value_or("(absent)").toStdString();
    }
}

// The same Worker is opened twice, first while the account has no zone and then when it has one;
// only the button's state should differ.
TEST_F(WorkersScreen, AddRouteNeedsZones)
{
    store.addScript("acc", "alpha");
    show();
    EXPECT_FALSE(open("alpha").addRouteButton()->isEnabled());
    view->showList();
    server.addZone("alpha.test", "acc");
    // Going to another account and back makes the screen read "acc" afresh; the zone was added
    // after its first load, so the screen cannot know of it yet.
    view->setAccountContext(QStringLiteral("tok"), QStringLiteral("acc2"));
    view->setAccountContext(QStringLiteral("tok"), QStringLiteral("acc"));
    // Waits for a filled list too, not just for the flag: open() looks "alpha" up in the list and
    // would find nothing in one just cleared.
    ASSERT_TRUE(waitUntil([&] { return !view->viewModel()->isLoadingScripts() && !view->viewModel()->scripts().isEmpty(); }));
    EXPECT_TRUE(open("alpha").addRouteButton()->isEnabled());
}

// The sheets are built directly, with no server or screen: whether Save is enabled follows from
// the fields and the zones handed in.
TEST(WorkerSheets, SaveEnablementTable)
{
    const QList<Zone> zones{Zone{QStringLiteral("z1"), QStringLiteral("alpha.test"), {}}};
    struct RouteCase
    {
        QString pattern;
        bool enabled;
    };
    // A pattern of blanks alone counts as empty, while blanks around a real one do not stand in
    // its way.
    for (const RouteCase &c : QList<RouteCase>{{"", false}, {"   ", false}, {"\t ", false}, {" a/* ", true}, {"a/*", true}}) {
        // A new sheet for each case, so that an enabled state cannot be left over from the case
        // before.
        AddRouteSheet sheet(zones);
        sheet.patternField()->setText(c.pattern);
        EXPECT_EQ(!sheet.footer()->isPrimaryDisabled(), c.enabled) << "\"" << c.pattern.toStdString() << "\"";
    }
    // The pattern is one the table accepts, so the missing zone alone must be what keeps Save
    // disabled.
    AddRouteSheet noZone({});
    noZone.patternField()->setText(QStringLiteral("a/*"));
    EXPECT_TRUE(noZone.footer()->isPrimaryDisabled());

    struct SecretCase
    {
        QString name, value;
        bool enabled;
    };
    // Name and value follow different rules: a name of blanks is refused, but a single space is a
    // value like any other, so the value must not be trimmed before the check.
    const QList<SecretCase> secrets{
        {"", "v", false}, {"  ", "v", false}, {"KEY", "", false}, {" KEY ", "v", true}, {"KEY", " ", true},
    };
    for (const SecretCase &c : secrets) {
        AddSecretSheet sheet;
        sheet.nameField()->setText(c.name);
        sheet.valueField()->setText(c.value);
        EXPECT_EQ(!sheet.footer()->isPrimaryDisabled(), c.enabled)
            << "\"" << c.name.toStdString() << "\" / \"" << c.value.toStdString() << "\"";
    }
}

// Calls `painted` each time `widget` gets a paint event, before it paints.
class PaintWatch : public QObject
{
public:
    // Keeps the callback and watches the widget without owning it. What the callback captures by
    // reference must outlive this object.
    PaintWatch(QWidget *widget, std::function<void()> painted) : m_painted(std::move(painted))
    {
        // Qt drops the filter by itself when this object is destroyed, so no removal is needed.
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted();
        // False passes the event on; true would swallow it and the widget would never paint.
        return false;
    }

private:
    std::function<void()> m_painted;
};

// Takes the log box through its states: idle, waiting, a line received, a stream ended by the
// server, and a start the API refuses, which must bring it back to idle.
TEST_F(WorkersScreen, LogBoxPlaceholdersAndLines)
{
    FakeTailServer tails;
    ASSERT_TRUE(tails.listen());
    // Set before the tail is started, so that the session opens on this test's tail server.
    store.tailURL = tails.url().toString();
    store.addScript("acc", "alpha");
    show();
    WorkerScriptDetailView &detail = open("alpha");
    QPlainTextEdit *log = detail.logBox();
    // What the box last drew: its placeholder at its last paint.
    QString drawnPlaceholder;
    // The filter goes on the viewport, because that is the widget a scroll area's contents are
    // painted on. Declared after the string it writes to, so it is gone before the string is.
    PaintWatch watch(log->viewport(), [&] { drawnPlaceholder = log->placeholderText(); });
    EXPECT_TRUE(log->isReadOnly());
    EXPECT_EQ(log->placeholderText(), QStringLiteral("Start tailing to see real-time logs from this Worker."));
    detail.tailButton()->click();
    // The session must be open on the server's side before text can be sent through it.
    ASSERT_TRUE(waitUntil([&] { return tails.openSessionCount() == 1; }));
    EXPECT_EQ(log->placeholderText(), QStringLiteral("Waiting for requests\u2026"));
    EXPECT_EQ(detail.tailButton()->text(), QStringLiteral("Stop"));
    tails.sendText(QStringLiteral("plain text"));
    ASSERT_TRUE(waitUntil([&] { return log->toPlainText() == QStringLiteral("plain text"); }));
    // The far end closes the stream here. The user did not press Stop, so the page has to say that
    // the stream ended.
    tails.close(QWebSocketProtocol::CloseCodeGoingAway);
    ASSERT_TRUE(waitUntil([&] { return detail.connectionErrorLabel()->isVisible(); }));
    EXPECT_TRUE(detail.connectionErrorLabel()->text().startsWith("Log stream disconnected"));

    // A new start the API refuses: no tail runs, so neither the old stream's end nor a wait is shown.
    server.injectFault("POST", QRegularExpression(".*/workers/scripts/alpha/tails$"),
                       FakeCloudflareServer::Fault::error(403, 10000, "Tail not allowed"));
    detail.tailButton()->click();
    // Checked right after the click, with no wait: the old message has to go as the start is asked
    // for, not when the answer comes.
    EXPECT_FALSE(detail.connectionErrorLabel()->isVisible()) << "a new start leaves the last stream's end behind";
    // Two requests: the first start's and the refused one. Without the count, the wait could end
    // before the refused start had reached the server.
    ASSERT_TRUE(waitUntil([&] { return !view->viewModel()->isTailing() && server.requests("POST", ".*/tails$").size() == 2; }));
    // Nothing signals that a message will not come, so a late one is given a moment to appear
    // before its absence is checked.
    QTest::qWait(50);
    EXPECT_FALSE(detail.connectionErrorLabel()->isVisible());
    EXPECT_EQ(log->placeholderText(), QStringLiteral("Start tailing to see real-time logs from this Worker."));
    // The property alone proves little: a box that was not repainted would still show "Waiting for
    // requests" to the user. This waits for a paint made with the idle text.
    EXPECT_TRUE(waitUntil([&] {
        return drawnPlaceholder == QStringLiteral("Start tailing to see real-time logs from this Worker.");
    })) << "still drawn: " << drawnPlaceholder.toStdString();
    EXPECT_EQ(detail.tailButton()->text(), QStringLiteral("Start Tail"));
    EXPECT_EQ(tails.openSessionCount(), 0);
}

// An exception's line is drawn with glyphs the box's font has: no empty box where the cross mark stands.
TEST_F(WorkersScreen, AnExceptionsMarkIsAGlyphTheLogFontHas)
{
    FakeTailServer tails;
    ASSERT_TRUE(tails.listen());
    // The session opens where the store says, so this must come before the tail button is clicked.
    store.tailURL = tails.url().toString();
    store.addScript("acc", "alpha");
    show();
    WorkerScriptDetailView &detail = open("alpha");
    QPlainTextEdit *log = detail.logBox();
    detail.tailButton()->click();
    ASSERT_TRUE(waitUntil([&] { return tails.openSessionCount() == 1; }));
    // Two exceptions in one event, so the line also shows how their messages are joined: "x" and
    // "y" become "x; y" after a single mark.
    tails.sendText(QStringLiteral(R"({"outcome": "exception", "exceptions": [{"message": "x"}, {"message": "y"}]})"));
    ASSERT_TRUE(waitUntil([&] { return !log->toPlainText().isEmpty(); }));
    const QString shown = log->toPlainText();
    EXPECT_EQ(shown, QStringLiteral("[exception] \u2718 x; y"));
    // Built from the box's own font, since another font may well have a glyph that this one lacks.
    const QFontMetrics metrics(log->font());
    // Goes by code point and not by UTF-16 unit, so a character outside the basic plane would be
    // looked up whole instead of as two halves that no font has.
    for (const char32_t c : shown.toUcs4())
        EXPECT_TRUE(metrics.inFontUcs4(c)) << "U+" << QString::number(c, 16).toUpper().toStdString() << " in "
                                           << QFontInfo(log->font()).family().toStdString();
}

// The detail's bar comes when the window gets too short for it: the controls on the right stay put.
TEST_F(WorkersScreen, TheDetailsScrollBarMovesNoControlSideways)
{
    store.addScript("acc", "alpha");
    show();
    // Tall enough for the whole page, so that the test starts without a scroll bar; the check
    // below stops it if that no longer holds.
    view->resize(900, 1400);
    WorkerScriptDetailView &detail = open("alpha");
    QApplication::processEvents();
    auto *scroll = detail.findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    ASSERT_FALSE(scroll->verticalScrollBar()->isVisible());
    // The button's right edge in the page's coordinates. Pending events run first, or the position
    // could be the one from before the resize was laid out.
    const auto rightEdge = [&] {
        QApplication::processEvents();
        return detail.tailButton()->mapTo(&detail, QPoint(detail.tailButton()->width(), 0)).x();
    };
    const int before = rightEdge();
    view->resize(900, 300);
    QApplication::processEvents();
    ASSERT_TRUE(scroll->verticalScrollBar()->isVisible());
    // A bar that took its width from the contents would push the button to the left by that much.
    EXPECT_EQ(rightEdge(), before);
    view->resize(900, 1400);
    QApplication::processEvents();
    ASSERT_FALSE(scroll->verticalScrollBar()->isVisible());
    EXPECT_EQ(rightEdge(), before);
}

// ---- View model against the fake ---------------------------------------------------------------

class WorkersRoutes : public WorkersScreen
{
protected:
    // Drives the view model with no screen around it. The fixture's view stays null, so show(),
    // open() and listed() have no part in these tests unless a test calls show().
    std::shared_ptr<WorkersViewModel> vm = std::make_shared<WorkersViewModel>();
};

TEST_F(WorkersRoutes, AtMostSixRouteListingsInFlight)
{
    // Many more zones than may be asked at once, so that the limit is reached: at six together,
    // twenty listings take at least four rounds.
    const auto zones = server.addZones(20, "acc");
    store.addScript("acc", "alpha");
    for (const auto *zone : zones)
        store.addRoute(zone->id, zone->name + "/*", "alpha");
    // The delay keeps listings open long enough to overlap; answered at once, they could look as
    // if they ran one by one.
    server.injectFault("GET", QRegularExpression(".*/workers/routes"), FakeCloudflareServer::Fault::delay(60), 100);
    int inFlight = 0;
    int most = 0;
    // Counts a listing from its arrival at the server to its answer and keeps the highest number
    // seen. Other requests are left out by their path, here and below, so the two counts stay in
    // step.
    QObject::connect(&server, &FakeCloudflareServer::requestReceived, &server, [&](int i) {
        if (server.requests().at(i).path.endsWith("/workers/routes"))
            most = std::max(most, ++inFlight);
    });
    QObject::connect(&server, &FakeCloudflareServer::requestAnswered, &server, [&](int i) {
        if (server.requests().at(i).path.endsWith("/workers/routes"))
            --inFlight;
    });
    vm->loadScripts("tok", "acc");
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingScripts(); }));
    vm->selectScript(vm->scripts().first());
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingRoutes(); }, std::chrono::seconds(20)));
    EXPECT_EQ(vm->routes().size(), 20);
    EXPECT_LE(most, RequestBudget::fanOutWidth);
    // Without a lower bound, a client asking for one zone at a time would pass the limit above.
    EXPECT_GE(most, 2); // they do run side by side
}

TEST_F(WorkersRoutes, RoutesOfAnEarlierScriptArriveTooLate)
{
    const QString zone = server.addZone("shared.test", "acc").id;
    store.addScript("acc", "alpha");
    store.addScript("acc", "beta");
    store.addRoute(zone, "a.shared.test/*", "alpha");
    store.addRoute(zone, "b.shared.test/*", "beta");
    store.addSecret("acc", "alpha", "A_ONLY");
    vm->loadScripts("tok", "acc");
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingScripts(); }));
    // Alpha's answers come late; beta is selected meanwhile and answers at once.
    server.injectFault("GET", QRegularExpression(".*/workers/routes"), FakeCloudflareServer::Fault::delay(300));
    // This path names alpha, so beta's secrets are not held up. The path of the route listings
    // names no script.
    server.injectFault("GET", QRegularExpression(".*/scripts/alpha/secrets"), FakeCloudflareServer::Fault::delay(300));
    vm->selectScript(vm->scripts().at(0));
    // Alpha's reads must be at the server before beta is selected. The route delay would fit
    // beta's listing just as well, and beta could otherwise be the one to take it.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() >= 4; }));
    vm->selectScript(vm->scripts().at(1));
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingRoutes() && !vm->isLoadingSecrets(); }));
    // Longer than the 300 ms delay, so alpha's answers have had their chance to overwrite beta's.
    QTest::qWait(450); // alpha's answers have come by now
    // Both scripts have a route in the same zone, so a late answer let in would show as a second
    // route or as alpha's pattern.
    ASSERT_EQ(vm->routes().size(), 1);
    EXPECT_EQ(vm->routes().first().route.pattern, QStringLiteral("b.shared.test/*"));
    // Beta has no secrets: A_ONLY here could only have come from alpha's answer.
    EXPECT_TRUE(vm->secrets().isEmpty());
    EXPECT_EQ(vm->selectedScript()->id, QStringLiteral("beta"));
}

// The window is taken down while a Worker's page still reads its routes: the stopped read says so to no screen
// that is being taken down (it used to rebuild the page's routes there, and crash).
TEST_F(WorkersScreen, AWindowTakenDownWhileAWorkersRoutesAreReadStopsQuietly)
{
    const QString zone = server.addZone("alpha.test", "acc").id;
    store.addScript("acc", "alpha");
    store.addRoute(zone, "alpha.test/*", "alpha");
    // A held answer does not come until it is released, so the read is sure to be under way when
    // the window goes; a delay would leave that to timing.
    server.injectFault("GET", QRegularExpression(".*/workers/routes"), FakeCloudflareServer::Fault::held());
    auto window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    // Made here and not by show(): the layout gives it to the window, so it is destroyed as a
    // child in the course of the window's own destruction.
    auto *screen = new WorkersView(QStringLiteral("tok"), QStringLiteral("acc"));
    layout->addWidget(screen);
    window->resize(900, 640);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return !screen->viewModel()->isLoadingScripts(); }));
    ASSERT_FALSE(screen->viewModel()->scripts().isEmpty());
    screen->openScript(screen->viewModel()->scripts().first());
    ASSERT_TRUE(screen->detailView());
    ASSERT_TRUE(waitUntil([&] { return !server.requests("GET", ".*/workers/routes").isEmpty(); }));
    ASSERT_TRUE(screen->viewModel()->isLoadingRoutes());
    // With the focus inside the page, taking the window down also has to take the focus away from
    // a widget that is being destroyed.
    screen->detailView()->setFocus();
    // No check follows: the test passes if the destruction comes through without a crash.
    window.reset();
    // Released only now, so that it was the destruction that stopped the read, and not an answer.
    server.releaseHeld();
}

TEST_F(WorkersScreen, AnotherAccountStopsTheTailClearsAndReloads)
{
    FakeTailServer tails;
    ASSERT_TRUE(tails.listen());
    store.tailURL = tails.url().toString();
    store.addScript("acc", "alpha");
    store.addScript("acc2", "other");
    show();
    WorkerScriptDetailView &detail = open("alpha");
    detail.tailButton()->click();
    ASSERT_TRUE(waitUntil([&] { return tails.openSessionCount() == 1; }));
    tails.sendText(QStringLiteral("line"));
    ASSERT_TRUE(waitUntil([&] { return view->viewModel()->tailConnection()->logLines().size() == 1; }));

    // Takes the open page down, so the detail reference must not be used from here on.
    view->setAccountContext(QStringLiteral("tok"), QStringLiteral("acc2"));
    // This and the next three checks do not wait: the old account's page, tail, lines and
    // selection have to be gone by the time the call returns.
    EXPECT_EQ(view->detailView(), nullptr);
    EXPECT_FALSE(view->viewModel()->isTailing());
    EXPECT_TRUE(view->viewModel()->tailConnection()->logLines().isEmpty());
    EXPECT_FALSE(view->viewModel()->selectedScript().has_value());
    ASSERT_TRUE(waitUntil([&] { return !view->viewModel()->isLoadingScripts() && !listed().isEmpty(); }));
    EXPECT_EQ(listed(), QStringList{"other"});
    // The socket's close and the tail's deletion go over the network, so unlike the state above
    // they are waited for.
    ASSERT_TRUE(waitUntil([&] { return tails.sessions().first().closed && store.openTails.isEmpty(); }));
    // 1001 is the WebSocket code for "going away".
    EXPECT_EQ(tails.sessions().first().closeCode, 1001);
    // A stream that the screen itself stopped has not failed, so no error may be left for the next
    // page to show.
    EXPECT_FALSE(view->viewModel()->tailConnection()->connectionError().has_value());
}

// Going back to the list ends the live tail: its socket closes and the tail is deleted on the server,
// whether by "‹ Workers" or by Escape.
TEST_F(WorkersScreen, BackToTheListStopsAndDeletesTheTail)
{
    FakeTailServer tails;
    ASSERT_TRUE(tails.listen());
    store.tailURL = tails.url().toString();
    store.addScript("acc", "alpha");
    show();
    // Each way acts on the open page as a user would. An ASSERT inside one of these leaves only
    // the lambda, so the checks after the call still run.
    const QList<std::pair<const char *, std::function<void(WorkerScriptDetailView &)>>> ways{
        {"‹ Workers", [](WorkerScriptDetailView &d) {
             auto *back = d.findChild<QToolButton *>(QStringLiteral("backToWorkers"));
             ASSERT_TRUE(back);
             QTest::mouseClick(back, Qt::LeftButton);
         }},
        {"Escape", [](WorkerScriptDetailView &d) { QTest::keyClick(&d, Qt::Key_Escape); }},
    };
    // A round opens exactly one session, so the round's index is also the index of its session on
    // the tail server.
    for (qsizetype i = 0; i < ways.size(); ++i) {
        SCOPED_TRACE(ways[i].first);
        WorkerScriptDetailView &detail = open("alpha");
        detail.tailButton()->click();
        // Waits for the socket and for the tail on the server, as both have to exist before their
        // end can be checked.
        ASSERT_TRUE(waitUntil([&] { return tails.openSessionCount() == 1 && store.openTails.size() == 1; }));
        tails.sendText(QStringLiteral("line"));
        ASSERT_TRUE(waitUntil([&] { return view->viewModel()->tailConnection()->logLines().size() == 1; }));
        // The server keeps the requests of earlier rounds, so the number so far is taken and one
        // more is expected below.
        const int deletesBefore = int(server.requests("DELETE", ".*/workers/scripts/alpha/tails/.*").size());

        ways[i].second(detail);
        // The way just taken closed the page, so from here the state is read through the view and
        // not through the page.
        EXPECT_EQ(view->detailView(), nullptr);
        EXPECT_FALSE(view->viewModel()->isTailing());
        ASSERT_TRUE(waitUntil([&] { return tails.sessions().at(i).closed && store.openTails.isEmpty(); }));
        EXPECT_EQ(tails.openSessionCount(), 0);
        // Exactly one more: a tail deleted twice would fail as surely as one not deleted.
        EXPECT_EQ(server.requests("DELETE", ".*/workers/scripts/alpha/tails/.*").size(), deletesBefore + 1);
    }
}

} // namespace

// The three Workers confirmations are the kit's destructive confirmation: texts and roles as before,
// "Cancel" the default (and Escape), the destructive button in the kit's red; confirming does the deletion.
TEST_F(WorkersScreen, ConfirmationsAreTheKitsDestructiveConfirmation)
{
    store.addScript("acc", "alpha");
    store.addSecret("acc", "alpha", "API_KEY");
    const QString zoneId = server.addZone("shop.test", "acc").id;
    store.addRoute(zoneId, "shop.test/*", "alpha");
    show();
    WorkerScriptDetailView &detail = open("alpha");
    // The confirmations below are asked for by row index, so row 0 has to exist in both lists.
    ASSERT_EQ(view->viewModel()->routes().size(), 1);
    ASSERT_EQ(view->viewModel()->secrets().size(), 1);

    // Waits for the named box, checks what the three confirmations share and returns it, or null
    // when the box or one of its buttons is missing. The caller must assert on the result before
    // clicking.
    const auto check = [&](const QString &name, const QString &title, const QString &confirm) -> QMessageBox * {
        QMessageBox *box = nullptr;
        // The pointer is assigned inside the condition, so the box is looked up again at each try
        // until it is there and visible.
        EXPECT_TRUE(waitUntil([&] { return (box = view->window()->findChild<QMessageBox *>(name)) && box->isVisible(); }));
        if (!box)
            return nullptr;
        EXPECT_EQ(box->windowTitle(), title);
        auto *confirmButton = box->findChild<QPushButton *>("confirmButton");
        auto *cancelButton = box->findChild<QPushButton *>("cancelButton");
        EXPECT_TRUE(confirmButton && cancelButton);
        if (!confirmButton || !cancelButton)
            return nullptr;
        EXPECT_EQ(confirmButton->text(), confirm);
        EXPECT_EQ(box->buttonRole(confirmButton), QMessageBox::DestructiveRole);
        // The default and the Escape button are both the harmless one, so neither Enter nor Escape
        // pressed by habit deletes anything.
        EXPECT_EQ(box->defaultButton(), cancelButton);
        EXPECT_EQ(box->escapeButton(), cancelButton);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        return box;
    };

    detail.confirmRemoveRoute(0);
    QMessageBox *box = check("removeRouteConfirm", "Remove Route", "Remove \"shop.test/*\"");
    ASSERT_TRUE(box);
    QTest::mouseClick(box->findChild<QPushButton *>("confirmButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->viewModel()->routes().isEmpty(); }));

    // The secret's box is cancelled where the other two are confirmed, so both outcomes are
    // covered.
    detail.confirmDeleteSecret(0);
    box = check("deleteSecretConfirm", "Delete Secret", "Delete \"API_KEY\"");
    ASSERT_TRUE(box);
    QTest::mouseClick(box->findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
    // Gives a deletion sent by mistake time to show before the secret is counted.
    QTest::qWait(50);
    EXPECT_EQ(view->viewModel()->secrets().size(), 1); // kept

    // A Worker is deleted from the list, so the page is left first; the detail reference ends
    // here.
    view->showList();
    view->confirmDelete(view->viewModel()->scripts().first());
    box = check("deleteWorkerConfirm", "Delete Worker", "Delete \"alpha\"");
    ASSERT_TRUE(box);
    QTest::mouseClick(box->findChild<QPushButton *>("confirmButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->viewModel()->scripts().isEmpty(); }));
}

namespace {

// A box scrolled up keeps its place and its selection while events arrive past the cap; a box at the
// bottom follows the newest line.
TEST_F(WorkersScreen, LogBoxKeepsScrollAndSelectionPastTheCap)
{
    store.addScript("acc", "alpha");
    show();
    WorkerScriptDetailView &detail = open("alpha");
    QPlainTextEdit *log = detail.logBox();
    WorkerTailConnection *tail = view->viewModel()->tailConnection();
    // One event in the JSON form a tail sends; the box shows it as "[ok] event N".
    const auto event = [](int i) {
        return QStringLiteral("{\"outcome\":\"ok\",\"logs\":[{\"message\":[\"event %1\"]}]}").arg(i);
    };
    // The lines go straight to the connection, so no tail server is needed and no network timing
    // comes in.
    for (int i = 0; i < 300; ++i)
        tail->appendFormattedLine(event(i));
    QScrollBar *bar = log->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()); // at the bottom, following

    // Scrolled up, with "event 250" selected.
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    const QString selected = QStringLiteral("[ok] event 250");
    // Nothing has been dropped yet at 300 lines, so block 250 is still event 250.
    QTextCursor cursor(log->document()->findBlockByNumber(250));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    log->setTextCursor(cursor);
    // Setting the cursor may scroll the box to bring it into view, so the chosen place is put
    // back.
    bar->setValue(scrolled);
    ASSERT_EQ(log->textCursor().selectedText(), selected);

    // Brings the total to 600, of which the last 500 stay: event 100 becomes the first line and
    // event 599 the last.
    for (int i = 300; i < 600; ++i)
        tail->appendFormattedLine(event(i));
    EXPECT_EQ(log->document()->blockCount(), WorkerTailConnection::maxLines);
    EXPECT_EQ(log->document()->firstBlock().text(), QStringLiteral("[ok] event 100"));
    EXPECT_EQ(log->document()->lastBlock().text(), QStringLiteral("[ok] event 599"));
    EXPECT_EQ(bar->value(), scrolled);
    // The selection follows its text and not its position: with 100 lines gone from the top, event
    // 250 has moved from block 250 to block 150.
    EXPECT_EQ(log->textCursor().selectedText(), selected);

    // Back at the bottom: it follows again.
    bar->setValue(bar->maximum());
    // The box is full, so this line also pushes the oldest one out: following has to work while
    // the text shrinks at the top.
    tail->appendFormattedLine(event(600));
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(log->document()->lastBlock().text(), QStringLiteral("[ok] event 600"));
    EXPECT_EQ(log->document()->blockCount(), WorkerTailConnection::maxLines);

    // A selection in lines that are dropped goes with them; a raw text with line breaks stays one line.
    QTextCursor first(log->document()->firstBlock());
    first.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    log->setTextCursor(first);
    // Drops event 101, the first line and the one selected; the next line then drops event 102.
    tail->appendFormattedLine(QStringLiteral("raw\ntext"));
    tail->appendFormattedLine(event(601));
    EXPECT_FALSE(log->textCursor().hasSelection());
    EXPECT_EQ(log->document()->blockCount(), WorkerTailConnection::maxLines);
    // The raw text is next to last, with event 601 after it. Its break is stored as a line
    // separator inside one block; a real block break would count as two lines against the cap.
    EXPECT_EQ(log->document()->findBlockByNumber(WorkerTailConnection::maxLines - 2).text(),
              QStringLiteral("raw") + QChar(QChar::LineSeparator) + QStringLiteral("text"));
}

// A box at the bottom follows the newest line whatever the length of the lines before it: a long line is
// laid out over many rows only when it is drawn, the box full or not, at any width.
TEST_F(WorkersScreen, LogBoxFollowsPastALongLine)
{
    store.addScript("acc", "alpha");
    show();
    WorkerScriptDetailView &detail = open("alpha");
    QPlainTextEdit *log = detail.logBox();
    WorkerTailConnection *tail = view->viewModel()->tailConnection();
    // The text goes into the JSON as it is, so it must hold no quotes or backslashes.
    const auto event = [](const QString &text) {
        return QStringLiteral(R"({"outcome":"ok","logs":[{"message":["%1"]}]})").arg(text);
    };
    // The rectangle is in the viewport's coordinates, so the newest line is in view when its top
    // is not above 0 and its bottom not below the viewport's height.
    const auto newestInView = [&] {
        QTextCursor end(log->document());
        end.movePosition(QTextCursor::End);
        const QRect newest = log->cursorRect(end);
        return newest.top() >= 0 && newest.bottom() <= log->viewport()->height();
    };
    // With 30 lines, the three widths add six lines each and the box ends at 48, well below the
    // cap. Starting from a full box, each line added drops one as well.
    for (const int before : {30, WorkerTailConnection::maxLines}) {
        tail->clearLogLines();
        for (int i = 0; i < before; ++i)
            tail->appendFormattedLine(event(QStringLiteral("line %1").arg(i)));
        // The width decides over how many rows the long line wraps, and so how far the box has to
        // scroll.
        for (const int width : {700, 950, 1200}) {
            SCOPED_TRACE(testing::Message() << before << " lines before, " << width << " px");
            view->resize(width, 619);
            QApplication::processEvents();
            // Not JSON, so it is shown as raw text, and long enough to wrap at all three widths.
            tail->appendFormattedLine(QString(9000, 'x'));
            QApplication::processEvents(); // drawn
            for (int i = 0; i < 5; ++i) {
                tail->appendFormattedLine(event(QStringLiteral("after %1").arg(i)));
                QApplication::processEvents();
            }
            EXPECT_TRUE(newestInView());
            EXPECT_EQ(log->document()->lastBlock().text(), QStringLiteral("[ok] after 4"));
        }
    }
}

// A line cannot reorder what follows it: hidden characters are written out, line breaks and tabs stay.
TEST_F(WorkersScreen, LogBoxWritesOutHiddenCharacters)
{
    store.addScript("acc", "alpha");
    show();
    WorkerScriptDetailView &detail = open("alpha");
    WorkerTailConnection *tail = view->viewModel()->tailConnection();
    // In a raw literal the escapes reach the JSON reader unread, and it turns them into the
    // characters. U+202E makes the text after it run from right to left, so the name would seem to
    // end in another extension.
    tail->appendFormattedLine(QStringLiteral(R"({"outcome":"ok","logs":[{"message":["paid \u202Egnp.exe\tdone\nnext"]}]})"));
    EXPECT_EQ(detail.logBox()->document()->lastBlock().text(),
              QStringLiteral("[ok] paid <U+202E>gnp.exe\tdone") + QChar(QChar::LineSeparator) + QStringLiteral("next"));
}

} // namespace

// Live Logs names one Worker: another one opened after a tail shows none of its lines and not its
// stream's end, whether it was left by "‹ Workers" or its stream had ended first.
TEST_F(WorkersScreen, AnotherWorkerShowsNoneOfTheLastOnesLiveLogs)
{
    FakeTailServer tails;
    ASSERT_TRUE(tails.listen());
    store.tailURL = tails.url().toString();
    store.addScript("acc", "alpha");
    store.addScript("acc", "beta");
    show();
    WorkerScriptDetailView &detail = open("alpha");
    detail.tailButton()->click();
    ASSERT_TRUE(waitUntil([&] { return tails.openSessionCount() == 1; }));
    tails.sendText(QStringLiteral("alpha's line"));
    // The connection belongs to the view model and not to a page, so the pointer holds after the
    // page is left, which is also why its lines and its error have to be cleared for the next
    // Worker.
    WorkerTailConnection *tail = view->viewModel()->tailConnection();
    ASSERT_TRUE(waitUntil([&] { return tail->logLines().size() == 1; }));
    // Cuts the stream from the server's side, so alpha leaves both a line and an error behind.
    tails.drop();
    ASSERT_TRUE(waitUntil([&] { return tail->connectionError().has_value(); }));

    view->showList();
    WorkerScriptDetailView &other = open("beta");
    EXPECT_TRUE(tail->logLines().isEmpty());
    EXPECT_FALSE(tail->connectionError().has_value());
    // Gathers what a user could read on the page. Hidden labels are left out, as text they may
    // still hold is not on show.
    QStringList shown;
    for (auto *label : other.findChildren<QLabel *>())
        if (label->isVisible())
            shown << label->text();
    for (auto *log : other.findChildren<QPlainTextEdit *>())
        shown << log->toPlainText();
    const QString shownText = shown.join('\n');
    EXPECT_FALSE(shownText.contains(QStringLiteral("alpha's line"))) << shownText.toStdString();
    EXPECT_FALSE(shownText.contains(QStringLiteral("Log stream disconnected"))) << shownText.toStdString();
}

// Delete on the current row asks for that Worker's deletion, as the row's context menu does.
TEST_F(WorkersScreen, DeleteOnTheCurrentRowAsksForItsDeletion)
{
    store.addScript("acc", "alpha");
    store.addScript("acc", "beta");
    show();
    QListView *list = view->scaffold()->listView();
    // The key press is meant for the list, so the list gets the focus first.
    list->setFocus();
    // The second row, so that a deletion aimed at the first one regardless of the current row
    // would name the wrong Worker.
    list->setCurrentIndex(list->model()->index(1, 0));
    const QString name = list->model()->index(1, 0).data().toString();
    QTest::keyClick(list, Qt::Key_Delete);
    QMessageBox *box = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (box = view->window()->findChild<QMessageBox *>("deleteWorkerConfirm")) && box->isVisible(); }));
    EXPECT_TRUE(box->findChild<QPushButton *>("confirmButton")->text().contains(name)) << name.toStdString();
}
