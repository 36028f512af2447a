/*
 * Checks the rules behind the main screen as tables of inputs and expected results, mostly through
 * static functions that need neither a server nor a shown window. The rules cover how zones are
 * named and coloured, how a bulk deletion is confirmed and reported, how dashboard figures are
 * derived, and how names, sizes and times are worded. Two tests go further and drive an object
 * through a sequence of calls, the zone selection model and the multi-select view, where each
 * expectation depends on the calls before it. One test changes the application's palette, which is
 * shared by the whole process, and puts it back at its end.
 */
#include "config/DesignSystem.h"
#include "models/AnalyticsTimeRange.h"
#include "viewmodels/DashboardViewModel.h"
#include "viewmodels/DisplayFormat.h"
#include "viewmodels/ZoneSelectionModel.h"
#include "views/dashboard/DashboardView.h"
#include "views/shell/DomainsListView.h"
#include "views/shell/SidebarAccountFooter.h"
#include "views/shell/SidebarItem.h"
#include "views/sites/ZoneAppearance.h"
#include "views/sites/ZoneMultiSelectView.h"

#include <QDir>
#include <QGuiApplication>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// A prefix is split off only when at least three labels are present, and it keeps its dot, so
// prefix and main can be drawn side by side. "a.b" and "localhost" stay whole. Empty labels are
// dropped, which is why "a..b.c" gives "a." and "b.c" with a single dot between them.
TEST(ZoneAppearanceTest, SplitDomainKeepsTheFirstLabelApart)
{
    struct Case
    {
        QString name;
        std::optional<QString> prefix;
        QString main;
    };
    const QList<Case> cases = {
        {"x.a.b", QString("x."), "a.b"},    {"a.b", std::nullopt, "a.b"},       {"localhost", std::nullopt, "localhost"},
        {"w.x.y.z", QString("w."), "x.y.z"}, {"a..b.c", QString("a."), "b.c"}, {"", std::nullopt, ""},
    };
    for (const Case &c : cases) {
        const DomainParts parts = ZoneAppearance::splitDomain(c.name);
        EXPECT_EQ(parts.prefix, c.prefix) << c.name.toStdString();
        EXPECT_EQ(parts.main, c.main) << c.name.toStdString();
    }
}

// The index is the sum of the name's Unicode scalars modulo 9. For "a.b" that is 97 + 46 + 98 =
// 241, and 241 % 9 = 7.
TEST(ZoneAppearanceTest, ColourFollowsTheSumOfScalarsAndStatusIsExact)
{
    struct Case
    {
        QString name;
        int index; // blue, indigo, purple, pink, orange, teal, cyan, green, mint
    };
    // The last two names tell scalars from other units. "ü.de" sums to 252 + 46 + 100 + 101 = 499,
    // which gives 4, while its UTF-8 bytes would give 0. The emoji is one scalar with remainder 1,
    // while its two UTF-16 surrogates would give 4.
    for (const Case &c : QList<Case>{{"a.b", 7}, {"x.a.b", 2}, {"", 0}, {QString::fromUtf8("ü.de"), 4}, {"😀", (0x1F600 % 9)}})
        EXPECT_EQ(ZoneAppearance::domainColorIndex(c.name), c.index) << c.name.toStdString();
    EXPECT_EQ(ZoneAppearance::domainColor("same.name"), ZoneAppearance::domainColor("same.name"));

    const QColor green = DesignSystem::color(DesignSystem::Color::green);
    const QColor orange = DesignSystem::color(DesignSystem::Color::orange);
    const QColor red = DesignSystem::color(DesignSystem::Color::red);
    struct Status
    {
        QString status;
        QColor color;
        QString title;
    };
    // The colour compares the status exactly, so "Active" and " active" are red like any unknown
    // status. The title only raises the first letter of the word and keeps the leading space, so
    // both can read almost like the green "Active".
    for (const Status &s : QList<Status>{{"active", green, "Active"}, {"paused", orange, "Paused"}, {"pending", red, "Pending"},
                                         {"moved", red, "Moved"}, {"", red, ""}, {"Active", red, "Active"}, {" active", red, " Active"}}) {
        EXPECT_EQ(ZoneAppearance::statusColor(s.status), s.color) << s.status.toStdString();
        EXPECT_EQ(ZoneAppearance::statusTitle(s.status), s.title) << s.status.toStdString();
    }
    EXPECT_EQ(ZoneAppearance::initial("example.com"), "E");
    EXPECT_EQ(ZoneAppearance::initial(""), "");
}

