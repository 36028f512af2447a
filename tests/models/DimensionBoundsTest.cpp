// Every dimension of a value is bounded where it is decoded: a list's count inside one object, a whole number's
// range, and the size and nesting of a value kept whole to be sent back.
#include <gtest/gtest.h>

#include "models/Account.h"
#include "models/CloudflareTunnel.h"
#include "models/DNSRecord.h"
#include "models/FieldLimits.h"
#include "models/KVNamespace.h"
#include "models/PagesProject.h"
#include "models/R2Bucket.h"
#include "models/SSLSettings.h"
#include "models/User.h"
#include "models/WorkerScript.h"
#include "models/Zone.h"
#include "models/ZoneDetail.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace {

QByteArray compact(const QJsonValue &value)
{
    return encodeJsonValue(value);
}

QJsonObject envelope(const QJsonValue &result)
{
    return {{"success", true}, {"errors", QJsonArray()}, {"messages", QJsonArray()}, {"result", result}};
}

QJsonObject record(const QString &id)
{
    return {{"id", id}, {"type", "MX"}, {"name", "mail.example.com"}, {"content", "mx.example.com"},
            {"ttl", 300}, {"priority", 10}};
}

// Nested `depth` objects deep: {"a":{"a":...{}}}, written out, since building it as a tree takes as deep a stack.
QByteArray nested(int depth)
{
    return QByteArray("{\"a\":").repeated(depth) + "{}" + QByteArray("}").repeated(depth);
}

QJsonArray strings(int count, const QString &prefix)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(prefix + QString::number(i));
    return out;
}

// ---- Numbers ----------------------------------------------------------------------------------------

// One record's TTL or priority out of its range is unreadable for that record alone: the listing reads, every
// other record with its values, and no figure is kept for the bad one.
TEST(NumberRanges, ARecordsNumberOutOfRangeIsUnreadableAndTheListingReads)
{
    struct Case
    {
        const char *key;
        const char *json;
        std::optional<qint64> kept;
    };
    const Case cases[] = {
        {"ttl", "2.5", std::nullopt},   {"ttl", "1e308", std::nullopt},   {"ttl", "-5", std::nullopt},
        {"ttl", "\"NaN\"", std::nullopt}, {"ttl", "18446744073709551616", std::nullopt},
        {"ttl", "0", std::nullopt},     {"ttl", "86401", std::nullopt},   {"ttl", "1", 1},
        {"ttl", "86400", 86400},        {"ttl", "3e2", 300}, // a whole value, whatever its spelling
        {"ttl", "9007199254740993", std::nullopt}, {"ttl", "9223372036854775807", std::nullopt},        {"priority", "1e308", std::nullopt}, {"priority", "2.5", std::nullopt},
        {"priority", "-1", std::nullopt}, {"priority", "65536", std::nullopt}, {"priority", "\"NaN\"", std::nullopt},
        {"priority", "0", 0},           {"priority", "65535", 65535},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.json);
        // The bad value is written into the text: a QJsonValue cannot hold "NaN" as a number nor 2^64 exactly.
        QByteArray odd = compact(record("r2"));
        odd.replace(QByteArray("\"") + c.key + "\":" + (QByteArray(c.key) == "ttl" ? "300" : "10"),
                    QByteArray("\"") + c.key + "\":" + c.json);
        const QByteArray body = "{\"success\":true,\"errors\":[],\"result\":[" + compact(record("r1")) + "," + odd + ","
            + compact(record("r3")) + "]}";
        ListingRead listing;
        const auto response = decodeListing<DNSRecordsResponse>(body, listing);
        ASSERT_EQ(response.result.size(), 3);
        EXPECT_EQ(listing.leftOut, 0);
        for (int i : {0, 2}) {
            EXPECT_EQ(response.result[i].ttl, 300);
            EXPECT_EQ(response.result[i].priority, 10);
            EXPECT_FALSE(response.result[i].ttlUnreadable || response.result[i].priorityUnreadable);
        }
        const DNSRecord &bad = response.result[1];
        const bool isTtl = QByteArray(c.key) == "ttl";
        EXPECT_EQ(isTtl ? bad.ttl : bad.priority, c.kept);
        EXPECT_EQ(isTtl ? bad.ttlUnreadable : bad.priorityUnreadable, !c.kept.has_value());
        EXPECT_EQ(isTtl ? bad.priority : bad.ttl, isTtl ? std::optional<qint64>(10) : std::optional<qint64>(300));
    }
}

