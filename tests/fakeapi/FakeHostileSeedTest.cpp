#include <gtest/gtest.h>

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "models/BoundedText.h"
#include "models/FieldLimits.h"
#include "platform/HttpSession.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerHostile.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "support/RunSync.h"

using namespace std::chrono_literals;

namespace {

// The hostile account as the app reads it: every listing longer than its page, names at their limits with one
// past, shown texts long, and every answer still within the client's answer bound.
class FakeHostileSeed : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new FakeCloudflareServer;
        workers = new FakeWorkersStore;
        seeded = new HostileSeeded(server->seedHostile(HostileStores::install(*server, *workers), HostileOptions{}));
        HostileAnswers::install(*server, std::nullopt);
    }
    static void TearDownTestSuite()
    {
        delete seeded;
        delete server;
        delete workers;
        built.clear();
    }

    static QByteArray encoded(const QString &pathAndQuery) { return QUrl::toPercentEncoding(pathAndQuery, "/?=&"); }

    static HttpResponse get(const QString &pathAndQuery)
    {
        // An answer of megabytes takes seconds to build, more than a client waits for a first byte on a loaded
        // machine: built, and kept, before the client's clock runs.
        if (!built.contains(pathAndQuery)) {
            server->answerNow("GET", encoded(pathAndQuery));
            built.insert(pathAndQuery);
        }
        // What is tested is the answer, not how soon it comes: no limit of the client's ends the test first.
        HttpSession session{300s, 300s};
        QNetworkRequest request(QUrl::fromEncoded(server->baseURL().toEncoded() + encoded(pathAndQuery), QUrl::StrictMode));
        request.setRawHeader("Authorization", "Bearer test-token");
        return runSync(session.send(request, "GET", {}), 300s);
    }

    // The listings read, each a page past which the fake serves more.
    static QStringList listingPaths()
    {
        const QString a = seeded->accountId;
        return {"/zones?per_page=50",
                "/zones/" + seeded->zoneId + "/dns_records?per_page=5000",
                "/accounts/" + a + "/storage/kv/namespaces?per_page=50",
                "/accounts/" + a + "/storage/kv/namespaces/" + seeded->namespaceId + "/keys?limit=1000",
                "/accounts/" + a + "/r2/buckets?per_page=1000",
                "/accounts/" + a + "/r2/buckets/" + seeded->bucket + "/objects?per_page=200",
                "/accounts/" + a + "/pages/projects?page=1",
                "/accounts/" + a + "/pages/projects/" + seeded->project + "/domains?page=1",
                "/accounts/" + a + "/cfd_tunnel?per_page=1000&is_deleted=false"};
    }

    // Answers of every area, with their shown texts.
    static QStringList answerPaths()
    {
        const QString a = seeded->accountId;
        const QString zone = "/zones/" + seeded->zoneId;
        return {"/user", "/accounts", "/zones?per_page=50", zone, zone + "/settings",
                zone + "/ssl/certificate_packs?status=all", zone + "/workers/routes",
                "/accounts/" + a + "/workers/scripts",
                "/accounts/" + a + "/workers/scripts/" + seeded->script + "/secrets",
                "/accounts/" + a + "/r2/buckets?per_page=1000",
                "/accounts/" + a + "/pages/projects/" + seeded->project + "/deployments?page=1",
                "/accounts/" + a + "/cfd_tunnel/" + seeded->tunnelId + "/configurations"};
    }

    static inline FakeCloudflareServer *server = nullptr;
    static inline FakeWorkersStore *workers = nullptr;
    static inline HostileSeeded *seeded = nullptr;
    static inline QSet<QString> built;
};

qsizetype sizeOf(const QString &name, bool bytes)
{
    return bytes ? name.toUtf8().size() : name.size();
}

// One listing a process: each is an answer of megabytes to build, send and read under the sanitizers.
struct Listing
{
    const char *listing; // as HostileSeeded::pastLimit names it
    int path;            // in listingPaths()
    const char *items;   // the result's array ("" for the result itself)
    const char *nameField;
    int asked;
    int limit;
    bool bytes;
};

class FakeHostileListing : public FakeHostileSeed, public ::testing::WithParamInterface<Listing>
{
};