// The white letter on a zone's badge reads on each of the nine badge colours in both appearances, and the
// badge keeps its colour's hue (only deeper where it must be).
TEST(ZoneAppearanceTest, TheBadgeLetterKeepsItsContrastInBothAppearances)
{
    // The palette belongs to the application, not to this test, so it is saved here and restored
    // after the loop. The checks in between use EXPECT, which lets a failing run still reach that
    // restoring line.
    const QPalette before = QGuiApplication::palette();
    for (const bool dark : {false, true}) {
        QGuiApplication::setPalette(DesignSystem::palette(dark));
        // Nine letters in a row cover each colour once: 'a' gives 7, 'b' gives 8, 'c' wraps to 0,
        // and so on up to 'i' with 6.
        for (int i = 0; i < 9; ++i) {
            const QString name(QChar(QLatin1Char('a').unicode() + i)); // 'a' is index 7; each next letter the next
            const QColor domain = ZoneAppearance::domainColor(name);
            const QColor badge = ZoneAppearance::letterBadgeColor(name);
            EXPECT_GE(DesignSystem::contrast(Qt::white, badge), DesignSystem::badgeContrast)
                << (dark ? "dark " : "light ") << domain.name().toStdString() << " gives " << badge.name().toStdString();
            // Hue runs from 0 to 1 here, so the tolerance of 0.02 is about 7 degrees of the colour
            // circle.
            EXPECT_NEAR(badge.hslHueF(), domain.hslHueF(), 0.02) << domain.name().toStdString();
            if (DesignSystem::contrast(Qt::white, domain) >= DesignSystem::badgeContrast) {
                EXPECT_EQ(badge, domain) << "a colour that reads already stays as it is";
            }
        }
    }
    QGuiApplication::setPalette(before);
}

