// The DNS tab's model against the fake API: loads, failures, deletes and overlapping loads.
#include "networking/CloudflareAPIClient.h"
#include "platform/Defaults.h"
#include "services/DNSHistoryService.h"
#include "services/StatusBarService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "viewmodels/DNSViewModel.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Fault = FakeCloudflareServer::Fault;

// An API error answer whose envelope the client reads (its "result" is an empty list).
Fault apiError(int status, const QString &message)
{
    // The message goes into the JSON as it stands, so it must not hold a double quote or a
    // backslash, or the envelope would no longer parse.
    return Fault::raw(status, QStringLiteral(R"({"success":false,"errors":[{"code":10000,"message":"%1"}],"messages":[],"result":[]})")
                                  .arg(message)
                                  .toUtf8());
}

// Every test gets its own server, zone and model. The client's base URL, the status bar, the
// defaults and the history are shared by the whole process, so a test that changes one of the last
// three has to reset it itself.
class DNSViewModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The base URL is static, so it has to point at this test's server before the model sends
        // anything.
        CloudflareAPIClient::setBaseURL(fake.baseURL());
        zone = &fake.addZone("example.com");
        zoneId = zone->id;
    }

    // Faults are matched by method and path, so this has to equal the path of the model's list
    // request. The path of a single record is this plus "/" and its id.
    QString recordsPath() const { return "/zones/" + zoneId + "/dns_records"; }

    // Keeps the model's order, so comparing with a list checks the order as well as the content.
    QStringList names() const
    {
        QStringList out;
        for (const auto &r : model->dnsRecords())
            out << r.name;
        return out;
    }

    // True means only that the loading flag went down in time. A failed load gives true as well,
    // so callers check errorMessage() or the records themselves.
    bool loadAndWait()
    {
        model->loadDNSRecords(zoneId, "token");
        // This works because loadDNSRecords raises the flag before it returns. If the flag rose
        // later, the wait would end at once, before any answer.
        return waitUntil([&] { return !model->isLoading(); });
    }

    FakeCloudflareServer fake;
    FakeCloudflareServer::Zone *zone = nullptr;
    QString zoneId;
    std::shared_ptr<DNSViewModel> model = std::make_shared<DNSViewModel>();
};

// What a deletion's completion reported. The calls are counted so that a test can tell a
// completion that never ran from one that ran twice.
struct DeleteOutcome
{
    int calls = 0;
    bool success = false;
    std::optional<QString> message;
};

} // namespace

TEST_F(DNSViewModelTest, LoadsRecordsInTheAPIsOrder)
{
    fake.addRecord(zoneId, "A", "www", "192.0.2.1", 300, true);
    fake.addRecord(zoneId, "MX", "@", "mail.example.com", 1, false, 10);
    fake.addRecord(zoneId, "TXT", "@", "v=spf1 -all");
    // loadAndWait() is not used here because the flag has to be seen up before the event loop
    // handles the answer.
    model->loadDNSRecords(zoneId, "token");
    EXPECT_TRUE(model->isLoading());
    EXPECT_FALSE(model->errorMessage());
    ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    EXPECT_EQ(names(), (QStringList{"www.example.com", "example.com", "example.com"}));
    EXPECT_EQ(model->dnsRecords().at(0).proxied, true);
    EXPECT_EQ(model->dnsRecords().at(1).priority, 10);
    EXPECT_FALSE(model->errorMessage());
}

TEST_F(DNSViewModelTest, EmptyZone)
{
    ASSERT_TRUE(loadAndWait());
    EXPECT_TRUE(model->dnsRecords().isEmpty());
    EXPECT_FALSE(model->errorMessage());
}

TEST_F(DNSViewModelTest, FailedLoadKeepsTheRecordsAndShowsTheMessageWithoutStatus)
{
    fake.addRecord(zoneId, "A", "www", "192.0.2.1");
    ASSERT_TRUE(loadAndWait());
    ASSERT_EQ(model->dnsRecords().size(), 1);

    // Without a count the fault serves a single request, which is why the load further down
    // succeeds with nothing cleared.
    fake.injectFault("GET", recordsPath(), apiError(403, "Authentication error"));
    ASSERT_TRUE(loadAndWait());
    EXPECT_EQ(model->errorMessage(), "Authentication error");
    EXPECT_EQ(model->dnsRecords().size(), 1);

    // The next load clears the text.
    model->loadDNSRecords(zoneId, "token");
    // Checked before the answer can arrive, so it is the start of a load that clears the text, not
    // its success.
    EXPECT_FALSE(model->errorMessage());
    ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    EXPECT_FALSE(model->errorMessage());
}

