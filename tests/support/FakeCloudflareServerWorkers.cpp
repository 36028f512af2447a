#include "support/FakeCloudflareServerWorkers.h"

#include <QJsonArray>

using Response = FakeCloudflareServer::Response;
using Request = FakeCloudflareServer::Request;

namespace {

QJsonObject scriptJson(const FakeWorkersStore::Script &s)
{
    return {{"id", s.id},
            {"created_on", s.createdOn},
            {"modified_on", s.modifiedOn},
            {"usage_model", s.usageModel},
            {"compatibility_date", s.compatibilityDate},
            {"etag", QStringLiteral("etag-") + s.id}};
}

QJsonObject routeJson(const FakeWorkersStore::Route &r)
{
    QJsonObject out{{"id", r.id}, {"pattern", r.pattern}};
    if (!r.script.isEmpty())
        out.insert("script", r.script);
    return out;
}

Response empty()
{
    return FakeCloudflareServer::ok(QJsonValue::Null);
}

} // namespace

FakeWorkersStore::Script &FakeWorkersStore::addScript(const QString &accountId, const QString &id)
{
    Script s;
    s.id = id;
    s.accountId = accountId;
    scripts.append(s);
    return scripts.last();
}

FakeWorkersStore::Route &FakeWorkersStore::addRoute(const QString &zoneId, const QString &pattern, const QString &script)
{
    auto &list = routesByZone[zoneId];
    list.append({QStringLiteral("route%1").arg(m_nextId++, 4, 10, QLatin1Char('0')), pattern, script});
    return list.last();
}

void FakeWorkersStore::addSecret(const QString &accountId, const QString &script, const QString &name)
{
    secretsByScript[key(accountId, script)].append({name});
}

void FakeWorkersStore::install(FakeCloudflareServer &server)
{
    const QString id = QStringLiteral("([^/]+)");
    const QString scripts = QStringLiteral("/accounts/") + id + QStringLiteral("/workers/scripts");

    server.route("GET", scripts, [this](const Request &r) {
        QJsonArray out;
        for (const Script &s : this->scripts)
            if (s.accountId == r.captures.value(0))
                out.append(scriptJson(s));
        return FakeCloudflareServer::ok(out);
    });
    server.route("DELETE", scripts + '/' + id, [this](const Request &r) {
        const auto before = this->scripts.size();
        this->scripts.removeIf([&](const Script &s) {
            return s.accountId == r.captures.value(0) && s.id == r.captures.value(1);
        });
        if (before == this->scripts.size())
            return FakeCloudflareServer::error(404, 10007, QStringLiteral("This Worker does not exist on your account."));
        return empty();
    });
    server.route("GET", scripts + '/' + id + QStringLiteral("/secrets"), [this](const Request &r) {
        QJsonArray out;
        for (const Secret &s : secretsByScript.value(key(r.captures.value(0), r.captures.value(1))))
            out.append(QJsonObject{{"name", s.name}, {"type", s.type}});
        return FakeCloudflareServer::ok(out);
    });
    server.route("PUT", scripts + '/' + id + QStringLiteral("/secrets"), [this](const Request &r) {
        const QJsonObject body = r.json();
        const QString name = body.value("name").toString();
        if (name.isEmpty() || !body.value("text").isString())
            return FakeCloudflareServer::error(400, 10021, QStringLiteral("A secret needs a name and a text."));
        auto &list = secretsByScript[key(r.captures.value(0), r.captures.value(1))];
        if (std::none_of(list.cbegin(), list.cend(), [&](const Secret &s) { return s.name == name; }))
            list.append({name, body.value("type").toString(QStringLiteral("secret_text"))});
        secretValues.insert(key(r.captures.value(0), r.captures.value(1)) + '/' + name, body.value("text").toString());
        return FakeCloudflareServer::ok(QJsonObject{{"name", name}, {"type", QStringLiteral("secret_text")}});
    });
    server.route("DELETE", scripts + '/' + id + QStringLiteral("/secrets/") + id, [this](const Request &r) {
        auto &list = secretsByScript[key(r.captures.value(0), r.captures.value(1))];
        const auto removed = list.removeIf([&](const Secret &s) { return s.name == r.captures.value(2); });
        if (removed == 0)
            return FakeCloudflareServer::error(404, 10056, QStringLiteral("Secret not found."));
        return empty();
    });
    server.route("POST", scripts + '/' + id + QStringLiteral("/tails"), [this](const Request &) {
        const QString tailId = QStringLiteral("tail%1").arg(m_nextId++);
        openTails.append(tailId);
        QJsonObject result{{"id", tailId}, {"expires_at", QStringLiteral("2030-01-01T00:00:00Z")}};
        if (!tailWithoutURL)
            result.insert("url", tailURL.isEmpty() ? QStringLiteral("wss://tail.example.invalid/") + tailId : tailURL);
        return FakeCloudflareServer::ok(result);
    });
    server.route("DELETE", scripts + '/' + id + QStringLiteral("/tails/") + id, [this](const Request &r) {
        openTails.removeAll(r.captures.value(2));
        return empty();
    });

    const QString routes = QStringLiteral("/zones/") + id + QStringLiteral("/workers/routes");
    server.route("GET", routes, [this](const Request &r) {
        QJsonArray out;
        for (const Route &route : routesByZone.value(r.captures.value(0)))
            out.append(routeJson(route));
        return FakeCloudflareServer::ok(out);
    });
    server.route("POST", routes, [this](const Request &r) {
        const QJsonObject body = r.json();
        const QString pattern = body.value("pattern").toString();
        if (pattern.trimmed().isEmpty())
            return FakeCloudflareServer::error(400, 10020, QStringLiteral("A route needs a pattern."));
        return FakeCloudflareServer::ok(routeJson(addRoute(r.captures.value(0), pattern, body.value("script").toString())));
    });
    server.route("DELETE", routes + '/' + id, [this](const Request &r) {
        auto &list = routesByZone[r.captures.value(0)];
        const auto removed = list.removeIf([&](const Route &route) { return route.id == r.captures.value(1); });
        if (removed == 0)
            return FakeCloudflareServer::error(404, 10005, QStringLiteral("Route not found."));
        return FakeCloudflareServer::ok(QJsonObject{{"id", r.captures.value(1)}});
    });
}
