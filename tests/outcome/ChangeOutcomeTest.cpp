// How a change's end is classified, and how what a lost answer told is found again.
#include "models/DNSRecordMatch.h"
#include "networking/APIError.h"
#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/RequestBudget.h"
#include "platform/HttpSession.h"
#include "support/OverfilledPage.h"
#include "support/RawHttpServer.h"
#include "support/RunSync.h"
#include "support/ScaledClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// One row of the table below: how a change ended, and what ChangeOutcome must make of it. The text
// is compared only where made is false, so the rows that count as made leave it empty.
struct Ending
{
    const char *name;
    // A factory, so each exception is built when its test runs and not when the table is
    // registered. A null pointer stands for a change that ended without an error.
    std::function<std::exception_ptr()> error;
    ChangeOutcome::Kind kind;
    bool made;
    QString text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Ending. Without it a failing row would be printed as raw bytes.
void PrintTo(const Ending &e, std::ostream *os)
{
    *os << e.name;
}

// Packs an error as a catch block would get it from std::current_exception, without throwing. E
// has to be the concrete type: make_exception_ptr stores the static type, so an error passed as
// its base class would be sliced.
template <typename E>
std::exception_ptr thrown(E e)
{
    return std::make_exception_ptr(std::move(e));
}

class ChangeEnding : public ::testing::TestWithParam<Ending>
{
};

} // namespace

TEST_P(ChangeEnding, IsClassifiedWithItsText)
{
    // The reference stays valid for the whole test, as GoogleTest owns the parameter.
    const Ending &e = GetParam();
    const ChangeOutcome outcome = ChangeOutcome::of(e.error());
    EXPECT_EQ(outcome.kind(), e.kind);
    EXPECT_EQ(outcome.wasMade(), e.made);
    if (!e.made) {
        EXPECT_EQ(outcome.failureText(), e.text);
    }
}

