#include "models/ZoneDetail.h"

ZoneOwner ZoneOwner::decode(const JsonReader &r)
{
    return {r.optional<QString>("id"), r.optional<QString>("name"), r.optional<QString>("type")};
}

ZoneAccount ZoneAccount::decode(const JsonReader &r)
{
    return {r.optional<QString>("id"), r.optional<QString>("name")};
}

ZonePlan ZonePlan::decode(const JsonReader &r)
{
    ZonePlan p;
    p.id = r.optional<QString>("id");
    p.name = r.optional<QString>("name");
    p.price = r.optional<double>("price");
    p.currency = r.optional<QString>("currency");
    p.frequency = r.optional<QString>("frequency");
    p.isSubscribed = r.optional<bool>("is_subscribed");
    p.canSubscribe = r.optional<bool>("can_subscribe");
    return p;
}

ZoneMeta ZoneMeta::decode(const JsonReader &r)
{
    ZoneMeta m;
    m.cdnOnly = r.optional<bool>("cdn_only");
    m.dnsOnly = r.optional<bool>("dns_only");
    m.foundationDns = r.optional<bool>("foundation_dns");
    m.pageRuleQuota = r.optional<qint64>("page_rule_quota");
    m.phishingDetected = r.optional<bool>("phishing_detected");
    m.step = r.optional<qint64>("step");
    return m;
}

ZoneDetail ZoneDetail::decode(const JsonReader &r)
{
    ZoneDetail z;
    z.id = r.required<QString>("id");
    z.name = r.required<QString>("name");
    z.status = r.optional<QString>("status");
    z.paused = r.optional<bool>("paused");
    z.type = r.optional<QString>("type");
    z.developmentMode = r.optional<qint64>("development_mode");
    z.verificationKey = r.optional<QString>("verification_key");
    z.modifiedOn = r.optional<QString>("modified_on");
    z.createdOn = r.optional<QString>("created_on");
    z.activatedOn = r.optional<QString>("activated_on");
    z.owner = r.optional<ZoneOwner>("owner");
    z.account = r.optional<ZoneAccount>("account");
    z.permissions = r.optional<QStringList>("permissions");
    z.plan = r.optional<ZonePlan>("plan");
    z.nameServers = r.optional<QStringList>("name_servers");
    z.originalNameServers = r.optional<QStringList>("original_name_servers");
    z.originalRegistrar = r.optional<QString>("original_registrar");
    z.originalDnshost = r.optional<QString>("original_dnshost");
    z.meta = r.optional<ZoneMeta>("meta");
    return z;
}

ZoneDeleteResult ZoneDeleteResult::decode(const JsonReader &r)
{
    return {r.required<QString>("id")};
}
