// Over 600 lines on purpose: every way a rollback can end (one entry, a batch, pressed again, answers lost)
// shares one fake and fixture, and reads best beside the others.
#include "history/HistoryTestPrinters.h"
#include "models/DNSHistoryEntry.h"
#include "networking/APIError.h"
#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "platform/Defaults.h"
#include "platform/HttpSession.h"
#include "services/DNSHistoryService.h"
#include "services/RollbackService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"

#include <QJsonDocument>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

const QString token = QStringLiteral("test-token");

// Every test gets its own fake server and so its own zone, but History and the client's base URL
// are shared by the whole process. SetUp points both at a fresh state and TearDown clears History
// again, so that neither an earlier test nor a later one sees these entries.
class RollbackServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The stored value goes first and the reload second: reload() takes the entries from the
        // store, so in the other order the old entries would stay in memory.
        Defaults::shared().remove(DNSHistoryService::key);
        DNSHistoryService::shared().reload();
        // The fake is a member, built anew for each test, so the base URL has to be set here again
        // rather than once for the suite.
        CloudflareAPIClient::setBaseURL(fake.baseURL());
        zoneId = fake.addZone(QStringLiteral("example.com"), {}, QStringLiteral("active"),
                              QStringLiteral("023e105f4ecef8ad9ca31a8372d0c353")).id;
    }
    void TearDown() override
    {
        Defaults::shared().remove(DNSHistoryService::key);
        DNSHistoryService::shared().reload();
    }

    // Gives an entry with its zone, action, type, name and a fixed date. Record id, values, TTLs
    // and proxy states stay unset, and a test fills in just the ones its case is about, because an
    // absent field is itself a case: it is left out of the request or makes the rollback refuse.
    DNSHistoryEntry entry(DNSHistoryAction action, const QString &type, const QString &name)
    {
        return DNSHistoryEntry::make(QStringLiteral("example.com"), zoneId, action, type, name,
                                     QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC));
    }

    // The requests that changed something (the duplicate check's listing left out).
    QList<FakeCloudflareServer::Request> writes() const
    {
        QList<FakeCloudflareServer::Request> result;
        for (const auto &r : fake.requests())
            if (r.method != "GET")
                result.append(r);
        return result;
    }

    FakeCloudflareServer fake;
    QString zoneId;
};