TEST_P(FakeHostileListing, ServesMoreThanItsPageWithNamesAtTheirLimitAndOnePast)
{
    const Listing &c = GetParam();
    const QString path = listingPaths()[c.path];
    SCOPED_TRACE(path.toStdString());
    const HttpResponse r = get(path);
    ASSERT_EQ(r.status, 200) << r.body.left(300).toStdString();
    EXPECT_LE(r.body.size(), HttpSession::defaultAnswerLimit);
    const QJsonValue result = QJsonDocument::fromJson(r.body).object().value("result");
    const QString itemsKey = QString::fromLatin1(c.items);
    const QJsonArray items = itemsKey.isEmpty() ? result.toArray() : result.toObject().value(itemsKey).toArray();
    EXPECT_GT(items.size(), c.asked);
    int past = 0;
    for (const QJsonValue &item : items) {
        const QString name = item.toObject().value(QString::fromLatin1(c.nameField)).toString();
        // Read back, a lone surrogate is one unit of another character: the past item is known by its start.
        if (name.startsWith(QStringLiteral("PAST-")) || name.startsWith(QStringLiteral("past-"))) {
            EXPECT_EQ(name.left(12), seeded->pastLimit.value(QString::fromLatin1(c.listing)).left(12));
            ++past;
            EXPECT_EQ(sizeOf(name, c.bytes), c.limit + 1);
        } else {
            EXPECT_EQ(sizeOf(name, c.bytes), c.limit) << name.left(20).toStdString();
        }
        EXPECT_TRUE(Hostile::hasDirectionControl(name));
        EXPECT_TRUE(name.contains(QLatin1Char('\n')));
    }
    EXPECT_EQ(past, 1) << "the item past its limit";
}