// The zones listing reads whatever its paging counts hold; a count that is missing or does not read is none, never 0.
TEST(NumberRanges, PagingCountsOutOfRangeLeaveTheListingReadable)
{
    for (const char *bad : {"-3", "1e308", "2.5", "\"NaN\"", "18446744073709551616"}) {
        SCOPED_TRACE(bad);
        const QByteArray body = QByteArray(R"({"success":true,"errors":[],"result":[{"id":"z1","name":"a.example","status":"active"}],)")
            + R"("result_info":{"page":1,"per_page":)" + bad + R"(,"count":1,"total_count":)" + bad + "}}";
        ListingRead listing{20, 0};
        const auto zones = decodeListing<ZonesResponse>(body, listing);
        ASSERT_EQ(zones.result.size(), 1);
        ASSERT_TRUE(zones.resultInfo);
        EXPECT_EQ(zones.resultInfo->totalCount, std::nullopt);
        EXPECT_EQ(zones.resultInfo->perPage, std::nullopt);
        EXPECT_EQ(zones.resultInfo->page, 1);
    }
    const auto noTotal = decodeJson<ZonesResponse>(
        R"({"success":true,"result":[],"result_info":{"page":2,"per_page":20,"count":0}})");
    ASSERT_TRUE(noTotal.resultInfo);
    EXPECT_EQ(noTotal.resultInfo->totalCount, std::nullopt);
    EXPECT_EQ(noTotal.resultInfo->perPage, 20);
    EXPECT_EQ(noTotal.resultInfo->page, 2);
}

// A priority an SRV carries in its data is taken only within its range.
TEST(NumberRanges, APriorityInDataIsTakenOnlyWithinItsRange)
{
    const std::pair<const char *, std::optional<qint64>> cases[] = {
        {"5", 5}, {"1e308", std::nullopt}, {"2.5", std::nullopt}, {"-1", std::nullopt}, {"\"7\"", std::nullopt}};
    for (const auto &[json, expected] : cases) {
        const QByteArray body = QByteArray(R"({"id":"r","type":"SRV","name":"_s._tcp.example.com","content":"x",)")
            + R"("data":{"priority":)" + json + "}}";
        EXPECT_EQ(decodeJson<DNSRecord>(body).priorityOrFromData(), expected) << json;
    }
}

// ---- Lists inside one object ------------------------------------------------------------------------

