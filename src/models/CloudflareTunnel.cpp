/*
 * Reads Cloudflare tunnel answers into typed values, writes them back as JSON and works out edits
 * to a tunnel's routes. The response decoders read the envelope and hand the nested tunnel or
 * configuration to that type's own decode. Rules and configurations keep the received object
 * beside the typed fields, and a save starts from that object. Route edits change a copy and end
 * in normalized(), which makes sure a catch-all closes the list; toJson() then puts the edited
 * rules into the kept object.
 */
#include "models/CloudflareTunnel.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString hostnameKey = QStringLiteral("hostname");
const QString serviceKey = QStringLiteral("service");
const QString pathKey = QStringLiteral("path");
const QString ingressKey = QStringLiteral("ingress");

// An absent value adds no key, rather than a null, so absent stays distinct from false or an empty
// text.
template <typename T>
void put(QJsonObject &object, const char *key, const std::optional<T> &value)
{
    if (value)
        object.insert(QLatin1StringView(key), QJsonValue(*value));
}

} // namespace

TunnelConnection TunnelConnection::decode(const JsonReader &r)
{
    // The values go in by position, so their order must follow the field declarations; two swapped
    // texts would still compile.
    return {r.optionalText(FieldLimits::connectionId), r.optionalText(FieldLimits::connectionColo), r.optional<bool>("is_pending_reconnect"),
            r.optionalText(FieldLimits::connectionOpenedAt), r.optionalText(FieldLimits::connectionOriginIp)};
}

QJsonObject TunnelConnection::toJson() const
{
    QJsonObject o;
    put(o, "id", id);
    put(o, "colo_name", coloName);
    put(o, "is_pending_reconnect", isPendingReconnect);
    put(o, "opened_at", openedAt);
    put(o, "origin_ip", originIP);
    return o;
}

QString CloudflareTunnel::statusColorName() const
{
    // An absent status equals none of these texts and ends as gray.
    if (status == QLatin1String("healthy"))
        return QStringLiteral("green");
    if (status == QLatin1String("degraded"))
        return QStringLiteral("orange");
    if (status == QLatin1String("down"))
        return QStringLiteral("red");
    return QStringLiteral("gray");
}

CloudflareTunnel CloudflareTunnel::decode(const JsonReader &r)
{
    CloudflareTunnel t;
    t.id = r.text(FieldLimits::tunnelId);
    t.name = r.text(FieldLimits::tunnelNameField);
    t.status = r.optionalText(FieldLimits::tunnelStatus);
    t.connections = r.optionalList<TunnelConnection>(FieldLimits::tunnelConnectionList, &t.connectionsMore);
    t.tunType = r.optionalText(FieldLimits::tunnelType);
    t.createdAt = r.optionalText(FieldLimits::tunnelCreatedAt);
    t.deletedAt = r.optionalText(FieldLimits::tunnelDeletedAt);
    t.connsActiveAt = r.optionalText(FieldLimits::tunnelConnsActiveAt);
    t.connsInactiveAt = r.optionalText(FieldLimits::tunnelConnsInactiveAt);
    return t;
}

QJsonObject CloudflareTunnel::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("name"), name);
    put(o, "status", status);
    // A list that was present but empty is written as [], an absent one not at all.
    if (connections) {
        QJsonArray list;
        for (const TunnelConnection &c : *connections)
            list.append(c.toJson());
        o.insert(QStringLiteral("connections"), list);
    }
    put(o, "tun_type", tunType);
    put(o, "created_at", createdAt);
    put(o, "deleted_at", deletedAt);
    put(o, "conns_active_at", connsActiveAt);
    put(o, "conns_inactive_at", connsInactiveAt);
    return o;
}

QString TunnelIngressRule::id() const
{
    return hostname ? *hostname : QStringLiteral("catch-all-") + service;
}

TunnelIngressRule TunnelIngressRule::route(const QString &hostname, const QString &service)
{
    // Both forms must be set: the typed fields for code that reads them, json because toJson() and
    // operator== use nothing else.
    TunnelIngressRule rule;
    rule.hostname = hostname;
    rule.service = service;
    rule.json.insert(hostnameKey, hostname);
    rule.json.insert(serviceKey, service);
    return rule;
}

TunnelIngressRule TunnelIngressRule::decode(const JsonReader &r)
{
    TunnelIngressRule rule;
    rule.hostname = r.optionalText(FieldLimits::ingressHostname);
    rule.service = r.text(FieldLimits::ingressService);
    rule.path = r.optionalText(FieldLimits::ingressPath);
    // Sent back whole on every save: bounded as such.
    if (!FieldLimits::withinLimit(r.object(), FieldLimits::ingressRule))
        throw FieldPastLimit(r.path().toString(), FieldLimits::ingressRule);
    // From here on json is what a save sends; changing only hostname, service or path would not
    // reach it.
    rule.json = r.object();
    return rule;
}

