// The three bulk engines against the fake API: one run over several zones each, with every outcome.
#include <gtest/gtest.h>

#include "BulkTestPrinters.h"

#include "networking/CloudflareAPIClient.h"
#include "services/DNSHistoryService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "viewmodels/BulkDNSDeleteViewModel.h"
#include "viewmodels/BulkDNSUpdateRecordsViewModel.h"
#include "viewmodels/BulkDNSUpdateViewModel.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

using Fault = FakeCloudflareServer::Fault;

namespace {

// Runs the bulk view models through their asynchronous create, update and delete runs and compares
// the counts, error lines, summary text and history entries they leave behind. A test seeds zones
// and records in the fake server, injects faults for the paths it wants to break, starts a run
// with a completion, and waits until the Outcome is marked as called. The results arrive through
// the event loop, so an Outcome holds nothing useful before that wait. The client's base URL and
// the DNS history are shared by the whole process, which is why the fixture sets them up afresh
// for each test.
struct Outcome
{
    bool called = false;
    // Counted as well as flagged, so that a completion delivered twice for one run can be told
    // from a single one.
    int calls = 0;
    // Both counts start at -1, which no finished run reports, so an expected 0 cannot be met by a
    // completion that never stored its numbers.
    int successCount = -1;
    int errorCount = -1;
    QStringList errorLines;
    // Taken inside the completion, so it shows that the model had already set its message when it
    // called back, not some time afterwards.
    QString summaryAtCompletion;
};

// A well-formed successful listing without records. Sent in place of the real answer, it makes a
// zone look empty although the fake still holds its records.
const QByteArray kEmptyList =
    R"({"success":true,"errors":[],"messages":[],"result":[],)"
    R"("result_info":{"page":1,"per_page":100,"count":0,"total_count":0,"total_pages":1}})";

class BulkEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a new fixture and with it a new server, while the base URL is static.
        // Without this line the client would keep the address of an earlier test's server.
        CloudflareAPIClient::setBaseURL(server.baseURL());
        // The tests compare exact entry counts and positions, so entries left by an earlier test
        // would shift them.
        DNSHistoryService::shared().clearHistory();
    }
    void TearDown() override { server.clearFaults(); }

    // A zone in the fake and in the list the sheet would hand over.
    QString addZone(const QString &name)
    {
        // The id comes from the fake, and the tests need it for seeding records and for building
        // fault paths. The zone goes into both places because a run looks up the ids it is given
        // in the list, not on the server.
        const auto &zone = server.addZone(name);
        zones << Zone{zone.id, zone.name, zone.status};
        return zone.id;
    }

    // Builds a completion that fits whichever view model is passed. It keeps references to both
    // arguments, so the outcome and the model must outlive the run; the tests hold them as locals
    // and wait for the call before leaving.
    template <typename Model>
    typename Model::Completion recorder(Outcome &outcome, Model &model)
    {
        return [&outcome, &model](int s, int e, QStringList lines) {
            outcome.called = true;
            ++outcome.calls;
            outcome.successCount = s;
            outcome.errorCount = e;
            outcome.errorLines = lines;
            // The error message wins over the success message, and an empty string stands for
            // neither being set.
            outcome.summaryAtCompletion = model.errorMessage().value_or(model.successMessage().value_or(QString()));
        };
    }

    static QSet<QString> batchIds()
    {
        QSet<QString> ids;
        for (const DNSHistoryEntry &entry : DNSHistoryService::shared().entries())
            ids << entry.batchId.value_or(QStringLiteral("<none>"));
        return ids;
    }

    FakeCloudflareServer server;
    QList<Zone> zones;
};

} // namespace

