/*
 * Checks how R2 records and response envelopes are decoded from JSON, and which texts are made
 * from their values for display. No server is involved: a test passes a literal to decodeJson or
 * an R2Display function and compares the result. Records are also written with toJson and decoded
 * again, which ties both directions together. Where bad input is concerned, the tests separate
 * values that are merely left unset from those that fail the whole decode.
 */
#include <gtest/gtest.h>

#include "models/DecodingError.h"
#include "models/R2Bucket.h"
#include "viewmodels/DisplayFormat.h"
#include "viewmodels/R2Display.h"

#include <QJsonDocument>
#include <QTimeZone>

namespace {

TEST(R2Records, decodeTheListedKeysAndWriteThemBack)
{
    // The unknown key "extra" is ignored, so a field added to the answer does not break decoding.
    const auto bucket = decodeJson<R2Bucket>(
        R"({"name":"photos","creation_date":"2024-08-01T10:00:00.123Z","location":"weur","storage_class":"Standard","extra":1})");
    EXPECT_EQ(bucket.name, QStringLiteral("photos"));
    EXPECT_EQ(bucket.creationDate, QStringLiteral("2024-08-01T10:00:00.123Z"));
    EXPECT_EQ(bucket.location, QStringLiteral("weur"));
    EXPECT_EQ(bucket.storageClass, QStringLiteral("Standard"));
    // Compares records rather than JSON text, so key order and spacing play no part, and a field
    // lost while writing shows as a difference.
    EXPECT_EQ(decodeJson<R2Bucket>(QJsonDocument(bucket.toJson()).toJson()), bucket);

    // A null location is treated like an absent one. Writing back leaves unset fields out
    // altogether, so "name" is the sole key.
    const auto bare = decodeJson<R2Bucket>(R"({"name":"b","location":null})");
    EXPECT_FALSE(bare.location);
    EXPECT_EQ(bare.toJson().keys(), QStringList{"name"});

    // The size of 5,000,000,000 is above the 32-bit maximum of 4,294,967,295, so it would be cut
    // if it passed through a 32-bit integer.
    const auto object = decodeJson<R2Object>(
        R"({"key":"a/b.txt","size":5000000000,"etag":"e1","last_modified":"2024-08-01T10:00:00.123456Z","storage_class":"Standard"})");
    EXPECT_EQ(object.key, QStringLiteral("a/b.txt"));
    EXPECT_EQ(object.size, 5000000000LL);
    EXPECT_EQ(object.etag, QStringLiteral("e1"));
    EXPECT_EQ(decodeJson<R2Object>(QJsonDocument(object.toJson()).toJson()), object);

    // A size that is no count of bytes is unreadable for that object alone.
    for (const char *size : {"\"1\"", "-1", "2.5", "1e308"}) {
        // The raw text is spliced in as the value, for example {"key":"a","size":-1}. The four
        // values are a string, a negative number, a fraction and a number far beyond 64 bits; the
        // key must survive each of them.
        const auto odd = decodeJson<R2Object>(QByteArray(R"({"key":"a","size":)") + size + "}");
        EXPECT_EQ(odd.key, QStringLiteral("a")) << size;
        EXPECT_EQ(odd.size, std::nullopt) << size;
    }
}

// A JSON text that must not decode, and the label that names its test.
struct BadCase
{
    const char *label;
    QByteArray json;
};

class R2BadRecords : public ::testing::TestWithParam<BadCase>
{
};

// The error has to reach the caller as DecodingError; a partly filled response would hide that
// something was lost.
TEST_P(R2BadRecords, failTheWholeDecode)
{
    EXPECT_THROW(decodeJson<R2ObjectsResponse>(GetParam().json), DecodingError);
}

// Unlike a bad size, these are not tolerated: an object without its key, a paging flag of the
// wrong type, and an envelope that does not say whether it succeeded.
INSTANTIATE_TEST_SUITE_P(
    Cases, R2BadRecords,
    ::testing::Values(BadCase{"objectWithoutKey", R"({"success":true,"result":[{"size":1}]})"},
                      BadCase{"truncatedNotABool", R"({"success":true,"result_info":{"is_truncated":"yes"}})"},
                      BadCase{"noSuccess", R"({"result":[]})"}),
    [](const auto &info) { return std::string(info.param.label); });

// The two envelopes differ in shape: buckets sit in an object inside result, while objects are
// listed directly in result.
TEST(R2Records, envelopesReadResultAndPaging)
{
    const auto buckets = decodeJson<R2BucketsResponse>(
        R"({"success":true,"errors":[],"messages":[],"result":{"buckets":[{"name":"a"}]},"result_info":{"cursor":"c1","per_page":1000}})");
    // Fatal, because the next line goes through both optionals.
    ASSERT_TRUE(buckets.result && buckets.result->buckets);
    EXPECT_EQ(buckets.result->buckets->size(), 1);
    EXPECT_EQ(buckets.resultInfo->cursor, QStringLiteral("c1"));
    // An envelope reporting failure with a null result is still valid JSON for this type. It
    // decodes without an exception, and judging the failure is left to whoever reads success and
    // errors.
    const auto objects = decodeJson<R2ObjectsResponse>(
        R"({"success":false,"errors":[{"code":10006,"message":"no bucket"}],"result":null})");
    EXPECT_FALSE(objects.success);
    EXPECT_FALSE(objects.result);
    EXPECT_EQ(objects.errors->first().message, QStringLiteral("no bucket"));
}

// Both sides are functions, so they run inside the test and not while the table of cases is being
// built.
struct TextCase
{
    const char *label;
    std::function<QString()> text;
    std::function<QString()> expected;
};

class R2Texts : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(R2Texts, readAsShown)
{
    EXPECT_EQ(GetParam().text(), GetParam().expected());
}

// Builds the expected instant in UTC, with months counted from 1 and the fraction given in
// milliseconds.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// A six-digit fraction is cut to milliseconds, .123456 to 123. An offset is applied, so
// 12:20:30.5+02:00 equals 10:20:30.500 UTC. Dates that do not parse, including one without a
// fraction, are shown as they came. Proposed file names write control and direction-changing
// characters as <U+XXXX>, so the real ending stays visible. They lose a leading dot, and become
// "download" when nothing usable is left, as for "a/../".
INSTANTIATE_TEST_SUITE_P(
    Cases, R2Texts,
    ::testing::Values(
        TextCase{"sizeAbsent", [] { return R2Display::sizeText(std::nullopt); }, [] { return QStringLiteral("N/A"); }},
        TextCase{"sizeKitFormat", [] { return R2Display::sizeText(1536 * 1024); },
                 [] { return DisplayFormat::byteCount(1536 * 1024); }},
        TextCase{"dateAbsent", [] { return R2Display::dateText(std::nullopt); }, [] { return QStringLiteral("N/A"); }},
        TextCase{"dateSixDigitFraction", [] { return R2Display::dateText(QStringLiteral("2024-08-01T10:20:30.123456Z")); },
                 [] { return DisplayFormat::mediumDateTime(utc(2024, 8, 1, 10, 20, 30, 123)); }},
        TextCase{"dateMillisecondsWithOffset",
                 [] { return R2Display::dateText(QStringLiteral("2024-08-01T12:20:30.5+02:00")); },
                 [] { return DisplayFormat::mediumDateTime(utc(2024, 8, 1, 10, 20, 30, 500)); }},
        TextCase{"dateWithoutFractionShownRaw", [] { return R2Display::dateText(QStringLiteral("2024-08-01T10:20:30Z")); },
                 [] { return QStringLiteral("2024-08-01T10:20:30Z"); }},
        TextCase{"dateUnreadableShownRaw", [] { return R2Display::dateText(QStringLiteral("yesterday")); },
                 [] { return QStringLiteral("yesterday"); }},
        TextCase{"locationAbsent", [] { return R2Display::locationLabel(std::nullopt); }, [] { return QStringLiteral("AUTO"); }},
        TextCase{"locationUpperCased", [] { return R2Display::locationLabel(QStringLiteral("weur")); },
                 [] { return QStringLiteral("WEUR"); }},
        TextCase{"lastComponent", [] { return R2Display::lastPathComponent(QStringLiteral("a/b/c.txt")); },
                 [] { return QStringLiteral("c.txt"); }},
        TextCase{"lastComponentTrailingSlash", [] { return R2Display::lastPathComponent(QStringLiteral("a/folder/")); },
                 [] { return QStringLiteral("folder"); }},
        TextCase{"lastComponentPlainKey", [] { return R2Display::lastPathComponent(QStringLiteral("plain")); },
                 [] { return QStringLiteral("plain"); }},
        TextCase{"proposedPlain", [] { return R2Display::proposedFileName(QStringLiteral("a/b/c.txt")); },
                 [] { return QStringLiteral("c.txt"); }},
        TextCase{"proposedOverrideWrittenOut",
                 [] { return R2Display::proposedFileName(QString::fromUtf8("in/obj-rlo-\u202Egpj.exe")); },
                 [] { return QStringLiteral("obj-rlo-<U+202E>gpj.exe"); }},
        TextCase{"proposedControlWrittenOut", [] { return R2Display::proposedFileName(QString::fromUtf8("a\tb\nc")); },
                 [] { return QStringLiteral("a<U+0009>b<U+000A>c"); }},
        TextCase{"proposedNothingUsable", [] { return R2Display::proposedFileName(QStringLiteral("a/../")); },
                 [] { return QStringLiteral("download"); }},
        TextCase{"proposedDotOnly", [] { return R2Display::proposedFileName(QStringLiteral("/")); },
                 [] { return QStringLiteral("download"); }},
        TextCase{"proposedNeverHidden", [] { return R2Display::proposedFileName(QStringLiteral("docs/.bashrc")); },
                 [] { return QStringLiteral("bashrc"); }}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
