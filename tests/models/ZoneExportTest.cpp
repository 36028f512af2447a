/*
 * Follows zone export data from API records to file bytes, back into memory and on to the request
 * bodies of an import. One sample goes through toFileBytes and fromFileBytes and must come back
 * equal; files spelled by hand then show what reading demands. Further tests cover the values
 * filled in for incomplete API records, the counts of an import result, and the data object that
 * importBody takes from a record or works out from its content. Tests build their own values and
 * do not depend on one another.
 */
#include <gtest/gtest.h>

#include "models/DNSRecord.h"
#include "models/ImportResult.h"
#include "models/ZoneDetail.h"
#include "models/ZoneExport.h"

#include <QJsonDocument>
#include <QTimeZone>

namespace {

using Kind = DecodingError::Kind;

// The two zones are opposites: the first has records and most optional members, the second has no
// records and all its optionals unset. The braces fill members by position, so reordering the
// fields of ExportedZone or ExportedDNSRecord changes what these lines mean.
ZoneExportData sample()
{
    ExportedDNSRecord a{"www.example.com", "A", "192.0.2.1", 1, true, std::nullopt, std::nullopt, std::nullopt};
    ExportedDNSRecord mx{"example.com", "MX", "mail.example.com", 3600, std::nullopt, 10, QString("primary"), std::nullopt};
    ExportedZone zone{"z1", "example.com", "active", "full", false, QString("acc"), QString("Main"),
                      QStringList{"a.ns.example", "b.ns.example"}, std::nullopt, {a, mx}};
    ExportedZone empty{"z2", "empty.example", "pending", "partial", std::nullopt, std::nullopt, std::nullopt,
                       std::nullopt, std::nullopt, {}};
    ZoneExportData data;
    // Whole seconds on purpose: the file keeps no fraction, so milliseconds would be lost on the
    // way back.
    data.exportDate = QDateTime(QDate(2025, 1, 31), QTime(8, 0, 0), Qt::UTC);
    data.zones = {zone, empty};
    return data;
}

TEST(ZoneExport, WritesSortedIndentedJsonWithoutNullsAndReadsItBack)
{
    const ZoneExportData data = sample();
    const QByteArray file = data.toFileBytes();
    // Unset optionals are left out instead of being written as null. Searching the bytes works
    // because no sample value contains that word.
    EXPECT_FALSE(file.contains("null"));
    EXPECT_TRUE(file.contains("\n    \"exportDate\": \"2025-01-31T08:00:00Z\",\n"));
    // Key order is checked on the raw bytes, since a parsed QJsonObject sorts its keys and would
    // hide the order in the file.
    EXPECT_LT(file.indexOf("\"exportDate\""), file.indexOf("\"version\""));
    EXPECT_LT(file.indexOf("\"version\""), file.indexOf("\"zones\""));

    const QJsonObject root = QJsonDocument::fromJson(file).object();
    const QJsonObject zone = root["zones"].toArray()[0].toObject();
    // original_name_servers is not in the list because the sample leaves it unset; likewise the
    // first record below shows no priority or comment.
    EXPECT_EQ(zone.keys(), QStringList({"account_id", "account_name", "dns_records", "id", "name", "name_servers",
                                        "paused", "status", "type"}));
    EXPECT_EQ(zone["dns_records"].toArray()[0].toObject().keys(),
              QStringList({"content", "name", "proxied", "ttl", "type"}));
    const QJsonObject empty = root["zones"].toArray()[1].toObject();
    // A zone without records must still write an empty array, because reading rejects a zone that
    // lacks dns_records.
    EXPECT_TRUE(empty["dns_records"].isArray());
    EXPECT_TRUE(empty["dns_records"].toArray().isEmpty());

    EXPECT_EQ(ZoneExportData::fromFileBytes(file), data);
}

TEST(ZoneExport, ExportDateIsWrittenInUtcToWholeSeconds)
{
    ZoneExportData data;
    // 10:30:15.987 two hours east of UTC is written as 08:30:15Z: the fraction is cut off, not
    // rounded up to 16.
    data.exportDate = QDateTime(QDate(2025, 6, 1), QTime(10, 30, 15, 987), QTimeZone(2 * 3600));
    EXPECT_EQ(data.toJson()["exportDate"].toString(), "2025-06-01T08:30:15Z");
}

// failure is unset for a file that must be read, otherwise it holds the expected kind of error.
struct ReadCase
{
    const char *name;
    QByteArray json;
    std::optional<Kind> failure;
};

// zone is the inside of the zones array, so an empty argument gives an empty list. root replaces
// the other top-level members and must not be empty, since a comma follows it.
QByteArray fileWith(const QByteArray &zone, const QByteArray &root = R"("version": "1.0", "exportDate": "2025-01-31T08:00:00Z")")
{
    return "{" + root + ", \"zones\": [" + zone + "]}";
}

// A zone with no optional members. Rows below drop status, type or dns_records from such a zone,
// and that is enough to fail.
const QByteArray kZone = R"({"id": "z", "name": "n", "status": "active", "type": "full", "dns_records": []})";

TEST(ZoneExport, ReadingIsStrictWithoutDefaults)
{
    // Gaps are not filled when reading: a zone without status is refused here, whereas
    // ExportedZone::from supplies a default. The version may be any text but not a number, and an
    // unknown key such as the id in a record is ignored. For the date, a wrong JSON type is a
    // typeMismatch, while a text that is no accepted date, for example one with a fraction, is
    // dataCorrupted.
    const ReadCase cases[] = {
        {"no zones", fileWith(""), std::nullopt},
        {"other version", fileWith(kZone, R"("version": "7", "exportDate": "2025-01-31T08:00:00Z")"), std::nullopt},
        {"nulls for optionals",
         fileWith(R"({"id": "z", "name": "n", "status": "s", "type": "t", "paused": null, "account_id": null,
                     "account_name": null, "name_servers": null, "original_name_servers": null,
                     "dns_records": [{"name": "a", "type": "A", "content": "c", "ttl": 1, "proxied": null,
                                      "priority": null, "comment": null, "id": "added by hand"}]})"),
         std::nullopt},
        {"no version", fileWith(kZone, R"("exportDate": "2025-01-31T08:00:00Z")"), Kind::keyNotFound},
        {"numeric version", fileWith(kZone, R"("version": 1.0, "exportDate": "2025-01-31T08:00:00Z")"),
         Kind::typeMismatch},
        {"date as number", fileWith(kZone, R"("version": "1.0", "exportDate": 759916800)"), Kind::typeMismatch},
        {"date with fraction", fileWith(kZone, R"("version": "1.0", "exportDate": "2025-01-31T08:00:00.5Z")"),
         Kind::dataCorrupted},
        {"date without zone", fileWith(kZone, R"("version": "1.0", "exportDate": "2025-01-31T08:00:00")"),
         Kind::dataCorrupted},
        {"zone without status", fileWith(R"({"id": "z", "name": "n", "type": "full", "dns_records": []})"),
         Kind::keyNotFound},
        {"zone without type", fileWith(R"({"id": "z", "name": "n", "status": "s", "dns_records": []})"),
         Kind::keyNotFound},
        {"zone without records", fileWith(R"({"id": "z", "name": "n", "status": "s", "type": "t"})"),
         Kind::keyNotFound},
        {"record without ttl",
         fileWith(R"({"id": "z", "name": "n", "status": "s", "type": "t",
                     "dns_records": [{"name": "a", "type": "A", "content": "c"}]})"),
         Kind::keyNotFound},
        {"ttl as text",
         fileWith(R"({"id": "z", "name": "n", "status": "s", "type": "t",
                     "dns_records": [{"name": "a", "type": "A", "content": "c", "ttl": "1"}]})"),
         Kind::typeMismatch},
        {"proxied as text",
         fileWith(R"({"id": "z", "name": "n", "status": "s", "type": "t",
                     "dns_records": [{"name": "a", "type": "A", "content": "c", "ttl": 1, "proxied": "yes"}]})"),
         Kind::typeMismatch},
        {"data as text",
         fileWith(R"({"id": "z", "name": "n", "status": "s", "type": "t",
                     "dns_records": [{"name": "a", "type": "SRV", "content": "c", "ttl": 1, "data": "x"}]})"),
         Kind::typeMismatch},
        {"not JSON", "zones: none", Kind::dataCorrupted},
    };
    for (const ReadCase &c : cases) {
        // A file that ought to fail is caught after the call, one that ought to be read is caught
        // in the handler. The ASSERT there also prevents *c.failure from being read while unset.
        try {
            ZoneExportData::fromFileBytes(c.json);
            EXPECT_FALSE(c.failure) << c.name << " was read";
        } catch (const DecodingError &e) {
            ASSERT_TRUE(c.failure) << c.name << ": " << e.what();
            EXPECT_EQ(e.kind(), *c.failure) << c.name << ": " << e.what();
        }
    }
}