// The text to type carries the number of zones, so a confirmation for one selection does not fit
// another of a different size. Only 1 takes the singular, and 0 is worded as a plural.
TEST(ZoneSelectionRulesTest, ConfirmationTextAndMessages)
{
    EXPECT_EQ(ZoneSelectionModel::requiredConfirmationText(1), "deleteall1zone");
    EXPECT_EQ(ZoneSelectionModel::requiredConfirmationText(3), "deleteall3zones");
    EXPECT_EQ(ZoneSelectionModel::requiredConfirmationText(0), "deleteall0zones");

    struct Typed
    {
        QString typed;
        bool valid;
    };
    // Case is ignored, and spaces and tabs around the text are dropped. A line break at the end is
    // not, and a space inside the text makes it invalid.
    const QList<Typed> typed = {
        {"deleteall3zones", true},    {"DELETEALL3ZONES", true},  {"  deleteall3zones\t", true},
        {"deleteall3zones\n", false}, {"deleteall 3zones", false}, {"deleteall3zone", false},
        {"", false},
    };
    for (const Typed &t : typed)
        EXPECT_EQ(ZoneSelectionModel::isConfirmationValid(t.typed, "deleteall3zones"), t.valid) << t.typed.toStdString();

    struct Message
    {
        int deleted, failed, notSent;
        QString text;
        QStringList errors = {};
        int notMade = 0, unknown = 0; // of the failed
    };
    // The notMade and unknown counts are taken out of failed, and only the rest is reported as
    // "failed". With 3 failed of which 1 is unknown, 2 failed remain; with 2 failed, 1 not made
    // and 1 unknown, nothing remains and that part is left out. When something was not sent, the
    // total is the sum of all three counts, as in 1 + 2 + 7 = 10, and the noun follows that total:
    // "0 of 1 zone".
    for (const Message &m : QList<Message>{{1, 0, 0, "Deleted 1 zone successfully"},
                                           {3, 0, 0, "Deleted 3 zones successfully"},
                                           {2, 1, 0, "Deleted 2 zones. 1 failed."},
                                           {0, 2, 0, "Deleted 0 zones. 2 failed."},
                                           {1, 4, 0, "Deleted 1 zone. 4 failed."},
                                           // Not deleted, and may or may not have been, are counted apart.
                                           {2, 2, 0, "Deleted 2 zones. 1 not deleted, 1 may or may not have been deleted.", {}, 1, 1},
                                           {1, 3, 0, "Deleted 1 zone. 1 may or may not have been deleted, 2 failed.", {}, 0, 1},
                                           // Stopped: the total counts what was never sent.
                                           {40, 0, 260, "Stopped after deleting 40 of 300 zones."},
                                           {1, 2, 7, "Stopped after deleting 1 of 10 zones. 2 failed."},
                                           {0, 0, 1, "Stopped after deleting 0 of 1 zone."},
                                           // Each failed zone follows with its cause, a line each.
                                           {1, 2, 0,
                                            "Deleted 1 zone. 2 failed.\n\na.example: HTTP 403: forbidden\nb.example: "
                                            "The server did not answer in time. The change was not made.",
                                            {"a.example: HTTP 403: forbidden",
                                             "b.example: The server did not answer in time. The change was not made."}},
                                           {1, 1, 3, "Stopped after deleting 1 of 5 zones. 1 failed.\n\na.example: HTTP 403: forbidden",
                                            {"a.example: HTTP 403: forbidden"}}})
        EXPECT_EQ(ZoneSelectionModel::resultMessage({m.deleted, m.failed, m.notSent, m.errors, m.notMade, m.unknown}),
                  m.text);
}

TEST(ZoneSelectionRulesTest, SelectAllTogglesOnlyThePage)
{
    ZoneSelectionModel selection;
    const QList<Zone> page1 = {{"1", "a.com", "active"}, {"2", "b.com", "active"}};
    // An id that is not on the page shows that selecting and deselecting all touches only the ids
    // of the page it is given.
    selection.toggleZoneSelection("other-page");
    selection.toggleSelectAll(page1);
    EXPECT_EQ(selection.selectedZones(), (QSet<QString>{"1", "2", "other-page"}));
    EXPECT_TRUE(ZoneSelectionModel::isPageFullySelected(page1, selection.selectedZones()));
    selection.toggleSelectAll(page1);
    EXPECT_EQ(selection.selectedZones(), QSet<QString>{"other-page"});
    selection.toggleZoneSelection("1");
    EXPECT_FALSE(ZoneSelectionModel::isPageFullySelected(page1, selection.selectedZones()));
    selection.toggleSelectAll(page1); // partly selected: adds the rest
    // The page's two zones and "other-page" make 3. A partly selected page is completed, so it
    // takes a second toggle to clear it.
    EXPECT_EQ(selection.count(), 3);
    // An empty page counts as not fully selected, although no zone on it is unselected.
    EXPECT_FALSE(ZoneSelectionModel::isPageFullySelected({}, selection.selectedZones()));
}

// Pages hold 50 zones and at most two are asked for, so 51 zones need pages 1 and 2, and 500 zones
// still stop there with 100 fetched. A total of 0 still asks for page 1.
TEST(DashboardRulesTest, ZonePagesNeverAskForMoreThanFifty)
{
    struct Case
    {
        int total;
        QList<int> pages;
    };
    for (const Case &c : QList<Case>{{0, {1}}, {1, {1}}, {30, {1}}, {50, {1}}, {51, {1, 2}}, {70, {1, 2}}, {100, {1, 2}}, {500, {1, 2}}})
        EXPECT_EQ(DashboardViewModel::zonePagesToFetch(c.total), c.pages) << c.total;
}

