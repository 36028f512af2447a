/*
 * Sends two presses 120 ms apart at one spot and checks that the button under it acted once. Each
 * case prepares its data in the fake or in the rule file, launches the app, and hands
 * doubleClick() a predicate that tells when the first click's change is drawn, so that the second
 * press meets whatever took the button's place. Requests, stored rules and rows on screen are then
 * counted. The last test makes the same gesture on a checkbox painted inside a list row, with Qt's
 * own double-click event.
 */
#include "journeys/Journey.h"

#include "models/AutomationRule.h"
#include "services/AutomationService.h"
#include "support/FakeCloudflareServerKV.h"
#include "support/FakeCloudflareServerTunnels.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "support/FakeTailServer.h"
#include "views/components/GestureGuard.h"
#include "views/kv/KVKeyRow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QWindow>

// A double-click on a button that removes, adds or moves rows in place, or turns into its opposite, acts
// once: what takes the button's place under the pointer is not what the second press was aimed at.

namespace {

const QString account = QStringLiteral("acc-acme");

// Chooses the branch of the test body. Two cases may share a value and differ in the delay of the
// answer.
enum class Button {
    routeTrash,
    ruleDuplicate,
    ruleSheetActionTrash,
    ruleSheetActionMoveDown,
    ruleSheetActionMoveUp,
    ruleSheetAddAction,
    startTail
};

struct InPlaceCase
{
    const char *name;
    Button button;
    // Delay in milliseconds put on the fake's answer to the button's own request, 0 for none. Read
    // by the routeTrash and startTail branches alone.
    int answerMs;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of the bytes of the struct.
void PrintTo(const InPlaceCase &c, std::ostream *out)
{
    *out << c.name;
}

class InPlaceButtonJourney : public Journey, public ::testing::WithParamInterface<InPlaceCase>
{
protected:
    // The pointer's events as the window system gives them: to the window under it, stamped in milliseconds.
    void send(QEvent::Type type, const QPoint &global, Qt::MouseButtons buttons, int stamp)
    {
        // The target is looked up anew for each event: an open popup comes first, then a modal
        // dialog, then the main window. When the first click closes a menu, the second press
        // therefore goes to the window behind it.
        QWidget *top = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                       : QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                           : window();
        QWindow *handle = top->windowHandle();
        // `buttons` is the state after the event, left for a press and none for a release, while
        // the button that changed is the left one in both.
        qt_handleMouseEvent(handle, handle->mapFromGlobal(global), global, buttons, Qt::LeftButton, type, {}, stamp);
        // Delivered inside a running loop, as the app's own loop does: rows a click replaces with deleteLater()
        // are deleted by the next loop, not kept on screen for the rest of the test.
        QEventLoop loop;
        // A zero timer fires once the events already waiting are handled, so the loop makes one
        // short pass and returns.
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // Two presses 120 ms apart at `at`; `drawn` tells when what the first click changed is on screen.
    void doubleClick(const QPoint &at, const std::function<bool()> &drawn)
    {
        // Starts well past the last gesture so that the first press is not taken for its
        // continuation. With a last stamp of 2000 the first click is stamped 12000 and 12040, the
        // second 12120 and 12160, and 22000 is left for whatever comes next.
        const int stamp = QTest::lastMouseTimestamp + 10'000;
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, stamp);
        send(QEvent::MouseButtonRelease, at, Qt::NoButton, stamp + 40);
        // The wait may take far longer than 120 ms of real time on a slow machine. The stamps are
        // fixed beforehand, so the two presses still read as one double-click.
        waitUntil(drawn, QStringLiteral("the first click's change on screen"));
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, stamp + 120);
        send(QEvent::MouseButtonRelease, at, Qt::NoButton, stamp + 160);
        QTest::lastMouseTimestamp = stamp + 10'000;
        settle();
    }

    // In global coordinates, which stay valid as a spot on the screen after the widget itself is
    // gone.
    static QPoint centreOf(QWidget *widget) { return widget->mapToGlobal(widget->rect().center()); }

