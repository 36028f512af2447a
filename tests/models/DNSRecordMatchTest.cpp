// A record as the API stores it against the change that was sent: the same record however the server
// spells it, and another one when a field differs.
#include "models/DNSRecordMatch.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

const QString zone = QStringLiteral("example.com");

// Goes through the app's own decoder, so the record has the form a real listing would give. A
// mistake in the JSON throws and fails the test that asked for it.
DNSRecord stored(const char *json)
{
    return decodeJson<DNSRecord>(QByteArray(json));
}

// Does not report bad JSON: QJsonDocument then yields an empty object. The table test asserts that
// the body is not empty, so that a typo in a row can't pass for a change without fields.
QJsonObject body(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// One stored record, one change that was sent, and the two answers expected for the pair. In the
// rows, a pair that fails on identity fails on every field too; the reverse does not hold, and the
// rows where the answers differ show what separates the two checks.
struct Spelling
{
    // Also used as the name of the generated test, so it has to be unique and made of letters,
    // digits or underscores.
    const char *what;
    const char *stored; // as a listing gives it
    const char *sent;   // the change's body
    // Looks at what makes it this record: type, name and content. A different TTL or a missing
    // comment leaves it true.
    bool identity;      // holdsIdentity
    // Asks for the remaining fields of the change as well. The TTL counts only for an unproxied
    // record: with 300 sent and 1 stored, the proxied row still matches and the unproxied one does
    // not. An empty comment that was sent is met by a record without one. Fields that were not
    // sent are not held against the record.
    bool every;         // holdsEvery
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Spelling. Without it, a failure would print the raw bytes of the row.
void PrintTo(const Spelling &s, std::ostream *os)
{
    *os << s.what;
}

class StoredSpelling : public ::testing::TestWithParam<Spelling>
{
};

} // namespace

// Both checks run on the same pair, so each row also shows where they part.
TEST_P(StoredSpelling, IsComparedAsTheAPIStoresIt)
{
    const Spelling &s = GetParam();
    const DNSRecord record = stored(s.stored);
    const QJsonObject sent = body(s.sent);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(DNSRecordMatch::holdsIdentity(record, sent, zone), s.identity);
    EXPECT_EQ(DNSRecordMatch::holdsEvery(record, sent, zone), s.every);
}

// Equal content is judged by record type. CAA ignores the quotes around its value. For SRV, "10 5
// 5060 host" equals a stored "5 5060 host" with priority 10 kept apart. Host names ignore case and
// a final dot, and addresses compare by value, while TXT keeps its case. The Unicode name is
// written as "B\xc3\xbc" "cher" in two literals because a hex escape takes all the hex digits that
// follow and would swallow the "c".
INSTANTIATE_TEST_SUITE_P(
    Records, StoredSpelling,
    ::testing::Values(
        Spelling{"CAATypedWithoutQuotes",
                 R"({"id":"1","type":"CAA","name":"example.com","content":"0 issue \"letsencrypt.org\"","ttl":1,
                     "data":{"flags":0,"tag":"issue","value":"letsencrypt.org"}})",
                 R"({"type":"CAA","name":"@","content":"0 issue letsencrypt.org","ttl":1,
                     "data":{"flags":0,"tag":"issue","value":"letsencrypt.org"}})",
                 true, true},
        Spelling{"CAAOfAnotherIssuer",
                 R"({"id":"1","type":"CAA","name":"example.com","content":"0 issue \"pki.goog\"","ttl":1,
                     "data":{"flags":0,"tag":"issue","value":"pki.goog"}})",
                 R"({"type":"CAA","name":"@","content":"0 issue letsencrypt.org","ttl":1,
                     "data":{"flags":0,"tag":"issue","value":"letsencrypt.org"}})",
                 false, false},
        Spelling{"SRVWithItsPriorityFirst",
                 R"({"id":"1","type":"SRV","name":"_sip._tcp.example.com","content":"5 5060 sip.example.com","ttl":1,
                     "priority":10,"data":{"priority":10,"weight":5,"port":5060,"target":"sip.example.com"}})",
                 R"({"type":"SRV","name":"_sip._tcp","content":"10 5 5060 sip.example.com","ttl":1,
                     "data":{"priority":10,"weight":5,"port":5060,"target":"sip.example.com"}})",
                 true, true},
        Spelling{"SRVListedWithoutData",
                 R"({"id":"1","type":"SRV","name":"_sip._tcp.example.com","content":"5 5060 sip.example.com","ttl":1,
                     "priority":10})",
                 R"({"type":"SRV","name":"_sip._tcp","content":"10 5 5060 Sip.Example.com.",
                     "data":{"priority":10,"weight":5,"port":5060,"target":"Sip.Example.com."}})",
                 true, true},
        Spelling{"SRVOnAnotherPort",
                 R"({"id":"1","type":"SRV","name":"_sip._tcp.example.com","content":"5 5061 sip.example.com","ttl":1,
                     "priority":10,"data":{"priority":10,"weight":5,"port":5061,"target":"sip.example.com"}})",
                 R"({"type":"SRV","name":"_sip._tcp","content":"10 5 5060 sip.example.com",
                     "data":{"priority":10,"weight":5,"port":5060,"target":"sip.example.com"}})",
                 false, false},
        Spelling{"CNAMETargetWithTrailingDotAndCapitals",
                 R"({"id":"1","type":"CNAME","name":"www.example.com","content":"target.example.net","ttl":1,"proxied":false})",
                 R"({"type":"CNAME","name":"WWW","content":"Target.Example.NET.","ttl":1,"proxied":false})", true, true},
        Spelling{"CNAMEOfAnotherTarget",
                 R"({"id":"1","type":"CNAME","name":"www.example.com","content":"target.example.org","ttl":1})",
                 R"({"type":"CNAME","name":"www","content":"target.example.net"})", false, false},
        Spelling{"TXTKeepsItsCase",
                 R"({"id":"1","type":"TXT","name":"example.com","content":"v=spf1 -all","ttl":1})",
                 R"({"type":"TXT","name":"@","content":"V=SPF1 -ALL"})", false, false},
        Spelling{"UnicodeNameStoredInPunycode",
                 R"({"id":"1","type":"A","name":"xn--bcher-kva.example.com","content":"192.0.2.1","ttl":1,"proxied":false})",
                 "{\"type\":\"A\",\"name\":\"B\xc3\xbc" "cher\",\"content\":\"192.0.2.1\",\"ttl\":1,\"proxied\":false}",
                 true, true},
        Spelling{"ProxiedRecordEditedWithTTL300",
                 R"({"id":"1","type":"A","name":"www.example.com","content":"192.0.2.9","ttl":1,"proxied":true})",
                 R"({"type":"A","name":"www","content":"192.0.2.9","ttl":300,"proxied":true})", true, true},
        Spelling{"UnproxiedRecordEditedWithTTL300ThatKeptItsOwn",
                 R"({"id":"1","type":"A","name":"www.example.com","content":"192.0.2.9","ttl":1,"proxied":false})",
                 R"({"type":"A","name":"www","content":"192.0.2.9","ttl":300,"proxied":false})", true, false},
        Spelling{"CommentSentNotHeld",
                 R"({"id":"1","type":"A","name":"www.example.com","content":"192.0.2.9","ttl":1,"proxied":false})",
                 R"({"type":"A","name":"www","content":"192.0.2.9","ttl":1,"proxied":false,"comment":"primary"})", true,
                 false},
        Spelling{"CommentSentHeld",
                 R"({"id":"1","type":"A","name":"www.example.com","content":"192.0.2.9","ttl":1,"proxied":false,
                     "comment":"primary"})",
                 R"({"type":"A","name":"www","content":"192.0.2.9","ttl":1,"proxied":false,"comment":"primary"})", true,
                 true},
        Spelling{"EmptyCommentTakesItAway",
                 R"({"id":"1","type":"A","name":"www.example.com","content":"192.0.2.9","ttl":1,"proxied":false})",
                 R"({"type":"A","name":"www","content":"192.0.2.9","comment":""})", true, true},
        Spelling{"AnAddressByValue",
                 R"({"id":"1","type":"AAAA","name":"v6.example.com","content":"2001:db8::1","ttl":1})",
                 R"({"type":"AAAA","name":"v6","content":"2001:DB8:0:0:0:0:0:1"})", true, true}),
    [](const ::testing::TestParamInfo<Spelling> &info) { return std::string(info.param.what); });

