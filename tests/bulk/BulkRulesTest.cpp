// The pure rules of the bulk sheets: "@", name qualification and matching, record dictionaries and texts.
#include <gtest/gtest.h>

#include "BulkTestPrinters.h"

#include "viewmodels/BulkDNSDeleteViewModel.h"
#include "viewmodels/BulkDNSRules.h"
#include "viewmodels/BulkDNSUpdateRecordsViewModel.h"

#include <QJsonDocument>

namespace {

// Calls the rules directly with tables of inputs and expected results, so no server, event loop or
// shared state is involved and the tests do not depend on their order. A typed name has its "@"
// replaced and is normalised; for a create it is then completed with the zone, for a search it is
// compared with the record names. Form values become JSON bodies, and the counts of a run or an
// import become the sentences shown to the user. Those sentences are compared word for word, so a
// change of wording has to be made here too.
const QString kZone = QStringLiteral("example.com");

// The content is the same for all records, because the matching tests turn on name and type alone.
DNSRecord record(const QString &id, const QString &type, const QString &name)
{
    DNSRecord r;
    r.id = id;
    r.type = type;
    r.name = name;
    r.content = QStringLiteral("192.0.2.1");
    return r;
}

// Keeps the order of the list, so comparing ids also checks that matching returns the records in
// the order they were given.
QStringList ids(const QList<DNSRecord> &records)
{
    QStringList out;
    for (const DNSRecord &r : records)
        out << r.id;
    return out;
}

} // namespace

