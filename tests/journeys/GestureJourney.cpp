#include "journeys/Journey.h"

#include "support/FakeCloudflareServerKV.h"
#include "support/FakeCloudflareServerPages.h"
#include "support/FakeCloudflareServerR2.h"
#include "support/FakeCloudflareServerTunnels.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "views/components/GestureGuard.h"
#include "views/kv/KVKeyRow.h"
#include "views/r2/R2ObjectRow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <iterator>
#include <vector>

// A double-click on a row that opens on a click: the row opens once, and the second press, drawn over by
// the opened page, acts on nothing there.

namespace {

const QString account = QStringLiteral("acc-acme");

// A control's place on screen.
QRect globalRect(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// The first visible, enabled widget named `name` (buttons of the same kind share a name).
QWidget *firstShown(QWidget *window, const QString &name)
{
    for (QWidget *widget : window->findChildren<QWidget *>(name))
        if (widget->isVisible() && widget->isEnabled())
            return widget;
    return nullptr;
}

// A delegate-painted control of the first row of the list named `list`, on screen.
QRect firstRowControl(QWidget *window, const QString &list, QRect (*control)(const QRect &))
{
    auto *view = window->findChild<QAbstractItemView *>(list);
    if (!view || !view->isVisible() || !view->model() || view->model()->rowCount() == 0)
        return {};
    const QRect row = view->visualRect(view->model()->index(0, 0));
    const QRect local = control(row);
    return QRect(view->viewport()->mapToGlobal(local.topLeft()), local.size());
}

struct OpenCase
{
    const char *name;
    QString section;
    QString list;
    // A widget of the opened page (one page, one widget: reopening makes a new one).
    QString page;
    QString back;
    std::function<void(FakeCloudflareServer &, FakeWorkersStore &)> arrange;
    // What the later presses would reach on the opened page, on screen; empty while it is not drawn.
    std::function<QRect(QWidget *window)> target;
    // Whether that control acted; by default it asked for a confirmation or sent a PUT.
    std::function<bool(QWidget *window)> acted = {};
};

void PrintTo(const OpenCase &c, std::ostream *out)
{
    *out << c.name;
}

// The presses after the first, in milliseconds from it, all at the control's place; the first press is
// `firstAway` pixels to its left.
struct Gesture
{
    const char *name;
    QList<int> later;
    int firstAway;
    // The later press is a click of its own: it reaches the control.
    bool acts;
};

const Gesture gestures[] = {
    {"DoubleClick120", {120}, 0, false},      {"SlowDoubleClick450", {450}, 0, false},
    {"SlowDoubleClick800", {800}, 0, false},  {"TripleClick120", {120, 240}, 0, false},
    {"TripleClick205", {205, 410}, 0, false}, {"AgainAfter1200", {1200}, 0, true},
    {"TwentyPixelsAway150", {150}, 20, true},
};

using GestureParam = std::tuple<OpenCase, Gesture, int>;

class ListJourney : public Journey
{
protected:
    FakeWorkersStore workers;

    // The pointer's events as the window system gives them: to the window, stamped in milliseconds.
    void send(QEvent::Type type, const QPoint &global, Qt::MouseButtons buttons, int stamp)
    {
        QWindow *handle = window()->windowHandle();
        qt_handleMouseEvent(handle, handle->mapFromGlobal(global), global, buttons, Qt::LeftButton, type, {}, stamp);
        QCoreApplication::processEvents();
    }
};

class DoubleClickJourney : public ListJourney, public ::testing::WithParamInterface<GestureParam>
{
};

class BackJourney : public ListJourney, public ::testing::WithParamInterface<OpenCase>
{
};

} // namespace

TEST_P(DoubleClickJourney, ARowOpensOnceAndTheRestOfTheGestureActsOnNothingInIt)
{
    const auto &[c, g, answerMs] = GetParam();
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    c.arrange(fake, workers);
    launch();
    openSection(QStringLiteral("Sites/Zones"));
    waitForAccountSelected(account);
    if (c.section != QStringLiteral("Sites/Zones"))
        openSection(c.section);
    auto *list = waitFor<QAbstractItemView>(c.list);
    waitUntil([&] { return list->model() && list->model()->rowCount() >= 10; }, QStringLiteral("a page of rows"));
    settle();

    // Where the opened page puts the control: open the first row once and come back.
    QPoint at;
    if (c.target) {
        click(list->viewport(), list->visualRect(list->model()->index(0, 0)).center());
        waitFor(c.page);
        waitUntil([&] { return !c.target(window()).isEmpty(); }, QStringLiteral("the control on the opened page"));
        // Every read of the page answered: a part read later moves the control, and the gesture's page waits for
        // it where the page puts it once read.
        settle();
        at = c.target(window()).center();
        click(waitFor(c.back));
        list = waitFor<QAbstractItemView>(c.list);
        settle();
    } else {
        at = list->viewport()->mapToGlobal(list->visualRect(list->model()->index(2, 0)).center());
    }
    const QPoint first = at - QPoint(g.firstAway, 0);
    const QModelIndex pointed = list->indexAt(list->viewport()->mapFromGlobal(first));
    ASSERT_TRUE(pointed.isValid()) << "no row under the control at " << first.x() << "," << first.y();
    const QString rowText = pointed.data().toString();

    if (answerMs > 0)
        fake.injectFault("GET", QRegularExpression(QStringLiteral(".*")), FakeCloudflareServer::Fault::delay(answerMs), -1);
    const int start = mark();
    const int stamp = QTest::lastMouseTimestamp + 10'000;
    send(QEvent::MouseButtonPress, first, Qt::LeftButton, stamp);
    send(QEvent::MouseButtonRelease, first, Qt::NoButton, stamp + 40);
    QWidget *page = waitFor(c.page);
    ASSERT_TRUE(GestureGuard::instance()->isArmed());
    for (int later : g.later) {
        // The page is drawn, its control under the pointer, before each later press.
        waitUntil([&] { return !c.target || c.target(window()).contains(at) || QApplication::activeModalWidget(); },
                  QStringLiteral("the control under the pointer"));
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, stamp + later); // Qt makes double-clicks of some
        send(QEvent::MouseButtonRelease, at, Qt::NoButton, stamp + later + 40);
    }
    QTest::lastMouseTimestamp = stamp + g.later.last() + 10'000;
    if (g.acts) {
        waitUntil([&] { return c.acted ? c.acted(window()) : QApplication::activeModalWidget() || !sent("PUT", QStringLiteral(".*")).isEmpty(); },
                  QStringLiteral("the control to act"));
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
    }
    settle();
    fake.clearFaults();

