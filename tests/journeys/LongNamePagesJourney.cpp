/*
 * Fills a fake Cloudflare account with very long names, launches the app and measures the widgets
 * of four pages. The first test opens each page, waits for the rows that arrive late and passes
 * the page's object name to checkEverywhere, which goes through the font and window cases and lets
 * faultsOf list what does not fit. Faults come back as text, so a failure tells which widget is
 * wrong and by how many pixels. The second test uses short names and compares the window's focus
 * chain with the reading order of the Worker page after its secrets changed.
 */
#include "journeys/Journey.h"

#include "services/UserPreferencesService.h"
#include "support/FakeCloudflareServerTunnels.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "support/ScreenshotDir.h"
#include "views/components/ElidedName.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QScrollBar>
#include <QTest>

#include <functional>

// A long name never widens a page: the zone's Overview and Danger tabs, a Worker's and a tunnel's detail
// pages, with names of 253 characters, keep every control inside the window, every button's label whole and
// both ends of every name, in the smallest window and maximised, at the usual and the largest font.

namespace {

const QString account = QStringLiteral("acc-acme");

// The longest DNS name there is (253 characters), its end told by `end`.
QString longDNSName(const QString &end)
{
    const QString label(63, QLatin1Char('a'));
    // The filler shrinks as `end` grows, so the label before ".com" keeps 56 characters: "-end-a"
    // has 6, which leaves 50 b's in front of it. `end` must have at most 56 characters, or the
    // label grows with it.
    const QString tail = QString(56 - end.size(), QLatin1Char('b')) + end + QStringLiteral(".com");
    return label + QLatin1Char('.') + label + QLatin1Char('.') + label + QLatin1Char('.') + tail;
}

QString where(const QWidget *widget)
{
    // The class name still tells what kind of widget it is when its object name is empty.
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
}

// What `page` shows wrongly: a part past the window's or its scroll view's side, a view that scrolls sideways,
// a button narrower than its label, a cut name that lost one of its ends.
QStringList faultsOf(QWidget *page, QWidget *window)
{
    QStringList faults;
    for (QWidget *part : page->findChildren<QWidget *>()) {
        // Parts of a hidden tab have no layout worth measuring, and a child that is a window of
        // its own has a position unrelated to this page.
        if (!part->isVisible() || part->width() == 0 || part->isWindow())
            continue;
        // Only the horizontal span counts, as a page may scroll down. In a window 800 px wide, a
        // part at x 780 that is 40 px wide ends at 820 and is a fault; one that ends exactly at
        // 800 is not.
        const int inWindow = part->mapTo(window, QPoint(0, 0)).x();
        if (inWindow < 0 || inWindow + part->width() > window->width())
            faults << where(part) + QStringLiteral(" spans %1 to %2 px of a window %3 px wide")
                                        .arg(inWindow).arg(inWindow + part->width()).arg(window->width());
        // Climbs from the part to the nearest scroll view whose viewport holds it, and stops
        // there: that view is the one that clips the part. A part can lie inside the window and
        // still be cut off by a narrower viewport. The climb does not go above `page`.
        for (QWidget *up = part->parentWidget(); up && up != page->parentWidget(); up = up->parentWidget()) {
            auto *area = qobject_cast<QAbstractScrollArea *>(up->parentWidget());
            if (!area || up != area->viewport())
                continue;
            const int x = part->mapTo(up, QPoint(0, 0)).x();
            if (x < 0 || x + part->width() > up->width())
                faults << where(part) + QStringLiteral(" reaches past the side of the view it scrolls in (%1 to %2 of %3 px)")
                                            .arg(x).arg(x + part->width()).arg(up->width());
            break;
        }
        // A button's size hint has room for its whole text, so a smaller width means that the
        // label is cut. Buttons without text are left out.
        if (auto *button = qobject_cast<QAbstractButton *>(part); button && !button->text().isEmpty()
            && button->width() < button->sizeHint().width())
            faults << where(part) + QStringLiteral(" \"%1\": %2 px wide, its label takes %3")
                                        .arg(button->text()).arg(button->width()).arg(button->sizeHint().width());
        // An elided name must keep its first character and its last two, since names made here
        // differ at their end: for a tunnel called "ttt...-end-a" the shown text has to start with
        // "t" and end with "-a". Names of up to three characters are too short for this test to
        // mean anything.
        if (auto *name = qobject_cast<NameLabel *>(part); name && name->text().size() > 3) {
            const QString shown = name->shownText();
            if (!shown.startsWith(name->text().left(1)) || !shown.endsWith(name->text().right(2)))
                faults << where(part) + QStringLiteral(" shows \"%1\", not both ends of its name").arg(shown);
        }
    }
    // A scroll bar's maximum above 0 means that the content is wider than the viewport, even when
    // the bar itself is hidden by policy.
    for (auto *area : page->findChildren<QAbstractScrollArea *>())
        if (area->isVisible() && area->horizontalScrollBar()->maximum() > 0)
            faults << where(area) + QStringLiteral(" scrolls sideways by %1 px").arg(area->horizontalScrollBar()->maximum());
    return faults;
}

class LongNamePagesJourney : public Journey
{
protected:
    // The page named `objectName` under every size and font: nothing past the window, every label whole.
    void checkEverywhere(const QString &objectName, const QString &shotName)
    {
        // The smallest window is tried at both fonts, as larger text needs more room; the wide
        // window shows that the largest font also holds when the layout stretches.
        const struct
        {
            FontSize font;
            const char *fontName;
            QSize window;
        } cases[] = {{FontSize::medium, "Medium", {800, 600}},
                     {FontSize::extraLarge, "Extra Large", {800, 600}},
                     {FontSize::extraLarge, "Extra Large", {1920, 1080}}};
        for (const auto &c : cases) {
            const QString at = QStringLiteral("%1 at %2, %3x%4").arg(objectName, QString::fromLatin1(c.fontName))
                                   .arg(c.window.width()).arg(c.window.height());
            SCOPED_TRACE(at.toStdString());
            // The font is changed before the resize, so the page is measured after both have taken
            // effect.
            UserPreferencesService::shared().saveFontSize(c.font);
            window()->resize(c.window);
            // A resize may reach the widget later than the call; measuring before that would judge
            // the previous case's layout.
            waitUntil([&] { return window()->size() == c.window; }, at);
            settle();
            QWidget *page = waitFor(objectName);
            // The layout settles within a few turns of the event loop.
            QStringList faults;
            // Tries up to 20 times, 10 ms apart, and stops at the first clean measurement. If none
            // is clean, `faults` holds those of the last try, which are the ones reported.
            for (int turn = 0; turn < 20; ++turn) {
                QTest::qWait(10);
                faults = faultsOf(page, window());
                if (faults.isEmpty())
                    break;
            }
            // EXPECT rather than ASSERT, so that the remaining sizes are still checked after a
            // fault.
            EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
            if (!screenshotDir().isEmpty())
                window()->grab().save(screenshotFile(QStringLiteral("long-name-%1-%2-%3.png")
                                                         .arg(shotName).arg(int(c.font)).arg(c.window.width())));
        }
        // The next page is opened at the medium font again; the window keeps the size of the last
        // case.
        UserPreferencesService::shared().saveFontSize(FontSize::medium);
    }
};

} // namespace

