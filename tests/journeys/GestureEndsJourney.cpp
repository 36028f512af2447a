#include "journeys/Journey.h"

#include "support/FakeCloudflareServerKV.h"
#include "support/FakeCloudflareServerTunnels.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "views/components/GestureGuard.h"
#include "views/kv/KVKeyRow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

// Clicks that put something new under the pointer without removing a row: a confirmation opened over the
// control, an onboarding step, a root screen. The rest of the gesture reaches nothing there; a press of its
// own after a pause does.

namespace {

const QString account = QStringLiteral("acc-acme");

class GestureEndsJourney : public Journey
{
protected:
    // The pointer's events as the window system gives them: to the window under the pointer (a sheet over
    // the main window first), stamped in milliseconds, delivered inside a running loop as the app's are.
    void send(QEvent::Type type, const QPoint &global, Qt::MouseButtons buttons, int stamp)
    {
        QWidget *top = window();
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->frameGeometry().contains(global))
            top = modal;
        QWindow *handle = top->windowHandle();
        qt_handleMouseEvent(handle, handle->mapFromGlobal(global), global, buttons, Qt::LeftButton, type, {}, stamp);
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // A press and its release 40 ms later, `at` ms after `origin`.
    void pressAt(const QPoint &global, int origin, int at)
    {
        send(QEvent::MouseButtonPress, global, Qt::LeftButton, origin + at);
        send(QEvent::MouseButtonRelease, global, Qt::NoButton, origin + at + 40);
    }

    static QPoint centreOf(const QWidget *widget) { return widget->mapToGlobal(widget->rect().center()); }

    // A key pressed and released as the window system gives it: to the window, then to the focus.
    void key(Qt::Key pressed)
    {
        QTest::keyClick(window()->windowHandle(), pressed);
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // The list as Tab leaves it: focused, its current row marked.
    static void tabInto(QAbstractItemView *list)
    {
        list->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(list->hasFocus());
    }
};

} // namespace

// A double-click on a trash that asks first: the confirmation opens with its destructive button under the
// pointer, and the second press does not answer it. A press there after a pause does.
TEST_F(GestureEndsJourney, ADoubleClickOnAControlThatAsksDoesNotAnswerTheQuestion)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    FakeWorkersStore workers;
    workers.install(fake);
    workers.addScript(account, QStringLiteral("api-gateway"));
    workers.addSecret(account, QStringLiteral("api-gateway"), QStringLiteral("SECRET_A"));
    launch();
    openSection(QStringLiteral("Sites/Zones"));
    waitForAccountSelected(account);
    openSection(QStringLiteral("Workers"));
    clickRow(waitFor<QAbstractItemView>(QStringLiteral("workersList")), QStringLiteral("api-gateway"));
    QWidget *trash = waitFor(QStringLiteral("deleteSecret"));
    settle();

    const QPoint at = centreOf(trash);
    const int start = mark();
    const int origin = QTest::lastMouseTimestamp + 10'000;
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, origin);
    send(QEvent::MouseButtonRelease, at, Qt::NoButton, origin + 40);
    // Answered, it deletes itself.
    QPointer<QDialog> dialog = waitForDialog(QStringLiteral("Delete Secret"));
    // The window system may place it anywhere: here, with its answer where the pointer is.
    QAbstractButton *destroy = nullptr;
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
        if (button->isVisible() && button->text() == QStringLiteral("Delete \"SECRET_A\""))
            destroy = button;
    ASSERT_NE(destroy, nullptr) << screenText().toStdString();
    dialog->move(dialog->pos() + (at - centreOf(destroy)));
    waitUntil([&] { return dialog->frameGeometry().contains(at) && centreOf(destroy) == at; },
              QStringLiteral("the confirmation's button under the pointer"));

    pressAt(at, origin, 120);
    settle();
    ASSERT_TRUE(dialog && dialog->isVisible()) << "the second press answered the confirmation";
    for (const Request &request : sentSince(start)) {
        EXPECT_EQ(request.method, "GET") << request.requestLine.toStdString();
    }

    // A click of its own, a pause after the last press there, answers it.
    pressAt(at, origin, 120 + 1200);
    waitUntil([&] { return !sent("DELETE", QStringLiteral(".*")).isEmpty(); }, QStringLiteral("the secret's DELETE"));
    QTest::lastMouseTimestamp = origin + 20'000;
    settle();
}

