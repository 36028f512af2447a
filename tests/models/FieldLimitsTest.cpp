// Every string field is bounded by its kind where it is decoded: shown texts cut in their middle, names and
// values kept whole up to the API's limit, an item past it left out of its listing and counted, and a listing
// kept to the page it asked for.
#include <gtest/gtest.h>

#include "models/Account.h"
#include "models/CloudflareTunnel.h"
#include "models/DNSRecord.h"
#include "models/FieldLimits.h"
#include "models/KVNamespace.h"
#include "models/PagesProject.h"
#include "models/R2Bucket.h"
#include "models/SSLSettings.h"
#include "models/WorkerScript.h"
#include "models/Zone.h"
#include "support/MiddleCut.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace {

// A million one-byte letters, so the text is over a limit counted in characters and over one
// counted in UTF-8 bytes alike. The tests use it both as a shown text, which gets cut, and as a
// name, which gets refused.
const QString hostile = QString(1'000'000, QLatin1Char('s'));

// A text of exactly `limit` in the field's unit, made of `c` (an ASCII letter, or a two-byte letter for bytes).
QString atLimit(const FieldLimit &field)
{
    // The two-byte letter makes the character count half the byte count, so a check that counted
    // characters would see room left where the bytes are already full. A limit of 512 bytes gives
    // 256 letters. The division hits the limit exactly only when it is even, so a byte limit
    // tested through this helper has to be an even number.
    if (field.unit == LimitUnit::utf8Bytes)
        return QString(field.limit / 2, QChar(0x00E9)); // "é": two bytes each
    // In the other unit an ASCII letter is one QString unit, so the length is the limit itself.
    return QString(field.limit, QLatin1Char('n'));
}

// The smallest text that must be refused: it builds on atLimit, so the two together pin the
// boundary to a single unit.
QString pastLimit(const FieldLimit &field)
{
    // An ASCII letter adds exactly one byte, 512 to 513; another accented letter would add two and
    // skip the first size past the limit.
    if (field.unit == LimitUnit::utf8Bytes)
        return atLimit(field) + QLatin1Char('x');
    return atLimit(field) + QLatin1Char('n');
}

// Walks the whole table, so a field added there is tested without a change here. The kind decides
// the expectation: a shown text is shortened and returned, while any other kind comes back
// unchanged or throws, since a shortened name would point at something else.
TEST(FieldLimits, EveryFieldOfTheTableIsBoundedByItsKind)
{
    // With an empty table the loop would run no checks and the test would still pass.
    ASSERT_FALSE(FieldLimits::table().empty());
    for (const FieldLimit &field : FieldLimits::table()) {
        SCOPED_TRACE(std::string(field.record) + "." + field.key);
        // A limit of zero would make atLimit an empty text and prove nothing. A failed ASSERT
        // leaves the whole test, so the fields after this one are then not checked.
        ASSERT_GT(field.limit, 0);
        if (field.kind == FieldKind::shown) {
            EXPECT_EQ(field.limit, BoundedText::fieldChars);
            const QString kept = FieldLimits::bounded(hostile, field, {});
            EXPECT_LE(kept.size(), BoundedText::fieldChars);
            EXPECT_TRUE(isCutInItsMiddle(kept, hostile, 1));
            // Shown fields do not throw on a long text, so the checks below do not apply to them.
            continue;
        }
        const QString whole = atLimit(field);
        // Equality with the input proves that a text at its limit is neither cut nor changed, and
        // the next check starts just one unit further.
        EXPECT_EQ(FieldLimits::bounded(whole, field, {}), whole);
        EXPECT_THROW(FieldLimits::bounded(pastLimit(field), field, {}), FieldPastLimit);
        EXPECT_THROW(FieldLimits::bounded(hostile, field, {}), FieldPastLimit);
    }
}