TEST_F(DNSViewModelTest, DecodingFailuresAreSpelledOut)
{
    // Both bodies are well-formed JSON with success true, sent with status 200, so only decoding
    // the records can fail. The first record has no content; the second gives proxied as the
    // string "yes" where a boolean is needed.
    const struct
    {
        const char *body;
        const char *prefix;
    } cases[] = {
        {R"({"success":true,"errors":[],"messages":[],"result":[{"id":"1","type":"A","name":"a"}],
            "result_info":{"page":1,"per_page":100,"count":1,"total_count":1,"total_pages":1}})",
         "Missing field: content. "},
        {R"({"success":true,"errors":[],"messages":[],"result":[{"id":"1","type":"A","name":"a","content":"x","proxied":"yes"}],
            "result_info":{"page":1,"per_page":100,"count":1,"total_count":1,"total_pages":1}})",
         "Type mismatch for Bool. "},
    };
    for (const auto &c : cases) {
        fake.injectFault("GET", recordsPath(), Fault::raw(200, c.body));
        ASSERT_TRUE(loadAndWait());
        // The optional is dereferenced on the next lines, so the test has to stop here if it is
        // empty.
        ASSERT_TRUE(model->errorMessage());
        EXPECT_TRUE(model->errorMessage()->startsWith(c.prefix)) << model->errorMessage()->toStdString();
        EXPECT_GT(model->errorMessage()->size(), QString(c.prefix).size()); // the decoder's context follows
    }
}

TEST_F(DNSViewModelTest, SuccessfulDeleteRemovesLocallyCallsBackThenReloads)
{
    const auto a = fake.addRecord(zoneId, "A", "a", "192.0.2.1").id;
    fake.addRecord(zoneId, "A", "b", "192.0.2.2");
    ASSERT_TRUE(loadAndWait());
    // Drops the first load from the log, so the two entries expected at the end are the DELETE and
    // the reload's GET.
    fake.clearRequests();

    DeleteOutcome outcome;
    // The list is copied inside the completion because the reload brings the same single record.
    // Looking only afterwards could not show that the model had removed the row by itself.
    QList<QString> seenAtCompletion;
    // Starts as true so that the check below passes only if the completion ran and saw the flag
    // down.
    bool loadingAtCompletion = true;
    model->deleteDNSRecord(a, zoneId, "token", [&](bool success, std::optional<QString> message, bool) {
        ++outcome.calls;
        outcome.success = success;
        outcome.message = message;
        for (const auto &r : model->dnsRecords())
            seenAtCompletion << r.name;
        loadingAtCompletion = model->isLoading();
    });
    EXPECT_FALSE(model->isLoading()); // records stay on screen while the delete runs
    ASSERT_TRUE(waitUntil([&] { return outcome.calls == 1; }));
    EXPECT_TRUE(outcome.success);
    EXPECT_FALSE(outcome.message);
    EXPECT_EQ(seenAtCompletion, QList<QString>{"b.example.com"});
    EXPECT_FALSE(loadingAtCompletion); // the reload starts after the completion
    ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    EXPECT_EQ(names(), QStringList{"b.example.com"});
    const auto log = fake.requests();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log.at(0).method, "DELETE");
    EXPECT_EQ(log.at(1).method, "GET");
}

TEST_F(DNSViewModelTest, DeleteOfAnIdNotListedStillReloads)
{
    fake.addRecord(zoneId, "A", "a", "192.0.2.1");
    ASSERT_TRUE(loadAndWait());
    // Added after the load, so the server knows this record while the model's list does not.
    const auto hidden = fake.addRecord(zoneId, "A", "late", "192.0.2.3").id;
    DeleteOutcome outcome;
    model->deleteDNSRecord(hidden, zoneId, "token", [&](bool success, std::optional<QString>, bool) {
        ++outcome.calls;
        outcome.success = success;
    });
    ASSERT_TRUE(waitUntil([&] { return outcome.calls == 1 && !model->isLoading(); }));
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(names(), QStringList{"a.example.com"});
}