// A list only shown keeps its first entries up to its count and counts the rest.
TEST(ListCounts, AShownListKeepsItsFirstEntriesAndCountsTheRest)
{
    QJsonObject zone{{"id", "z1"}, {"name", "example.com"}};
    zone.insert("name_servers", strings(100'000, QStringLiteral("ns")));
    zone.insert("original_name_servers", strings(100'000, QStringLiteral("old")));
    const auto detail = decodeJson<ZoneDetail>(compact(zone));
    const qsizetype most = FieldLimits::zoneNameServerList.most;
    ASSERT_TRUE(detail.nameServers && detail.originalNameServers);
    EXPECT_EQ(detail.nameServers->size(), most);
    EXPECT_EQ(detail.nameServers->first(), QStringLiteral("ns0"));
    EXPECT_EQ(detail.nameServers->last(), QStringLiteral("ns%1").arg(most - 1));
    EXPECT_EQ(detail.nameServersMore, 100'000 - most);
    EXPECT_EQ(detail.originalNameServers->size(), FieldLimits::zoneOriginalNameServerList.most);
    EXPECT_EQ(detail.originalNameServersMore, 100'000 - FieldLimits::zoneOriginalNameServerList.most);

    const auto small = decodeJson<ZoneDetail>(R"({"id":"z1","name":"example.com","name_servers":["a","b"]})");
    EXPECT_EQ(small.nameServers, QStringList({"a", "b"}));
    EXPECT_EQ(small.nameServersMore, 0);

    QJsonArray connections;
    for (int i = 0; i < 100'000; ++i)
        connections.append(QJsonObject{{"id", QString::number(i)}, {"colo_name", "AMS"}});
    const auto tunnel = decodeJson<CloudflareTunnel>(
        compact(QJsonObject{{"id", "t1"}, {"name", "tunnel"}, {"connections", connections}}));
    ASSERT_TRUE(tunnel.connections);
    EXPECT_EQ(tunnel.connections->size(), FieldLimits::tunnelConnectionList.most);
    EXPECT_EQ(tunnel.connectionsMore, 100'000 - FieldLimits::tunnelConnectionList.most);

    const auto pack = decodeJson<CertificatePack>(
        compact(QJsonObject{{"id", "p1"}, {"hosts", strings(10'000, QStringLiteral("h"))}}));
    ASSERT_TRUE(pack.hosts);
    EXPECT_EQ(pack.hosts->size(), FieldLimits::packHostList.most);
    EXPECT_EQ(pack.hostsMore, 10'000 - FieldLimits::packHostList.most);
}

// A list the app sends back is malformed past its count: its record is left out of a listing and counted, and a
// single answer holding it does not read.
TEST(ListCounts, ASentBackListPastItsCountIsMalformed)
{
    const qsizetype tags = FieldLimits::recordTagList.most;
    QJsonObject atLimit = record("r1");
    atLimit.insert("tags", strings(int(tags), QStringLiteral("t:")));
    QJsonObject past = record("r2");
    past.insert("tags", strings(int(tags) + 1, QStringLiteral("t:")));
    ListingRead listing;
    const auto records = decodeListing<DNSRecordsResponse>(compact(envelope(QJsonArray{atLimit, past, record("r3")})),
                                                           listing);
    ASSERT_EQ(records.result.size(), 2);
    EXPECT_EQ(records.result[0].tags->size(), tags);
    EXPECT_EQ(records.result[1].id, QStringLiteral("r3"));
    EXPECT_EQ(listing.leftOut, 1);

    const QJsonObject emails{{"enabled", true}, {"emails", strings(int(FieldLimits::ctEmailList.most) + 1, "a@b.c")}};
    EXPECT_THROW(decodeJson<CTAlertingResult>(compact(emails)), FieldPastLimit);

    QJsonArray rules;
    for (qsizetype i = 0; i <= FieldLimits::ingressRuleList.most; ++i)
        rules.append(QJsonObject{{"hostname", QStringLiteral("h%1.example.com").arg(i)}, {"service", "http://x"}});
    EXPECT_THROW(decodeJson<TunnelConfig>(compact(QJsonObject{{"ingress", rules}})), FieldPastLimit);
}

// A listing the API gives whole keeps the items up to its count and says how many it held past them.
TEST(ListCounts, AWholeListingKeepsItsCountAndCountsTheRest)
{
    QJsonArray secrets;
    for (int i = 0; i < 100'000; ++i)
        secrets.append(QJsonObject{{"name", QStringLiteral("S%1").arg(i)}, {"type", "secret_text"}});
    ListingRead listing{FieldLimits::workerSecretListing.most, 0};
    const auto response = decodeListing<WorkerSecretsResponse>(compact(envelope(secrets)), listing);
    ASSERT_TRUE(response.result);
    EXPECT_EQ(response.result->size(), FieldLimits::workerSecretListing.most);
    EXPECT_EQ(listing.beyondPage, 100'000 - FieldLimits::workerSecretListing.most);
}

// ---- Values kept whole ------------------------------------------------------------------------------

// A record whose data is past its size or depth is left out of the listing and counted; data within is kept whole.
TEST(KeptValues, ARecordsDataPastItsLimitIsLeftOutAndCounted)
{
    QJsonObject many;
    for (int i = 0; i < 100'000; ++i)
        many.insert(QStringLiteral("f%1").arg(i), i);
    const QByteArray withinData = R"({"priority":10,"weight":5,"port":443,"target":"x.example.com"})";
    const QByteArray cases[] = {
        QByteArray(R"({"big":")") + QByteArray(100'000, 'x') + "\"}",
        nested(1000),
        nested(FieldLimits::recordData.depth), // one object more than the levels allowed
        compact(many),
        QByteArray(R"({"text":")") + QByteArray(FieldLimits::recordData.bytes / 6 + 1, '\x01').replace("\x01", "\\u0001")
            + "\"}", // short in characters, past the limit written out
    };
    for (const QByteArray &data : cases) {
        SCOPED_TRACE(data.left(40).toStdString());
        QByteArray odd = compact(record("r2"));
        odd.chop(1);
        odd += ",\"data\":" + data + "}";
        const QByteArray body = "{\"success\":true,\"errors\":[],\"result\":[" + compact(record("r1")) + "," + odd + ","
            + compact(record("r3")).chopped(1) + ",\"data\":" + withinData + "}]}";
        ListingRead listing;
        const auto response = decodeListing<DNSRecordsResponse>(body, listing);
        ASSERT_EQ(response.result.size(), 2);
        EXPECT_EQ(response.result[0].id, QStringLiteral("r1"));
        EXPECT_EQ(response.result[1].id, QStringLiteral("r3"));
        ASSERT_TRUE(response.result[1].data);
        EXPECT_EQ(compact(*response.result[1].data), QJsonDocument::fromJson(withinData).toJson(QJsonDocument::Compact));
        EXPECT_EQ(listing.leftOut, 1);
    }
}

// KV metadata is kept as its compact bytes up to the API's 1,024; a key whose metadata is larger or nested past
// the depth is left out and counted, and the others keep theirs.
TEST(KeptValues, KVMetadataIsKeptAsBoundedBytes)
{
    const qsizetype bytes = FieldLimits::kvMetadata.bytes;
    // {"v":"xxx..."} of exactly the limit, and one byte more.
    const QByteArray atLimit = "{\"v\":\"" + QByteArray(bytes - 8, 'x') + "\"}";
    const QByteArray pastLimit = "{\"v\":\"" + QByteArray(bytes - 7, 'x') + "\"}";
    ASSERT_EQ(atLimit.size(), bytes);
    QByteArray keys = "{\"name\":\"kept\",\"metadata\":" + atLimit + "},{\"name\":\"scalar\",\"metadata\":7}";
    int bad = 0;
    const QByteArray large = "{\"v\":\"" + QByteArray(1'000'000, 'm') + "\"}";
    for (const QByteArray &metadata : {pastLimit, nested(1000), large}) {
        for (int i = 0; i < 40; ++i, ++bad)
            keys += ",{\"name\":\"bad" + QByteArray::number(bad) + "\",\"metadata\":" + metadata + "}";
    }
    ListingRead listing{1000, 0};
    const auto response = decodeListing<KVKeysResponse>("{\"success\":true,\"errors\":[],\"result\":[" + keys + "]}",
                                                        listing);
    ASSERT_TRUE(response.result);
    ASSERT_EQ(response.result->size(), 2);
    EXPECT_EQ(listing.leftOut, bad);
    const KVKey &kept = response.result->at(0);
    EXPECT_EQ(kept.metadata, atLimit);
    EXPECT_EQ(kept.metadataValue(), QJsonValue(QJsonDocument::fromJson(atLimit).object()));
    EXPECT_EQ(response.result->at(1).metadata, QByteArray("7"));
    EXPECT_EQ(response.result->at(1).metadataValue(), QJsonValue(7));

    // Written out only when shown, and bounded there.
    const auto text = KVKey::metadataText(atLimit);
    ASSERT_TRUE(text);
    EXPECT_LE(text->size(), BoundedText::fieldChars);
    EXPECT_EQ(KVKey::metadataText("7"), std::nullopt);
}

// ---- Strings ----------------------------------------------------------------------------------------

// A lone surrogate is counted as the byte Qt sends for it.
TEST(StringBytes, ALoneSurrogateCountsAsQtSendsIt)
{
    const QString lone = QString(FieldLimits::kvKeyName.limit - 1, QLatin1Char('a')) + QChar(0xD800);
    EXPECT_EQ(lone.toUtf8().size(), FieldLimits::kvKeyName.limit);
    EXPECT_TRUE(FieldLimits::withinLimit(lone, FieldLimits::kvKeyName));
    EXPECT_FALSE(FieldLimits::withinLimit(lone + QLatin1Char('a'), FieldLimits::kvKeyName));
}

} // namespace
