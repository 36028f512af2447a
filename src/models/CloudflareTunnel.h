#pragma once

#include "models/CloudflareError.h"
#include "models/JsonDecoder.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One connector connection of a tunnel.
struct TunnelConnection
{
    std::optional<QString> id;
    std::optional<QString> coloName;
    std::optional<bool> isPendingReconnect;
    std::optional<QString> openedAt;
    std::optional<QString> originIP;

    static constexpr const char *jsonTypeName = "TunnelConnection";
    static TunnelConnection decode(const JsonReader &r);
    QJsonObject toJson() const;
    bool operator==(const TunnelConnection &) const = default;
};

// A remotely managed tunnel of an account.
struct CloudflareTunnel
{
    QString id;
    QString name;
    std::optional<QString> status;
    std::optional<QString> tunType;
    std::optional<QString> createdAt;
    std::optional<QString> deletedAt;
    std::optional<QString> connsActiveAt;
    std::optional<QString> connsInactiveAt;
    std::optional<QList<TunnelConnection>> connections; // the first FieldLimits::tunnelConnectionList
    qsizetype connectionsMore = 0;                      // connections the answer gave past those kept

    // "green", "orange", "red" for healthy, degraded, down (exact text); "gray" otherwise.
    QString statusColorName() const;

    static constexpr const char *jsonTypeName = "CloudflareTunnel";
    static constexpr bool listedItem = true; // an item of a listing (JsonListedRecord)
    static CloudflareTunnel decode(const JsonReader &r);
    QJsonObject toJson() const;
    bool operator==(const CloudflareTunnel &) const = default;
};

// One ingress rule. The rule keeps the object it was read from, so that a save sends back every field
// this app does not know ("originRequest" and the like) untouched.
struct TunnelIngressRule
{
    std::optional<QString> hostname;
    QString service;
    std::optional<QString> path;
    QJsonObject json; // the rule as received (or as made here)

    // The hostname when present (empty included), else "catch-all-" + service. Not unique.
    QString id() const;
    // A rule as the add-route sheet makes it: {"hostname", "service"}.
    static TunnelIngressRule route(const QString &hostname, const QString &service);

    static constexpr const char *jsonTypeName = "TunnelIngressRule";
    static TunnelIngressRule decode(const JsonReader &r);
    QJsonObject toJson() const { return json; }
    bool operator==(const TunnelIngressRule &other) const { return json == other.json; }
};

// A tunnel's configuration: its ingress rules plus every other key of the "config" object as received.
struct TunnelConfig
{
    QList<TunnelIngressRule> ingress;
    QJsonObject json; // the whole "config" object as received; "ingress" is rebuilt from `ingress`

    // The last rule catches everything: it has no "path" and its hostname is absent or "*".
    bool hasFinalCatchAll() const;
    // The configuration as it is saved: unchanged, with {"service": "http_status:404"} appended only
    // when there is no final catch-all.
    TunnelConfig normalized() const;
    // The edits of the routes screen. Both leave every other rule and key as it is.
    // A new route goes just before the final catch-all (or last when there is none).
    TunnelConfig addingRoute(const QString &hostname, const QString &service) const;
    // Takes out the rule at this position of `ingress`.
    TunnelConfig removingRule(int index) const;
    // Positions in `ingress` of the rules with a "hostname" key: the routes a user sees.
    QList<int> routeIndexes() const;

    static constexpr const char *jsonTypeName = "TunnelConfig";
    static TunnelConfig decode(const JsonReader &r);
    QJsonObject toJson() const;
    bool operator==(const TunnelConfig &other) const { return toJson() == other.toJson(); }
};

struct TunnelConfigurationResult
{
    std::optional<QString> accountId;
    std::optional<QString> tunnelId;
    std::optional<TunnelConfig> config;
    std::optional<QString> source;
    std::optional<qint64> version;

    static constexpr const char *jsonTypeName = "TunnelConfigurationResult";
    static TunnelConfigurationResult decode(const JsonReader &r);
};

struct TunnelsResponse
{
    bool success = false;
    std::optional<QList<CloudflareTunnel>> result;
    std::optional<QList<CloudflareError>> errors;
    std::optional<qint64> totalPages; // "result_info"."total_pages", read to page through the whole list

    static constexpr const char *jsonTypeName = "TunnelsResponse";
    static TunnelsResponse decode(const JsonReader &r);
};

struct TunnelResponse
{
    bool success = false;
    std::optional<CloudflareTunnel> result;
    std::optional<QList<CloudflareError>> errors;

    static constexpr const char *jsonTypeName = "TunnelResponse";
    static TunnelResponse decode(const JsonReader &r);
};

struct TunnelConfigurationResponse
{
    bool success = false;
    std::optional<TunnelConfigurationResult> result;
    std::optional<QList<CloudflareError>> errors;

    static constexpr const char *jsonTypeName = "TunnelConfigurationResponse";
    static TunnelConfigurationResponse decode(const JsonReader &r);
};