TEST_F(DNSViewModelTest, DuplicateIdsAreAllRemoved)
{
    const auto id = fake.addRecord(zoneId, "A", "a", "192.0.2.1").id;
    // QString::arg replaces both %1 markers, so the first and third records share the id that is
    // deleted, and "k" stands between them. Removing only the first match would leave "k" and
    // "a2".
    const QByteArray dup = QStringLiteral(R"({"success":true,"errors":[],"messages":[],"result":[
        {"id":"%1","type":"A","name":"a","content":"1"},{"id":"k","type":"A","name":"k","content":"2"},
        {"id":"%1","type":"A","name":"a2","content":"3"}]})").arg(id).toUtf8();
    fake.injectFault("GET", recordsPath(), Fault::raw(200, dup));
    ASSERT_TRUE(loadAndWait());
    ASSERT_EQ(model->dnsRecords().size(), 3);
    fake.injectFault("GET", recordsPath(), Fault::delay(300)); // hold the reload
    QStringList atCompletion;
    model->deleteDNSRecord(id, zoneId, "token", [&](bool, std::optional<QString>, bool) { atCompletion = names(); });
    // "k" has to survive the deletion, so a list that is no longer empty shows that the completion
    // has run.
    ASSERT_TRUE(waitUntil([&] { return !atCompletion.isEmpty(); }));
    EXPECT_EQ(atCompletion, QStringList{"k"});
}

TEST_F(DNSViewModelTest, FailedDeleteReportsWithStatusAndDoesNotReload)
{
    const auto id = fake.addRecord(zoneId, "A", "a", "192.0.2.1").id;
    ASSERT_TRUE(loadAndWait());
    fake.clearRequests();
    // Only the DELETE is made to fail. A reload sent by mistake would still be answered and would
    // show in the request count.
    fake.injectFault("DELETE", recordsPath() + "/" + id, apiError(403, "Authentication error"));
    DeleteOutcome outcome;
    model->deleteDNSRecord(id, zoneId, "token", [&](bool success, std::optional<QString> message, bool) {
        ++outcome.calls;
        outcome.success = success;
        outcome.message = message;
    });
    ASSERT_TRUE(waitUntil([&] { return outcome.calls == 1; }));
    // Gives a second completion or an unwanted reload time to turn up before the counts are
    // checked.
    QTest::qWait(50);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.success);
    // A failed deletion puts "HTTP 403: " before the server's words, while a failed load shows the
    // words alone.
    EXPECT_EQ(outcome.message, "HTTP 403: Authentication error");
    EXPECT_EQ(model->errorMessage(), "HTTP 403: Authentication error");
    EXPECT_EQ(model->dnsRecords().size(), 1);
    EXPECT_EQ(fake.requestCount(), 1);
    EXPECT_FALSE(model->isLoading());
}

// Refresh during a slower load: only the newest answer applies and the flag ends with it.
TEST_F(DNSViewModelTest, LatestLoadWins)
{
    fake.addRecord(zoneId, "A", "first", "192.0.2.1");
    fake.injectFault("GET", recordsPath(), Fault::delay(400));
    model->loadDNSRecords(zoneId, "token"); // answered late, with the old store
    // The first request must have reached the server before the second record is added. That way
    // it takes the delay, and its answer lists only "first".
    ASSERT_TRUE(waitUntil([&] { return fake.requestCount() == 1; }));
    fake.addRecord(zoneId, "A", "second", "192.0.2.2");
    model->loadDNSRecords(zoneId, "token");
    ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    EXPECT_EQ(names(), (QStringList{"first.example.com", "second.example.com"}));

    // Created once the newer answer has been applied, so any signal it counts would come from the
    // older one.
    QSignalSpy changes(model.get(), &DNSViewModel::dnsRecordsChanged);
    ASSERT_TRUE(waitUntil([&] {
        // The first entry showing status 200 means that the held answer has gone out.
        const auto log = fake.requests();
        return log.size() == 2 && log.at(0).status == 200;
    }));
    // Sent by the server is not yet handled by the client, so the model gets a little longer to
    // react to it.
    QTest::qWait(100);
    EXPECT_EQ(changes.count(), 0); // the stale answer was dropped
    EXPECT_EQ(names(), (QStringList{"first.example.com", "second.example.com"}));
    EXPECT_FALSE(model->isLoading());

    // A late failure of an older load does not show either.
    Fault lateFailure = Fault::error(500, 1, "Boom");
    // The delay makes the failure arrive after the newer load has been answered, when a model that
    // did not tell loads apart would show "Boom".
    lateFailure.delayMs = 300;
    fake.clearRequests();
    fake.injectFault("GET", recordsPath(), lateFailure);
    model->loadDNSRecords(zoneId, "token");
    ASSERT_TRUE(waitUntil([&] { return fake.requestCount() == 1; }));
    model->loadDNSRecords(zoneId, "token");
    ASSERT_TRUE(waitUntil([&] {
        const auto log = fake.requests();
        return log.size() == 2 && log.at(0).status == 500 && !model->isLoading();
    }));
    QTest::qWait(50);
    EXPECT_FALSE(model->errorMessage());
    EXPECT_EQ(model->dnsRecords().size(), 2);
}