// Seven ids go in, each meeting a different path: an update, a create, an unknown id, a failing
// listing, a failing update, a create refused as a duplicate, and a name already taken by a CNAME.
TEST_F(BulkEngineTest, CreateOrUpdateRunCoversEveryOutcomeOfAZone)
{
    const QString updated = addZone("one.test");
    // The old content and the TTL of 300 are given here because the history entry of the update is
    // checked for them further down.
    server.addRecord(updated, "A", "www", "192.0.2.1", 300);
    const QString created = addZone("two.test");
    const QString listFails = addZone("three.test");
    const QString updateFails = addZone("four.test");
    server.addRecord(updateFails, "A", "www", "192.0.2.1");
    const QString conflict = addZone("five.test");
    server.addRecord(conflict, "A", "www", "192.0.2.10");
    const QString clash = addZone("six.test");
    server.addRecord(clash, "CNAME", "www", "target.example.org");

    // The count of -1 keeps a fault in place for the whole run, so asking again would not get
    // round it; the listing fault with a count of 1 gives way after one request.
    server.injectFault("GET", "/zones/" + listFails + "/dns_records", Fault::error(403, 9109, "Forbidden"), -1);
    // The path of a PATCH ends in the record's id, so a pattern is used to cover whatever id the
    // fake assigned.
    server.injectFault("PATCH", QRegularExpression("/zones/" + updateFails + "/dns_records/.*"),
                       Fault::error(500, 1000, "Backend broke"), -1);
    // The first listing misses the record, so the create is refused as a duplicate and recovered.
    server.injectFault("GET", "/zones/" + conflict + "/dns_records", Fault::raw(200, kEmptyList), 1);

    BulkDNSUpdateViewModel model;
    Outcome outcome;
    const QJsonObject recordData{{"name", "www"}, {"type", "A"}, {"content", "192.0.2.10"}, {"ttl", 120}, {"proxied", false}};
    model.updateDNSForZones({updated, created, "missing-id", listFails, updateFails, conflict, clash}, zones, "test-token",
                            recordData, recorder(outcome, model));
    // The call only starts the run. Its requests need the event loop, which has not turned yet, so
    // the model must still be loading here.
    EXPECT_TRUE(model.isLoading());
    ASSERT_TRUE(waitUntil([&] { return outcome.called; }));

    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(outcome.calls, 1);
    // The three are one.test (updated), two.test (created) and five.test (recovered). The four
    // failures are the unknown id, three.test, four.test and six.test, which makes up the seven
    // ids handed in.
    EXPECT_EQ(outcome.successCount, 3);
    EXPECT_EQ(outcome.errorCount, 4);
    // The lines follow the order in which the ids were passed, whether a zone failed before a
    // request, at the listing or at the write.
    EXPECT_EQ(outcome.errorLines,
              (QStringList{"Zone not found: missing-id", "three.test: HTTP 403: Forbidden",
                           "four.test: HTTP 500: Backend broke",
                           "six.test: Cannot create A record: CNAME record already exists for 'www.six.test'. Cloudflare "
                           "doesn't allow A, AAAA, and CNAME records with the same name."}));
    // The summary counts zones that now hold the record, so the two updated zones are included in
    // "Created in 3 zones".
    EXPECT_EQ(model.errorMessage(), "Created in 3 zones, failed in 4 zones");
    EXPECT_FALSE(model.successMessage());
    EXPECT_EQ(outcome.summaryAtCompletion, "Created in 3 zones, failed in 4 zones");

    // "www" was qualified: the existing record was updated, not joined by a second one.
    ASSERT_EQ(server.records(updated).size(), 1);
    EXPECT_EQ(server.records(updated)[0].content, "192.0.2.10");
    ASSERT_EQ(server.records(created).size(), 1);
    EXPECT_EQ(server.records(created)[0].name, "www.two.test");
    // Still one record: the refused create ended as an update of the existing one.
    EXPECT_EQ(server.records(conflict).size(), 1);
    EXPECT_EQ(server.records(clash).size(), 1);

    const auto &entries = DNSHistoryService::shared().entries();
    ASSERT_EQ(entries.size(), 3);
    // One id shared by all three entries ties them to this run, across zones and across both kinds
    // of action.
    EXPECT_EQ(batchIds(), QSet<QString>{model.lastBatchId()});
    // Newest first: the recovered update, the creation, the first update.
    EXPECT_EQ(entries[0].zoneName, "five.test");
    EXPECT_EQ(entries[0].action, DNSHistoryAction::edited);
    EXPECT_EQ(entries[1].zoneName, "two.test");
    EXPECT_EQ(entries[1].action, DNSHistoryAction::added);
    EXPECT_EQ(entries[1].recordName, "www.two.test");
    EXPECT_EQ(entries[1].newValue, "192.0.2.10");
    EXPECT_EQ(entries[1].newTTL, 120);
    EXPECT_EQ(entries[2].zoneName, "one.test");
    EXPECT_EQ(entries[2].action, DNSHistoryAction::edited);
    EXPECT_EQ(entries[2].oldValue, "192.0.2.1");
    EXPECT_EQ(entries[2].newValue, "192.0.2.10");
    EXPECT_EQ(entries[2].oldTTL, 300);
    EXPECT_EQ(entries[2].newTTL, 120);
    EXPECT_EQ(entries[2].newProxied, false);
    for (const DNSHistoryEntry &entry : entries)
        EXPECT_EQ(entry.comment, "Bulk create/update across zones");
}