// Text that doesn't parse gives an empty object, not an error. In the request table an empty body
// means DELETE, so a typing mistake in an expected body shows up as a failed comparison with what
// was sent.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// Runs one rollback for each row and compares the single write it sends: an add is undone with
// DELETE, an edit with PATCH and a delete with POST. The optional fields of the entry decide which
// keys the body carries.
TEST_F(RollbackServiceTest, RequestTablePerActionAndType)
{
    // The bodies all name rec.example.com as a placeholder; the loop puts the row's own host in
    // its place before comparing.
    struct Case
    {
        const char *what;
        DNSHistoryAction action;
        QString type;
        std::optional<QString> oldValue;
        std::optional<qint64> oldTTL;
        std::optional<bool> oldProxied;
        std::optional<qint64> priority;
        QByteArray method;
        QJsonObject body; // empty for DELETE
        bool mayBeRefused = false; // the API may refuse it; only the request matters here
    };
    // An edit sends the old fields that were captured and omits the others, while a re-create
    // always needs a TTL and falls back to 1. Priority goes out for MX and SRV but not for A. For
    // SRV the content "5 5060 sip.example.com" is also split into data, giving weight 5, port 5060
    // and the target, with priority 1 taken from the entry. The "cname" row shows the type sent in
    // upper case while its proxy state is dropped.
    const QList<Case> cases = {
        {"undo add", DNSHistoryAction::added, "A", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "DELETE", {}},
        {"undo edit of A, all old fields", DNSHistoryAction::edited, "A", "192.0.2.1", 300, true, std::nullopt, "PATCH",
         json(R"({"type":"A","name":"rec.example.com","content":"192.0.2.1","ttl":300,"proxied":true})")},
        {"undo edit of MX: no proxied, priority kept", DNSHistoryAction::edited, "MX", "mx1.example.com", 3600, true, 10,
         "PATCH", json(R"({"type":"MX","name":"rec.example.com","content":"mx1.example.com","ttl":3600,"priority":10})")},
        {"lower-case type is not proxiable", DNSHistoryAction::edited, "cname", "a.example.net", std::nullopt, false,
         std::nullopt, "PATCH", json(R"({"type":"CNAME","name":"rec.example.com","content":"a.example.net"})"), true},
        {"edit with only the proxy status", DNSHistoryAction::edited, "CNAME", std::nullopt, std::nullopt, false,
         std::nullopt, "PATCH", json(R"({"type":"CNAME","name":"rec.example.com","proxied":false})")},
        {"edit with only the TTL", DNSHistoryAction::edited, "TXT", std::nullopt, 120, std::nullopt, std::nullopt,
         "PATCH", json(R"({"type":"TXT","name":"rec.example.com","ttl":120})")},
        {"priority is not sent for A", DNSHistoryAction::edited, "A", "192.0.2.9", std::nullopt, std::nullopt, 5,
         "PATCH", json(R"({"type":"A","name":"rec.example.com","content":"192.0.2.9"})")},
        {"re-create MX: TTL falls back to 1, priority sent", DNSHistoryAction::deleted, "MX", "mx2.example.com",
         std::nullopt, std::nullopt, 20, "POST",
         json(R"({"type":"MX","name":"rec.example.com","content":"mx2.example.com","ttl":1,"priority":20})")},
        {"re-create SRV with priority", DNSHistoryAction::deleted, "SRV", "5 5060 sip.example.com", 300, std::nullopt,
         1, "POST",
         json(R"({"type":"SRV","name":"rec.example.com","content":"5 5060 sip.example.com","ttl":300,"priority":1,"data":{"priority":1,"weight":5,"port":5060,"target":"sip.example.com"}})")},
        {"re-create AAAA proxied", DNSHistoryAction::deleted, "AAAA", "2001:db8::1", 1, true, std::nullopt, "POST",
         json(R"({"type":"AAAA","name":"rec.example.com","content":"2001:db8::1","ttl":1,"proxied":true})")},
        {"re-create TXT with empty content", DNSHistoryAction::deleted, "TXT", "", std::nullopt, std::nullopt,
         std::nullopt, "POST", json(R"({"type":"TXT","name":"rec.example.com","content":"","ttl":1})"), true},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The log would otherwise still hold the previous row's write, and the check for exactly
        // one would fail from the second row on.
        fake.clearRequests();
        // One host per case, so the cases do not collide in the zone.
        const QString name = QStringLiteral("rec%1.example.com").arg(++number);
        // DELETE rows have no body, so no name is inserted; doing so would turn their empty object
        // into one with a key.
        QJsonObject expectedBody = c.body;
        if (!expectedBody.isEmpty())
            expectedBody.insert(QStringLiteral("name"), name);
        // The id, not a reference: undoing an add deletes the record from the fake.
        const QString recordId = fake.addRecord(zoneId, c.type.toUpper(), name, QStringLiteral("current"), 1, false).id;
        // The new value equals the content just put in the zone, so the entry describes the record
        // as it stands. For the re-create rows that record shares type and name with the entry but
        // has other content, which is why the duplicate check lets the POST through.
        DNSHistoryEntry e = entry(c.action, c.type, name);
        e.oldValue = c.oldValue;
        e.newValue = QStringLiteral("current");
        e.oldTTL = c.oldTTL;
        e.oldProxied = c.oldProxied;
        e.priority = c.priority;
        if (c.action != DNSHistoryAction::deleted)
            e.recordId = recordId;
        // History is not cleared between rows, so the entries of earlier rows pile up and the
        // count has to be compared with the one before this rollback.
        const int before = int(DNSHistoryService::shared().entries().size());

        bool succeeded = false;
        // An exception ends the test's interest in the result but not in the request: the checks
        // below still run for a row that may be refused. In any other row the exception is a
        // failure and its text is shown.
        try {
            runSync(RollbackService().rollback(e, token));
            succeeded = true;
        } catch (const std::exception &error) {
            EXPECT_TRUE(c.mayBeRefused) << error.what();
        }

        const auto sent = writes();
        // An ASSERT, since the lines below index the first element and would read past the end of
        // an empty list.
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, c.method);
        // A re-create posts to the zone's record list because there is no record to address yet;
        // the other two address the record by its id.
        const QByteArray expectedPath = c.action == DNSHistoryAction::deleted
            ? "/zones/" + zoneId.toUtf8() + "/dns_records"
            : "/zones/" + zoneId.toUtf8() + "/dns_records/" + recordId.toUtf8();
        EXPECT_EQ(sent[0].path, expectedPath);
        if (c.method == "DELETE")
            EXPECT_TRUE(sent[0].body.isEmpty());
        else
            EXPECT_EQ(sent[0].json(), expectedBody) << sent[0].body.toStdString();
        // A refused request must leave no trace in History. The rows that may be refused are not
        // required to be, so when one succeeds it goes on to the checks for a recorded reversal.
        if (!succeeded) {
            EXPECT_EQ(DNSHistoryService::shared().entries().size(), before);
            continue;
        }
        ASSERT_EQ(DNSHistoryService::shared().entries().size(), before + 1);
        // Entries come newest first, so first() is the reversal just recorded. Its link back to
        // the entry is what later marks that entry as reversed.
        EXPECT_EQ(DNSHistoryService::shared().entries().first().reversesEntryId, e.id);
    }
}