// In a name, "@" stands for the zone wherever it is a whole label between dots. In a content it
// does so only when it is the entire text, since contents such as mail addresses may hold an "@"
// of their own.
TEST(BulkRules, ApexSubstitutionOnlyForWholeNamesLabelsAndContents)
{
    struct Case
    {
        QString input;
        QString asName;
        QString asContent;
    };
    const Case cases[] = {
        {"@", "example.com", "example.com"},
        {"www.@", "www.example.com", "www.@"},
        {"@.", "example.com.", "@."},
        {"a.@.b", "a.example.com.b", "a.@.b"},
        {"admin@example.org", "admin@example.org", "admin@example.org"},
        {"v=DMARC1; p=none; rua=mailto:dmarc@example.org", "v=DMARC1; p=none; rua=mailto:dmarc@example.org",
         "v=DMARC1; p=none; rua=mailto:dmarc@example.org"},
        {"0 iodef \"mailto:sec@example.org\"", "0 iodef \"mailto:sec@example.org\"", "0 iodef \"mailto:sec@example.org\""},
        {"@@", "@@", "@@"},
        {" @", " @", " @"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(BulkDNSRules::substituteApexInName(c.input, kZone), c.asName) << c.input.toStdString();
        EXPECT_EQ(BulkDNSRules::substituteApexInContent(c.input, kZone), c.asContent) << c.input.toStdString();
    }
}

// The result is in lower case, has no dots at its ends, and gets the zone appended unless it
// already is the zone or ends in a dot followed by the zone.
TEST(BulkRules, CreateTargetIsSubstitutedNormalisedAndQualified)
{
    const std::pair<QString, QString> cases[] = {
        {"@", "example.com"},
        {"www", "www.example.com"},
        {"WWW.", "www.example.com"},
        {".www.example.com.", "www.example.com"},
        {"www.@", "www.example.com"},
        {"Example.COM", "example.com"},
        {"a.b", "a.b.example.com"},
        {"notexample.com", "notexample.com.example.com"}, // a suffix without the dot is not the zone
        {"api.example.com", "api.example.com"},
        {"...", ""},
        {"", ""},
        {" www", " www.example.com"}, // spaces are not trimmed
    };
    for (const auto &[typed, expected] : cases)
        EXPECT_EQ(BulkDNSRules::createTarget(typed, kZone), expected) << typed.toStdString();
}

TEST(BulkRules, SearchMatchingTakesTheNameAndNamesBelowIt)
{
    // "apix" begins with the same letters as "api" but is a different label, "deep" has a further
    // label between api and the zone, and "upper" differs from "api" only in case.
    const QList<DNSRecord> records = {
        record("apex", "A", "example.com"),        record("api", "A", "api.example.com"),
        record("deep", "CNAME", "api.shop.example.com"), record("shop", "TXT", "shop.example.com"),
        record("apix", "A", "apix.example.com"),   record("upper", "AAAA", "API.Example.com"),
    };
    struct Case
    {
        QString search;
        std::optional<QString> type;
        QStringList expected;
    };
    // The expected ids fit one rule: a record matches when its name, ignoring case, equals the
    // search or starts with the search and a dot. "api" thus takes api.shop.example.com, while
    // "api.@" becomes api.example.com and no longer does. "@" becomes example.com, which no other
    // record name starts with, so only the apex is taken. An empty type filters nothing.
    const Case cases[] = {
        {"@", std::nullopt, {"apex"}},
        {"api", std::nullopt, {"api", "deep", "upper"}},
        {"API.", std::nullopt, {"api", "deep", "upper"}},
        {"api.@", std::nullopt, {"api", "upper"}},
        {"api", QStringLiteral("A"), {"api"}},
        {"api", QStringLiteral("a"), {}}, // types compare exactly
        {"api", QString(), {"api", "deep", "upper"}},
        {"shop", std::nullopt, {"shop"}}, // a label inside another name is no match
        {"shop.@", std::nullopt, {"shop"}},
        {"...", std::nullopt, {}},
        {" ", std::nullopt, {}},
    };
    for (const Case &c : cases) {
        // The update and the delete engine go through the same table, so a search that selects
        // records in one sheet selects the same ones in the other.
        EXPECT_EQ(ids(BulkDNSUpdateRecordsViewModel::matchingRecords(records, c.search, c.type, kZone)), c.expected)
            << "update " << c.search.toStdString();
        EXPECT_EQ(ids(BulkDNSDeleteViewModel::matchingRecords(records, c.search, c.type, kZone)), c.expected)
            << "delete " << c.search.toStdString();
    }
}

TEST(BulkRules, DeleteSelectsByTypeAloneAndNothingWithoutCriteria)
{
    const QList<DNSRecord> records = {record("1", "TXT", "a.example.com"), record("2", "A", "a.example.com"),
                                      record("3", "TXT", "example.com")};
    // A delete may go by type alone, and then takes the apex record as well as the one below it.
    // The update engine has no such case, as it requires a search name.
    EXPECT_EQ(ids(BulkDNSDeleteViewModel::matchingRecords(records, std::nullopt, QStringLiteral("TXT"), kZone)),
              (QStringList{"1", "3"}));
    // Empty strings count as not given, just like the missing values in the next check. Without
    // any criterion the answer is no record rather than all of them, which would empty the zone.
    EXPECT_EQ(ids(BulkDNSDeleteViewModel::matchingRecords(records, QString(), QString(), kZone)), QStringList{});
    EXPECT_EQ(ids(BulkDNSDeleteViewModel::matchingRecords(records, std::nullopt, std::nullopt, kZone)), QStringList{});
    // With both criteria a record has to meet both: record 1 has the right name but is a TXT.
    EXPECT_EQ(ids(BulkDNSDeleteViewModel::matchingRecords(records, QStringLiteral("a"), QStringLiteral("A"), kZone)),
              QStringList{"2"});
}

TEST(BulkRules, RecordDictionariesOfBothSheets)
{
    using FV = BulkDNSRules::FormValues;
    struct Case
    {
        const char *what;
        // The values are, in order, name, type, content, TTL, proxied, priority and comment. TTL
        // and priority are the typed text, so the rules have to parse them.
        FV values;
        QByteArray createJson; // compact, keys sorted by QJsonObject
        // Differs from the create body only when the name is empty: the create sends an empty
        // name, the update leaves the key out, so that the records' own names are not overwritten.
        QByteArray updateJson;
    };
    // A TTL that is not a positive whole number becomes 1: "+300" gives 300, but "", " 300", "0"
    // and "-5" give 1. A priority is used for MX and SRV and ignored for the A row. For SRV, the
    // content "5 5060 sip.example.com" with priority 10 gives weight 5, port 5060 and the target;
    // a priority of -1 drops the data object, yet proxied is still left out.
    const Case cases[] = {
        {"TTL 300", {"www", "A", "192.0.2.1", "300", false, "", ""},
         R"({"content":"192.0.2.1","name":"www","proxied":false,"ttl":300,"type":"A"})",
         R"({"content":"192.0.2.1","name":"www","proxied":false,"ttl":300,"type":"A"})"},
        {"TTL +300", {"www", "A", "c", "+300", false, "", ""},
         R"({"content":"c","name":"www","proxied":false,"ttl":300,"type":"A"})",
         R"({"content":"c","name":"www","proxied":false,"ttl":300,"type":"A"})"},
        {"TTL empty", {"www", "A", "c", "", false, "", ""},
         R"({"content":"c","name":"www","proxied":false,"ttl":1,"type":"A"})",
         R"({"content":"c","name":"www","proxied":false,"ttl":1,"type":"A"})"},
        {"TTL letters / 0 / -5 / leading space", {"www", "A", "c", " 300", false, "", ""},
         R"({"content":"c","name":"www","proxied":false,"ttl":1,"type":"A"})",
         R"({"content":"c","name":"www","proxied":false,"ttl":1,"type":"A"})"},
        {"TTL 0", {"www", "A", "c", "0", false, "", ""},
         R"({"content":"c","name":"www","proxied":false,"ttl":1,"type":"A"})",
         R"({"content":"c","name":"www","proxied":false,"ttl":1,"type":"A"})"},
        {"TTL -5", {"www", "A", "c", "-5", false, "", ""},
         R"({"content":"c","name":"www","proxied":false,"ttl":1,"type":"A"})",
         R"({"content":"c","name":"www","proxied":false,"ttl":1,"type":"A"})"},
        {"MX priority 10", {"@", "MX", "@", "1", false, "10", ""},
         R"({"content":"@","name":"@","priority":10,"proxied":false,"ttl":1,"type":"MX"})",
         R"({"content":"@","name":"@","priority":10,"proxied":false,"ttl":1,"type":"MX"})"},
        {"MX non-numeric priority", {"@", "MX", "m", "1", false, "ten", ""},
         R"({"content":"m","name":"@","proxied":false,"ttl":1,"type":"MX"})",
         R"({"content":"m","name":"@","proxied":false,"ttl":1,"type":"MX"})"},
        {"A with leftover priority", {"a", "A", "c", "1", false, "10", ""},
         R"({"content":"c","name":"a","proxied":false,"ttl":1,"type":"A"})",
         R"({"content":"c","name":"a","proxied":false,"ttl":1,"type":"A"})"},
        {"SRV priority -1 reads no data", {"_s._tcp", "SRV", "5 5060 sip.example.com", "1", false, "-1", ""},
         R"({"content":"5 5060 sip.example.com","name":"_s._tcp","ttl":1,"type":"SRV"})",
         R"({"content":"5 5060 sip.example.com","name":"_s._tcp","ttl":1,"type":"SRV"})"},
        {"SRV as data, no proxied", {"_s._tcp", "SRV", "5 5060 sip.example.com", "1", true, "10", ""},
         R"({"content":"5 5060 sip.example.com","data":{"port":5060,"priority":10,"target":"sip.example.com","weight":5},)"
         R"("name":"_s._tcp","ttl":1,"type":"SRV"})",
         R"({"content":"5 5060 sip.example.com","data":{"port":5060,"priority":10,"target":"sip.example.com","weight":5},)"
         R"("name":"_s._tcp","ttl":1,"type":"SRV"})"},
        {"CAA as data", {"", "CAA", "0 issue \"ca.example\"", "1", false, "10", ""},
         R"({"content":"0 issue \"ca.example\"","data":{"flags":0,"tag":"issue","value":"ca.example"},"name":"","ttl":1,"type":"CAA"})",
         R"({"content":"0 issue \"ca.example\"","data":{"flags":0,"tag":"issue","value":"ca.example"},"ttl":1,"type":"CAA"})"},
        {"TXT proxied still sent", {"t", "TXT", "v", "1", true, "", ""},
         R"({"content":"v","name":"t","proxied":true,"ttl":1,"type":"TXT"})",
         R"({"content":"v","name":"t","proxied":true,"ttl":1,"type":"TXT"})"},
        {"comment of one space", {"t", "TXT", "v", "1", false, "", " "},
         R"({"comment":" ","content":"v","name":"t","proxied":false,"ttl":1,"type":"TXT"})",
         R"({"comment":" ","content":"v","name":"t","proxied":false,"ttl":1,"type":"TXT"})"},
        {"empty name: update sends none", {"", "A", "c", "1", false, "", ""},
         R"({"content":"c","name":"","proxied":false,"ttl":1,"type":"A"})",
         R"({"content":"c","proxied":false,"ttl":1,"type":"A"})"},
    };
    for (const Case &c : cases) {
        const QJsonObject created = BulkDNSRules::createRecordData(c.values);
        const QJsonObject updated = BulkDNSRules::updateRecordData(c.values);
        // Comparing the compact text checks the absence of keys as well as their values, so an
        // extra "proxied" or "priority" would fail the row.
        EXPECT_EQ(QJsonDocument(created).toJson(QJsonDocument::Compact), c.createJson) << c.what;
        EXPECT_EQ(QJsonDocument(updated).toJson(QJsonDocument::Compact), c.updateJson) << c.what;
        // JSON types as the API wants them.
        for (const QJsonObject &body : {created, updated}) {
            // QJsonValue has one number type, so isDouble() holds for whole numbers too; what it
            // rules out is a TTL sent as the text the user typed.
            EXPECT_TRUE(body.value("ttl").isDouble()) << c.what;
            if (body.contains("proxied")) { // not for the types made from data (SRV, CAA)
                EXPECT_TRUE(body.value("proxied").isBool()) << c.what;
            }
            EXPECT_TRUE(body.value("type").isString()) << c.what;
            EXPECT_TRUE(body.value("content").isString()) << c.what;
            // Present at the top level only for an MX row with a usable number. For SRV the
            // priority sits inside "data" and is not seen by this check.
            if (body.contains("priority")) {
                EXPECT_TRUE(body.value("priority").isDouble()) << c.what;
            }
        }
    }
}