    QList<QWidget *> shownNamed(const QString &name) const
    {
        // Looks through every widget of the application, hidden ones left out, and sorts by height
        // on screen: first() is the topmost row, whatever order the widgets were created in.
        QList<QWidget *> found;
        for (QWidget *widget : QApplication::allWidgets())
            if (widget->objectName() == name && widget->isVisible())
                found << widget;
        std::sort(found.begin(), found.end(), [](QWidget *a, QWidget *b) { return centreOf(a).y() < centreOf(b).y(); });
        return found;
    }

    // The button with this tooltip in `row`, scrolled into the sheet's view as a user would before clicking
    // it, and drawn there: a press goes to whatever the window shows at its point.
    QAbstractButton *buttonIn(QWidget *row, const QString &tip) const
    {
        // The first visible button with the tooltip is taken. With none the result is null, which
        // callers must rule out before asking for its centre.
        for (auto *button : row->findChildren<QAbstractButton *>()) {
            if (button->toolTip() != tip || !button->isVisible())
                continue;
            // Asked again on each step of the wait, since a fresh row has no size until its layout
            // has run and scrolling moves it again.
            const auto inView = [button] {
                if (button->rect().isEmpty())
                    return false;
                // Every scroll area up the parent chain is scrolled, not just the nearest: an
                // inner area can itself lie outside the view of an outer one.
                for (QWidget *up = button->parentWidget(); up; up = up->parentWidget())
                    if (auto *scroll = qobject_cast<QScrollArea *>(up))
                        scroll->ensureWidgetVisible(button);
                QWidget *top = button->window();
                QWidget *hit = top->childAt(top->mapFromGlobal(centreOf(button)));
                // childAt() gives the deepest widget at the point, which may be a label inside the
                // button, so descendants count as a hit. A null hit, or another widget lying on
                // top, keeps the wait going.
                return hit == button || button->isAncestorOf(hit);
            };
            waitUntil(inView, QStringLiteral("\"%1\" in view").arg(tip));
            return button;
        }
        return nullptr;
    }

    // The action type picked in an action row of the open rule sheet.
    QString actionTypeIn(const QString &row) const
    {
        // Read through the property by name, so the picker's class need not be known here. An
        // empty string comes back if it has no such property.
        return waitFor(row)->findChild<QWidget *>(QStringLiteral("actionTypePicker"))->property("currentText").toString();
    }

    // Stores one rule with the first three action types before launch(), so the app finds it when
    // it starts, then opens its sheet. Tests tell the rows apart by these types, because row names
    // are positions: after a removal the old actionRow2 is called actionRow1.
    void openRuleSheet()
    {
        AutomationRule rule = AutomationRule::make();
        rule.name = QStringLiteral("rule-A");
        rule.isEnabled = false;
        for (AutomationActionType type : allAutomationActionTypes().mid(0, 3))
            rule.actions << AutomationAction::make(type);
        ASSERT_TRUE(AutomationService::shared().saveRules({rule}));
        launch();
        openSection(QStringLiteral("Automation"));
        click(waitForButton(QStringLiteral("Edit rule")));
        waitForDialog(QStringLiteral("Edit Automation Rule"));
        // The third row on screen means that all three actions are built; settle() then lets the
        // start-up traffic end.
        waitFor(QStringLiteral("actionRow3"));
        settle();
    }
};

} // namespace

