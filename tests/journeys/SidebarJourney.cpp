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
    for (int row = 0; row < sidebar->model()->rowCount(); ++row)
        if (!sidebar->isRowHidden(row))
            offered << sidebar->model()->index(row, 0).data().toString();
    EXPECT_EQ(offered, (QStringList{"Dashboard", "Sites/Zones", "Sub Domain", "Automation", "Workers KV", "R2 Storage",
                                    "Zero Trust Tunnels", "Workers", "Pages", "History"}));

    for (const QString &title : offered) {
        openSection(title);
        settle();
        EXPECT_EQ(shown(QStringLiteral("noSelection")), nullptr) << title.toStdString() << " opened nothing";
    }
}