TEST(BulkRules, SummaryTextsWithPlurals)
{
    struct Case
    {
        int s, e, z;
        QString create, update, remove;
    };
    // The create text takes its zones from the first number, the other two from the third: {3, 0,
    // 2} reads "in 3 zones" for a create but "3 DNS records in 2 zones" for an update. With errors
    // and no success, {0, 1, 1}, the create text still gives both counts, while the others switch
    // to "No DNS records were ...".
    const Case cases[] = {
        {0, 0, 0, "Successfully created DNS records in 0 zones", "No DNS records were updated. No matching records found.",
         "No DNS records were deleted. No matching records found."},
        {1, 0, 1, "Successfully created DNS records in 1 zone", "Successfully updated 1 DNS record in 1 zone",
         "Successfully deleted 1 DNS record from 1 zone"},
        {3, 0, 2, "Successfully created DNS records in 3 zones", "Successfully updated 3 DNS records in 2 zones",
         "Successfully deleted 3 DNS records from 2 zones"},
        {1, 1, 2, "Created in 1 zone, failed in 1 zone", "Updated 1 record, failed to update 1 record",
         "Deleted 1 record, failed to delete 1 record"},
        {2, 3, 5, "Created in 2 zones, failed in 3 zones", "Updated 2 records, failed to update 3 records",
         "Deleted 2 records, failed to delete 3 records"},
        {0, 1, 1, "Created in 0 zones, failed in 1 zone", "No DNS records were updated. 1 error occurred.",
         "No DNS records were deleted. 1 error occurred."},
        {0, 3, 3, "Created in 0 zones, failed in 3 zones", "No DNS records were updated. 3 errors occurred.",
         "No DNS records were deleted. 3 errors occurred."},
    };
    for (const Case &c : cases) {
        // Takes no separate number of zones, because a create run counts zones in the first place.
        EXPECT_EQ(BulkDNSRules::createSummary(c.s, c.e), c.create);
        EXPECT_EQ(BulkDNSRules::updateSummary(c.s, c.e, c.z), c.update);
        EXPECT_EQ(BulkDNSRules::deleteSummary(c.s, c.e, c.z), c.remove);
    }
}

