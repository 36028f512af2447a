#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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
    }
    static void TearDownTestSuite()
    {
        delete seeded;
        delete server;
        delete workers;
    }

    static HttpResponse get(const QString &pathAndQuery)
    {
        HttpSession session{10s, 60s};
        QNetworkRequest request(QUrl::fromEncoded(server->baseURL().toEncoded() + QUrl::toPercentEncoding(pathAndQuery, "/?=&"),
                                                  QUrl::StrictMode));
        request.setRawHeader("Authorization", "Bearer test-token");
        return runSync(session.send(request, "GET", {}));
    }

    static inline FakeCloudflareServer *server = nullptr;
    static inline FakeWorkersStore *workers = nullptr;
    static inline HostileSeeded *seeded = nullptr;
};

qsizetype sizeOf(const QString &name, bool bytes)
{
    return bytes ? name.toUtf8().size() : name.size();
}

TEST_F(FakeHostileSeed, EveryListingServesMoreThanItsPageWithNamesAtTheirLimitAndOnePast)
{
    const QString a = seeded->accountId;
    struct Case
    {
        const char *listing; // as HostileSeeded::pastLimit names it
        QString path;
        QString items;       // the result's array ("" for the result itself)
        QString nameField;
        int asked;
        int limit;
        bool bytes;
    };
    const QList<Case> cases{
        {"zones", "/zones?per_page=50", "", "name", 50, HostileLimits::dnsName, false},
        {"records", "/zones/" + seeded->zoneId + "/dns_records?per_page=5000", "", "name", 5000, HostileLimits::dnsName, false},
        {"kv namespaces", "/accounts/" + a + "/storage/kv/namespaces?per_page=50", "", "title", 50,
         HostileLimits::kvNamespaceTitle, false},
        {"kv keys", "/accounts/" + a + "/storage/kv/namespaces/" + seeded->namespaceId + "/keys?limit=1000", "", "name", 1000,
         HostileLimits::kvKeyBytes, true},
        {"r2 buckets", "/accounts/" + a + "/r2/buckets?per_page=1000", "buckets", "name", 1000, HostileLimits::r2BucketName, false},
        {"r2 objects", "/accounts/" + a + "/r2/buckets/" + seeded->bucket + "/objects?per_page=200", "", "key", 200,
         HostileLimits::r2KeyBytes, true},
        {"pages projects", "/accounts/" + a + "/pages/projects?page=1", "", "name", 10, HostileLimits::pagesProjectName, false},
        {"pages domains", "/accounts/" + a + "/pages/projects/" + seeded->project + "/domains?page=1", "", "name", 25,
         HostileLimits::dnsName, false},
        {"tunnels", "/accounts/" + a + "/cfd_tunnel?per_page=1000&is_deleted=false", "", "name", 1000, HostileLimits::tunnelName,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const HttpResponse r = get(c.path);
        ASSERT_EQ(r.status, 200) << r.body.left(300).toStdString();
        EXPECT_LE(r.body.size(), HttpSession::defaultAnswerLimit);
        const QJsonValue result = QJsonDocument::fromJson(r.body).object().value("result");
        const QJsonArray items = c.items.isEmpty() ? result.toArray() : result.toObject().value(c.items).toArray();
        EXPECT_GT(items.size(), c.asked);
        int past = 0;
        for (const QJsonValue &item : items) {
            const QString name = item.toObject().value(c.nameField).toString();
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
}

TEST_F(FakeHostileSeed, ShownTextsAreLongAndEveryAnswerStaysWithinTheAnswerBound)
{
    const QString a = seeded->accountId;
    const QString zone = "/zones/" + seeded->zoneId;
    for (const QString &path : {QStringLiteral("/user"), QStringLiteral("/accounts"), QStringLiteral("/zones?per_page=50"), zone,
                                zone + "/settings", zone + "/ssl/certificate_packs?status=all", zone + "/workers/routes",
                                "/accounts/" + a + "/workers/scripts",
                                "/accounts/" + a + "/workers/scripts/" + seeded->script + "/secrets",
                                "/accounts/" + a + "/r2/buckets?per_page=1000",
                                "/accounts/" + a + "/pages/projects/" + seeded->project + "/deployments?page=1",
                                "/accounts/" + a + "/cfd_tunnel/" + seeded->tunnelId + "/configurations"}) {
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
