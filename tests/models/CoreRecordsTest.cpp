/*
 * Pins down how the JSON answers for users, accounts, zones and DNS records become C++ values, and
 * which malformed answers are rejected with which kind of DecodingError. Bodies are built as text,
 * passed through decodeJson and compared field by field; a table of envelopes covers the
 * borderline cases. The later tests check what the decoded values promise in use: a zone survives
 * a round trip through its JSON, and equality and hashing agree and tell an absent text from an
 * empty one.
 */
#include <gtest/gtest.h>

#include "models/Account.h"
#include "models/DNSRecord.h"
#include "models/User.h"
#include "models/Zone.h"
#include "networking/APIError.h"
#include "support/CaseName.h"

#include <QRegularExpression>
#include <QSet>

namespace {

using Kind = DecodingError::Kind;

// Holds the fields the first test reads, plus "meta" and "settings", which the decoder has to pass
// over. The six-digit fraction in created_on would be lost if dates were parsed and written again.
// The equality test starts from this record too, because each field has a value there.
const char *kFullRecord = R"({"id": "rec1", "type": "A", "name": "www.example.com", "content": "192.0.2.1",
    "ttl": 1, "priority": 10, "proxied": true, "proxiable": true, "locked": false,
    "zone_id": "z1", "zone_name": "example.com", "created_on": "2024-01-01T00:00:00.123456Z",
    "modified_on": "2024-01-02T00:00:00Z", "comment": "web", "tags": ["a:1", "b"],
    "meta": {"auto_added": false}, "settings": {}})";

// Wraps records in a successful envelope. Several records must already be separated by commas. The
// extra text lands behind the result array, so it has to begin with a comma and bring a whole
// member, as in ', "result_info": null'.
QByteArray listOf(const QByteArray &records, const QByteArray &extra = {})
{
    return "{\"success\": true, \"errors\": [], \"messages\": [], \"result\": [" + records + "]" + extra + "}";
}

TEST(CoreRecords, DNSRecordDecodesEveryFieldAndIgnoresUnknownKeys)
{
    const auto r = decodeJson<DNSRecordsResponse>(listOf(kFullRecord));
    // ASSERT and not EXPECT, since the next line takes the first element and an empty list must
    // end the test here.
    ASSERT_EQ(r.result.size(), 1);
    const DNSRecord &d = r.result[0];
    EXPECT_EQ(d.id, "rec1");
    EXPECT_EQ(d.type, "A");
    EXPECT_EQ(d.name, "www.example.com");
    EXPECT_EQ(d.content, "192.0.2.1");
    EXPECT_EQ(d.ttl, 1);
    EXPECT_EQ(d.priority, 10);
    EXPECT_EQ(d.proxied, true);
    EXPECT_EQ(d.proxiable, true);
    EXPECT_EQ(d.locked, false);
    EXPECT_EQ(d.zoneId, QString("z1"));
    EXPECT_EQ(d.zoneName, QString("example.com"));
    EXPECT_EQ(d.createdOn, QString("2024-01-01T00:00:00.123456Z")); // dates stay texts, exactly as sent
    EXPECT_EQ(d.modifiedOn, QString("2024-01-02T00:00:00Z"));
    EXPECT_EQ(d.comment, QString("web"));
    EXPECT_EQ(d.tags, QStringList({"a:1", "b"}));
    EXPECT_FALSE(r.resultInfo);
}

TEST(CoreRecords, DNSRecordOptionalFieldsMayBeAbsentOrNull)
{
    const char *keys[] = {"ttl", "priority", "proxied", "proxiable", "locked", "zone_id", "zone_name",
                          "created_on", "modified_on", "comment", "tags"};
    // Left without its closing brace on purpose: the loop appends a null member for each key and
    // the brace follows after it.
    QByteArray withNulls = R"({"id": "r", "type": "TXT", "name": "n", "content": "c")";
    for (const char *k : keys)
        withNulls += QByteArray(", \"") + k + "\": null";
    withNulls += "}";
    // The first body omits the optional fields and the second sends each as null; both have to
    // decode to the same unset values.
    for (const QByteArray &record : {QByteArray(R"({"id": "r", "type": "TXT", "name": "n", "content": "c"})"), withNulls}) {
        const auto r = decodeJson<DNSRecordsResponse>(listOf(record));
        const DNSRecord &d = r.result.at(0);
        // For the texts and the tags this asks whether a value is there at all, so an empty string
        // or an empty list in their place would fail the test.
        EXPECT_FALSE(d.ttl || d.priority || d.proxied || d.proxiable || d.locked || d.zoneId || d.zoneName
                     || d.createdOn || d.modifiedOn || d.comment || d.tags);
    }
}