// The active share of the fetched zones is projected onto the total: 37 active of 100 fetched,
// with 250 in all, is 92.5 and is cut to 92. When everything was fetched the count comes out
// unchanged, as in 3 of 5. With nothing fetched the result is 0.
TEST(DashboardRulesTest, ActiveSitesScaleWithoutDividingByZero)
{
    struct Case
    {
        int active, fetched, total, expected;
    };
    for (const Case &c : QList<Case>{{37, 100, 250, 92}, {40, 100, 500, 200}, {3, 5, 5, 3}, {0, 0, 10, 0}, {0, 0, 0, 0}, {1, 3, 10, 3}})
        EXPECT_EQ(DashboardViewModel::scaledActiveSites(c.active, c.fetched, c.total), c.expected)
            << c.active << "/" << c.fetched << " of " << c.total;
}

// The record's name is compared with the zone's without regard to case or a trailing dot, so
// "EXAMPLE.COM." is the zone itself and does not count. Neither do "@", an empty name or a lone
// dot. The type ignores case as well.
TEST(DashboardRulesTest, SubdomainRecordsAreCNAMEsBelowTheZone)
{
    struct Case
    {
        QString type, name;
        bool counts;
    };
    const QList<Case> cases = {
        {"CNAME", "www.example.com", true},  {"CNAME", "www.example.com.", true}, {"cname", "blog.example.com", true},
        {"CNAME", "example.com", false},     {"CNAME", "EXAMPLE.COM.", false},    {"CNAME", "@", false},
        {"CNAME", ".", false},               {"A", "www.example.com", false},     {"CNAME", "", false},
    };
    for (const Case &c : cases) {
        DNSRecord record;
        record.type = c.type;
        record.name = c.name;
        EXPECT_EQ(DashboardViewModel::isSubdomainRecord(record, "Example.com"), c.counts)
            << c.type.toStdString() << " " << c.name.toStdString();
    }
}

// Messages that speak of authorization or authentication are replaced by one permission text,
// while others, such as an exceeded quota, reach the user unchanged.
TEST(DashboardRulesTest, AnalyticsErrorTextAndGreeting)
{
    EXPECT_EQ(DashboardViewModel::analyticsErrorText("Not Authorized to access"), DashboardViewModel::permissionText);
    EXPECT_EQ(DashboardViewModel::analyticsErrorText("Authentication error"), DashboardViewModel::permissionText);
    EXPECT_EQ(DashboardViewModel::analyticsErrorText("quota exceeded"), "quota exceeded");

    struct Hour
    {
        int hour;
        QString text;
    };
    // The hours are chosen on both sides of each change: afternoon starts at 12 and evening at 17.
    for (const Hour &h : QList<Hour>{{0, "Good morning"}, {11, "Good morning"}, {12, "Good afternoon"}, {16, "Good afternoon"},
                                     {17, "Good evening"}, {23, "Good evening"}})
        EXPECT_EQ(DashboardView::greeting(h.hour), h.text);

    // The users lose one field after another to walk down the fallbacks: first and last name,
    // first name alone, user name, then e-mail address. A last name without a first name is not
    // used. With no user the account's name is taken, and with no account either the greeting
    // falls back to "there".
    User both{"1", "sam@example.com", QString("sam"), QString("Sam"), QString("Rivera")};
    User first{"1", "sam@example.com", QString("sam"), QString("Sam"), std::nullopt};
    User noFirst{"1", "sam@example.com", QString("sam"), std::nullopt, QString("Rivera")};
    User onlyMail{"1", "sam@example.com", std::nullopt, std::nullopt, QString("Rivera")};
    const Account account{"a1", "Acme Corp", "enterprise", std::nullopt};
    EXPECT_EQ(DashboardView::displayName(both, std::nullopt), "Sam Rivera");
    EXPECT_EQ(DashboardView::displayName(first, std::nullopt), "Sam");
    EXPECT_EQ(DashboardView::displayName(noFirst, std::nullopt), "sam");
    EXPECT_EQ(DashboardView::displayName(onlyMail, std::nullopt), "sam@example.com");
    EXPECT_EQ(DashboardView::displayName(std::nullopt, account), "Acme Corp");
    EXPECT_EQ(DashboardView::displayName(std::nullopt, std::nullopt), "there");
}

