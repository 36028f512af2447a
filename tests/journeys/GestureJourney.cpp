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
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QWindow>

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
    // What the second press would reach on the opened page, on screen; empty while it is not drawn.
    std::function<QRect(QWidget *window)> target;
};

void PrintTo(const OpenCase &c, std::ostream *out)
{
    *out << c.name;
}

class DoubleClickJourney : public Journey, public ::testing::WithParamInterface<OpenCase>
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

} // namespace

TEST_P(DoubleClickJourney, ADoubleClickOnARowOpensItOnceAndActsOnNothingInIt)
{
    const OpenCase &c = GetParam();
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
        at = c.target(window()).center();
        click(waitFor(c.back));
        list = waitFor<QAbstractItemView>(c.list);
        settle();
    } else {
        at = list->viewport()->mapToGlobal(list->visualRect(list->model()->index(2, 0)).center());
    }
    const QModelIndex pointed = list->indexAt(list->viewport()->mapFromGlobal(at));
    ASSERT_TRUE(pointed.isValid()) << "no row under the control at " << at.x() << "," << at.y();
    const QString rowText = pointed.data().toString();

    const int start = mark();
    const int stamp = QTest::lastMouseTimestamp + 1000;
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, stamp);
    send(QEvent::MouseButtonRelease, at, Qt::NoButton, stamp + 40);
    // The page is drawn, its control under the pointer, before the second press.
    QWidget *page = waitFor(c.page);
    if (c.target)
        waitUntil([&] { return c.target(window()).contains(at); }, QStringLiteral("the control under the pointer"));
    ASSERT_TRUE(GestureGuard::instance()->isArmed());
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, stamp + 200); // Qt makes the double-click of it
    send(QEvent::MouseButtonRelease, at, Qt::NoButton, stamp + 240);
    QTest::lastMouseTimestamp = stamp + 1240;
    settle();

    EXPECT_EQ(shown(c.page), page) << "the row was opened again";
    if (!rowText.isEmpty())
        EXPECT_TRUE(textsShownIn(page).join('\n').contains(rowText)) << rowText.toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << screenText().toStdString();
    for (QDialog *dialog : window()->findChildren<QDialog *>())
        EXPECT_FALSE(dialog->isVisible()) << dialog->objectName().toStdString();
    for (const Request &request : sentSince(start)) // reads only (analytics are read by a GraphQL POST)
        EXPECT_TRUE(request.method == "GET" || request.path.endsWith("/graphql")) << request.requestLine.toStdString();

    // A later single click at the same place acts as ever.
    if (c.target) {
        waitUntil([&] { return c.target(window()).contains(at); }, QStringLiteral("the control"));
        QWidget *under = window()->childAt(window()->mapFromGlobal(at));
        ASSERT_NE(under, nullptr);
        click(under, under->mapFromGlobal(at));
        waitUntil([&] { return QApplication::activeModalWidget() != nullptr || !sent("PUT", QStringLiteral(".*")).isEmpty(); },
                  QStringLiteral("the control to act"));
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
        settle();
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

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Lists, DoubleClickJourney,
    ::testing::Values(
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
        OpenCase{"Sites", QStringLiteral("Sites/Zones"), QStringLiteral("zonesList"), QStringLiteral("ManageDomainView"), {},
                 [](FakeCloudflareServer &fake, FakeWorkersStore &) { fake.addZones(20, account, QStringLiteral("site")); }, {}}),
    [](const ::testing::TestParamInfo<OpenCase> &info) { return std::string(info.param.name); });
