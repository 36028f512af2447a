// The Sub Domain model against the fake API: zones on several pages, complete listings, failed zones,
// the add run, deletes and overlapping gatherings.
#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/RequestBudget.h"
#include "platform/Defaults.h"
#include "services/DNSHistoryService.h"
#include "services/StatusBarService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "viewmodels/DNSViewModel.h"
#include "viewmodels/SubDomainsViewModel.h"
#include "support/ClosedPort.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Fault = FakeCloudflareServer::Fault;

// Collects what one add or delete completion reported, so that a test can compare it after the
// wait. The message and its kind are held apart because the tests check them apart.
struct Outcome
{
    // A count and not a flag: a completion that runs twice gives 2 and fails the checks for
    // exactly 1.
    int calls = 0;
    bool success = false;
    std::optional<QString> message;
    std::optional<ToldEnd::Kind> kind;

    // Sets both fields from one argument. When the completion passes no message, text and kind are
    // both empty, which is how a plain success is told from one with a remark.
    void tell(const std::optional<ToldEnd> &told)
    {
        message = told ? std::optional<QString>(told->text) : std::nullopt;
        kind = told ? std::optional<ToldEnd::Kind>(told->kind) : std::nullopt;
    }
};

// Google Test builds a new fixture object for each test, so the fake server, its request log and
// the model start fresh. The base URL, History, Defaults and the status bar are shared across
// tests and have to be set or put back by hand.
class SubDomainsViewModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The base URL is static, so it still points at an earlier test's server until this line.
        // It has to run before the model sends its first request.
        CloudflareAPIClient::setBaseURL(fake.baseURL());
        account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-1")).id;
    }

    // True means that the loading ended, not that it succeeded: a refused zones read passes here
    // too. Tests that care look at errorMessage() or zones() afterwards.
    bool loadZones()
    {
        model->loadZones(QStringLiteral("token"), account);
        return waitUntil([&] { return !model->isLoading(); });
    }
    // Works on the zones the model already holds, so loadZones() comes first. As there, true only
    // says that the gathering is over; zones that could not be read are reported by
    // failedZoneCount().
    bool gather()
    {
        model->loadSubdomains(QStringLiteral("token"));
        return waitUntil([&] { return !model->isLoadingSubdomains(); });
    }
    // Keeps the model's own order, so a comparison with a list also checks how the entries are
    // sorted.
    QStringList names() const
    {
        QStringList out;
        for (const auto &e : model->subdomainEntries())
            out << e.record.name;
        return out;
    }
    // Runs one add to its completion. The result of the wait is not asserted here, so an add
    // without an answer comes back with calls at 0; the outcome is filled by reference until then.
    Outcome add(const QString &label, const QSet<QString> &zoneIds)
    {
        Outcome o;
        model->addSubdomain(label, zoneIds, QStringLiteral("token"), [&o](bool s, std::optional<ToldEnd> m) {
            ++o.calls;
            o.success = s;
            o.tell(m);
        });
        waitUntil([&] { return o.calls > 0; });
        return o;
    }

    // Declared before the model, because members are destroyed in reverse order: the fixture lets
    // go of the model while the server still exists.
    FakeCloudflareServer fake;
    QString account;
    // A shared pointer that tests may replace: a new object stands for the screen being opened
    // again, with nothing kept in its own members.
    std::shared_ptr<SubDomainsViewModel> model = std::make_shared<SubDomainsViewModel>();
};

} // namespace