// Each name sits near its own limit, and each page is reached through the app's navigation, so the
// four checks run in one launch and in this order.
TEST_F(LongNamePagesJourney, ZoneWorkerAndTunnelPagesStayInsideTheWindow)
{
    KeepFontSize keep;
    UserPreferencesService::shared().saveFontSize(FontSize::medium);
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    const QString zoneName = longDNSName(QStringLiteral("-end-a"));
    const QString zone = fake.addZone(zoneName, account).id;
    FakeWorkersStore workers;
    workers.install(fake);
    // 57 w's and the 6 characters of "-end-a" make 63, the longest a single DNS label can be.
    const QString script = QString(57, QLatin1Char('w')) + QStringLiteral("-end-a");
    workers.addScript(account, script);
    workers.addRoute(zone, zoneName + QStringLiteral("/api/*"), script);
    workers.addSecret(account, script, QString(250, QLatin1Char('S')) + QStringLiteral("_A"));
    auto *tunnels = FakeCloudflareServerTunnels::install(fake);
    const QString tunnelName = QString(247, QLatin1Char('t')) + QStringLiteral("-end-a");
    const QString tunnel = tunnels->addTunnel(account, tunnelName, QStringLiteral("healthy")).id;
    // The last ingress rule has no hostname: a tunnel's configuration ends with such a catch-all
    // rule. The first rule is the one with a long hostname and a long service address to lay out.
    tunnels->setConfig(tunnel, QJsonObject{
        {"ingress", QJsonArray{QJsonObject{{"hostname", longDNSName(QStringLiteral("-host"))},
                                           {"service", QStringLiteral("http://") + QString(240, QLatin1Char('s')) + QStringLiteral(":8080")}},
                               QJsonObject{{"service", "http_status:404"}}}}});

    launch();
    // Qt does not let a window become smaller than its minimum size, so the minimum must be no
    // larger than 800x600 or the wait for that size in checkEverywhere would run out.
    window()->setMinimumSize(800, 600);

    openZoneTab(account, zoneName, QStringLiteral("Overview"));
    waitFor(QStringLiteral("section:Basic Information"));
    checkEverywhere(QStringLiteral("ManageDomainView"), QStringLiteral("overview"));

    // Both tabs are measured through the same ManageDomainView; the wait for the delete button
    // makes sure that the Danger tab's parts are the visible ones.
    clickButton(QStringLiteral("Danger"));
    waitFor(QStringLiteral("deleteZoneButton"));
    checkEverywhere(QStringLiteral("ManageDomainView"), QStringLiteral("danger"));

    openSection(QStringLiteral("Workers"));
    clickRow(waitFor<QAbstractItemView>(QStringLiteral("workersList")), script);
    // The route and secret rows carry the long names. Measured before they appear, the page would
    // pass with nothing long on it.
    waitFor(QStringLiteral("routeLine"));
    waitFor(QStringLiteral("secretLine"));
    checkEverywhere(QStringLiteral("workerDetail"), QStringLiteral("worker"));

    openSection(QStringLiteral("Zero Trust Tunnels"));
    clickRow(waitFor<QAbstractItemView>(QStringLiteral("tunnelsList")), tunnelName);
    waitFor(QStringLiteral("routeHostname"));
    checkEverywhere(QStringLiteral("tunnelConfig"), QStringLiteral("tunnel"));
}