// The rows show that a status alone does not decide. HTTP 500 with the text "HTTP error: 500" is
// unknown, as no envelope told the reason, while HTTP 500 with "Internal error" is the server's
// own refusal. The lambda at the end makes the test names from the row names, so those must be
// unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    EveryEnd, ChangeEnding,
    ::testing::Values(
        Ending{"AnswerRead", [] { return std::exception_ptr(); }, ChangeOutcome::Kind::made, true, {}},
        Ending{"CutAfterSuccessStatus", [] { return thrown(ChangeAnswerUnreadable("Connection closed")); },
               ChangeOutcome::Kind::madeAnswerLost, true, {}},
        Ending{"WholeErrorAnswer", [] { return thrown(APIError::httpError(400, QStringLiteral("Record already exists."))); },
               ChangeOutcome::Kind::refused, false, QStringLiteral("Record already exists.")},
        Ending{"NoConnection",
               [] { return thrown(TransportError(QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused"))); },
               ChangeOutcome::Kind::notSent, false, QStringLiteral("Connection refused")},
        Ending{"ClosedBeforeAnyStatus",
               [] {
                   // Both transport rows that end as unknown pass true as the last argument;
                   // NoConnection leaves it out and ends as notSent. The argument before it is
                   // true only for the time limit.
                   return thrown(TransportError(QNetworkReply::RemoteHostClosedError, HttpSession::outcomeUnknownText, false, true));
               },
               ChangeOutcome::Kind::unknown, false, QString::fromUtf8(HttpSession::outcomeUnknownText)},
        Ending{"NoAnswerInTimeAfterSending",
               [] { return thrown(TransportError(QNetworkReply::TimeoutError, HttpSession::noAnswerInTimeText, true, true)); },
               ChangeOutcome::Kind::unknown, false, QString::fromUtf8(HttpSession::noAnswerInTimeText)},
        Ending{"GatewayErrorPage", [] { return thrown(APIError::httpError(502, QStringLiteral("HTTP error: 502"))); },
               ChangeOutcome::Kind::unknown, false,
               QStringLiteral("A gateway answered HTTP 502 in place of the server. The change may or may not have been made.")},
        Ending{"ServerErrorWithoutEnvelope", [] { return thrown(APIError::httpError(500, QStringLiteral("HTTP error: 500"))); },
               ChangeOutcome::Kind::unknown, false,
               QStringLiteral("A gateway answered HTTP 500 in place of the server. The change may or may not have been made.")},
        Ending{"ServerErrorInTheEnvelope", [] { return thrown(APIError::httpError(500, QStringLiteral("Internal error"))); },
               ChangeOutcome::Kind::refused, false, QStringLiteral("Internal error")}),
    [](const ::testing::TestParamInfo<Ending> &info) { return std::string(info.param.name); });

// A run's summary counts the changes that may or may not have been made apart from the failed, and its kind, which
// its colour follows, is a failure only when one failed.
TEST(ChangeOutcomeTelling, ARunsSummaryCountsMayOrMayNotApartFromFailed)
{
    const struct
    {
        // The rest, total - failed - open, were made. In {3, 1, 1} that is one change, which the
        // text leaves out.
        int total, failed, open;
        // One failure outweighs any open change: {3, 1, 1} is told as failed, {3, 0, 2} as may or
        // may not.
        ToldEnd told;
    } cases[] = {
        {3, 2, 0, {ToldEnd::Kind::failed, "2 of 3 deletions failed."}},
        {3, 0, 2, {ToldEnd::Kind::mayOrMayNot, "2 of 3 deletions may or may not have been made."}},
        {3, 1, 1, {ToldEnd::Kind::failed, "1 of 3 deletions failed, and 1 may or may not have been made."}},
        {1, 0, 1, {ToldEnd::Kind::mayOrMayNot, "1 of 1 deletion may or may not have been made."}},
        {2, 0, 0, {ToldEnd::Kind::done, "All 2 deletions made."}},
    };
    for (const auto &c : cases) {
        // Both forms of the noun are passed in and the total picks one, not the count that failed:
        // "1 of 3 deletions" but "1 of 1 deletion".
        const ToldEnd told = ChangeOutcome::runSummary(c.total, c.failed, c.open, "deletion", "deletions");
        EXPECT_EQ(told.text, c.told.text);
        // The text is streamed to name the row, as the rows have no label of their own.
        EXPECT_EQ(told.kind, c.told.kind) << told.text.toStdString();
    }
    // One change's end: made is done, unknown "may or may not", every other end a failure.
    const auto unknown = ChangeOutcome::of(thrown(APIError::httpError(502, QStringLiteral("HTTP error: 502"))));
    EXPECT_EQ(unknown.toldKind(), ToldEnd::Kind::mayOrMayNot);
    EXPECT_EQ(ChangeOutcome::of({}).toldKind(), ToldEnd::Kind::done);
    EXPECT_EQ(ChangeOutcome::of(thrown(APIError::httpError(400, QStringLiteral("No.")))).toldKind(), ToldEnd::Kind::failed);
    // A retry refused while the zone cannot be read leaves its earlier try open, with the cause as a sentence.
    const ToldEnd retry = ChangeOutcome::unreadRetry(thrown(APIError::httpError(500, QStringLiteral("Internal error"))), true);
    // The same error is a refusal when it ends a change. Here it ended the read before a retry, so
    // it says nothing about the earlier try.
    EXPECT_EQ(retry.kind, ToldEnd::Kind::earlierTryOpen);
    // The cause comes in as "Internal error" and has to leave with a full stop, or it would run
    // into the next sentence.
    EXPECT_EQ(retry.text, QStringLiteral("The zone could not be read, so nothing was sent. Internal error. The earlier "
                                         "try may or may not have been made; History keeps it until a read of the zone "
                                         "settles it."));
}

TEST(ChangeOutcomeReading, SettlesAnUnknownChangeByWhatTheServerHolds)
{
    // The connection closed before any status arrived, so the change may have reached the server.
    const auto unknown = ChangeOutcome::of(thrown(
        TransportError(QNetworkReply::RemoteHostClosedError, HttpSession::outcomeUnknownText, false, true)));
    // Builds a read-back with a fixed result: true for the change found, false for everything as
    // before, nullopt for a read that could not tell. The value lives in the closure and not in
    // the coroutine's frame, so the closure must outlive the coroutine's use of it.
    const auto reading = [](std::optional<bool> held) {
        return [held]() -> QCoro::Task<std::optional<bool>> { co_return held; };
    };
    // Takes the outcome by value, so each call below starts from the same unsettled one.
    const auto settle = [](ChangeOutcome o, ChangeOutcome::ReadBack r) {
        return runSync(ChangeOutcome::settledByReading(o, std::move(r)));
    };
    const ChangeOutcome made = settle(unknown, reading(true));
    EXPECT_TRUE(made.wasMade());
    // wasMade is also true for a change whose answer was read; answerLost tells the two apart.
    EXPECT_TRUE(made.answerLost());
    // Read at once, as before: the server may still act on it.
    EXPECT_EQ(settle(unknown, reading(false)).kind(), ChangeOutcome::Kind::unknown);
    // A read that could not tell proves nothing at any time, unlike the one above, whose result
    // would count once the horizon has passed.
    EXPECT_EQ(settle(unknown, reading(std::nullopt)).kind(), ChangeOutcome::Kind::unknown);
    // A refusal is what it is: nothing is read.
    bool read = false;
    const auto refused = ChangeOutcome::of(thrown(APIError::httpError(400, QStringLiteral("No."))));
    // The read-back would answer true, so using it would turn the refusal into a made change. The
    // flag also catches a read that ran and was then ignored.
    EXPECT_EQ(settle(refused, [&]() -> QCoro::Task<std::optional<bool>> { read = true; co_return true; }).kind(),
              ChangeOutcome::Kind::refused);
    EXPECT_FALSE(read);
}

// After a time limit, a gateway's error or a connection closed once the request left, the server may still
// act on the change until the horizon: a read begun before it that finds the change as before leaves it
// unknown (nothing waits for the horizon); only a read begun past it says "not made". Made settles at once.
TEST(ChangeOutcomeReading, SaysNotMadeOnlyFromAReadBegunPastTheServersHorizon)
{
    // Outcomes take their time from the budget's clock, so advancing this one ages them without
    // real waiting.
    ManualClock clock;
    RequestBudget::shared().setClock(&clock);
    // What the three share is that the request may have reached the server. Each error is used for
    // all the cases, with a new outcome made from it every time.
    const std::pair<const char *, std::exception_ptr> endings[] = {
        {"time limit", thrown(TransportError(QNetworkReply::TimeoutError, HttpSession::noAnswerInTimeText, true, true))},
        {"gateway", thrown(APIError::httpError(504, QStringLiteral("HTTP error: 504")))},
        {"closed after it left",
         thrown(TransportError(QNetworkReply::RemoteHostClosedError, HttpSession::outcomeUnknownText, false, true))},
    };
    // Taken from the class so the boundary rows follow it. The 40 s row expects unknown, so it
    // holds only while the horizon is longer than that.
    const std::chrono::milliseconds horizon = ChangeOutcome::serverHorizon;
    struct Case
    {
        const char *what;
        std::chrono::milliseconds readAfter; // from the failure to the read's start
        // True when the read finds the change, false when it finds things as before, nullopt when
        // the read fails.
        std::optional<bool> held;
        ChangeOutcome::Kind kind;
    } const cases[] = {
        {"read at once, as before", std::chrono::milliseconds(0), false, ChangeOutcome::Kind::unknown},
        {"40 s later, as before", std::chrono::seconds(40), false, ChangeOutcome::Kind::unknown},
        {"just before the horizon", horizon - std::chrono::milliseconds(1), false, ChangeOutcome::Kind::unknown},
        {"at the horizon, as before", horizon, false, ChangeOutcome::Kind::notMade},
        {"past the horizon, the read fails", horizon * 2, std::nullopt, ChangeOutcome::Kind::unknown},
        {"read at once, made", std::chrono::milliseconds(0), true, ChangeOutcome::Kind::madeAnswerLost},
    };
    // Each ending runs through every case. The clock is not set back between them, which does no
    // harm, as each outcome counts from its own creation.
    for (const auto &[ending, error] : endings) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(ending) + ": " + c.what);
            // Must come before the clock is advanced: the horizon counts from here. Made
            // afterwards, the outcome would have age zero at the read, and the row at the horizon
            // would give unknown in place of notMade.
            const ChangeOutcome outcome = ChangeOutcome::of(error);
            ASSERT_TRUE(outcome.serverMayStillAct());
            // The boundary belongs to the far side: 1 ms short of the horizon is still unknown,
            // exactly at it is notMade.
            clock.advance(c.readAfter.count());
            int reads = 0;
            // Captures the counter and the case by reference, which holds because runSync finishes
            // the coroutine within this iteration.
            const ChangeOutcome::ReadBack reading = [&]() -> QCoro::Task<std::optional<bool>> {
                ++reads;
                co_return c.held;
            };
            const ChangeOutcome settled = runSync(ChangeOutcome::settledByReading(outcome, reading));
            // One read whatever it finds: an unclear result is neither repeated nor held back
            // until the horizon.
            EXPECT_EQ(reads, 1);
            EXPECT_EQ(settled.kind(), c.kind);
            if (c.kind == ChangeOutcome::Kind::notMade) {
                // Only the end is compared, so the words before it may differ between the endings.
                EXPECT_TRUE(settled.failureText().endsWith(QString::fromUtf8(ChangeOutcome::notMadeText)));
            }
        }
    }
    // The budget is shared by the whole process and the clock is local to this test, so the
    // pointer must not outlive it.
    RequestBudget::shared().setClock(nullptr);
}