TEST_F(SubDomainsViewModelTest, ThreePagesOfZonesWithOneUnreadableZone)
{
    // With 50 zones a page, 120 zones make three pages of 50, 50 and 20, so both a full middle
    // page and a short last one are read.
    const auto zones = fake.addZones(120, account, QStringLiteral("site"));
    for (auto *zone : zones)
        fake.addRecord(zone->id, QStringLiteral("CNAME"), QStringLiteral("www"), zone->name);
    const QString broken = zones[77]->id;
    // The -1 keeps the fault in force until clearFaults(), so the zone stays unreadable for the
    // whole gathering, however often it is asked for.
    fake.injectFault("GET", QStringLiteral("/zones/%1/dns_records").arg(broken), Fault::error(500, 1000, "Internal error"), -1);

    ASSERT_TRUE(loadZones());
    EXPECT_EQ(model->zones().size(), 120);
    const auto zoneRequests = fake.requests("GET", QStringLiteral("/zones"));
    ASSERT_EQ(zoneRequests.size(), 3);
    // Checks the order as well as the number: request 0 asks for page 1, request 1 for page 2 and
    // request 2 for page 3, each for the same account.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(zoneRequests[i].queryValue("page"), QString::number(i + 1));
        EXPECT_EQ(zoneRequests[i].queryValue("per_page"), "50");
        EXPECT_EQ(zoneRequests[i].queryValue("account.id"), account);
    }

    ASSERT_TRUE(gather());
    // One CNAME in each of 120 zones, less the one in the unreadable zone, gives 119.
    EXPECT_EQ(model->subdomainEntries().size(), 119);
    EXPECT_FALSE(names().contains(QStringLiteral("www.") + zones[77]->name));
    EXPECT_EQ(model->failedZoneCount(), 1);
    EXPECT_EQ(model->failedZoneNames(), QStringList{zones[77]->name});
    // A single failed zone is told through the failed count and names. The general error stays
    // empty, since the rest of the listing is usable.
    EXPECT_FALSE(model->errorMessage().has_value());
    // One listing for each zone, the failed one included: the failure neither stopped the zones
    // after it nor caused a second request.
    EXPECT_EQ(fake.requests("GET", QStringLiteral("/zones/[^/]+/dns_records")).size(), 120);

    // Trying again reads that zone alone and keeps the others' entries.
    fake.clearFaults();
    // Empties the log, so that the count of 1 below covers the retry alone.
    fake.clearRequests();
    model->retryFailedZones(QStringLiteral("token"));
    ASSERT_TRUE(waitUntil([&] { return !model->isLoadingSubdomains(); }));
    EXPECT_EQ(model->subdomainEntries().size(), 120);
    EXPECT_TRUE(names().contains(QStringLiteral("www.") + zones[77]->name));
    EXPECT_EQ(model->failedZoneCount(), 0);
    EXPECT_TRUE(model->failedZoneNames().isEmpty());
    ASSERT_EQ(fake.requestCount(), 1);
    // The path is /zones/<id>/dns_records, so segment 0 is "zones" and segment 1 is the zone's id.
    EXPECT_EQ(fake.lastRequest().segments.value(1), broken);
}

TEST_F(SubDomainsViewModelTest, AtMostSixListingsInFlight)
{
    for (auto *zone : fake.addZones(15, account))
        fake.addRecord(zone->id, QStringLiteral("CNAME"), QStringLiteral("www"), zone->name);
    // Holding the answers back makes the listings overlap. Answered at once, they could finish one
    // by one and the highest count would say nothing about the limit.
    fake.injectFault("GET", QRegularExpression(QStringLiteral("/zones/[^/]+/dns_records")), Fault::delay(60), -1);
    // Raised when the server receives a listing and lowered when it answers; most keeps the peak.
    // Three received before the first answer give a peak of 3.
    int inFlight = 0;
    int most = 0;
    // The zones request passes through the same signal, so the path is checked to count record
    // listings only.
    QObject::connect(&fake, &FakeCloudflareServer::requestReceived, [&](int index) {
        if (fake.requests().at(index).path.endsWith("dns_records"))
            most = std::max(most, ++inFlight);
    });
    QObject::connect(&fake, &FakeCloudflareServer::requestAnswered, [&](int index) {
        if (fake.requests().at(index).path.endsWith("dns_records"))
            --inFlight;
    });
    ASSERT_TRUE(loadZones());
    ASSERT_TRUE(gather());
    EXPECT_EQ(model->subdomainEntries().size(), 15);
    // The upper bound comes from the budget's own constant and follows it if that changes. The
    // lower bound of 2 is needed too: a model that read one zone after another would satisfy the
    // first check alone.
    EXPECT_LE(most, RequestBudget::fanOutWidth);
    EXPECT_GE(most, 2);
}