// Follows three rollbacks through History and checks the entry each one leaves. The action is the
// opposite of the one reversed, and old and new values change places: an edit from mx1 to mx2
// leaves an edit from mx2 to mx1.
TEST_F(RollbackServiceTest, RecordedEntriesFollowTheReversedAction)
{
    // Two months after the date entry() gives, so the check on the date proves that the reversal
    // carries its own time from the clock and not that of the entry it reverses.
    const QDateTime at(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC);
    ManualClock clock(at);
    auto &history = DNSHistoryService::shared();

    // An edit of an MX record: the new values repeat the stored old ones, absent stays absent.
    const auto &mx = fake.addRecord(zoneId, QStringLiteral("MX"), QStringLiteral("example.com"),
                                    QStringLiteral("mx2.example.com"), 300, false, 10);
    // The edit has no old TTL, though its new one is 300. The undo must therefore show 300 as the
    // old TTL and none as the new one, rather than fill in a value nobody captured.
    DNSHistoryEntry edit = entry(DNSHistoryAction::edited, QStringLiteral("MX"), QStringLiteral("example.com"));
    edit.recordId = mx.id;
    edit.oldValue = QStringLiteral("mx1.example.com");
    edit.newValue = QStringLiteral("mx2.example.com");
    edit.newTTL = 300;
    edit.oldProxied = true;
    edit.newProxied = false;
    edit.batchId = QStringLiteral("batch");
    runSync(RollbackService(clock).rollback(edit, token));
    // A copy, because the next rollback puts its own entry at the front of the list.
    const DNSHistoryEntry editUndo = history.entries().first();
    EXPECT_EQ(editUndo.action, DNSHistoryAction::edited);
    EXPECT_EQ(editUndo.date, at);
    EXPECT_NE(editUndo.id, edit.id);
    EXPECT_EQ(editUndo.oldValue, QStringLiteral("mx2.example.com"));
    EXPECT_EQ(editUndo.newValue, QStringLiteral("mx1.example.com"));
    EXPECT_EQ(editUndo.oldTTL, 300);
    EXPECT_FALSE(editUndo.newTTL.has_value());
    EXPECT_EQ(editUndo.oldProxied, false);
    EXPECT_EQ(editUndo.newProxied, true); // recorded even though MX sends no proxied
    EXPECT_EQ(editUndo.comment, QStringLiteral("Rollback of an earlier edit"));
    EXPECT_EQ(editUndo.recordId, mx.id);
    // The undo does not join the batch of the edit it reverses, although the edit has a batch id.
    EXPECT_FALSE(editUndo.batchId.has_value());
    EXPECT_EQ(fake.record(zoneId, mx.id)->content, QStringLiteral("mx1.example.com"));

    // A delete: the new entry carries what the API created, with its new id.
    DNSHistoryEntry del = entry(DNSHistoryAction::deleted, QStringLiteral("A"), QStringLiteral("www.example.com"));
    // An id that no record in the fake has, so the check below can tell a newly assigned id from
    // one copied out of the entry.
    del.recordId = QStringLiteral("gone");
    del.oldValue = QStringLiteral("192.0.2.7");
    del.oldTTL = 600;
    del.oldProxied = true;
    runSync(RollbackService(clock).rollback(del, token));
    const DNSHistoryEntry delUndo = history.entries().first();
    EXPECT_EQ(delUndo.action, DNSHistoryAction::added);
    ASSERT_TRUE(delUndo.recordId.has_value());
    EXPECT_NE(*delUndo.recordId, QStringLiteral("gone"));
    // This points to a record held by the fake, and the add's rollback further down deletes that
    // record. Nothing may use the pointer after that step.
    const auto *created = fake.record(zoneId, *delUndo.recordId);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(delUndo.recordType, created->type);
    EXPECT_EQ(delUndo.recordName, created->name);
    EXPECT_EQ(delUndo.newValue, created->content);
    EXPECT_EQ(delUndo.newTTL, created->ttl);
    EXPECT_EQ(delUndo.newProxied, created->proxied);
    EXPECT_EQ(created->content, QStringLiteral("192.0.2.7"));
    // Tests whether the optionals are set, not what they hold: an old proxy state of false would
    // count as present and fail here. A re-created record had no earlier state to show.
    EXPECT_FALSE(delUndo.oldValue || delUndo.oldTTL || delUndo.oldProxied);
    EXPECT_EQ(delUndo.comment, QStringLiteral("Rollback of an earlier delete (Cloudflare assigned a new record ID)"));

    // An add: the record is deleted and the entry keeps the old id.
    DNSHistoryEntry add = entry(DNSHistoryAction::added, QStringLiteral("A"), QStringLiteral("www.example.com"));
    // The record re-created by the previous step is the one deleted here, so the parts of this
    // test depend on their order.
    add.recordId = *delUndo.recordId;
    add.newValue = QStringLiteral("192.0.2.7");
    add.newTTL = 600;
    add.newProxied = true;
    runSync(RollbackService(clock).rollback(add, token));
    const DNSHistoryEntry addUndo = history.entries().first();
    EXPECT_EQ(addUndo.action, DNSHistoryAction::deleted);
    EXPECT_EQ(addUndo.oldValue, QStringLiteral("192.0.2.7"));
    EXPECT_FALSE(addUndo.newValue.has_value());
    EXPECT_EQ(addUndo.oldTTL, 600);
    EXPECT_EQ(addUndo.oldProxied, true);
    EXPECT_EQ(addUndo.recordId, add.recordId);
    EXPECT_EQ(addUndo.comment, QStringLiteral("Rollback of an earlier add"));
    EXPECT_EQ(fake.record(zoneId, *add.recordId), nullptr);
}

