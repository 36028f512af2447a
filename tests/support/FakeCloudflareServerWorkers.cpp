/*
 * Plays the Workers part of the fake API: scripts and their secrets per account, live log tails,
 * and routes per zone. The store's public members are the state itself, so a test can fill or
 * inspect them directly while the handlers added by install() read and change the same containers.
 * Secrets are found through a key built from account and script, routes through the zone id.
 * Routes name their script as plain text, and nothing checks that such a script exists.
 */
#include "support/FakeCloudflareServerWorkers.h"

#include <QJsonArray>

using Response = FakeCloudflareServer::Response;
using Request = FakeCloudflareServer::Request;

namespace {

// The etag is derived from the id, "etag-api-gateway" for example, so it stays the same when other
// fields of the script change.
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
    // A route without a script is sent without the key, not with an empty string.
    if (!r.script.isEmpty())
        out.insert("script", r.script);
    return out;
}

// A success reply whose result is null, for deletions that have nothing to report.
Response empty()
{
    return FakeCloudflareServer::ok(QJsonValue::Null);
}

} // namespace

// The reference lets callers adjust the defaults of the new script, but only until `scripts`
// changes again. Ids are not checked for duplicates.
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
    // The subscript creates the zone's list on first use, so a zone needs no setup before it gets
    // routes.
    auto &list = routesByZone[zoneId];
    // The number is padded with zeros to four digits: 7 becomes "route0007". The counter is shared
    // with the tails, so route ids can have gaps.
    list.append({QStringLiteral("route%1").arg(m_nextId++, 4, 10, QLatin1Char('0')), pattern, script});
    return list.last();
}

void FakeWorkersStore::addSecret(const QString &accountId, const QString &script, const QString &name)
{
    // Only the name is given, so the type keeps the default of Secret. No value is recorded here;
    // that happens only in the PUT handler.
    secretsByScript[key(accountId, script)].append({name});
}

void FakeWorkersStore::seedDemo(const QString &accountId, const QList<QPair<QString, QString>> &zones)
{
    addScript(accountId, QStringLiteral("api-gateway")).usageModel = QStringLiteral("bundled");
    // Each reference is used before the following addScript() call, which may move the entries.
    Script &images = addScript(accountId, QStringLiteral("image-resizer"));
    images.modifiedOn = QStringLiteral("2024-07-14T08:05:00.000000Z");
    Script &redirects = addScript(accountId, QStringLiteral("legacy-redirects"));
    redirects.createdOn = QStringLiteral("2023-02-10T09:00:00.000000Z");
    redirects.modifiedOn = QStringLiteral("2023-03-02T16:45:00.000000Z");
    redirects.compatibilityDate = QStringLiteral("2023-02-01");
    addScript(accountId, QStringLiteral("scheduled-cleanup")).modifiedOn = QStringLiteral("2024-08-02T22:10:00.000000Z");
    for (int i = 0; i < zones.size(); ++i) {
        const auto &[zoneId, name] = zones.at(i);
        addRoute(zoneId, name + QStringLiteral("/api/*"), QStringLiteral("api-gateway"));
        if (i == 0) {
            addRoute(zoneId, QStringLiteral("images.") + name + QStringLiteral("/*"), QStringLiteral("image-resizer"));
        }
        if (i == 1)
            addRoute(zoneId, QStringLiteral("old.") + name + QStringLiteral("/*"), QStringLiteral("legacy-redirects"));
    }
    addSecret(accountId, QStringLiteral("api-gateway"), QStringLiteral("UPSTREAM_TOKEN"));
    addSecret(accountId, QStringLiteral("api-gateway"), QStringLiteral("SENTRY_DSN"));
    // Appended directly because addSecret() cannot set a type, and this entry is a plain text
    // variable.
    secretsByScript[key(accountId, QStringLiteral("api-gateway"))].append({QStringLiteral("API_VERSION"), QStringLiteral("plain_text")});
    addSecret(accountId, QStringLiteral("image-resizer"), QStringLiteral("SIGNING_KEY"));
}