bool TunnelConfig::hasFinalCatchAll() const
{
    if (ingress.isEmpty())
        return false;
    // Judged on json because that is what gets saved. A "path" key rules the catch-all out
    // whatever its value, null included.
    const QJsonObject &last = ingress.last().json;
    if (last.contains(pathKey))
        return false;
    const QJsonValue host = last.value(hostnameKey);
    return host.isUndefined() || host.isNull() || host.toString() == QLatin1String("*");
}

TunnelConfig TunnelConfig::normalized() const
{
    TunnelConfig out = *this;
    // The added rule passes hasFinalCatchAll() itself, so a second call adds nothing. An empty
    // list becomes the single 404 rule.
    if (!hasFinalCatchAll()) {
        TunnelIngressRule catchAll;
        catchAll.service = QStringLiteral("http_status:404");
        catchAll.json.insert(serviceKey, catchAll.service);
        out.ingress.append(catchAll);
    }
    return out;
}

TunnelConfig TunnelConfig::addingRoute(const QString &hostname, const QString &service) const
{
    TunnelConfig out = *this;
    // Rules are matched from the top, so a route behind the catch-all would never be reached. With
    // three rules, the last a catch-all, the route goes in at 2 and the catch-all moves to 3;
    // without one it goes in at 3 and normalized() adds the 404 rule after it.
    const qsizetype at = hasFinalCatchAll() ? out.ingress.size() - 1 : out.ingress.size();
    out.ingress.insert(at, TunnelIngressRule::route(hostname, service));
    return out.normalized();
}

TunnelConfig TunnelConfig::removingRule(int index) const
{
    TunnelConfig out = *this;
    // A position out of range removes nothing. Later rules move down by one, so positions taken
    // from routeIndexes() before the removal no longer hold.
    if (index >= 0 && index < out.ingress.size())
        out.ingress.removeAt(index);
    return out.normalized();
}

QList<int> TunnelConfig::routeIndexes() const
{
    QList<int> out;
    for (int i = 0; i < ingress.size(); ++i) {
        // Tests for the key, not its value: a final rule with hostname "*" is listed, one without
        // the key is not.
        if (ingress[i].json.contains(hostnameKey))
            out.append(i);
    }
    return out;
}

TunnelConfig TunnelConfig::decode(const JsonReader &r)
{
    TunnelConfig config;
    config.ingress = r.requiredList<TunnelIngressRule>(FieldLimits::ingressRuleList);
    // The settings besides the rules go back whole on every save: bounded as such.
    QJsonObject settings = r.object();
    // Only this copy loses the rules. Each was bounded in its own decode, and left in, a long list
    // would count against the limit for the settings.
    settings.remove(ingressKey);
    if (!FieldLimits::withinLimit(settings, FieldLimits::tunnelConfig))
        throw FieldPastLimit(r.path().toString(), FieldLimits::tunnelConfig);
    config.json = r.object();
    return config;
}

QJsonObject TunnelConfig::toJson() const
{
    QJsonObject out = json;
    QJsonArray rules;
    for (const TunnelIngressRule &rule : ingress)
        rules.append(rule.json);
    // Replaces the list as received, which is out of date after an edit.
    out.insert(ingressKey, rules);
    return out;
}

TunnelConfigurationResult TunnelConfigurationResult::decode(const JsonReader &r)
{
    return {r.optionalText(FieldLimits::configAccountId), r.optionalText(FieldLimits::configTunnelId), r.optional<TunnelConfig>("config"),
            r.optionalText(FieldLimits::configSource), r.number(FieldLimits::tunnelConfigVersion)};
}

TunnelsResponse TunnelsResponse::decode(const JsonReader &r)
{
    TunnelsResponse response;
    response.success = r.required<bool>("success");
    response.result = r.optional<QList<CloudflareTunnel>>("result");
    response.errors = CloudflareError::readList(r);
    const QJsonValue info = r.object().value(QStringLiteral("result_info"));
    if (info.isObject()) {
        const JsonPath path(r.path(), QLatin1StringView("result_info"));
        const JsonReader pages(info.toObject(), path);
        // Lenient: a count beyond its range is a count without end (the listing stops at an empty page).
        bool unreadable = false;
        response.totalPages = pages.number(FieldLimits::tunnelTotalPages, &unreadable);
        if (unreadable && pages.object().value(QStringLiteral("total_pages")).toDouble(-1) > 0)
            response.totalPages = std::numeric_limits<qint64>::max();
    }
    return response;
}

TunnelResponse TunnelResponse::decode(const JsonReader &r)
{
    // The result is optional, so that a refusal without one still decodes and keeps its errors.
    return {r.required<bool>("success"), r.optional<CloudflareTunnel>("result"), CloudflareError::readList(r)};
}

TunnelConfigurationResponse TunnelConfigurationResponse::decode(const JsonReader &r)
{
    return {r.required<bool>("success"), r.optional<TunnelConfigurationResult>("result"),
            CloudflareError::readList(r)};
}
