/*
 * Pins down how JSON text becomes typed values: which number spellings count as integers, how
 * absent and null members are treated, what a DecodingError reports and which date texts are read.
 * Small local records with a static decode function are handed to decodeJson as probes; the DNS
 * record response steps in where a nested path is needed. Failing input goes through decodeError,
 * which turns the thrown error into a value whose kind, path and type name can be compared. The
 * tests share no changing state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "models/DNSRecord.h"
#include "models/JsonDecoder.h"
#include "support/CaseName.h"

#include <limits>

namespace {

using Kind = DecodingError::Kind;

// A one-field record to probe the scalar rules.
struct IntBox
{
    qint64 n = 0;
    static IntBox decode(const JsonReader &r) { return {r.required<qint64>("n")}; }
};

// Both members are optional, so one record covers an absent key, an explicit null and a value of
// another type, for a number and for a text.
struct OptionalBox
{
    std::optional<qint64> n;
    std::optional<QString> s;
    static OptionalBox decode(const JsonReader &r) { return {r.optional<qint64>("n"), r.optional<QString>("s")}; }
};

// Runs the callable and returns the DecodingError it throws, so that a caller can compare several
// of its properties. If nothing is thrown, ADD_FAILURE marks the test as failed without leaving
// it, and a dataCorrupted error serves as filler. A caller that expects dataCorrupted then passes
// its own comparison, yet the test still fails. Exceptions of other types are not caught here.
DecodingError decodeError(const std::function<void()> &decode)
{
    try {
        decode();
    } catch (const DecodingError &e) {
        return e;
    }
    ADD_FAILURE() << "expected a DecodingError";
    return DecodingError(Kind::dataCorrupted, {}, {});
}

// One row of the table. The json text is pasted verbatim as the value of n, so a row for a text
// brings its own quotes. kind is compared only when value is empty.
struct IntegerCase
{
    const char *json;
    std::optional<qint64> value; // empty: must fail
    Kind kind = Kind::typeMismatch;
};

class IntegerRules : public ::testing::TestWithParam<IntegerCase>
{
};

TEST_P(IntegerRules, WholeNumbersThatFitExactlyAreAcceptedOthersFail)
{
    const IntegerCase c = GetParam();
    // The row 1e3 becomes {"n": 1e3}: the parser has to see the spelling itself, not a number that
    // C++ has already converted.
    const QByteArray bytes = QByteArray("{\"n\": ") + c.json + "}";
    if (c.value) {
        EXPECT_EQ(decodeJson<IntBox>(bytes).n, *c.value) << c.json;
    } else {
        const DecodingError e = decodeError([&] { decodeJson<IntBox>(bytes); });
        EXPECT_EQ(e.kind(), c.kind) << c.json << ": " << e.what();
        EXPECT_EQ(e.codingPath(), "n");
    }
}

// 9007199254740993 is 2^53 + 1, which a double cannot hold: written as an integer it must come
// back exactly, written with .0 it must fail although it is whole. 1.0 and 1e3 pass because a
// double holds them exactly. 1.2345678901234567e18 fails because doubles of that size are 256
// apart and 1234567890123456700 is no multiple of 256. The two 64-bit limits pass, their outer
// neighbours fail. The final lambda names the tests, and GoogleTest needs those names to be
// unique.
INSTANTIATE_TEST_SUITE_P(
    Table, IntegerRules,
    ::testing::Values(IntegerCase{"0", 0}, IntegerCase{"-17", -17}, IntegerCase{"1.0", 1}, IntegerCase{"1e3", 1000},
                      IntegerCase{"9007199254740993", 9007199254740993LL},
                      IntegerCase{"-9007199254740993", -9007199254740993LL},
                      IntegerCase{"9223372036854775807", std::numeric_limits<qint64>::max()},
                      IntegerCase{"-9223372036854775808", std::numeric_limits<qint64>::min()},
                      IntegerCase{"1.5", std::nullopt, Kind::typeMismatch},
                      IntegerCase{"-0.25", std::nullopt, Kind::typeMismatch},
                      IntegerCase{"\"5\"", std::nullopt, Kind::typeMismatch},
                      IntegerCase{"true", std::nullopt, Kind::typeMismatch},
                      IntegerCase{"[1]", std::nullopt, Kind::typeMismatch},
                      IntegerCase{"null", std::nullopt, Kind::valueNotFound},
                      // Beyond 64 bits, or written so that the parser had to round it.
                      IntegerCase{"9223372036854775808", std::nullopt, Kind::dataCorrupted},
                      IntegerCase{"-9223372036854775809", std::nullopt, Kind::dataCorrupted},
                      IntegerCase{"1e300", std::nullopt, Kind::dataCorrupted},
                      IntegerCase{"9007199254740993.0", std::nullopt, Kind::dataCorrupted},
                      IntegerCase{"9007199254740993.5", std::nullopt, Kind::dataCorrupted},
                      IntegerCase{"1.2345678901234567e18", std::nullopt, Kind::dataCorrupted}),
    [](const testing::TestParamInfo<IntegerCase> &i) { return "Json" + caseName::fromLiteral(i.param.json); });

TEST(JsonDecoder, ExactLargeIntegerIsKeptWhenTheSameValueAppearsRoundedElsewhereInAString)
{
    // Numbers inside strings are not numbers: the exactness scan must skip them.
    const QByteArray bytes = R"({"s": "9007199254740993.0 \" 1e300", "n": 9007199254740993})";
    // The escaped quote inside s matters: a scan that took it for the end of the string would meet
    // 1e300 as if it were a number.
    EXPECT_EQ(decodeJson<IntBox>(bytes).n, 9007199254740993LL);
}

// 2147483647 is the largest 32-bit value. One more is still a whole number, so the error is
// dataCorrupted, as for integers beyond 64 bits, and not typeMismatch.
TEST(JsonDecoder, Int32FieldsAreRangeChecked)
{
    struct Box
    {
        int n = 0;
        static Box decode(const JsonReader &r) { return {r.required<int>("n")}; }
    };
    EXPECT_EQ(decodeJson<Box>("{\"n\": 2147483647}").n, 2147483647);
    EXPECT_EQ(decodeError([] { decodeJson<Box>("{\"n\": 2147483648}"); }).kind(), Kind::dataCorrupted);
}

TEST(JsonDecoder, OptionalFieldsMayBeMissingOrNullButNotOfAnotherType)
{
    const OptionalBox missing = decodeJson<OptionalBox>("{}");
    EXPECT_FALSE(missing.n);
    EXPECT_FALSE(missing.s);
    // The unknown member with its nested array and object must not disturb the decode.
    const OptionalBox nulls = decodeJson<OptionalBox>(R"({"n": null, "s": null, "other": [1, {"x": 2}]})");
    EXPECT_FALSE(nulls.n);
    EXPECT_FALSE(nulls.s);
    const OptionalBox present = decodeJson<OptionalBox>(R"({"n": 4, "s": ""})");
    EXPECT_EQ(present.n, 4);
    // An empty text is a present value. The comparison would fail on an unset optional, so it also
    // proves that s was filled.
    EXPECT_EQ(present.s, QString(""));

    const DecodingError e = decodeError([] { decodeJson<OptionalBox>(R"({"s": 12})"); });
    EXPECT_EQ(e.kind(), Kind::typeMismatch);
    EXPECT_EQ(e.typeName(), "String");
    EXPECT_EQ(e.codingPath(), "s");
}

// These inputs are refused as a whole, before a field is reached, which is why the path is empty.
// A bare string is complete JSON but counts as dataCorrupted here, whereas a top-level array gives
// typeMismatch in the next test.
TEST(JsonDecoder, NonJsonBytesAreDataCorrupted)
{
    for (const QByteArray &bytes : {QByteArray(), QByteArray("<html><body>502</body></html>"), QByteArray("{"),
                                   QByteArray("[1,]"), QByteArray("\"just a string\""), QByteArray("{\"a\":1} x"),
                                   QByteArray("\xff\xfe{}")}) {
        const DecodingError e = decodeError([&] { decodeJson<IntBox>(bytes); });
        EXPECT_EQ(e.kind(), Kind::dataCorrupted) << bytes.constData();
        EXPECT_TRUE(e.codingPath().isEmpty());
    }
}

TEST(JsonDecoder, TopLevelOfTheWrongShapeIsATypeMismatch)
{
    const DecodingError e = decodeError([] { decodeJson<IntBox>("[1, 2]"); });
    EXPECT_EQ(e.kind(), Kind::typeMismatch);
}

TEST(JsonDecoder, ErrorsCarryThePathKeyTypeAndAReadableText)
{
    const QByteArray missing = R"({"success": true, "result": [
        {"id": "a", "type": "A", "name": "x", "content": "1.1.1.1"},
        {"id": "b", "type": "A", "name": "y"}]})";
    const DecodingError e1 = decodeError([&] { decodeJson<DNSRecordsResponse>(missing); });
    EXPECT_EQ(e1.kind(), Kind::keyNotFound);
    EXPECT_EQ(e1.key(), "content");
    // For a missing key the path stops at the object that lacks it, here the second element
    // counted from zero, and key() names the key. For a value that is present but wrong, as below,
    // the path includes the field itself.
    EXPECT_EQ(e1.codingPath(), "result[1]");
    EXPECT_STREQ(e1.what(), "The data could not be read. No value for the required key \"content\" at result[1].");

    // The TTL sent as text is unreadable for its field alone and read first; the flag sent as text fails.
    const QByteArray wrongType = R"({"success": true, "result": [
        {"id": "a", "type": "A", "name": "x", "content": "1.1.1.1", "ttl": "auto", "proxied": "yes"}]})";
    const DecodingError e2 = decodeError([&] { decodeJson<DNSRecordsResponse>(wrongType); });
    EXPECT_EQ(e2.kind(), Kind::typeMismatch);
    EXPECT_EQ(e2.typeName(), "Bool");
    EXPECT_EQ(e2.codingPath(), "result[0].proxied");
    EXPECT_EQ(e2.context(), "Expected Bool but found a string at result[0].proxied.");

    const QByteArray nullTag = R"({"success": true, "result": [
        {"id": "a", "type": "A", "name": "x", "content": "c", "tags": ["ok", null]}]})";
    const DecodingError e3 = decodeError([&] { decodeJson<DNSRecordsResponse>(nullTag); });
    EXPECT_EQ(e3.kind(), Kind::valueNotFound);
    EXPECT_EQ(e3.typeName(), "String");
    // The null is the second tag of the first record, so the path carries an index at both levels.
    EXPECT_EQ(e3.codingPath(), "result[0].tags[1]");
}

TEST(JsonDecoder, DuplicateKeysTakeTheLastValue)
{
    EXPECT_EQ(decodeJson<IntBox>(R"({"n": 1, "n": 2})").n, 2);
}

// decodeJsonValue starts from a parsed value and needs no text. A default QJsonValue is null,
// hence valueNotFound and not typeMismatch.
TEST(JsonDecoder, DecodesAnAlreadyParsedValue)
{
    EXPECT_EQ(decodeJsonValue<IntBox>(QJsonObject{{"n", 5}}).n, 5);
    EXPECT_EQ(decodeError([] { decodeJsonValue<IntBox>(QJsonValue()); }).kind(), Kind::valueNotFound);
}

struct DateCase
{
    const char *text;
    const char *utc; // nullptr: must not read
};

// Accepted texts are compared after format has brought them to UTC: 10:30 at +02:30 becomes
// 08:00Z, and 00:30 on 1 January at +01:00 becomes 23:30Z of the year before. Offsets are accepted
// up to 14:00 either way, so +14:01 and -15:00 fail.
TEST(JsonDecoder, DatesAreStrictIso8601InternetDateTimes)
{
    const DateCase cases[] = {
        {"2025-01-31T08:00:00Z", "2025-01-31T08:00:00Z"},
        {"2025-01-31T10:30:00+02:30", "2025-01-31T08:00:00Z"},
        {"2024-12-31T23:00:00-01:00", "2025-01-01T00:00:00Z"},
        {"2025-01-01T00:30:00+01:00", "2024-12-31T23:30:00Z"},
        {"2025-03-01T05:45:00+05:45", "2025-03-01T00:00:00Z"},
        {"2025-01-31T08:00:00+14:00", "2025-01-30T18:00:00Z"},
        {"2025-01-31T20:00:00-14:00", "2025-02-01T10:00:00Z"},
        {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
        {"2025-02-29T00:00:00Z", nullptr},
        {"2023-02-29T00:00:00Z", nullptr},
        {"2025-04-31T00:00:00Z", nullptr},
        {"2025-01-31T08:00:00.123Z", nullptr},
        {"2025-01-31T08:00:00.5+01:00", nullptr},
        {"2025-01-31T08:00:00", nullptr},
        {"2025-01-31T08:00:00z", nullptr},
        {"2025-01-31T08:00:00+0100", nullptr},
        {"2025-01-31T08:00:00+24:00", nullptr},
        {"2025-01-31T08:00:00+14:01", nullptr}, // beyond any time zone
        {"2025-01-31T08:00:00-15:00", nullptr},
        {"2025-01-31T08:00:00+01:60", nullptr},
        {"2025-01-31T08:00:00Z ", nullptr},
        {" 2025-01-31T08:00:00Z", nullptr},
        {"2025-01-31T08:00:00Z\n", nullptr},
        {"2025-0a-31T08:00:00Z", nullptr},
        {"2025-01-31T08:0x:00Z", nullptr},
        {"2025-01-31T08:00:00+0a:00", nullptr},
        {"2025-01-٣١T08:00:00Z", nullptr}, // Arabic-Indic digits
        {"+025-01-31T08:00:00Z", nullptr},
        {"2025-01-31 08:00:00Z", nullptr},
        {"2025-01-31", nullptr},
        {"2025-13-01T00:00:00Z", nullptr},
        {"2025-01-01T24:00:00Z", nullptr},
        {"2025-01-01T00:00:60Z", nullptr},
        {"", nullptr},
    };
    for (const DateCase &c : cases) {
        // The row with Arabic-Indic digits needs the UTF-8 conversion to arrive intact.
        // QChar::isDigit is true for such characters, so a parser relying on it would let them
        // through.
        const QDateTime d = JsonCoder<QDateTime>::parse(QString::fromUtf8(c.text));
        if (c.utc) {
            ASSERT_TRUE(d.isValid()) << c.text;
            EXPECT_EQ(JsonCoder<QDateTime>::format(d), c.utc) << c.text;
        } else {
            EXPECT_FALSE(d.isValid()) << c.text;
        }
    }
}

TEST(JsonDecoder, EncodesScalarsAndRecords)
{
    EXPECT_EQ(encodeJson(QString("a\"b")), "\"a\\\"b\"");
    // A detour through double would write 9007199254740992 instead.
    EXPECT_EQ(encodeJson(qint64(9007199254740993LL)), "9007199254740993");
    EXPECT_EQ(encodeJson(QStringList{"x", "y"}), "[\"x\",\"y\"]");
}

} // namespace
