// Every listing road keeps the page it asked for and hands on how many items it left out for a name past its
// limit, with the server's own count as given.
#include "ClientFixture.h"

#include "models/FieldLimits.h"

#include <QJsonArray>

namespace {

using Fault = FakeCloudflareServer::Fault;

// Reduces the different return types of the listings to two numbers, so that one loop can check
// them with the same expectations.
struct Kept
{
    qsizetype items = 0;
    int leftOut = 0;
};

// One road of the client: where its answer comes from, how its items sit in the answer, and what it kept.
struct Road
{
    // Handed to SCOPED_TRACE, so a failed expectation inside the loop tells which road it belongs
    // to.
    const char *name;
    // The path without a query. It is escaped and matched from start to end, so "/accounts" does
    // not also answer for "/accounts/<id>/r2/buckets".
    QString path;
    // The item with this name.
    std::function<QJsonObject(const QString &name)> item;
    // Wraps the items as the endpoint does. It is a function per road because the R2 bucket list
    // sits one level deeper, in result.buckets, while the other roads share withInfo.
    std::function<QJsonObject(const QJsonArray &items)> envelope;
    // The page size the road asks for.
    qsizetype page;
    // A coroutine that takes its arguments by value: they are copied into its frame and stay valid
    // while it is suspended. References could dangle across a co_await.
    std::function<QCoro::Task<Kept>(CloudflareAPIClient client, QString account, QString zone)> read;
};

// The per_page of 50 stays the same for roads with another page size, and count is the number of
// items sent, the overlong one included. Neither is adjusted to the road.
QJsonObject withInfo(const QJsonArray &items)
{
    // One page only, so that the roads reading every page stop after it; the count is the server's.
    return {{"success", true},
            {"errors", QJsonArray()},
            {"messages", QJsonArray()},
            {"result", items},
            {"result_info", QJsonObject{{"page", 1}, {"per_page", 50}, {"count", items.size()}, {"total_count", 123456},
                                        {"total_pages", 1}}}};
}

// Works for a plain member list as well as for a result that is itself the list, as long as size()
// fits a qsizetype without narrowing, which the braces below would refuse.
template <typename T>
Kept kept(const T &items, int leftOut)
{
    return {items.size(), leftOut};
}

// Builds the table of roads. The item function puts the test's name into the field whose limit is
// under test, which is not always "name": the id for accounts, the title for KV namespaces, the
// key for R2 objects.
QList<Road> roads(const QString &account, const QString &zone)
{
    const QString accountPath = "/accounts/" + account;
    // The page size in a row must equal the one its read function really asks for. KV keys, for
    // example, have 100 in both places; if the two differ, the expected count of page - 1 is
    // wrong.
    return {
        {"zones", "/zones", [](const QString &n) { return QJsonObject{{"id", "z1"}, {"name", n}, {"status", "active"}}; },
         withInfo, 50,
         [](CloudflareAPIClient c, QString a, QString) -> QCoro::Task<Kept> {
             const auto r = co_await c.listZones(a, 1, 50, std::nullopt);
             co_return kept(r.result, r.leftOut);
         }},
        {"DNS records", "/zones/" + zone + "/dns_records",
         [](const QString &n) { return QJsonObject{{"id", "r1"}, {"type", "A"}, {"name", n}, {"content", "192.0.2.1"}}; },
         withInfo, CloudflareAPIClient::dnsRecordsPerPage,
         [](CloudflareAPIClient c, QString, QString z) -> QCoro::Task<Kept> {
             const auto r = co_await c.listDNSRecords(z);
             co_return kept(r.result, r.leftOut);
         }},
        {"accounts", "/accounts", [](const QString &n) { return QJsonObject{{"id", n}, {"name", "A"}, {"type", "standard"}}; },
         withInfo, CloudflareAPIClient::accountsPerPage,
         [](CloudflareAPIClient c, QString, QString) -> QCoro::Task<Kept> {
             const auto r = co_await c.listAccounts();
             // Here the result is itself the list and carries leftOut beside its items, so it is
             // passed whole; the same holds for R2 buckets and tunnels.
             co_return kept(r, r.leftOut);
         }},
        {"KV namespaces", accountPath + "/storage/kv/namespaces",
         [](const QString &n) { return QJsonObject{{"id", "ns"}, {"title", n}}; }, withInfo, 50,
         [](CloudflareAPIClient c, QString a, QString) -> QCoro::Task<Kept> {
             const auto r = co_await c.listKVNamespaces(a, 1, 50);
             co_return kept(r.namespaces, r.leftOut);
         }},
        {"KV keys", accountPath + "/storage/kv/namespaces/ns/keys", [](const QString &n) { return QJsonObject{{"name", n}}; },
         withInfo, 100,
         [](CloudflareAPIClient c, QString a, QString) -> QCoro::Task<Kept> {
             const auto r = co_await c.listKVKeys(a, "ns", std::nullopt, std::nullopt, 100);
             co_return kept(r.keys, r.leftOut);
         }},
        {"R2 buckets", accountPath + "/r2/buckets", [](const QString &n) { return QJsonObject{{"name", n}}; },
         [](const QJsonArray &items) { return QJsonObject{{"success", true}, {"result", QJsonObject{{"buckets", items}}}}; },
         CloudflareAPIClient::r2BucketsPerPage,
         [](CloudflareAPIClient c, QString a, QString) -> QCoro::Task<Kept> {
             const auto r = co_await c.listR2Buckets(a);
             co_return kept(r, r.leftOut);
         }},
        {"R2 objects", accountPath + "/r2/buckets/b/objects", [](const QString &n) { return QJsonObject{{"key", n}}; },
         withInfo, 200,
         [](CloudflareAPIClient c, QString a, QString) -> QCoro::Task<Kept> {
             const auto r = co_await c.listR2Objects(a, "b", std::nullopt, std::nullopt, 200);
             co_return kept(r.objects, r.leftOut);
         }},
        {"tunnels", accountPath + "/cfd_tunnel", [](const QString &n) { return QJsonObject{{"id", "t"}, {"name", n}}; },
         withInfo, CloudflareAPIClient::tunnelsPerPage,
         [](CloudflareAPIClient c, QString a, QString) -> QCoro::Task<Kept> {
             const auto r = co_await c.listTunnels(a, false);
             co_return kept(r, r.leftOut);
         }},
    };
}

} // namespace