TEST(SidebarFooterTest, DisplayNamePlanAndInitials)
{
    User both{"1", "sam@example.com", QString("sam"), QString("Sam"), QString("Rivera")};
    User first{"1", "sam@example.com", QString("sam"), QString("Sam"), std::nullopt};
    User noFirst{"1", "sam@example.com", QString("sam"), std::nullopt, QString("Rivera")};
    User mail{"1", "sam@example.com", std::nullopt, std::nullopt, std::nullopt};
    const Account a{"a1", "Acme Corp", "enterprise plan", std::nullopt};
    const Account b{"b1", "Beta", "STANDARD", std::nullopt};
    struct Case
    {
        std::optional<User> user;
        std::optional<Account> selected;
        QList<Account> accounts;
        QString name, plan, initials;
    };
    // A user's name wins over an account's. Without a user, the selected account is taken, then
    // the first in the list, then "Account". The plan ignores the user and follows the same order
    // of accounts, so the first row gets its plan from the first account although none is
    // selected. Plans are shown with capitalised words, and "Standard" is the fallback.
    const QList<Case> cases = {
        {both, std::nullopt, {a, b}, "Sam Rivera", "Enterprise Plan", "SR"},
        {first, b, {a, b}, "Sam", "Standard", "S"},
        {noFirst, std::nullopt, {}, "sam", "Standard", "S"},
        {mail, std::nullopt, {}, "sam@example.com", "Standard", "S"},
        {std::nullopt, b, {a, b}, "Beta", "Standard", "B"},
        {std::nullopt, std::nullopt, {a}, "Acme Corp", "Enterprise Plan", "AC"},
        {std::nullopt, std::nullopt, {}, "Account", "Standard", "A"},
    };
    for (const Case &c : cases) {
        const QString name = SidebarAccountFooter::sidebarDisplayName(c.user, c.selected, c.accounts);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(SidebarAccountFooter::sidebarPlan(c.selected, c.accounts), c.plan);
        // Initials are built from the name just computed, using the first letters of its first two
        // words at most. An e-mail address is a single word and gives one letter.
        EXPECT_EQ(SidebarAccountFooter::sidebarInitials(name), c.initials);
    }
    EXPECT_EQ(SidebarAccountFooter::sidebarInitials("one two three"), "OT");
    EXPECT_EQ(SidebarAccountFooter::sidebarInitials(""), "");
}

TEST(SidebarItemTest, RawValuesAreExactCaseNames)
{
    EXPECT_EQ(allSidebarItems().size(), 10);
    // Each item must survive the trip to its raw value and back, or a value written by one
    // function could not be read by the other. The lookup is case-sensitive and gives no item for
    // an unknown value.
    for (SidebarItem item : allSidebarItems())
        EXPECT_EQ(sidebarItemFromRaw(rawValue(item)), item);
    EXPECT_EQ(sidebarItemFromRaw("subDomains"), SidebarItem::subDomains);
    EXPECT_FALSE(sidebarItemFromRaw("subdomains"));
    EXPECT_FALSE(sidebarItemFromRaw("Dashboard"));
    EXPECT_EQ(sidebarTitle(SidebarItem::sites), "Sites/Zones");
    EXPECT_EQ(sidebarIcon(SidebarItem::tunnels), "network.badge.shield.half.filled");
}