// One row of the table: a body and what decoding it must lead to. Rows that fail name the exact
// kind, so a body rejected for the wrong reason does not pass.
struct EnvelopeCase
{
    const char *name;
    QByteArray json;
    std::optional<Kind> failure; // empty: decodes
};

class DNSRecordsEnvelope : public ::testing::TestWithParam<EnvelopeCase>
{
};

// Runs once per row and takes one of two paths: a row without a failure kind must decode, and one
// with a kind must throw a DecodingError of just that kind.
TEST_P(DNSRecordsEnvelope, FollowsTheStrictRules)
{
    const EnvelopeCase &c = GetParam();
    if (!c.failure) {
        EXPECT_NO_THROW(decodeJson<DNSRecordsResponse>(c.json)) << c.name;
        return;
    }
    try {
        decodeJson<DNSRecordsResponse>(c.json);
        // Reached only if nothing was thrown. Without it, a decoder that grew too lenient would
        // leave the rows that expect a failure passing silently.
        ADD_FAILURE() << c.name << " decoded";
    } catch (const DecodingError &e) {
        EXPECT_EQ(e.kind(), *c.failure) << c.name << ": " << e.what();
    }
}

// The least that is shown to decode as a record: id, type, name and content, with the optional
// fields left out.
const QByteArray kMinimal = R"({"id": "r", "type": "A", "name": "n", "content": "c"})";

INSTANTIATE_TEST_SUITE_P(
    Table, DNSRecordsEnvelope,
    ::testing::Values(
        EnvelopeCase{"empty list", listOf(""), std::nullopt},
        EnvelopeCase{"paging without total_pages",
                     listOf(kMinimal, R"(, "result_info": {"page": 1, "per_page": 100, "count": 1, "total_count": 1})"),
                     std::nullopt},
        EnvelopeCase{"paging null", listOf(kMinimal, R"(, "result_info": null)"), std::nullopt},
        // A paging count missing or out of its range reads as none, and a number sent as text is unreadable
        // for its field alone: the listing reads either way.
        EnvelopeCase{"paging without total_count",
                     listOf(kMinimal, R"(, "result_info": {"page": 1, "per_page": 100, "count": 1})"),
                     std::nullopt},
        EnvelopeCase{"ttl as text leaves the list readable",
                     listOf(kMinimal + R"(, {"id": "r2", "type": "A", "name": "n", "content": "c", "ttl": "auto"})"),
                     std::nullopt},
        EnvelopeCase{"messages holding objects",
                     R"({"success": true, "result": [], "messages": [{"code": 1, "message": "m"}]})",
                     std::nullopt},
        EnvelopeCase{"messages mixing texts and objects",
                     R"({"success": true, "result": [], "messages": ["a", {"code": 1, "message": "m"}]})",
                     std::nullopt},
        EnvelopeCase{"message object without its text",
                     R"({"success": true, "result": [], "messages": [{"code": 1}]})", Kind::keyNotFound},
        EnvelopeCase{"message object with a numeric text",
                     R"({"success": true, "result": [], "messages": [{"code": 1, "message": 2}]})", Kind::typeMismatch},
        EnvelopeCase{"message a number", R"({"success": true, "result": [], "messages": [1]})", Kind::typeMismatch},
        EnvelopeCase{"messages an object", R"({"success": true, "result": [], "messages": {"message": "m"}})",
                     Kind::typeMismatch},
        EnvelopeCase{"error with numeric message",
                     R"({"success": false, "result": [], "errors": [{"code": 1, "message": 7}]})",
                     Kind::typeMismatch},
        EnvelopeCase{"error without code", R"({"success": false, "result": [], "errors": [{"message": "m"}]})",
                     Kind::keyNotFound},
        EnvelopeCase{"usual error envelope: result null",
                     R"({"success": false, "errors": [{"code": 9109, "message": "Invalid access token"}], "messages": [], "result": null})",
                     Kind::valueNotFound},
        EnvelopeCase{"result missing", R"({"success": true})", Kind::keyNotFound},
        EnvelopeCase{"success missing", R"({"result": []})", Kind::keyNotFound},
        EnvelopeCase{"success as text", R"({"success": "true", "result": []})", Kind::typeMismatch},
        EnvelopeCase{"result an object", R"({"success": true, "result": {}})", Kind::typeMismatch},
        EnvelopeCase{"record not an object", listOf("\"x\""), Kind::typeMismatch},
        EnvelopeCase{"proxied as text", listOf(R"({"id": "r", "type": "A", "name": "n", "content": "c", "proxied": "true"})"),
                     Kind::typeMismatch},
        EnvelopeCase{"priority fractional",
                     listOf(R"({"id": "r", "type": "MX", "name": "n", "content": "c", "priority": 10.5})"),
                     std::nullopt},
        EnvelopeCase{"array body", "[]", Kind::typeMismatch},
        EnvelopeCase{"html body", "<html>Bad gateway</html>", Kind::dataCorrupted}),
    NameFromWords());