// A run pressed again while a zone whose earlier try History holds unconfirmed cannot be read: nothing is sent
// there, the zone says the earlier try is still open, and it is counted with those that may or may not have been
// made, not as failed, so the result is drawn as such.
TEST_F(BulkEngineTest, ARunPressedAgainLeavesAnUnreadZonesEarlierTryOpen)
{
    const QString made = addZone("one.test");
    const QString lost = addZone("two.test");
    // A gateway page in answer to the POST leaves open whether the record was made, so the zone is
    // told as "may or may not" and History keeps an unconfirmed entry. The rest of the test
    // depends on that entry.
    server.injectFault("POST", "/zones/" + lost + "/dns_records", Fault::html(502));
    const QJsonObject recordData{{"name", "www"}, {"type", "A"}, {"content", "192.0.2.10"}, {"ttl", 120}, {"proxied", false}};
    BulkDNSUpdateViewModel model;
    Outcome first;
    model.updateDNSForZones({made, lost}, zones, "test-token", recordData, recorder(first, model));
    ASSERT_TRUE(waitUntil([&] { return first.called; }));
    EXPECT_EQ(model.errorMessage(), "Created in 1 zone, may or may not have been made in 1 zone");
    EXPECT_EQ(model.resultKind(), ToldEnd::Kind::mayOrMayNot);
    ASSERT_EQ(DNSHistoryService::shared().unconfirmedEntries(lost).size(), 1);

    // With the listing failing as well, the second run has no means of settling the earlier try.
    server.injectFault("GET", "/zones/" + lost + "/dns_records", Fault::error(500, 1000, "Internal error"), -1);
    // Taken before the second run, so that equal numbers afterwards show that neither zone was
    // sent a create: one already holds the record, the other could not be read.
    const int posts = int(server.requests("POST", ".*").size());
    Outcome again;
    model.updateDNSForZones({made, lost}, zones, "test-token", recordData, recorder(again, model));
    ASSERT_TRUE(waitUntil([&] { return again.called; }));
    EXPECT_EQ(int(server.requests("POST", ".*").size()), posts) << "nothing is sent again";
    EXPECT_EQ(again.errorLines, QStringList{"two.test: The zone could not be read, so nothing was sent. Internal error. "
                                            "The earlier try may or may not have been made; History keeps it until a "
                                            "read of the zone settles it."});
    // The first zone moves from created to already held, because the record from the first run has
    // the wanted values. That leaves 0 created, 1 held and 1 open.
    EXPECT_EQ(model.errorMessage(), "Created in 0 zones, already held in 1 zone, may or may not have been made in 1 zone");
    EXPECT_EQ(model.resultKind(), ToldEnd::Kind::mayOrMayNot);

    // A zone unread with no earlier try is a failure as ever.
    const QString third = addZone("three.test");
    server.injectFault("GET", "/zones/" + third + "/dns_records", Fault::error(500, 1000, "Internal error"), -1);
    Outcome mixed;
    model.updateDNSForZones({lost, third}, zones, "test-token", recordData, recorder(mixed, model));
    ASSERT_TRUE(waitUntil([&] { return mixed.called; }));
    // Index 1 belongs to the second zone passed, as lost comes first. value() returns an empty
    // string when the line is absent, so a short list fails the comparison instead of stopping the
    // program.
    EXPECT_EQ(mixed.errorLines.value(1), "three.test: HTTP 500: Internal error");
    // One plain failure decides the kind of the whole run, even though the other zone is still
    // open.
    EXPECT_EQ(model.resultKind(), ToldEnd::Kind::failed);
}