TEST(AnalyticsTimeRangeTest, LabelsAndWindows)
{
    EXPECT_EQ(shortLabel(AnalyticsTimeRange::last24h), "24 Hours");
    EXPECT_EQ(shortLabel(AnalyticsTimeRange::last30d), "30 Days");
    // The raw value differs from the short label and is matched with its exact case.
    EXPECT_EQ(analyticsTimeRangeFromRaw("Last 7 days"), AnalyticsTimeRange::last7d);
    EXPECT_FALSE(analyticsTimeRangeFromRaw("last 7 days"));
    const QDateTime now = QDateTime::currentDateTime();
    const auto [since24, until24] = sinceUntil(AnalyticsTimeRange::last24h, now);
    EXPECT_EQ(until24, now);
    // The 24-hour window is an exact number of seconds. The longer windows go back by calendar
    // days and are therefore compared by local date and time: a daylight saving change within
    // seven days would make them an hour longer or shorter than 7 * 86400 seconds.
    EXPECT_EQ(since24.secsTo(until24), 24 * 3600);
    const auto [since7, until7] = sinceUntil(AnalyticsTimeRange::last7d, now);
    EXPECT_EQ(since7.toLocalTime().date(), now.date().addDays(-7));
    EXPECT_EQ(since7.toLocalTime().time(), now.time());
    const auto [since30, until30] = sinceUntil(AnalyticsTimeRange::last30d, now);
    EXPECT_EQ(since30.toLocalTime().date(), now.date().addDays(-30));
}

TEST(DisplayFormatTest, ByteCountsRelativeTimesAndDates)
{
    struct Bytes
    {
        qint64 bytes;
        QString text;
    };
    const qint64 KB = 1024, MB = KB * 1024, GB = MB * 1024;
    // Units step by 1024. Kilobytes are rounded to whole numbers, so 500 bytes read as 1 KB and
    // 1536 as 2 KB, while megabytes and gigabytes keep decimals. Gigabytes are the largest unit:
    // 2048 of them stay "2,048 GB".
    for (const Bytes &b : QList<Bytes>{{0, "Zero KB"}, {500, "1 KB"}, {1024, "1 KB"}, {1536, "2 KB"}, {10 * KB, "10 KB"},
                                       {MB, "1 MB"}, {MB + MB / 2, "1.5 MB"}, {GB, "1 GB"}, {GB + GB / 4, "1.25 GB"},
                                       {5 * GB + GB / 2, "5.5 GB"}, {2048 * GB, "2,048 GB"}})
        EXPECT_EQ(DisplayFormat::byteCount(b.bytes), b.text) << b.bytes;

    // A fixed moment is passed in as the present, so the wording does not depend on when the test
    // runs.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    struct Relative
    {
        qint64 secondsAgo;
        QString text;
    };
    // The largest unit that fits is used and its remainder dropped, so 150 seconds are 2 minutes
    // and 65 days are 2 months. A negative value puts the time after the present and turns the
    // wording to "in".
    for (const Relative &r : QList<Relative>{{0, "just now"}, {30, "30 seconds ago"}, {60, "1 minute ago"}, {150, "2 minutes ago"},
                                             {3 * 3600, "3 hours ago"}, {86400, "1 day ago"}, {8 * 86400, "1 week ago"},
                                             {65 * 86400, "2 months ago"}, {400 * 86400, "1 year ago"}, {-300, "in 5 minutes"}})
        EXPECT_EQ(DisplayFormat::relativeTime(now.addSecs(-r.secondsAgo), now), r.text) << r.secondsAgo;

    // The time is built as local time so that the expected text holds in whatever time zone the
    // test runs. Seconds are left out of the result.
    const QDateTime local(QDate(2026, 12, 12), QTime(19, 9, 53), Qt::LocalTime);
    EXPECT_EQ(DisplayFormat::mediumDate(local), "Dec 12, 2026");
    EXPECT_EQ(DisplayFormat::mediumDateTime(local), "Dec 12, 2026 at 7:09 PM");
    EXPECT_EQ(DisplayFormat::groupedInteger(1234567), "1,234,567");
}