TEST_P(InPlaceButtonJourney, ADoubleClickActsOnce)
{
    const InPlaceCase &c = GetParam();
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    switch (c.button) {
    case Button::routeTrash: {
        auto *tunnels = FakeCloudflareServerTunnels::install(fake);
        // Three routes with a hostname and a closing rule without one. Three trash buttons are
        // expected below, so the closing rule offers none.
        tunnels->setConfig(
            tunnels->addTunnel(account, QStringLiteral("home-lab")).id,
            {{"ingress", QJsonArray{QJsonObject{{"hostname", "app.example.com"}, {"service", "http://localhost:3000"}},
                                    QJsonObject{{"hostname", "grafana.example.com"}, {"service", "http://localhost:3001"}},
                                    QJsonObject{{"hostname", "wiki.example.com"}, {"service", "http://localhost:3002"}},
                                    QJsonObject{{"service", "http_status:404"}}}}});
        launch();
        openSection(QStringLiteral("Sites/Zones"));
        waitForAccountSelected(account);
        openSection(QStringLiteral("Zero Trust Tunnels"));
        clickRow(waitFor<QAbstractItemView>(QStringLiteral("tunnelsList")), QStringLiteral("home-lab"));
        waitUntil([&] { return shownNamed(QStringLiteral("removeRoute")).size() == 3; }, QStringLiteral("three routes"));
        settle();
        // Set once the page has settled, so the delay falls on the PUT that the click causes.
        if (c.answerMs > 0)
            fake.injectFault("PUT", QRegularExpression(QStringLiteral(".*")), FakeCloudflareServer::Fault::delay(c.answerMs), -1);
        // The place in the fake's log from which PUTs are counted, leaving out the traffic of
        // opening the page.
        const int start = mark();
        // The next route's trash is under the pointer, and enabled, before the second press.
        doubleClick(centreOf(shownNamed(QStringLiteral("removeRoute")).first()), [&] {
            // Both halves matter. A trash button still disabled would swallow the second press,
            // and the test would pass without having tried anything.
            const auto trashes = shownNamed(QStringLiteral("removeRoute"));
            return trashes.size() == 2 && trashes.first()->isEnabled();
        });
        int puts = 0;
        for (const Request &request : sentSince(start))
            puts += request.method == "PUT";
        // The first route is gone and grafana.example.com, which moved up under the pointer, is
        // still there. A second removal would show as 2 PUTs and a missing grafana row.
        EXPECT_EQ(puts, 1);
        EXPECT_FALSE(isTextShown(QStringLiteral("app.example.com")));
        EXPECT_TRUE(isTextShown(QStringLiteral("grafana.example.com"))) << screenText().toStdString();
        EXPECT_TRUE(isTextShown(QStringLiteral("wiki.example.com")));
        break;
    }
    case Button::ruleDuplicate: {
        AutomationRule rule = AutomationRule::make();
        rule.name = QStringLiteral("rule-A");
        ASSERT_TRUE(AutomationService::shared().saveRules({rule}));
        launch();
        openSection(QStringLiteral("Automation"));
        QWidget *duplicate = waitForButton(QStringLiteral("Duplicate rule"));
        settle();
        // One card becomes two, and a second copy would make three. The stored rules are counted
        // as well as the cards, since either could be wrong alone.
        doubleClick(centreOf(duplicate), [&] { return shownNamed(QStringLiteral("ruleCard")).size() == 2; });
        EXPECT_EQ(AutomationService::shared().loadRules().size(), 2);
        EXPECT_EQ(shownNamed(QStringLiteral("ruleCard")).size(), 2);
        break;
    }
    case Button::ruleSheetActionTrash: {
        openRuleSheet();
        // Read before the click: once the first action is removed, this type must be found in row
        // 1.
        const QString second = actionTypeIn(QStringLiteral("actionRow2"));
        // Three rows become two, so actionRow3 vanishes and actionRow2 stays. Waiting for both
        // avoids a moment in which the rows are being rebuilt and neither is there.
        doubleClick(centreOf(buttonIn(waitFor(QStringLiteral("actionRow1")), QStringLiteral("Remove this action"))),
                    [&] { return shown(QStringLiteral("actionRow3")) == nullptr && shown(QStringLiteral("actionRow2")); });
        EXPECT_EQ(shown(QStringLiteral("actionRow3")), nullptr);
        ASSERT_NE(shown(QStringLiteral("actionRow2")), nullptr) << "the next action went too";
        EXPECT_EQ(actionTypeIn(QStringLiteral("actionRow1")), second);
        break;
    }
    // Both directions swap the first two actions, so they share one check: types A, B, C become B,
    // A, C whether A moves down or B moves up. A second move at the same position would give A, B,
    // C again.
    case Button::ruleSheetActionMoveDown:
    case Button::ruleSheetActionMoveUp: {
        openRuleSheet();
        const bool down = c.button == Button::ruleSheetActionMoveDown;
        const QString first = actionTypeIn(QStringLiteral("actionRow1"));
        const QString second = actionTypeIn(QStringLiteral("actionRow2"));
        QAbstractButton *move = down ? buttonIn(waitFor(QStringLiteral("actionRow1")), QStringLiteral("Move down"))
                                     : buttonIn(waitFor(QStringLiteral("actionRow2")), QStringLiteral("Move up"));
        // buttonIn() returns null when the row has no such button, and centreOf() would
        // dereference it.
        ASSERT_NE(move, nullptr);
        doubleClick(centreOf(move), [&] { return actionTypeIn(QStringLiteral("actionRow1")) == second; });
        // Moved once: the second press would have moved the two actions back.
        EXPECT_EQ(actionTypeIn(QStringLiteral("actionRow1")), second);
        EXPECT_EQ(actionTypeIn(QStringLiteral("actionRow2")), first);
        // And the spot held: rows of other heights may put another control there.
        if (!down) {
            EXPECT_TRUE(GestureGuard::instance()->isArmed()) << "the rows moved under the pointer";
        }
        break;
    }
    case Button::ruleSheetAddAction: {
        openRuleSheet();
        auto *add = qobject_cast<QAbstractButton *>(waitFor(QStringLiteral("addActionMenu")));
        ASSERT_NE(add, nullptr);
        QMenu *menu = add->findChild<QMenu *>();
        ASSERT_NE(menu, nullptr);
        // The menu as the button pops it (the button's own press runs it in a loop of its own).
        menu->popup(add->mapToGlobal(QPoint(0, add->height())));
        waitUntil([&] { return QApplication::activePopupWidget() == menu; }, QStringLiteral("the action menu"));
        QAction *last = menu->actions().last();
        const QPoint at = menu->mapToGlobal(menu->actionGeometry(last).center());
        // Choosing the entry must both close the menu and add the fourth row before the second
        // press, which then lands on the sheet where the menu was.
        doubleClick(at, [&] { return !menu->isVisible() && shown(QStringLiteral("actionRow4")) != nullptr; });
        // Three actions and one added make four; a fifth row would come from the second press.
        EXPECT_EQ(shown(QStringLiteral("actionRow5")), nullptr) << "added twice";
        EXPECT_EQ(waitFor(QStringLiteral("actionRow4"))->findChild<QWidget *>(QStringLiteral("actionTypePicker"))
                      ->property("currentText").toString(),
                  last->text());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the second press opened something";
        EXPECT_TRUE(GestureGuard::instance()->isArmed()) << "the rows moved under the pointer";
        break;
    }
    case Button::startTail: {
        FakeWorkersStore workers;
        workers.install(fake);
        workers.addScript(account, QStringLiteral("api-gateway"));
        FakeTailServer tails;
        ASSERT_TRUE(tails.listen());
        workers.tailURL = tails.url().toString();
        launch();
        openSection(QStringLiteral("Sites/Zones"));
        waitForAccountSelected(account);
        openSection(QStringLiteral("Workers"));
        clickRow(waitFor<QAbstractItemView>(QStringLiteral("workersList")), QStringLiteral("api-gateway"));
        // Held by object name, because the button's text changes from "Start Tail" to "Stop" while
        // its place is kept.
        QWidget *tail = waitFor(QStringLiteral("tailButton"));
        waitForButton(QStringLiteral("Start Tail"));
        settle();
        if (c.answerMs > 0)
            fake.injectFault("POST", QRegularExpression(QStringLiteral(".*/tails")), FakeCloudflareServer::Fault::delay(c.answerMs), -1);
        // Answered at once, the button reads "Stop" before the second press; answered slowly, the second press
        // comes while the tail is being created.
        doubleClick(centreOf(tail), [&] { return c.answerMs > 0 || shownButton(QStringLiteral("Stop")) != nullptr; });
        // The session is awaited before anything is counted: with a slow answer the stream opens
        // only after both presses are over.
        waitUntil([&] { return tails.openSessionCount() == 1; }, QStringLiteral("the log stream to connect"));
        settle();
        // One POST rules out a second start, and no DELETE rules out a stop. The open session and
        // the entry in the store show that the tail outlived the gesture.
        EXPECT_EQ(sent("POST", QStringLiteral(".*/workers/scripts/api-gateway/tails")).size(), 1);
        EXPECT_TRUE(sent("DELETE", QStringLiteral(".*/tails/.*")).isEmpty()) << "the second press stopped the tail";
        EXPECT_EQ(tails.openSessionCount(), 1);
        EXPECT_EQ(workers.openTails.size(), 1);
        EXPECT_NE(shownButton(QStringLiteral("Stop")), nullptr) << screenText().toStdString();
        // Stopped by a click of its own; the window closes it before the tail server goes.
        click(waitForButton(QStringLiteral("Stop")));
        waitUntil([&] { return tails.openSessionCount() == 0; }, QStringLiteral("the log stream to close"));
        settle();
        break;
    }
    }
}