// Each length is tried on both sides of 512 bytes with letters of one, two, three and four bytes.
// Counting UTF-16 units instead would accept the 257 two-byte letters, which are 257 units but 514
// bytes.
TEST(FieldLimits, ByteLimitsCountUTF8)
{
    const FieldLimit &key = FieldLimits::kvKeyName;
    struct Case
    {
        QString text;
        bool within;
    };
    // Repeated 128 times it makes 512 bytes in only 256 units, and one more ASCII letter makes 513
    // bytes.
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600: four bytes, two UTF-16 units
    const Case cases[] = {
        {QString(512, QLatin1Char('a')), true},
        {QString(513, QLatin1Char('a')), false},
        {QString(256, QChar(0x00E9)), true},
        {QString(257, QChar(0x00E9)), false},
        {QString(170, QChar(0x20AC)) + QStringLiteral("ab"), true}, // 510 + 2
        {QString(171, QChar(0x20AC)), false},                        // 513
        {pair.repeated(128), true},
        {pair.repeated(128) + QLatin1Char('a'), false},
    };
    // The size printed on a failure is in UTF-16 units, not bytes, so the failing row of 171
    // three-byte letters would show 171 rather than 513.
    for (const Case &c : cases)
        EXPECT_EQ(FieldLimits::withinLimit(c.text, key), c.within) << c.text.size();
}

// Zero gives an empty text, so there is nothing to show when no item was dropped. One and three
// differ in both noun and verb, which is why each form is compared as a full sentence.
TEST(FieldLimits, TheLeftOutLineCountsWhatWasLeftOut)
{
    EXPECT_EQ(FieldLimits::leftOutText(0), QString());
    EXPECT_EQ(FieldLimits::leftOutText(1), "1 item with a name or value longer than the API allows was left out.");
    EXPECT_EQ(FieldLimits::leftOutText(3), "3 items with a name or value longer than the API allows were left out.");
}

// ---- Listings ---------------------------------------------------------------------------------------

// One listing of the app: how its answer is made and read.
struct ListingCase
{
    const char *name;
    // The item with its name field and its shown field set.
    std::function<QJsonObject(const QString &name, const QString &shown)> item;
    // Held by reference, so the limit must outlive the static list of cases. It has to belong to
    // the same JSON field that item fills from its name argument, or atLimit and pastLimit would
    // build names for the wrong bound.
    const FieldLimit &nameField;
    // The answer around the items.
    std::function<QJsonObject(const QJsonArray &items)> envelope;
    // Decodes the answer: the names of the items kept and one shown text of the first (empty when it has none).
    std::function<std::pair<QStringList, QString>(const QByteArray &, ListingRead &)> read;
};

// The usual answer, with the items directly under result. A listing that nests its items deeper
// supplies its own envelope function.
QJsonObject plain(const QJsonArray &items)
{
    return {{"success", true}, {"errors", QJsonArray()}, {"messages", QJsonArray()}, {"result", items}};
}

// Turns three small accessors into one read function with a common signature, so listings of
// unrelated types can share a table. Envelope is named by the caller because it appears in no
// argument; the accessor types are deduced.
template <typename Envelope, typename Items, typename Name, typename Shown>
std::function<std::pair<QStringList, QString>(const QByteArray &, ListingRead &)> reader(Items items, Name name,
                                                                                          Shown shown)
{
    // Captures by copy because the accessors are parameters of reader and are gone by the time the
    // returned function is called.
    return [=](const QByteArray &bytes, ListingRead &listing) {
        // The counts of what was dropped come back through the caller's listing, which the tests
        // check after the call. A decoding error is not caught here, so it fails the test that
        // made the call.
        const Envelope envelope = decodeListing<Envelope>(bytes, listing);
        QStringList names;
        QString first;
        const auto list = items(envelope);
        for (const auto &item : list)
            names << name(item);
        // Calling first on an empty list is not allowed, and a listing whose items were all left
        // out yields one.
        if (!list.isEmpty())
            first = shown(list.first());
        return std::pair{names, first};
    };
}

