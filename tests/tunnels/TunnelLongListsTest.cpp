// A tunnel's connectors and routes, however many a server lists, cost the rows in view and a count of the rest.
#include "networking/CloudflareAPIClient.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerTunnels.h"
#include "support/RunSync.h"
#include "viewmodels/TunnelsViewModel.h"
#include "views/components/ElidedName.h"
#include "views/components/KitLabel.h"
#include "views/components/RowWindow.h"
#include "views/tunnels/TunnelConfigView.h"
#include "views/tunnels/TunnelsView.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QJsonArray>
#include <QScrollBar>

#include <gtest/gtest.h>

// The tunnel list is loaded first, then a tunnel with an oversized connector list is opened, so
// both long lists are on one screen. The checks then move from widget counts to scrolling, and
// last to removing a route far down the list.
TEST(TunnelLongLists, AHundredThousandConnectorsAndManyRoutesCostTheRowsInView)
{
    FakeCloudflareServer server;
    CloudflareAPIClient::setBaseURL(server.baseURL());
    const QString account = server.addAccount("Main", "acc1").id;
    auto *store = FakeCloudflareServerTunnels::install(server);
    const QString id = store->addTunnel(account, "alpha").id;
    // As many rules as the API lets a tunnel hold, the catch-all included: more would not read at all.
    const int routes = int(FieldLimits::ingressRuleList.most) - 1;
    // The rules are h0 onwards in index order, so a hostname's number is also its position in the
    // ingress array. The checks after the removal rely on that.
    QJsonArray ingress;
    for (int i = 0; i < routes; ++i)
        ingress.append(QJsonObject{{"hostname", QStringLiteral("h%1.example.com").arg(i)}, {"service", "http://localhost:3000"}});
    ingress.append(QJsonObject{{"service", "http_status:404"}});
    store->setConfig(id, QJsonObject{{"ingress", ingress}});

    TunnelsView view(QStringLiteral("tok"), account);
    view.resize(900, 800);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.viewModel()->isLoadingTunnels() && !view.viewModel()->tunnels().isEmpty(); }));
    // Counted before the tunnel opens, so the limit of 400 further down covers what the
    // configuration screen adds and not the list's own widgets.
    const int listed = int(view.findChildren<QWidget *>().size());
    CloudflareTunnel tunnel = view.viewModel()->tunnels().first();
    QList<TunnelConnection> connections;
    // The connectors are put on a local copy of the listed tunnel and handed straight to the view,
    // so the fake server never has to send them. The remainder by 250 keeps the last part of each
    // address between 0 and 249.
    for (int i = 0; i < 100'000; ++i)
        connections.append(TunnelConnection{QStringLiteral("c%1").arg(i), QStringLiteral("FRA%1").arg(i), std::nullopt,
                                            std::nullopt, QStringLiteral("198.51.100.%1").arg(i % 250)});
    tunnel.connections = connections;
    view.openTunnel(tunnel);
    TunnelConfigView *config = view.configView();
    ASSERT_TRUE(config);
    ASSERT_TRUE(waitUntil([&] { return config->addRouteButton()->isEnabled(); }));
    // Lists drawn again while the configuration loaded are gone before the rows are looked at.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The screen holds a bounded number of widgets beside the list's own.
    EXPECT_LT(view.findChildren<QWidget *>().size(), listed + 400);
    auto *connectors = config->findChild<RowWindow *>(QStringLiteral("connectorRows"));
    ASSERT_TRUE(connectors);
    // Few row widgets exist at a time, while count() is the number of entries that can be scrolled
    // to. For connectors that number stops at shownListEntries, and the label states the
    // remainder.
    EXPECT_LE(connectors->rows().size(), 10);
    EXPECT_EQ(connectors->count(), shownListEntries);
    auto *moreConnectors = config->findChild<KitLabel *>(QStringLiteral("moreConnectors"));
    ASSERT_TRUE(moreConnectors);
    EXPECT_EQ(moreConnectors->text(), QStringLiteral("and %1 more").arg(100'000 - shownListEntries));
    // At the far end the last row has to show entry shownListEntries - 1, which proves that rows
    // are filled for the scroll position. The wholeText property is compared because the visible
    // name may be elided.
    connectors->scrollBar()->setValue(connectors->scrollBar()->maximum());
    EXPECT_EQ(connectors->rows().last()->findChild<NameLabel *>(QStringLiteral("connectorColo"))->property("wholeText"),
              QStringLiteral("FRA%1").arg(shownListEntries - 1));

    auto *routeRows = config->findChild<RowWindow *>(QStringLiteral("routeRows"));
    ASSERT_TRUE(routeRows);
    EXPECT_LE(routeRows->rows().size(), 10);
    // Remove buttons exist for the rows in view, not for every route, so an index into
    // removeButtons() counts from the first row shown.
    EXPECT_EQ(config->removeButtons().size(), routeRows->rows().size());
    const int routesListed = routeRows->count();
    EXPECT_GE(routesListed, routes);
    EXPECT_FALSE(config->findChild<KitLabel *>(QStringLiteral("moreRoutes")));

    // A route scrolled to is removed by its own button, and the list stays where it was.
    routeRows->setFirstShown(500);
    // With row 500 on top, button 2 belongs to rule 502.
    config->removeButtons().at(2)->click();
    ASSERT_TRUE(waitUntil([&] { return !server.requests("PUT", ".*").isEmpty() && config->addRouteButton()->isEnabled(); }));
    const QJsonArray sent = server.requests("PUT", ".*").first().json().value("config").toObject().value("ingress").toArray();
    // The loaded list held the routes plus one catch-all; taking one rule away leaves exactly as
    // many rules as there were routes.
    ASSERT_EQ(sent.size(), routes);
    EXPECT_EQ(sent.at(501).toObject().value("hostname"), "h501.example.com");
    // h502 is gone and h503 has moved into its place, while position 501 is untouched.
    EXPECT_EQ(sent.at(502).toObject().value("hostname"), "h503.example.com");
    routeRows = config->findChild<RowWindow *>(QStringLiteral("routeRows"));
    // The row window is looked up again on every poll, because a redraw after the save may replace
    // the widget and leave an older pointer dangling.
    ASSERT_TRUE(waitUntil([&] {
        routeRows = config->findChild<RowWindow *>(QStringLiteral("routeRows"));
        return routeRows && routeRows->isVisible() && routeRows->count() == routesListed - 1
            && routeRows->rows().at(2)->findChild<NameLabel *>(QStringLiteral("routeHostname"))->property("wholeText")
                == QStringLiteral("h503.example.com");
    }));
    EXPECT_EQ(routeRows->firstShown(), 500);
    // The base URL is set through a static call and outlives this test, so it is cleared before
    // the server it points to goes away.
    CloudflareAPIClient::setBaseURL(QUrl());
}