// A null leaves no trace in the data, so a file with nulls can be written again without them and
// still read as equal.
TEST(ZoneExport, NullOptionalsReadLikeAbsentOnes)
{
    const ZoneExportData withNulls = ZoneExportData::fromFileBytes(
        fileWith(R"({"id": "z", "name": "n", "status": "s", "type": "t", "paused": null, "account_id": null,
                     "dns_records": [{"name": "a", "type": "A", "content": "c", "ttl": 1, "proxied": null}]})"));
    const ZoneExportData absent = ZoneExportData::fromFileBytes(
        fileWith(R"({"id": "z", "name": "n", "status": "s", "type": "t",
                     "dns_records": [{"name": "a", "type": "A", "content": "c", "ttl": 1}]})"));
    EXPECT_EQ(withNulls, absent);
}

TEST(ZoneExport, FillingRulesFromTheApiRecords)
{
    DNSRecord record;
    record.id = "id";
    record.type = "CNAME";
    record.name = "w.example.com";
    record.content = "example.com";
    record.proxied = true;
    record.comment = QString("c");
    record.tags = QStringList{"t"};
    const ExportedDNSRecord exported = ExportedDNSRecord::from(record);
    // The API record sets no ttl, and 1 is expected in its place; its id and tags do not appear in
    // the exported value. The inner parentheses keep the commas of the braced list from splitting
    // the macro's arguments.
    EXPECT_EQ(exported, (ExportedDNSRecord{"w.example.com", "CNAME", "example.com", 1, true, std::nullopt, QString("c"), std::nullopt}));

    ZoneDetail bare;
    bare.id = "z";
    bare.name = "example.com";
    const ExportedZone fromBare = ExportedZone::from(bare, {exported});
    // Status and type are required when a file is read, so a zone that lacks them gets unknown and
    // full. A missing account has no such substitute: its members stay unset and their keys are
    // left out.
    EXPECT_EQ(fromBare.status, "unknown");
    EXPECT_EQ(fromBare.type, "full");
    EXPECT_FALSE(fromBare.accountId);
    EXPECT_FALSE(fromBare.accountName);
    EXPECT_FALSE(fromBare.toJson().contains("account_id"));

    ZoneDetail full = bare;
    full.status = "active";
    full.type = "partial";
    full.paused = true;
    // An account with an id but no name: the two are carried over separately, so one may be set
    // without the other.
    full.account = ZoneAccount{QString("acc"), std::nullopt};
    full.originalNameServers = QStringList{"old.ns"};
    const ExportedZone fromFull = ExportedZone::from(full, {});
    EXPECT_EQ(fromFull.status, "active");
    EXPECT_EQ(fromFull.type, "partial");
    EXPECT_EQ(fromFull.paused, true);
    EXPECT_EQ(fromFull.accountId, QString("acc"));
    EXPECT_FALSE(fromFull.accountName);
    EXPECT_EQ(fromFull.originalNameServers, QStringList{"old.ns"});
    EXPECT_FALSE(fromFull.nameServers);
}