// The table is built once, on the first call, and shared by the three tests that loop over it. A
// new entry is therefore tested for cutting, leaving out and paging at once. The name passed to
// item goes into the field that identifies the item, which for accounts is the id, because an
// account's name is a shown text.
const QList<ListingCase> &listings()
{
    static const QList<ListingCase> cases = {
        {"zones",
         [](const QString &n, const QString &s) { return QJsonObject{{"id", "z1"}, {"name", n}, {"status", s}}; },
         FieldLimits::zoneNameField, plain,
         reader<ZonesResponse>([](const ZonesResponse &e) { return e.result; }, [](const Zone &z) { return z.name; },
                               [](const Zone &z) { return z.status; })},
        {"DNS records",
         [](const QString &n, const QString &s) {
             // The remaining fields hold ordinary values, so only the name or the shown text can
             // decide how the record reads.
             return QJsonObject{{"id", "r1"}, {"type", "A"}, {"name", n}, {"content", "192.0.2.1"}, {"modified_on", s}};
         },
         FieldLimits::recordNameField, plain,
         reader<DNSRecordsResponse>([](const DNSRecordsResponse &e) { return e.result; },
                                    [](const DNSRecord &r) { return r.name; },
                                    [](const DNSRecord &r) { return r.modifiedOn.value_or(QString()); })},
        {"accounts",
         [](const QString &n, const QString &s) { return QJsonObject{{"id", n}, {"name", s}, {"type", "standard"}}; },
         FieldLimits::accountId, plain,
         reader<AccountsResponse>([](const AccountsResponse &e) { return e.result; },
                                  [](const Account &a) { return a.id; }, [](const Account &a) { return a.name; })},
        {"KV namespaces", [](const QString &n, const QString &) { return QJsonObject{{"id", "ns1"}, {"title", n}}; },
         FieldLimits::namespaceTitleField, plain,
         reader<KVNamespacesResponse>([](const KVNamespacesResponse &e) { return e.result.value_or(QList<KVNamespace>()); },
                                      [](const KVNamespace &n) { return n.title; },
                                      [](const KVNamespace &) { return QString(); })},
        {"KV keys", [](const QString &n, const QString &) { return QJsonObject{{"name", n}}; }, FieldLimits::kvKeyName,
         plain,
         reader<KVKeysResponse>([](const KVKeysResponse &e) { return e.result.value_or(QList<KVKey>()); },
                                [](const KVKey &k) { return k.name; }, [](const KVKey &) { return QString(); })},
        {"R2 buckets",
         [](const QString &n, const QString &s) { return QJsonObject{{"name", n}, {"location", s}}; },
         FieldLimits::bucketNameField,
         [](const QJsonArray &items) {
             // Buckets sit one level deeper than other items, under result.buckets, so this case
             // also checks that leaving out and paging work on a nested list.
             return QJsonObject{{"success", true}, {"result", QJsonObject{{"buckets", items}}}};
         },
         reader<R2BucketsResponse>(
             [](const R2BucketsResponse &e) {
                 // Both result and its buckets are optional, and both are tested before the list
                 // is read; either one missing counts as no items.
                 return e.result && e.result->buckets ? *e.result->buckets : QList<R2Bucket>();
             },
             [](const R2Bucket &b) { return b.name; }, [](const R2Bucket &b) { return b.location.value_or(QString()); })},
        {"R2 objects",
         [](const QString &n, const QString &s) { return QJsonObject{{"key", n}, {"storage_class", s}}; },
         FieldLimits::objectKey, plain,
         reader<R2ObjectsResponse>([](const R2ObjectsResponse &e) { return e.result.value_or(QList<R2Object>()); },
                                   [](const R2Object &o) { return o.key; },
                                   [](const R2Object &o) { return o.storageClass.value_or(QString()); })},
        {"Workers",
         [](const QString &n, const QString &s) { return QJsonObject{{"id", n}, {"usage_model", s}}; },
         FieldLimits::workerId, plain,
         reader<WorkerScriptsResponse>(
             [](const WorkerScriptsResponse &e) { return e.result.value_or(QList<WorkerScript>()); },
             [](const WorkerScript &w) { return w.id; },
             [](const WorkerScript &w) { return w.usageModel.value_or(QString()); })},
        {"Pages projects",
         [](const QString &n, const QString &s) { return QJsonObject{{"name", n}, {"subdomain", s}}; },
         FieldLimits::projectName, plain,
         reader<PagesProjectsResponse>(
             [](const PagesProjectsResponse &e) { return e.result.value_or(QList<PagesProject>()); },
             [](const PagesProject &p) { return p.name; },
             [](const PagesProject &p) { return p.subdomain.value_or(QString()); })},
        {"Pages deployments",
         [](const QString &n, const QString &s) {
             // The shown text lies inside a nested object, so the bound has to hold below the
             // item's own fields too.
             return QJsonObject{{"id", n}, {"latest_stage", QJsonObject{{"name", "deploy"}, {"status", s}}}};
         },
         FieldLimits::deploymentId, plain,
         reader<PagesDeploymentsResponse>(
             [](const PagesDeploymentsResponse &e) { return e.result.value_or(QList<PagesDeployment>()); },
             [](const PagesDeployment &d) { return d.id; },
             [](const PagesDeployment &d) {
                 // The stage may be absent, and dereferencing an empty optional is undefined, so
                 // it is tested before its status.
                 return d.latestStage ? d.latestStage->status.value_or(QString()) : QString();
             })},
        {"Pages domains",
         [](const QString &n, const QString &s) { return QJsonObject{{"name", n}, {"status", s}}; },
         FieldLimits::pagesDomainName, plain,
         reader<PagesDomainsResponse>([](const PagesDomainsResponse &e) { return e.result.value_or(QList<PagesDomain>()); },
                                      [](const PagesDomain &d) { return d.name; },
                                      [](const PagesDomain &d) { return d.status.value_or(QString()); })},
        {"tunnels",
         [](const QString &n, const QString &s) { return QJsonObject{{"id", "t1"}, {"name", n}, {"status", s}}; },
         FieldLimits::tunnelNameField, plain,
         reader<TunnelsResponse>([](const TunnelsResponse &e) { return e.result.value_or(QList<CloudflareTunnel>()); },
                                 [](const CloudflareTunnel &t) { return t.name; },
                                 [](const CloudflareTunnel &t) { return t.status.value_or(QString()); })},
        {"certificate packs",
         [](const QString &n, const QString &s) { return QJsonObject{{"id", n}, {"status", s}}; },
         FieldLimits::packId, plain,
         reader<CertificatePacksResponse>(
             [](const CertificatePacksResponse &e) { return e.result.value_or(QList<CertificatePack>()); },
             [](const CertificatePack &p) { return p.id; },
             [](const CertificatePack &p) { return p.status.value_or(QString()); })},
    };
    return cases;
}

