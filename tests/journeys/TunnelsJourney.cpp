/*
 * Walks the tunnels screen against a fake server, checking at each step what the screen shows as
 * well as what the server received and now holds. The id of the tunnel created first ties the
 * later steps together: its configuration is planted on the server, edited through the screen and
 * finally deleted with it. The planted configuration is the yardstick for both edits, so an edit
 * that drops or reorders any part of it fails the comparison.
 */
#include "journeys/Journey.h"

#include "support/FakeCloudflareServerTunnels.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QMainWindow>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>

// Tunnels: create one, open it, add a public-hostname route and remove it (the rest of the tunnel's
// configuration stays as it was), then delete the tunnel from its context menu.
TEST_F(Journey, CreateATunnelAndEditItsRoutes)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    auto *tunnels = FakeCloudflareServerTunnels::install(fake);
    // Present before launch, so the first load of the list has a row to show. Nothing touches this
    // tunnel afterwards, and the last check needs it still listed.
    tunnels->addTunnel(account, QStringLiteral("office"), QStringLiteral("healthy"));

    launch();
    openSection(QStringLiteral("Zero Trust Tunnels"));
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("tunnelsList"));
    waitForRow(list, QStringLiteral("office"));

    // Create.
    click(waitFor(QStringLiteral("createTunnel")));
    waitForDialog(QStringLiteral("New Tunnel"));
    typeInto(QStringLiteral("tunnelName"), QStringLiteral("edge-1"));
    clickButton(QStringLiteral("Create"));
    waitUntil([&] { return shownDialog(QStringLiteral("New Tunnel")) == nullptr; }, QStringLiteral("the sheet to close"));
    waitForRow(list, QStringLiteral("edge-1"));
    const QList<Request> creates = sent("POST", QStringLiteral("/accounts/acc-acme/cfd_tunnel"));
    ASSERT_EQ(creates.size(), 1);
    // This value makes Cloudflare hold the tunnel's configuration, rather than a file beside the
    // connector; the route edits below work on that remote configuration.
    EXPECT_EQ(creates.first().json().value("config_src").toString(), "cloudflare");
    // Relies on the fake appending new tunnels: "office" was added first, so the last one is
    // "edge-1".
    const QString id = tunnels->tunnels().last().id;
    // Configuration made elsewhere: a rule with its own options, a path rule and the tunnel's options.
    const QJsonObject elsewhere{
        {"ingress", QJsonArray{QJsonObject{{"hostname", "app.acme.test"}, {"service", "http://localhost:3000"},
                                           {"originRequest", QJsonObject{{"noTLSVerify", true}}}},
                               QJsonObject{{"path", "/static"}, {"service", "http://localhost:4000"}},
                               QJsonObject{{"service", "http://localhost:8080"}}}},
        {"warp-routing", QJsonObject{{"enabled", true}}}};
    // Must happen before the row is clicked, so that opening the tunnel reads these rules.
    tunnels->setConfig(id, elsewhere);

    // Open it.
    clickRow(list, QStringLiteral("edge-1"));
    waitFor(QStringLiteral("tunnelConfig"));
    waitForText(id);
    waitForText(QStringLiteral("app.acme.test"));
    waitForText(QStringLiteral("cloudflared tunnel run"));

    // Add a route.
    QWidget *addRoute = waitFor(QStringLiteral("addRoute"));
    // The button can be found before it is enabled, and a disabled Qt button ignores clicks.
    waitUntil([&] { return addRoute->isEnabled(); }, QStringLiteral("Add Route to be usable"));
    click(addRoute);
    waitForDialog(QStringLiteral("Add Public Hostname Route"));
    typeInto(QStringLiteral("routeHostnameField"), QStringLiteral("shop.acme.test"));
    typeInto(QStringLiteral("routeServiceField"), QStringLiteral("http://localhost:9000"));
    clickButton(QStringLiteral("Add"));
    waitForText(QStringLiteral("shop.acme.test"));
    waitForText(QStringLiteral("Tunnel routes updated"));
    settle();
    QJsonArray expected = elsewhere.value("ingress").toArray();
    // The planted rules are app.acme.test at 0, /static at 1 and the catch-all at 2. Inserting at
    // 2 pushes the catch-all to 3; rules are matched from the top, so a route placed after it
    // would never be reached.
    expected.insert(2, QJsonObject{{"hostname", "shop.acme.test"}, {"service", "http://localhost:9000"}});
    EXPECT_EQ(tunnels->tunnel(id)->config.value("ingress").toArray(), expected);
    EXPECT_EQ(tunnels->tunnel(id)->config.value("warp-routing"), elsewhere.value("warp-routing"));

    // Remove it again: its own trash button, the second route row.
    QList<QAbstractButton *> trash;
    // Collected afresh on each poll, as the rows may still be changing. Of the four rules two
    // offer a usable button: app.acme.test at index 0 and shop.acme.test at index 1.
    waitUntil([&] {
        trash.clear();
        for (QAbstractButton *b : window()->findChildren<QAbstractButton *>(QStringLiteral("removeRoute")))
            if (b->isVisible() && b->isEnabled())
                trash << b;
        return trash.size() == 2;
    }, QStringLiteral("two usable remove buttons"));
    click(trash[1]);
    waitUntilGone(QStringLiteral("shop.acme.test"));
    settle();
    const QList<Request> puts = sent("PUT", QStringLiteral("/accounts/acc-acme/cfd_tunnel/%1/configurations").arg(id));
    // One PUT for the add and one for the removal.
    ASSERT_EQ(puts.size(), 2);
    EXPECT_EQ(puts.last().json().value("config").toObject(), elsewhere);
    EXPECT_EQ(tunnels->tunnel(id)->config, elsewhere);

    // Back to the list and delete the tunnel.
    click(waitFor(QStringLiteral("tunnelsBack")));
    list = waitFor<QAbstractItemView>(QStringLiteral("tunnelsList"));
    const QModelIndex row = waitForRow(list, QStringLiteral("edge-1"));
    QMenu *menu = openContextMenu(list, row);
    QStringList items;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            items << action->text();
    ASSERT_EQ(items, (QStringList{QStringLiteral("Copy Name"), QStringLiteral("Delete")}));
    QAction *remove = menu->actions().last();
    EXPECT_EQ(remove->text(), QStringLiteral("Delete"));
    menu->close();
    remove->trigger();
    answerDialog(QStringLiteral("Delete Tunnel"), QStringLiteral("Delete \"edge-1\""));
    // Qualified because the local variable row hides the fixture's method of that name.
    waitUntil([&] { return !Journey::row(list, QStringLiteral("edge-1")).isValid(); }, QStringLiteral("the tunnel to go"));
    ASSERT_EQ(sent("DELETE", QStringLiteral("/accounts/acc-acme/cfd_tunnel/%1").arg(id)).size(), 1);
    // The fake keeps a deleted tunnel and flags it, so looking it up by id still works here.
    EXPECT_TRUE(tunnels->tunnel(id)->deleted);
    EXPECT_TRUE(Journey::row(list, QStringLiteral("office")).isValid());
}
