// Rows that show a name from outside cut it in its middle, the whole name in the tooltip: the sidebar's
// account menu, the tray's recent changes and Add Subdomain's zone picker.

#include "models/Account.h"
#include "models/Zone.h"
#include "services/DNSHistoryService.h"
#include "support/RunSync.h"
#include "views/components/KitLabel.h"
#include "views/shell/MenuBarView.h"
#include "views/shell/SidebarAccountFooter.h"
#include "views/subdomains/AddSubdomainView.h"
#include "support/MiddleCut.h"

#include <QAction>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Two names of 300 characters that differ only at their end.
QStringList twinNames()
{
    // The stem is 8 characters 37 times over, 296, and the ending adds 6, so each name has 302.
    // Only the last character differs, which any cut at the end would lose.
    const QString stem = QStringLiteral("account-").repeated(37);
    return {stem + QStringLiteral("-end-A"), stem + QStringLiteral("-end-B")};
}

// Joins the lines a tooltip was wrapped into, so it can be compared with the name. This holds only
// for names with no line break of their own.
QString unbroken(QString tip)
{
    return tip.remove(QLatin1Char('\n'));
}

} // namespace

TEST(NameRows, TheAccountMenuCutsNamesInTheirMiddleWithTheWholeNameInTheTooltip)
{
    SidebarAccountFooter footer;
    footer.resize(240, 120);
    footer.show();
    const QStringList names = twinNames();
    QList<Account> accounts;
    for (int i = 0; i < names.size(); ++i)
        accounts.append(Account{QStringLiteral("acc%1").arg(i), names[i], QStringLiteral("standard"), std::nullopt});
    footer.setAccounts(std::nullopt, std::nullopt, accounts);
    auto *button = footer.findChild<QToolButton *>(QStringLiteral("accountMenu"));
    ASSERT_TRUE(button && button->menu());
    QMenu *menu = button->menu();
    EXPECT_TRUE(menu->toolTipsVisible());
    const QList<QAction *> actions = menu->actions();
    // A count other than 3 has to stop the test here, as the loop reads actions at index 1 and 2.
    ASSERT_EQ(actions.size(), 3); // All Accounts, then each account
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    QStringList shown;
    for (int i = 0; i < names.size(); ++i) {
        const QAction *action = actions.at(i + 1);
        shown << action->text();
        EXPECT_TRUE(isCutInItsMiddle(action->text(), names[i], 5)) << "the end tells them apart";
        // Measured in the menu's own font, since the same text takes another width in another
        // font.
        EXPECT_LE(QFontMetrics(menu->font()).horizontalAdvance(action->text()), screenWidth / 2);
        EXPECT_EQ(unbroken(action->toolTip()), names[i]);
    }
    // Both stems are equal, so the two entries can differ only if the cut leaves the last
    // character standing.
    EXPECT_NE(shown[0], shown[1]);
    // popup() returns at once where exec() would block, so the test itself can wait for the menu
    // and measure it.
    menu->popup(QPoint(0, 0));
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    // The limit above is for the text alone; the 80 pixels allow for what the menu adds around it.
    EXPECT_LE(menu->width(), screenWidth / 2 + 80) << "the menu no longer spans the screen";
    menu->close();
}

TEST(NameRows, TheTraysRecentChangesCutNamesInTheirMiddle)
{
    // The history is shared by the whole process. Entries left by another test could supply the
    // first "historyRow", so it is emptied before recording and again at the end.
    DNSHistoryService::shared().clearHistory();
    // 5 characters 47 times over and 15 more make 250.
    const QString name = QStringLiteral("host-").repeated(47) + QStringLiteral("end.example.com");
    DNSHistoryService::shared().record(DNSHistoryEntry::make(QStringLiteral("example.com"), QStringLiteral("z1"),
                                                             DNSHistoryAction::edited, QStringLiteral("A"), name));
    MenuBarView view([] {}, [] {});
    view.resize(320, 400);
    view.show();
    QWidget *row = nullptr;
    // The condition also stores the row it finds, so the pointer is set once the wait succeeds.
    ASSERT_TRUE(waitUntil([&] { return (row = view.findChild<QWidget *>(QStringLiteral("historyRow"))) != nullptr; }));
    auto *label = row->findChildren<KitLabel *>().first();
    // text() still gives the whole name: the cut is made in painting, not in the stored text.
    ASSERT_EQ(label->text(), name);
    EXPECT_TRUE(label->isElided());
    EXPECT_EQ(label->elideMode(), Qt::ElideMiddle);
    label->grab(); // painted, it cuts the name and puts it whole in its tooltip
    EXPECT_EQ(unbroken(label->toolTip()), name);
    DNSHistoryService::shared().clearHistory();
}

TEST(NameRows, AddSubdomainsZonePickerCutsNamesToItsWidth)
{
    const QStringList names = twinNames();
    QList<Zone> zones;
    for (int i = 0; i < names.size(); ++i)
        zones.append(Zone{QStringLiteral("z%1").arg(i), names[i], QStringLiteral("active")});
    AddSubdomainView view(zones, [](const QString &, const QSet<QString> &) {}, [] {});
    view.resize(600, 560);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto *list = view.findChild<QListWidget *>(QStringLiteral("zonePickList"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->textElideMode(), Qt::ElideMiddle);
    EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // right() is left plus width less 1, so a row that fills the viewport passes. With the scroll
    // bar off, anything beyond that edge could not be reached.
    for (int row = 0; row < list->count(); ++row)
        EXPECT_LE(list->visualItemRect(list->item(row)).right(), list->viewport()->width()) << "a row as wide as its name";
}
