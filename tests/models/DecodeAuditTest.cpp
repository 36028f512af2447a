// Every answer the app reads is decoded through FieldLimits' tables: each of them, fed a full answer and then that
// answer with one dimension of every value blown up, reads no field by a bare key and either reads or fails as
// malformed. A field added later without a table entry fails here, whatever its name.
#include <gtest/gtest.h>

#include "models/Account.h"
#include "models/CloudflareTunnel.h"
#include "models/DNSRecord.h"
#include "models/KVNamespace.h"
#include "models/PagesProject.h"
#include "models/R2Bucket.h"
#include "models/SSLSettings.h"
#include "models/User.h"
#include "models/WorkerScript.h"
#include "models/Zone.h"
#include "models/ZoneDetail.h"
#include "models/ZoneSetting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <functional>

namespace {

// Ties a sample body to the decoder that reads it. The decoder's type is hidden behind a function,
// so that one loop can run over answers of unrelated types.
struct Answer
{
    const char *name;
    // Completeness matters because the blown-up bodies are derived from this text: a field left
    // out here has no value to enlarge and its limit is never put to the test.
    const char *json; // every field its decoder reads, present
    // Throws away what was decoded. The tests look only at whether it throws and at what JsonAudit
    // counted on the way.
    std::function<void(const QByteArray &)> read;
};

// For answers that list entries, which are decoded with a ListingRead at hand. It is created
// inside the lambda, so each call starts afresh and nothing carries over from one body to the
// next.
template <typename T>
std::function<void(const QByteArray &)> listing()
{
    return [](const QByteArray &bytes) {
        ListingRead listing{50, 0};
        (void)decodeListing<T>(bytes, listing);
    };
}

// For answers about one thing, decoded whole by decodeJson without any listing state.
template <typename T>
std::function<void(const QByteArray &)> single()
{
    return [](const QByteArray &bytes) { (void)decodeJson<T>(bytes); };
}

// clang-format off
const Answer answers[] = {
    {"user", R"({"success":true,"errors":[],"messages":["m"],"result":{"id":"u","email":"a@b.c","username":"u","first_name":"f","last_name":"l"}})", single<UserResponse>()},
    {"accounts", R"({"success":true,"errors":[],"messages":[{"code":1,"message":"m"}],"result":[{"id":"a","name":"n","type":"standard","status":"active"}]})", listing<AccountsResponse>()},
    {"zones", R"({"success":true,"errors":[],"messages":[],"result":[{"id":"z","name":"example.com","status":"active"}],"result_info":{"page":1,"per_page":20,"count":1,"total_count":1,"total_pages":1}})", listing<ZonesResponse>()},
    {"zone", R"({"success":true,"errors":[],"messages":[],"result":{"id":"z","name":"example.com","status":"active","paused":false,"type":"full","development_mode":0,"verification_key":"k","modified_on":"m","created_on":"c","activated_on":"a","owner":{"id":"o","name":"n","type":"user"},"account":{"id":"a","name":"n"},"permissions":["p"],"plan":{"id":"p","name":"Free","price":0,"currency":"USD","frequency":"monthly","is_subscribed":true,"can_subscribe":false},"name_servers":["ns1","ns2"],"original_name_servers":["o1"],"original_registrar":"r","original_dnshost":"h","meta":{"cdn_only":false,"dns_only":false,"foundation_dns":false,"page_rule_quota":3,"phishing_detected":false,"step":2}}})", single<ZoneDetailResponse>()},
    {"DNS records", R"({"success":true,"errors":[{"code":1000,"message":"e","error_chain":[{"code":1,"message":"c"}]}],"messages":[],"result":[{"id":"r","type":"SRV","name":"_s._tcp.example.com","content":"1 443 x.example.com","ttl":300,"priority":10,"proxied":false,"proxiable":false,"locked":false,"zone_id":"z","zone_name":"example.com","created_on":"c","modified_on":"m","comment":"c","tags":["a:b"],"data":{"priority":10,"weight":1,"port":443,"target":"x.example.com"}}],"result_info":{"page":1,"per_page":100,"count":1,"total_count":1}})", listing<DNSRecordsResponse>()},
    {"KV namespaces", R"({"success":true,"errors":[],"result":[{"id":"n","title":"t","supports_url_encoding":true}],"result_info":{"page":1,"per_page":20,"count":1,"total_count":1,"total_pages":1}})", listing<KVNamespacesResponse>()},
    {"KV keys", R"({"success":true,"errors":[],"result":[{"name":"k","expiration":1700000000,"metadata":{"a":[1,"b"]}}],"result_info":{"count":1,"cursor":"c"}})", listing<KVKeysResponse>()},
    {"R2 buckets", R"({"success":true,"errors":[],"result":{"buckets":[{"name":"b","creation_date":"c","location":"l","storage_class":"s"}]}})", listing<R2BucketsResponse>()},
    {"R2 objects", R"({"success":true,"errors":[],"result":[{"key":"k","size":3,"etag":"e","last_modified":"m","storage_class":"s"}],"result_info":{"cursor":"c","is_truncated":false}})", listing<R2ObjectsResponse>()},
    {"Workers", R"({"success":true,"errors":[],"result":[{"id":"w","created_on":"c","modified_on":"m","usage_model":"u","compatibility_date":"d"}]})", listing<WorkerScriptsResponse>()},
    {"Worker routes", R"({"success":true,"errors":[],"result":[{"id":"r","pattern":"example.com/*","script":"w"}]})", listing<WorkerRoutesResponse>()},
    {"Worker secrets", R"({"success":true,"errors":[],"result":[{"name":"S","type":"secret_text"}]})", listing<WorkerSecretsResponse>()},
    {"Worker tail", R"({"success":true,"errors":[],"result":{"id":"t","expires_at":"e","url":"wss://x"}})", single<WorkerTailResponse>()},
    {"Pages projects", R"({"success":true,"errors":[],"result":[{"name":"p","subdomain":"p.pages.dev","domains":["d"],"created_on":"c","latest_deployment":{"id":"d","url":"u","environment":"production","created_on":"c","latest_stage":{"name":"deploy","status":"success"}}}],"result_info":{"page":1,"total_pages":1}})", listing<PagesProjectsResponse>()},
    {"Pages domains", R"({"success":true,"errors":[],"result":[{"name":"d.example.com","status":"active"}],"result_info":{"page":1,"total_pages":1}})", listing<PagesDomainsResponse>()},
    {"tunnels", R"({"success":true,"errors":[],"result":[{"id":"t","name":"n","status":"healthy","tun_type":"cfd_tunnel","created_at":"c","deleted_at":"d","conns_active_at":"a","conns_inactive_at":"i","connections":[{"id":"c","colo_name":"AMS","is_pending_reconnect":false,"opened_at":"o","origin_ip":"192.0.2.1"}]}],"result_info":{"total_pages":1}})", listing<TunnelsResponse>()},
    {"tunnel configuration", R"({"success":true,"errors":[],"result":{"account_id":"a","tunnel_id":"t","source":"cloudflare","version":3,"config":{"ingress":[{"hostname":"h.example.com","service":"http://localhost","path":"/p","originRequest":{"noTLSVerify":true}},{"service":"http_status:404"}],"warp-routing":{"enabled":false}}}})", single<TunnelConfigurationResponse>()},
    {"certificate packs", R"({"success":true,"errors":[],"result":[{"id":"p","type":"universal","hosts":["example.com"],"status":"active","certificates":[{"id":"c","status":"active","expires_on":"e"}]}]})", listing<CertificatePacksResponse>()},
    {"zone setting", R"({"success":true,"errors":[],"messages":[],"result":{"id":"always_use_https","value":"on","editable":true,"modified_on":"m"}})", single<ZoneSettingResponse<OnOffValue>>()},
    {"security header", R"({"success":true,"errors":[],"messages":[],"result":{"id":"security_header","value":{"strict_transport_security":{"enabled":true,"max_age":86400,"include_subdomains":true,"preload":false,"nosniff":true}}}})", single<ZoneSettingResponse<SecurityHeaderValue>>()},
    {"CT alerting", R"({"success":true,"errors":[],"result":{"enabled":true,"emails":["a@b.c"]}})", single<CTAlertingResponse>()},
};
// clang-format on

// One dimension of every value blown up; the first entry of a list takes the other transforms of its kind.
using Transform = std::function<QJsonValue(const QJsonValue &)>;

// Rebuilds a JSON value from the bottom up. Texts, numbers, booleans and nulls go through leaf;
// the two flags decide whether arrays get more entries and whether objects get a deep member. Keys
// are never altered, so the decoders still find each field under its name.
QJsonValue walk(const QJsonValue &value, const Transform &leaf, bool lists, bool objects)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        QJsonArray out;
        for (const QJsonValue &element : array)
            out.append(walk(element, leaf, lists, objects));
        // An empty list stays empty, having no first entry to copy.
        if (lists && !array.isEmpty()) {
            // The copies are made from the rebuilt array, so they repeat an entry whose own lists
            // have already grown. One tunnel with one connection therefore turns into 2001 tunnels
            // with 2001 connections each, which makes this body by far the largest kind; another
            // level of nested lists in an answer would multiply it again.
            for (int i = 0; i < 2000; ++i) // past every list's count in the tables
                out.append(array.first());
        }
        return out;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        QJsonObject out;
        for (auto it = object.begin(); it != object.end(); ++it)
            out.insert(it.key(), walk(it.value(), leaf, lists, objects));
        // Puts 900 nested objects into each object, the free-form metadata of a KV key included.
        // Qt's parser gives up beyond 1024 levels, and the answers add only a few of their own, so
        // the body still parses and the decoder gets to see the depth. With a larger count, the
        // parse on this line would fail and quietly insert an empty object.
        if (objects)
            out.insert(QStringLiteral("deep"), QJsonDocument::fromJson(QByteArray("{\"a\":").repeated(900) + "{}"
                                                                       + QByteArray("}").repeated(900))
                                                   .object());
        return out;
    }
    return leaf(value);
}

// Makes one enlarged copy of an answer. "strings", "lists" and "nesting" are names of changes; any
// other dimension is taken as the literal JSON text to put in place of each number.
QByteArray blown(const QByteArray &json, const char *dimension)
{
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    const QByteArray d(dimension);
    const auto same = [](const QJsonValue &v) { return v; };
    QJsonValue out;
    // Each text value becomes 100,000 characters long, ids and states included, not only those
    // meant for free text.
    if (d == "strings") {
        out = walk(root, [](const QJsonValue &v) { return v.isString() ? QJsonValue(QString(100'000, u's')) : v; },
                   false, false);
    } else if (d == "lists") {
        out = walk(root, same, true, false);
    } else if (d == "nesting") {
        out = walk(root, same, false, true);
    } else {
        // Numbers: written into the text, since a QJsonValue holds neither "NaN" as a number nor 2^64 exactly.
        out = walk(root, [](const QJsonValue &v) { return v.isDouble() ? QJsonValue(QStringLiteral("@N@")) : v; },
                   false, false);
        // The marker is replaced together with its quotes, so -5 ends up as a bare number, whereas
        // the dimension "\"NaN\"" brings its own quotes and ends up as text. A new named dimension
        // needs a branch above; otherwise its bare word would be written here and the body would
        // no longer be JSON, which the test would accept as malformed.
        QByteArray text = QJsonDocument(out.toObject()).toJson(QJsonDocument::Compact);
        return text.replace("\"@N@\"", d);
    }
    return QJsonDocument(out.toObject()).toJson(QJsonDocument::Compact);
}

// The plain answers come first as a baseline: each must decode in full, with no field read around
// the tables.
TEST(DecodeAudit, EveryAnswerIsReadThroughTheTables)
{
    for (const Answer &answer : answers) {
        SCOPED_TRACE(answer.name);
        // The count is shared by all decoders, so it is cleared before each answer; otherwise one
        // offender would make the answers after it fail too.
        JsonAudit::resetUntabledReads();
        // The decoding must succeed for the count below to mean anything: a decoder that stopped
        // halfway would never have touched the remaining fields.
        EXPECT_NO_THROW(answer.read(QByteArray(answer.json)));
        EXPECT_EQ(JsonAudit::untabledReads(), 0);
    }
}

// Runs each answer against each dimension. The outcome of the decoding is left open; what must
// hold is that the only exception is a DecodingError and that the fields are still read through
// the tables.
TEST(DecodeAudit, EveryDimensionBlownUpReadsOrIsMalformed)
{
    // After the three named changes come the replacements for numbers: a huge one, a negative, a
    // fraction, a text where a number belongs, and 2^64, one more than an unsigned 64-bit integer
    // can hold. An answer without numbers is left unchanged by these.
    const char *dimensions[] = {"strings", "lists", "nesting", "1e308", "-5", "2.5", "\"NaN\"", "18446744073709551616"};
    for (const Answer &answer : answers) {
        for (const char *dimension : dimensions) {
            SCOPED_TRACE(std::string(answer.name) + ", " + dimension);
            const QByteArray body = blown(answer.json, dimension);
            JsonAudit::resetUntabledReads();
            // Only DecodingError is accepted. An exception of another type leaves the test body
            // and GoogleTest reports it as a failure.
            try {
                answer.read(body);
            } catch (const DecodingError &) {
                // Malformed as a whole: a single answer past a sent-back limit, or a value of another kind.
            }
            // Stands outside the try, so it is checked after a rejection too: the fields read
            // before the throw count as well.
            EXPECT_EQ(JsonAudit::untabledReads(), 0);
        }
    }
}

// Checks the tables themselves, without decoding anything. A bound of zero, a reversed range or an
// entry without a stated source fails here, and the trace names the record it belongs to.
TEST(DecodeAudit, TheTablesHoldABoundAndItsSourceForEveryEntry)
{
    // The upper bound of 2000 ties this table to walk(): a one-entry list grows to 2001 there.
    // Raising a limit to 2000 or more means raising the number of copies as well.
    for (const ListLimit &list : FieldLimits::listTable()) {
        SCOPED_TRACE(std::string(list.record) + "." + list.key);
        EXPECT_GT(list.most, 0);
        EXPECT_LT(list.most, 2000) << "the blown-up lists above must pass every count";
        EXPECT_GT(std::strlen(list.source), 0u);
    }
    // The lower end must be strictly below the upper one, so a range of a single value is refused
    // along with a reversed one. The upper end may equal largestCount but not pass it.
    for (const NumberRange &range : FieldLimits::numberTable()) {
        SCOPED_TRACE(std::string(range.record) + "." + range.key);
        EXPECT_LT(range.least, range.most);
        EXPECT_LE(range.most, FieldLimits::largestCount);
        EXPECT_GT(std::strlen(range.source), 0u);
    }
    // These entries limit a value as a whole, by its size in bytes and its depth, and are
    // identified by the record alone, without a key.
    for (const ValueLimit &value : FieldLimits::valueTable()) {
        SCOPED_TRACE(value.record);
        EXPECT_GT(value.bytes, 0);
        EXPECT_GT(value.depth, 0);
        EXPECT_GT(std::strlen(value.source), 0u);
    }
}

} // namespace
