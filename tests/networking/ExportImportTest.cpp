// Whole zones out to export data and back in, against the fake's store.
#include "ClientFixture.h"

#include "networking/ErrorText.h"
#include "networking/RequestBudget.h"
#include "platform/HttpSession.h"
#include "support/OverfilledPage.h"
#include "support/ScaledClock.h"

#include <QScopeGuard>
#include <QTest>

using Fault = FakeCloudflareServer::Fault;
using namespace std::chrono_literals;

TEST_F(ClientTest, ExportOfNoZonesSendsNothing)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const ZoneExportData data = runSync(client.exportZones({}));
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(data.version, "1.0");
    EXPECT_TRUE(data.zones.isEmpty());
    EXPECT_GE(data.exportDate, before);
}

TEST_F(ClientTest, ExportReadsZonesInOrderWithAllTheirRecords)
{
    const QString second = server.addZone("second.example", account).id;
    server.addRecord(zoneId, "A", "www", "192.0.2.1", 300, true);
    server.addRecord(zoneId, "MX", "@", "mail.example.com", 1, false, 10);
    server.addGeneratedRecords(second, 150); // more than the API's default page

    const ZoneExportData data = runSync(client.exportZones({second, zoneId}));
    ASSERT_EQ(data.zones.size(), 2);
    EXPECT_EQ(data.zones[0].name, "second.example");
    EXPECT_EQ(data.zones[0].dnsRecords.size(), 150);
    const ExportedZone &first = data.zones[1];
    EXPECT_EQ(first.id, zoneId);
    EXPECT_EQ(first.accountId, account);
    EXPECT_EQ(first.accountName, "Main");
    EXPECT_EQ(first.status, "active");
    ASSERT_EQ(first.dnsRecords.size(), 2);
    EXPECT_EQ(first.dnsRecords[0].ttl, 300);
    EXPECT_EQ(first.dnsRecords[0].proxied, true);
    EXPECT_EQ(first.dnsRecords[1].priority, 10);
}

TEST_F(ClientTest, ExportStopsAtTheFirstFailedRead)
{
    const QString second = server.addZone("second.example", account).id;
    const QString third = server.addZone("third.example", account).id;
    server.injectFault("GET", "/zones/" + second, Fault::error(403, 9109, "Unauthorized to access requested resource"));
    server.clearRequests();
    expectAPIError(failureOf(client.exportZones({zoneId, second, third})), APIError::Kind::httpError, 403,
                   "Unauthorized to access requested resource");
    // Details and records of the first zone, the failed details of the second, nothing of the third.
    EXPECT_EQ(server.requestCount(), 3);
}

TEST_F(ClientTest, ImportCreatesZonesAndRecordsAndReportsEachFailure)
{
    ZoneExportData data;
    ExportedZone good;
    good.name = "imported.example";
    good.type = "full";
    good.accountId = "not-an-account"; // overridden by the argument below
    ExportedDNSRecord a{"www.imported.example", "A", "192.0.2.1", 300, true, std::nullopt, QStringLiteral(""), std::nullopt};
    ExportedDNSRecord mx{"imported.example", "MX", "mail.imported.example", 1, true, 10, QStringLiteral("mail"), std::nullopt};
    ExportedDNSRecord cname{"c.imported.example", "cname", "x.example", 1, true, std::nullopt, std::nullopt, std::nullopt};
    ExportedDNSRecord bad{"bad.imported.example", "BOGUS", "?", 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    good.dnsRecords = {a, mx, cname, bad};
    ExportedZone existing;
    existing.name = "example.com"; // already in the store
    existing.type = "full";
    existing.dnsRecords = {a, mx};
    data.zones = {existing, good};

    server.clearRequests();
    const ImportResult result = runSync(client.importZones(data, account, 0ms));
    ASSERT_EQ(result.results.size(), 2);
    EXPECT_EQ(result.successfulZones(), 1);
    EXPECT_EQ(result.failedZones(), 1);

    const ZoneImportResult &failed = result.results[0];
    EXPECT_EQ(failed.zoneName, "example.com");
    EXPECT_FALSE(failed.success);
    EXPECT_FALSE(failed.zoneId);
    EXPECT_EQ(failed.importedRecords, 0);
    EXPECT_EQ(failed.failedRecords, 0);
    EXPECT_EQ(failed.untriedRecords, 2); // never sent: not counted as failed
    EXPECT_EQ(failed.errors, "HTTP 400: example.com already exists");

    const ZoneImportResult &created = result.results[1];
    EXPECT_TRUE(created.success);
    ASSERT_TRUE(created.zoneId);
    EXPECT_EQ(server.zone(*created.zoneId)->accountId, account);
    EXPECT_EQ(created.importedRecords, 2);
    EXPECT_EQ(created.failedRecords, 2); // the API takes types in capitals only
    EXPECT_EQ(created.errors.value_or("").toStdString(),
              "Failed to import c.imported.example (cname): DNS record type is invalid.\n"
              "Failed to import bad.imported.example (BOGUS): DNS record type is invalid.");

    // Bodies: an empty comment is left out; the unknown types were refused without a request.
    const auto posts = server.requests("POST", ".*/dns_records");
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[0].json(), (QJsonObject{{"name", "www.imported.example"}, {"type", "A"}, {"content", "192.0.2.1"},
                                            {"ttl", 300}, {"proxied", true}}));
    EXPECT_EQ(posts[1].json(), (QJsonObject{{"name", "imported.example"}, {"type", "MX"}, {"content", "mail.imported.example"},
                                            {"ttl", 1}, {"priority", 10}, {"comment", "mail"}}));
}