// A deletion pressed again while History holds its earlier try as unconfirmed reads the zone first; that read
// failing, nothing is sent and nothing is told as failed: the completion does not run (there is nothing to record),
// and the model says why on a toast that stays until History settles the earlier try. The read's failure is a
// sentence of its own, whether or not the server's words end with a full stop.
TEST_F(DNSViewModelTest, ADeletionPressedAgainWithTheZoneUnreadableSendsNothing)
{
    // One way for the read to fail, and the sentence the toast should give for it. The gateway's
    // page is replaced by a sentence naming its status; "Internal error" gains the full stop it
    // lacks.
    struct Case
    {
        const char *what;
        Fault readFault;
        QString why;
    };
    const Case cases[] = {
        {"a gateway's page", Fault::html(502), QStringLiteral("A gateway answered HTTP 502 in place of the server.")},
        {"words without a full stop", Fault::error(500, 1000, QStringLiteral("Internal error")),
         QStringLiteral("Internal error.")},
    };
    StatusBarService::shared().setExitDurationMs(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The status bar and the history outlive each pass, so a toast or an entry left by the
        // first case could satisfy or spoil the checks of the second.
        StatusBarService::shared().hide();
        // The stored history is removed before reload(), so the service starts from an empty
        // store. Taking the first entry and expecting exactly one both rely on this.
        Defaults::shared().remove(DNSHistoryService::key);
        DNSHistoryService::shared().reload();
        fake.clearFaults();
        fake.clearRequests();
        const auto record = fake.addRecord(zoneId, "A", "www", "192.0.2.1");
        DNSRecord listedRecord;
        listedRecord.id = record.id;
        listedRecord.type = "A";
        listedRecord.name = record.name;
        listedRecord.content = record.content;
        // Puts the history in the state left by an earlier deletion whose outcome is unknown. The
        // entry carries the same zone and record id as the deletion below, which lets the model
        // connect the two.
        DNSHistoryService::shared().record(DNSViewModel::unconfirmedDeletedEntry(Zone{zoneId, "example.com", "active"}, listedRecord));
        const DNSHistoryEntry earlier = DNSHistoryService::shared().entries().first();
        // A count of -1 keeps the fault in place for every read, not just the next one.
        fake.injectFault("GET", recordsPath(), c.readFault, -1);

        DeleteOutcome outcome;
        model->deleteDNSRecord(record.id, zoneId, "token", [&](bool success, std::optional<QString> message, bool) {
            ++outcome.calls;
            outcome.success = success;
            outcome.message = message;
        });
        const QString said = "The zone could not be read, so nothing was sent. " + c.why + " " + DNSViewModel::earlierTryText;
        // The completion is not expected to run, so the toast is the sign that the read has failed
        // and been dealt with. Only then do the zero counts below mean anything. EXPECT lets the
        // cleanup run even if the text differs.
        EXPECT_TRUE(waitUntil([&] {
            return StatusBarService::shared().isVisible() && StatusBarService::shared().isLasting()
                && StatusBarService::shared().messageText() == said;
        })) << StatusBarService::shared().messageText().toStdString();
        EXPECT_EQ(StatusBarService::shared().type(), StatusBarType::warning);
        // The toast is tied to the earlier entry by its id; this is the entry whose settling it
        // waits for.
        EXPECT_EQ(StatusBarService::shared().waitingEntries(), QSet<QUuid>{earlier.id});
        EXPECT_EQ(outcome.calls, 0);
        EXPECT_TRUE(fake.requests("DELETE", ".*").isEmpty());
        ASSERT_EQ(DNSHistoryService::shared().entries().size(), 1);
        EXPECT_TRUE(DNSHistoryService::shared().entries().first().unconfirmed);
        EXPECT_FALSE(model->errorMessage());
        StatusBarService::shared().hide();
    }

    // The server goes away with the fixture, but the stored history and the service's entries
    // would reach the next test.
    fake.clearFaults();
    Defaults::shared().remove(DNSHistoryService::key);
    DNSHistoryService::shared().reload();
}

