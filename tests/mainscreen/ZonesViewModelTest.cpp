/*
 * Drives ZonesViewModel against a fake Cloudflare server and a zone cache in a temporary
 * directory, and checks paging, searching, caching and error display. The fixture points the API
 * client's static base URL at its own server, so a load runs from the model through the client to
 * that server, and a test can read back both the model's state and the requests that arrived.
 * Loads finish asynchronously: a test starts one, waits on a condition, then compares. Where
 * timing matters, a test delays an answer with an injected fault or moves a clock by hand.
 */
#include "networking/CloudflareAPIClient.h"
#include "platform/Clock.h"
#include "services/ZonesCacheService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "viewmodels/ZonesViewModel.h"

#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A clock that moves only when told to and looks at itself every millisecond of real time: a wait on it
// ends only once the test has advanced it that far, and looks() shows that a wait has seen an advance.
class PauseClock : public Clock
{
public:
    // The date is fixed; advance() moves only the monotonic time, which is what a pause is
    // measured by here.
    QDateTime now() const override { return QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC); }
    Instant monotonic() const override
    {
        // Counted on each reading, so a test can tell that code waiting on this clock has read it
        // again.
        ++m_looks;
        return m_monotonic;
    }
    // Ignores the length asked for, so a 500 ms pause costs the test only as much real time as it
    // takes to advance the clock.
    std::chrono::milliseconds realTimeFor(std::chrono::milliseconds) const override { return std::chrono::milliseconds(1); }
    void advance(int ms) { m_monotonic += std::chrono::milliseconds(ms); }
    int looks() const { return m_looks; }

private:
    Instant m_monotonic{std::chrono::hours(1)};
    // Mutable because monotonic() is const and still has to count.
    mutable int m_looks = 0;
};

class ZonesViewModelTest : public ::testing::Test
{
protected:
    // Account A's 25 zones make three pages of ten with five on the last, while B's three fit on
    // one page. The different name prefixes let a test tell whose zones are shown. The base URL is
    // static, so it has to be set before a model sends anything.
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(server.baseURL());
        accountA = server.addAccount("Account A", "acc-a").id;
        accountB = server.addAccount("Account B", "acc-b").id;
        server.addZones(25, accountA, "alpha");
        server.addZones(3, accountB, "beta");
    }

    // The zone requests sent since the last clear, as (page, per_page, name filter or "-", account or "-").
    QStringList zoneRequests() const
    {
        // An absent parameter is written as "-", which keeps it apart from one sent with an empty
        // value. A filtered first page of account A reads "1/10 contains:alp acc-a".
        QStringList out;
        for (const auto &r : server.requests("GET", "/zones")) {
            out << QStringLiteral("%1/%2 %3 %4")
                       .arg(r.queryValue("page"), r.queryValue("per_page"),
                            r.hasQuery("name") ? r.queryValue("name") : "-",
                            r.hasQuery("account.id") ? r.queryValue("account.id") : "-");
        }
        return out;
    }
    // The condition already holds when no load is running, so this cannot tell a finished load
    // from one that never began. After a delayed start, wait for isLoading() first.
    bool settle(ZonesViewModel &model) { return waitUntil([&] { return !model.isLoading(); }); }

    FakeCloudflareServer server;
    QTemporaryDir dir;
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    // Built from dir and clock, so it must stay declared after both: members are initialised in
    // the order of declaration.
    ZonesCacheService cache{dir.path(), clock, [] { return QStringLiteral("test-machine"); }};
    QString accountA, accountB;
    const QString token = "good-token";
};

TEST(ZonesPagingTest, PageCountAndAPIPageSplit)
{
    struct Count
    {
        int total, perPage, pages;
    };
    // The count is rounded up and is at least one: 25 zones at 10 a page need 3 pages, and 0 zones
    // still make 1.
    for (const Count &c : QList<Count>{{0, 10, 1}, {10, 10, 1}, {11, 10, 2}, {25, 10, 3}, {100, 100, 1}, {101, 100, 2}, {1200, 50, 24}})
        EXPECT_EQ(ZonesViewModel::pageCount(c.total, c.perPage), c.pages) << c.total << "/" << c.perPage;

    using P = ZonesViewModel::APIPage;
    // Sizes up to 50 go to the API as they are. A page of 100 becomes two API pages of 50,
    // numbered 2p-1 and 2p, so page 5 turns into 9 and 10.
    EXPECT_EQ(ZonesViewModel::apiPagesFor(3, 10), (QList<P>{{3, 10}}));
    EXPECT_EQ(ZonesViewModel::apiPagesFor(2, 50), (QList<P>{{2, 50}}));
    EXPECT_EQ(ZonesViewModel::apiPagesFor(1, 100), (QList<P>{{1, 50}, {2, 50}}));
    EXPECT_EQ(ZonesViewModel::apiPagesFor(5, 100), (QList<P>{{9, 50}, {10, 50}}));
}

