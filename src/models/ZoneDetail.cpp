/*
 * Reads the full record of one zone, and the answer to deleting one. ZoneDetail::decode takes the
 * flat fields itself and passes the owner, account, plan and meta objects to their own decode
 * through optional<T>. Only the zone's id and name are demanded, so a sparse answer still gives a
 * usable record.
 */
#include "models/ZoneDetail.h"

ZoneOwner ZoneOwner::decode(const JsonReader &r)
{
    return {r.optionalText(FieldLimits::zoneOwnerId), r.optionalText(FieldLimits::zoneOwnerName),
            r.optionalText(FieldLimits::zoneOwnerType)};
}

ZoneAccount ZoneAccount::decode(const JsonReader &r)
{
    return {r.optionalText(FieldLimits::zoneAccountId), r.optionalText(FieldLimits::zoneAccountName)};
}

ZonePlan ZonePlan::decode(const JsonReader &r)
{
    ZonePlan p;
    p.id = r.optionalText(FieldLimits::planId);
    p.name = r.optionalText(FieldLimits::planName);
    // Read with decimal() rather than number(), since a price can have a fraction, such as 2.5.
    p.price = r.decimal(FieldLimits::planPrice);
    p.currency = r.optionalText(FieldLimits::planCurrency);
    p.frequency = r.optionalText(FieldLimits::planFrequency);
    p.isSubscribed = r.optional<bool>("is_subscribed");
    p.canSubscribe = r.optional<bool>("can_subscribe");
    return p;
}

ZoneMeta ZoneMeta::decode(const JsonReader &r)
{
    ZoneMeta m;
    // Reading the flags as optional keeps "not sent" apart from false.
    m.cdnOnly = r.optional<bool>("cdn_only");
    m.dnsOnly = r.optional<bool>("dns_only");
    m.foundationDns = r.optional<bool>("foundation_dns");
    m.pageRuleQuota = r.number(FieldLimits::pageRuleQuota);
    m.phishingDetected = r.optional<bool>("phishing_detected");
    m.step = r.number(FieldLimits::metaStep);
    return m;
}

ZoneDetail ZoneDetail::decode(const JsonReader &r)
{
    ZoneDetail z;
    z.id = r.text(FieldLimits::zoneId);
    z.name = r.text(FieldLimits::zoneNameField);
    // Optional here, although Zone::decode demands the same field, so code going from a detail to
    // a Zone must handle a missing status.
    z.status = r.optionalText(FieldLimits::zoneStatus);
    z.paused = r.optional<bool>("paused");
    z.type = r.optionalText(FieldLimits::zoneType);
    z.developmentMode = r.number(FieldLimits::zoneDevelopmentMode);
    z.verificationKey = r.optionalText(FieldLimits::zoneVerificationKey);
    z.modifiedOn = r.optionalText(FieldLimits::zoneModifiedOn);
    z.createdOn = r.optionalText(FieldLimits::zoneCreatedOn);
    z.activatedOn = r.optionalText(FieldLimits::zoneActivatedOn);
    z.owner = r.optional<ZoneOwner>("owner");
    z.account = r.optional<ZoneAccount>("account");
    z.permissions = r.optionalTexts(FieldLimits::zonePermissions, FieldLimits::zonePermissionList);
    z.plan = r.optional<ZonePlan>("plan");
    // Name servers past the list limit are dropped and counted in nameServersMore, and likewise
    // for the original ones; the permissions above are read without such a count.
    z.nameServers = r.optionalTexts(FieldLimits::zoneNameServers, FieldLimits::zoneNameServerList, &z.nameServersMore);
    z.originalNameServers = r.optionalTexts(FieldLimits::zoneOriginalNameServers,
                                            FieldLimits::zoneOriginalNameServerList, &z.originalNameServersMore);
    z.originalRegistrar = r.optionalText(FieldLimits::zoneOriginalRegistrar);
    z.originalDnshost = r.optionalText(FieldLimits::zoneOriginalDnshost);
    z.meta = r.optional<ZoneMeta>("meta");
    return z;
}

ZoneDeleteResult ZoneDeleteResult::decode(const JsonReader &r)
{
    // The id is required, so a result without it fails the read.
    return {r.text(FieldLimits::deletedZoneId)};
}
