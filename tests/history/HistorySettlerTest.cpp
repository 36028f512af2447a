#include "history/HistoryTestPrinters.h"
#include "models/DNSHistoryEntry.h"
#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/RequestBudget.h"
#include "platform/Defaults.h"
#include "services/DNSHistoryService.h"
#include "services/HistorySettler.h"
#include "services/KeychainService.h"
#include "services/RollbackService.h"
#include "services/StatusBarService.h"
#include "services/ZoneRecordsRead.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "support/ScaledClock.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString token = QStringLiteral("test-token");

// History with waiting entries, the fake, and a test clock a thousand times faster than real time (the horizon
// of two minutes passes in a tenth of a second), held while the entries are written.
class HistorySettlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RequestBudget::shared().setClock(&clock);
        Defaults::shared().remove(DNSHistoryService::key);
        DNSHistoryService::shared().reload();
        CloudflareAPIClient::setBaseURL(fake.baseURL());
        KeychainService::setCachedTokenForTesting(token);
        StatusBarService::shared().setExitDurationMs(0);
        zone = fake.addZone(QStringLiteral("example.com")).id;
        other = fake.addZone(QStringLiteral("example.org")).id;
        clock.hold();
    }
    void TearDown() override
    {
        settler.stop();
        Defaults::shared().remove(DNSHistoryService::key);
        DNSHistoryService::shared().reload();
        KeychainService::setCachedTokenForTesting(std::nullopt);
        RequestBudget::shared().setClock(nullptr);
    }

    DNSHistoryEntry add(const QString &zoneId, const QString &zoneName, const QString &name, const QString &content,
                        QStringList before)
    {
        auto e = DNSHistoryEntry::make(zoneName, zoneId, DNSHistoryAction::added, "A", name + "." + zoneName);
        e.newValue = content;
        e.comment = QStringLiteral("Record added");
        e.unconfirmed = true;
        e.sent = QJsonObject{{"type", "A"}, {"name", name}, {"content", content}, {"ttl", 1}, {"proxied", false}};
        e.before = before;
        DNSHistoryService::shared().record(e);
        return DNSHistoryService::shared().entries().first();
    }
    DNSHistoryEntry edit(const FakeCloudflareServer::Record &record, const QString &sent)
    {
        auto e = DNSHistoryEntry::make("example.com", zone, DNSHistoryAction::edited, "A", record.name);
        e.recordId = record.id;
        e.oldValue = record.content;
        e.newValue = sent;
        e.unconfirmed = true;
        e.sent = QJsonObject{{"type", "A"}, {"name", record.name}, {"content", sent}};
        DNSHistoryService::shared().record(e);
        return DNSHistoryService::shared().entries().first();
    }
    DNSHistoryEntry remove(const FakeCloudflareServer::Record &record)
    {
        auto e = DNSHistoryEntry::make("example.com", zone, DNSHistoryAction::deleted, "A", record.name);
        e.recordId = record.id;
        e.oldValue = record.content;
        e.unconfirmed = true;
        DNSHistoryService::shared().record(e);
        return DNSHistoryService::shared().entries().first();
    }
    int reads(const QString &zoneId) const
    {
        return int(fake.requests("GET", "/zones/" + zoneId + "/dns_records").size());
    }
    std::optional<DNSHistoryEntry> entry(const QUuid &id) const { return DNSHistoryService::shared().entry(id); }
    // A screen read the zone's records with this token: the token is known to reach it.
    void readWithToken(const QString &zoneId)
    {
        ASSERT_TRUE(runSync(readZoneRecords(CloudflareAPIClient(token), zoneId)));
        fake.clearRequests();
    }

    // Closed with `why`, no longer waiting, and its rollback refused with nothing sent.
    void expectClosed(const DNSHistoryEntry &e, const QString &why)
    {
        SCOPED_TRACE(e.recordName.toStdString());
        EXPECT_TRUE(e.closed);
        EXPECT_FALSE(e.unconfirmed);
        EXPECT_EQ(e.waitingWhy, why);
        fake.clearRequests();
        try {
            runSync(RollbackService().rollback(e, token));
            ADD_FAILURE() << "rolled back";
        } catch (const RollbackError &error) {
            EXPECT_EQ(error.kind(), RollbackError::Kind::closed);
        }
        EXPECT_EQ(fake.requestCount(), 0);
    }
    // Lets the clock run until the settler has ended a round of reads, and holds it there: a busy machine must not
    // let the next round start before the test has looked.
    bool readsEnd()
    {
        bool ended = false;
        const QMetaObject::Connection held = QObject::connect(&settler, &HistorySettler::readsEnded, &settler, [&] {
            clock.hold();
            ended = true;
        });
        clock.resume();
        const bool done = waitUntil([&] { return ended; });
        QObject::disconnect(held);
        clock.hold();
        return done;
    }

    ScaledClock clock{QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC), 1000};
    FakeCloudflareServer fake;
    HistorySettler settler;
    QString zone;
    QString other;
};

} // namespace