// A retry's DELETE refused ("Record does not exist.") while the read that would settle it fails: the earlier try
// may have been made, so the refusal is no failure of its own. Nothing is recorded and the completion does not
// run; the toast says the earlier try may or may not have been made, until History settles it.
TEST_F(DNSViewModelTest, ARetryRefusedWhileTheZoneIsUnreadableSaysTheEarlierTryMayHaveBeenMade)
{
    StatusBarService::shared().setExitDurationMs(0);
    StatusBarService::shared().hide();
    Defaults::shared().remove(DNSHistoryService::key);
    DNSHistoryService::shared().reload();
    const auto record = fake.addRecord(zoneId, "A", "www", "192.0.2.1");
    DNSRecord listedRecord;
    listedRecord.id = record.id;
    listedRecord.type = "A";
    listedRecord.name = record.name;
    listedRecord.content = record.content;
    DNSHistoryService::shared().record(DNSViewModel::unconfirmedDeletedEntry(Zone{zoneId, "example.com", "active"}, listedRecord));
    const DNSHistoryEntry earlier = DNSHistoryService::shared().entries().first();
    // The first read lists the record; the DELETE is refused, and every read after it fails.
    fake.route("DELETE", "/zones/[^/]+/dns_records/[^/]+", [&](const FakeCloudflareServer::Request &) {
        // The fault is set from inside the DELETE's handler because the read before it has to
        // succeed. Set any earlier, it would stop the model before it sent anything, as in the
        // test above.
        fake.injectFault("GET", recordsPath(), Fault::html(502), -1);
        return FakeCloudflareServer::error(404, 81044, QStringLiteral("Record does not exist"));
    });

    DeleteOutcome outcome;
    model->deleteDNSRecord(record.id, zoneId, "token", [&](bool success, std::optional<QString> message, bool) {
        ++outcome.calls;
        outcome.success = success;
        outcome.message = message;
    });
    // The refusal keeps its status and gains a full stop: "Record does not exist" with 404 becomes
    // "HTTP 404: Record does not exist." and the text about the earlier try follows.
    const QString said = "HTTP 404: Record does not exist. " + DNSViewModel::earlierTryText;
    EXPECT_TRUE(waitUntil([&] {
        return StatusBarService::shared().isVisible() && StatusBarService::shared().isLasting()
            && StatusBarService::shared().messageText() == said;
    })) << StatusBarService::shared().messageText().toStdString();
    EXPECT_EQ(StatusBarService::shared().type(), StatusBarType::warning);
    EXPECT_EQ(StatusBarService::shared().waitingEntries(), QSet<QUuid>{earlier.id});
    EXPECT_EQ(outcome.calls, 0) << outcome.message.value_or(QString()).toStdString();
    // Exactly one DELETE: the retry was really sent, and its refusal did not lead to another.
    EXPECT_EQ(fake.requests("DELETE", ".*").size(), 1);
    ASSERT_EQ(DNSHistoryService::shared().entries().size(), 1);
    // The entry is still unconfirmed, since neither the refusal nor the failed read shows what
    // became of the earlier try.
    EXPECT_TRUE(DNSHistoryService::shared().entries().first().unconfirmed);
    EXPECT_FALSE(model->errorMessage());

    StatusBarService::shared().hide();
    fake.clearFaults();
    Defaults::shared().remove(DNSHistoryService::key);
    DNSHistoryService::shared().reload();
}
