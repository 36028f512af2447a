/*
 * Drives a zone's SSL/TLS tab through the app's window against a fake server, checking both what
 * the screen says and which requests were sent. Both tests sign in, add an account and a zone,
 * install the SSL routes, and only then launch and open the tab. The first changes several
 * settings in one session. The second runs once per control, feeding it mouse events with chosen
 * timestamps and counting the writes that follow.
 */
#include "journeys/Journey.h"

#include "support/FakeCloudflareServerSSL.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QEventLoop>
#include <QJsonObject>
#include <QMainWindow>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QWindow>

// A zone's SSL/TLS tab: change the encryption mode and a switch, switch HSTS on through its editor, and
// turn Universal SSL off after the confirmation; the fake records each change.
TEST_F(Journey, ChangeSSLSettingsOfAZone)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    const QString zoneId = fake.addZone(QStringLiteral("shop.example"), account).id;
    FakeSSLRoutes *ssl = FakeSSLRoutes::install(fake);

    launch();
    openZoneTab(account, QStringLiteral("shop.example"), QStringLiteral("SSL/TLS"));
    waitFor(QStringLiteral("SSLView"));
    waitForText(QStringLiteral("Currently:"));
    waitForText(QStringLiteral("shop.example, *.shop.example"));
    settle();

    // The encryption mode, by its card.
    click(waitFor(QStringLiteral("sslModeCard_strict")));
    // The click only starts the change, so the request has to be recorded before first() below can
    // read it.
    waitUntil([&] { return sent("PATCH", QStringLiteral("/zones/%1/settings/ssl").arg(zoneId)).size() == 1; },
              QStringLiteral("the mode change"));
    EXPECT_EQ(sent("PATCH", QStringLiteral("/zones/%1/settings/ssl").arg(zoneId)).first().json(),
              (QJsonObject{{"value", "strict"}}));
    waitForText(QStringLiteral("Encryption mode set to Full (Strict)"));

    // A switch.
    click(waitForButton(QStringLiteral("Always Use HTTPS")));
    waitUntil([&] { return fake.setting(zoneId, QStringLiteral("always_use_https")) == QJsonValue("on"); },
              QStringLiteral("Always Use HTTPS on"));
    waitForText(QStringLiteral("Always Use HTTPS enabled"));

    // HSTS, behind the acknowledgement.
    clickButton(QStringLiteral("Configure…"));
    waitForDialog(QStringLiteral("HTTP Strict Transport Security"));
    click(waitFor(QStringLiteral("enableHSTS")));
    click(waitFor(QStringLiteral("understandsRisk")));
    clickButton(QStringLiteral("Save"));
    waitUntil([&] { return shownDialog(QStringLiteral("HTTP Strict Transport Security")) == nullptr; },
              QStringLiteral("the HSTS editor to close"));
    const auto hsts = sent("PATCH", QStringLiteral("/zones/%1/settings/security_header").arg(zoneId));
    ASSERT_EQ(hsts.size(), 1);
    // A level missing from the body reads as an empty object and then as false, so a wrongly
    // shaped request fails here instead of crashing.
    EXPECT_TRUE(hsts.first().json().value("value").toObject().value("strict_transport_security").toObject().value("enabled").toBool());
    waitForText(QStringLiteral("Edit…"));

    // Universal SSL off, after the confirmation.
    clickButton(QStringLiteral("Disable Universal SSL"));
    answerDialog(QStringLiteral("Disable Universal SSL"), QStringLiteral("Disable"));
    waitUntil([&] { return !ssl->universalSSLEnabled(zoneId); }, QStringLiteral("Universal SSL off"));
    const auto universal = sent("PATCH", QStringLiteral("/zones/%1/ssl/universal/settings").arg(zoneId));
    ASSERT_EQ(universal.size(), 1);
    EXPECT_EQ(universal.first().json(), (QJsonObject{{"enabled", false}}));
    waitForText(QStringLiteral("Enable Universal SSL"));
    settle();
    // Goes through reads as well as changes, so one call without the expected bearer token fails
    // the test.
    for (const Request &request : fake.requests())
        EXPECT_EQ(bearer(request), token);
}

