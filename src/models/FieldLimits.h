#pragma once

#include "models/BoundedText.h"
#include "models/DecodingError.h"

#include <QJsonValue>
#include <QString>

#include <span>

// Every dimension of a value the app reads from an answer has a kind and a limit, given here and nowhere else:
// a string's length (FieldLimit), a list's count inside one object (ListLimit), a whole number's range
// (NumberRange), and the size and nesting of a value kept whole because it is sent back (ValueLimit). The
// decoders read through these entries (JsonReader::text, texts, list, number, value).
//
// - A text the app only shows (a status, a place, a label, a date as the server wrote it) is cut in its middle
//   to BoundedText::fieldChars as it is decoded.
// - A name or value the app sends back (in a path, a body, a match) is kept whole up to the API's limit for
//   that field. Past it the item is malformed: a listing leaves it out and counts it, a single answer does not
//   read at all, so it is never sent back, recorded or acted on.
enum class FieldKind { shown, sentBack };
enum class LimitUnit { characters, utf8Bytes };

struct FieldLimit
{
    const char *record; // the record's name, for the table
    const char *key;    // the JSON key
    FieldKind kind;
    qsizetype limit;
    LimitUnit unit = LimitUnit::characters;
};

// A list inside one object. A shown list keeps its first `most` entries and counts the rest (the screen says
// "and N more"); a sent-back list of more entries is malformed, as a name past its limit is.
struct ListLimit
{
    const char *record;
    const char *key;
    FieldKind kind;
    qsizetype most;
    const char *source; // where the bound comes from
};

// A whole number's range. A value outside it (negative where none can be, a fraction, not finite, too large, or
// not a number at all) is unreadable for that field alone: the record still reads, the value is never shown as
// a figure nor sent back.
struct NumberRange
{
    const char *record;
    const char *key;
    qint64 least;
    qint64 most;
    const char *source;
};

// A JSON value the app keeps whole because it sends it back (a record's data, a key's metadata): at most
// `bytes` of compact JSON, nested at most `depth` deep. The bytes bound its members and lists too. Past either
// the item is malformed.
struct ValueLimit
{
    const char *record;
    const char *key;
    qsizetype bytes;
    int depth;
    const char *source;
};