// Each case is turned down before any write. The entries are handed straight to rollback() without
// being recorded first, which is why History must be completely empty afterwards and not just
// unchanged.
TEST_F(RollbackServiceTest, RefusalsSendNothingAndRecordNothing)
{
    const auto &a = fake.addRecord(zoneId, QStringLiteral("A"), QStringLiteral("www.example.com"), QStringLiteral("192.0.2.1"));
    DNSHistoryEntry noId = entry(DNSHistoryAction::edited, QStringLiteral("A"), QStringLiteral("www.example.com"));
    noId.oldValue = QStringLiteral("192.0.2.9");
    DNSHistoryEntry nothingCaptured = entry(DNSHistoryAction::edited, QStringLiteral("MX"), QStringLiteral("example.com"));
    // The id is that of an A record although the entry says MX. It is there so that the missing
    // old fields are the one reason left for refusing; no request gets as far as using it.
    nothingCaptured.recordId = a.id;
    nothingCaptured.oldProxied = true; // not sent for MX, so nothing would be restored
    DNSHistoryEntry untyped = entry(DNSHistoryAction::deleted, QString(), QStringLiteral("x.example.com"));
    untyped.oldValue = QStringLiteral("1.2.3.4");
    // Equal in type, name and content, which the API would refuse again, but not as the rollback would make it.
    DNSHistoryEntry duplicate = entry(DNSHistoryAction::deleted, QStringLiteral("A"), QStringLiteral("WWW.example.com"));
    duplicate.oldValue = QStringLiteral("192.0.2.1");
    duplicate.oldTTL = 300;

    // May or may not have been made: nothing to reverse until a read of the zone settles it.
    DNSHistoryEntry unconfirmed = entry(DNSHistoryAction::added, QStringLiteral("A"), QStringLiteral("www.example.com"));
    unconfirmed.recordId = a.id;
    unconfirmed.newValue = QStringLiteral("192.0.2.1");
    unconfirmed.unconfirmed = true;

    struct Case { const char *what; DNSHistoryEntry entry; RollbackError::Kind kind; };
    const QList<Case> cases = {
        {"unconfirmed add", unconfirmed, RollbackError::Kind::unconfirmed},
        {"edit without record id", noId, RollbackError::Kind::notSupported},
        {"edit without any old field", nothingCaptured, RollbackError::Kind::notSupported},
        {"delete without type", untyped, RollbackError::Kind::notSupported},
        {"equal record still there", duplicate, RollbackError::Kind::recordExists},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake.clearRequests();
        // Just RollbackError is caught. An APIError would mean the server had been asked to make
        // the change, and it escapes here and fails the test.
        try {
            runSync(RollbackService().rollback(c.entry, token));
            ADD_FAILURE() << "no error";
        } catch (const RollbackError &error) {
            EXPECT_EQ(error.kind(), c.kind);
        }
        EXPECT_TRUE(writes().isEmpty());
        EXPECT_TRUE(DNSHistoryService::shared().entries().isEmpty());
    }
    EXPECT_STREQ(RollbackError::notSupported().what(),
                 "This entry was logged before rollback tracking existed, so it can't be safely reversed.");
    EXPECT_STREQ(RollbackError::missingRecordId().what(), "No record ID was captured for this entry.");
}

// A record equal to the one a rollback would re-create is not taken as re-created: it may be anyone's. Only the
// earlier press of this rollback, kept unconfirmed, is recognised (below).
TEST_F(RollbackServiceTest, ARecordAlreadyThereIsNotTakenAsReCreated)
{
    // Unlike the duplicate in the refusals above, the record added below matches in TTL and proxy
    // state too. Even a full match gives no proof of who made it, so the rollback is refused and
    // the entry stays open to a later one.
    DNSHistoryEntry deleted = entry(DNSHistoryAction::deleted, QStringLiteral("A"), QStringLiteral("www.example.com"));
    deleted.oldValue = QStringLiteral("192.0.2.1");
    deleted.oldTTL = 300;
    deleted.oldProxied = false;
    DNSHistoryService::shared().record(deleted);
    // Taken back from History so that the rollback works on the entry as it is stored.
    deleted = DNSHistoryService::shared().entries().first();
    fake.addRecord(zoneId, QStringLiteral("A"), QStringLiteral("www.example.com"), QStringLiteral("192.0.2.1"), 300, false);
    fake.clearRequests();

    try {
        runSync(RollbackService().rollback(deleted, token));
        ADD_FAILURE() << "told as rolled back";
    } catch (const RollbackError &error) {
        EXPECT_EQ(error.kind(), RollbackError::Kind::recordExists);
    }
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_FALSE(DNSHistoryService::shared().isReversed(deleted.id));
    EXPECT_EQ(DNSHistoryService::shared().entries().size(), 1);
}

// A reversal without an answer of the API's own whose read-back fails too may or may not have been made: it
// says so, History keeps it as an unconfirmed reversal naming the entry, and the entry is not yet reversed.
TEST_F(RollbackServiceTest, AnUnansweredReversalThatCannotBeReadBackIsKeptUnconfirmed)
{
    const QString id = fake.addRecord(zoneId, QStringLiteral("A"), QStringLiteral("www.example.com"), QStringLiteral("192.0.2.1")).id;
    DNSHistoryEntry add = entry(DNSHistoryAction::added, QStringLiteral("A"), QStringLiteral("www.example.com"));
    add.recordId = id;
    add.newValue = QStringLiteral("192.0.2.1");
    DNSHistoryService::shared().record(add);
    add = DNSHistoryService::shared().entries().first();
    // The fake deletes the record and then drops the connection, so the change is made but the
    // client gets no answer.
    fake.injectFault("DELETE", QRegularExpression(QStringLiteral("^/zones/.+/dns_records/.+$")),
                     FakeCloudflareServer::Fault::carriedOutThenDropped());
    // The pattern ends at dns_records and so matches the listing of the zone, not a single record.
    // This second fault is needed: a listing that worked would show the record gone and settle the
    // question as a success.
    fake.injectFault("GET", QRegularExpression(QStringLiteral("^/zones/.+/dns_records$")),
                     FakeCloudflareServer::Fault::error(500, 10000, "Internal error"));

    QString text;
    try {
        runSync(RollbackService().rollback(add, token));
        ADD_FAILURE() << "told as rolled back";
    } catch (const RollbackError &error) {
        EXPECT_EQ(error.kind(), RollbackError::Kind::mayOrMayNot);
        text = QString::fromUtf8(error.what());
    }
    EXPECT_EQ(text, QString::fromUtf8(HttpSession::outcomeUnknownText) + " " + ChangeOutcome::historyKeepsText);
    // An unconfirmed reversal does not count as one. isReversed() stays false while
    // pendingReversal() finds the entry, and that difference is what lets the user press again.
    EXPECT_FALSE(DNSHistoryService::shared().isReversed(add.id));
    ASSERT_EQ(DNSHistoryService::shared().entries().size(), 2);
    const DNSHistoryEntry reversal = DNSHistoryService::shared().entries().first();
    EXPECT_TRUE(reversal.unconfirmed);
    EXPECT_EQ(reversal.reversesEntryId, add.id);
    EXPECT_EQ(reversal.action, DNSHistoryAction::deleted);
    // The reversal keeps the id of the record it tried to delete, so a later read of the zone can
    // tell whether that record is gone.
    EXPECT_EQ(reversal.recordId, id);
    EXPECT_EQ(DNSHistoryService::shared().pendingReversal(add.id)->id, reversal.id);
}