// Made, already held, not made, unknown and failed are counted apart; with only made and failed the texts are
// the plain ones above. Whether the run reads as a success follows what is not plainly done.
TEST(BulkRules, SummaryCountsEachOutcomeApart)
{
    using Counts = BulkDNSRules::RunCounts;
    struct Case
    {
        // The five numbers stand in the order made, already held, not made, unknown, failed. The
        // last row, {2, 0, 1, 1, 1}, shows the same order in its text, with the zero count left
        // out.
        Counts counts;
        QString create, update, remove;
        // In these rows both are true exactly when the last three counts are zero. {0, 1, 0, 0, 0}
        // therefore reads as a success although nothing was written, because the wanted state is
        // there.
        bool createDone, changeDone;
    };
    const Case cases[] = {
        {{1, 0, 0, 0, 1}, "Created in 1 zone, failed in 1 zone", "Updated 1 record, failed to update 1 record",
         "Deleted 1 record, failed to delete 1 record", false, false},
        {{0, 0, 0, 1, 0}, "Created in 0 zones, may or may not have been made in 1 zone",
         "Updated 0 records, 1 may or may not have been updated", "Deleted 0 records, 1 may or may not have been deleted",
         false, false},
        {{1, 2, 0, 0, 0}, "Created in 1 zone, already held in 2 zones", "Updated 1 record, 2 already held the new values",
         "Deleted 1 record", true, true},
        {{0, 1, 0, 0, 0}, "Created in 0 zones, already held in 1 zone", "Updated 0 records, 1 already held the new values",
         "Deleted 0 records", true, true},
        {{2, 0, 1, 1, 1}, "Created in 2 zones, not made in 1 zone, may or may not have been made in 1 zone, failed in 1 zone",
         "Updated 2 records, 1 not updated, 1 may or may not have been updated, failed to update 1 record",
         "Deleted 2 records, 1 not deleted, 1 may or may not have been deleted, failed to delete 1 record", false, false},
    };
    for (const Case &c : cases) {
        // Adds the create text to the message of a failed check, so that the row can be found; the
        // checks below print no name of their own.
        SCOPED_TRACE(c.create.toStdString());
        EXPECT_EQ(BulkDNSRules::createSummary(c.counts), c.create);
        // The 3 is the number of zones and appears in none of the expected texts: once the counts
        // are mixed, the summary speaks of records only.
        EXPECT_EQ(BulkDNSRules::updateSummary(c.counts, 3), c.update);
        // An already-held count has no bearing on a delete, so the delete text is compared only
        // for rows without one.
        if (c.counts.already == 0) {
            EXPECT_EQ(BulkDNSRules::deleteSummary(c.counts, 3), c.remove);
        }
        EXPECT_EQ(BulkDNSRules::createSucceeded(c.counts), c.createDone);
        EXPECT_EQ(BulkDNSRules::changeSucceeded(c.counts), c.changeDone);
    }
}

