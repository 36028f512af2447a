// What the reads return, how they page and query, and how strictly their answers are read.
#include "ClientFixture.h"

#include "models/DecodingError.h"
#include "networking/ErrorText.h"

#include <QJsonArray>
#include <QScopeGuard>

using namespace std::chrono_literals;

using Fault = FakeCloudflareServer::Fault;

// Compares the decoded fields with what the fake server holds, one read after the other.
TEST_F(ClientTest, ReadsReturnTheDecodedResults)
{
    const User user = runSync(client.getUser());
    EXPECT_EQ(user.id, server.user().id);
    EXPECT_EQ(user.email, "user@example.com");
    EXPECT_EQ(user.firstName, "Sam");

    const auto accounts = runSync(client.listAccounts());
    // Stops here on a wrong size, since the lines below index into the list.
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts[0].id, account);
    EXPECT_EQ(accounts[0].name, "Main");

    const ZoneDetail detail = runSync(client.getZoneDetails(zoneId));
    EXPECT_EQ(detail.id, zoneId);
    EXPECT_EQ(detail.name, "example.com");
    ASSERT_TRUE(detail.account);
    EXPECT_EQ(detail.account->id, account);

    EXPECT_EQ(runSync(client.verifyToken()), "active");
    // A disabled token is still a successful answer: the status comes back as text and nothing is
    // thrown.
    server.setTokenStatus("disabled");
    EXPECT_EQ(runSync(client.verifyToken()), "disabled");
}

TEST_F(ClientTest, RefusedTokenGivesTheAPIMessage)
{
    server.refuseToken("bad");
    // A client of its own holds the refused token, so the fixture's client is left as it was.
    CloudflareAPIClient refused(QStringLiteral("bad"));
    expectAPIError(failureOf(refused.verifyToken()), APIError::Kind::httpError, 401, "Invalid API Token");
}

// Compares the query as raw bytes, so that the order of the parameters and their percent-encoding
// are checked too, which a lookup by name would not show.
TEST_F(ClientTest, ListZonesSendsItsQueryInOrder)
{
    struct Case
    {
        std::optional<QString> accountId;
        int page, perPage;
        std::optional<QString> search;
        QByteArray rawQuery;
    };
    // An empty account id is still sent, as "account.id=", while an empty search leaves the name
    // parameter out. The colon is encoded as %3A and a space as %20, not as a plus sign.
    const Case cases[] = {
        {std::nullopt, 1, 20, std::nullopt, "page=1&per_page=20"},
        {QStringLiteral("abc"), 2, 50, QStringLiteral("shop"), "account.id=abc&name=contains%3Ashop&page=2&per_page=50"},
        {QStringLiteral(""), 1, 20, QStringLiteral(""), "account.id=&page=1&per_page=20"},
        {std::nullopt, 3, 5, QStringLiteral("my shop"), "name=contains%3Amy%20shop&page=3&per_page=5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rawQuery.toStdString());
        runSync(client.listZones(c.accountId, c.page, c.perPage, c.search));
        EXPECT_EQ(server.lastRequest().rawQuery, c.rawQuery);
        // The decoded value is looked up only where a search was sent; the other rows have no name
        // parameter.
        if (c.search && !c.search->isEmpty()) {
            EXPECT_EQ(server.lastRequest().queryValue("name"), "contains:" + *c.search);
        }
    }
}

TEST_F(ClientTest, ListZonesReturnsTheWholeEnvelopeOfOnePage)
{
    // With the fixture's own zone these make 61, so pages of 50 give 50 and then 11, and
    // total_pages is 2.
    server.addZones(60, account);
    const ZonesResponse first = runSync(client.listZones(account, 1, 50, std::nullopt));
    EXPECT_TRUE(first.success);
    EXPECT_EQ(first.result.size(), 50);
    ASSERT_TRUE(first.resultInfo);
    EXPECT_EQ(first.resultInfo->totalCount, 61);
    EXPECT_EQ(first.resultInfo->totalPages, 2);
    const ZonesResponse second = runSync(client.listZones(account, 2, 50, std::nullopt));
    EXPECT_EQ(second.result.size(), 11);
    // A part from inside the name finds the zone, so the search is not bound to the start of it.
    const ZonesResponse found = runSync(client.listZones(account, 1, 50, QStringLiteral("xample")));
    ASSERT_EQ(found.result.size(), 1);
    EXPECT_EQ(found.result[0].name, "example.com");
}

TEST_F(ClientTest, ListDNSRecordsReadsEveryPage)
{
    // One record more than a page of 5,000, so that the second page holds a single record.
    server.addGeneratedRecords(zoneId, 5001);
    // The fake builds each 5,000-record page on this thread, inside the client's wall-time limits; on a starved
    // machine that alone can outlast them. Paging is what is tested here, the limits have tests of their own.
    CloudflareAPIClient::setTimeoutsForTesting(10min, 10min, 10min);
    // The limits are set through static functions and outlast this test's client. The guard puts
    // them back on every way out, an ASSERT that returns early included.
    const auto restore = qScopeGuard([] { CloudflareAPIClient::restoreDefaultTimeouts(); });
    // Waits a minute longer than the client's own limits, so that a stuck read would end with the
    // client's error first.
    const DNSRecordsResponse all = runSync(client.listDNSRecords(zoneId), 11min);
    EXPECT_EQ(all.result.size(), 5001);
    const auto requests = server.requests("GET", ".*/dns_records");
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].rawQuery, "page=1&per_page=5000");
    EXPECT_EQ(requests[1].rawQuery, "page=2&per_page=5000");
    // The size alone would not show a page read twice; 5,001 different ids do.
    QSet<QString> ids;
    for (const auto &record : all.result)
        ids.insert(record.id);
    EXPECT_EQ(ids.size(), 5001);
    ASSERT_TRUE(all.resultInfo);
    // The count describes the joined list, not the last page, which held one record.
    EXPECT_EQ(all.resultInfo->count, 5001);
    EXPECT_EQ(all.resultInfo->totalCount, 5001);
}