// What a record held of the fields an edit sent, held again, shows the edit was not made.
TEST(HeldValues, ARecordStillAsBeforeHoldsItsOwnValuesAndNotTheEdits)
{
    // Proxied, so the TTL of 300 sent below is not compared; only content and comment decide
    // between before and after.
    const DNSRecord before = stored(R"({"id":"1","type":"A","name":"www.example.com","content":"192.0.2.1","ttl":1,
                                        "proxied":true})");
    const QJsonObject sent = body(R"({"type":"A","name":"www","content":"192.0.2.99","ttl":300,"proxied":true,
                                      "comment":"primary"})");
    // Takes the fields named in the change but fills them from the record as it was. The change
    // sends a comment and this record has none, so the result must express that absence too; the
    // last check of this test depends on it.
    const QJsonObject held = DNSRecordMatch::heldValues(before, sent);
    EXPECT_TRUE(DNSRecordMatch::holdsEvery(before, held, zone));
    EXPECT_FALSE(DNSRecordMatch::holdsEvery(before, sent, zone));

    DNSRecord after = before;
    after.content = QStringLiteral("192.0.2.99");
    after.comment = QStringLiteral("primary");
    // The record now has the new content and comment, and its TTL is still 1. That is enough,
    // since a proxied record does not have to show the TTL that was sent.
    EXPECT_TRUE(DNSRecordMatch::holdsEvery(after, sent, zone));
    EXPECT_FALSE(DNSRecordMatch::holdsEvery(after, held, zone));
    // Half of it: neither, so nothing can be said.
    DNSRecord half = before;
    half.comment = QStringLiteral("primary");
    EXPECT_FALSE(DNSRecordMatch::holdsEvery(half, sent, zone));
    EXPECT_FALSE(DNSRecordMatch::holdsEvery(half, held, zone));
}

// A host as stored is stored again unchanged, whatever spaces and dots it was typed with.
TEST(StoredHost, IsTheSameWhenStoredAgain)
{
    for (const QString &typed : {QStringLiteral("www ."), QStringLiteral(" WWW. . "), QStringLiteral("api.Example.COM.."),
                                 QString::fromUtf8("B\u00fccher .")}) {
        const QString once = DNSRecordMatch::storedHost(typed);
        EXPECT_EQ(DNSRecordMatch::storedHost(once), once) << typed.toStdString();
    }
    // Returning the input untouched would also pass the loop above, so one actual result is fixed
    // here.
    EXPECT_EQ(DNSRecordMatch::storedHost(QStringLiteral("www .")), QStringLiteral("www"));
}