QByteArray answer(const ListingCase &c, const QJsonArray &items)
{
    return QJsonDocument(c.envelope(items)).toJson(QJsonDocument::Compact);
}

// Gives short numbered names that fit any positive limit. The names are ASCII, so characters and
// bytes agree.
QString nameOf(const FieldLimit &field, int i)
{
    const QString name = QStringLiteral("n%1").arg(i);
    // With a limit of 2, number 12 gives "n12" cut to "n1". Different numbers can then share a
    // name, which does no harm because the expected lists are built with this same function.
    return field.limit >= name.size() ? name : name.left(field.limit);
}

// A hostile 1,000,000-character shown text is cut to the field's bound; a name exactly at its limit is kept whole.
TEST(FieldLimitsListings, AShownTextIsCutAndANameAtItsLimitIsKept)
{
    for (const ListingCase &c : listings()) {
        SCOPED_TRACE(c.name);
        const QString name = atLimit(c.nameField);
        ListingRead listing;
        const auto [names, shown] = c.read(answer(c, {c.item(name, hostile)}), listing);
        // Must stop here on a mismatch, since first below needs an item.
        ASSERT_EQ(names.size(), 1);
        EXPECT_EQ(names.first(), name);
        // The KV cases have no shown text and return an empty one, which meets the bound.
        EXPECT_LE(shown.size(), BoundedText::fieldChars);
        EXPECT_EQ(listing.leftOut, 0);
    }
}

// An item whose name is past its limit is left out of the listing and counted; the others are kept in order.
TEST(FieldLimitsListings, AnItemPastItsLimitIsLeftOutAndCounted)
{
    for (const ListingCase &c : listings()) {
        SCOPED_TRACE(c.name);
        // The bad items stand second and last, one of them a single unit too long and the other
        // far too long. The third item being kept shows that decoding goes on after a bad one.
        const QJsonArray items{c.item(nameOf(c.nameField, 1), "a"), c.item(pastLimit(c.nameField), "b"),
                               c.item(nameOf(c.nameField, 3), "c"), c.item(hostile, "d")};
        ListingRead listing;
        const auto [names, shown] = c.read(answer(c, items), listing);
        EXPECT_EQ(names, QStringList({nameOf(c.nameField, 1), nameOf(c.nameField, 3)}));
        EXPECT_EQ(listing.leftOut, 2);
    }
}

