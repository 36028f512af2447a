#include "journeys/Journey.h"

#include "support/FakeCloudflareServerTunnels.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "views/zone/DNSRowView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>

namespace {

const QString account = QStringLiteral("acc-acme");

// A DNS name of 253 characters, the longest there is, in shop.example; two of them differ in their last label's
// last character.
QString longRecordName(QChar last)
{
    const QString label(63, QLatin1Char('a'));
    return label + QLatin1Char('.') + label + QLatin1Char('.') + label + QLatin1Char('.') + QString(47, QLatin1Char('b'))
        + last + QStringLiteral(".shop.example");
}

class LongNameConfirmationJourney : public Journey
{
protected:
    // The confirmation titled `title` for `name`: inside the window, its verb shown, the name whole in its field;
    // then cancelled. Returns what it reads (sentence and button).
    QString checkAndCancel(const QString &title, const QString &name, const QString &verb)
    {
        auto *box = qobject_cast<QMessageBox *>(waitForDialog(title));
        if (!box) {
            ADD_FAILURE() << "no confirmation " << title.toStdString();
            return {};
        }
        QApplication::processEvents();
        EXPECT_LE(box->frameGeometry().width(), window()->width()) << title.toStdString();
        EXPECT_LE(box->frameGeometry().height(), window()->height()) << title.toStdString();
        auto *confirm = box->findChild<QAbstractButton *>(QStringLiteral("confirmButton"));
        EXPECT_TRUE(confirm && confirm->isVisible() && confirm->text().startsWith(verb)) << title.toStdString();
        auto *whole = box->findChild<QPlainTextEdit *>(QStringLiteral("wholeNames"));
        // A name the sentence holds whole needs no list below it.
        EXPECT_TRUE(whole ? whole->toPlainText() == name : QString(box->text()).remove(QChar(0x200B)).contains(name)) << title.toStdString();
        const QString read = box->text() + QLatin1Char('|') + (confirm ? confirm->text() : QString());
        answerDialog(title, QStringLiteral("Cancel"));
        waitUntil([&] { return shownDialog(title) == nullptr; }, QStringLiteral("the confirmation to close"));
        return read;
    }
};

} // namespace

// Names of every length the API allows, and longer, in the destructive confirmations: each stays inside the
// smallest window with its verb in view, the name whole in a field, and two names differing at the end read apart.
TEST_F(LongNameConfirmationJourney, EveryConfirmationStaysInsideTheWindow)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    const QString shop = fake.addZone(QStringLiteral("shop.example"), account).id;
    const QString recordA = longRecordName(QLatin1Char('1')), recordB = longRecordName(QLatin1Char('2'));
    fake.addRecord(shop, QStringLiteral("TXT"), recordA, QStringLiteral("\"one\""), 300);
    fake.addRecord(shop, QStringLiteral("TXT"), recordB, QStringLiteral("\"two\""), 300);
    const QString longZone = QString(63, QLatin1Char('z')) + QLatin1Char('.') + QString(63, QLatin1Char('z'))
        + QLatin1Char('.') + QString(63, QLatin1Char('z')) + QLatin1Char('.') + QString(53, QLatin1Char('z'))
        + QStringLiteral(".example");
    fake.addZone(longZone, account);
    FakeWorkersStore workers;
    workers.install(fake);
    const QString worker = QString(63, QLatin1Char('w'));
    workers.addScript(account, worker);
    auto *tunnels = FakeCloudflareServerTunnels::install(fake);
    const QString tunnel = QString(256, QLatin1Char('t')); // the longest name a tunnel may have
    tunnels->addTunnel(account, tunnel, QStringLiteral("healthy"));

    launch();
    window()->resize(800, 619);
    settle();

    // Delete DNS Record, for two names that differ only at their end.
    openZoneTab(account, QStringLiteral("shop.example"), QStringLiteral("DNS"));
    auto *records = waitFor<QAbstractItemView>(QStringLiteral("recordsView"));
    QStringList read;
    for (const QString &name : {recordA, recordB}) {
        waitForRow(records, name);
        clickRow(records, name, [](const QRect &r) { return DNSRowView::deleteButtonRect(r).center(); });
        read << checkAndCancel(QStringLiteral("Delete DNS Record"), name, QStringLiteral("Delete"));
    }
    EXPECT_NE(read[0], read[1]);

    // Delete Zone, for a zone name of 253 characters.
    click(waitFor(QStringLiteral("backButton")));
    openZoneTab(account, longZone, QStringLiteral("Danger"));
    click(waitFor(QStringLiteral("deleteZoneButton")));
    checkAndCancel(QStringLiteral("Delete Zone"), longZone, QStringLiteral("Delete"));

    // Delete Worker, by the Delete key on the current script.
    openSection(QStringLiteral("Workers"));
    auto *scripts = waitFor<QAbstractItemView>(QStringLiteral("workersList"));
    const QModelIndex script = waitForRow(scripts, worker);
    scripts->setFocus();
    scripts->setCurrentIndex(script);
    QTest::keyClick(scripts, Qt::Key_Delete);
    checkAndCancel(QStringLiteral("Delete Worker"), worker, QStringLiteral("Delete \""));

    // Delete Tunnel, from its context menu.
    openSection(QStringLiteral("Zero Trust Tunnels"));
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("tunnelsList"));
    const QModelIndex row = waitForRow(list, tunnel);
    QMenu *menu = openContextMenu(list, row);
    QAction *remove = menu->actions().last();
    menu->close();
    remove->trigger();
    checkAndCancel(QStringLiteral("Delete Tunnel"), tunnel, QStringLiteral("Delete \""));

    EXPECT_TRUE(sent("DELETE", QStringLiteral(".*")).isEmpty());
}