TEST_F(ClientTest, ImportWithoutAnAccountUsesEachZonesOwn)
{
    const QString other = server.addAccount("Other", "acc2").id;
    ZoneExportData data;
    ExportedZone withAccount;
    withAccount.name = "one.example";
    withAccount.type = "full";
    withAccount.accountId = other;
    ExportedZone withoutAccount;
    withoutAccount.name = "two.example";
    withoutAccount.type = "full";
    data.zones = {withAccount, withoutAccount};
    const ImportResult result = runSync(client.importZones(data, std::nullopt, 0ms));
    ASSERT_EQ(result.successfulZones(), 1);
    const auto creations = server.requests("POST", "/zones");
    ASSERT_EQ(creations.size(), 1);
    EXPECT_EQ(creations[0].json().value("account").toObject().value("id").toString(), other);
    EXPECT_FALSE(result.results[0].errors);
    // A zone with no account of its own, and none chosen, is not sent.
    EXPECT_FALSE(result.results[1].success);
    EXPECT_EQ(result.results[1].errors, "Choose an account for the new zone.");
}

namespace {

// A file of one zone with one A record at its apex.
ZoneExportData oneZoneWithOneRecord(const QString &name)
{
    ExportedZone zone;
    zone.name = name;
    zone.type = "full";
    zone.dnsRecords = {ExportedDNSRecord{name, "A", "192.0.2.1", 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
    ZoneExportData data;
    data.zones = {zone};
    return data;
}

// The import a run again starts from: its zone made, its first record's create answered by a gateway.
ZoneExportData twoRecordsInMovedExample()
{
    ZoneExportData data = oneZoneWithOneRecord("moved.example");
    data.zones[0].dnsRecords.append(
        ExportedDNSRecord{"mail.moved.example", "A", "192.0.2.2", 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    return data;
}

ImportResult importWithTheFirstRecordCreateLost(FakeCloudflareServer &server, const CloudflareAPIClient &client,
                                                const ZoneExportData &data, const QString &account,
                                                std::shared_ptr<CloudflareAPIClient::ImportTries> tries)
{
    server.injectFault("POST", QRegularExpression("^/zones/[^/]+/dns_records$"), Fault::html(502));
    return runSync(client.importZones(data, account, 0ms, std::move(tries)));
}

} // namespace

TEST_F(ClientTest, ImportWaitsBeforeTheRecordsOfACreatedZone)
{
    // The pause is the budget's wait, on its clock: it ran its whole length.
    const ScaledClock clock(QDateTime::currentDateTimeUtc(), 1);
    RequestBudget::shared().setClock(&clock);
    const auto restore = qScopeGuard([] { RequestBudget::shared().setClock(nullptr); });
    const ZoneExportData data = oneZoneWithOneRecord("wait.example");
    EXPECT_EQ(runSync(client.importZones(data, account, 200ms)).results[0].importedRecords, 1);
    EXPECT_TRUE(clock.ranOut().contains(200ms)) << clock.ranOut().size();
}

// The pause between a zone and its records ends inside the quit, with no event loop after it: nothing of
// the zone's records is sent and the import ends, its records failed.
TEST_F(ClientTest, TheImportsPauseEndsInsideTheQuit)
{
    const ZoneExportData data = oneZoneWithOneRecord("quit.example");
    server.clearRequests();
    auto import = client.importZones(data, account, 10min);
    ASSERT_TRUE(waitUntil([&] { return server.requests("POST", "/zones").size() == 1; }));
    // Let the zone's answer come in, so the import stands in its pause.
    EXPECT_FALSE(QTest::qWaitFor([&] { return import.isReady(); }, 200));

    RequestBudget::shared().endWaits();
    HttpSession::stopSending();

    ASSERT_TRUE(import.isReady());
    const ImportResult result = runSync(std::move(import));
    ASSERT_EQ(result.results.size(), 1);
    EXPECT_EQ(result.results[0].importedRecords, 0);
    EXPECT_EQ(result.results[0].failedRecords, 1);
    EXPECT_TRUE(server.requests("POST", ".*/dns_records").isEmpty()) << "only the zone was created";
}

// A zone of the imported name was there already: a create the server never answered is settled by a zone of
// that name that was not, so nothing is written into the one that was.
TEST_F(ClientTest, AnImportWhoseZoneCreateStaysUnknownWritesNothingIntoAZoneOfThatNameAlreadyThere)
{
    const QString existing = server.addZone("taken.example", account).id;
    server.injectFault("POST", "/zones", Fault::dropped());
    const ImportResult result = runSync(client.importZones(oneZoneWithOneRecord("taken.example"), account, 0ms));
    ASSERT_EQ(result.results.size(), 1);
    EXPECT_FALSE(result.results[0].success);
    // Closed once it left: the server may still act, so it may or may not have been made.
    EXPECT_EQ(result.results[0].errors,
              "The connection closed before the server answered. The change may or may not have been made.");
    EXPECT_TRUE(server.records(existing).isEmpty());
    EXPECT_TRUE(server.requests("POST", ".*/dns_records").isEmpty());
    EXPECT_EQ(server.requests("POST", "/zones").size(), 1);
}

// Run again after a record's create was answered by a gateway: the zone the first run made is found by its name
// and not created again, and of its records only the one it lacks is sent.
TEST_F(ClientTest, AnImportRunAgainReadsFirstAndSendsOnlyWhatTheServerLacks)
{
    const ZoneExportData data = twoRecordsInMovedExample();
    const auto tries = std::make_shared<CloudflareAPIClient::ImportTries>();
    const ImportResult first = importWithTheFirstRecordCreateLost(server, client, data, account, tries);
    ASSERT_EQ(first.results.size(), 1);
    EXPECT_EQ(first.results[0].importedRecords, 1);
    EXPECT_EQ(first.results[0].failedRecords, 0);
    EXPECT_EQ(first.results[0].unknownRecords, 1) << "a gateway's answer may or may not have been made";

    const int before = server.requestCount();
    const ImportResult again = runSync(client.importZones(data, account, 0ms, tries));
    ASSERT_EQ(again.results.size(), 1);
    EXPECT_EQ(again.results[0].zoneId, first.results[0].zoneId);
    EXPECT_EQ(again.results[0].importedRecords, 2);
    EXPECT_EQ(again.results[0].failedRecords, 0);
    QStringList writes;
    for (const auto &request : server.requests().mid(before))
        if (request.method != "GET")
            writes << QString::fromUtf8(request.method) + ' ' + request.json().value("name").toString();
    EXPECT_EQ(writes, QStringList{"POST moved.example"});
    EXPECT_EQ(server.requests("POST", "/zones").size(), 1);
    EXPECT_EQ(server.records(*first.results[0].zoneId).size(), 2);
}

// A read keeps at most the page it asked for. A zone whose answer held more is not whole: it is not written into
// an export as if it were, and an import run again does not take it for what the zone holds (a record past the
// page would be sent twice).
TEST_F(ClientTest, AZoneReadFromAnOverfilledAnswerIsNotExportedNorTrustedByAnImportRunAgain)
{
    const qsizetype overfilled = CloudflareAPIClient::dnsRecordsPerPage + 1;
    const auto overfill = [&](const QString &zone, const QString &name) {
        server.injectFault("GET", "/zones/" + zone + "/dns_records",
                           Fault::raw(200, dnsRecordsAnswer(0, overfilled, overfilled, 1, overfilled, name)));
    };

    overfill(zoneId, "example.com");
    expectAPIError(failureOf(client.exportZones({zoneId})), APIError::Kind::apiError, 0,
                   "The server sent more records for example.com than a page holds, so the export would not be "
                   "whole, and nothing was saved.");

    const ZoneExportData data = twoRecordsInMovedExample();
    const auto tries = std::make_shared<CloudflareAPIClient::ImportTries>();
    const ImportResult first = importWithTheFirstRecordCreateLost(server, client, data, account, tries);
    ASSERT_EQ(first.results.size(), 1);
    ASSERT_TRUE(first.results[0].zoneId);
    const QString moved = *first.results[0].zoneId;
    const qsizetype stored = server.records(moved).size();

    overfill(moved, "moved.example");
    const int before = server.requestCount();
    const ImportResult again = runSync(client.importZones(data, account, 0ms, tries));
    ASSERT_EQ(again.results.size(), 1);
    EXPECT_EQ(again.results[0].importedRecords, 0);
    EXPECT_EQ(again.results[0].untriedRecords, 2);
    EXPECT_EQ(again.results[0].errors, "The zone could not be read, so nothing was sent. The server sent more records "
                                       "than a page holds, so the read was not the whole zone.");
    for (const auto &request : server.requests().mid(before))
        EXPECT_EQ(request.method, "GET") << request.path.constData();
    EXPECT_EQ(server.records(moved).size(), stored);
}

TEST_F(ClientTest, StructuredRecordsSurviveAnExportFileAndAreImportedWithTheirData)
{
    FakeCloudflareServer::Record srv;
    srv.type = "SRV";
    srv.name = "_sip._tcp";
    srv.content = "5 5060 sip.example.net";
    srv.priority = 10;
    srv.data = QJsonObject{{"priority", 10}, {"weight", 5}, {"port", 5060}, {"target", "sip.example.net"}};
    server.addRecord(zoneId, srv);
    FakeCloudflareServer::Record caa;
    caa.type = "CAA";
    caa.name = "@";
    caa.content = "0 issue \"letsencrypt.org\"";
    caa.data = QJsonObject{{"flags", 0}, {"tag", "issue"}, {"value", "letsencrypt.org"}};
    server.addRecord(zoneId, caa);
    server.addRecord(zoneId, "A", "www", "192.0.2.1");

    const ZoneExportData exported = runSync(client.exportZones({zoneId}));
    ZoneExportData read = ZoneExportData::fromFileBytes(exported.toFileBytes());
    ASSERT_EQ(read.zones.size(), 1);
    read.zones[0].name = "copy.example";
    server.clearRequests();
    const ImportResult result = runSync(client.importZones(read, account, 0ms));
    ASSERT_EQ(result.results.size(), 1);
    EXPECT_EQ(result.results[0].importedRecords, 3);
    EXPECT_EQ(result.results[0].failedRecords, 0);

    const auto posts = server.requests("POST", ".*/dns_records");
    ASSERT_EQ(posts.size(), 3);
    QHash<QString, QJsonObject> dataByType;
    for (const auto &post : posts)
        dataByType.insert(post.json().value("type").toString(), post.json().value("data").toObject());
    EXPECT_EQ(dataByType.value("SRV"), srv.data);
    EXPECT_EQ(dataByType.value("CAA"), caa.data);
    EXPECT_TRUE(dataByType.value("A").isEmpty());
}

TEST_F(ClientTest, ImportOfAnOlderFileBuildsTheDataOfStructuredRecordsFromTheirContent)
{
    ZoneExportData data;
    ExportedZone zone;
    zone.name = "older.example";
    zone.type = "full";
    zone.dnsRecords = {
        ExportedDNSRecord{"_sip._tcp.older.example", "SRV", "10 5 5060 sip.example.net", 1, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt},
        ExportedDNSRecord{"older.example", "CAA", "128 issuewild \"ca.example; account=1\"", 1, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt},
    };
    data.zones = {zone};
    const ImportResult result = runSync(client.importZones(data, account, 0ms));
    EXPECT_EQ(result.results[0].importedRecords, 2);
    const auto posts = server.requests("POST", ".*/dns_records");
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[0].json().value("data").toObject(),
              (QJsonObject{{"priority", 10}, {"weight", 5}, {"port", 5060}, {"target", "sip.example.net"}}));
    EXPECT_EQ(posts[1].json().value("data").toObject(),
              (QJsonObject{{"flags", 128}, {"tag", "issuewild"}, {"value", "ca.example; account=1"}}));
}
