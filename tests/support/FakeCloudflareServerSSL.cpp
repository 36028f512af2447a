/*
 * Answers the certificate pack, Universal SSL and CT alerting requests of the fake API from
 * per-zone hashes kept in one object. The constructor registers a handler per method and path, and
 * each handler takes the zone id from the first capture, turns away zones the server does not
 * hold, then reads or writes through the same accessors a test can call directly. A PATCH is
 * therefore visible to the next GET and to the test, and a value set by the test is what the next
 * request sees.
 */
#include "support/FakeCloudflareServerSSL.h"

#include "support/FakeCloudflareServer.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

using Response = FakeCloudflareServer::Response;
using Request = FakeCloudflareServer::Request;

Response unknownZone(const QString &id)
{
    return FakeCloudflareServer::error(404, 7003, "Could not route to /zones/" + id +
                                                      ", perhaps your object identifier is invalid?");
}

// Gives nothing for an empty body, broken JSON or a top-level array. An empty object `{}` does
// pass, so callers still have to check the fields they need.
std::optional<QJsonObject> bodyObject(const Request &request)
{
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace

FakeSSLRoutes *FakeSSLRoutes::install(FakeCloudflareServer &server)
{
    return new FakeSSLRoutes(server);
}

// The handlers capture `this`, so the object has to last as long as the routes; making the server
// its QObject parent ties the two together.
FakeSSLRoutes::FakeSSLRoutes(FakeCloudflareServer &server) : QObject(&server), m_server(server)
{
    const QString zone = QStringLiteral("/zones/([^/]+)");
    server.route("GET", zone + "/ssl/certificate_packs", [this](const Request &r) {
        const QString id = r.captures.value(0);
        // The check has to come first: for an unknown zone the store would still answer with its
        // defaults, here a pack for example.com.
        if (!m_server.zone(id))
            return unknownZone(id);
        const bool all = r.queryValue("status") == "all";
        QJsonArray shown;
        for (const QJsonValue &pack : certificatePacks(id)) {
            if (all || pack.toObject().value("status").toString() == "active")
                shown.append(pack);
        }
        // All matching packs go out as page 1, and both counts are taken after the status filter.
        // With one active and one expired pack stored, a plain request reports 1 and `status=all`
        // reports 2.
        return FakeCloudflareServer::ok(shown, QJsonObject{{"page", 1},
                                                           {"per_page", 20},
                                                           {"count", shown.size()},
                                                           {"total_count", shown.size()}});
    });
    server.route("GET", zone + "/ssl/universal/settings", [this](const Request &r) {
        const QString id = r.captures.value(0);
        if (!m_server.zone(id))
            return unknownZone(id);
        return FakeCloudflareServer::ok(QJsonObject{{"enabled", universalSSLEnabled(id)}});
    });
    server.route("PATCH", zone + "/ssl/universal/settings", [this](const Request &r) {
        const QString id = r.captures.value(0);
        if (!m_server.zone(id))
            return unknownZone(id);
        const auto body = bodyObject(r);
        // A missing key reads as undefined, so it is refused just like the string "true" or the
        // number 1.
        if (!body || !body->value("enabled").isBool())
            return FakeCloudflareServer::error(400, 1001, "enabled must be a boolean");
        setUniversalSSLEnabled(id, body->value("enabled").toBool());
        return FakeCloudflareServer::ok(QJsonObject{{"enabled", universalSSLEnabled(id)}});
    });
    server.route("GET", zone + "/ct/alerting", [this](const Request &r) {
        const QString id = r.captures.value(0);
        if (!m_server.zone(id))
            return unknownZone(id);
        const CTAlerting ct = ctAlerting(id);
        return FakeCloudflareServer::ok(QJsonObject{{"enabled", ct.enabled}, {"emails", QJsonArray::fromStringList(ct.emails)}});
    });
    server.route("PATCH", zone + "/ct/alerting", [this](const Request &r) {
        const QString id = r.captures.value(0);
        if (!m_server.zone(id))
            return unknownZone(id);
        const auto body = bodyObject(r);
        if (!body || !body->value("enabled").isBool())
            return FakeCloudflareServer::error(400, 1001, "enabled must be a boolean");
        // Starts from the stored state, so a body without "emails" changes the switch and keeps
        // the addresses.
        CTAlerting ct = ctAlerting(id);
        ct.enabled = body->value("enabled").toBool();
        if (body->contains("emails")) {
            // Returning here leaves the store untouched, as `ct` is a local copy until
            // setCTAlerting().
            if (!body->value("emails").isArray())
                return FakeCloudflareServer::error(400, 1001, "emails must be a list");
            // The sent list replaces the old one instead of adding to it; an empty array clears
            // it.
            ct.emails.clear();
            for (const QJsonValue &e : body->value("emails").toArray())
                ct.emails << e.toString();
        }
        setCTAlerting(id, ct);
        return FakeCloudflareServer::ok(QJsonObject{{"enabled", ct.enabled}, {"emails", QJsonArray::fromStringList(ct.emails)}});
    });
}

QJsonArray FakeSSLRoutes::certificatePacks(const QString &zoneId) const
{
    // Tests for presence, not for content: a stored empty array means a zone without packs and
    // does not bring the default pack back.
    if (m_packs.contains(zoneId))
        return m_packs.value(zoneId);
    const auto *z = m_server.zone(zoneId);
    const QString name = z ? z->name : QStringLiteral("example.com");
    const QJsonArray hosts{name, "*." + name};
    // The two fixed dates lie 90 days less one second apart, which agrees with "validity_days" in
    // the pack below; change them together.
    const auto certificate = [&](const QString &id, const QString &signature) {
        return QJsonObject{{"id", id},
                           {"hosts", hosts},
                           {"issuer", "GoogleTrustServices"},
                           {"signature", signature},
                           {"status", "active"},
                           {"uploaded_on", "2026-09-02T10:00:00.000000Z"},
                           {"expires_on", "2026-12-01T09:59:59.000000Z"}};
    };
    // "primary_certificate" repeats the id of the first entry in "certificates", so both must
    // change together.
    return QJsonArray{QJsonObject{{"id", "3822ff90-ea29-44df-9e55-21300bb9419b"},
                                  {"type", "universal"},
                                  {"hosts", hosts},
                                  {"status", "active"},
                                  {"validation_method", "txt"},
                                  {"validity_days", 90},
                                  {"certificate_authority", "google"},
                                  {"primary_certificate", "7e7b8deba8538af625850b7b2530034c"},
                                  {"certificates", QJsonArray{certificate("7e7b8deba8538af625850b7b2530034c", "ECDSAWithSHA256"),
                                                              certificate("9a7806061c88ada191ed06f989cc3dac", "SHA256WithRSA")}}}};
}

void FakeSSLRoutes::setCertificatePacks(const QString &zoneId, const QJsonArray &packs)
{
    m_packs.insert(zoneId, packs);
}