TEST(BulkRules, DetailedToastShowsTheSummaryAndEveryLine)
{
    const QStringList five = {"l1", "l2", "l3", "l4", "l5"};
    // A blank line parts the summary from the details, and all five lines are there: the list is
    // not cut short or closed with a remainder count. A single line gets the same layout.
    EXPECT_EQ(BulkDNSRules::detailedToast("Summary", five), "Summary\n\nl1\nl2\nl3\nl4\nl5");
    EXPECT_EQ(BulkDNSRules::detailedToast("Summary", {"only"}), "Summary\n\nonly");
}

TEST(BulkRules, ImportToastNamesFailedZonesAndFailedRecords)
{
    // Builds one zone's result from the common fields. Counts for unknown or untried records and
    // the unknown-zone flag are not parameters; rows that need them set them on the returned
    // value.
    auto zone = [](const QString &name, bool ok, qint64 imported, qint64 failed, std::optional<QString> errors) {
        ZoneImportResult r;
        r.zoneName = name;
        r.success = ok;
        // A zone that was not imported has no id to give, so the field is left unset for it.
        if (ok)
            r.zoneId = name + "-id";
        r.importedRecords = imported;
        r.failedRecords = failed;
        r.errors = std::move(errors);
        return r;
    };
    struct Case
    {
        const char *what;
        ImportResult result;
        QString text;
        bool isError;
    };
    // The headline depends on the zones first. If all succeeded, it counts records; if some did
    // not, it reads like "Imported 2/3 zones. 1 failed" and the record counts drop out; if all
    // were refused, it is "Import failed". The details name only zones with something to report,
    // and a refused zone without a text gets "Failed to import".
    const Case cases[] = {
        {"empty file", {}, "Imported 0 zones with 0 DNS records", false},
        {"all imported", {{zone("a", true, 3, 0, std::nullopt)}}, "Imported 1 zone with 3 DNS records", false},
        {"a record failed",
         {{zone("a", true, 2, 1, "Failed to import x.a (A): bad")}},
         "Imported 1 zone with 2 DNS records, 1 DNS record failed\n\na: Failed to import x.a (A): bad", true},
        {"a record left unknown, one failed",
         {{[&] {
             // The row needs a field that the helper does not set, so a lambda called on the spot
             // adjusts the result inside the table. The unknown record is told apart from the
             // failed one.
             ZoneImportResult r = zone("a", true, 1, 1, "x.a (A): gone");
             r.unknownRecords = 1;
             return r;
         }()}},
         "Imported 1 zone with 1 DNS record, 1 DNS record may or may not have been made, 1 DNS record failed\n\n"
         "a: x.a (A): gone",
         true},
        {"one of three zones refused",
         {{zone("a", true, 1, 0, std::nullopt), zone("b", false, 0, 2, "HTTP 400: exists"), zone("c", true, 0, 0, std::nullopt)}},
         "Imported 2/3 zones. 1 failed\n\nb: HTTP 400: exists", true},
        {"a zone that could not be read, its records never sent",
         {{[&] {
             // The zone itself succeeded and no record failed, yet the toast is an error, because
             // three records were never sent.
             ZoneImportResult r = zone("a", true, 0, 0, "The zone could not be read, so nothing was sent. Boom.");
             r.untriedRecords = 3;
             return r;
         }()}},
         "Imported 1 zone with 0 DNS records, 3 DNS records not sent\n\n"
         "a: The zone could not be read, so nothing was sent. Boom.",
         true},
        {"all refused",
         {{zone("a", false, 0, 0, "e1"), zone("b", false, 0, 0, std::nullopt), zone("c", false, 0, 1, "e3")}},
         "Import failed\n\na: e1\nb: Failed to import\nc: e3", true},
        {"zones that may or may not have been made, one refused",
         {{[&] {
               // Not a success, but not a refusal either. This one zone keeps the headline from
               // reading "Import failed", although 0 of the 2 zones are known to be imported.
               ZoneImportResult r = zone("a", false, 0, 0, "lost");
               r.zoneUnknown = true;
               return r;
           }(),
           zone("b", false, 0, 1, "e2")}},
         "Imported 0/2 zones. 1 may or may not have been made, 1 failed\n\na: lost\nb: e2", true},
    };
    for (const Case &c : cases) {
        const auto toast = BulkDNSRules::importToast(c.result);
        // The label of the row is printed with a failure, as the texts alone are long and alike.
        EXPECT_EQ(toast.text, c.text) << c.what;
        EXPECT_EQ(toast.isError, c.isError) << c.what;
    }
}