TEST(ChangeReadBack, QualifiesNamesAsTheAPIStoresThem)
{
    // "@" stands for the zone itself, so no label is put in front.
    EXPECT_EQ(ChangeReadBack::qualifiedName(QStringLiteral("@"), QStringLiteral("example.com")), "example.com");
    EXPECT_EQ(ChangeReadBack::qualifiedName(QStringLiteral("WWW"), QStringLiteral("example.com")), "www.example.com");
    // The closing dot goes, and a name already ending in the zone does not get it a second time.
    EXPECT_EQ(ChangeReadBack::qualifiedName(QStringLiteral("www.example.com."), QStringLiteral("example.com")),
              "www.example.com");
    // A name equal to the zone is complete as well; plain appending would give
    // example.com.example.com.
    EXPECT_EQ(ChangeReadBack::qualifiedName(QStringLiteral("example.com"), QStringLiteral("example.com")), "example.com");
    // The capital has to be folded along with the conversion to Punycode, since the expected form
    // is that of the lower-case word.
    EXPECT_EQ(ChangeReadBack::qualifiedName(QString::fromUtf8("B\u00fccher"), QStringLiteral("example.com")),
              "xn--bcher-kva.example.com");
    // The zone's own name is converted too, not just the record's.
    EXPECT_EQ(ChangeReadBack::qualifiedName(QStringLiteral("www"), QString::fromUtf8("b\u00fccher.example")),
              "www.xn--bcher-kva.example");
    // Service labels keep their underscores, though host names may not have them.
    EXPECT_EQ(ChangeReadBack::qualifiedName(QStringLiteral("_sip._TCP"), QStringLiteral("example.com")),
              "_sip._tcp.example.com");
}