TEST_F(ZonesViewModelTest, StoredQueryFollowsThePageAndQueryArguments)
{
    struct Case
    {
        const char *what;
        QString storedBefore;
        int page;
        // No value and an empty string are different inputs: on page 2 the first leaves the stored
        // query alone, while an empty string replaces it.
        std::optional<QString> query;
        QString storedAfter;
        QString request;
    };
    // In the last request three blanks follow "contains:", two from the query itself and one that
    // separates the account, so the query is neither trimmed nor taken as empty.
    const QList<Case> cases = {
        {"page 1 without query empties it", "old", 1, std::nullopt, "", "1/10 - acc-a"},
        {"page 2 without query keeps it but asks unfiltered", "old", 2, std::nullopt, "old", "2/10 - acc-a"},
        {"a query replaces it", "old", 1, QString("alpha-1"), "alpha-1", "1/10 contains:alpha-1 acc-a"},
        {"an empty query is stored and not sent", "old", 1, QString(""), "", "1/10 - acc-a"},
        {"blanks are a query", "", 1, QString("  "), "  ", "1/10 contains:   acc-a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ZonesViewModel model(cache);
        model.setSearchQuery(c.storedBefore);
        server.clearRequests();
        // The last argument turns the cache off, so the load must send a request and cannot be
        // answered from an entry left by the case before.
        model.loadZones(token, accountA, c.page, c.query, false);
        ASSERT_TRUE(settle(model));
        EXPECT_EQ(model.searchQuery(), c.storedAfter);
        EXPECT_EQ(zoneRequests(), QStringList{c.request});
    }
}

TEST_F(ZonesViewModelTest, CacheIsUsedOnlyForTheUnfilteredFirstPageOfTheSameAccountAndToken)
{
    // Entry for account A written by an earlier load.
    {
        // A load with the cache turned off still writes its result there; the flag governs reading
        // only. The inner scope ends this model before the cases start.
        ZonesViewModel model(cache);
        model.loadZones(token, accountA, 1, std::nullopt, false);
        ASSERT_TRUE(settle(model));
        ASSERT_TRUE(cache.hasValidCache(accountA, std::nullopt, token));
    }
    struct Case
    {
        const char *what;
        std::optional<QString> account;
        int page;
        std::optional<QString> query;
        bool useCache;
        QString loadToken;
        qint64 ageMs;
        bool servedFromCache;
    };
    const QList<Case> cases = {
        {"hit", accountA, 1, std::nullopt, true, token, 0, true},
        {"empty query still hits", accountA, 1, QString(""), true, token, 0, true},
        {"forced refresh", accountA, 1, std::nullopt, false, token, 0, false},
        {"page 2", accountA, 2, std::nullopt, true, token, 0, false},
        {"with a query", accountA, 1, QString("alpha"), true, token, 0, false},
        {"other account", accountB, 1, std::nullopt, true, token, 0, false},
        {"all accounts", std::nullopt, 1, std::nullopt, true, token, 0, false},
        {"other token", accountA, 1, std::nullopt, true, "other-token", 0, false},
        {"stale", accountA, 1, std::nullopt, true, token, 301'000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Rewrite the entry for A so every case starts from the same file.
        clock.set(QDateTime::currentDateTimeUtc());
        // The clock is set back first because the stale case moves it. The made-up id and the
        // total of 77 match nothing on the server, so cached data can be told from fetched data.
        cache.saveZones({{"cached-1", "cached.example", "active"}}, 77, accountA, std::nullopt, token);
        // Advanced after saving, so the entry is exactly ageMs old when the model looks at it.
        clock.advance(c.ageMs);
        server.clearRequests();
        ZonesViewModel model(cache);
        model.loadZones(c.loadToken, c.account, c.page, c.query, c.useCache);
        // Checked before the event loop runs again: a model that is not loading at this point can
        // have its zones only from the cache.
        EXPECT_EQ(!model.isLoading(), c.servedFromCache) << "a cache hit is shown within the call";
        if (c.servedFromCache) {
            ASSERT_EQ(model.zones().size(), 1);
            EXPECT_EQ(model.zones().first().id, "cached-1");
            EXPECT_EQ(model.totalCount(), 77);
            // 77 zones at 10 a page round up to 8 pages.
            EXPECT_EQ(model.totalPages(), 8);
        }
        // Either way the API is asked once; after a hit the refresh replaces the cached page.
        ASSERT_TRUE(waitUntil([&] { return server.requests("GET", "/zones").size() == 1 && !model.isLoading(); }));
        // After a hit isLoading() stays false, so the wait above can end once the request is
        // recorded but before its answer is applied. Only the changed first row shows that the
        // refresh has arrived.
        ASSERT_TRUE(waitUntil([&] { return !model.zones().isEmpty() && model.zones().first().id != "cached-1"; }));
    }
}

TEST_F(ZonesViewModelTest, BackgroundRefreshReplacesCachedPageAndRewritesTheCache)
{
    // The cached total is 1 and the server's is 25, so the total alone shows which of the two the
    // model holds.
    cache.saveZones({{"cached-1", "cached.example", "active"}}, 1, accountA, std::nullopt, token);
    ZonesViewModel model(cache);
    // Connected before the load, so even a brief switch to loading and back fails the test, which
    // a look at isLoading() afterwards would miss.
    QObject::connect(&model, &ZonesViewModel::isLoadingChanged, [&] { ADD_FAILURE() << "no loading state on a hit"; });
    model.loadZones(token, accountA, 1, std::nullopt, true);
    // settle() would return at once here, because a background refresh does not set the loading
    // state.
    ASSERT_TRUE(waitUntil([&] { return model.totalCount() == 25; }));
    EXPECT_EQ(model.zones().size(), 10);
    EXPECT_EQ(model.totalPages(), 3);
    const auto cached = cache.loadCachedZones(accountA, std::nullopt, token);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->zones, model.zones());
    EXPECT_EQ(cached->totalCount, 25);
}

TEST_F(ZonesViewModelTest, ThreeKeystrokesMakeOneSearchForTheLastText)
{
    PauseClock pauseClock;
    ZonesViewModel model(cache, pauseClock);
    // Each keystroke comes 400 ms after the one before: within the pause, so it starts the pause again.
    for (const char *text : {"a", "al", "alp"}) {
        model.searchZones(token, accountA, text);
        // Read before the advance, so a higher count means the wait has run again. Without that
        // check, "not loading" could pass merely because nothing had looked at the new time yet.
        const int looked = pauseClock.looks();
        pauseClock.advance(400);
        ASSERT_TRUE(waitUntil([&] { return pauseClock.looks() > looked; }));
        EXPECT_FALSE(model.isLoading()) << text << ": nothing is sent during the pause";
    }
    // 499 ms after the last keystroke the pause still runs; at 500 ms the search goes.
    const int looked = pauseClock.looks();
    // 400 ms from the last turn of the loop plus 99 make 499.
    pauseClock.advance(99);
    ASSERT_TRUE(waitUntil([&] { return pauseClock.looks() > looked; }));
    EXPECT_FALSE(model.isLoading()) << "nothing is sent before 500 ms";
    EXPECT_TRUE(zoneRequests().isEmpty());
    pauseClock.advance(1);
    // Waits for the search to start, since settle() alone would be satisfied before it has begun.
    ASSERT_TRUE(waitUntil([&] { return model.isLoading(); }));
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(zoneRequests(), QStringList{"1/10 contains:alp acc-a"});
    EXPECT_EQ(model.searchQuery(), "alp");
}

TEST_F(ZonesViewModelTest, ClearingTheSearchCancelsThePendingOneAndReloadsAtOnce)
{
    ZonesViewModel model(cache);
    model.searchZones(token, accountA, "alp");
    model.searchZones(token, accountA, "");
    // An empty text skips the pause: the load is already running when the call returns.
    EXPECT_TRUE(model.isLoading());
    ASSERT_TRUE(settle(model));
    // Longer than the 500 ms pause, so a search for "alp" that was still pending would have added
    // a second request by now.
    QTest::qWait(700);
    EXPECT_EQ(zoneRequests(), QStringList{"1/10 - acc-a"});
    EXPECT_EQ(model.searchQuery(), "");
}

TEST_F(ZonesViewModelTest, AnOvertakenLoadIsDroppedWhenItArrives)
{
    ZonesViewModel model(cache);
    // The first account's answer comes late; the account switch's answer comes first.
    server.injectFault("GET", QRegularExpression("^/zones$"), FakeCloudflareServer::Fault::delay(400), 1);
    model.loadZones(token, accountA, 1, std::nullopt, false);
    // Lets the first request reach the server before the second is sent, so that the single delay
    // falls on account A's.
    QTest::qWait(50);
    model.loadZones(token, accountB, 1, std::nullopt, false);
    ASSERT_TRUE(settle(model));
    ASSERT_EQ(model.totalCount(), 3);
    // The loading state has already ended with account B's answer. A status of 200 on the first
    // request shows that the late answer was sent, and the short wait after it gives the model
    // time to receive it.
    ASSERT_TRUE(waitUntil([&] { return server.requests("GET", "/zones").size() == 2
                                       && server.requests("GET", "/zones").first().status == 200; }));
    QTest::qWait(100);
    EXPECT_EQ(model.totalCount(), 3);
    EXPECT_EQ(model.zones().size(), 3);
    for (const Zone &zone : model.zones())
        EXPECT_TRUE(zone.name.startsWith("beta")) << zone.name.toStdString();
    EXPECT_EQ(model.loadedAccountId(), accountB);
    // The late answer did not overwrite the cache either.
    EXPECT_FALSE(cache.hasValidCache(accountA, std::nullopt, token));
}

TEST_F(ZonesViewModelTest, AnOvertakenFailureShowsNoError)
{
    ZonesViewModel model(cache);
    auto fault = FakeCloudflareServer::Fault::error(500, 1000, "boom");
    // The failure has to come after account B's answer; otherwise it would not be an overtaken
    // one.
    fault.delayMs = 300;
    server.injectFault("GET", QRegularExpression("^/zones$"), fault, 1);
    model.loadZones(token, accountA, 1, std::nullopt, false);
    QTest::qWait(50);
    model.loadZones(token, accountB, 1, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return server.requests("GET", "/zones").size() == 2
                                       && server.requests("GET", "/zones").first().status == 500; }));
    QTest::qWait(100);
    // The failed request belongs to a load that a newer one replaced, so neither its message nor
    // an empty list may reach the screen.
    EXPECT_FALSE(model.errorMessage());
    EXPECT_EQ(model.totalCount(), 3);
}