TEST(CoreRecords, EnvelopeMessagesReadAsTexts)
{
    // A message may be an object or a plain text, even within one list. Both end up as texts in
    // the order sent, and the code 10000 is dropped.
    const auto envelope = decodeJson<DNSRecordResponse>(
        R"({"success": true, "errors": [], "messages": [{"code": 10000, "message": "Record created"}, "plain"],)"
        R"( "result": {"id": "r", "type": "A", "name": "n", "content": "c"}})");
    EXPECT_TRUE(envelope.success);
    EXPECT_EQ(envelope.messages, (QStringList{"Record created", "plain"}));
    // The error reader has to flatten messages the same way, although this body has no result at
    // all.
    const auto failure = CloudflareErrorResponse::read(
        R"({"success": false, "errors": [{"code": 9, "message": "bad"}], "messages": [{"code": 1, "message": "m"}]})");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->messages, (QStringList{"m"}));
}

TEST(CoreRecords, ErrorEnvelopeDecodesOnlyWhereResultIsOptional)
{
    // The usual shape of a refusal: success false, an error with its code, and result sent as
    // null.
    const QByteArray errorEnvelope =
        R"({"success": false, "errors": [{"code": 9109, "message": "Invalid access token"}], "messages": [], "result": null})";
    // These four types need a result, so the null makes decoding throw before a caller can look at
    // the errors. To learn the reason, the body has to be read by other means, such as
    // CloudflareErrorResponse::read.
    EXPECT_THROW(decodeJson<AccountsResponse>(errorEnvelope), DecodingError);
    EXPECT_THROW(decodeJson<ZonesResponse>(errorEnvelope), DecodingError);
    EXPECT_THROW(decodeJson<DNSRecordResponse>(errorEnvelope), DecodingError);
    EXPECT_THROW(decodeJson<DNSDeleteResponse>(errorEnvelope), DecodingError);
    // UserResponse may lack its result, so the same body decodes and the code 9109 with its
    // message can be read from it directly.
    const auto user = decodeJson<UserResponse>(errorEnvelope);
    EXPECT_FALSE(user.success);
    EXPECT_FALSE(user.result);
    ASSERT_TRUE(user.errors);
    EXPECT_EQ(user.errors->at(0).code, 9109);
    EXPECT_EQ(user.errors->at(0).message, "Invalid access token");
}