// After the Worker page rebuilds its rows, Tab goes down the page as it reads: the routes' and secrets' buttons
// come before the log box.
TEST_F(LongNamePagesJourney, TheWorkerPageKeepsItsTabOrderAfterARebuild)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    const QString zone = fake.addZone(QStringLiteral("shop.test"), account).id;
    FakeWorkersStore workers;
    workers.install(fake);
    workers.addScript(account, QStringLiteral("api-gateway"));
    workers.addRoute(zone, QStringLiteral("shop.test/api/*"), QStringLiteral("api-gateway"));
    workers.addSecret(account, QStringLiteral("api-gateway"), QStringLiteral("API_KEY"));
    launch();
    openSection(QStringLiteral("Workers"));
    clickRow(waitFor<QAbstractItemView>(QStringLiteral("workersList")), QStringLiteral("api-gateway"));
    waitFor(QStringLiteral("secretLine"));
    settle();
    // A second secret arrives: the secrets' rows are made anew.
    workers.addSecret(account, QStringLiteral("api-gateway"), QStringLiteral("DB_URL"));
    // DB_URL went straight into the fake, so the page learns of it only by reading the secrets
    // again, which saving TOKEN here brings about.
    click(waitFor(QStringLiteral("addSecret")));
    waitForDialog(QStringLiteral("Add Secret"));
    typeInto(QStringLiteral("secretName"), QStringLiteral("TOKEN"));
    typeInto(QStringLiteral("secretValue"), QStringLiteral("s3cr3t"));
    clickButton(QStringLiteral("Save"));
    waitUntil([&] { return shownDialog(QStringLiteral("Add Secret")) == nullptr; }, QStringLiteral("the sheet to close"));
    waitForButton(QStringLiteral("Delete secret TOKEN"));
    settle();
    // The walk below skips disabled widgets, so it must not begin while the page is still busy.
    waitUntil([&] { return waitFor(QStringLiteral("addRoute"))->isEnabled(); }, QStringLiteral("Add Route to be usable"));

    QStringList expected{QStringLiteral("addRoute"), QStringLiteral("removeRoute"), QStringLiteral("addSecret")};
    // The delete buttons share one object name, so what matters is how many are visible, not the
    // order in which they are found.
    for (const QWidget *secret : window()->findChildren<QWidget *>(QStringLiteral("deleteSecret")))
        if (secret->isVisible())
            expected << secret->objectName();
    // Three fixed names and at least two secrets make 5. With fewer rows the comparison would say
    // little about rebuilt ones.
    ASSERT_GE(expected.size(), 5) << "the secrets' rows";
    expected << QStringLiteral("tailButton") << QStringLiteral("logBox");
    QWidget *from = waitFor(QStringLiteral("addRoute"));
    QStringList order{from->objectName()};
    // The focus chain is a ring through the whole window. The walk keeps what the Tab key would
    // stop at (visible, enabled, with a tab focus policy) and ends when it has as many names as
    // expected or is back at its start, so widgets after the log box do not matter.
    for (QWidget *next = from->nextInFocusChain(); order.size() < expected.size() && next != from;
         next = next->nextInFocusChain())
        if (next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus))
            order << next->objectName();
    EXPECT_EQ(order, expected);
}