TEST_F(ClientTest, ListDNSRecordsPagingEdges)
{
    // A route of our own shows each kind of paging answer.
    struct Case
    {
        const char *name;
        // Gets the page number from the query and builds the answer for it, so a row can describe
        // any number of pages.
        std::function<FakeCloudflareServer::Response(int page)> answer;
        int records;
        int requests;
    };
    const auto recordJson = [&](int n) {
        return QJsonObject{{"id", QString("r%1").arg(n)}, {"type", "A"}, {"name", "a"}, {"content", "192.0.2.1"}};
    };
    // Ids start at page * 100, so page 1 gives r100, r101, r102 and page 2 starts at r200. They
    // stay distinct across pages as long as a page holds at most 100 records.
    const auto pageOf = [&](int page, int count, QJsonObject info) {
        QJsonArray list;
        for (int i = 0; i < count; ++i)
            list.append(recordJson(page * 100 + i));
        return FakeCloudflareServer::ok(list, info);
    };
    // Without a value for pages the total_pages key is left out altogether, not sent as null.
    const auto info = [](int page, int count, int total, std::optional<int> pages) {
        QJsonObject o{{"page", page}, {"per_page", 3}, {"count", count}, {"total_count", total}};
        if (pages)
            o.insert("total_pages", *pages);
        return o;
    };
    // With 3 per page, a total of 7 needs 3 pages, whether total_pages says so or not. Where
    // total_pages is always one ahead, reading stops after page 3, as 9 records cover the 7. In
    // the last row page 1 claims 6 and page 2 claims 9: the 6 holds, so two pages are enough.
    const Case cases[] = {
        {"no result_info: the only page", [&](int p) { return pageOf(p, 3, {}); }, 3, 1},
        {"three pages", [&](int p) { return pageOf(p, p < 3 ? 3 : 1, info(p, p < 3 ? 3 : 1, 7, 3)); }, 7, 3},
        {"total_pages missing: worked out from the counts",
         [&](int p) { return pageOf(p, p < 3 ? 3 : 1, info(p, p < 3 ? 3 : 1, 7, std::nullopt)); }, 7, 3},
        {"claims more pages than it has: an empty page ends it",
         [&](int p) { return pageOf(p, p == 1 ? 3 : 0, info(p, p == 1 ? 3 : 0, 999, 333)); }, 3, 2},
        {"claims more pages than it has: a short page ends it",
         [&](int p) { return pageOf(p, p == 2 ? 2 : 3, info(p, p == 2 ? 2 : 3, 999, 333)); }, 5, 2},
        {"always one page more: total_count ends it",
         [&](int p) { return pageOf(p, 3, info(p, 3, 7, p + 1)); }, 9, 3},
        {"total_count and total_pages grow with every page: the first total holds",
         [&](int p) { return pageOf(p, 3, info(p, 3, 3 * p + 3, p + 1)); }, 6, 2},
    };
    // The route is registered once and answers through this pointer, so it must point to a row
    // before a listing is read.
    const Case *current = nullptr;
    server.route("GET", "/zones/[^/]+/dns_records", [&](const FakeCloudflareServer::Request &r) {
        return current->answer(r.queryValue("page").toInt());
    });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        // Forgets the previous row's requests, so that the count below belongs to this row.
        server.clearRequests();
        EXPECT_EQ(runSync(client.listDNSRecords(zoneId)).result.size(), c.records);
        EXPECT_EQ(server.requestCount(), c.requests);
    }
}