TEST(CoreRecords, UserAccountAndZoneEnvelopes)
{
    // The username is absent and the first name null; both read as unset. The unset result checked
    // above is a different matter from an incomplete one.
    const auto user = decodeJson<UserResponse>(
        R"({"success": true, "result": {"id": "u1", "email": "a@b.c", "first_name": null, "last_name": "L"}})");
    ASSERT_TRUE(user.result);
    EXPECT_EQ(user.result->email, "a@b.c");
    EXPECT_FALSE(user.result->username);
    EXPECT_FALSE(user.result->firstName);
    EXPECT_EQ(user.result->lastName, QString("L"));
    // An optional result may be missing as a whole, but once sent it must be complete: a user
    // without an email is an error.
    EXPECT_THROW(decodeJson<UserResponse>(R"({"success": true, "result": {"id": "u1"}})"), DecodingError);

    const auto accounts = decodeJson<AccountsResponse>(
        R"({"success": true, "result": [{"id": "a1", "name": "Main", "type": "standard", "settings": {}}]})");
    ASSERT_EQ(accounts.result.size(), 1);
    // Comparing the whole value shows that "settings" was ignored and that the fourth member, for
    // which the body sends nothing, stays unset.
    EXPECT_EQ(accounts.result[0], (Account{"a1", "Main", "standard", std::nullopt}));

    // The figures fit together: 51 zones at 50 per page make 2 pages, and the second holds the one
    // that is left.
    const auto zones = decodeJson<ZonesResponse>(R"({"success": true, "result": [{"id": "z", "name": "example.com",
        "status": "active", "paused": false}], "result_info": {"page": 2, "per_page": 50, "count": 1,
        "total_count": 51, "total_pages": 2}})");
    ASSERT_TRUE(zones.resultInfo);
    EXPECT_EQ(zones.resultInfo->page, 2);
    EXPECT_EQ(zones.resultInfo->perPage, 50);
    EXPECT_EQ(zones.resultInfo->totalCount, 51);
    EXPECT_EQ(zones.resultInfo->totalPages, 2);
    EXPECT_EQ(zones.result[0], (Zone{"z", "example.com", "active"}));

    const auto deleted = decodeJson<DNSDeleteResponse>(R"({"success": true, "result": {"id": "rec9"}})");
    EXPECT_EQ(deleted.result.id, "rec9");
}

TEST(CoreRecords, ZoneRoundTripsThroughItsJson)
{
    // The "ä" in the name makes the trip cover text outside ASCII, which has to survive the
    // encoding to bytes and back.
    const Zone zone{"023e105f4ecef8ad9ca31a8372d0c353", "exämple.com", "pending"};
    const QJsonObject json = zone.toJson();
    // QJsonObject returns its keys sorted, so this fixes which keys are written and says nothing
    // about their order. An extra key would fail here.
    EXPECT_EQ(json.keys(), QStringList({"id", "name", "status"}));
    EXPECT_EQ(decodeJson<Zone>(encodeJson(zone)), zone);
    // The same trip for a list, this time through a QJsonValue without going through bytes.
    EXPECT_EQ(decodeJsonValue<QList<Zone>>(toJsonValue(QList<Zone>{zone, zone})), (QList<Zone>{zone, zone}));
}

TEST(CoreRecords, EqualityAndHashCoverEveryField)
{
    // The envelope is put together by hand because listOf wraps its records in an array, while
    // this response type takes a single object.
    const DNSRecord a = decodeJson<DNSRecordResponse>(QByteArray("{\"success\": true, \"result\": ") + kFullRecord + "}").result;
    DNSRecord b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.comment = "other";
    EXPECT_NE(a, b);
    // A QSet first compares hashes and then uses ==, so two entries remain only if the changed
    // comment really makes the records different.
    EXPECT_EQ(QSet<DNSRecord>({a, b}).size(), 2);

    // Absent and empty are different values; list order matters.
    DNSRecord c = a;
    c.comment = std::nullopt;
    DNSRecord d = a;
    // QString() is a null string but still a value, so the comment counts as present here, unlike
    // the nullopt above.
    d.comment = QString();
    EXPECT_NE(c, d);
    // Unequal values may share a hash in general; this asks for more, namely that the hash itself
    // tells absence from emptiness.
    EXPECT_NE(qHash(c), qHash(d));
    DNSRecord e = a;
    // The same two tags in reverse order. Only their position differs from the original record.
    e.tags = QStringList({"b", "a:1"});
    EXPECT_NE(a, e);

    // The opposite case: equal zones must have equal hashes, or the set would keep both copies.
    EXPECT_EQ(QSet<Zone>({Zone{"1", "a", "active"}, Zone{"1", "a", "active"}}).size(), 1);
    // The users differ only in the third member, unset in one and an empty text in the other.
    EXPECT_NE(qHash(User{"u", "e", std::nullopt, {}, {}}), qHash(User{"u", "e", QString(), {}, {}}));
}

} // namespace