// A double-click on an onboarding step's forward or back button moves one step: the next step's button,
// at the same place, is not pressed by the rest of the gesture.
TEST_F(GestureEndsJourney, ADoubleClickMovesOnboardingOneStep)
{
    fake.addAccount(QStringLiteral("Acme"), account);
    launch();
    waitForText(QStringLiteral("Welcome to Larkspan"));
    clickButton(QStringLiteral("Continue"));
    typeInto(waitFor<QLineEdit>(QStringLiteral("tokenField")), token);
    clickButton(QStringLiteral("Save & Verify"));
    waitForText(QStringLiteral("Everything You Need"));
    settle();

    // Forward: "Continue" is followed, at the same right edge, by "Get Started", which would end onboarding.
    QAbstractButton *forward = waitForButton(QStringLiteral("Continue"));
    const QPoint forwardAt = forward->mapToGlobal(QPoint(forward->width() - 12, forward->height() / 2));
    int origin = QTest::lastMouseTimestamp + 10'000;
    pressAt(forwardAt, origin, 0);
    waitForText(QStringLiteral("You're All Set!"));
    waitUntil([&] { return shownButton(QStringLiteral("Get Started")) != nullptr; }, QStringLiteral("\"Get Started\""));
    pressAt(forwardAt, origin, 120);
    settle();
    EXPECT_TRUE(isTextShown(QStringLiteral("You're All Set!"))) << screenText().toStdString();
    EXPECT_NE(shown(QStringLiteral("onboarding")), nullptr) << "the second press ended onboarding";

    // Back: two steps back would be the token step.
    QAbstractButton *back = waitForButton(QStringLiteral("Back"));
    const QPoint backAt = back->mapToGlobal(QPoint(12, back->height() / 2));
    origin += 10'000;
    pressAt(backAt, origin, 0);
    waitForText(QStringLiteral("Everything You Need"));
    pressAt(backAt, origin, 120);
    settle();
    EXPECT_TRUE(isTextShown(QStringLiteral("Everything You Need"))) << screenText().toStdString();
    EXPECT_FALSE(isTextShown(QStringLiteral("Connect Your Cloudflare Account")));

    // The last step's button gives the window to the main screen: a new root screen under the pointer.
    clickButton(QStringLiteral("Continue"));
    QAbstractButton *getStarted = waitForButton(QStringLiteral("Get Started"));
    origin += 10'000;
    pressAt(getStarted->mapToGlobal(getStarted->rect().center()), origin, 0);
    waitFor(QStringLiteral("domainsList"));
    EXPECT_TRUE(GestureGuard::instance()->isArmed()) << "the root screen";
    QTest::lastMouseTimestamp = origin + 10'000;
    settle();
}

// A page opened by the keyboard (Up, Return on a list) takes the first click on its controls: a route's
// trash removes the route, a key's trash asks about the key, each on the first press.
TEST_F(GestureEndsJourney, AfterTheKeyboardOpensAPageTheFirstClickActs)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    auto *tunnels = FakeCloudflareServerTunnels::install(fake);
    const QString homeLab = tunnels->addTunnel(account, QStringLiteral("home-lab")).id;
    tunnels->setConfig(homeLab, {{"ingress", QJsonArray{QJsonObject{{"hostname", "app.example.com"}, {"service", "http://localhost:3000"}},
                                                         QJsonObject{{"hostname", "wiki.example.com"}, {"service", "http://localhost:3002"}},
                                                         QJsonObject{{"service", "http_status:404"}}}}});
    tunnels->addTunnel(account, QStringLiteral("office"));
    fake.kv().addGeneratedKeys(fake.kv().addNamespace(account, QStringLiteral("sessions")).id, 3, QStringLiteral("session:"));
    fake.kv().addNamespace(account, QStringLiteral("sessions-old"));
    launch();
    openSection(QStringLiteral("Sites/Zones"));
    waitForAccountSelected(account);

    // Tunnels: the pointer opened home-lab and the keyboard went back; now the keyboard opens it again.
    openSection(QStringLiteral("Zero Trust Tunnels"));
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("tunnelsList"));
    waitForRow(list, QStringLiteral("office"));
    settle();
    int origin = QTest::lastMouseTimestamp + 10'000;
    pressAt(list->viewport()->mapToGlobal(list->visualRect(row(list, QStringLiteral("home-lab"))).center()), origin, 0);
    waitFor(QStringLiteral("tunnelConfig"));
    settle();
    key(Qt::Key_Escape);
    list = waitFor<QAbstractItemView>(QStringLiteral("tunnelsList"));
    tabInto(list);
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    waitFor(QStringLiteral("tunnelConfig"));
    waitForText(QStringLiteral("wiki.example.com"));
    QWidget *trash = waitFor(QStringLiteral("removeRoute"));
    settle();
    const int start = mark();
    pressAt(centreOf(trash), origin, 650);
    waitUntil([&] { return !sentSince(start).isEmpty() && sentSince(start).first().method == "PUT"; },
              QStringLiteral("the configuration's PUT"));
    settle();
    EXPECT_FALSE(isTextShown(QStringLiteral("app.example.com"))) << screenText().toStdString();

    // KV: a namespace opened by the keyboard; the first click on a key's trash asks about that key.
    openSection(QStringLiteral("Workers KV"));
    list = waitFor<QAbstractItemView>(QStringLiteral("namespacesList"));
    waitForRow(list, QStringLiteral("sessions-old"));
    settle();
    tabInto(list);
    list->setCurrentIndex(row(list, QStringLiteral("sessions-old")));
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    auto *keys = waitFor<QAbstractItemView>(QStringLiteral("keysList"));
    const QModelIndex first = waitForRow(keys, QStringLiteral("session:0001"));
    settle();
    origin = QTest::lastMouseTimestamp + 10'000;
    pressAt(keys->viewport()->mapToGlobal(KVKeyRow::deleteButtonRect(keys->visualRect(first)).center()), origin, 250);
    QDialog *ask = waitForDialog(QStringLiteral("Delete Key"));
    EXPECT_TRUE(textsShownIn(ask).join('\n').contains(QStringLiteral("session:0001"))) << screenText().toStdString();
    ask->reject();
    QTest::lastMouseTimestamp = origin + 10'000;
    settle();
}