// No screen is open: once its entries pass the horizon, each zone is read once, whatever the number of its
// entries, and the read settles them all: an add made late is confirmed with its record, a deletion the zone
// still shows is not made.
TEST_F(HistorySettlerTest, EntriesPastTheHorizonAreSettledWithNoScreenOpen)
{
    const auto kept = fake.addRecord(zone, "A", "www.example.com", "192.0.2.1");
    const DNSHistoryEntry added = add(zone, "example.com", "api", "192.0.2.10", {});
    const DNSHistoryEntry deleted = remove(kept);
    const DNSHistoryEntry elsewhere = add(other, "example.org", "api", "192.0.2.20", {});
    // Carried out late by the server, after its answer was lost.
    const QString made = fake.addRecord(zone, "A", "api.example.com", "192.0.2.10").id;
    settler.start();
    QCoreApplication::processEvents();
    EXPECT_EQ(reads(zone), 0) << "read before the horizon";

    ASSERT_TRUE(readsEnd());
    EXPECT_EQ(reads(zone), 1);
    EXPECT_EQ(reads(other), 1);
    ASSERT_TRUE(entry(added.id));
    EXPECT_FALSE(entry(added.id)->unconfirmed);
    EXPECT_EQ(entry(added.id)->recordId, made);
    EXPECT_FALSE(entry(deleted.id)) << "past the horizon the zone still holds the record: not made";
    EXPECT_FALSE(entry(elsewhere.id)) << "past the horizon the other zone holds no such record: not made";
    EXPECT_TRUE(DNSHistoryService::shared().unconfirmedEntries(zone).isEmpty());

    // Nothing waits any more: the clock runs on and nothing is read again.
    clock.jump(ChangeOutcome::serverHorizon * 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(reads(zone), 1);
    EXPECT_FALSE(settler.isReading());
}

// An entry that the read past the horizon cannot settle, as what it sent is neither there nor surely absent, is
// closed: it says why with what the zone holds now, no longer waits (no read for it again) and is never rolled
// back.
TEST_F(HistorySettlerTest, AnEntryThatCannotSettleIsClosedWithItsReason)
{
    const auto held = fake.addRecord(zone, "A", "www.example.com", "192.0.2.80");
    const auto edited = fake.addRecord(zone, "A", "mail.example.com", "192.0.2.1");
    FakeCloudflareServer::Record gone; // deleted since the edit was sent
    gone.id = QStringLiteral("gone-record");
    gone.name = QStringLiteral("ftp.example.com");
    gone.content = QStringLiteral("192.0.2.2");
    // Told "may or may not" for www A .81; the user then created www A .82, and the late add never landed.
    const DNSHistoryEntry add81 = add(zone, "example.com", "www", "192.0.2.81", {held.id});
    // An edit to .5 whose record was edited again to .9, and one whose record was deleted since.
    const DNSHistoryEntry editedAgain = edit(edited, "192.0.2.5");
    const DNSHistoryEntry editOfGone = edit(gone, "192.0.2.6");
    fake.addRecord(zone, "A", "www.example.com", "192.0.2.82");
    fake.record(zone, edited.id)->content = "192.0.2.9";
    settler.start();

    ASSERT_TRUE(readsEnd());
    EXPECT_EQ(reads(zone), 1);
    const struct
    {
        QUuid id;
        QString why;
    } closed[] = {
        {add81.id, "A new record of this type and name holds other values than were sent: 192.0.2.82, TTL Auto."},
        {editedAgain.id, "Its record holds other values than were sent or held before: 192.0.2.9, TTL Auto."},
        {editOfGone.id, "Its record is no longer listed."},
    };
    for (const auto &c : closed) {
        const auto e = entry(c.id);
        ASSERT_TRUE(e);
        expectClosed(*e, c.why);
        EXPECT_TRUE(e->sent) << "what it sent is still shown";
    }
    // The toast is shown on the event loop's next turn.
    EXPECT_TRUE(waitUntil([] { return StatusBarService::shared().messageText().count(QStringLiteral("Could not settle: ")) == 3; }))
        << StatusBarService::shared().messageText().toStdString();
    EXPECT_TRUE(StatusBarService::shared().messageText().contains(
        "Could not settle: www.example.com (A) may or may not have been added in example.com. A new record of this "
        "type and name holds other values than were sent: 192.0.2.82, TTL Auto."));

    // Closed for good: kept so across a relaunch, and nothing reads the zone for it again.
    DNSHistoryService::shared().reload();
    ASSERT_TRUE(entry(add81.id));
    EXPECT_TRUE(entry(add81.id)->closed);
    clock.jump(ChangeOutcome::serverHorizon * 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(reads(zone), 0);
    EXPECT_TRUE(DNSHistoryService::shared().unconfirmedEntries(zone).isEmpty());
}

// A read that fails settles nothing: the zone is read again later, and that read settles it.
TEST_F(HistorySettlerTest, AFailedReadIsTriedAgainLater)
{
    const DNSHistoryEntry added = add(zone, "example.com", "api", "192.0.2.10", {});
    fake.injectFault("GET", QRegularExpression("^/zones/.+/dns_records$"),
                     FakeCloudflareServer::Fault::error(500, 10000, "Internal error"));
    settler.start();
    ASSERT_TRUE(readsEnd());
    EXPECT_EQ(reads(zone), 1);
    EXPECT_TRUE(entry(added.id)->unconfirmed);

    ASSERT_TRUE(readsEnd());
    EXPECT_EQ(reads(zone), 2);
    EXPECT_FALSE(entry(added.id)) << "the second read, past the horizon, shows it not made";
}

// After a restart the horizon counts from start-up, not from the entry's date: an entry written a day ago waits
// for a read begun two minutes after the app started.
TEST_F(HistorySettlerTest, AfterARestartTheHorizonCountsFromStartUp)
{
    auto e = DNSHistoryEntry::make("example.com", zone, DNSHistoryAction::added, "A", "api.example.com",
                                   clock.now().addDays(-1));
    e.unconfirmed = true;
    e.sent = QJsonObject{{"type", "A"}, {"name", "api"}, {"content", "192.0.2.10"}};
    e.before = QStringList{};
    DNSHistoryService::shared().record(e);
    DNSHistoryService::shared().reload(); // start-up
    const Clock::Instant startUp = clock.monotonic();
    const DNSHistoryEntry loaded = DNSHistoryService::shared().entries().first();
    EXPECT_FALSE(DNSHistoryService::shared().pastHorizon(loaded, {clock.now(), startUp}));
    EXPECT_EQ(DNSHistoryService::shared().horizonAt(loaded), startUp + ChangeOutcome::serverHorizon);

    settler.start();
    ASSERT_TRUE(readsEnd());
    // One read, and it said "not made": so it began past the horizon counted from start-up.
    EXPECT_EQ(reads(zone), 1);
    EXPECT_FALSE(entry(loaded.id));
}

// At quit nothing more is read: stopped, the settler leaves a due entry as it is.
TEST_F(HistorySettlerTest, NothingIsReadAfterStop)
{
    const DNSHistoryEntry added = add(zone, "example.com", "api", "192.0.2.10", {});
    settler.start();
    settler.stop();
    clock.resume();
    clock.jump(ChangeOutcome::serverHorizon + HistorySettler::gather);
    QCoreApplication::processEvents();
    EXPECT_EQ(reads(zone), 0);
    EXPECT_TRUE(entry(added.id)->unconfirmed);
    // Nor does History's next change start it again.
    add(zone, "example.com", "www", "192.0.2.11", {});
    QCoreApplication::processEvents();
    EXPECT_EQ(reads(zone), 0);
}

// A zone deleted since its changes were sent: the read's answer proves it gone, so no read can tell what they did.
// Each unconfirmed entry of that zone is closed with that reason, said once, and never rolled back; what History
// holds as made there stays as it was, and the zone is not read again, a made record never read included.
TEST_F(HistorySettlerTest, EntriesOfAZoneGoneAreClosedAndTheZoneIsNotReadAgain)
{
    const auto kept = fake.addRecord(zone, "A", "www.example.com", "192.0.2.1");
    auto made = DNSHistoryEntry::make("example.com", zone, DNSHistoryAction::added, "A", "ftp.example.com");
    made.recordId = QStringLiteral("ftp-record");
    made.newValue = QStringLiteral("192.0.2.7");
    DNSHistoryService::shared().record(made);
    auto unread = DNSHistoryEntry::make("example.com", zone, DNSHistoryAction::added, "A", "mx.example.com");
    unread.unread = true;
    unread.sent = QJsonObject{{"type", "A"}, {"name", "mx"}, {"content", "192.0.2.8"}};
    unread.before = QStringList{};
    DNSHistoryService::shared().record(unread);
    const QUuid unreadId = DNSHistoryService::shared().entries().first().id;
    const DNSHistoryEntry added = add(zone, "example.com", "api", "192.0.2.10", {kept.id});
    const DNSHistoryEntry edited = edit(kept, "192.0.2.5");
    const DNSHistoryEntry deleted = remove(kept);
    const DNSHistoryEntry elsewhere = add(other, "example.org", "api", "192.0.2.20", {});
    readWithToken(zone);
    ASSERT_TRUE(fake.removeZone(zone));
    settler.start();

    ASSERT_TRUE(readsEnd());
    EXPECT_EQ(reads(zone), 1);
    EXPECT_FALSE(entry(elsewhere.id)) << "the other zone is settled as ever";
    for (const QUuid &id : {added.id, edited.id, deleted.id}) {
        const auto e = entry(id);
        ASSERT_TRUE(e);
        expectClosed(*e, DNSHistoryService::zoneGoneWhy);
    }
    const auto stillMade = entry(made.id);
    ASSERT_TRUE(stillMade);
    EXPECT_FALSE(stillMade->closed);
    EXPECT_EQ(stillMade->recordId, "ftp-record");
    ASSERT_TRUE(entry(unreadId));
    EXPECT_TRUE(entry(unreadId)->unread);
    EXPECT_FALSE(entry(unreadId)->closed);

    EXPECT_TRUE(waitUntil([] { return StatusBarService::shared().messageText().contains(QStringLiteral("Could not settle: ")); }));
    const QString told = StatusBarService::shared().messageText();
    EXPECT_EQ(told.count(QStringLiteral("Could not settle: ")), 3) << told.toStdString();
    EXPECT_TRUE(told.contains("Could not settle: api.example.com (A) may or may not have been added in example.com. "
                              "The zone no longer exists, so what this change did can't be read."))
        << told.toStdString();

    // Nothing waits for that zone any more: past every retry, a later round reads the other zone and not it.
    fake.clearRequests();
    clock.jump(HistorySettler::longestRetry * 2);
    add(other, "example.org", "www", "192.0.2.21", {});
    ASSERT_TRUE(readsEnd());
    EXPECT_EQ(reads(other), 1);
    EXPECT_EQ(reads(zone), 0);
    DNSHistoryService::shared().reload();
    ASSERT_TRUE(entry(added.id));
    EXPECT_TRUE(entry(added.id)->closed);
}

// Only an answer that proves the zone gone closes its entries: anything else says nothing of the zone, and the
// entry waits for the next read, which here proves it gone.
TEST_F(HistorySettlerTest, AnAnswerThatDoesNotProveTheZoneGoneIsTriedAgain)
{
    const struct
    {
        const char *what;
        FakeCloudflareServer::Fault fault;
    } answers[] = {
        {"a gateway's 502", FakeCloudflareServer::Fault::html(502)},
        {"a proxy's 404 page", FakeCloudflareServer::Fault::html(404)},
        {"a 404 with another code", FakeCloudflareServer::Fault::error(404, 7000, "No route for that URI")},
        {"a refusal of access", FakeCloudflareServer::Fault::error(403, 9109, "Unauthorized to access requested resource")},
        {"the gone answer cut", FakeCloudflareServer::Fault::cutShort()},
        {"no answer", FakeCloudflareServer::Fault::dropped()},
    };
    settler.start();
    int n = 0;
    for (const auto &a : answers) {
        SCOPED_TRACE(a.what);
        const QString name = QStringLiteral("gone%1.example").arg(++n);
        const QString zoneId = fake.addZone(name).id;
        const DNSHistoryEntry added = add(zoneId, name, "api", "192.0.2.10", {});
        readWithToken(zoneId);
        ASSERT_TRUE(fake.removeZone(zoneId));
        // Every read of the zone is answered so until the round ends (a dropped read is sent again).
        fake.injectFault("GET", QRegularExpression("^/zones/" + zoneId + "/dns_records$"), a.fault, -1);

        ASSERT_TRUE(readsEnd());
        fake.clearFaults();
        EXPECT_GE(reads(zoneId), 1);
        ASSERT_TRUE(entry(added.id));
        EXPECT_TRUE(entry(added.id)->unconfirmed);
        EXPECT_FALSE(entry(added.id)->closed);

        ASSERT_TRUE(readsEnd());
        ASSERT_TRUE(entry(added.id));
        EXPECT_TRUE(entry(added.id)->closed);
        EXPECT_EQ(entry(added.id)->waitingWhy, DNSHistoryService::zoneGoneWhy);
    }
}

// "Could not route" answers a records read of a zone the API does not know, and alike one in an account the token has
// no part in. The zone is proved gone only to a token that reached it: read by its id it is unknown, and the zones of
// its name the token reaches do not hold it. A zone refused to the token (403, 9109) is out of its reach, not gone;
// so is one still listed, or one whose zones list cannot be read; another zone holding its name proves nothing. An
// entry that still waits for a zone it cannot read says why.
TEST_F(HistorySettlerTest, CouldNotRouteClosesEntriesOnlyWhenTheZoneIsProvedGone)
{
    const QString couldNotRoute =
        QStringLiteral(R"({"success":false,"errors":[{"code":7003,"message":"Could not route to /zones/x, perhaps your )"
                       R"(object identifier is invalid?"}],"messages":[],"result":null})");
    const auto refused = FakeCloudflareServer::Fault::error(403, 9109, "Unauthorized to access requested resource");
    const std::optional<QString> none;
    const struct
    {
        const char *what;
        bool readWithThisToken;
        bool removed;          // gone from the fake (its reads answer 7003 by themselves)
        bool readdedUnderName; // another zone of that name in its place
        bool zonesListFails;
        bool outOfReach; // every read of the zone is refused as out of the token's reach
        bool gone;
        std::optional<QString> why; // while it waits
    } cases[] = {
        {"deleted, never read with this token", false, true, false, false, false, false,
         DNSHistoryService::unknownToTokenWhy},
        {"deleted, reached with this token before", true, true, false, false, false, true, none},
        {"out of the token's reach, reached with it before", true, false, false, false, true, false,
         DNSHistoryService::outOfReachWhy},
        {"out of the token's reach, never reached with it", false, false, false, false, true, false,
         DNSHistoryService::outOfReachWhy},
        {"deleted and added again under its name, reached before", true, true, true, false, false, true, none},
        {"deleted and added again under its name, never reached", false, true, true, false, false, false,
         DNSHistoryService::unknownToTokenWhy},
        {"still listed for this token", true, false, false, false, false, false, none},
        {"the zones list unreadable", true, true, false, true, false, false, none},
    };
    settler.start();
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("route%1.example").arg(++n);
        const QString zoneId = fake.addZone(name).id;
        const DNSHistoryEntry added = add(zoneId, name, "api", "192.0.2.10", {});
        if (c.readWithThisToken)
            readWithToken(zoneId);
        if (c.removed)
            ASSERT_TRUE(fake.removeZone(zoneId));
        else if (c.outOfReach)
            fake.injectFault("GET", QRegularExpression("^/zones/" + zoneId + "(/dns_records)?$"), refused, -1);
        else
            fake.injectFault("GET", QRegularExpression("^/zones/" + zoneId + "/dns_records$"),
                             FakeCloudflareServer::Fault::raw(400, couldNotRoute.toUtf8()), -1);
        if (c.readdedUnderName)
            fake.addZone(name);
        if (c.zonesListFails)
            fake.injectFault("GET", QRegularExpression("^/zones$"), FakeCloudflareServer::Fault::html(502), -1);

        ASSERT_TRUE(readsEnd());
        fake.clearFaults();
        EXPECT_GE(reads(zoneId), 1);
        ASSERT_TRUE(entry(added.id));
        if (c.gone) {
            expectClosed(*entry(added.id), DNSHistoryService::zoneGoneWhy);
        } else {
            EXPECT_TRUE(entry(added.id)->unconfirmed);
            EXPECT_FALSE(entry(added.id)->closed);
            EXPECT_EQ(entry(added.id)->waitingWhy, c.why);
        }
        DNSHistoryService::shared().clearHistory();
    }
}

// An entry of a zone deleted before start-up settles after a restart: read by the settler, the zone is proved gone
// (the token reached it in the run that recorded the entry) and the entry closed, saying that the zone no longer
// exists.
TEST_F(HistorySettlerTest, AnEntryOfAZoneDeletedBeforeStartUpSettles)
{
    const QString zoneId = fake.addZone(QStringLiteral("before.example")).id;
    const DNSHistoryEntry added = add(zoneId, "before.example", "api", "192.0.2.10", {});
    readWithToken(zoneId); // the run that recorded it read the zone with this token
    ASSERT_TRUE(fake.removeZone(zoneId));
    DNSHistoryService::shared().reload(); // a restart: History keeps that the token reached the zone
    settler.start();
    ASSERT_TRUE(readsEnd());
    ASSERT_TRUE(entry(added.id));
    expectClosed(*entry(added.id), DNSHistoryService::zoneGoneWhy);
}
