#include "journeys/Journey.h"

#include "support/FakeCloudflareServerWorkers.h"
#include "views/components/KeyboardFocusRing.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

using Fault = FakeCloudflareServer::Fault;

// An account screen whose load failed: the error says what failed, "Try Again" brings the list, and Ctrl+R
// loads the screen on show again (a failure there shows the error page again, with the same way back).
TEST_F(Journey, AFailedAccountScreenComesBackWithTryAgain)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    fake.addZone(QStringLiteral("shop.test"), account);
    FakeWorkersStore workers;
    workers.install(fake);
    workers.addScript(account, QStringLiteral("api-gateway"));
    const QRegularExpression scripts(QStringLiteral("^/accounts/acc-acme/workers/scripts$"));
    fake.injectFault("GET", scripts, Fault::html(502));

    launch();
    openSection(QStringLiteral("Workers"));
    // A gateway's page names its status beside the list's own words.
    waitForText(QStringLiteral("HTTP 502: Failed to list Worker scripts"));
    EXPECT_EQ(sent("GET", QStringLiteral("/accounts/acc-acme/workers/scripts")).size(), 1);

    clickButton(QStringLiteral("Try Again"));
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("workersList"));
    waitForRow(list, QStringLiteral("api-gateway"));
    waitUntilGone(QStringLiteral("HTTP 502: Failed to list Worker scripts"));
    EXPECT_EQ(sent("GET", QStringLiteral("/accounts/acc-acme/workers/scripts")).size(), 2);
    settle();

    // Ctrl+R reloads the screen on show, not only the zones and accounts.
    fake.injectFault("GET", scripts, Fault::successFalse({}));
    QTest::keyClick(static_cast<QWidget *>(window()), Qt::Key_R, Qt::ControlModifier);
    waitForText(QStringLiteral("Failed to list Worker scripts"));
    EXPECT_EQ(sent("GET", QStringLiteral("/accounts/acc-acme/workers/scripts")).size(), 3);
    QTest::keyClick(static_cast<QWidget *>(window()), Qt::Key_R, Qt::ControlModifier);
    waitForRow(list, QStringLiteral("api-gateway"));
}

// A form by keys alone: from the window, Tab reaches the DNS tab's "Add DNS Record"; every control the
// keyboard lands on shows the focus ring (panels show none), and Enter in the last field presses Create.
TEST_F(Journey, AddADNSRecordByKeysAlone)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    const QString zoneId = fake.addZone(QStringLiteral("shop.example"), account).id;

    launch();
    openZoneTab(account, QStringLiteral("shop.example"), QStringLiteral("DNS"));
    waitForText(QStringLiteral("No DNS records"));
    settle();

    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        ASSERT_TRUE(target);
        QTest::keyClick(target, key, modifiers);
    };
    // Tab from wherever the window starts until the add button has the keyboard; the ring follows.
    const auto isAddButton = [](QWidget *w) {
        auto *button = qobject_cast<QAbstractButton *>(w);
        return button && (button->text() == QStringLiteral("Add Record") || button->toolTip() == QStringLiteral("Add DNS Record") ||
                          button->accessibleName() == QStringLiteral("Add DNS Record") || button->objectName() == QStringLiteral("addRecordButton"));
    };
    window()->activateWindow();
    for (int i = 0; i < 80 && !isAddButton(QApplication::focusWidget()); ++i) {
        press(Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        EXPECT_EQ(KeyboardFocusRing::instance()->target(), KeyboardFocusRing::framesWidget(focused) ? focused : nullptr)
            << focused->metaObject()->className() << " " << focused->objectName().toStdString();
    }
    ASSERT_TRUE(isAddButton(QApplication::focusWidget())) << "Tab never reached the add button";
    press(Qt::Key_Space);
    waitForDialog(QStringLiteral("Add DNS Record"));
    waitUntil([&] { return QApplication::activeWindow() == static_cast<QWidget *>(shownDialog(QStringLiteral("Add DNS Record"))); },
              QStringLiteral("the sheet to take the keyboard"));
    if (!QApplication::focusWidget())
        press(Qt::Key_Tab);

    // Name is the first field; type "api", Tab past the type picker to Content, then on to the comment.
    for (int i = 0; i < 10 && QApplication::focusWidget()->objectName() != QStringLiteral("nameField"); ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("nameField"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("api"));
    for (int i = 0; i < 10 && QApplication::focusWidget()->objectName() != QStringLiteral("contentField"); ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("contentField"));
    EXPECT_EQ(KeyboardFocusRing::instance()->target(), QApplication::focusWidget());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("192.0.2.10"));
    for (int i = 0; i < 10 && QApplication::focusWidget()->objectName() != QStringLiteral("ttlField"); ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("ttlField"));
    press(Qt::Key_Return);

    waitUntil([&] { return shownDialog(QStringLiteral("Add DNS Record")) == nullptr; }, QStringLiteral("the sheet to close"));
    waitForRow(waitFor<QAbstractItemView>(QStringLiteral("recordsView")), QStringLiteral("api.shop.example"));
    const QList<Request> creates = sent("POST", QStringLiteral("/zones/%1/dns_records").arg(zoneId));
    ASSERT_EQ(creates.size(), 1);
    EXPECT_EQ(creates.first().json().value("content").toString(), "192.0.2.10");
}