TEST(ZoneExport, ImportBodyKeepsProxiedOnlyForProxiableTypesAndDropsEmptyComments)
{
    struct Case
    {
        ExportedDNSRecord record;
        QStringList keys;
    };
    // A and AAAA keep the flag, false included, while MX loses it even when true. The type is
    // matched with its case, so cname in small letters loses the flag too. The empty comment of
    // the MX row is dropped, its priority kept. Expected keys are in alphabetical order because
    // QJsonObject::keys() returns them sorted.
    const Case cases[] = {
        {{"a", "A", "1.2.3.4", 1, true, std::nullopt, std::nullopt, std::nullopt}, {"content", "name", "proxied", "ttl", "type"}},
        {{"a", "AAAA", "::1", 1, false, std::nullopt, std::nullopt, std::nullopt}, {"content", "name", "proxied", "ttl", "type"}},
        {{"a", "cname", "t", 1, true, std::nullopt, std::nullopt, std::nullopt}, {"content", "name", "ttl", "type"}},
        {{"a", "MX", "m", 300, true, 10, QString(), std::nullopt}, {"content", "name", "priority", "ttl", "type"}},
        {{"a", "TXT", "v", 1, std::nullopt, std::nullopt, QString("note"), std::nullopt}, {"comment", "content", "name", "ttl", "type"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.record.importBody().keys(), c.keys) << c.record.type.toStdString();
    // Index 3 is the MX row, so a row inserted above it would break this check.
    EXPECT_EQ(cases[3].record.importBody()["ttl"].toInteger(), 300);
}

TEST(ImportResult, CountsAddUpToTheZones)
{
    ImportResult result;
    EXPECT_EQ(result.successfulZones() + result.failedZones(), 0);
    // Two of the three zones carry an error text, yet only one counts as failed: a text alone does
    // not make a zone a failure.
    result.results = {ZoneImportResult{"a", QString("1"), true, false, 0, 2, 0, 0, QString("x\ny")},
                      ZoneImportResult{"b", std::nullopt, false, false, 0, 3, 0, 0, QString("HTTP 400: bad")},
                      ZoneImportResult{"c", QString("3"), true, false, 4, 0, 0, 0, std::nullopt}};
    EXPECT_EQ(result.successfulZones(), 2);
    EXPECT_EQ(result.failedZones(), 1);
}

} // namespace

// Covers both sources of the data object in an import body: one stored in the record is used as it
// is, and one that is absent is built from content for SRV and CAA where the content can be split.
TEST(ZoneExport, DataIsKeptWhenGivenAndBuiltFromTheContentOfOlderFiles)
{
    const QJsonObject srvData{{"priority", 10}, {"weight", 5}, {"port", 5060}, {"target", "sip.example.net"}};
    ExportedDNSRecord srv{"_sip._tcp.example.com", "SRV", "5 5060 sip.example.net", 1, std::nullopt, 10, std::nullopt,
                          srvData};
    const auto back = decodeJson<ExportedDNSRecord>(encodeJson(srv));
    EXPECT_EQ(back, srv);
    EXPECT_EQ(srv.importBody().value("data").toObject(), srvData);

    struct Case
    {
        const char *type;
        const char *content;
        std::optional<qint64> priority;
        // Unset means that the body must have no data key at all.
        std::optional<QJsonObject> data;
    };
    // Four SRV parts are priority, weight, port and target. With three parts the priority must
    // come from the record: "5 5060 sip.example.net" with 10 beside it gives the full object,
    // without it none. The port must be a number that fits 16 bits, so 70000 gives none. For CAA,
    // flags of 256 exceed a byte and a missing value gives none; surrounding quotes are removed,
    // and an unquoted value is taken as written. A and MX get no data.
    const Case cases[] = {
        {"SRV", "10 5 5060 sip.example.net", std::nullopt, srvData},
        {"SRV", "5 5060 sip.example.net", 10, srvData}, // the API's own form, priority beside it
        {"SRV", "5 5060 sip.example.net", std::nullopt, std::nullopt},
        {"SRV", "10 5 port sip.example.net", std::nullopt, std::nullopt},
        {"SRV", "10 5 70000 sip.example.net", std::nullopt, std::nullopt},
        {"CAA", "0 issue \"letsencrypt.org\"", std::nullopt,
         QJsonObject{{"flags", 0}, {"tag", "issue"}, {"value", "letsencrypt.org"}}},
        {"CAA", "0 iodef mailto:security@example.com", std::nullopt,
         QJsonObject{{"flags", 0}, {"tag", "iodef"}, {"value", "mailto:security@example.com"}}},
        {"CAA", "0 issue", std::nullopt, std::nullopt},
        {"CAA", "256 issue \"x\"", std::nullopt, std::nullopt},
        {"A", "192.0.2.1", std::nullopt, std::nullopt},
        {"MX", "10 mail.example.com", 10, std::nullopt},
    };
    for (const Case &c : cases) {
        // Adds the type and content to a failure message, since the checks below do not print the
        // row.
        SCOPED_TRACE(std::string(c.type) + " " + c.content);
        // The last member, data, is unset, which leaves importBody only the type, content and
        // priority to work from.
        const ExportedDNSRecord older{"n.example.com", c.type, c.content, 1, std::nullopt, c.priority, std::nullopt, std::nullopt};
        const QJsonObject body = older.importBody();
        // The content goes out unchanged whether or not data could be built, so a text that cannot
        // be split still reaches the body.
        EXPECT_EQ(body.value("content").toString(), c.content);
        if (c.data)
            EXPECT_EQ(body.value("data").toObject(), *c.data);
        else
            EXPECT_FALSE(body.contains("data"));
    }
}
