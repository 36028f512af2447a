/*
 * Two journeys sign in, seed one account with two zones before launch, then walk through the
 * sidebar's sections. The first takes the titles from the list itself and opens each one; the
 * second compares the sidebar's width after each section at two window sizes.
 */
#include "journeys/Journey.h"

#include <QAbstractItemView>
#include <QListView>
#include <QMainWindow>

// Every section the sidebar offers opens its screen.
TEST_F(Journey, EverySidebarSectionOpensItsScreen)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme Holdings"), QStringLiteral("acc-acme")).id;
    fake.addZones(2, account, QStringLiteral("shop"));
    launch();

    auto *sidebar = waitFor<QListView>(QStringLiteral("sidebarList"));
    QStringList offered;
    // A hidden row is still counted by the model, so it is skipped here and neither expected nor
    // opened below.
    for (int row = 0; row < sidebar->model()->rowCount(); ++row)
        if (!sidebar->isRowHidden(row))
            offered << sidebar->model()->index(row, 0).data().toString();
    // List equality also checks the order and catches a missing, extra or repeated title.
    EXPECT_EQ(offered, (QStringList{"Dashboard", "Sites/Zones", "Sub Domains", "Automation", "Workers KV", "R2 Storage",
                                    "Zero Trust Tunnels", "Workers", "Pages", "History"}));

    for (const QString &title : offered) {
        openSection(title);
        settle();
        EXPECT_EQ(shown(QStringLiteral("noSelection")), nullptr) << title.toStdString() << " opened nothing";
    }
}

// The sidebar keeps one width on every screen, also in the smallest window: a screen that needs more room
// scrolls, it does not take it from the sidebar.
TEST_F(Journey, TheSidebarKeepsItsWidthOnEveryScreen)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme Holdings"), QStringLiteral("acc-acme")).id;
    fake.addZones(2, account, QStringLiteral("shop"));
    launch();
    auto *sidebar = waitFor<QWidget>(QStringLiteral("sidebar"));
    for (const QSize size : {QSize(800, 619), QSize(1280, 800)}) {
        window()->resize(size);
        settle();
        // Measured anew for each window size, so widths are compared between screens, not between
        // the two sizes.
        const int width = sidebar->width();
        // Dashboard comes again at the end to check the width on returning from the other screens.
        for (const char *title : {"Dashboard", "Sites/Zones", "Sub Domains", "Automation", "Workers KV", "R2 Storage",
                                     "Zero Trust Tunnels", "Workers", "Pages", "History", "Dashboard"}) {
            openSection(title);
            settle();
            EXPECT_EQ(sidebar->width(), width) << title << " at " << size.width() << "x" << size.height();
        }
    }
}
