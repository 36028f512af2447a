/*
 * Value types for a zone's details and for the answer to deleting one, each read from JSON by its
 * own static decode. ZoneDetail nests the owner, account, plan and meta records as optionals, so a
 * part that is absent stays distinct from one that is there but has no values. The defaulted
 * comparisons go member by member and down through the nested records. The aliases at the end wrap
 * the two results in an APIResponse whose result may be absent.
 */
#pragma once

#include "models/APIResponse.h"
#include "models/JsonDecoder.h"

#include <QString>
#include <QStringList>

#include <optional>

struct ZoneOwner
{
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> type;

    static constexpr const char *jsonTypeName = "ZoneOwner";
    static ZoneOwner decode(const JsonReader &r);
    bool operator==(const ZoneOwner &) const = default;
};

struct ZoneAccount
{
    std::optional<QString> id;
    std::optional<QString> name;

    static constexpr const char *jsonTypeName = "ZoneAccount";
    static ZoneAccount decode(const JsonReader &r);
    bool operator==(const ZoneAccount &) const = default;
};

struct ZonePlan
{
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<double> price;
    std::optional<QString> currency;
    std::optional<QString> frequency;
    std::optional<bool> isSubscribed;
    std::optional<bool> canSubscribe;

    static constexpr const char *jsonTypeName = "ZonePlan";
    static ZonePlan decode(const JsonReader &r);
    bool operator==(const ZonePlan &) const = default;
};

struct ZoneMeta
{
    std::optional<bool> cdnOnly;
    std::optional<bool> dnsOnly;
    std::optional<bool> foundationDns;
    std::optional<qint64> pageRuleQuota;
    std::optional<bool> phishingDetected;
    std::optional<qint64> step;

    static constexpr const char *jsonTypeName = "ZoneMeta";
    static ZoneMeta decode(const JsonReader &r);
    bool operator==(const ZoneMeta &) const = default;
};

// The full description of one zone as the zone endpoints return it. Time stamps stay as sent.
struct ZoneDetail
{
    // Unlike the optional fields below, id and name have no absent state; a default-built
    // ZoneDetail holds them as empty strings.
    QString id;
    QString name;
    std::optional<QString> status;
    std::optional<bool> paused;
    std::optional<QString> type;
    std::optional<qint64> developmentMode;
    std::optional<QString> verificationKey;
    // Kept as text, so operator== compares the spelling: one instant written in two ways counts as
    // a difference.
    std::optional<QString> modifiedOn;
    std::optional<QString> createdOn;
    std::optional<QString> activatedOn;
    std::optional<ZoneOwner> owner;
    std::optional<ZoneAccount> account;
    std::optional<QStringList> permissions;
    std::optional<ZonePlan> plan;
    std::optional<QStringList> nameServers;         // the first FieldLimits::zoneNameServerList
    std::optional<QStringList> originalNameServers; // the first FieldLimits::zoneOriginalNameServerList
    std::optional<QString> originalRegistrar;
    std::optional<QString> originalDnshost;
    std::optional<ZoneMeta> meta;
    // 0 means nothing was left out. With 10 servers kept and 3 here, the answer held 13. Both
    // counts take part in operator==, so details with equal kept lists can still differ.
    qsizetype nameServersMore = 0;         // name servers the answer gave past those kept
    qsizetype originalNameServersMore = 0; // original name servers past those kept

    static constexpr const char *jsonTypeName = "ZoneDetail";
    static ZoneDetail decode(const JsonReader &r);
    bool operator==(const ZoneDetail &) const = default;
};

// The result of deleting a zone: the deleted zone's id.
struct ZoneDeleteResult
{
    QString id;

    static constexpr const char *jsonTypeName = "ZoneDeleteResult";
    static ZoneDeleteResult decode(const JsonReader &r);
};

using ZoneDetailResponse = APIResponse<ZoneDetail, ResultPresence::optional>;
using ZoneDeleteResponse = APIResponse<ZoneDeleteResult, ResultPresence::optional>;
