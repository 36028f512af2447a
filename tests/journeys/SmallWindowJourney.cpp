#include "journeys/Journey.h"

#include "support/ScreenshotDir.h"
#include "views/dashboard/StatCard.h"
#include "views/settings/SettingsView.h"
#include "views/sites/ZoneRowDelegate.h"
#include "views/zone/OverviewStatTile.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

namespace {

const QSize smallest(1000, 640);

QRect onScreen(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

// At the smallest window every sheet opened from it stays inside it, its buttons included.
TEST_F(Journey, AtTheSmallestWindowEverySheetStaysInside)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    fake.addZones(12, account, QStringLiteral("shop"));
    launch();
    window()->resize(smallest);
    waitUntil([&] { return window()->size() == smallest; }, QStringLiteral("the window at 1000x640"));

    const auto staysInside = [&](const QString &title) {
        QDialog *sheet = waitForDialog(title);
        const auto inside = [&] {
            return sheet->isVisible() && window()->geometry().contains(sheet->frameGeometry());
        };
        // Placed once the layout has sized it.
        for (int i = 0; i < 20 && !inside(); ++i)
            QTest::qWait(25);
        EXPECT_TRUE(inside()) << title.toStdString() << ": " << describe(sheet->frameGeometry()).toStdString()
                              << " in " << describe(window()->geometry()).toStdString();
        for (QAbstractButton *button : sheet->findChildren<QAbstractButton *>())
            if (button->isVisible() && button->text() == QLatin1String("Cancel")) {
                EXPECT_TRUE(window()->geometry().contains(onScreen(button))) << title.toStdString();
            }
        clickButton(QStringLiteral("Cancel"));
        waitUntil([&] { return shownDialog(title) == nullptr; }, title + QStringLiteral(" to close"));
    };

    openSection(QStringLiteral("Sites/Zones"));
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
    waitForAccountSelected(account);
    const QString first = list->model()->index(0, 0).data().toString();
    clickRow(list, first, [](const QRect &row) { return ZoneRowDelegate::checkBoxRect(row).center(); });
    waitForText(QStringLiteral("1 selected"));

    clickButton(QStringLiteral("Add DNS"));
    staysInside(QStringLiteral("Add Bulk DNS"));
    clickButton(QStringLiteral("Update DNS"));
    staysInside(QStringLiteral("Update Bulk DNS"));
    click(waitFor(QStringLiteral("importZones")));
    staysInside(QStringLiteral("Import Zones"));

    openSection(QStringLiteral("Automation"));
    clickButton(QStringLiteral("Add Rule"));
    staysInside(QStringLiteral("Add Automation Rule"));
}

// At the smallest window the onboarding's token step draws nothing over anything else: the permissions
// link sits under the whole text above it.
TEST_F(Journey, AtTheSmallestWindowTheOnboardingLinkCoversNoText)
{
    launch();
    window()->resize(smallest);
    waitUntil([&] { return window()->size() == smallest; }, QStringLiteral("the window at 1000x640"));
    waitFor(QStringLiteral("onboarding"));
    clickButton(QStringLiteral("Continue"));
    QAbstractButton *link = waitForButton(QStringLiteral("View required permissions"));
    QTest::qWait(50);
    QWidget *panel = link->parentWidget();
    ASSERT_TRUE(panel);
    const QRect linkRect = onScreen(link);
    int labels = 0;
    for (QLabel *label : panel->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        ++labels;
        const QRect labelRect = onScreen(label);
        EXPECT_FALSE(labelRect.intersects(linkRect))
            << label->text().toStdString() << " at " << describe(labelRect).toStdString() << ", the link at "
            << describe(linkRect).toStdString();
        // The label has the room its wrapped lines take.
        if (label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    }
    EXPECT_GE(labels, 2);
    EXPECT_TRUE(window()->geometry().contains(onScreen(link)));
}

// The Settings window stays inside the main window at its smallest, in width and height, with every tab's
// page inside it; and inside a window made shorter and narrower still while it is open (as a frame of its
// own would take some of the room).
TEST_F(Journey, AtTheSmallestWindowSettingsStaysInside)
{
    signedIn();
    launch();
    const QSize least = window()->minimumSize();
    ASSERT_LT(least.width(), SettingsView::sheetWidth);
    window()->resize(least);
    waitUntil([&] { return window()->size() == least; }, QStringLiteral("the window at its smallest"));
    waitFor(QStringLiteral("domainsList"));
    clickButton(QStringLiteral("Settings"));
    auto *sheet = waitFor<SettingsView>(QStringLiteral("settings"));
    const auto inside = [&] { return sheet->isVisible() && window()->geometry().contains(sheet->frameGeometry()); };
    waitUntil(inside, QStringLiteral("Settings inside the window: ") + describe(sheet->frameGeometry()) +
                          QStringLiteral(" in ") + describe(window()->geometry()));

    // Every tab's page, and what it shows, stays inside the sheet: nothing is cut at its right edge.
    const QRect sheetRect = onScreen(sheet);
    // By name: a page shown may replace the buttons of the one before.
    QStringList tabs;
    for (const QAbstractButton *tab : sheet->findChildren<QAbstractButton *>())
        if (tab->objectName().startsWith(QStringLiteral("settingsRow_")))
            tabs << tab->objectName();
    ASSERT_FALSE(tabs.isEmpty());
    for (const QString &name : tabs) {
        auto *tab = waitFor<QAbstractButton>(name);
        click(tab);
        QWidget *page = sheet->currentPage();
        waitUntil([&] { return page && page->isVisible(); }, name + QStringLiteral("'s page"));
        QTest::qWait(20);
        EXPECT_TRUE(sheetRect.contains(onScreen(page))) << name.toStdString();
        for (QWidget *shownPart : page->findChildren<QWidget *>()) {
            if (!shownPart->isVisible() || shownPart->width() == 0)
                continue;
            const QRect part = onScreen(shownPart);
            EXPECT_LE(part.right(), sheetRect.right()) << name.toStdString() << ": "
                                                     << shownPart->metaObject()->className() << " "
                                                     << shownPart->objectName().toStdString() << " at "
                                                     << describe(part).toStdString();
        }
    }

    const QSize smaller(least.width() - 20, least.height() - 20);
    window()->setMinimumSize(smaller);
    window()->resize(smaller);
    waitUntil([&] { return window()->size() == smaller; }, QStringLiteral("the window 20 px smaller"));
    waitUntil(inside, QStringLiteral("Settings inside the smaller window: ") + describe(sheet->frameGeometry()) +
                          QStringLiteral(" in ") + describe(window()->geometry()));
    // Its close button is still in it, at its top right.
    QWidget *close = waitFor(QStringLiteral("closeSettings"));
    EXPECT_TRUE(sheet->rect().contains(close->geometry()));
    EXPECT_GE(close->geometry().right(), sheet->width() - 40);
}

// At the smallest window the dashboard's figures still name themselves whole: a title gives up a little
// size before it is cut; after the window shrank, every card keeps its whole height, so no title is cut
// through the middle.
TEST_F(Journey, AtTheSmallestWindowTheDashboardNamesEveryFigureWhole)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    for (auto *zone : fake.addZones(12, account, QStringLiteral("shop")))
        fake.setZoneAnalytics(zone->id, {131'970, 3'221'225'472LL, 48'210});
    launch();
    QWidget *dashboard = waitFor(QStringLiteral("dashboard"));
    const auto figures = [&] {
        QList<StatCard *> shown;
        for (StatCard *card : dashboard->findChildren<StatCard *>())
            if (card->isVisible() && !card->title().isEmpty() && !card->value().isEmpty())
                shown << card;
        return shown;
    };
    waitUntil([&] { return figures().size() >= 8; }, QStringLiteral("the dashboard's figures"));
    settle();

    const QSize least = window()->minimumSize();
    window()->resize(least);
    waitUntil([&] { return window()->size() == least; }, QStringLiteral("the window at its smallest"));
    waitUntil([&] {
        for (const StatCard *card : figures())
            if (card->height() < card->sizeHint().height())
                return false;
        return true;
    }, QStringLiteral("every card at its whole height"));
    for (const StatCard *card : figures()) {
        EXPECT_EQ(card->shownTitle().toStdString(), card->title().toStdString()) << card->width() << " px wide";
        EXPECT_EQ(card->shownValue().toStdString(), card->value().toStdString()) << card->width() << " px wide";
    }
    if (!screenshotDir().isEmpty()) {
        EXPECT_TRUE(window()->grab().save(screenshotFile(QStringLiteral("dashboard-smallest.png"))));
    }
}

// At the smallest window the zone Overview shows its figures and their names whole: the tiles take two rows.
TEST_F(Journey, AtTheSmallestWindowTheZoneOverviewShowsEveryFigureWhole)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    const QString zone = fake.addZone(QStringLiteral("shop.example"), account).id;
    fake.setZoneAnalytics(zone, {131'970, 3'221'225'472LL, 48'210});
    fake.addRecord(zone, "CNAME", "www", "shop.example", 1, true);
    fake.addRecord(zone, "CNAME", "blog", "shop-blog.pages-hosting.example", 300);
    fake.addRecord(zone, "CNAME", "an-exceptionally-long-subdomain-label-that-will-not-fit", "t.example", 1, true);
    launch();
    const QSize least = window()->minimumSize();
    window()->resize(least);
    waitUntil([&] { return window()->size() == least; }, QStringLiteral("the window at its smallest"));
    openSection(QStringLiteral("Sites/Zones"));
    waitForAccountSelected(account);
    clickRow(waitFor<QAbstractItemView>(QStringLiteral("zonesList")), QStringLiteral("shop.example"));
    QWidget *screen = waitFor(QStringLiteral("ManageDomainView"));
    const auto tiles = [&] {
        QList<OverviewStatTile *> shown;
        for (OverviewStatTile *tile : screen->findChildren<OverviewStatTile *>())
            if (tile->isVisible())
                shown << tile;
        return shown;
    };
    waitUntil([&] { return tiles().size() == 4; }, QStringLiteral("the zone's analytics"));
    settle();
    QStringList values;
    for (const OverviewStatTile *tile : tiles()) {
        values << tile->value();
        EXPECT_EQ(tile->shownValue().toStdString(), tile->value().toStdString()) << tile->width() << " px wide";
        EXPECT_EQ(tile->shownTitle().toStdString(), tile->title().toStdString()) << tile->width() << " px wide";
    }
    EXPECT_TRUE(values.contains(QStringLiteral("131.97k"))) << values.join(QStringLiteral(", ")).toStdString();
    if (!screenshotDir().isEmpty()) {
        EXPECT_TRUE(window()->grab().save(screenshotFile(QStringLiteral("zone-overview-smallest.png"))));
        // The Sub Domain list at this size, for a look.
        openSection(QStringLiteral("Sub Domains"));
        waitForRow(waitFor<QAbstractItemView>(QStringLiteral("subdomainsList")), QStringLiteral("www.shop.example"));
        settle();
        EXPECT_TRUE(window()->grab().save(screenshotFile(QStringLiteral("subdomains-smallest.png"))));
        return;
    }

    // Wide again, the tiles share one row.
    window()->resize(1400, 900);
    waitUntil([&] {
        const auto shown = tiles();
        return shown.size() == 4 && shown.first()->y() == shown.last()->y();
    }, QStringLiteral("the tiles in one row"));
}
