/*
 * Checks how KV keys, namespaces and listing envelopes are decoded from JSON, and what is kept so
 * that they can be written back unchanged. A table covers the expiration and metadata of a single
 * key, and the tests after it cover metadata text, equality, paging details and the namespace
 * round trip. The tests share no state: each one decodes its own literal or builds its own values.
 * Optional details that are malformed are tolerated, while a key without a name fails the whole
 * listing.
 */
#include <gtest/gtest.h>

#include "models/KVNamespace.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// One listed key and what decoding it must give. The last flag defaults to false, so only rows
// whose expiration is present but unusable spell it out.
struct KeyCase
{
    const char *label;
    const char *json;
    std::optional<qint64> expiration;
    // Differs from keepsMetadata for scalars: "x", 7 and false are kept but have no text to show,
    // objects and lists have both, and null has neither.
    bool hasMetadataText;
    bool keepsMetadata; // the raw value is kept for write-back
    bool expirationUnreadable = false;
};

class KVKeyDecoding : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(KVKeyDecoding, readsExpirationAndMetadataLeniently)
{
    const KeyCase &c = GetParam();
    const KVKey key = decodeJson<KVKey>(QByteArray(c.json));
    EXPECT_EQ(key.name, QStringLiteral("k"));
    EXPECT_EQ(key.expiration, c.expiration);
    // Tells apart two cases that both leave expiration empty: "soon" sets the flag, while null or
    // a missing member does not. Without it a key with an unusable expiry would look like one that
    // never expires.
    EXPECT_EQ(key.expirationUnreadable, c.expirationUnreadable);
    // The && stops before the dereference when there is no metadata, so such a key counts as
    // having no text.
    EXPECT_EQ(key.metadata && KVKey::metadataText(*key.metadata).has_value(), c.hasMetadataText);
    EXPECT_EQ(key.metadata.has_value(), c.keepsMetadata);
}

