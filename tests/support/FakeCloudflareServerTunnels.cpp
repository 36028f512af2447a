/*
 * Keeps tunnels in one list for all accounts and serves listing, creation, deletion and
 * configuration from it. Tests fill the list through addTunnel(), addConnection() and setConfig(),
 * while requests reach the same entries through the handlers set up by installRoutes(). Deletion
 * only marks an entry, so each lookup by request also has to check the mark and the account.
 * Entries are handed out as references and pointers into the list, which hold only until the list
 * next changes size.
 */
#include "support/FakeCloudflareServerTunnels.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

using Request = FakeCloudflareServer::Request;
using Response = FakeCloudflareServer::Response;

QString timestamp()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Shared by the unknown id, the deleted tunnel and the tunnel of another account, so a client
// cannot tell these cases apart.
Response notFound()
{
    return FakeCloudflareServer::error(404, 1003, QStringLiteral("Tunnel not found"));
}

} // namespace

FakeCloudflareServerTunnels::FakeCloudflareServerTunnels(FakeCloudflareServer &server) : QObject(&server), m_server(server) {}

// The routes are added after construction and capture the store, which the server owns as its
// QObject parent.
FakeCloudflareServerTunnels *FakeCloudflareServerTunnels::install(FakeCloudflareServer &server)
{
    auto *store = new FakeCloudflareServerTunnels(server);
    store->installRoutes();
    return store;
}

// The returned reference points into m_tunnels; finish with it before adding another tunnel, since
// appending may move the entries.
FakeCloudflareServerTunnels::Tunnel &FakeCloudflareServerTunnels::addTunnel(const QString &accountId, const QString &name,
                                                                            const QString &status, const QString &id)
{
    Tunnel tunnel;
    tunnel.accountId = accountId;
    // Counts tunnels with a given id too, so a generated id depends on the position alone: the
    // second tunnel gets the same id in each run, whether or not the first one brought its own.
    ++m_counter;
    if (id.isEmpty()) {
        // An MD5 digest is 32 hex digits, which are cut into 8-4-4-4-12 to get the shape of a
        // UUID.
        const QByteArray hex =
            QCryptographicHash::hash("larkspan-fake/tunnel/" + QByteArray::number(m_counter), QCryptographicHash::Md5).toHex();
        tunnel.id = QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-'
                                        + hex.mid(20, 12));
    } else {
        tunnel.id = id;
    }
    tunnel.name = name;
    tunnel.status = status;
    tunnel.createdAt = timestamp();
    // A new tunnel starts with just a catch-all rule, one without a hostname, that answers 404.
    tunnel.config = QJsonObject{{"ingress", QJsonArray{QJsonObject{{"service", "http_status:404"}}}}};
    m_tunnels.append(tunnel);
    return m_tunnels.last();
}

// Finds deleted tunnels as well and does not look at the account; the request handlers check both
// afterwards. Null when no id matches.
FakeCloudflareServerTunnels::Tunnel *FakeCloudflareServerTunnels::tunnel(const QString &id)
{
    for (Tunnel &t : m_tunnels) {
        if (t.id == id)
            return &t;
    }
    return nullptr;
}

// Returns copies from all accounts, so changing them does not affect what the server answers.
QList<FakeCloudflareServerTunnels::Tunnel> FakeCloudflareServerTunnels::tunnels(bool includeDeleted) const
{
    QList<Tunnel> out;
    for (const Tunnel &t : m_tunnels) {
        if (includeDeleted || !t.deleted)
            out.append(t);
    }
    return out;
}

void FakeCloudflareServerTunnels::addConnection(const QString &tunnelId, const QString &coloName, const QString &originIP)
{
    // An unknown tunnel id is ignored without an error.
    if (Tunnel *t = tunnel(tunnelId)) {
        // The numbering is per tunnel and the size is read before the append, so the first
        // connection is conn-1 with client-1 and the second conn-2 with client-2.
        t->connections.append(QJsonObject{{"id", QStringLiteral("conn-%1").arg(t->connections.size() + 1)},
                                          {"colo_name", coloName},
                                          {"is_pending_reconnect", false},
                                          {"opened_at", timestamp()},
                                          {"origin_ip", originIP},
                                          {"client_id", QStringLiteral("client-%1").arg(t->connections.size() + 1)},
                                          {"client_version", "2024.8.2"},
                                          {"arch", "linux_amd64"}});
    }
}

// Replaces the whole object and leaves `version` as it is; only a PUT request raises it.
void FakeCloudflareServerTunnels::setConfig(const QString &tunnelId, const QJsonObject &config)
{
    if (Tunnel *t = tunnel(tunnelId))
        t->config = config;
}

void FakeCloudflareServerTunnels::seedDemo(const QString &accountId)
{
    // `web` is used up before the next addTunnel() call, which could leave the reference dangling.
    Tunnel &web = addTunnel(accountId, "home-lab", "healthy");
    addConnection(web.id, "FRA", "203.0.113.10");
    addConnection(web.id, "AMS", "203.0.113.10");
    setConfig(web.id, QJsonObject{{"ingress", QJsonArray{QJsonObject{{"hostname", "grafana.example.com"}, {"service", "http://localhost:3000"}},
                                                          QJsonObject{{"hostname", "ssh.example.com"}, {"service", "ssh://localhost:22"}},
                                                          QJsonObject{{"service", "http_status:404"}}}},
                                  {"warp-routing", QJsonObject{{"enabled", false}}}});
    addTunnel(accountId, "staging-api", "degraded");
    addTunnel(accountId, "old-office", "down");
}

