/*
 * Signs in against the fake API, opens a four-zone account, logs out through the button and then
 * checks three things: the stored secret, the visible text and the request log. What the checks
 * compare against, a zone name and a position in the log, is taken before the click, while the
 * account is still loaded.
 */
#include "journeys/Journey.h"

#include "platform/MemorySecretStore.h"
#include "services/KeychainService.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMainWindow>
#include <QTest>

// Logout leads to the connect screen: nothing of the account stays on screen, nothing more is sent.
TEST_F(Journey, LogoutLeadsToTheConnectScreen)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme Holdings"), QStringLiteral("acc-acme")).id;
    fake.addZones(4, account, QStringLiteral("shop"));

    launch();
    openSection(QStringLiteral("Sites/Zones"));
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
    waitUntil([&] { return list->model()->rowCount() == 4; }, QStringLiteral("the account's zones"));
    // Row 0 exists only because of the wait above; an empty name here would make the later search
    // for it meaningless.
    const QString zoneName = list->model()->index(0, 0).data().toString();
    waitForText(QStringLiteral("Sam Rivera"));
    settle();

    // Marked after settling, so start-up requests stay out of the count, and before the click, so
    // requests sent by the logout itself are in it.
    const int beforeLogout = mark();
    clickButton(QStringLiteral("Logout"));
    waitFor(QStringLiteral("connect"));
    waitForText(QStringLiteral("Connect your Cloudflare account to get started"));
    waitUntil([&] { return shown(QStringLiteral("domainsList")) == nullptr; }, QStringLiteral("the main screen to go"));
    EXPECT_FALSE(keyring->get(QString::fromLatin1(KeychainService::serviceName),
                              QString::fromLatin1(KeychainService::accountName)));

    // The refresh shortcut of the View menu has nothing left to refresh.
    QTest::keyClick(static_cast<QWidget *>(window()), Qt::Key_R, Qt::ControlModifier);
    // Gives a request set off by the shortcut time to reach the log before it is read.
    settle();
    for (const QString &gone : {zoneName, QStringLiteral("Sam Rivera"), QStringLiteral("Acme Holdings")})
        EXPECT_FALSE(isTextShown(gone)) << gone.toStdString() << " is still on screen:\n" << screenText().toStdString();

    for (const Request &request : sentSince(beforeLogout))
        ADD_FAILURE() << "sent after logout: " << request.requestLine.toStdString() << " with token \""
                      << bearer(request).toStdString() << '"';
    // Covers the whole run, including requests from before the logout.
    for (const Request &request : fake.requests())
        EXPECT_FALSE(bearer(request).isEmpty()) << request.requestLine.toStdString();

    // The way back in is offered: the connect screen's own control.
    EXPECT_NE(shownButton(QStringLiteral("Open Setup")), nullptr);
}
