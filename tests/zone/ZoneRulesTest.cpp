// The zone screens' pure rules: texts of failures, the activation rule and what the overview shows.
#include "config/DesignSystem.h"
#include "models/DecodingError.h"
#include "models/JsonDecoder.h"
#include "models/ZoneDetail.h"
#include "networking/APIError.h"
#include "platform/HttpSession.h"
#include "viewmodels/AddZoneViewModel.h"
#include "viewmodels/DisplayFormat.h"
#include "viewmodels/ZoneDetailViewModel.h"
#include "views/zone/DangerView.h"
#include "views/zone/ManageDomainView.h"
#include "views/zone/OverviewView.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using Form = ZoneDetailViewModel::PermissionMessageForm;

TEST(ZoneRules, AnalyticsFailureTextFollowsThePermissionRule)
{
    const QString longText = ZoneDetailViewModel::permissionMessageLong;
    const QString shortText = ZoneDetailViewModel::permissionMessageShort;
    struct Case
    {
        QString error;
        bool permission;
    };
    // A match anywhere in the text is enough and case is ignored, as the upper-case "NOT
    // AUTHORIZED" shows. Errors that match nothing come back unchanged, and the empty one stays
    // empty.
    const Case cases[] = {
        {"Authentication error", true},
        {"User is NOT AUTHORIZED to access this zone", true},
        {"Forbidden", true},
        {"Invalid response", true},                // "valid" is part of "Invalid"
        {"The token does not have access to zone", true},
        {"HTTP 500", false},
        {"Internal Server Error", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        EXPECT_EQ(ZoneDetailViewModel::analyticsFailureText(c.error, Form::long_), c.permission ? longText : c.error);
        EXPECT_EQ(ZoneDetailViewModel::analyticsFailureText(c.error, Form::short_), c.permission ? shortText : c.error);
    }
    // The long message is the short one, a space and further text. A change to the shared opening
    // has to be made in both.
    EXPECT_TRUE(longText.startsWith(shortText + " "));
}

TEST(ZoneRules, DetailsFailureTextSpellsOutDecodingFailures)
{
    // Real decoding failures of a zone body, as the details request meets them.
    struct Case
    {
        QByteArray json;
        QString prefix;
    };
    // The first two bodies separate a missing "id" from one that is null, which give different
    // texts. The fourth has a name one character over FieldLimits::zoneName, so it is valid JSON
    // that fails on length alone and is reported as corrupted data, like text that is not JSON.
    const Case cases[] = {
        {R"({"name":"a.com"})", "Missing field: id. "},
        {R"({"id":null,"name":"a.com"})", "Value not found for String. "},
        {R"({"id":"1","name":"a.com","paused":"false"})", "Type mismatch for Bool. "},
        {R"({"id":"1","name":")" + QByteArray(FieldLimits::zoneName + 1, 'a') + R"("})", "Data corrupted: "},
        {"not json", "Data corrupted: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        try {
            decodeJson<ZoneDetail>(c.json);
            // Reached only if the body decodes without an exception. Without it a case that
            // stopped failing would pass unnoticed, since the checks sit in the catch block.
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError &e) {
            // The error is wrapped in an exception_ptr to go through the overload that first has
            // to find out which kind of exception it holds. The direct DecodingError overload is
            // checked further down.
            const QString text = ZoneDetailViewModel::detailsFailureText(std::make_exception_ptr(e));
            EXPECT_TRUE(text.startsWith(c.prefix)) << text.toStdString();
            EXPECT_TRUE(text.endsWith(e.context())) << text.toStdString();
            EXPECT_FALSE(text.contains("couldn't be read")) << text.toStdString();
        }
    }
    // The four kinds, word for word.
    const DecodingError mismatch(DecodingError::Kind::typeMismatch, "result.ttl", "D1", {}, "Int");
    const DecodingError missingValue(DecodingError::Kind::valueNotFound, "result.id", "D2", {}, "String");
    // For a missing key the path names the object that lacks it, "result", and the key is passed
    // separately. For a null value the path goes down to the field itself, "result.id", and the
    // expected type is passed instead.
    const DecodingError missingKey(DecodingError::Kind::keyNotFound, "result", "D3", "id");
    const DecodingError corrupted(DecodingError::Kind::dataCorrupted, "", "D4");
    EXPECT_EQ(ZoneDetailViewModel::detailsFailureText(mismatch), "Type mismatch for Int. " + mismatch.context());
    EXPECT_EQ(ZoneDetailViewModel::detailsFailureText(missingValue), "Value not found for String. " + missingValue.context());
    EXPECT_EQ(ZoneDetailViewModel::detailsFailureText(missingKey), "Missing field: id. " + missingKey.context());
    EXPECT_EQ(ZoneDetailViewModel::detailsFailureText(corrupted), "Data corrupted: " + corrupted.context());

    // Other failures: their own text, an HTTP failure without its status.
    EXPECT_EQ(ZoneDetailViewModel::detailsFailureText(std::make_exception_ptr(APIError::httpError(404, "Zone not found"))),
              "Zone not found");
    // These errors have neither a decoding path nor a type to spell out, so their message is the
    // whole text, with no prefix added.
    EXPECT_EQ(ZoneDetailViewModel::detailsFailureText(std::make_exception_ptr(APIError::invalidResponse())),
              "Invalid response");
    EXPECT_EQ(ZoneDetailViewModel::detailsFailureText(
                  std::make_exception_ptr(TransportError(QNetworkReply::ConnectionRefusedError, "Connection refused"))),
              "Connection refused");
}

TEST(ZoneRules, ActiveRule)
{
    struct Case
    {
        std::optional<QString> status;
        std::optional<QString> activatedOn;
        bool active;
    };
    // Two things must hold together: the status equals "active" exactly, and an activation time is
    // present. The comparison neither folds case nor trims, so "Active" and " active" both fail.
    // The time is not parsed, which is why "" still counts.
    const Case cases[] = {
        {"active", "2024-01-15T10:30:00.123456Z", true},
        {"active", "", true},                 // present, whatever the value
        {"active", std::nullopt, false},      // no activation time
        {"Active", "2024-01-15T10:30:00Z", false},
        {"pending", "2024-01-15T10:30:00Z", false},
        {std::nullopt, "2024-01-15T10:30:00Z", false},
        {" active", "x", false},
    };
    for (const Case &c : cases) {
        ZoneDetail d;
        d.id = "z";
        d.name = "a.com";
        d.status = c.status;
        d.activatedOn = c.activatedOn;
        EXPECT_EQ(AddZoneViewModel::isActive(d), c.active)
            << c.status.value_or("<none>").toStdString() << " / " << c.activatedOn.value_or("<none>").toStdString();
    }
}

namespace {

// An absent section and a section without rows both give an empty list. A test that cares about
// the difference must check the titles as well.
QList<OverviewView::Row> rowsOf(const QList<OverviewView::Section> &sections, const QString &title)
{
    for (const auto &s : sections)
        if (s.title == title)
            return s.rows;
    return {};
}

// The sections' order is kept, so comparing the result with a list also checks the order of the
// cards.
QStringList titlesOf(const QList<OverviewView::Section> &sections)
{
    QStringList titles;
    for (const auto &s : sections)
        titles << s.title;
    return titles;
}

} // namespace

TEST(ZoneRules, OverviewRows)
{
    // A fixed zone keeps the expected "5:20 AM" the same on machines set to other time zones.
    const QTimeZone utc = QTimeZone::utc();
    ZoneDetail d;
    d.id = "z1";
    d.name = "example.com";
    d.status = "active";
    d.type = "full";
    d.paused = false;
    d.createdOn = "2014-01-01T05:20:00.12345Z";
    d.modifiedOn = "2014-01-01T05:20:00Z"; // no fractional seconds: shown as received
    d.account = ZoneAccount{"acc-1", "Main Account"};
    ZonePlan plan;
    plan.name = "Pro Plan";
    plan.price = 20;
    plan.currency = "USD";
    plan.frequency = "monthly";
    plan.isSubscribed = true;
    d.plan = plan;
    d.originalRegistrar = "Example Registrar";
    d.developmentMode = 300;

    const auto sections = OverviewView::informationSections(d, utc);
    EXPECT_EQ(titlesOf(sections), (QStringList{"Basic Information", "Account", "Plan", "Additional Information"}));
    // The comparison covers labels, values and order at once. Raw values are turned into display
    // text on the way: "active" becomes "Active" and false becomes "No".
    EXPECT_EQ(rowsOf(sections, "Basic Information"),
              (QList<OverviewView::Row>{{"Domain Name", "example.com"},
                                        {"Status", "Active"},
                                        {"Type", "Full"},
                                        {"Paused", "No"},
                                        {"Created On", "Jan 1, 2014 at 5:20 AM"},
                                        {"Modified On", "2014-01-01T05:20:00Z"}}));
    EXPECT_EQ(rowsOf(sections, "Account"),
              (QList<OverviewView::Row>{{"Name", "Main Account"}, {"Account ID", "acc-1"}}));
    // The price of 20 gets two decimals and its currency in front, giving "USD 20.00", and the
    // "monthly" frequency is capitalised.
    EXPECT_EQ(rowsOf(sections, "Plan"), (QList<OverviewView::Row>{{"Name", "Pro Plan"},
                                                                   {"Price", "USD 20.00"},
                                                                   {"Billing", "Monthly"},
                                                                   {"Subscribed", "Yes"}}));
    EXPECT_EQ(rowsOf(sections, "Additional Information"),
              (QList<OverviewView::Row>{{"Original Registrar", "Example Registrar"}, {"Development Mode", "Active (300s)"}}));

    // Price needs both the amount and the currency; 0 shows as 0.00.
    struct PriceCase
    {
        std::optional<double> price;
        std::optional<QString> currency;
        // An empty optional means that no Price row is expected at all, which is different from a
        // row with an empty value.
        std::optional<QString> shown;
    };
    const PriceCase prices[] = {
        {0.0, "USD", "USD 0.00"}, {200.5, "EUR", "EUR 200.50"}, {20.0, std::nullopt, std::nullopt}, {std::nullopt, "USD", std::nullopt}};
    for (const PriceCase &c : prices) {
        // Each case starts from a fresh copy of the full zone, so only the price and currency
        // vary. The plan is already set there, which p.plan-> depends on.
        ZoneDetail p = d;
        p.plan->price = c.price;
        p.plan->currency = c.currency;
        std::optional<QString> shown;
        // shown stays empty unless a Price row turns up. With 20.0 and no currency the plan
        // section still has its other rows, but this search finds nothing.
        for (const auto &row : rowsOf(OverviewView::informationSections(p, utc), "Plan"))
            if (row.label == "Price")
                shown = row.value;
        EXPECT_EQ(shown, c.shown);
    }

    // Development mode: positive seconds are active; 0 and below inactive; absent hides the row.
    struct DevCase
    {
        std::optional<qint64> seconds;
        std::optional<QString> shown;
    };
    // Only a positive number is printed with its seconds: 300 gives "Active (300s)". Zero and -120
    // give the same "Inactive", and without a value there is no row.
    const DevCase dev[] = {{300, "Active (300s)"}, {0, "Inactive"}, {-120, "Inactive"}, {std::nullopt, std::nullopt}};
    for (const DevCase &c : dev) {
        ZoneDetail p = d;
        p.developmentMode = c.seconds;
        std::optional<QString> shown;
        for (const auto &row : rowsOf(OverviewView::informationSections(p, utc), "Additional Information"))
            if (row.label == "Development Mode")
                shown = row.value;
        EXPECT_EQ(shown, c.shown);
    }

    // A bare zone: only the name and an empty additional card; no account or plan sections.
    ZoneDetail bare;
    bare.id = "z2";
    bare.name = "bare.com";
    const auto bareSections = OverviewView::informationSections(bare, utc);
    EXPECT_EQ(titlesOf(bareSections), (QStringList{"Basic Information", "Additional Information"}));
    EXPECT_EQ(rowsOf(bareSections, "Basic Information"), (QList<OverviewView::Row>{{"Domain Name", "bare.com"}}));
    // rowsOf would also return an empty list for a missing section, so this check means something
    // only together with the titles compared above.
    EXPECT_TRUE(rowsOf(bareSections, "Additional Information").isEmpty());
}

TEST(ZoneRules, OverviewDatesNeedFractionalSeconds)
{
    const QTimeZone utc = QTimeZone::utc();
    // A fixed offset of 7200 seconds, free of daylight saving rules, so the expected hour does not
    // depend on the date.
    const QTimeZone plusTwo(2 * 3600);
    struct Case
    {
        QString text;
        QTimeZone zone;
        QString shown;
    };
    // A text with a fraction is converted to the given zone: 10:30 UTC is 12:30 PM at two hours
    // ahead, and 23:30+01:00 is 22:30 UTC, shown as 10:30 PM. Text that cannot be read this way is
    // shown as received, whether the fraction is missing, the month is 13 or it is no date at all.
    const Case cases[] = {
        {"2024-01-15T10:30:00.123456Z", utc, "Jan 15, 2024 at 10:30 AM"},
        {"2024-01-15T10:30:00.1Z", plusTwo, "Jan 15, 2024 at 12:30 PM"},
        {"2024-01-15T23:30:00.000+01:00", utc, "Jan 15, 2024 at 10:30 PM"},
        {"2024-01-15T10:30:00Z", utc, "2024-01-15T10:30:00Z"},
        {"2024-13-15T10:30:00.5Z", utc, "2024-13-15T10:30:00.5Z"},
        {"yesterday", utc, "yesterday"},
        {"", utc, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OverviewView::formatDate(c.text, c.zone), c.shown) << c.text.toStdString();
}

TEST(ZoneRules, OverviewTiles)
{
    struct Case
    {
        qint64 requests;
        qint64 bytes;
        QString requestsText;
        QString bandwidthText;
    };
    // Requests are shortened in steps of 1000, so 999 stays whole and 1500 becomes "1.50k". Bytes
    // go in steps of 1024: 1536 * 1024 is 1.5 MB, and 256 MB on top of 5 GB adds a quarter, giving
    // 5.25 GB. The LL suffixes keep that last product in 64 bits, as it does not fit in 32.
    const Case cases[] = {
        {999, 0, "999", "Zero KB"},
        {1500, 2048, "1.50k", "2 KB"},
        {2'500'000, 1536 * 1024, "2.50M", "1.5 MB"},
        {0, 5LL * 1024 * 1024 * 1024 + 256LL * 1024 * 1024, "0", "5.25 GB"},
    };
    for (const Case &c : cases) {
        const auto tiles = OverviewView::analyticsTiles({c.requests, c.bytes});
        // An assertion rather than an expectation, because the lines below index into the list and
        // must not run on a shorter one.
        ASSERT_EQ(tiles.size(), 4);
        EXPECT_EQ(tiles[0].title, "Requests");
        EXPECT_EQ(tiles[0].value, c.requestsText);
        EXPECT_EQ(tiles[1].title, "Bandwidth");
        EXPECT_EQ(tiles[1].value, c.bandwidthText);
        EXPECT_EQ(tiles[2].title, "Page Views");
        EXPECT_EQ(tiles[2].value, "0");
        EXPECT_EQ(tiles[3].title, "Unique Visitors");
        EXPECT_EQ(tiles[3].value, "0");
    }
}

TEST(ZoneRules, HeaderColoursAndTabs)
{
    // Same rule as the Sites list: sum of the scalars mod 9.
    EXPECT_EQ(ManageDomainView::domainAccentIndex("a.b"), 7);
    // The characters are 120 + 46 + 97 + 46 + 98 = 407, and 407 mod 9 is 2. Without the leading
    // "x." the sum is 241, which gives 7, so a subdomain can have another colour than its parent.
    EXPECT_EQ(ManageDomainView::domainAccentIndex("x.a.b"), 2);
    EXPECT_EQ(ManageDomainView::domainAccentIndex(""), 0);
    EXPECT_EQ(ManageDomainView::domainAccentIndex(QString::fromUtf8("ü")), 252 % 9);
    // 0x1F600 is 128512, which gives 1. Adding its two UTF-16 halves, 0xD83D and 0xDE00, would
    // give 112189 and so 4, which is how this case catches a sum over QChar values.
    EXPECT_EQ(ManageDomainView::domainAccentIndex(QString::fromUtf8("😀")), 0x1F600 % 9); // one scalar, not two halves

    EXPECT_EQ(ManageDomainView::statusColor("active"), DesignSystem::color(DesignSystem::Color::green));
    // The status is compared with its case, so "Active" falls to orange, the same as "pending".
    EXPECT_EQ(ManageDomainView::statusColor("Active"), DesignSystem::color(DesignSystem::Color::orange));
    EXPECT_EQ(ManageDomainView::statusColor("pending"), DesignSystem::color(DesignSystem::Color::orange));

    // The order matters as well as the names: the screen tests choose tabs by index, with 3 for
    // Security and 4 for Danger.
    QStringList titles;
    for (ZoneDetailTab tab : allZoneDetailTabs())
        titles << rawValue(tab);
    EXPECT_EQ(titles, (QStringList{"Overview", "DNS", "SSL/TLS", "Security", "Danger"}));
    EXPECT_EQ(zoneDetailTabFromRaw("SSL/TLS"), ZoneDetailTab::ssl);
    // The raw text must match in case too. An unknown one gives no tab instead of falling back to
    // a default.
    EXPECT_EQ(zoneDetailTabFromRaw("ssl/tls"), std::nullopt);

    // Compared in full, because this is the text the user agrees to before a deletion. The zone's
    // name stands in it between quotation marks.
    EXPECT_EQ(DangerView::confirmationMessage("a.com"),
              "Are you sure you want to delete the zone \"a.com\"? This action cannot be undone and will permanently "
              "remove the zone and all its DNS records from Cloudflare.");
}

// The zone overview and the dashboard read the same bytes the same way.
TEST(OverviewBandwidth, MatchesTheDashboardFormatter)
{
    // The sizes cover zero, less than 1 KB, both sides of 1 MB, a fractional value and gigabytes.
    // The factor 3 is applied to a qint64, since 3 GB does not fit in a 32-bit int.
    for (qint64 bytes : {qint64(0), qint64(512), qint64(1048500), qint64(1048576), qint64(1572864), qint64(1073741824) * 3})
        EXPECT_EQ(OverviewView::formatBandwidth(bytes), DisplayFormat::byteCount(bytes)) << bytes;
    // 1048500 is 76 bytes short of 1 MB, or about 1023.9 KB. Rounded to whole kilobytes that would
    // read 1024 KB, so the formatter has to move on to the next unit.
    EXPECT_EQ(OverviewView::formatBandwidth(1048500), "1.0 MB");
}
