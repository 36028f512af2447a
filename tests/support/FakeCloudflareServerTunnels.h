#pragma once

#include "support/FakeCloudflareServer.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The remotely managed tunnels of the fake API and their configurations, served under
// /accounts/{account}/cfd_tunnel in the API's shapes. Install it on a server once; it lives as long as
// the server's routes use it (the server owns it when made with `install`).
class FakeCloudflareServerTunnels : public QObject
{
    Q_OBJECT
public:
    struct Tunnel
    {
        QString accountId;
        QString id;
        QString name;
        QString status = "inactive";
        QString createdAt;
        QString secret;        // the tunnel_secret it was created with
        QJsonArray connections;
        QJsonObject config;    // the whole "config" object; {"ingress": [...]} by default
        int version = 0;
        bool deleted = false;
    };

    // Adds the routes to `server`; the returned store is a child of the server.
    static FakeCloudflareServerTunnels *install(FakeCloudflareServer &server);

    Tunnel &addTunnel(const QString &accountId, const QString &name, const QString &status = "healthy",
                      const QString &id = {});
    Tunnel *tunnel(const QString &id);
    QList<Tunnel> tunnels(bool includeDeleted = false) const;
    // A connector the tunnel shows in its list entry.
    void addConnection(const QString &tunnelId, const QString &coloName, const QString &originIP);
    void setConfig(const QString &tunnelId, const QJsonObject &config);
    // The most tunnels one list page holds (the API's maximum unless a test wants more pages).
    void setMaxPerPage(int perPage) { m_maxPerPage = perPage; }
    // Demo tunnels for the first account of the server.
    void seedDemo(const QString &accountId);

    static QJsonObject tunnelJson(const Tunnel &tunnel);

private:
    explicit FakeCloudflareServerTunnels(FakeCloudflareServer &server);
    void installRoutes();

    FakeCloudflareServer &m_server;
    QList<Tunnel> m_tunnels;
    int m_maxPerPage = 1000;
    int m_counter = 0;
};