// The last argument turns each case's name into the test's suffix, as in
// ADoubleClickActsOnce/RouteTrash. GoogleTest requires these names to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Buttons, InPlaceButtonJourney,
                         ::testing::Values(InPlaceCase{"RouteTrash", Button::routeTrash, 0},
                                           InPlaceCase{"RouteTrashSlowAnswer", Button::routeTrash, 150},
                                           InPlaceCase{"RuleDuplicate", Button::ruleDuplicate, 0},
                                           InPlaceCase{"RuleSheetActionTrash", Button::ruleSheetActionTrash, 0},
                                           InPlaceCase{"RuleSheetActionMoveDown", Button::ruleSheetActionMoveDown, 0},
                                           InPlaceCase{"RuleSheetActionMoveUp", Button::ruleSheetActionMoveUp, 0},
                                           InPlaceCase{"RuleSheetAddAction", Button::ruleSheetAddAction, 0},
                                           InPlaceCase{"StartTail", Button::startTail, 0},
                                           InPlaceCase{"StartTailSlowAnswer", Button::startTail, 150}),
                         [](const ::testing::TestParamInfo<InPlaceCase> &info) { return std::string(info.param.name); });

// A double-click on a key's checkbox ticks it and opens nothing.
TEST_F(Journey, ADoubleClickOnAKeysCheckboxTicksItAndOpensNothing)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    fake.kv().addGeneratedKeys(fake.kv().addNamespace(account, QStringLiteral("sessions")).id, 5, QStringLiteral("session:"));
    launch();
    openSection(QStringLiteral("Sites/Zones"));
    waitForAccountSelected(account);
    openSection(QStringLiteral("Workers KV"));
    clickRow(waitFor<QAbstractItemView>(QStringLiteral("namespacesList")), QStringLiteral("sessions"));
    auto *keys = waitFor<QAbstractItemView>(QStringLiteral("keysList"));
    waitUntil([&] { return keys->model() && keys->model()->rowCount() == 5; }, QStringLiteral("the keys"));
    settle();
    // The checkbox is painted, not a widget, so its place is worked out from the row's rectangle
    // by KVKeyRow. Both rectangles are in viewport coordinates, as the events below are.
    const QRect box = KVKeyRow::selectBoxRect(keys->visualRect(keys->model()->index(0, 0)));
    const QPoint at = box.center();
    // Sets this gesture apart from the click on the namespace, which would otherwise be close
    // enough to join it.
    QTest::lastMouseTimestamp += 10'000;
    // As Qt gives a double-click: press, release, press, the double-click, release.
    QTest::mousePress(keys->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(keys->viewport(), Qt::LeftButton, {}, at);
    QTest::mousePress(keys->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(keys->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(keys->viewport(), Qt::LeftButton, {}, at);
    QTest::lastMouseTimestamp += 10'000;
    settle();
    // A tick that followed both presses would be undone and leave nothing selected, so "1
    // selected" proves one toggle; no modal window proves that the double-click did not open the
    // key.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << screenText().toStdString();
    EXPECT_TRUE(isTextShown(QStringLiteral("1 selected"))) << screenText().toStdString();
}