TEST_F(BulkEngineTest, CreateOrUpdateSubstitutesTheApexAndSucceedsWithSingularText)
{
    const QString zone = addZone("apex.test");
    BulkDNSUpdateViewModel model;
    Outcome outcome;
    model.updateDNSForZones({zone}, zones, "test-token",
                            {{"name", "@"}, {"type", "TXT"}, {"content", "v=DMARC1; rua=mailto:d@apex.test"}, {"ttl", 1},
                             {"proxied", false}},
                            recorder(outcome, model));
    ASSERT_TRUE(waitUntil([&] { return outcome.called; }));
    EXPECT_EQ(model.successMessage(), "Successfully created DNS records in 1 zone");
    EXPECT_FALSE(model.errorMessage());
    // Looks at the body that was sent, not at the stored record: the name "@" has become the zone,
    // while the "@" inside the mail address of the content is untouched.
    const QJsonObject sent = server.requests("POST", ".*/dns_records").last().json();
    EXPECT_EQ(sent.value("name").toString(), "apex.test");
    EXPECT_EQ(sent.value("content").toString(), "v=DMARC1; rua=mailto:d@apex.test");

    // A record without a type fails every zone without a request.
    server.clearRequests();
    Outcome second;
    // The same zone is passed twice on purpose. Ids are not merged, so it yields two error lines
    // and counts as two failed zones.
    model.updateDNSForZones({zone, zone}, zones, "test-token", {{"name", "x"}}, recorder(second, model));
    ASSERT_TRUE(waitUntil([&] { return second.called; }));
    EXPECT_EQ(second.errorLines, (QStringList{"apex.test: Missing record type", "apex.test: Missing record type"}));
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(model.errorMessage(), "Created in 0 zones, failed in 2 zones");
}

TEST_F(BulkEngineTest, UpdateWithinZonesRunCoversEveryOutcome)
{
    const QString good = addZone("one.test");
    server.addRecord(good, "A", "www", "192.0.2.1", 300);
    server.addRecord(good, "A", "www.shop", "192.0.2.2"); // below the name: matches
    server.addRecord(good, "A", "x.www", "192.0.2.4");    // the name inside another: does not
    server.addRecord(good, "TXT", "www", "text"); // other type: left alone
    server.addRecord(good, "A", "wwwx", "192.0.2.3");
    const QString listFails = addZone("three.test");
    const QString updateFails = addZone("four.test");
    server.addRecord(updateFails, "A", "www", "192.0.2.1");
    const QString nothing = addZone("five.test");

    server.injectFault("GET", "/zones/" + listFails + "/dns_records", Fault::html(502), -1);
    server.injectFault("PATCH", QRegularExpression("/zones/" + updateFails + "/dns_records/.*"),
                       Fault::error(500, 1000, "Backend broke"), -1);

    BulkDNSUpdateRecordsViewModel model;
    Outcome outcome;
    // The search is typed in capitals while the records are in lower case, so the run must match
    // without regard to case. The type "A" is what keeps the TXT record of the same name out.
    model.updateDNSRecordsForZones({good, "missing-id", listFails, updateFails, nothing}, zones, "test-token",
                                   QStringLiteral("WWW"), QStringLiteral("A"),
                                   {{"type", "A"}, {"content", "198.51.100.7"}, {"ttl", 120}, {"proxied", true}},
                                   recorder(outcome, model));
    ASSERT_TRUE(waitUntil([&] { return outcome.called; }));

    // This engine counts records, not zones: both successes come from one.test. The errors are one
    // unknown id, one failed listing and one failed record, and five.test, which has no match,
    // adds to neither number.
    EXPECT_EQ(outcome.successCount, 2);
    EXPECT_EQ(outcome.errorCount, 3);
    EXPECT_EQ(outcome.errorLines,
              (QStringList{"Zone not found: missing-id", "three.test: A gateway answered HTTP 502 in place of the server.",
                           "four.test: Error updating www.four.test (A): HTTP 500: Backend broke"}));
    EXPECT_EQ(model.errorMessage(), "Updated 2 records, failed to update 3 records");
    EXPECT_FALSE(model.successMessage());

    QStringList changed;
    for (const auto &r : server.records(good)) {
        if (r.content == "198.51.100.7")
            changed << r.name;
    }
    changed.sort();
    EXPECT_EQ(changed, (QStringList{"www.one.test", "www.shop.one.test"}));

    const auto &entries = DNSHistoryService::shared().entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(batchIds(), QSet<QString>{model.lastBatchId()});
    for (const DNSHistoryEntry &entry : entries) {
        EXPECT_EQ(entry.action, DNSHistoryAction::edited);
        EXPECT_EQ(entry.comment, "Bulk update within zone");
        EXPECT_EQ(entry.newValue, "198.51.100.7");
        EXPECT_EQ(entry.newTTL, 120);
        EXPECT_EQ(entry.newProxied, true);
    }
    EXPECT_EQ(entries[1].oldValue, "192.0.2.1");
    EXPECT_EQ(entries[1].oldTTL, 300);
}