TEST_F(ClientTest, ListDNSRecordsFailureOnALaterPageFailsTheWholeList)
{
    server.addGeneratedRecords(zoneId, 5001);
    // Used for one request, so it hits page 1: "{}" is valid JSON but does not decode as a
    // listing.
    server.injectFault("GET", QRegularExpression(".*/dns_records"), Fault::raw(200, "{}"), 1);
    EXPECT_TRUE(failsWith<DecodingError>(failureOf(client.listDNSRecords(zoneId))));
    // Let page 1 through, then fail page 2.
    server.route("GET", "/zones/[^/]+/dns_records", [&](const FakeCloudflareServer::Request &r) {
        // Page 1 announces a second page through its totals, which makes the client ask for it.
        // The one record already read must not come back as a short list: the 500 is thrown in its
        // place.
        if (r.queryValue("page") == "2")
            return FakeCloudflareServer::error(500, 1, "boom");
        QJsonArray one{QJsonObject{{"id", "r"}, {"type", "A"}, {"name", "a"}, {"content", "c"}}};
        return FakeCloudflareServer::ok(
            one, QJsonObject{{"page", 1}, {"per_page", 1}, {"count", 1}, {"total_count", 2}, {"total_pages", 2}});
    });
    expectAPIError(failureOf(client.listDNSRecords(zoneId)), APIError::Kind::httpError, 500, "boom");
}

TEST_F(ClientTest, ListDNSRecordsFailureBodiesThatDecodeAsTheList)
{
    struct Case
    {
        QByteArray body;
        QString message;
    };
    // No errors field at all gives "Unknown error", an empty one gives an empty message, and
    // several messages are joined with a comma. Each body has the fields of a listing, so the
    // failure has to be seen although the body would decode.
    const Case cases[] = {
        {R"({"success":false,"result":[]})", "Unknown error"},
        {R"({"success":false,"errors":[],"result":[]})", ""},
        {R"({"success":false,"errors":[{"code":1,"message":"A"},{"code":2,"message":"B"}],"result":[]})", "A, B"},
        {R"({"success":false,"errors":[{"code":1,"message":"A"}],"result":null})", "A"},
    };
    for (const auto &c : cases) {
        server.injectFault("GET", QRegularExpression(".*/dns_records"), Fault::raw(404, c.body));
        expectAPIError(failureOf(client.listDNSRecords(zoneId)), APIError::Kind::httpError, 404, c.message);
    }
}

// The rate-limit reading is static, shared by the clients, and a DNS record listing must leave it
// alone.
TEST_F(ClientTest, ListDNSRecordsNeverChangesTheReading)
{
    // Sets a reading first; without one there would be nothing to compare with.
    runSync(client.getUser());
    const auto before = CloudflareAPIClient::currentRateLimit();
    // From here the server announces 3 and 3, so a listing that stored its headers would show up
    // as a changed reading.
    server.setRateLimit(3, 3);
    runSync(client.listDNSRecords(zoneId));
    EXPECT_EQ(CloudflareAPIClient::currentRateLimit()->remaining, before->remaining);
    EXPECT_EQ(CloudflareAPIClient::currentRateLimit()->resetInSeconds, before->resetInSeconds);
}