// Two rules are checked at once: an answer longer than the page is cut to the page, and an item
// dropped for its name is counted and not replaced by one from beyond the page.
TEST_F(ClientTest, EveryListingKeepsThePageItAskedForAndCountsWhatItLeftOut)
{
    for (const Road &road : roads(account, zoneId)) {
        SCOPED_TRACE(road.name);
        // Twice the page, one of the page's items with a name past every limit.
        QJsonArray items;
        // The overlong name is at index 1, so it lies within the page asked for. With a page of 50
        // the answer holds 100 items: n0, one of 2,000 characters, then n2 to n99.
        for (qsizetype i = 0; i < 2 * road.page; ++i)
            items.append(road.item(i == 1 ? QString(2000, QLatin1Char('n')) : QStringLiteral("n%1").arg(i)));
        // A fault injected with -1 is not used up by one request, so the previous road's is
        // removed before the next one goes in.
        server.clearFaults();
        server.injectFault("GET", QRegularExpression("^" + QRegularExpression::escape(road.path) + "$"),
                           Fault::raw(200, json(road.envelope(items))), -1);
        const Kept result = runSync(road.read(client, account, zoneId));
        // For a page of 50 this is 49: the first 50 items less the overlong one. Dropping first
        // and cutting afterwards would give 50.
        EXPECT_EQ(result.items, road.page - 1);
        EXPECT_EQ(result.leftOut, 1);
    }
}

TEST_F(ClientTest, AListingsCountIsKeptAsTheServerGaveIt)
{
    QJsonArray items;
    // Ten items more than the page of 50, with names short enough to be kept.
    for (int i = 0; i < 60; ++i)
        items.append(QJsonObject{{"id", QStringLiteral("ns%1").arg(i)}, {"title", QStringLiteral("t%1").arg(i)}});
    server.injectFault("GET", QRegularExpression("/storage/kv/namespaces$"), Fault::raw(200, json(withInfo(items))));
    const KVNamespacesPage page = runSync(client.listKVNamespaces(account, 1, 50));
    EXPECT_EQ(page.namespaces.size(), 50);
    ASSERT_TRUE(page.resultInfo);
    // Neither the 60 items sent nor the 50 kept: the total is passed on and not worked out again
    // from the list.
    EXPECT_EQ(page.resultInfo->totalCount, 123456);
    // The ten items cut off past the page are not counted here; leftOut is about items dropped
    // from within it.
    EXPECT_EQ(page.leftOut, 0);
}