TEST_F(SubDomainsViewModelTest, ACnamePastTheFirstHundredRecordsIsListed)
{
    const QString zoneId = fake.addZone(QStringLiteral("big.example"), account).id;
    // These 150 go in first, which makes "late" the 151st record and "@" the 152nd. A model that
    // stopped after a first page of a hundred would not find "late".
    fake.addGeneratedRecords(zoneId, 150);
    fake.addRecord(zoneId, QStringLiteral("CNAME"), QStringLiteral("late"), QStringLiteral("big.example"));
    // "@" stands for the zone's own name. It is a CNAME as well, but not a subdomain, so the
    // expected list leaves it out.
    fake.addRecord(zoneId, QStringLiteral("CNAME"), QStringLiteral("@"), QStringLiteral("other.example"));
    ASSERT_TRUE(loadZones());
    ASSERT_TRUE(gather());
    EXPECT_EQ(names(), QStringList{QStringLiteral("late.big.example")});
}

TEST_F(SubDomainsViewModelTest, AFailedZoneLoadKeepsItsTextAndNoZones)
{
    fake.injectFault("GET", QStringLiteral("/zones"), Fault::error(403, 9109, "Unauthorized to access requested resource"));
    // Passes although the request is refused, because the helper only waits for the loading to
    // end.
    ASSERT_TRUE(loadZones());
    EXPECT_TRUE(model->zones().isEmpty());
    EXPECT_EQ(model->errorMessage(), QStringLiteral("Unauthorized to access requested resource"));
    // No zones: the gathering empties the list at once and starts nothing.
    model->loadSubdomains(QStringLiteral("token"));
    // Checked without a wait: with no zones the call must already be finished when it returns.
    EXPECT_FALSE(model->isLoadingSubdomains());
    EXPECT_TRUE(model->subdomainEntries().isEmpty());
}

TEST_F(SubDomainsViewModelTest, AddToThreeZonesWithOneFailure)
{
    const QString a = fake.addZone(QStringLiteral("a.example"), account).id;
    const QString b = fake.addZone(QStringLiteral("b.example"), account).id;
    const QString c = fake.addZone(QStringLiteral("c.example"), account).id;
    ASSERT_TRUE(loadZones());
    fake.injectFault("POST", QStringLiteral("/zones/%1/dns_records").arg(b), Fault::error(400, 81053, "Record already exists."));

    // The label is trimmed and put in lower case before it is sent, so "  Shop " becomes "shop".
    // The id that matches no loaded zone is dropped before the counting, which is why the message
    // speaks of 3 zones and not 4.
    const Outcome o = add(QStringLiteral("  Shop "), {a, b, c, QStringLiteral("unknown-zone")});
    EXPECT_EQ(o.calls, 1);
    EXPECT_FALSE(o.success);
    // Two of three records were made, yet the run counts as failed. The summary comes first, then
    // a blank line and the failing zone with the API's text.
    EXPECT_EQ(o.message, QStringLiteral("Added to 2 of 3 zones, failed in 1.\n\nb.example: Record already exists."));
    const auto posts = fake.requests("POST", QStringLiteral("/zones/[^/]+/dns_records"));
    // Three requests mean that the refusal for b neither ended the run before c nor was tried
    // again.
    ASSERT_EQ(posts.size(), 3);
    QStringList sentNames;
    for (const auto &post : posts)
        sentNames << post.json().value("name").toString();
    // The ids were passed as a QSet, which has no order of its own, so the order seen here is the
    // one the model gives them.
    EXPECT_EQ(sentNames, QStringList({"shop.a.example", "shop.b.example", "shop.c.example"})); // in zone order
    EXPECT_EQ(fake.records(c).size(), 1);
    EXPECT_TRUE(model->subdomainEntries().isEmpty()); // the model does not reload by itself
}