QStringList FakeWorkersStore::demoTailEvents()
{
    // The samples cover one message, a message of several parts, several log entries, an exception
    // without "logs" and an outcome other than "ok". The exception needs the `js` delimiter
    // because its text contains a parenthesis followed by a quote, which would end a plain raw
    // string.
    return {
        QStringLiteral(R"({"outcome":"ok","logs":[{"message":["GET /api/v1/users 200 12ms"]}]})"),
        QStringLiteral(R"({"outcome":"ok","logs":[{"message":["POST /api/v1/orders", "201"]},{"message":["cache miss"]}]})"),
        QStringLiteral(R"({"outcome":"ok","logs":[{"message":["GET /api/v1/products?page=2 200 31ms"]}]})"),
        QStringLiteral(R"js({"outcome":"exception","exceptions":[{"name":"TypeError","message":"Cannot read properties of undefined (reading 'id')"}]})js"),
        QStringLiteral(R"({"outcome":"ok","logs":[{"message":["GET /api/v1/health 200 2ms"]}]})"),
        QStringLiteral(R"({"outcome":"exceededCpu","logs":[{"message":["rendering report 2024-Q2"]}]})"),
    };
}

// The handlers capture `this`, so the store has to stay alive for as long as the server may call
// them.
void FakeWorkersStore::install(FakeCloudflareServer &server)
{
    // Matches one path segment, as it cannot cross a slash. Captures count from the left: account
    // 0, script 1, then the secret name or tail id 2.
    const QString id = QStringLiteral("([^/]+)");
    const QString scripts = QStringLiteral("/accounts/") + id + QStringLiteral("/workers/scripts");

    server.route("GET", scripts, [this](const Request &r) {
        QJsonArray out;
        // `this->` is required, since the local path string of the same name hides the member.
        for (const Script &s : this->scripts)
            if (s.accountId == r.captures.value(0))
                out.append(scriptJson(s));
        return FakeCloudflareServer::ok(out);
    });
    server.route("DELETE", scripts + '/' + id, [this](const Request &r) {
        // The size before and after tells whether anything matched. The account is part of the
        // match, so a script of the same name in another account stays.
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
        // value() does not add an entry to the map, and a script unknown to the store gives an
        // empty list, not a 404.
        for (const Secret &s : secretsByScript.value(key(r.captures.value(0), r.captures.value(1))))
            out.append(QJsonObject{{"name", s.name}, {"type", s.type}});
        return FakeCloudflareServer::ok(out);
    });
    server.route("PUT", scripts + '/' + id + QStringLiteral("/secrets"), [this](const Request &r) {
        const QJsonObject body = r.json();
        const QString name = body.value("name").toString();
        // An empty "text" is accepted as long as it is a string; a missing one is refused.
        if (name.isEmpty() || !body.value("text").isString())
            return FakeCloudflareServer::error(400, 10021, QStringLiteral("A secret needs a name and a text."));
        auto &list = secretsByScript[key(r.captures.value(0), r.captures.value(1))];
        // A known name keeps its single entry, so repeating a PUT does not list the secret twice;
        // only the value below is overwritten.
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
        // The script in the path is not looked up, so a tail can be opened for any name.
        const QString tailId = QStringLiteral("tail%1").arg(m_nextId++);
        openTails.append(tailId);
        QJsonObject result{{"id", tailId}, {"expires_at", QStringLiteral("2030-01-01T00:00:00Z")}};
        // Three replies are possible: no "url" at all when tailWithoutURL is set, the test's own
        // tailURL if there is one, otherwise a made-up address ending in the tail id.
        if (!tailWithoutURL)
            result.insert("url", tailURL.isEmpty() ? QStringLiteral("wss://tail.example.invalid/") + tailId : tailURL);
        return FakeCloudflareServer::ok(result);
    });
    server.route("DELETE", scripts + '/' + id + QStringLiteral("/tails/") + id, [this](const Request &r) {
        // Closing a tail that is not open changes nothing and still succeeds, so closing twice is
        // harmless.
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
        // A pattern of nothing but spaces is refused like a missing one.
        if (pattern.trimmed().isEmpty())
            return FakeCloudflareServer::error(400, 10020, QStringLiteral("A route needs a pattern."));
        // Without "script" in the body the name is empty, and routeJson() then leaves the key out
        // of the reply.
        return FakeCloudflareServer::ok(routeJson(addRoute(r.captures.value(0), pattern, body.value("script").toString())));
    });
    server.route("DELETE", routes + '/' + id, [this](const Request &r) {
        auto &list = routesByZone[r.captures.value(0)];
        // Searches only the zone in the path, so an id that belongs to another zone gives the 404.
        const auto removed = list.removeIf([&](const Route &route) { return route.id == r.captures.value(1); });
        if (removed == 0)
            return FakeCloudflareServer::error(404, 10005, QStringLiteral("Route not found."));
        return FakeCloudflareServer::ok(QJsonObject{{"id", r.captures.value(1)}});
    });
}