// Only positive whole numbers up to a sensible date are accepted: 1000 and 253402300799 are read,
// while 0, -5, 1.5 and 1e300 are not. Digits inside a string are refused as well, and
// 9223372036854775807 is refused although it fits in a qint64.
INSTANTIATE_TEST_SUITE_P(
    Table, KVKeyDecoding,
    ::testing::Values(KeyCase{"expirationInteger", R"({"name":"k","expiration":1000})", 1000, false, false},
                      KeyCase{"expirationText", R"({"name":"k","expiration":"soon"})", std::nullopt, false, false, true},
                      KeyCase{"expirationDigits", R"({"name":"k","expiration":"4102444800"})", std::nullopt, false, false,
                              true},
                      KeyCase{"expirationFraction", R"({"name":"k","expiration":1.5})", std::nullopt, false, false, true},
                      KeyCase{"expirationTooBig", R"({"name":"k","expiration":1e300})", std::nullopt, false, false, true},
                      KeyCase{"expirationZero", R"({"name":"k","expiration":0})", std::nullopt, false, false, true},
                      KeyCase{"expirationNegative", R"({"name":"k","expiration":-5})", std::nullopt, false, false, true},
                      KeyCase{"expirationLargestInteger", R"({"name":"k","expiration":9223372036854775807})",
                              std::nullopt, false, false, true},
                      KeyCase{"expirationLastSecondOf9999", R"({"name":"k","expiration":253402300799})",
                              253402300799, false, false},
                      KeyCase{"expirationNull", R"({"name":"k","expiration":null})", std::nullopt, false, false},
                      KeyCase{"metadataObject", R"({"name":"k","metadata":{"b":1}})", std::nullopt, true, true},
                      KeyCase{"metadataList", R"({"name":"k","metadata":[1,2]})", std::nullopt, true, true},
                      KeyCase{"metadataNull", R"({"name":"k","metadata":null})", std::nullopt, false, false},
                      KeyCase{"metadataAbsent", R"({"name":"k"})", std::nullopt, false, false},
                      KeyCase{"metadataScalarText", R"({"name":"k","metadata":"x"})", std::nullopt, false, true},
                      KeyCase{"metadataScalarNumber", R"({"name":"k","metadata":7})", std::nullopt, false, true},
                      KeyCase{"metadataScalarBool", R"({"name":"k","metadata":false})", std::nullopt, false, true}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(KVKeyMetadata, isIndentedSortedAndKeepsNumberKinds)
{
    const KVKey key = decodeJson<KVKey>(R"({"name":"k","metadata":{"b":1,"a":[true,null],"n":2.5}})");
    ASSERT_TRUE(key.metadata);
    const auto shown = KVKey::metadataText(*key.metadata);
    ASSERT_TRUE(shown);
    const QString text = *shown;
    // The input has "b" before "a", so this order can only come from sorting.
    EXPECT_LT(text.indexOf(QStringLiteral("\"a\"")), text.indexOf(QStringLiteral("\"b\"")));
    EXPECT_GE(text.count(QLatin1Char('\n')), 4) << text.toStdString(); // one member or element per line
    // Parsing the text again shows that true and null kept their kinds and did not turn into
    // strings or numbers.
    const QJsonObject back = QJsonDocument::fromJson(text.toUtf8()).object();
    EXPECT_TRUE(back.value("a").toArray().at(0).isBool());
    EXPECT_TRUE(back.value("a").toArray().at(1).isNull());
    // A newline or comma must follow the 1 directly, so a form such as 1.0 would fail. Both
    // endings are allowed because the check does not depend on which member comes last.
    EXPECT_TRUE(text.contains(QStringLiteral("\"b\": 1\n")) || text.contains(QStringLiteral("\"b\": 1,")))
        << text.toStdString(); // 1 stays an integer
    EXPECT_TRUE(text.contains(QStringLiteral("2.5"))) << text.toStdString();
}

TEST(KVKeyMetadata, keepsTheScalarAsReceivedForWriteBack)
{
    const KVKey key = decodeJson<KVKey>(R"({"name":"k","metadata":"x"})");
    ASSERT_TRUE(key.metadata);
    EXPECT_EQ(key.metadataValue()->toString(), QStringLiteral("x"));
    // The raw form is JSON text, so it keeps its quotes and is three bytes long, while
    // metadataValue() gives the parsed string x.
    EXPECT_EQ(*key.metadata, QByteArray("\"x\""));
}

TEST(KVKeyEquality, coversExpirationButIdentityIsTheName)
{
    const KVKey a{"k", 1, std::nullopt};
    const KVKey b{"k", 2, std::nullopt};
    // A changed expiry makes two objects unequal, so code that looks for the same key in two
    // listings has to compare names.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.name, b.name);
}

TEST(KVEnvelopes, aListingFailsAsAWholeWhenOneKeyHasNoName)
{
    // The second entry has no name. Decoding throws instead of returning just "a", so a caller
    // cannot take a shortened listing for a complete one.
    EXPECT_THROW(decodeJson<KVKeysResponse>(R"({"success":true,"result":[{"name":"a"},{"expiration":5}]})"),
                 DecodingError);
}

TEST(KVEnvelopes, keyListingReadsTheCursorAndIgnoresObjectMessages)
{
    // The two raw literals join into one JSON text. Its messages array holds an object where plain
    // text might be expected, and that must not stop the keys or the cursor from being read.
    const auto envelope = decodeJson<KVKeysResponse>(
        R"({"success":true,"errors":[],"messages":[{"code":1,"message":"m"}],"result":[{"name":"a"},{"name":"b"}],)"
        R"("result_info":{"count":2,"cursor":"xyz"}})");
    ASSERT_TRUE(envelope.result);
    EXPECT_EQ(envelope.result->size(), 2);
    ASSERT_TRUE(envelope.resultInfo);
    EXPECT_EQ(envelope.resultInfo->cursor, QStringLiteral("xyz"));
}

// A paging count that is missing or out of its range reads as none (so no further page is asked for); the
// namespaces still read.
TEST(KVEnvelopes, namespaceListReadsWhateverPagingCountsItHas)
{
    const auto partial = decodeJson<KVNamespacesResponse>(
        R"({"success":true,"result":[{"id":"1","title":"t"}],"result_info":{"page":1,"per_page":20,"count":1,)"
        R"("total_pages":2.5}})");
    ASSERT_TRUE(partial.result);
    EXPECT_EQ(partial.result->size(), 1);
    ASSERT_TRUE(partial.resultInfo);
    EXPECT_EQ(partial.resultInfo->page, 1);
    EXPECT_EQ(partial.resultInfo->perPage, 20);
    // The "count" member is present with the value 1 but does not stand in for the missing total,
    // and the fractional 2.5 is dropped, not rounded.
    EXPECT_EQ(partial.resultInfo->totalCount, std::nullopt);
    EXPECT_EQ(partial.resultInfo->totalPages, std::nullopt);
    const auto without = decodeJson<KVNamespacesResponse>(R"({"success":true,"result":[{"id":"1","title":"t"}]})");
    EXPECT_FALSE(without.resultInfo);
    ASSERT_TRUE(without.result);
    // A flag that was not sent stays empty, which is distinct from false.
    EXPECT_EQ(without.result->first().supportsUrlEncoding, std::nullopt);
}

TEST(KVNamespaceRecord, writesBackWithoutAnAbsentFlag)
{
    const KVNamespace ns{"id1", "Title", std::nullopt};
    // The comparison covers the whole object, so an extra member holding null for the absent flag
    // would fail it.
    EXPECT_EQ(ns.toJson(), (QJsonObject{{"id", "id1"}, {"title", "Title"}}));
    const KVNamespace flagged{"id1", "Title", false};
    EXPECT_NE(ns, flagged);
    // Were false left out on writing, it would read back as empty and the two would differ.
    EXPECT_EQ(decodeJsonValue<KVNamespace>(flagged.toJson()), flagged);
}

} // namespace