// A rollback answered by a gateway and carried out by the server later, pressed again: the second press reads
// the zone first and sends nothing the server already did; the reversal is recorded once, with no error. For an
// add's rollback (the record deleted), an edit's (restored) and a delete's (re-created, judged against the
// records of its type and name before the first press).
TEST_F(RollbackServiceTest, ARollbackMadeLatePressedAgainIsRecordedOnceWithoutError)
{
    struct Case
    {
        const char *what;
        DNSHistoryAction action;
        QByteArray method;
    };
    const QList<Case> cases = {
        {"add's rollback", DNSHistoryAction::added, "DELETE"},
        {"edit's rollback", DNSHistoryAction::edited, "PATCH"},
        {"delete's rollback", DNSHistoryAction::deleted, "POST"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starting each case with an empty History lets the checks below use plain counts: the
        // entry and its one reversal make 2.
        Defaults::shared().remove(DNSHistoryService::key);
        DNSHistoryService::shared().reload();
        const QString name = QStringLiteral("r%1.example.com").arg(++n);
        // Of the same type and name, there before: never the record a re-create made.
        const QString other = fake.addRecord(zoneId, "A", name, "192.0.2.99", 300, false).id;
        DNSHistoryEntry e = entry(c.action, "A", name);
        e.oldValue = QStringLiteral("192.0.2.1");
        e.oldTTL = 300;
        e.oldProxied = false;
        if (c.action != DNSHistoryAction::deleted) {
            e.newValue = QStringLiteral("192.0.2.2");
            // A delete's rollback has no record to point to, so this case starts with just the
            // other record in the zone.
            e.recordId = fake.addRecord(zoneId, "A", name, "192.0.2.2", 300, false).id;
        }
        DNSHistoryService::shared().record(e);
        e = DNSHistoryService::shared().entries().first();
        fake.clearRequests();
        // The gateway's page comes back without the server having acted. The change is made later
        // by carryOut(), which keeps "answer lost" and "change made" as two separate steps.
        fake.injectFault(c.method, QRegularExpression("^/zones/.+/dns_records.*$"), FakeCloudflareServer::Fault::html(502));

        try {
            runSync(RollbackService().rollback(e, token));
            ADD_FAILURE() << "told as rolled back";
        } catch (const RollbackError &error) {
            EXPECT_EQ(error.kind(), RollbackError::Kind::mayOrMayNot);
            EXPECT_EQ(QString::fromUtf8(error.what()),
                      "A gateway answered HTTP 502 in place of the server. The change may or may not have been made. "
                      "History keeps it until a read of the zone settles it.");
        }
        const auto reversal = DNSHistoryService::shared().pendingReversal(e.id);
        ASSERT_TRUE(reversal);
        if (c.action == DNSHistoryAction::deleted) {
            // The pending re-create remembers the ids of the records with its type and name from
            // before the request. When the zone is read again, a record missing from this list is
            // the one the re-create made; here the list holds the single id of the other record,
            // so the new one stands out.
            EXPECT_EQ(reversal->before, QStringList{other});
        }

        // The server carries it out after its gateway answered.
        const auto sent = fake.requests(c.method, ".*");
        // Exactly one write may have been sent, and its index is what carryOut() needs to perform
        // that same request.
        ASSERT_EQ(sent.size(), 1);
        fake.carryOut(sent.first().index);
        fake.clearRequests();
        // failureOf() gives a null pointer when the rollback finishes without an exception, so
        // false means success.
        const auto again = failureOf(RollbackService().rollback(e, token));
        EXPECT_FALSE(again) << textOf(again).toStdString();
        EXPECT_TRUE(writes().isEmpty()) << "sent again what the server had done";
        EXPECT_TRUE(DNSHistoryService::shared().isReversed(e.id));
        ASSERT_EQ(DNSHistoryService::shared().entries().size(), 2) << "the reversal is recorded once";
        const DNSHistoryEntry recorded = DNSHistoryService::shared().entries().first();
        // The pending entry is settled in place and keeps its id, instead of being replaced by or
        // joined with a second one.
        EXPECT_EQ(recorded.id, reversal->id);
        EXPECT_FALSE(recorded.unconfirmed);
        EXPECT_TRUE(recorded.supportsReliableRollback());
        if (c.action == DNSHistoryAction::deleted) {
            EXPECT_NE(recorded.recordId, other);
            EXPECT_EQ(fake.record(zoneId, *recorded.recordId)->content, "192.0.2.1");
        }
    }
}

// Pressed again before the server acted, the rollback is sent again as the same change; if the earlier press
// lands first, the API refuses the second ("Record does not exist."), and the zone shows it made: no error, one
// entry.
TEST_F(RollbackServiceTest, ARollbackPressedAgainWhoseEarlierPressLandsFirstIsNoFailure)
{
    const QString id = fake.addRecord(zoneId, "A", "www.example.com", "192.0.2.1").id;
    DNSHistoryEntry add = entry(DNSHistoryAction::added, "A", "www.example.com");
    add.recordId = id;
    add.newValue = QStringLiteral("192.0.2.1");
    DNSHistoryService::shared().record(add);
    add = DNSHistoryService::shared().entries().first();
    fake.injectFault("DELETE", QRegularExpression("^/zones/.+/dns_records/.+$"), FakeCloudflareServer::Fault::html(502));
    // The first press fails and leaves a pending reversal in History. The second press depends on
    // it: without one, a refused DELETE is passed on as an ordinary API error.
    EXPECT_TRUE(failureOf(RollbackService().rollback(add, token)));

    // The earlier press lands between the second press's read and its DELETE: the record is gone when the DELETE
    // arrives, and the API refuses it.
    FakeCloudflareServer::Fault refused = FakeCloudflareServer::Fault::error(404, 81044, "Record does not exist.");
    // With this set the fake deletes the record and still answers 404. One faulty request thus
    // stands for two events, the earlier DELETE landing and the later one finding nothing.
    refused.carriedOut = true;
    fake.injectFault("DELETE", QRegularExpression("^/zones/.+/dns_records/.+$"), refused);
    const std::exception_ptr second = failureOf(RollbackService().rollback(add, token));
    EXPECT_FALSE(second) << textOf(second).toStdString();
    // The log was not cleared between the presses, so this counts one DELETE from each and shows
    // that the second press did send again.
    EXPECT_EQ(fake.requests("DELETE", ".*").size(), 2);
    EXPECT_TRUE(DNSHistoryService::shared().isReversed(add.id));
    // The add and one reversal. The second press reuses the pending entry although it sent a
    // request of its own.
    EXPECT_EQ(DNSHistoryService::shared().entries().size(), 2);
    EXPECT_FALSE(DNSHistoryService::shared().entries().first().unconfirmed);
}

// The batch rollback the same way: what may or may not have been reversed is counted apart from what failed and
// named, and pressed again after the server acted, each zone is read once and nothing is sent again. Two entries
// adding one record are one change recorded twice: when its reversal's answer is lost, the other entry's is that
// same change, not sent again.
TEST_F(RollbackServiceTest, ABatchWhoseAnswersWereLostSaysSoAndPressedAgainSendsNothingMade)
{
    struct Case
    {
        const char *what;
        QStringList names; // oldest first
        bool oneRecord;
    };
    const Case cases[] = {
        {"two records", {"one.example.com", "two.example.com"}, false},
        {"one record recorded twice", {"www.example.com", "www.example.com"}, true},
    };
    const QString lost = QStringLiteral("A gateway answered HTTP 502 in place of the server. The change may or may not "
                                        "have been made. History keeps it until a read of the zone settles it.");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Defaults::shared().remove(DNSHistoryService::key);
        DNSHistoryService::shared().reload();
        fake.clearRequests();
        // The number of different records, and so of DELETE requests and of reversals expected
        // below: 1 when both entries name the same record, otherwise 2.
        const int records = c.oneRecord ? 1 : 2;
        QString id;
        for (int i = 0; i < c.names.size(); ++i) {
            // In the one-record case the id from the first round is kept, so the second entry
            // points to the same record. That is why id is declared outside the loop.
            if (!c.oneRecord || id.isEmpty())
                id = fake.addRecord(zoneId, "A", c.names[i], "192.0.2.1").id;
            DNSHistoryEntry add = entry(DNSHistoryAction::added, "A", c.names[i]);
            add.recordId = id;
            add.newValue = QStringLiteral("192.0.2.1");
            add.batchId = QStringLiteral("run");
            // One second apart, so that newest first is a definite order. The second name must
            // therefore come first in the list of errors.
            add.date = add.date.addSecs(i);
            DNSHistoryService::shared().record(add);
        }
        const QList<DNSHistoryEntry> batch = DNSHistoryService::shared().entries("run");
        // The fault is set for as many requests as there are records. Should the one-record case
        // send a second DELETE, the count of sent requests below catches it.
        fake.injectFault("DELETE", QRegularExpression("^/zones/.+/dns_records/.+$"),
                         FakeCloudflareServer::Fault::html(502), records);

        const RollbackBatchResult first = runSync(RollbackService().rollbackBatch(batch, token));
        EXPECT_EQ(first.success, 0);
        EXPECT_EQ(first.failed, 0);
        // Entries are counted here, not requests: with one record a single DELETE goes out, yet
        // both entries are reported as unconfirmed and both get their line in the errors.
        EXPECT_EQ(first.unconfirmed, 2);
        EXPECT_EQ(first.errors, (QStringList{c.names[1] + ": " + lost, c.names[0] + ": " + lost}));
        const auto sent = fake.requests("DELETE", ".*");
        ASSERT_EQ(sent.size(), records) << "a record's reversal was sent twice";
        for (const auto &request : sent)
            fake.carryOut(request.index);

        fake.clearRequests();
        const RollbackBatchResult again = runSync(RollbackService().rollbackBatch(batch, token));
        EXPECT_EQ(again.failed, 0) << again.errors.join('\n').toStdString();
        EXPECT_EQ(again.unconfirmed, 0);
        // The sum is checked because the split may differ: with one record, the second entry can
        // be found already undone by the first one's reversal. What matters is that neither is
        // left over or failed.
        EXPECT_EQ(again.success + again.alreadyReversed, 2);
        EXPECT_TRUE(writes().isEmpty());
        EXPECT_EQ(fake.requests("GET", ".*/dns_records").size(), 1) << "the zone is read once";
        // Two entries and one reversal for each record, so 4 with two records and 3 with one.
        EXPECT_EQ(DNSHistoryService::shared().entries().size(), 2 + records) << "each reversal is recorded once";
        const auto reversed = std::count_if(batch.cbegin(), batch.cend(),
                                            [](const DNSHistoryEntry &e) { return DNSHistoryService::shared().isReversed(e.id); });
        // A reversal names a single entry. With one record recorded twice there is one reversal,
        // so just one of the two entries counts as reversed.
        EXPECT_EQ(reversed, records);
    }
}