TEST_F(ClientTest, SuccessTrueWithoutAResultFailsWhereAResultIsNeeded)
{
    struct Case
    {
        const char *name;
        QByteArray body;
        // A function and not a ready result, so that the request starts only after the row's fault
        // has been injected.
        std::function<std::exception_ptr()> call;
        QString message;
    };
    const Case cases[] = {
        {"user, errors empty", R"({"success":true,"errors":[],"result":null})", [&] { return failureOf(client.getUser()); }, ""},
        {"user, no errors", R"({"success":true})", [&] { return failureOf(client.getUser()); }, "Unknown error"},
        {"zone detail", R"({"success":true,"errors":[]})", [&] { return failureOf(client.getZoneDetails(zoneId)); }, ""},
        {"created zone", R"({"success":true,"result":null})",
         [&] { return failureOf(client.createZone("n.example", account, "full")); }, "Unknown error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Matches any method and path, because the rows call different endpoints.
        server.injectFault("*", QRegularExpression(".*"), Fault::raw(200, c.body));
        // The kind is apiError with status 0, not httpError: the answer came with a 200 and failed
        // for its content.
        expectAPIError(c.call(), APIError::Kind::apiError, 0, c.message);
    }
    // Listings differ from the single reads above: a null or missing result is a decoding error
    // there, not an API error and not an empty list.
    for (const QByteArray &body : {QByteArray(R"({"success":true,"result":null})"), QByteArray(R"({"success":true})")}) {
        server.injectFault("GET", "/accounts", Fault::raw(200, body));
        EXPECT_TRUE(failsWith<DecodingError>(failureOf(client.listAccounts())));
    }
}

// A number out of its field's range leaves the listing readable through the client too: that record is kept with
// the value unreadable, the others with theirs. (The ranges' cases are the decoder's tests.)
TEST_F(ClientTest, ANumberOutOfRangeLeavesTheListingReadable)
{
    // The adjacent literals join into one body of four records. 3e2 is a whole number in another
    // notation and reads as 300, while 1.5 and "auto" do not fit the field. The priority of r4 is
    // 2 to the power of 64, one past the largest unsigned 64-bit value.
    const QByteArray body = R"({"success":true,"errors":[],"messages":[],"result":[)"
        R"({"id":"r1","type":"A","name":"a","content":"c","ttl":300},)"
        R"({"id":"r2","type":"A","name":"a","content":"c","ttl":1.5},)"
        R"({"id":"r3","type":"A","name":"a","content":"c","ttl":"auto"},)"
        R"({"id":"r4","type":"MX","name":"a","content":"c","ttl":3e2,"priority":18446744073709551616}]})";
    server.injectFault("GET", QRegularExpression(".*/dns_records"), Fault::raw(200, body));
    const auto records = runSync(client.listDNSRecords(zoneId)).result;
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records[0].ttl, 300);
    EXPECT_FALSE(records[0].ttlUnreadable);
    for (int i : {1, 2}) {
        // An empty value alone would look like a record sent without a ttl; the flag tells the two
        // apart.
        EXPECT_EQ(records[i].ttl, std::nullopt) << i;
        EXPECT_TRUE(records[i].ttlUnreadable) << i;
    }
    // The unreadable priority does not take the ttl of the same record with it.
    EXPECT_EQ(records[3].ttl, 300);
    EXPECT_EQ(records[3].priority, std::nullopt);
    EXPECT_TRUE(records[3].priorityUnreadable);

    // A number past what a double holds is no JSON the parser reads: the answer as a whole does not read.
    QByteArray beyond = body;
    // Changes r1 only, as no other record has this text; the rest of the body is the one that was
    // read above.
    beyond.replace("\"ttl\":300", "\"ttl\":-1e400");
    server.injectFault("GET", QRegularExpression(".*/dns_records"), Fault::raw(200, beyond));
    EXPECT_TRUE(failsWith<DecodingError>(failureOf(client.listDNSRecords(zoneId))));
}
