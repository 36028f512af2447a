// The pure rules of the DNS tab: record data of the add and edit forms, integer reading, shortening,
// TTL text, type look, history entries and the failure texts of a load.
#include "models/DecodingError.h"
#include "models/DNSRecord.h"
#include "models/JsonDecoder.h"
#include "networking/APIError.h"
#include "viewmodels/DNSEditViewModel.h"
#include "viewmodels/DNSRecordRules.h"
#include "viewmodels/DNSViewModel.h"

#include <QJsonDocument>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

namespace {

using Values = DNSRecordRules::FormValues;

// QJsonObject keeps its keys sorted, so the compact text has one fixed form. That is why the
// expected texts below list their keys in alphabetical order, whatever order the code set them in.
QString json(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Counts the boundaries after the start, of which there is one behind each character as a reader
// sees it. "ab" has them at 1 and 2 and gives 2; an empty text gives 0.
int graphemes(const QString &s)
{
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    int n = 0;
    while (f.toNextBoundary() != -1)
        ++n;
    return n;
}

// A full record in which priority, comment and data are left unset. Tests that need one of them
// set it themselves, and the others can check that it stays unset.
DNSRecord record(const QString &type, std::optional<qint64> ttl = 300, std::optional<bool> proxied = std::nullopt)
{
    DNSRecord r;
    r.id = "rec-1";
    r.type = type;
    r.name = "www.example.com";
    r.content = "192.0.2.1";
    r.ttl = ttl;
    r.proxied = proxied;
    r.proxiable = true;
    r.locked = false;
    r.zoneId = "zone-1";
    r.zoneName = "example.com";
    r.createdOn = "2024-01-01T00:00:00Z";
    r.modifiedOn = "2024-02-01T00:00:00Z";
    r.tags = QStringList{"a:b"};
    return r;
}

} // namespace

// One table for the body both forms send: keys present, their JSON types, TTL and priority reading,
// "proxied" only for A/AAAA/CNAME, texts as typed.
TEST(DNSRecordData, TableOfCases)
{
    // `what` is printed when a row fails, since the values alone do not tell which rule the row
    // stands for.
    struct Case
    {
        const char *what;
        Values values;
        const char *expected;
    };
    // The values are given in the order name, type, content, TTL, proxied, priority, comment. The
    // rows leave "proxied" true or a priority filled in for types that do not take them, as
    // happens when the type is changed after typing; such leftovers must not reach the body.
    const Case cases[] = {
        {"initial A form", {"www", "A", "192.0.2.1", "1", false, "", ""},
         R"({"content":"192.0.2.1","name":"www","proxied":false,"ttl":1,"type":"A"})"},
        {"proxied A", {"www", "A", "192.0.2.1", "300", true, "", ""},
         R"({"content":"192.0.2.1","name":"www","proxied":true,"ttl":300,"type":"A"})"},
        {"AAAA and CNAME send proxied", {"v6", "AAAA", "2001:db8::1", "1", false, "", ""},
         R"({"content":"2001:db8::1","name":"v6","proxied":false,"ttl":1,"type":"AAAA"})"},
        {"CNAME", {"c", "CNAME", "t.example.com", "1", true, "", ""},
         R"({"content":"t.example.com","name":"c","proxied":true,"ttl":1,"type":"CNAME"})"},
        {"TXT never sends proxied", {"t", "TXT", "v=spf1 -all", "1", true, "", ""},
         R"({"content":"v=spf1 -all","name":"t","ttl":1,"type":"TXT"})"},
        {"proxiable check is case-sensitive", {"c", "cname", "t", "1", true, "", ""},
         R"({"content":"t","name":"c","ttl":1,"type":"cname"})"},
        {"MX priority", {"@", "MX", "mail.example.com", "1", false, "10", ""},
         R"({"content":"mail.example.com","name":"@","priority":10,"ttl":1,"type":"MX"})"},
        {"priority left from MX is not sent on A", {"a", "A", "192.0.2.1", "1", false, "10", ""},
         R"({"content":"192.0.2.1","name":"a","proxied":false,"ttl":1,"type":"A"})"},
        {"SRV as data, its priority from the row", {"_sip._tcp", "SRV", "5 5060 sip.example.com", "1", true, "10", ""},
         R"({"content":"5 5060 sip.example.com","data":{"port":5060,"priority":10,"target":"sip.example.com","weight":5},)"
         R"("name":"_sip._tcp","ttl":1,"type":"SRV"})"},
        {"SRV content with its own priority", {"_sip._tcp", "SRV", "20 5 5060 sip.example.com", "1", false, "10", ""},
         R"({"content":"20 5 5060 sip.example.com","data":{"port":5060,"priority":20,"target":"sip.example.com","weight":5},)"
         R"("name":"_sip._tcp","ttl":1,"type":"SRV"})"},
        {"SRV content that does not read", {"_s._tcp", "SRV", "sip.example.com", "1", false, "10", ""},
         R"({"content":"sip.example.com","name":"_s._tcp","ttl":1,"type":"SRV"})"},
        {"CAA as data, no priority left from SRV", {"@", "CAA", "0 issue \"letsencrypt.org\"", "1", false, "10", ""},
         R"({"content":"0 issue \"letsencrypt.org\"","data":{"flags":0,"tag":"issue","value":"letsencrypt.org"},)"
         R"("name":"@","ttl":1,"type":"CAA"})"},
        {"priority not an integer", {"m", "MX", "mx", "1", false, "x", ""},
         R"({"content":"mx","name":"m","ttl":1,"type":"MX"})"},
        {"empty TTL", {"n", "NS", "ns1", "", false, "", ""}, R"({"content":"ns1","name":"n","ttl":1,"type":"NS"})"},
        {"TTL abc", {"n", "NS", "ns1", "abc", false, "", ""}, R"({"content":"ns1","name":"n","ttl":1,"type":"NS"})"},
        {"TTL with a leading space", {"n", "NS", "ns1", " 300", false, "", ""},
         R"({"content":"ns1","name":"n","ttl":1,"type":"NS"})"},
        {"TTL +300", {"n", "NS", "ns1", "+300", false, "", ""}, R"({"content":"ns1","name":"n","ttl":300,"type":"NS"})"},
        {"TTL 0", {"n", "NS", "ns1", "0", false, "", ""}, R"({"content":"ns1","name":"n","ttl":0,"type":"NS"})"},
        {"TTL -5", {"n", "NS", "ns1", "-5", false, "", ""}, R"({"content":"ns1","name":"n","ttl":-5,"type":"NS"})"},
        {"comment of spaces, name of spaces", {"  ", "TXT", "x", "1", false, "", "   "},
         R"({"comment":"   ","content":"x","name":"  ","ttl":1,"type":"TXT"})"},
        {"texts not trimmed", {" Www ", "TXT", " x ", "1", false, "", " c "},
         R"({"comment":" c ","content":" x ","name":" Www ","ttl":1,"type":"TXT"})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(json(DNSRecordRules::recordData(c.values)), QString::fromUtf8(c.expected)) << c.what;
}

// QJsonValue has one number type, so isDouble() is the right question for whole numbers too. The
// form holds "3600" and "5" as text, and they must leave it as numbers.
TEST(DNSRecordData, ValuesHaveTheirJsonTypes)
{
    const auto data = DNSRecordRules::recordData({"n", "MX", "m", "3600", false, "5", "c"});
    EXPECT_TRUE(data.value("ttl").isDouble());
    EXPECT_EQ(data.value("ttl").toInteger(), 3600);
    EXPECT_TRUE(data.value("priority").isDouble());
    EXPECT_TRUE(data.value("name").isString());
    // The flag must be present even when it is false: value() on a missing key gives an undefined
    // value, for which isBool() is false.
    EXPECT_TRUE(DNSRecordRules::recordData({"n", "A", "c", "1", false, "", ""}).value("proxied").isBool());
}

// Clearing the comment of a record that had one must remove it on the server: a partial update keeps
// keys that are left out, so "" is sent.
TEST(DNSRecordData, ClearingAnExistingCommentSendsEmptyText)
{
    const Values cleared{"n", "TXT", "c", "1", false, "", ""};
    // A null QString inside a QJsonValue is still a JSON text, the empty one, and not JSON null.
    // It also differs from the undefined value that a missing key gives, so this line fails if the
    // key is left out.
    EXPECT_EQ(DNSRecordRules::recordData(cleared, QStringLiteral("old note")).value("comment"), QJsonValue(QString()));
    EXPECT_TRUE(DNSRecordRules::recordData(cleared, QStringLiteral("old note")).contains("comment"));
    // No comment before, none now: nothing to clear.
    EXPECT_FALSE(DNSRecordRules::recordData(cleared, std::nullopt).contains("comment"));
    // An empty previous comment counts as none, the same as nullopt.
    EXPECT_FALSE(DNSRecordRules::recordData(cleared, QString()).contains("comment"));
    // The add form has no previous comment.
    EXPECT_FALSE(DNSRecordRules::recordData(cleared).contains("comment"));
}

// An optional sign, then ASCII digits and nothing else, within the range of qint64. The rows on
// both sides of each limit show that a number one too large gives no value and does not wrap
// round.
TEST(DNSRecordData, StrictIntegerReading)
{
    const struct
    {
        const char *text;
        std::optional<qint64> value;
    } cases[] = {
        {"0", 0},
        {"300", 300},
        {"+300", 300},
        {"-5", -5},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {" 300", std::nullopt},
        {"300 ", std::nullopt},
        {"3 00", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"++1", std::nullopt},
        {"3.0", std::nullopt},
        {"\xd9\xa3", std::nullopt}, // Arabic-Indic digit three
    };
    // Read as UTF-8 because of the last row. It is a digit to Unicode but not to this reader,
    // which takes 0 to 9 alone.
    for (const auto &c : cases)
        EXPECT_EQ(DNSRecordRules::parseStrictInteger(QString::fromUtf8(c.text)), c.value) << c.text;
    // The two readers treat unreadable text differently: a TTL falls back to 1, which means
    // automatic, while a priority becomes no value, and recordData() then leaves its key out.
    EXPECT_EQ(DNSRecordRules::readTTL("x"), 1);
    EXPECT_EQ(DNSRecordRules::readPriority("x"), std::nullopt);
    // The priority is trimmed first and must lie in the API's range.
    EXPECT_EQ(DNSRecordRules::readPriority(" 10"), 10);
    // A tab counts as white space here. TTL differs: there " 300" is not trimmed and ends up as 1.
    EXPECT_EQ(DNSRecordRules::readPriority("10 \t"), 10);
    EXPECT_EQ(DNSRecordRules::readPriority("0"), 0);
    EXPECT_EQ(DNSRecordRules::readPriority("65535"), 65535);
    // One above the upper end, 65535. The text is a good integer, so it is the range check that
    // turns it down; the same goes for -1 below.
    EXPECT_EQ(DNSRecordRules::readPriority("65536"), std::nullopt);
    EXPECT_EQ(DNSRecordRules::readPriority("-1"), std::nullopt);
    EXPECT_EQ(DNSRecordRules::readPriority("1 0"), std::nullopt);
}

TEST(DNSRecordData, FormRowsFollowTheType)
{
    // Compared as a list, so the order is fixed along with the members.
    EXPECT_EQ(DNSRecordRules::recordTypes(), (QStringList{"A", "AAAA", "CNAME", "MX", "TXT", "NS", "SRV", "CAA"}));
    QStringList proxiable, priority;
    // Filters the list with each rule and compares the outcome whole, so a type that wrongly gains
    // or loses a row shows up as well as a missing one.
    for (const QString &t : DNSRecordRules::recordTypes()) {
        if (DNSRecordRules::isProxiableType(t))
            proxiable << t;
        if (DNSRecordRules::isPriorityType(t))
            priority << t;
    }
    EXPECT_EQ(proxiable, (QStringList{"A", "AAAA", "CNAME"}));
    EXPECT_EQ(priority, (QStringList{"MX", "SRV"}));
}

// Checks that the record held after a save agrees with what recordData() sends: a field the form
// did not send keeps its old value, and a field it did send takes the value as it was read, not as
// it was typed.
TEST(DNSEditRecord, UpdatedRecordKeepsWhatTheFormDoesNotEdit)
{
    const DNSRecord before = record("A", 300, false);
    // Starts from the record's own values, as the sheet does, so that each field not overwritten
    // below stands for one the user left alone.
    Values v = DNSEditViewModel::initialValues(before);
    v.name = "api.example.com";
    v.content = "192.0.2.9";
    v.ttl = " 300";
    v.proxied = true;
    v.priority = "";
    v.comment = "";
    const DNSRecord after = DNSEditViewModel::updatedRecord(before, v);
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.type, before.type);
    EXPECT_EQ(after.name, "api.example.com");
    EXPECT_EQ(after.content, "192.0.2.9");
    EXPECT_EQ(after.ttl, 1); // " 300" is not a number
    EXPECT_EQ(after.proxied, true);
    // An empty field gives no value for priority and comment, not 0 and not an empty text.
    EXPECT_EQ(after.priority, std::nullopt);
    EXPECT_EQ(after.comment, std::nullopt);
    EXPECT_EQ(after.proxiable, before.proxiable);
    EXPECT_EQ(after.locked, before.locked);
    EXPECT_EQ(after.zoneId, before.zoneId);
    EXPECT_EQ(after.zoneName, before.zoneName);
    EXPECT_EQ(after.createdOn, before.createdOn);
    EXPECT_EQ(after.modifiedOn, before.modifiedOn);
    EXPECT_EQ(after.tags, before.tags);

    // TXT: "proxied" is not sent, so the record keeps its flag; the comment is held as typed.
    DNSRecord txt = record("TXT", 1, true);
    Values tv = DNSEditViewModel::initialValues(txt);
    // Differs from the record's flag on purpose: if the form's value were taken over, the check
    // for true below would fail.
    tv.proxied = false;
    tv.comment = "  ";
    tv.priority = "10";
    const DNSRecord txtAfter = DNSEditViewModel::updatedRecord(txt, tv);
    EXPECT_EQ(txtAfter.proxied, true);
    EXPECT_EQ(txtAfter.comment, "  ");
    EXPECT_EQ(txtAfter.priority, std::nullopt); // TXT takes no priority: none was sent

    // SRV: the priority and the content make its data.
    DNSRecord srv = record("SRV", 1, std::nullopt);
    Values sv = DNSEditViewModel::initialValues(srv);
    // Three parts only: weight 5, port 5060 and the target. The missing first number, the
    // priority, comes from its own row of the form.
    sv.content = "5 5060 sip.example.com";
    sv.priority = "10";
    const DNSRecord srvAfter = DNSEditViewModel::updatedRecord(srv, sv);
    EXPECT_EQ(srvAfter.priority, 10);
    // Objects are compared by key and value, so the order in which the keys are written here does
    // not matter.
    EXPECT_EQ(srvAfter.data, (QJsonObject{{"priority", 10}, {"weight", 5}, {"port", 5060}, {"target", "sip.example.com"}}));
}

TEST(DNSEditRecord, InitialValues)
{
    // Without a TTL and without a priority, which shows both fallbacks: "Auto" for the first, an
    // empty field for the second.
    DNSRecord bare = record("MX", std::nullopt, std::nullopt);
    const Values v = DNSEditViewModel::initialValues(bare);
    EXPECT_EQ(v.ttl, "Auto");
    EXPECT_EQ(v.priority, "");
    EXPECT_FALSE(v.proxied);
    EXPECT_EQ(v.comment, "");
    bare.ttl = 3600;
    bare.priority = 20;
    bare.comment = "mail";
    // `w` is a copy of the values at this point. Later changes to `bare` do not reach it, so its
    // comment can still be checked further down.
    const Values w = DNSEditViewModel::initialValues(bare);
    EXPECT_EQ(w.ttl, "3600");
    EXPECT_EQ(w.priority, "20");
    // Automatic is shown as the list shows it, and sent as 1.
    bare.ttl = 1;
    EXPECT_EQ(DNSEditViewModel::initialValues(bare).ttl, "Auto");
    // The round trip: "Auto" is not an integer, so readTTL() falls back to 1, the very value it
    // was shown for. Saving an untouched form therefore keeps an automatic TTL.
    EXPECT_EQ(DNSRecordRules::readTTL(DNSEditViewModel::initialValues(bare).ttl), 1);
    EXPECT_EQ(w.comment, "mail");

    // An SRV whose priority comes only in its data.
    DNSRecord srv = record("SRV", 1, std::nullopt);
    // Makes plain that the field itself is unset, so the 30 expected below can come from nowhere
    // but `data`.
    srv.priority.reset();
    srv.data = QJsonObject{{"priority", 30}, {"weight", 5}, {"port", 5060}, {"target", "sip.example.com"}};
    EXPECT_EQ(DNSEditViewModel::initialValues(srv).priority, "30");
}

TEST(DNSRecordLook, ShortenedContentCountsCharacters)
{
    const QString sixty(60, QLatin1Char('a'));
    // The limit is inclusive: 60 characters under a limit of 60 stay as they are. One more gives
    // the first 60 and the ellipsis, so a shortened text is one character longer than the limit.
    EXPECT_EQ(DNSRecordRules::shortenedContent(sixty, 60), sixty);
    EXPECT_EQ(DNSRecordRules::shortenedContent(sixty + "b", 60), sixty + QChar(0x2026));
    const QString fiftyFive(55, QLatin1Char('x'));
    EXPECT_EQ(DNSRecordRules::shortenedContent(fiftyFive, 55), fiftyFive);
    EXPECT_EQ(DNSRecordRules::shortenedContent(fiftyFive + "y", 55), fiftyFive + QChar(0x2026));

    // Emoji sequences and letters with combining marks count as one and are never split.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    const QString eAccents = QString::fromUtf8("e\xCC\x81\xCC\xA3"); // e + two combining marks
    // Each unit takes several UTF-16 code units but counts as one character. A cut by QString
    // length would shorten even the text of exactly 60 units.
    for (const QString &unit : {family, flag, eAccents}) {
        QString exact, over;
        for (int i = 0; i < 60; ++i)
            exact += unit;
        over = exact + unit;
        EXPECT_EQ(DNSRecordRules::shortenedContent(exact, 60), exact);
        const QString cut = DNSRecordRules::shortenedContent(over, 60);
        // The whole 60 units must be there in front of the ellipsis. A cut inside the last unit
        // would leave part of it behind and fail here.
        EXPECT_EQ(cut, exact + QChar(0x2026));
        // Counted again without help from the code under test: 60 units and the ellipsis make 61.
        EXPECT_EQ(graphemes(cut), 61);
    }
    // Long in UTF-16 units but short in characters: unchanged.
    QString thirty;
    for (int i = 0; i < 30; ++i)
        thirty += family;
    EXPECT_EQ(DNSRecordRules::shortenedContent(thirty, 55), thirty);
    // Nothing in, nothing out: no ellipsis is added to an empty text.
    EXPECT_EQ(DNSRecordRules::shortenedContent(QString(), 60), QString());
}

TEST(DNSRecordLook, TTLText)
{
    // No TTL gives no text at all, so a caller can leave the label out instead of showing an empty
    // one.
    EXPECT_EQ(DNSRecordRules::ttlText(std::nullopt), std::nullopt);
    EXPECT_EQ(DNSRecordRules::ttlText(1), "TTL: Auto");
    EXPECT_EQ(DNSRecordRules::ttlText(3600), "TTL: 3600s");
    // 1 alone is special. 0 and negative numbers are shown as they stand, just as recordData()
    // sends them as they stand.
    EXPECT_EQ(DNSRecordRules::ttlText(0), "TTL: 0s");
    EXPECT_EQ(DNSRecordRules::ttlText(-1), "TTL: -1s");
}

TEST(DNSRecordLook, TypeColourAndIcon)
{
    using C = DesignSystem::Color;
    // The look ignores case, as "cname", "Ns" and "caa" show, while the form's rule for "proxied"
    // does not: there "cname" is not taken for CNAME. An unlisted type and an empty one share the
    // grey default.
    const struct
    {
        const char *type;
        C color;
        const char *icon;
    } cases[] = {
        {"A", C::blue, "network"},
        {"AAAA", C::indigo, "network"},
        {"CNAME", C::purple, "arrow.turn.up.right"},
        {"cname", C::purple, "arrow.turn.up.right"},
        {"MX", C::orange, "envelope.fill"},
        {"TXT", C::teal, "text.alignleft"},
        {"Ns", C::green, "server.rack"},
        {"SRV", C::cyan, "bolt.horizontal.fill"},
        {"caa", C::pink, "lock.shield.fill"},
        {"PTR", C::gray, "doc.text.fill"},
        {"", C::gray, "doc.text.fill"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DNSRecordRules::typeColor(c.type), c.color) << c.type;
        EXPECT_EQ(DNSRecordRules::typeIcon(c.type), QString::fromLatin1(c.icon)) << c.type;
    }
}

TEST(DNSHistoryEntries, AddedEditedDeleted)
{
    const Zone zone{"zone-1", "example.com", "active"};
    // No TTL but a flag that is set, so the entry must carry the one over and leave the other
    // empty instead of filling in a default.
    DNSRecord created = record("A", std::nullopt, true);
    const auto added = DNSViewModel::addedEntry(zone, created);
    EXPECT_FALSE(added.id.isNull());
    EXPECT_EQ(added.zoneName, "example.com");
    EXPECT_EQ(added.zoneId, "zone-1");
    EXPECT_EQ(added.action, DNSHistoryAction::added);
    EXPECT_EQ(added.recordType, "A");
    EXPECT_EQ(added.recordName, created.name);
    // An added record has no past, so its old value, TTL and flag are all unset. A deleted one is
    // the mirror image: its new ones are unset.
    EXPECT_EQ(added.oldValue, std::nullopt);
    EXPECT_EQ(added.newValue, created.content);
    EXPECT_EQ(added.comment, "Record added");
    EXPECT_EQ(added.recordId, created.id);
    EXPECT_EQ(added.oldTTL, std::nullopt);
    EXPECT_EQ(added.newTTL, std::nullopt); // the record had none
    EXPECT_EQ(added.oldProxied, std::nullopt);
    EXPECT_EQ(added.newProxied, true);
    EXPECT_EQ(added.batchId, std::nullopt);

    DNSRecord before = record("MX", 300, std::nullopt);
    before.priority = 10;
    // A copy, so id, type, flag and priority stay the same and the entry differs in name, content
    // and TTL alone.
    DNSRecord after = before;
    after.name = "renamed.example.com";
    after.content = "mx2.example.com";
    after.ttl = 1;
    const auto edited = DNSViewModel::editedEntry(zone, before, after);
    EXPECT_EQ(edited.action, DNSHistoryAction::edited);
    EXPECT_EQ(edited.recordName, before.name); // as it was when the sheet opened
    EXPECT_EQ(edited.recordType, "MX");
    EXPECT_EQ(edited.recordId, before.id);
    EXPECT_EQ(edited.oldValue, before.content);
    EXPECT_EQ(edited.newValue, "mx2.example.com");
    // The old side is read from `before` and the new side from `after`. With 300 and 1 as the two
    // TTLs, swapped arguments would be noticed here.
    EXPECT_EQ(edited.oldTTL, 300);
    EXPECT_EQ(edited.newTTL, 1);
    EXPECT_EQ(edited.oldProxied, std::nullopt);
    EXPECT_EQ(edited.newProxied, std::nullopt);
    EXPECT_EQ(edited.comment, "Record edited");
    EXPECT_EQ(edited.priority, 10);
    EXPECT_EQ(edited.batchId, std::nullopt);

    const auto deleted = DNSViewModel::deletedEntry(zone, before);
    EXPECT_EQ(deleted.action, DNSHistoryAction::deleted);
    EXPECT_EQ(deleted.oldValue, before.content);
    EXPECT_EQ(deleted.newValue, std::nullopt);
    EXPECT_EQ(deleted.comment, std::nullopt);
    EXPECT_EQ(deleted.oldTTL, 300);
    EXPECT_EQ(deleted.newTTL, std::nullopt);
    EXPECT_EQ(deleted.oldProxied, std::nullopt);
    EXPECT_EQ(deleted.newProxied, std::nullopt);
    EXPECT_EQ(deleted.priority, 10);
    // The id belongs to the entry and not to the record: both entries are about the same record
    // and still need different ones.
    EXPECT_NE(deleted.id, edited.id);
}

TEST(DNSLoadFailureText, FourDecodingKindsAndOtherErrors)
{
    // Decodes the body and returns the shown text together with the exception's context. The
    // checks below build the expected text from that context, so they fix the wording around it
    // and not the context's own form.
    const auto failure = [](const char *body) {
        try {
            // The decoded value is dropped, since only the exception matters here.
            decodeJson<DNSRecordsResponse>(QByteArray(body));
        } catch (const DecodingError &e) {
            return std::make_pair(DNSViewModel::loadFailureText(e), e.context());
        }
        // Reached when a body that should be refused is accepted. The word matches none of the
        // expected texts, so the case fails and says why.
        return std::make_pair(QString("decoded"), QString());
    };
    // Left open on purpose, without its closing brace: each case adds its own fields and then
    // closes the object, so the cases differ in that one spot.
    const QString rec = R"({"id":"1","type":"A","name":"a.example.com")";
    const auto missing = failure((R"({"success":true,"result":[)" + rec + R"(}]})").toUtf8());
    EXPECT_EQ(missing.first, "Missing field: content. " + missing.second);
    // A number sent as text is unreadable for its field alone; a flag sent as text fails the record.
    const auto mismatch = failure((R"({"success":true,"result":[)" + rec + R"(,"content":"x","proxied":"yes"}]})").toUtf8());
    EXPECT_EQ(mismatch.first, "Type mismatch for Bool. " + mismatch.second);
    // The key is there but holds null, which is reported differently from the first case, where
    // the key is missing altogether.
    const auto null = failure((R"({"success":true,"result":[)" + rec + R"(,"content":null}]})").toUtf8());
    EXPECT_EQ(null.first, "Value not found for String. " + null.second);
    const auto corrupted = failure("<html>");
    EXPECT_EQ(corrupted.first, "Data corrupted: " + corrupted.second);
    // The comparisons above would also hold for an empty context, as both sides are built from it,
    // so it is checked here on its own.
    for (const auto &f : {missing, mismatch, null, corrupted})
        EXPECT_FALSE(f.second.isEmpty());

    // An HTTP failure shows the API's message without its status.
    EXPECT_EQ(DNSViewModel::loadFailureText(APIError::httpError(403, "Authentication error")), "Authentication error");
    EXPECT_EQ(DNSViewModel::loadFailureText(APIError::invalidResponse()), "Invalid response");
    // An exception that is neither a DecodingError nor an APIError falls back to its what() text,
    // unchanged.
    EXPECT_EQ(DNSViewModel::loadFailureText(std::make_exception_ptr(std::runtime_error("Connection refused"))),
              "Connection refused");
}