// A definite refusal by the API is different from a lost answer: the change was not made, so no
// unconfirmed entry is kept and the error reaches the caller as the APIError it was, not wrapped
// in a RollbackError.
TEST_F(RollbackServiceTest, ApiFailurePassesThroughAndRecordsNothing)
{
    DNSHistoryEntry add = entry(DNSHistoryAction::added, QStringLiteral("A"), QStringLiteral("www.example.com"));
    add.recordId = QStringLiteral("0123456789abcdef0123456789abcdef"); // already deleted
    try {
        runSync(RollbackService().rollback(add, token));
        ADD_FAILURE() << "no error";
    } catch (const APIError &error) {
        EXPECT_FALSE(QString::fromUtf8(error.what()).isEmpty());
    }
    EXPECT_TRUE(DNSHistoryService::shared().entries().isEmpty());
}

TEST_F(RollbackServiceTest, StoredIdsArePercentEncodedInThePath)
{
    // The id holds a slash, a question mark and a space. Unencoded, the slash would split it into
    // two path segments and the question mark would start a query, so the DELETE would address
    // something else.
    FakeCloudflareServer::Record odd;
    odd.id = QStringLiteral("a/b?c d");
    odd.type = QStringLiteral("A");
    odd.name = QStringLiteral("odd.example.com");
    odd.content = QStringLiteral("192.0.2.3");
    fake.addRecord(zoneId, odd);
    DNSHistoryEntry add = entry(DNSHistoryAction::added, QStringLiteral("A"), QStringLiteral("odd.example.com"));
    add.recordId = odd.id;
    runSync(RollbackService().rollback(add, token));
    const auto sent = writes();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].path, "/zones/" + zoneId.toUtf8() + "/dns_records/a%2Fb%3Fc%20d");
    // The segments are zones, the zone id, dns_records and the record id, so index 3 is the id,
    // decoded back to its stored form.
    EXPECT_EQ(sent[0].segments.value(3), odd.id);
}