    EXPECT_EQ(shown(c.page), page) << "the row was opened again";
    if (!rowText.isEmpty()) {
        EXPECT_TRUE(textsShownIn(page).join('\n').contains(rowText)) << rowText.toStdString();
    }
    if (g.acts)
        return;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << screenText().toStdString();
    for (QDialog *dialog : window()->findChildren<QDialog *>()) {
        EXPECT_FALSE(dialog->isVisible()) << dialog->objectName().toStdString();
    }
    if (c.acted) {
        EXPECT_FALSE(c.acted(window()));
    }
    for (const Request &request : sentSince(start)) { // reads only (analytics are read by a GraphQL POST)
        EXPECT_TRUE(request.method == "GET" || request.path.endsWith("/graphql")) << request.requestLine.toStdString();
    }
}

namespace {

QJsonObject threeRoutes()
{
    return {{"ingress", QJsonArray{QJsonObject{{"hostname", "app.example.com"}, {"service", "http://localhost:3000"}},
                                   QJsonObject{{"hostname", "grafana.example.com"}, {"service", "http://localhost:3001"}},
                                   QJsonObject{{"hostname", "wiki.example.com"}, {"service", "http://localhost:3002"}},
                                   QJsonObject{{"service", "http_status:404"}}}}};
}

const auto widgetNamed = [](const char *name) {
    return [name = QString::fromLatin1(name)](QWidget *window) {
        QWidget *widget = firstShown(window, name);
        return widget ? globalRect(widget) : QRect();
    };
};

// The lists, each with a control of its opened page standing over one of its rows.
std::vector<OpenCase> openCases()
{
    return {
        OpenCase{"Tunnels", QStringLiteral("Zero Trust Tunnels"), QStringLiteral("tunnelsList"), QStringLiteral("tunnelConfig"),
                 QStringLiteral("tunnelsBack"),
                 [](FakeCloudflareServer &fake, FakeWorkersStore &) {
                     auto *tunnels = FakeCloudflareServerTunnels::install(fake);
                     for (int i = 0; i < 20; ++i)
                         tunnels->setConfig(tunnels->addTunnel(account, QStringLiteral("home-lab-%1").arg(i, 2, 10, QChar('0'))).id,
                                            threeRoutes());
                 },
                 widgetNamed("removeRoute")},
        OpenCase{"Workers", QStringLiteral("Workers"), QStringLiteral("workersList"), QStringLiteral("scriptTitle"),
                 QStringLiteral("backToWorkers"),
                 [](FakeCloudflareServer &fake, FakeWorkersStore &workers) {
                     workers.install(fake);
                     for (int i = 0; i < 20; ++i) {
                         const QString script = QStringLiteral("worker-%1").arg(i, 2, 10, QChar('0'));
                         workers.addScript(account, script);
                         for (int s = 0; s < 3; ++s)
                             workers.addSecret(account, script, QStringLiteral("SECRET_%1").arg(s));
                     }
                 },
                 widgetNamed("deleteSecret")},
        OpenCase{"KVNamespaces", QStringLiteral("Workers KV"), QStringLiteral("namespacesList"),
                 QStringLiteral("KVNamespaceKeysView"), QStringLiteral("backButton"),
                 [](FakeCloudflareServer &fake, FakeWorkersStore &) {
                     for (int i = 0; i < 20; ++i)
                         fake.kv().addGeneratedKeys(
                             fake.kv().addNamespace(account, QStringLiteral("sessions-%1").arg(i, 2, 10, QChar('0'))).id, 12,
                             QStringLiteral("session:"));
                 },
                 [](QWidget *window) { return firstRowControl(window, QStringLiteral("keysList"), &KVKeyRow::deleteButtonRect); }},
        OpenCase{"R2Buckets", QStringLiteral("R2 Storage"), QStringLiteral("bucketsList"), QStringLiteral("R2BucketObjectsView"),
                 QStringLiteral("backButton"),
                 [](FakeCloudflareServer &fake, FakeWorkersStore &) {
                     for (int i = 0; i < 20; ++i) {
                         const QString bucket = QStringLiteral("backups-%1").arg(i, 2, 10, QChar('0'));
                         fake.r2().addBucket(account, bucket);
                         fake.r2().addGeneratedObjects(account, bucket, 12);
                     }
                 },
                 [](QWidget *window) { return firstRowControl(window, QStringLiteral("objectsList"), &R2ObjectRow::deleteButtonRect); }},
        OpenCase{"Pages", QStringLiteral("Pages"), QStringLiteral("projectsList"), QStringLiteral("PagesProjectDetailView"),
                 QStringLiteral("backButton"),
                 [](FakeCloudflareServer &fake, FakeWorkersStore &) {
                     FakePagesRoutes *pages = FakePagesRoutes::install(fake);
                     for (int i = 0; i < 20; ++i) {
                         const QString project = QStringLiteral("proj-%1").arg(i, 2, 10, QChar('0'));
                         pages->addProject(account, project);
                         pages->addDeployment(account, project);
                         for (int d = 0; d < 3; ++d)
                             pages->addDomain(account, project, QStringLiteral("www%1.%2.example").arg(d).arg(project));
                     }
                 },
                 widgetNamed("removeDomainButton")},
        OpenCase{"Sites", QStringLiteral("Sites/Zones"), QStringLiteral("zonesList"), QStringLiteral("ManageDomainView"),
                 QStringLiteral("backButton"),
                 [](FakeCloudflareServer &fake, FakeWorkersStore &) { fake.addZones(20, account, QStringLiteral("site")); },
                 {}}};
}

template <typename T, typename Keep>
std::vector<T> only(const std::vector<T> &all, Keep keep)
{
    std::vector<T> kept;
    std::copy_if(all.begin(), all.end(), std::back_inserter(kept), keep);
    return kept;
}

std::string gestureCaseName(const ::testing::TestParamInfo<GestureParam> &info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_Answer" +
           std::to_string(std::get<2>(info.param));
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Lists, DoubleClickJourney,
                         ::testing::Combine(::testing::ValuesIn(only(openCases(), [](const OpenCase &c) { return bool(c.target); })),
                                            ::testing::ValuesIn(gestures), ::testing::Values(0, 150)),
                         gestureCaseName);

// A list whose opened page puts no control over its rows: only the gestures that must not reach it.
INSTANTIATE_TEST_SUITE_P(ListsWithoutAControlOverTheRows, DoubleClickJourney,
                         ::testing::Combine(::testing::ValuesIn(only(openCases(), [](const OpenCase &c) { return !c.target; })),
                                            ::testing::ValuesIn(only(std::vector<Gesture>(std::begin(gestures), std::end(gestures)),
                                                                     [](const Gesture &g) { return !g.acts; })),
                                            ::testing::Values(0, 150)),
                         gestureCaseName);

// Leaving a detail by its back button and picking a sidebar section change what is under the pointer: each
// ends its gesture, so a quick second press there reaches nothing.
TEST_P(BackJourney, BackAndTheSidebarEndTheirGesture)
{
    const OpenCase &c = GetParam();
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    c.arrange(fake, workers);
    launch();
    openSection(QStringLiteral("Sites/Zones"));
    waitForAccountSelected(account);
    if (c.section != QStringLiteral("Sites/Zones")) {
        openSection(c.section);
        EXPECT_TRUE(GestureGuard::instance()->isArmed()) << "the sidebar";
    }
    auto *list = waitFor<QAbstractItemView>(c.list);
    waitUntil([&] { return list->model() && list->model()->rowCount() >= 10; }, QStringLiteral("a page of rows"));
    settle();
    click(list->viewport(), list->visualRect(list->model()->index(0, 0)).center());
    waitFor(c.page);
    settle();
    QWidget *back = waitFor(c.back);
    const QPoint at = back->mapToGlobal(back->rect().center());
    const int stamp = QTest::lastMouseTimestamp + 10'000;
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, stamp);
    send(QEvent::MouseButtonRelease, at, Qt::NoButton, stamp + 40);
    waitFor<QAbstractItemView>(c.list);
    EXPECT_TRUE(GestureGuard::instance()->isArmed()) << "the way back";
    QTest::lastMouseTimestamp = stamp + 10'000;
    settle();
}

INSTANTIATE_TEST_SUITE_P(Lists, BackJourney, ::testing::ValuesIn(openCases()),
                         [](const ::testing::TestParamInfo<OpenCase> &info) { return std::string(info.param.name); });