namespace FieldLimits {

// Limits of names and values the app sends back. From the API's schema where it gives one (maxLength);
// otherwise the API's published limit.
inline constexpr qsizetype identifier = 32;   // the API's "Identifier" (zones, records, accounts, namespaces...)
inline constexpr qsizetype uuid = 36;         // tunnel and Pages deployment ids, certificate packs
inline constexpr qsizetype longIdentifier = 64; // an id the schema does not bound (a live tail's)
inline constexpr qsizetype zoneName = 253;    // a domain name
inline constexpr qsizetype recordName = 255;  // a record's name in Punycode, as the schema bounds it
inline constexpr qsizetype recordType = 16;   // the longest record type is ten letters
inline constexpr qsizetype recordContent = 4096; // above the 2,048 characters a TXT record's content may hold
inline constexpr qsizetype recordComment = 500;  // the longest comment any plan allows
inline constexpr qsizetype recordTag = 255;
inline constexpr qsizetype workerName = 63;   // a Worker's name is one DNS label
inline constexpr qsizetype secretName = 256;
inline constexpr qsizetype pagesProjectName = 63; // one DNS label, as its pages.dev subdomain is
inline constexpr qsizetype tunnelName = 256;
inline constexpr qsizetype url = 2048;
inline constexpr qsizetype emailAddress = 254;
inline constexpr qsizetype bucketName = 64;
inline constexpr qsizetype namespaceTitle = 512;
inline constexpr qsizetype kvKeyBytes = 512;
inline constexpr qsizetype r2KeyBytes = 1024;

constexpr FieldLimit shown(const char *record, const char *key)
{
    return {record, key, FieldKind::shown, BoundedText::fieldChars, LimitUnit::characters};
}
constexpr FieldLimit sentBack(const char *record, const char *key, qsizetype limit,
                              LimitUnit unit = LimitUnit::characters)
{
    return {record, key, FieldKind::sentBack, limit, unit};
}

// ---- The table ---------------------------------------------------------------------------------------
inline constexpr FieldLimit errorMessage = shown("CloudflareError", "message");
inline constexpr FieldLimit causeMessage = shown("CloudflareErrorCause", "message");
inline constexpr FieldLimit apiMessage = shown("APIMessage", "message");

inline constexpr FieldLimit accountId = sentBack("Account", "id", identifier);
inline constexpr FieldLimit accountName = shown("Account", "name");
inline constexpr FieldLimit accountType = shown("Account", "type");
inline constexpr FieldLimit accountStatus = shown("Account", "status");

inline constexpr FieldLimit userId = shown("User", "id");
inline constexpr FieldLimit userEmail = shown("User", "email");
inline constexpr FieldLimit userUsername = shown("User", "username");
inline constexpr FieldLimit userFirstName = shown("User", "first_name");
inline constexpr FieldLimit userLastName = shown("User", "last_name");
inline constexpr FieldLimit tokenStatus = shown("Token", "status");

inline constexpr FieldLimit zoneId = sentBack("Zone", "id", identifier);
inline constexpr FieldLimit zoneNameField = sentBack("Zone", "name", zoneName);
inline constexpr FieldLimit zoneStatus = shown("Zone", "status");
inline constexpr FieldLimit zoneType = shown("ZoneDetail", "type");
inline constexpr FieldLimit zoneVerificationKey = shown("ZoneDetail", "verification_key");
inline constexpr FieldLimit zoneModifiedOn = shown("ZoneDetail", "modified_on");
inline constexpr FieldLimit zoneCreatedOn = shown("ZoneDetail", "created_on");
inline constexpr FieldLimit zoneActivatedOn = shown("ZoneDetail", "activated_on");
inline constexpr FieldLimit zonePermissions = shown("ZoneDetail", "permissions");
inline constexpr FieldLimit zoneNameServers = shown("ZoneDetail", "name_servers");
inline constexpr FieldLimit zoneOriginalNameServers = shown("ZoneDetail", "original_name_servers");
inline constexpr FieldLimit zoneOriginalRegistrar = shown("ZoneDetail", "original_registrar");
inline constexpr FieldLimit zoneOriginalDnshost = shown("ZoneDetail", "original_dnshost");
inline constexpr FieldLimit zoneOwnerId = shown("ZoneOwner", "id");
inline constexpr FieldLimit zoneOwnerName = shown("ZoneOwner", "name");
inline constexpr FieldLimit zoneOwnerType = shown("ZoneOwner", "type");
inline constexpr FieldLimit zoneAccountId = sentBack("ZoneAccount", "id", identifier);
inline constexpr FieldLimit zoneAccountName = shown("ZoneAccount", "name");
inline constexpr FieldLimit planId = shown("ZonePlan", "id");
inline constexpr FieldLimit planName = shown("ZonePlan", "name");
inline constexpr FieldLimit planCurrency = shown("ZonePlan", "currency");
inline constexpr FieldLimit planFrequency = shown("ZonePlan", "frequency");
inline constexpr FieldLimit zoneSettingId = shown("ZoneSetting", "id");
inline constexpr FieldLimit zoneSettingModifiedOn = shown("ZoneSetting", "modified_on");

inline constexpr FieldLimit recordId = sentBack("DNSRecord", "id", identifier);
inline constexpr FieldLimit recordTypeField = sentBack("DNSRecord", "type", recordType);
inline constexpr FieldLimit recordNameField = sentBack("DNSRecord", "name", recordName);
inline constexpr FieldLimit recordContentField = sentBack("DNSRecord", "content", recordContent);
inline constexpr FieldLimit recordZoneId = sentBack("DNSRecord", "zone_id", identifier);
inline constexpr FieldLimit recordZoneName = sentBack("DNSRecord", "zone_name", zoneName);
inline constexpr FieldLimit recordCreatedOn = shown("DNSRecord", "created_on");
inline constexpr FieldLimit recordModifiedOn = shown("DNSRecord", "modified_on");
inline constexpr FieldLimit recordCommentField = sentBack("DNSRecord", "comment", recordComment);
inline constexpr FieldLimit recordTags = sentBack("DNSRecord", "tags[]", recordTag);
inline constexpr FieldLimit deletedRecordId = sentBack("DNSDeleteResult", "id", identifier);
inline constexpr FieldLimit deletedZoneId = sentBack("ZoneDeleteResult", "id", identifier);

inline constexpr FieldLimit namespaceId = sentBack("KVNamespace", "id", identifier);
inline constexpr FieldLimit namespaceTitleField = sentBack("KVNamespace", "title", namespaceTitle);
inline constexpr FieldLimit kvKeyName = sentBack("KVKey", "name", kvKeyBytes, LimitUnit::utf8Bytes);
inline constexpr FieldLimit kvCursor = sentBack("KVKeysResultInfo", "cursor", url);

inline constexpr FieldLimit bucketNameField = sentBack("R2Bucket", "name", bucketName);
inline constexpr FieldLimit bucketCreationDate = shown("R2Bucket", "creation_date");
inline constexpr FieldLimit bucketLocation = shown("R2Bucket", "location");
inline constexpr FieldLimit bucketStorageClass = shown("R2Bucket", "storage_class");
inline constexpr FieldLimit objectKey = sentBack("R2Object", "key", r2KeyBytes, LimitUnit::utf8Bytes);
inline constexpr FieldLimit objectEtag = shown("R2Object", "etag");
inline constexpr FieldLimit objectLastModified = shown("R2Object", "last_modified");
inline constexpr FieldLimit objectStorageClass = shown("R2Object", "storage_class");
inline constexpr FieldLimit r2Cursor = sentBack("R2ResultInfo", "cursor", url);

inline constexpr FieldLimit workerId = sentBack("WorkerScript", "id", workerName);
inline constexpr FieldLimit workerCreatedOn = shown("WorkerScript", "created_on");
inline constexpr FieldLimit workerModifiedOn = shown("WorkerScript", "modified_on");
inline constexpr FieldLimit workerUsageModel = shown("WorkerScript", "usage_model");
inline constexpr FieldLimit workerCompatibilityDate = shown("WorkerScript", "compatibility_date");
inline constexpr FieldLimit routeId = sentBack("WorkerRoute", "id", identifier);
inline constexpr FieldLimit routePattern = shown("WorkerRoute", "pattern");
inline constexpr FieldLimit routeScript = shown("WorkerRoute", "script");
inline constexpr FieldLimit secretNameField = sentBack("WorkerSecret", "name", secretName);
inline constexpr FieldLimit secretType = shown("WorkerSecret", "type");
inline constexpr FieldLimit tailId = sentBack("WorkerTailSession", "id", longIdentifier);
inline constexpr FieldLimit tailExpiresAt = shown("WorkerTailSession", "expires_at");
inline constexpr FieldLimit tailUrl = sentBack("WorkerTailSession", "url", url);

inline constexpr FieldLimit projectName = sentBack("PagesProject", "name", pagesProjectName);
inline constexpr FieldLimit projectSubdomain = shown("PagesProject", "subdomain");
inline constexpr FieldLimit projectDomains = shown("PagesProject", "domains");
inline constexpr FieldLimit projectCreatedOn = shown("PagesProject", "created_on");
inline constexpr FieldLimit deploymentId = sentBack("PagesDeployment", "id", uuid);
inline constexpr FieldLimit deploymentUrl = shown("PagesDeployment", "url");
inline constexpr FieldLimit deploymentEnvironment = shown("PagesDeployment", "environment");
inline constexpr FieldLimit deploymentCreatedOn = shown("PagesDeployment", "created_on");
inline constexpr FieldLimit stageName = shown("PagesDeploymentStage", "name");
inline constexpr FieldLimit stageStatus = shown("PagesDeploymentStage", "status");
inline constexpr FieldLimit pagesDomainName = sentBack("PagesDomain", "name", zoneName);
inline constexpr FieldLimit pagesDomainStatus = shown("PagesDomain", "status");

inline constexpr FieldLimit tunnelId = sentBack("CloudflareTunnel", "id", uuid);
inline constexpr FieldLimit tunnelNameField = sentBack("CloudflareTunnel", "name", tunnelName);
inline constexpr FieldLimit tunnelStatus = shown("CloudflareTunnel", "status");
inline constexpr FieldLimit tunnelType = shown("CloudflareTunnel", "tun_type");
inline constexpr FieldLimit tunnelCreatedAt = shown("CloudflareTunnel", "created_at");
inline constexpr FieldLimit tunnelDeletedAt = shown("CloudflareTunnel", "deleted_at");
inline constexpr FieldLimit tunnelConnsActiveAt = shown("CloudflareTunnel", "conns_active_at");
inline constexpr FieldLimit tunnelConnsInactiveAt = shown("CloudflareTunnel", "conns_inactive_at");
inline constexpr FieldLimit connectionId = shown("TunnelConnection", "id");
inline constexpr FieldLimit connectionColo = shown("TunnelConnection", "colo_name");
inline constexpr FieldLimit connectionOpenedAt = shown("TunnelConnection", "opened_at");
inline constexpr FieldLimit connectionOriginIp = shown("TunnelConnection", "origin_ip");
inline constexpr FieldLimit ingressHostname = sentBack("TunnelIngressRule", "hostname", zoneName);
inline constexpr FieldLimit ingressService = sentBack("TunnelIngressRule", "service", url);
inline constexpr FieldLimit ingressPath = sentBack("TunnelIngressRule", "path", url);
inline constexpr FieldLimit configAccountId = shown("TunnelConfiguration", "account_id");
inline constexpr FieldLimit configTunnelId = shown("TunnelConfiguration", "tunnel_id");
inline constexpr FieldLimit configSource = shown("TunnelConfiguration", "source");

inline constexpr FieldLimit packId = sentBack("CertificatePack", "id", uuid);
inline constexpr FieldLimit packType = shown("CertificatePack", "type");
inline constexpr FieldLimit packHosts = shown("CertificatePack", "hosts");
inline constexpr FieldLimit packStatus = shown("CertificatePack", "status");
inline constexpr FieldLimit certificateId = shown("EdgeCertificate", "id");
inline constexpr FieldLimit certificateStatus = shown("EdgeCertificate", "status");
inline constexpr FieldLimit certificateExpiresOn = shown("EdgeCertificate", "expires_on");
inline constexpr FieldLimit ctEmails = sentBack("CTAlerting", "emails[]", emailAddress);

// ---- Counts of lists inside one object ------------------------------------------------------------
inline constexpr ListLimit zoneNameServerList{"ZoneDetail", "name_servers", FieldKind::shown, 64,
                                              "none documented: a zone is given 2, a custom set has at most 5"};
inline constexpr ListLimit zoneOriginalNameServerList{"ZoneDetail", "original_name_servers", FieldKind::shown, 64,
                                                      "none documented: a registrar delegates to a handful"};
inline constexpr ListLimit zonePermissionList{"ZoneDetail", "permissions", FieldKind::shown, 256,
                                              "none documented: one per permission the API names"};
inline constexpr ListLimit recordTagList{"DNSRecord", "tags", FieldKind::sentBack, 100,
                                         "none documented: above what any plan gives a record"};
inline constexpr ListLimit projectDomainList{"PagesProject", "domains", FieldKind::shown, 500,
                                             "Pages limits: 500 custom domains a project on the largest plan"};
inline constexpr ListLimit packHostList{"CertificatePack", "hosts", FieldKind::shown, 50,
                                        "API schema: a pack holds at most 50 hosts"};
inline constexpr ListLimit packCertificateList{"CertificatePack", "certificates", FieldKind::shown, 16,
                                               "none documented: one per signature algorithm"};
inline constexpr ListLimit ctEmailList{"CTAlerting", "emails", FieldKind::sentBack, 100,
                                       "none documented: generous for an alert's recipients"};
inline constexpr ListLimit tunnelConnectionList{"CloudflareTunnel", "connections", FieldKind::shown, 100,
                                                "Tunnel limits: 25 replicas a tunnel, 4 connections each"};
inline constexpr ListLimit ingressRuleList{"TunnelConfig", "ingress", FieldKind::sentBack, 1000,
                                           "none documented: generous for a tunnel's routes"};
inline constexpr ListLimit errorList{"Envelope", "errors", FieldKind::shown, 20,
                                     "none documented: more errors say nothing a screen can show"};
inline constexpr ListLimit messageList{"Envelope", "messages", FieldKind::shown, 20,
                                       "none documented: as errors"};
inline constexpr ListLimit errorChainList{"CloudflareError", "error_chain", FieldKind::shown, 20,
                                          "none documented: as errors"};

// Listings the API gives whole, without pages: their items past these counts are counted, not kept.
inline constexpr ListLimit workerScriptListing{"WorkerScript", "result", FieldKind::shown, 500,
                                               "Workers limits: 500 Workers an account on a paid plan"};
inline constexpr ListLimit workerRouteListing{"WorkerRoute", "result", FieldKind::shown, 1000,
                                              "Workers limits: 1,000 routes a zone"};
inline constexpr ListLimit workerSecretListing{"WorkerSecret", "result", FieldKind::shown, 128,
                                               "Workers limits: 128 variables and secrets a Worker on a paid plan"};
inline constexpr ListLimit certificatePackListing{"CertificatePack", "result", FieldKind::shown, 1000,
                                                  "none documented: generous for a zone's packs"};

// ---- Ranges of whole numbers ------------------------------------------------------------------------
inline constexpr qint64 largestCount = qint64(1) << 53; // whole numbers up to this are kept exactly
inline constexpr NumberRange recordTtl{"DNSRecord", "ttl", 1, 86400, "API schema: 1 (automatic) or 30 to 86400"};
inline constexpr NumberRange recordPriority{"DNSRecord", "priority", 0, 65535, "API schema: 0 to 65535"};
inline constexpr NumberRange resultPage{"ResultInfo", "page", 1, largestCount, "a page counts from 1"};
inline constexpr NumberRange resultPerPage{"ResultInfo", "per_page", 0, largestCount, "a count"};
inline constexpr NumberRange resultCount{"ResultInfo", "count", 0, largestCount, "a count"};
inline constexpr NumberRange resultTotalCount{"ResultInfo", "total_count", 0, largestCount, "a count"};
inline constexpr NumberRange resultTotalPages{"ResultInfo", "total_pages", 0, largestCount, "a count"};
inline constexpr NumberRange kvKeyCount{"KVKeysResultInfo", "count", 0, largestCount, "a count"};
inline constexpr NumberRange kvExpiration{"KVKey", "expiration", 1, 253402300799,
                                          "seconds since 1970, to the last second of year 9999"};
inline constexpr NumberRange objectSize{"R2Object", "size", 0, largestCount, "a count of bytes"};
inline constexpr NumberRange zoneDevelopmentMode{"ZoneDetail", "development_mode", -largestCount, largestCount,
                                                 "seconds left, negative once it ended"};
inline constexpr NumberRange pageRuleQuota{"ZoneMeta", "page_rule_quota", 0, largestCount, "a count"};
inline constexpr NumberRange metaStep{"ZoneMeta", "step", 0, largestCount, "a count"};
inline constexpr NumberRange tunnelConfigVersion{"TunnelConfiguration", "version", 0, largestCount, "a count"};
inline constexpr NumberRange tunnelTotalPages{"TunnelsResultInfo", "total_pages", 0, largestCount, "a count"};
inline constexpr NumberRange pagesPage{"PagesResultInfo", "page", 1, largestCount, "a page counts from 1"};
inline constexpr NumberRange pagesTotalPages{"PagesResultInfo", "total_pages", 0, largestCount, "a count"};
inline constexpr NumberRange errorCode{"CloudflareError", "code", -largestCount, largestCount, "any whole number"};
inline constexpr NumberRange planPrice{"ZonePlan", "price", 0, largestCount, "an amount, fractions allowed"};
inline constexpr NumberRange hstsMaxAge{"HSTS", "max_age", 0, largestCount, "seconds"};

// ---- Values kept whole ------------------------------------------------------------------------------
inline constexpr ValueLimit recordData{"DNSRecord", "data", 8192, 4,
                                       "none documented: twice a record's content, flat in every record type"};
inline constexpr ValueLimit kvMetadata{"KVKey", "metadata", 1024, 32, "KV limits: 1,024 bytes of metadata"};
inline constexpr ValueLimit ingressRule{"TunnelIngressRule", "", 16384, 8,
                                        "none documented: a rule and its origin settings"};
inline constexpr ValueLimit errorResult{"CloudflareErrorResponse", "result", 16384, 16,
                                        "none documented: nothing acts on it; past it it is dropped"};
inline constexpr ValueLimit tunnelConfig{"TunnelConfig", "config", 16384, 8,
                                         "none documented: the settings besides the rules"};

// Every entry above, in order: the tables the docs give and the tests walk.
std::span<const FieldLimit> table();
std::span<const ListLimit> listTable();
std::span<const NumberRange> numberTable();
std::span<const ValueLimit> valueTable();

// ---- Reading -----------------------------------------------------------------------------------------

// Whether `text` is within a sent-back field's limit; its cost follows the limit, not the text.
bool withinLimit(const QString &text, const FieldLimit &field);

// The field as it is kept: a shown text cut in its middle, a name or value whole. A name or value past its
// limit throws FieldPastLimit, with `codingPath` naming it.
QString bounded(const QString &text, const FieldLimit &field, const QString &codingPath);

// "1 item with a name or value longer than the API allows was left out." (and the plural); empty for none.
QString leftOutText(int count);

// Whether `value` written as compact JSON is within the limit's bytes and depth; its cost follows the limit, not
// the value.
bool withinLimit(const QJsonValue &value, const ValueLimit &limit);

} // namespace FieldLimits

// A name or value past its field's limit: the item holding it is malformed.
class FieldPastLimit : public DecodingError
{
public:
    FieldPastLimit(const QString &codingPath, const FieldLimit &field);
    FieldPastLimit(const QString &codingPath, const ListLimit &list);
    FieldPastLimit(const QString &codingPath, const ValueLimit &value);
};