TEST(DisplayFormatTest, CountsReadInTheSingularAndThePluralAndPathsFromHome)
{
    // Only exactly 1 takes the singular, so -1 reads as a plural.
    for (const auto &[n, text] : QList<std::pair<qint64, QString>>{{0, "0 zones"}, {1, "1 zone"}, {2, "2 zones"}, {-1, "-1 zones"}})
        EXPECT_EQ(DisplayFormat::count(n, QStringLiteral("zone"), QStringLiteral("zones")), text) << n;

    const QString home = QDir::homePath();
    struct Path
    {
        QString path, shown;
    };
    // The path is normalised before it is compared with the home folder, so "//x/../b.json" below
    // home becomes "~/b.json". The match must end at a folder boundary, and paths outside home are
    // shown in full.
    for (const Path &p : QList<Path>{{home + "/Downloads/a.csv", "~/Downloads/a.csv"},
                                     {home + "//x/../b.json", "~/b.json"},
                                     {home + "-other/c.json", home + "-other/c.json"}, // a sibling, not inside
                                     {"/tmp/d.json", "/tmp/d.json"}})
        EXPECT_EQ(DisplayFormat::filePath(p.path), p.shown) << p.path.toStdString();
}

TEST(ZoneMultiSelectTest, SearchSelectionAndSummary)
{
    const QList<Zone> zones = {{"1", "alpha.zz", "active"}, {"2", "beta.zz", "active"}};
    // Declared before the view because the connected lambda writes to it by reference, so it
    // outlives the view that emits the signal.
    QStringList reported;
    ZoneMultiSelectView view(zones, {});
    QObject::connect(&view, &ZoneMultiSelectView::selectionChanged, [&](const QStringList &names) { reported = names; });
    EXPECT_FALSE(view.isSummaryShown());
    view.setSearchText("ALPHA");
    EXPECT_EQ(view.listedNames(), QStringList{"alpha.zz"});
    view.setSearchText("nothing");
    EXPECT_TRUE(view.listedNames().isEmpty());
    // A search without matches leaves the list empty but does not bring up the empty text, which
    // the last check of this test sees only for a view given no zones.
    EXPECT_FALSE(view.isEmptyTextShown());
    view.setSearchText("");
    view.toggle("beta.zz");
    view.toggle("alpha.zz");
    // Names are reported in the order they were chosen, not in the order of the list, and the
    // summary follows the same order.
    EXPECT_EQ(reported, (QStringList{"beta.zz", "alpha.zz"}));
    EXPECT_TRUE(view.isSummaryShown());
    EXPECT_EQ(view.summaryText(), "Selected: 2 zones");
    EXPECT_EQ(view.summaryNames(), "beta.zz, alpha.zz");
    view.toggle("beta.zz");
    EXPECT_EQ(view.summaryText(), "Selected: 1 zone");
    view.toggle("alpha.zz");
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_FALSE(view.isSummaryShown());

    // A selected name hidden by the search or not among the zones stays selected.
    ZoneMultiSelectView other(zones, {"gone.zz"});
    other.setSearchText("beta");
    other.toggle("beta.zz");
    EXPECT_EQ(other.selectedZoneNames(), (QStringList{"gone.zz", "beta.zz"}));
    // Toggling off removes every copy of the name, so a duplicate in the starting selection cannot
    // leave it half selected.
    EXPECT_EQ(ZoneMultiSelectView::toggled({"a", "b", "a"}, "a"), QStringList{"b"});

    ZoneMultiSelectView empty({}, {});
    EXPECT_TRUE(empty.isEmptyTextShown());
}

} // namespace
