/*
 * Creates two records with key events and compares the JSON sent with the text typed. The lambdas
 * build on each other: press sends one key to the focused widget, tabTo repeats Tab until a named
 * field has focus, pickType and openAddSheet use both ideas to reach the type and the sheet. The
 * SRV goes first and its sheet must be closed before the CAA's is opened, since the final checks
 * read the two requests and stored records by position.
 */
#include "journeys/Journey.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QJsonObject>
#include <QMainWindow>
#include <QTest>

// An SRV and a CAA record by keys alone: Tab to "Add DNS Record", pick the type with the arrow keys, type
// the content as the DNS tab shows it, Enter creates. Both go out as the record's data.
TEST_F(Journey, AddSRVAndCAARecordsByKeysAlone)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    const QString zoneId = fake.addZone(QStringLiteral("shop.example"), account).id;

    launch();
    openZoneTab(account, QStringLiteral("shop.example"), QStringLiteral("DNS"));
    waitForText(QStringLiteral("No DNS records"));
    settle();

    // With no focused widget the key goes to the active window, which lets Tab give focus to a
    // first widget. An ASSERT here leaves the lambda, not the test.
    const auto press = [](Qt::Key key) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        ASSERT_TRUE(target);
        QTest::keyClick(target, key);
    };
    const auto focusedIs = [](const QString &objectName) {
        return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == objectName;
    };
    // Sends no Tab if the field already has focus. The limit of 12 turns an unreachable field into
    // a failed assertion instead of an endless loop.
    const auto tabTo = [&](const QString &objectName) {
        for (int i = 0; i < 12 && !focusedIs(objectName); ++i)
            press(Qt::Key_Tab);
        ASSERT_TRUE(focusedIs(objectName)) << "Tab never reached " << objectName.toStdString();
    };
    // One matching property is enough. A null widget gives false, because qobject_cast passes null
    // through, so callers may hand in focusWidget() unchecked.
    const auto isAddButton = [](QWidget *w) {
        auto *button = qobject_cast<QAbstractButton *>(w);
        return button && (button->text() == QStringLiteral("Add Record") || button->toolTip() == QStringLiteral("Add DNS Record") ||
                          button->accessibleName() == QStringLiteral("Add DNS Record") ||
                          button->objectName() == QStringLiteral("addRecordButton"));
    };
    const auto openAddSheet = [&] {
        // Needed for the second record too: the main window must be active again after the first
        // sheet closes, or the Tabs have no right target.
        window()->activateWindow();
        waitUntil([&] { return QApplication::activeWindow() == static_cast<QWidget *>(window()); },
                  QStringLiteral("the window to take the keyboard"));
        for (int i = 0; i < 80 && !isAddButton(QApplication::focusWidget()); ++i)
            press(Qt::Key_Tab);
        ASSERT_TRUE(isAddButton(QApplication::focusWidget())) << "Tab never reached the add button";
        press(Qt::Key_Space);
        waitForDialog(QStringLiteral("Add DNS Record"));
        // Being shown is not enough: until the sheet is the active window, keys would still go to
        // the window under it.
        waitUntil([&] { return QApplication::activeWindow() == static_cast<QWidget *>(shownDialog(QStringLiteral("Add DNS Record"))); },
                  QStringLiteral("the sheet to take the keyboard"));
        if (!QApplication::focusWidget())
            press(Qt::Key_Tab);
    };
    // Down from the first type ("A") to `type`, on the focused picker.
    const auto pickType = [&](const QString &type) {
        tabTo(QStringLiteral("typePicker"));
        auto *picker = qobject_cast<QComboBox *>(QApplication::focusWidget());
        ASSERT_TRUE(picker);
        // Down moves the picker one entry at a time, so the text is read again after each press;
        // the limit ends the search if the type isn't there.
        for (int i = 0; i < 10 && picker->currentText() != type; ++i)
            press(Qt::Key_Down);
        ASSERT_EQ(picker->currentText(), type);
    };

    // SRV: the priority has its own row, the content is "weight port target".
    openAddSheet();
    tabTo(QStringLiteral("nameField"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("_sip._tcp"));
    pickType(QStringLiteral("SRV"));
    tabTo(QStringLiteral("contentField"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5 5060 sip.shop.example"));
    tabTo(QStringLiteral("priorityField"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("10"));
    press(Qt::Key_Return);
    waitUntil([&] { return shownDialog(QStringLiteral("Add DNS Record")) == nullptr; }, QStringLiteral("the SRV sheet to close"));
    // The tab began with "No DNS records", so the list is looked up once there is a record to
    // show.
    auto *records = waitFor<QAbstractItemView>(QStringLiteral("recordsView"));
    waitForRow(records, QStringLiteral("_sip._tcp.shop.example"));
    settle();

    // CAA: "flags tag value"; Enter in the content field creates.
    openAddSheet();
    tabTo(QStringLiteral("nameField"));
    // "@" stands for the zone itself, so the row awaited below is plain shop.example.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("@"));
    pickType(QStringLiteral("CAA"));
    tabTo(QStringLiteral("contentField"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0 issue \"letsencrypt.org\""));
    press(Qt::Key_Return);
    waitUntil([&] { return shownDialog(QStringLiteral("Add DNS Record")) == nullptr; }, QStringLiteral("the CAA sheet to close"));
    waitForRow(records, QStringLiteral("shop.example"));

    const QList<Request> creates = sent("POST", QStringLiteral("/zones/%1/dns_records").arg(zoneId));
    ASSERT_EQ(creates.size(), 2);
    // "5 5060 sip.shop.example" splits into weight 5, port 5060 and the target; 10 comes from the
    // priority field. The numbers must be JSON numbers: a string "10" would not compare equal.
    EXPECT_EQ(creates[0].json().value("data").toObject(),
              (QJsonObject{{"priority", 10}, {"weight", 5}, {"port", 5060}, {"target", "sip.shop.example"}}));
    // The quotes typed around letsencrypt.org are not part of the value sent, though the stored
    // content below has them.
    EXPECT_EQ(creates[1].json().value("data").toObject(),
              (QJsonObject{{"flags", 0}, {"tag", "issue"}, {"value", "letsencrypt.org"}}));
    EXPECT_FALSE(creates[1].json().contains("priority")); // the SRV's priority is not carried over
    const auto stored = fake.records(zoneId);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].content, "5 5060 sip.shop.example");
    EXPECT_EQ(stored[1].content, "0 issue \"letsencrypt.org\"");
}