TEST_F(ZonesViewModelTest, HundredPerPageReadsTwoAPIPagesOfFifty)
{
    // Together with the 25 from SetUp.
    server.addZones(1175, accountA, "bulk"); // 1,200 zones in account A
    ZonesViewModel model(cache);
    model.setPerPage(100);
    // Page 3 of 100 covers zones 201 to 300, which are API pages 5 and 6 of 50.
    model.loadZones(token, accountA, 3, std::nullopt, false);
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(zoneRequests(), (QStringList{"5/50 - acc-a", "6/50 - acc-a"}));
    EXPECT_EQ(model.zones().size(), 100);
    EXPECT_EQ(model.totalCount(), 1200);
    EXPECT_EQ(model.totalPages(), 12);

    // The short last page needs only its first half.
    server.clearRequests();
    model.loadZones(token, accountB, 1, std::nullopt, false);
    ASSERT_TRUE(settle(model));
    // The page size is still 100, yet API page 2 is not asked for: the second half is requested
    // only when the first leaves more to read.
    EXPECT_EQ(zoneRequests(), QStringList{"1/50 - acc-b"});
    EXPECT_EQ(model.zones().size(), 3);
    EXPECT_EQ(model.totalPages(), 1);
}

TEST_F(ZonesViewModelTest, TotalsWithoutResultInfoOrTotalPages)
{
    struct Case
    {
        const char *what;
        QJsonObject resultInfo;
        int expectCount;
        int expectPages;
    };
    // Without result_info the total is the number of rows received. A total of 0 is kept although
    // two rows came, and still makes one page. Without total_pages, 25 at 10 a page gives 3; a
    // given total_pages wins over that calculation, hence 7.
    const QList<Case> cases = {
        {"no result_info", {}, 2, 1},
        {"no total_pages, 0 total", {{"page", 1}, {"per_page", 10}, {"count", 2}, {"total_count", 0}}, 0, 1},
        {"no total_pages, 25 total", {{"page", 1}, {"per_page", 10}, {"count", 2}, {"total_count", 25}}, 25, 3},
        {"total_pages given", {{"page", 1}, {"per_page", 10}, {"count", 2}, {"total_count", 25}, {"total_pages", 7}}, 25, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeCloudflareServer custom;
        CloudflareAPIClient::setBaseURL(custom.baseURL());
        const QJsonArray zones{QJsonObject{{"id", "1"}, {"name", "a.com"}, {"status", "active"}},
                               QJsonObject{{"id", "2"}, {"name", "b.com"}, {"status", "paused"}}};
        custom.route("GET", "/zones", [&](const FakeCloudflareServer::Request &) {
            QJsonObject body{{"success", true}, {"result", zones}, {"errors", QJsonArray()}, {"messages", QJsonArray()}};
            // The key is left out altogether, which is not the same answer as an empty result_info
            // object.
            if (!c.resultInfo.isEmpty())
                body.insert("result_info", c.resultInfo);
            return FakeCloudflareServer::Response{200, {}, QJsonDocument(body).toJson(QJsonDocument::Compact)};
        });
        ZonesViewModel model(cache);
        model.loadZones(token, std::nullopt, 1, QString("x"), false);
        ASSERT_TRUE(settle(model));
        EXPECT_EQ(model.zones().size(), 2);
        EXPECT_EQ(model.totalCount(), c.expectCount);
        EXPECT_EQ(model.totalPages(), c.expectPages);
    }
    // Each custom server ended with its own round of the loop, so the static URL is pointed back
    // at the fixture's server.
    CloudflareAPIClient::setBaseURL(server.baseURL());
}

// A page that could not be read shows its failure, never the zones of the page before it.
TEST_F(ZonesViewModelTest, FailedLoadShowsNoOtherPagesZonesAndTheNextLoadClearsTheError)
{
    ZonesViewModel model(cache);
    model.loadZones(token, accountA, 1, std::nullopt, false);
    ASSERT_TRUE(settle(model));
    // Kept to prove at the end that the retry shows page 2 and not these rows again.
    const QList<Zone> before = model.zones();

    server.injectFault("GET", QRegularExpression("^/zones$"), FakeCloudflareServer::Fault::error(403, 9109, "Unauthorized to access requested resource"), 1);
    model.loadZones(token, accountA, 2, std::nullopt, false);
    ASSERT_TRUE(settle(model));
    ASSERT_TRUE(model.errorMessage());
    EXPECT_EQ(*model.errorMessage(), "Unauthorized to access requested resource");
    EXPECT_TRUE(model.zones().isEmpty());
    // The page number moves on even though the load failed, so the screen names the page that
    // could not be read.
    EXPECT_EQ(model.currentPage(), 2);

    model.loadZones(token, accountA, 2, std::nullopt, false);
    // Checked before the answer can arrive: starting a load clears the old error, not its success.
    EXPECT_FALSE(model.errorMessage());
    ASSERT_TRUE(settle(model));
    EXPECT_NE(model.zones(), before);
}

TEST_F(ZonesViewModelTest, PagingStepsStopAtTheEnds)
{
    ZonesViewModel model(cache);
    model.loadZones(token, accountA, 1, std::nullopt, false);
    ASSERT_TRUE(settle(model));
    // Drops the first load's request, so the final list holds only what the paging steps sent.
    server.clearRequests();
    model.previousPage(token, accountA);
    EXPECT_TRUE(zoneRequests().isEmpty());
    model.nextPage(token, accountA);
    ASSERT_TRUE(settle(model));
    model.nextPage(token, accountA);
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(model.currentPage(), 3);
    // Page 3 is the last one, with zones 21 to 25.
    EXPECT_EQ(model.zones().size(), 5);
    model.nextPage(token, accountA);
    EXPECT_EQ(zoneRequests(), (QStringList{"2/10 - acc-a", "3/10 - acc-a"}));
}

} // namespace