// The first rollback's link in History is what blocks the second. Without it the second press
// would send the same PATCH again and could overwrite a change made to the record since.
TEST_F(RollbackServiceTest, ASecondRollbackOfTheSameChangeIsRefused)
{
    const auto &a = fake.addRecord(zoneId, QStringLiteral("A"), QStringLiteral("www.example.com"), QStringLiteral("192.0.2.2"));
    DNSHistoryEntry edit = entry(DNSHistoryAction::edited, QStringLiteral("A"), QStringLiteral("www.example.com"));
    edit.recordId = a.id;
    edit.oldValue = QStringLiteral("192.0.2.1");
    edit.newValue = QStringLiteral("192.0.2.2");
    DNSHistoryService::shared().record(edit);
    runSync(RollbackService().rollback(edit, token));
    EXPECT_TRUE(DNSHistoryService::shared().isReversed(edit.id));

    fake.clearRequests();
    try {
        runSync(RollbackService().rollback(edit, token));
        ADD_FAILURE() << "no error";
    } catch (const RollbackError &error) {
        EXPECT_EQ(error.kind(), RollbackError::Kind::alreadyReversed);
    }
    EXPECT_TRUE(writes().isEmpty());
    // The edit and its one reversal; the refused attempt adds nothing.
    EXPECT_EQ(DNSHistoryService::shared().entries().size(), 2);

    // The reversal survives a relaunch.
    DNSHistoryService::shared().reload();
    EXPECT_TRUE(DNSHistoryService::shared().isReversed(edit.id));
}