TEST_F(BulkEngineTest, UpdateWithinZonesNeedsASearchNameAndReportsNoMatches)
{
    const QString a = addZone("a.test");
    const QString b = addZone("b.test");
    BulkDNSUpdateRecordsViewModel model;
    Outcome missing;
    // No search name at all is an error in each zone, so an update cannot fall back to touching
    // every record.
    model.updateDNSRecordsForZones({a, b}, zones, "test-token", std::nullopt, std::nullopt, {{"content", "x"}},
                                   recorder(missing, model));
    ASSERT_TRUE(waitUntil([&] { return missing.called; }));
    EXPECT_EQ(missing.errorLines, (QStringList{"a.test: Search name is required", "b.test: Search name is required"}));
    EXPECT_EQ(model.errorMessage(), "No DNS records were updated. 2 errors occurred.");

    Outcome none;
    model.updateDNSRecordsForZones({a}, zones, "test-token", QStringLiteral("nothing"), std::nullopt, {{"content", "x"}},
                                   recorder(none, model));
    ASSERT_TRUE(waitUntil([&] { return none.called; }));
    EXPECT_EQ(model.errorMessage(), "No DNS records were updated. No matching records found.");
    // A search that finds nothing is told in the message but is not an error, unlike the missing
    // name above.
    EXPECT_EQ(none.errorCount, 0);
}