TEST(ChangeReadBack, ARecordHoldsWhatWasSentOnlyWithTheSameNameTypeAndContent)
{
    DNSRecord record;
    record.type = QStringLiteral("A");
    record.name = QStringLiteral("api.example.com");
    record.content = QStringLiteral("192.0.2.10");
    // The short name "api" has to be completed with the zone before it equals the record's. The
    // record's TTL is never set, and the 300 sent must not stop the match.
    const QJsonObject sent{{"type", "A"}, {"name", "api"}, {"content", "192.0.2.10"}, {"ttl", 300}};
    EXPECT_TRUE(ChangeReadBack::holdsSent(record, sent, QStringLiteral("example.com")));
    QJsonObject other = sent;
    other.insert("content", "192.0.2.11");
    EXPECT_FALSE(ChangeReadBack::holdsSent(record, other, QStringLiteral("example.com")));
    // Starting again from the sent body leaves one field different, so each check fails for its
    // own field alone.
    other = sent;
    other.insert("type", "AAAA");
    EXPECT_FALSE(ChangeReadBack::holdsSent(record, other, QStringLiteral("example.com")));
    other = sent;
    other.insert("name", "www");
    EXPECT_FALSE(ChangeReadBack::holdsSent(record, other, QStringLiteral("example.com")));
}