// An add whose answer was lost and could not be read back is named as such, said made by the gathering that
// then shows it, and not sent again by a retry once the screen lists it.
TEST_F(SubDomainsViewModelTest, AnUnsettledAddIsSaidMadeByTheNextGatheringAndNotSentAgain)
{
    const QString a = fake.addZone(QStringLiteral("a.example"), account).id;
    const QString b = fake.addZone(QStringLiteral("b.example"), account).id;
    ASSERT_TRUE(loadZones());
    const QString records = QStringLiteral("/zones/%1/dns_records").arg(b);
    // The server makes the record and then drops the connection, so the sender cannot tell from
    // the answer whether the add happened.
    fake.injectFault("POST", records, Fault::carriedOutThenDropped());
    // The fault on reading b is set only once its POST has arrived. No gathering has run yet, so b
    // may be read before its add, and that read must work; just the reading back afterwards is to
    // fail.
    QObject::connect(&fake, &FakeCloudflareServer::requestReceived, &fake, [this, records](int index) {
        const auto request = fake.requests().value(index);
        if (request.method == "POST" && QString::fromUtf8(request.path) == records)
            fake.injectFault("GET", records, Fault::dropped(), -1);
    });

    const Outcome o = add(QStringLiteral("shop"), {a, b});
    ASSERT_TRUE(o.message.has_value());
    EXPECT_TRUE(o.message->startsWith("Added to 1 of 2 zones, may or may not have been made in 1.\n\nb.example: "))
        << o.message->toStdString();
    EXPECT_TRUE(o.message->endsWith(ChangeOutcome::mayOrMayNotText)) << o.message->toStdString();
    EXPECT_EQ(o.kind, ToldEnd::Kind::mayOrMayNot) << "drawn as its own kind, not as a failure";
    // The zone must be readable again here, or the gathering below could not find the record that
    // settles the open add.
    fake.clearFaults();

    ASSERT_TRUE(gather());
    EXPECT_TRUE(waitUntil([] {
        return StatusBarService::shared().messageText() == QStringLiteral("Confirmed: shop.b.example was added in b.example.");
    })) << StatusBarService::shared().messageText().toStdString();
    EXPECT_EQ(names(), QStringList({"shop.a.example", "shop.b.example"}));

    // Marks the place in the log, so that the loop below looks at the second add's requests and
    // not at the first one's POSTs.
    const int before = fake.requestCount();
    // Both names are listed by now, so there is nothing left to make: the add succeeds without a
    // message.
    const Outcome again = add(QStringLiteral("shop"), {a, b});
    EXPECT_TRUE(again.success);
    EXPECT_FALSE(again.message.has_value());
    for (const auto &request : fake.requests().mid(before))
        EXPECT_NE(request.method, "POST");
}

TEST_F(SubDomainsViewModelTest, AddWithoutInputOrTargets)
{
    const QString a = fake.addZone(QStringLiteral("a.example"), account).id;
    ASSERT_TRUE(loadZones());
    // Three blanks trim to an empty label, which is treated like a missing one.
    Outcome o = add(QStringLiteral("   "), {a});
    EXPECT_EQ(o.message, SubDomainsViewModel::missingInputText);
    o = add(QStringLiteral("www"), {});
    EXPECT_EQ(o.message, SubDomainsViewModel::missingInputText);
    // Unlike the empty set above, something was picked here. It matches no loaded zone, so no
    // targets remain and the run ends as a success with nothing to do.
    o = add(QStringLiteral("www"), {QStringLiteral("no-such-zone")});
    EXPECT_TRUE(o.success);
    EXPECT_FALSE(o.message.has_value());
    EXPECT_TRUE(fake.requests("POST", QStringLiteral(".*")).isEmpty());
}