TEST_F(BulkEngineTest, DeleteRunCoversEveryOutcome)
{
    const QString good = addZone("one.test");
    server.addRecord(good, "A", "www", "192.0.2.1", 300, true);
    server.addRecord(good, "MX", "www", "mail.one.test", 1, false, 10);
    server.addRecord(good, "A", "mail", "192.0.2.9");
    const QString listFails = addZone("three.test");
    const QString deleteFails = addZone("four.test");
    server.addRecord(deleteFails, "A", "www", "192.0.2.1");

    server.injectFault("GET", "/zones/" + listFails + "/dns_records", Fault::error(403, 10000, "Authentication error"), -1);
    server.injectFault("DELETE", QRegularExpression("/zones/" + deleteFails + "/dns_records/.*"),
                       Fault::error(500, 1000, "Backend broke"), -1);

    BulkDNSDeleteViewModel model;
    Outcome outcome;
    // No type is given, so both the A and the MX record named www are taken. The record named mail
    // shows that the name still limits the run.
    model.deleteDNSRecordsForZones({good, "missing-id", listFails, deleteFails}, zones, "test-token", QStringLiteral("www"),
                                   std::nullopt, recorder(outcome, model));
    ASSERT_TRUE(waitUntil([&] { return outcome.called; }));

    EXPECT_EQ(outcome.successCount, 2);
    EXPECT_EQ(outcome.errorCount, 3);
    EXPECT_EQ(outcome.errorLines,
              (QStringList{"Zone not found: missing-id", "three.test: HTTP 403: Authentication error",
                           "four.test: Error deleting www.four.test (A): HTTP 500: Backend broke"}));
    EXPECT_EQ(model.errorMessage(), "Deleted 2 records, failed to delete 3 records");
    ASSERT_EQ(server.records(good).size(), 1);
    EXPECT_EQ(server.records(good)[0].name, "mail.one.test");
    // The server refused this delete, so the record must still be there and must not appear among
    // the two history entries checked below.
    EXPECT_EQ(server.records(deleteFails).size(), 1);

    const auto &entries = DNSHistoryService::shared().entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(batchIds(), QSet<QString>{model.lastBatchId()});
    for (const DNSHistoryEntry &entry : entries) {
        EXPECT_EQ(entry.action, DNSHistoryAction::deleted);
        EXPECT_EQ(entry.comment, "Bulk delete");
        // A deletion has only old values. The priority and the proxied flag are checked below
        // because they are part of what the removed record held.
        EXPECT_FALSE(entry.newValue);
    }
    // Newest first: the MX, then the A.
    EXPECT_EQ(entries[0].recordType, "MX");
    EXPECT_EQ(entries[0].priority, 10);
    EXPECT_EQ(entries[1].oldValue, "192.0.2.1");
    EXPECT_EQ(entries[1].oldProxied, true);
}

TEST_F(BulkEngineTest, RunsGoOnWhenTheirOwnerLetsGoAndEachRunHasItsOwnBatch)
{
    const QString zone = addZone("one.test");
    server.addRecord(zone, "TXT", "a", "1");
    server.addRecord(zone, "TXT", "b", "2");
    // Holds back the first listing, so that the run is still under way when the test drops its own
    // pointer to the model.
    server.injectFault("GET", "/zones/" + zone + "/dns_records", Fault::delay(100), 1);

    Outcome first;
    auto model = std::make_shared<BulkDNSDeleteViewModel>();
    // Watches the engine without keeping it alive, which is how the test sees whether the run
    // itself holds it.
    std::weak_ptr<BulkDNSDeleteViewModel> weak = model;
    model->deleteDNSRecordsForZones({zone}, zones, "test-token", QStringLiteral("a"), std::nullopt,
                                    [&first](int s, int e, QStringList) {
                                        first.called = true;
                                        first.successCount = s;
                                        first.errorCount = e;
                                    });
    model.reset(); // the sheet went away
    EXPECT_FALSE(weak.expired()) << "the run holds its engine";
    ASSERT_TRUE(waitUntil([&] { return first.called; }));
    EXPECT_EQ(first.successCount, 1);
    // The engine must also be let go after the run, or it would leak. This is waited for because
    // the last reference may be dropped some time after the completion was called.
    ASSERT_TRUE(waitUntil([&] { return weak.expired(); }));
    ASSERT_EQ(DNSHistoryService::shared().entries().size(), 1);
    // Copied now, because the second run puts its own entry at index 0. The size check above makes
    // sure that there is an entry to read.
    const QString firstBatch = *DNSHistoryService::shared().entries()[0].batchId;

    BulkDNSDeleteViewModel again;
    Outcome second;
    again.deleteDNSRecordsForZones({zone}, zones, "test-token", QStringLiteral("b"), QStringLiteral("TXT"),
                                   recorder(second, again));
    ASSERT_TRUE(waitUntil([&] { return second.called; }));
    EXPECT_EQ(again.successMessage(), "Successfully deleted 1 DNS record from 1 zone");
    ASSERT_EQ(DNSHistoryService::shared().entries().size(), 2);
    EXPECT_NE(*DNSHistoryService::shared().entries()[0].batchId, firstBatch);
}