INSTANTIATE_TEST_SUITE_P(
    EveryListing, FakeHostileListing,
    ::testing::Values(Listing{"zones", 0, "", "name", 50, HostileLimits::dnsName, false},
                      Listing{"records", 1, "", "name", 5000, HostileLimits::dnsName, false},
                      Listing{"kv namespaces", 2, "", "title", 50, HostileLimits::kvNamespaceTitle, false},
                      Listing{"kv keys", 3, "", "name", 1000, HostileLimits::kvKeyBytes, true},
                      Listing{"r2 buckets", 4, "buckets", "name", 1000, HostileLimits::r2BucketName, false},
                      Listing{"r2 objects", 5, "", "key", 200, HostileLimits::r2KeyBytes, true},
                      Listing{"pages projects", 6, "", "name", 10, HostileLimits::pagesProjectName, false},
                      Listing{"pages domains", 7, "", "name", 25, HostileLimits::dnsName, false},
                      Listing{"tunnels", 8, "", "name", 1000, HostileLimits::tunnelName, false}),
    [](const ::testing::TestParamInfo<Listing> &info) {
        std::string name = info.param.listing;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(FakeHostileSeed, ShownTextsAreLongAndEveryAnswerStaysWithinTheAnswerBound)
{
    const QString zone = "/zones/" + seeded->zoneId;
    for (const QString &path : answerPaths()) {
        SCOPED_TRACE(path.toStdString());
        const HttpResponse r = get(path);
        ASSERT_EQ(r.status, 200) << r.body.left(300).toStdString();
        EXPECT_LE(r.body.size(), HttpSession::defaultAnswerLimit);
        // Lone surrogates go out as the JSON escape, which no QString serialises.
        EXPECT_TRUE(r.body.contains("\\ud800"));
        EXPECT_FALSE(r.body.contains(QString(QChar(FakeCloudflareServer::loneSurrogateMark)).toUtf8()));
    }
    // A shown-only text of 1,000,000 characters: the zone's status, and at its start the direction controls, a
    // line break and a letter carrying thousands of marks.
    const QJsonObject z = QJsonDocument::fromJson(get(zone).body).object().value("result").toObject();
    const QString status = z.value("status").toString();
    EXPECT_EQ(status.size(), 1'000'000);
    EXPECT_TRUE(Hostile::hasDirectionControl(status.left(20)));
    EXPECT_TRUE(status.left(20).contains(QLatin1Char('\n')));
    EXPECT_GE(status.count(QChar(0x0301)), 3000);
    const QJsonObject user = QJsonDocument::fromJson(get("/user").body).object().value("result").toObject();
    EXPECT_EQ(user.value("first_name").toString().size(), 1'000'000);
}

} // namespace

// ---- The generated hostile account: one dimension at a time over any answer --------------------------------

namespace {

QJsonObject resultOf(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

QByteArray envelope(const QJsonValue &result, const QJsonObject &info = {})
{
    QJsonObject body{{"success", true}, {"errors", QJsonArray()}, {"result", result}};
    if (!info.isEmpty())
        body.insert("result_info", info);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

constexpr HostileDimension stringDimensions[] = {HostileDimension::stringsAtLimit, HostileDimension::stringsPastLimit,
                                                 HostileDimension::stringsOfMillion};

// `entry` twice as a page of a listing, transformed.
QJsonArray listedTwice(HostileAnswers &answers, const QJsonObject &entry)
{
    return resultOf(answers.transformBody(envelope(QJsonArray{entry, entry}, {{"page", 1}}))).value("result").toArray();
}

qsizetype utf8Size(const QString &text)
{
    return text.toUtf8().size();
}

int depthOf(const QJsonValue &value)
{
    int depth = 0;
    for (QJsonValue v = value; v.isObject(); v = v.toObject().value("nested"))
        ++depth;
    return depth;
}

// The fields of a record the table bounds, and one it does not name.
const QJsonObject sample{{"status", "active"},   {"content", "192.0.2.1"}, {"comment", "a comment"},
                         {"title", "namespace"}, {"key", "photos/cat.jpg"}, {"added_later", "x"},
                         {"tags", QJsonArray{"team:web"}}};

TEST(GeneratedHostileAnswers, EveryStringIsAtItsFieldsLimitOnePastOrAMillionAndKeepsItsStart)
{
    struct Field
    {
        const char *key;
        qsizetype limit;
        bool bytes;
    };
    // The table's limits; a field it does not name is held to the shown cut.
    const QList<Field> fields{{"status", BoundedText::fieldChars, false}, {"content", FieldLimits::recordContent, false},
                              {"comment", FieldLimits::recordComment, false}, {"title", FieldLimits::namespaceTitle, false},
                              {"key", FieldLimits::r2KeyBytes, true}, {"added_later", BoundedText::fieldChars, false}};
    for (const HostileDimension dimension : stringDimensions) {
        SCOPED_TRACE(Hostile::dimensionName(dimension).toStdString());
        HostileAnswers answers(dimension);
        // The second entry of a listing: the first keeps the strings that name it.
        const QJsonObject result = listedTwice(answers, sample).at(1).toObject();
        for (const Field &f : fields) {
            SCOPED_TRACE(f.key);
            const QString text = result.value(f.key).toString();
            const qsizetype expected = dimension == HostileDimension::stringsAtLimit     ? f.limit
                                     : dimension == HostileDimension::stringsPastLimit ? f.limit + 1
                                                                                        : HostileAnswers::millionChars;
            const bool bytes = f.bytes && dimension != HostileDimension::stringsOfMillion;
            EXPECT_EQ(bytes ? utf8Size(text) : text.size(), expected);
            EXPECT_TRUE(text.startsWith(sample.value(f.key).toString()));
            EXPECT_TRUE(Hostile::hasDirectionControl(text));
        }
        const QString tag = result.value("tags").toArray().first().toString();
        EXPECT_EQ(tag.size(), dimension == HostileDimension::stringsAtLimit     ? FieldLimits::recordTag
                              : dimension == HostileDimension::stringsPastLimit ? FieldLimits::recordTag + 1
                                                                                 : HostileAnswers::millionChars);
        EXPECT_TRUE(answers.notes().isEmpty()) << answers.notes().join('\n').toStdString();
    }
}

TEST(GeneratedHostileAnswers, TheFirstEntryAndALoneObjectKeepTheirNamesSoThatTheScreensPastThemOpen)
{
    const QJsonObject zone{{"id", "z1"}, {"name", "example.com"}, {"status", "active"},
                           {"account", QJsonObject{{"id", "a1"}, {"name", "Sam"}}}};
    for (const HostileDimension dimension : stringDimensions) {
        SCOPED_TRACE(Hostile::dimensionName(dimension).toStdString());
        HostileAnswers answers(dimension);
        const QJsonArray page = listedTwice(answers, zone);
        const QJsonObject first = page.at(0).toObject();
        const QJsonObject second = page.at(1).toObject();
        EXPECT_EQ(first.value("id"), zone.value("id"));
        EXPECT_EQ(first.value("name"), zone.value("name"));
        EXPECT_EQ(first.value("account").toObject(), zone.value("account").toObject());
        EXPECT_GT(first.value("status").toString().size(), QString("active").size()) << "its other strings carry it";
        for (const char *key : {"id", "name", "status"})
            EXPECT_NE(second.value(key), zone.value(key)) << key;
        EXPECT_NE(second.value("account").toObject().value("id"), QJsonValue("a1"));

        const QJsonObject alone = resultOf(answers.transformBody(envelope(zone))).value("result").toObject();
        EXPECT_EQ(alone.value("name"), zone.value("name"));
        EXPECT_NE(alone.value("status"), zone.value("status"));
    }
}

TEST(GeneratedHostileAnswers, EveryListInsideAnObjectGrowsAndAPageOfAListingKeepsItsLength)
{
    HostileAnswers answers(HostileDimension::listsOfHundredThousand);
    const QJsonObject zone{{"name", "example.com"}, {"name_servers", QJsonArray{"ns1.example.net", "ns2.example.net"}},
                           {"permissions", QJsonArray()}};
    // A page: its own length is the page's; the lists inside its items grow.
    const QJsonArray page = resultOf(answers.transformBody(envelope(QJsonArray{zone, zone}, {{"page", 1}, {"per_page", 20}})))
                                .value("result")
                                .toArray();
    ASSERT_EQ(page.size(), 2);
    const QJsonArray servers = page.first().toObject().value("name_servers").toArray();
    EXPECT_EQ(servers.size(), HostileAnswers::hundredThousand);
    EXPECT_EQ(servers.at(99'999).toString(), "ns2.example.net");
    EXPECT_TRUE(page.first().toObject().value("permissions").toArray().isEmpty()) << "nothing to repeat";
    // A listing served whole (a Worker's secrets) grows itself.
    const QJsonArray secrets =
        resultOf(answers.transformBody(envelope(QJsonArray{QJsonObject{{"name", "API_KEY"}, {"type", "secret_text"}}})))
            .value("result")
            .toArray();
    EXPECT_EQ(secrets.size(), HostileAnswers::hundredThousand);
}

TEST(GeneratedHostileAnswers, ABlownUpAnswerStaysWithinTheClientsBoundAndSaysWhatWasMadeSmaller)
{
    // The sharing out is the same at any bound: a 4 MiB one keeps the answers quick to build under the
    // sanitizers, and forty lists of long entries, forty strings and a thousand objects are far past it.
    constexpr qsizetype bound = 4 * 1024 * 1024;
    QJsonObject result;
    for (int i = 0; i < 40; ++i)
        result.insert(QStringLiteral("list%1").arg(i), QJsonArray{QString(500, QLatin1Char('x'))});
    for (int i = 0; i < 1000; ++i)
        result.insert(QStringLiteral("object%1").arg(i), QJsonObject{{"text", "t"}});
    for (const HostileDimension dimension : {HostileDimension::listsOfHundredThousand, HostileDimension::stringsOfMillion,
                                             HostileDimension::objectsThousandDeep}) {
        SCOPED_TRACE(Hostile::dimensionName(dimension).toStdString());
        HostileAnswers answers(dimension, bound);
        const QByteArray body = answers.transformBody(envelope(result));
        EXPECT_LE(body.size(), bound);
        EXPECT_GT(body.size(), bound / 2) << "most of the bound is used";
        EXPECT_FALSE(answers.notes().isEmpty());
        EXPECT_TRUE(QJsonDocument::fromJson(body).isObject());
    }
}

TEST(GeneratedHostileAnswers, EveryObjectNestsAThousandDeepAndEveryNumberIsOutOfItsRange)
{
    const QJsonObject record{{"ttl", 300}, {"priority", 10}, {"name", "www"}, {"proxied", true},
                             {"data", QJsonObject{{"port", 5060}}}};
    HostileAnswers nesting(HostileDimension::objectsThousandDeep);
    const QJsonObject nested = resultOf(nesting.transformBody(envelope(QJsonArray{record}, {{"page", 1}})))
                                   .value("result").toArray().first().toObject();
    EXPECT_EQ(depthOf(nested), HostileAnswers::thousandDeep + 1);
    EXPECT_EQ(depthOf(nested.value("data")), HostileAnswers::thousandDeep + 1);
    EXPECT_EQ(nested.value("data").toObject().value("port").toInt(), 5060) << "what it held is kept";

    struct Case
    {
        HostileDimension dimension;
        QJsonValue number;
    };
    const QList<Case> cases{{HostileDimension::numbersNegative, -1},
                            {HostileDimension::numbersHuge, 1e308},
                            {HostileDimension::numbersFractional, 2.5},
                            {HostileDimension::numbersNaNText, "NaN"},
                            {HostileDimension::numbersPast64Bits, 18446744073709551616.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(Hostile::dimensionName(c.dimension).toStdString());
        HostileAnswers answers(c.dimension);
        const QJsonObject out = resultOf(answers.transformBody(envelope(record))).value("result").toObject();
        EXPECT_EQ(out.value("ttl"), c.number);
        EXPECT_EQ(out.value("priority"), c.number);
        EXPECT_EQ(out.value("data").toObject().value("port"), c.number);
        EXPECT_EQ(out.value("name"), QJsonValue("www"));
        EXPECT_EQ(out.value("proxied"), QJsonValue(true));
    }
}

TEST(GeneratedHostileAnswers, TheAppOpensWhatItWasListedByTheNameItWasGiven)
{
    FakeCloudflareServer server;
    server.seedDemo();
    HostileAnswers::install(server, HostileDimension::stringsAtLimit);
    HttpSession session{10s, 60s};
    const auto get = [&](const QByteArray &pathAndQuery) {
        QNetworkRequest request(QUrl::fromEncoded(server.baseURL().toEncoded() + pathAndQuery, QUrl::StrictMode));
        request.setRawHeader("Authorization", "Bearer test-token");
        return QJsonDocument::fromJson(runSync(session.send(request, "GET", {})).body).object();
    };
    const QJsonArray zones = get("/zones?per_page=50").value("result").toArray();
    ASSERT_GT(zones.size(), 1);
    // The first keeps its name (HostileAnswers), the others carry the dimension.
    const QString name = zones.last().toObject().value("name").toString();
    EXPECT_GT(name.size(), QStringLiteral("larkspan-demo.com").size());
    // Asked for by the long name, the fake finds the zone it made it from.
    const QJsonArray found = get("/zones?name=" + QUrl::toPercentEncoding(name)).value("result").toArray();
    ASSERT_EQ(found.size(), 1);
    // Found alone, it is the first entry and keeps its name.
    const QString foundName = found.first().toObject().value("name").toString();
    EXPECT_LT(foundName.size(), name.size());
    EXPECT_TRUE(name.startsWith(foundName));
}

// A thousand records are enough for every dimension to pass the bound unless the transform keeps to it.
TEST(GeneratedHostileAnswers, ALargeListingUnderEveryDimensionIsJSONWithinTheBound)
{
    constexpr int records = 1000;
    FakeCloudflareServer server;
    const QString zone = server.addZone("bulk.example").id;
    server.addGeneratedRecords(zone, records);
    for (const HostileDimension dimension : Hostile::dimensions()) {
        SCOPED_TRACE(Hostile::dimensionName(dimension).toStdString());
        HostileAnswers::install(server, dimension);
        const FakeCloudflareServer::Response r =
            server.answerNow("GET", "/zones/" + zone.toLatin1() + "/dns_records?per_page=" + QByteArray::number(records));
        EXPECT_LE(r.body.size(), HttpSession::defaultAnswerLimit);
        EXPECT_EQ(resultOf(r.body).value("result").toArray().size(), records);
    }
}

} // namespace