TEST(BulkRules, ImportHeadlineCountsRecordsLeftUnknownApartFromTheFailed)
{
    // The imported count is given even when it is 0; the other counts appear only when they are
    // above zero.
    EXPECT_EQ(BulkDNSRules::importRecordsText(3, 0, 0), "3 imported");
    EXPECT_EQ(BulkDNSRules::importRecordsText(1, 0, 2), "1 imported, 2 may or may not have been made");
    // The failed count is the second argument and the unknown count the third, but the text names
    // the unknown ones first. With 1, 1, 1 a swap would not show; the calls around this one tell
    // them apart.
    EXPECT_EQ(BulkDNSRules::importRecordsText(1, 1, 1), "1 imported, 1 may or may not have been made, 1 failed");
    // The fourth argument, the records not sent, may be omitted, as the calls above do. Here the
    // unknown count of 0 leaves no trace in the text.
    EXPECT_EQ(BulkDNSRules::importRecordsText(0, 1, 0, 2), "0 imported, 1 failed, 2 not sent");
}

TEST(BulkRules, SuggestedExportNameUsesTheLocaleDateWithoutSlashes)
{
    // Day and month are both single digits and differ, so the expected names show the order of the
    // two as well as whether they are padded.
    const QDate date(2026, 1, 5);
    // The American short date is written with slashes, which would split a file name into folders.
    // They become hyphens, giving 1-5-2026.
    EXPECT_EQ(BulkDNSRules::suggestedExportFileName(date, QLocale(QLocale::English, QLocale::UnitedStates)),
              "cloudflare-zones-export-1-5-2026.json");
    // The German form puts the day first, pads it and uses dots. Dots are fine in a file name, so
    // they stay as they are.
    EXPECT_EQ(BulkDNSRules::suggestedExportFileName(date, QLocale(QLocale::German, QLocale::Germany)),
              "cloudflare-zones-export-05.01.2026.json");
    // No numeric short form (its month is a word): ISO order.
    EXPECT_EQ(BulkDNSRules::suggestedExportFileName(date, QLocale::c()), "cloudflare-zones-export-2026-01-05.json");
}