// Leaves out the tunnel secret and the configuration; the latter has its own endpoint.
QJsonObject FakeCloudflareServerTunnels::tunnelJson(const Tunnel &t)
{
    QJsonObject o{{"id", t.id},
                  {"account_tag", t.accountId},
                  {"name", t.name},
                  {"status", t.status},
                  {"created_at", t.createdAt},
                  {"connections", t.connections},
                  {"tun_type", "cfd_tunnel"},
                  {"remote_config", true},
                  {"metadata", QJsonObject()}};
    if (t.deleted)
        o.insert("deleted_at", timestamp());
    // Left out for a tunnel without connections. Otherwise the creation time is reported, as no
    // separate time is kept for the first connection.
    if (!t.connections.isEmpty())
        o.insert("conns_active_at", t.createdAt);
    return o;
}

void FakeCloudflareServerTunnels::installRoutes()
{
    const QString base = QStringLiteral("/accounts/([^/]+)/cfd_tunnel");
    m_server.route("GET", base, [this](const Request &r) {
        const QString account = r.captures.value(0);
        QJsonArray all;
        // Three cases: "false" lists live tunnels, "true" lists deleted ones, and a missing or
        // different value lists both.
        const QString deleted = r.queryValue("is_deleted");
        for (const Tunnel &t : m_tunnels) {
            if (t.accountId != account)
                continue;
            if (deleted == QLatin1String("false") && t.deleted)
                continue;
            if (deleted == QLatin1String("true") && !t.deleted)
                continue;
            all.append(tunnelJson(t));
        }
        // m_maxPerPage is read on each request, so setMaxPerPage() also takes effect after the
        // routes are installed.
        return FakeCloudflareServer::page(r, all, 20, 1000, 1, m_maxPerPage);
    });
    m_server.route("POST", base, [this](const Request &r) {
        const QJsonObject body = r.json();
        const QString name = body.value("name").toString();
        if (name.isEmpty())
            return FakeCloudflareServer::error(400, 1002, QStringLiteral("Tunnel name is required"));
        // Only live tunnels of the same account block a name, so it can be used again once its
        // tunnel is deleted. addTunnel() itself makes no such check, which lets a test set up
        // duplicates.
        for (const Tunnel &t : m_tunnels) {
            if (t.accountId == r.captures.value(0) && t.name == name && !t.deleted)
                return FakeCloudflareServer::error(409, 1013, QStringLiteral("You already have a tunnel with this name"));
        }
        Tunnel &t = addTunnel(r.captures.value(0), name, "inactive");
        // Kept for the test to look at; the reply does not contain it.
        t.secret = body.value("tunnel_secret").toString();
        return FakeCloudflareServer::ok(tunnelJson(t));
    });
    m_server.route("DELETE", base + QStringLiteral("/([^/]+)"), [this](const Request &r) {
        Tunnel *t = tunnel(r.captures.value(1));
        if (!t || t->deleted || t->accountId != r.captures.value(0))
            return notFound();
        // Refused until the connections are gone: the demo's "home-lab" has two and gets this
        // error, while "staging-api" has none and can be deleted.
        if (!t->connections.isEmpty())
            return FakeCloudflareServer::error(400, 1022, QStringLiteral("Cannot delete a tunnel with active connections"));
        // The entry stays in the list so that `is_deleted=true` can still show it.
        t->deleted = true;
        return FakeCloudflareServer::ok(tunnelJson(*t));
    });
    // Both configuration handlers capture this by value, because the local is gone by the time a
    // request arrives.
    const auto configReply = [](const Tunnel &t) {
        return FakeCloudflareServer::ok(QJsonObject{{"account_id", t.accountId},
                                                    {"tunnel_id", t.id},
                                                    {"config", t.config},
                                                    {"source", "cloudflare"},
                                                    {"version", t.version},
                                                    {"created_at", timestamp()}});
    };
    m_server.route("GET", base + QStringLiteral("/([^/]+)/configurations"), [this, configReply](const Request &r) {
        Tunnel *t = tunnel(r.captures.value(1));
        if (!t || t->deleted || t->accountId != r.captures.value(0))
            return notFound();
        return configReply(*t);
    });
    m_server.route("PUT", base + QStringLiteral("/([^/]+)/configurations"), [this, configReply](const Request &r) {
        Tunnel *t = tunnel(r.captures.value(1));
        if (!t || t->deleted || t->accountId != r.captures.value(0))
            return notFound();
        const QJsonValue config = r.json().value("config");
        // Also catches a body without "config", whose value is undefined.
        if (!config.isObject())
            return FakeCloudflareServer::error(400, 1055, QStringLiteral("Invalid tunnel configuration"));
        // The new object replaces the old one without merging: keys missing from the request, such
        // as "warp-routing", are dropped.
        t->config = config.toObject();
        // Raised only after the checks, so a refused PUT keeps the number. A new tunnel reports 0
        // and its first accepted PUT answers with 1.
        ++t->version;
        return configReply(*t);
    });
}