TEST_F(SubDomainsViewModelTest, DeleteThenReloadAlsoWhenAnOlderGatheringEndsLater)
{
    const QString a = fake.addZone(QStringLiteral("a.example"), account).id;
    const QString doomed = fake.addRecord(a, QStringLiteral("CNAME"), QStringLiteral("old"), QStringLiteral("a.example")).id;
    fake.addRecord(a, QStringLiteral("CNAME"), QStringLiteral("keep"), QStringLiteral("a.example"));
    ASSERT_TRUE(loadZones());
    ASSERT_TRUE(gather());
    // Sorted by name although "old" was added first. The delete below relies on it when it takes
    // entry 1.
    ASSERT_EQ(names(), QStringList({"keep.a.example", "old.a.example"}));

    // An older gathering still listing the record when the delete's reload starts, and ending last.
    fake.injectFault("GET", QStringLiteral("/zones/%1/dns_records").arg(a), Fault::delay(400));
    model->loadSubdomains(QStringLiteral("token"));
    // The first listing belongs to gather() above and the second to the delayed gathering. Waiting
    // for the second makes sure that it is under way before the delete is sent.
    ASSERT_TRUE(waitUntil([&] { return !fake.requests("GET", QStringLiteral("/zones/[^/]+/dns_records")).isEmpty() &&
                                       fake.requests("GET", QStringLiteral("/zones/[^/]+/dns_records")).size() == 2; }));
    Outcome o;
    model->deleteSubdomain(model->subdomainEntries().at(1), QStringLiteral("token"), [&](bool s, std::optional<ToldEnd> m) {
        ++o.calls;
        o.success = s;
        o.tell(m);
    });
    ASSERT_TRUE(waitUntil([&] { return o.calls == 1; }));
    EXPECT_TRUE(o.success);
    EXPECT_EQ(fake.record(a, doomed), nullptr);
    EXPECT_EQ(names().size(), 2); // the model leaves the list to the reload
    // Starts a newer gathering while the older one is still unanswered. Its result must stand,
    // whichever answer comes last.
    ASSERT_TRUE(gather());
    EXPECT_EQ(names(), QStringList{"keep.a.example"});
    // Let the older answer arrive: it is dropped.
    QTest::qWait(600);
    // The wait of 600 outlasts the delay of 400, so the older answer has arrived by now and "old"
    // would be back if it had been taken in.
    EXPECT_EQ(names(), QStringList{"keep.a.example"});
    EXPECT_FALSE(model->isLoadingSubdomains());
}

TEST_F(SubDomainsViewModelTest, DeleteFailureReportsTheText)
{
    const QString a = fake.addZone(QStringLiteral("a.example"), account).id;
    fake.addRecord(a, QStringLiteral("CNAME"), QStringLiteral("www"), QStringLiteral("a.example"));
    ASSERT_TRUE(loadZones());
    ASSERT_TRUE(gather());
    // A deletion's failure body is read when its result carries an id, as the API sends it.
    fake.injectFault("DELETE", QRegularExpression(QStringLiteral(".*")),
                     Fault::raw(404, R"({"success":false,"errors":[{"code":81044,"message":"Record not found"}],"messages":[],"result":{"id":"r"}})"));
    Outcome o;
    model->deleteSubdomain(model->subdomainEntries().at(0), QStringLiteral("token"), [&](bool s, std::optional<ToldEnd> m) {
        ++o.calls;
        o.success = s;
        o.tell(m);
    });
    ASSERT_TRUE(waitUntil([&] { return o.calls == 1; }));
    EXPECT_FALSE(o.success);
    // The text comes from the first error in the body, not from the status 404.
    EXPECT_EQ(o.message, QStringLiteral("Record not found"));
}