// An answer holding more items than its page asked for keeps that page's items; items left out count toward it.
TEST(FieldLimitsListings, AnAnswerLongerThanItsPageKeepsThePage)
{
    for (const ListingCase &c : listings()) {
        SCOPED_TRACE(c.name);
        QJsonArray items;
        QStringList expected;
        for (int i = 0; i < 1000; ++i) {
            // The malformed item lies inside the first 50, so it uses up a place on the page.
            const bool malformed = i == 2;
            items.append(c.item(malformed ? pastLimit(c.nameField) : nameOf(c.nameField, i), "s"));
            // The test is on the index, not on how many names were gathered: indexes 0 to 49
            // without 2 make 49 names. Item 50 must not move up to fill the gap.
            if (!malformed && i < 50)
                expected << nameOf(c.nameField, i);
        }
        ListingRead listing{50, 0};
        const auto [names, shown] = c.read(answer(c, items), listing);
        EXPECT_EQ(names, expected);
        EXPECT_EQ(listing.leftOut, 1);

        // A default ListingRead sets no page, so of the 1000 items only the malformed one is
        // missing.
        ListingRead whole;
        EXPECT_EQ(c.read(answer(c, items), whole).first.size(), 999) << "no page asked: every item";
    }
}

// A name past its limit in a single answer (not a listing) does not read at all, so nothing acts on it.
TEST(FieldLimitsListings, ASingleItemPastItsLimitDoesNotRead)
{
    const QByteArray body = QJsonDocument(QJsonObject{{"id", "z1"}, {"name", hostile}, {"status", "active"}})
                                .toJson(QJsonDocument::Compact);
    EXPECT_THROW(decodeJson<Zone>(body), FieldPastLimit);
    // The same error must also be caught as the general decoding error, so callers that handle
    // only DecodingError cover a field past its limit as well.
    EXPECT_THROW(decodeJson<Zone>(body), DecodingError);
}

// A list of names is read by its key and bounded item by item.
TEST(FieldLimits, AListOfNamesIsReadAndEachBounded)
{
    const QByteArray record = R"({"id":"r1","type":"TXT","name":"a.example.com","content":"x","tags":["team:dns"]})";
    EXPECT_EQ(decodeJson<DNSRecord>(record).tags, QStringList({"team:dns"}));
    const QByteArray longTag = QByteArray(R"({"id":"r1","type":"TXT","name":"a.example.com","content":"x","tags":[")")
        + QByteArray(FieldLimits::recordTag + 1, 't') + "\"]}";
    // One tag too long refuses the whole record; the tag is neither cut nor dropped from the list.
    EXPECT_THROW(decodeJson<DNSRecord>(longTag), FieldPastLimit);
    // Hosts are only shown, so the same kind of list is treated differently: the long entry is
    // shortened and the pack still reads.
    const QByteArray hosts = QByteArray(R"({"id":"p1","hosts":[")") + QByteArray(1'000'000, 'h') + "\"]}";
    const auto pack = decodeJson<CertificatePack>(hosts);
    ASSERT_TRUE(pack.hosts);
    EXPECT_LE(pack.hosts->first().size(), BoundedText::fieldChars);
}

// Counts and sizes: out of their range they read as nothing, never as a value.
TEST(FieldLimits, ACountOutOfItsRangeReadsAsUnreadable)
{
    // The largest value accepted here, 9007199254740992, is 2 to the power 53, up to which a
    // double holds every whole number exactly. 9223372036854775808 is one more than a qint64 can
    // hold.
    const std::pair<const char *, std::optional<qint64>> cases[] = {
        {"0", 0},
        {"12", 12},
        {"9007199254740992", 9007199254740992},
        {"-1", std::nullopt},
        {"1e308", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"2.5", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto &[json, expected] : cases) {
        // The number is put in as text, so the decoder meets it exactly as spelled. The key is
        // valid, so only the size is in question.
        const QByteArray body = QByteArray(R"({"key":"a","size":)") + json + "}";
        // A bad size must not throw: the object still reads, with its size empty.
        EXPECT_EQ(decodeJson<R2Object>(body).size, expected) << json;
    }
    // A quoted number is not converted, even when its digits are in range.
    EXPECT_EQ(decodeJson<R2Object>(R"({"key":"a","size":"12"})").size, std::nullopt) << "another type is unreadable too";
}

} // namespace