// An edit is read back as made only when the record holds every field sent that a listing shows; an address
// is the same however it is written.
TEST(ChangeReadBack, AnEditIsHeldOnlyWithEveryFieldSent)
{
    DNSRecord record;
    record.type = QStringLiteral("AAAA");
    record.name = QStringLiteral("api.example.com");
    record.content = QStringLiteral("2001:db8::1");
    record.ttl = 300;
    record.proxied = false;
    // The address is the record's 2001:db8::1 written out in full and in capitals, so the row "as
    // sent" passes only if addresses are compared by value.
    const QJsonObject sent{{"type", "AAAA"}, {"name", "api"}, {"content", "2001:DB8:0:0:0:0:0:1"}, {"ttl", 300}, {"proxied", false}};
    const struct
    {
        const char *what;
        // Null leaves the body as sent; otherwise this one field is replaced or added. The
        // priority row adds a field the record has no value for, which must count as not held.
        const char *key;
        QJsonValue value;
        bool held;
    } cases[] = {
        {"as sent", nullptr, {}, true},
        {"another address", "content", "2001:db8::2", false},
        {"another TTL", "ttl", 1, false},
        {"proxied", "proxied", true, false},
        {"a priority it lacks", "priority", 10, false},
    };
    for (const auto &c : cases) {
        QJsonObject body = sent;
        if (c.key)
            body.insert(QString::fromLatin1(c.key), c.value);
        EXPECT_EQ(ChangeReadBack::holdsEverySent(record, body, QStringLiteral("example.com")), c.held) << c.what;
    }
    // The same characters in a TXT record are plain text, where DB8 and db8 differ.
    DNSRecord text = record;
    text.type = QStringLiteral("TXT");
    text.content = QStringLiteral("2001:db8::1");
    EXPECT_FALSE(ChangeReadBack::holdsSent(text, QJsonObject{{"type", "TXT"}, {"content", "2001:DB8::1"}}, {}))
        << "only an address record's content is read as an address";
}

// A read keeps at most the page it asked for. When the server's last answer held more, a record past the page is
// not kept, and its absence is no proof: a lost delete of it is not "made", a lost create not "not made".
TEST(ChangeReadBack, ARecordPastTheKeptPageOfAnOversizedAnswerTellsNothing)
{
    const qsizetype perPage = CloudflareAPIClient::dnsRecordsPerPage;
    // One record more than a page holds. Counted from zero, the last has the index perPage, the
    // first one past the kept page: with pages of 100 it would be r100 of 101.
    const qsizetype count = perPage + 1;
    const auto answer = [&](qsizetype first, qsizetype size, int page, qsizetype pageSize) {
        return dnsRecordsAnswer(first, size, count, page, pageSize);
    };
    const QString last = QStringLiteral("r%1").arg(count - 1);
    // Has to describe the same record as the id above, since the delete is looked up by id and the
    // create by what was sent.
    const QJsonObject sent{{"type", "A"}, {"name", QStringLiteral("h%1").arg(count - 1)}, {"content", "192.0.2.1"}};
    struct Case
    {
        const char *what;
        bool paged;
        // For the last record, which is still on the server: false means it was found, so the
        // delete was not made; nullopt means the read cannot tell.
        std::optional<bool> deleted;
        // The same record seen as a create: found means true. Not found in the oversized answer
        // must give nullopt and not false.
        std::optional<bool> created;
    };
    for (const Case &c : {Case{"every record in one answer", false, std::nullopt, std::nullopt},
                          Case{"pages of the page size", true, false, true}}) {
        SCOPED_TRACE(c.what);
        RawHttpServer server([&](const RawHttpServer::Request &request) {
            const int page = QUrlQuery(QUrl(QString::fromLatin1(request.target)).query()).queryItemValue("page").toInt();
            // Paged, page 2 starts at index perPage, where the last record is. Otherwise each
            // request gets all the records at once, with a stated page size of count, so no
            // further page is announced.
            const QByteArray body = c.paged ? answer((page - 1) * perPage, perPage, page, perPage) : answer(0, count, 1, count);
            return RawHttpServer::Reply{RawHttpServer::Action::Respond, RawHttpServer::response(200, body)};
        });
        // The base URL is static and shared by every client, so it is kept here and put back
        // before the server of this round goes away.
        const QUrl base = CloudflareAPIClient::baseURL();
        CloudflareAPIClient::setBaseURL(QUrl(QString::fromLatin1(server.baseUrl())));
        const CloudflareAPIClient client(QStringLiteral("token"));
        // recordDeleted only builds the read-back; the second pair of parentheses starts it. The
        // temporary lives to the end of the full expression, so it outlasts runSync and whatever
        // the coroutine uses from it.
        EXPECT_EQ(runSync(ChangeReadBack::recordDeleted(client, "zone-1", last)()), c.deleted);
        EXPECT_EQ(runSync(ChangeReadBack::recordCreated(client, "zone-1", "example.com", sent, QSet<QString>())()), c.created);
        CloudflareAPIClient::setBaseURL(base);
    }
}