// A deletion refused before it left names its subdomain (the transport's words alone would not say which); the
// API's own refusal is told as it stands.
TEST_F(SubDomainsViewModelTest, ADeleteThatNeverLeftNamesItsSubdomain)
{
    const struct
    {
        const char *what;
        bool closedPort;
        QString told;
    } cases[] = {
        {"a closed port", true, QStringLiteral("Subdomain \"w<U+202E>.a.example\" not deleted: Connection refused")},
        {"the API", false, QStringLiteral("Record not found")},
    };
    const QString a = fake.addZone(QStringLiteral("a.example"), account).id;
    // U+202E turns the direction of the text after it and is not visible itself. The expected
    // message writes it out as <U+202E>, so the name cannot rearrange the sentence around it.
    fake.addRecord(a, QStringLiteral("CNAME"), QStringLiteral("w\u202E"), QStringLiteral("a.example"));
    ASSERT_TRUE(loadZones());
    ASSERT_TRUE(gather());
    ASSERT_EQ(model->subdomainEntries().size(), 1);
    // Both rows delete the same entry. That works because neither attempt succeeds, so the record
    // and its place in the list remain for the second row.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QUrl closed = atAClosedPort(fake.baseURL());
        ASSERT_FALSE(closed.isEmpty());
        if (c.closedPort)
            CloudflareAPIClient::setBaseURL(closed);
        else
            fake.injectFault("DELETE", QRegularExpression(QStringLiteral(".*")),
                             Fault::raw(404, R"({"success":false,"errors":[{"code":81044,"message":"Record not found"}],"messages":[],"result":{"id":"r"}})"));
        Outcome o;
        model->deleteSubdomain(model->subdomainEntries().at(0), QStringLiteral("token"),
                               [&](bool s, std::optional<ToldEnd> m) {
                                   ++o.calls;
                                   o.success = s;
                                   o.tell(m);
                               });
        ASSERT_TRUE(waitUntil([&] { return o.calls == 1; }));
        // Put back before the checks, so that the next row talks to the fake server again.
        CloudflareAPIClient::setBaseURL(fake.baseURL());
        EXPECT_FALSE(o.success);
        EXPECT_EQ(o.message, c.told);
    }
}