TEST_F(RollbackServiceTest, BatchRunsNewestFirstCountsFailuresAndSkipsReversedEntries)
{
    const auto &a = fake.addRecord(zoneId, QStringLiteral("A"), QStringLiteral("www.example.com"), QStringLiteral("192.0.2.3"));
    const QDateTime ten(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
    DNSHistoryEntry first = entry(DNSHistoryAction::edited, QStringLiteral("A"), QStringLiteral("www.example.com"));
    first.date = ten;
    first.recordId = a.id;
    first.oldValue = QStringLiteral("192.0.2.1");
    first.newValue = QStringLiteral("192.0.2.2");
    DNSHistoryEntry second = first;
    // A copy keeps the id of its source, and reversals are tracked by id. Without a new one the
    // two edits would count as the same entry, and undoing one would mark the other as reversed.
    second.id = QUuid::createUuid();
    second.date = ten.addSecs(300);
    second.oldValue = QStringLiteral("192.0.2.2");
    second.newValue = QStringLiteral("192.0.2.3");
    // This entry has no record id, so it is refused as not supported. It sits between the two
    // edits in time and shows that a failure does not stop the entries after it.
    DNSHistoryEntry old = entry(DNSHistoryAction::edited, QStringLiteral("A"), QStringLiteral("legacy.example.com"));
    old.date = ten.addSecs(100);
    old.oldValue = QStringLiteral("x");
    DNSHistoryEntry undone = first;
    undone.id = QUuid::createUuid();
    undone.date = ten.addSecs(200);
    undone.recordName = QStringLiteral("undone.example.com");
    DNSHistoryEntry undo = entry(DNSHistoryAction::edited, QStringLiteral("A"), QStringLiteral("undone.example.com"));
    undo.reversesEntryId = undone.id;
    // Marks the undone entry as already reversed. That entry is then skipped: it counts neither as
    // a success nor as a failure and has no line in the errors.
    DNSHistoryService::shared().record(undo);

    fake.clearRequests();
    // The list is deliberately out of order, with times 10:00, 10:01:40, 10:03:20 and 10:05, so
    // the order of the requests shows that the batch sorts it itself.
    const RollbackBatchResult result = runSync(RollbackService().rollbackBatch({first, old, undone, second}, token));
    EXPECT_EQ(result.success, 2);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(result.errors, QStringList{QStringLiteral("legacy.example.com: ") + RollbackError::notSupported().what()});
    const auto sent = writes();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].json().value("content").toString(), QStringLiteral("192.0.2.2")); // 10:05 first
    EXPECT_EQ(sent[1].json().value("content").toString(), QStringLiteral("192.0.2.1"));
    EXPECT_EQ(fake.record(zoneId, a.id)->content, QStringLiteral("192.0.2.1"));
    // The undo recorded at the start plus the two reversals. The batch's own entries were passed
    // in without being recorded.
    EXPECT_EQ(DNSHistoryService::shared().entries().size(), 3);

    const RollbackBatchResult empty = runSync(RollbackService().rollbackBatch({}, token));
    EXPECT_EQ(empty.success, 0);
    EXPECT_EQ(empty.failed, 0);
    EXPECT_TRUE(empty.errors.isEmpty());
}

// A batch holding a change that may or may not have been made counts only what it reversed and names the
// change it could not; the entry as History holds it now decides (a read since may have settled it).
TEST_F(RollbackServiceTest, ABatchNamesItsUnconfirmedChangeAndReversesTheRest)
{
    const QString a = fake.addRecord(zoneId, QStringLiteral("A"), QStringLiteral("a.example.com"), QStringLiteral("192.0.2.1")).id;
    const QString b = fake.addRecord(zoneId, QStringLiteral("A"), QStringLiteral("b.example.com"), QStringLiteral("192.0.2.2")).id;
    DNSHistoryEntry made = entry(DNSHistoryAction::added, QStringLiteral("A"), QStringLiteral("a.example.com"));
    made.recordId = a;
    made.batchId = QStringLiteral("run");
    // An add whose outcome is not known: it has no record id, and its empty before list says that
    // no record of this type and name existed then. Its name is the short "b", which has to match
    // b.example.com when the zone is read.
    DNSHistoryEntry open = entry(DNSHistoryAction::added, QStringLiteral("A"), QStringLiteral("b"));
    open.unconfirmed = true;
    open.before = QStringList{};
    open.batchId = QStringLiteral("run");
    DNSHistoryService::shared().record(made);
    DNSHistoryService::shared().record(open);

    fake.clearRequests();
    RollbackBatchResult result = runSync(RollbackService().rollbackBatch(DNSHistoryService::shared().entries("run"), token));
    EXPECT_EQ(result.success, 1);
    // Counted as failed and not as unconfirmed, because no reversal was sent for it. The
    // unconfirmed count is for reversals whose own answer was lost.
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(result.errors, QStringList{QStringLiteral("b: ") + RollbackError::unconfirmed().what()});
    ASSERT_EQ(writes().size(), 1);
    EXPECT_FALSE(fake.record(zoneId, a));
    EXPECT_TRUE(fake.record(zoneId, b));

    // Settled since the batch's entries were taken: reversed like any other.
    const QList<DNSHistoryEntry> taken = DNSHistoryService::shared().entries("run");
    // Stands for a read of the zone that finds b.example.com. Settling confirms the add and gives
    // the entry the record's id, without which its rollback would have nothing to delete.
    DNSHistoryService::shared().settle(zoneId, {[&] {
        DNSRecord r;
        r.id = b;
        r.type = QStringLiteral("A");
        r.name = QStringLiteral("b.example.com");
        r.content = QStringLiteral("192.0.2.2");
        return r;
    }()}, DNSHistoryService::ReadStart::now());
    result = runSync(RollbackService().rollbackBatch(taken, token));
    // The batch still holds both entries, but the first was reversed in the earlier run and is
    // skipped, which leaves one success and no failure.
    EXPECT_EQ(result.success, 1);
    EXPECT_EQ(result.failed, 0);
    EXPECT_FALSE(fake.record(zoneId, b));
}