namespace {

enum class SSLControl { modeCard, alwaysUseHTTPS, tlsSegment, transparencySwitch };

struct SSLPress
{
    // Becomes the last part of the test's name, so it must be unique among the values and hold
    // only letters, digits and underscores.
    const char *name;
    SSLControl control;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SSLPress.
void PrintTo(const SSLPress &c, std::ostream *out)
{
    *out << c.name;
}

class SSLDoubleClick : public Journey, public ::testing::WithParamInterface<SSLPress>
{
protected:
    // The pointer's events as the window system gives them, stamped in milliseconds, each in a turn of its own.
    void send(QEvent::Type type, const QPoint &global, Qt::MouseButtons buttons, int stamp)
    {
        QWindow *handle = window()->windowHandle();
        // The buttons passed are those held after the event: left for a press, none for a release.
        // The button that changed is the left one both times.
        qt_handleMouseEvent(handle, handle->mapFromGlobal(global), global, buttons, Qt::LeftButton, type, {}, stamp);
        // The zero timer ends the loop after one turn, so what a press sets off can run before the
        // next event is sent.
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    }

    QWidget *control(SSLControl which)
    {
        switch (which) {
        case SSLControl::modeCard:
            return waitFor(QStringLiteral("sslModeCard_strict"));
        case SSLControl::alwaysUseHTTPS:
            return waitForButton(QStringLiteral("Always Use HTTPS"));
        case SSLControl::tlsSegment:
            for (auto *button : waitFor(QStringLiteral("minTLSVersionPicker"))->findChildren<QAbstractButton *>())
                if (button->text() == QLatin1String("TLS 1.2"))
                    return button;
            // No segment carries that text; the test's ASSERT_TRUE reports the null.
            return nullptr;
        case SSLControl::transparencySwitch:
            return waitFor(QStringLiteral("ctMonitoringSwitch"));
        }
        return nullptr;
    }

    // Counts whatever is not a GET since the mark: two reads and one PATCH give 1, and a switch
    // sent on and then off gives 2.
    int writesSince(int start) const
    {
        int writes = 0;
        for (const auto &request : sentSince(start))
            writes += request.method != "GET";
        return writes;
    }
};

} // namespace

// A double-click on a mode card, a switch or a segment of the SSL/TLS tab sends one change, also when the
// change was answered between the two presses: a switch never sends its value and then the opposite.
TEST_P(SSLDoubleClick, SendsOneChange)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    fake.addZone(QStringLiteral("shop.example"), account);
    FakeSSLRoutes::install(fake);
    launch();
    openZoneTab(account, QStringLiteral("shop.example"), QStringLiteral("SSL/TLS"));
    waitFor(QStringLiteral("SSLView"));
    waitForText(QStringLiteral("Currently:"));
    settle();
    QWidget *pressed = control(GetParam().control);
    ASSERT_TRUE(pressed);
    // Scrolled into view first, as a user would.
    for (QWidget *up = pressed->parentWidget(); up; up = up->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(up))
            scroll->ensureWidgetVisible(pressed);
    settle();
    // Taken after the scrolling has settled, and used for both presses so that they land on the
    // same spot.
    const QPoint at = pressed->mapToGlobal(pressed->rect().center());
    const int start = mark();
    // Starts 10 s past the last test click, so the first press cannot pair with it. With a last
    // stamp of 5000, the presses are stamped 15000 and 15160: 160 ms apart for Qt, however long
    // the wait for the answer really takes.
    const int stamp = QTest::lastMouseTimestamp + 10'000;
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, stamp);
    send(QEvent::MouseButtonRelease, at, Qt::NoButton, stamp + 40);
    // Answered, and the answer shown, before the second press.
    waitUntil([&] { return writesSince(start) == 1 && pressed->isEnabled(); }, QStringLiteral("the change answered"));
    settle();
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, stamp + 160);
    send(QEvent::MouseButtonRelease, at, Qt::NoButton, stamp + 200);
    // Moves QTest's clock past the stamps used here, so a later simulated click is neither stamped
    // before them nor paired with them.
    QTest::lastMouseTimestamp = stamp + 10'000;
    settle();
    EXPECT_EQ(writesSince(start), 1);
}

// The last argument names each run after its control, as in
// Controls/SSLDoubleClick.SendsOneChange/ModeCard.
INSTANTIATE_TEST_SUITE_P(Controls, SSLDoubleClick,
                         ::testing::Values(SSLPress{"ModeCard", SSLControl::modeCard},
                                           SSLPress{"Switch", SSLControl::alwaysUseHTTPS},
                                           SSLPress{"TLSSegment", SSLControl::tlsSegment},
                                           SSLPress{"TransparencySwitch", SSLControl::transparencySwitch}),
                         [](const auto &info) { return std::string(info.param.name); });