// A deletion pressed again after "may or may not" knows its earlier try whichever screen sent it: its own screen's
// since closed and opened again, or the DNS tab's that History holds. It reads the zone first; the zone unread,
// nothing is sent and the earlier try is said to be open.
TEST_F(SubDomainsViewModelTest, ADeletePressedAgainOnAScreenOpenedAgainReadsFirst)
{
    // Two questions make four rows: which screen sent the earlier try, and whether the zone can be
    // read when delete is pressed again.
    struct Case
    {
        const char *what;
        bool historyHolds; // the earlier try was the DNS tab's, kept by History
        bool zoneReadable;
        QString said;      // when nothing is sent
    };
    const QString why = QStringLiteral("The zone could not be read, so nothing was sent. Internal error. ");
    const Case cases[] = {
        {"its own earlier try, the zone read", false, true, {}},
        {"its own earlier try, the zone unread", false, false, why + SubDomainsViewModel::earlierTryText},
        {"the DNS tab's earlier try, the zone read", true, true, {}},
        {"the DNS tab's earlier try, the zone unread", true, false, why + DNSViewModel::earlierTryText},
    };
    int row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake.clearFaults();
        // Removing the stored key does not change what the shared service already holds; reload()
        // makes it take up the emptied store. Without both, a row could find an earlier row's try.
        Defaults::shared().remove(DNSHistoryService::key);
        DNSHistoryService::shared().reload();
        // Each row has its own zone, z1.example to z4.example, so a try remembered for one row's
        // record does not fit another's.
        const QString zoneName = QStringLiteral("z%1.example").arg(++row);
        const QString zone = fake.addZone(zoneName, account).id;
        const auto record = fake.addRecord(zone, QStringLiteral("CNAME"), QStringLiteral("www"), zoneName);
        // An entry's id is the zone's id, a dash and the record's id. The lookup goes by id and
        // not by position, because records left from earlier rows are listed too.
        const QString entryId = zone + QLatin1Char('-') + record.id;
        const auto entryOf = [&]() -> std::optional<SubdomainEntry> {
            for (const SubdomainEntry &entry : model->subdomainEntries())
                if (entry.id == entryId)
                    return entry;
            return std::nullopt;
        };
        // Looks the entry up at the moment of the press, since the model is replaced in between.
        // It dereferences the result, so callers check entryOf() first.
        const auto press = [&] {
            Outcome o;
            model->deleteSubdomain(*entryOf(), QStringLiteral("token"), [&o](bool s, std::optional<ToldEnd> m) {
                ++o.calls;
                o.success = s;
                o.tell(m);
            });
            EXPECT_TRUE(waitUntil([&] { return o.calls == 1; }));
            return o;
        };
        const QByteArray records = QStringLiteral("/zones/%1/dns_records").arg(zone).toUtf8();

        model = std::make_shared<SubDomainsViewModel>();
        ASSERT_TRUE(loadZones());
        ASSERT_TRUE(gather());
        ASSERT_TRUE(entryOf());
        // The DNS tab's try is not played through: its history entry is recorded directly, and no
        // DELETE has been sent when the screen is opened again.
        if (c.historyHolds) {
            DNSHistoryService::shared().record(
                DNSViewModel::unconfirmedDeletedEntry(Zone{zone, zoneName, QStringLiteral("active")}, entryOf()->record));
        } else {
            // Closed before any answer came: it may or may not have been made.
            fake.injectFault("DELETE", QRegularExpression(QStringLiteral(".*")), Fault::dropped());
            const Outcome first = press();
            ASSERT_FALSE(first.success);
            ASSERT_TRUE(first.message.value_or(QString()).contains(QString::fromUtf8(ChangeOutcome::mayOrMayNotText)))
                << first.message.value_or(QString()).toStdString();
            // Lets a gathering that is still running end before the model is replaced.
            ASSERT_TRUE(waitUntil([&] { return !model->isLoadingSubdomains(); }));
        }
        // The screen is left, and opened again.
        model = std::make_shared<SubDomainsViewModel>();
        // The new model has no members filled by the first press, so what it knows of that try has
        // to come from outside the old object.
        ASSERT_TRUE(loadZones());
        ASSERT_TRUE(gather());
        ASSERT_TRUE(entryOf());
        // Set after the gathering, which needs the zone readable to list the entry. From here on
        // just the read before the delete fails.
        if (!c.zoneReadable)
            fake.injectFault("GET", QString::fromUtf8(records), Fault::error(500, 1000, "Internal error"), -1);
        fake.clearRequests();
        const Outcome again = press();
        const auto sent = fake.requests();
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent.first().method, "GET") << "sent without reading first";
        EXPECT_EQ(sent.first().path, records);
        if (c.zoneReadable) {
            // The read shows the record still there, so the delete is sent once and takes effect.
            EXPECT_TRUE(again.success) << again.message.value_or(QString()).toStdString();
            EXPECT_EQ(fake.requests("DELETE", QStringLiteral(".*")).size(), 1);
            EXPECT_EQ(fake.record(zone, record.id), nullptr);
        } else {
            EXPECT_FALSE(again.success);
            EXPECT_EQ(again.message.value_or(QString()).toStdString(), c.said.toStdString());
            // Neither an ordinary failure nor a new "may or may not": this press sent no DELETE,
            // and the open question is still the earlier one.
            EXPECT_EQ(again.kind, ToldEnd::Kind::earlierTryOpen);
            EXPECT_TRUE(fake.requests("DELETE", QStringLiteral(".*")).isEmpty());
        }
    }
    // Defaults and the history service outlive the fixture, so the last row's entries are cleared
    // for the tests that follow.
    fake.clearFaults();
    Defaults::shared().remove(DNSHistoryService::key);
    DNSHistoryService::shared().reload();
}
