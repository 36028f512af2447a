// The Sub Domain rules as tables: which records are subdomains, the sort, the add bodies and messages,
// the label check, the search, the paging texts and the page-reset rules.
#include "viewmodels/SubDomainsViewModel.h"
#include "viewmodels/SubdomainPaging.h"
#include "views/subdomains/AddSubdomainView.h"

#include <gtest/gtest.h>

namespace {

// The defaults let a caller name only what its check depends on. Calls that leave out the id all
// get r1, so such records cannot be told apart by id.
DNSRecord record(const QString &type, const QString &name, const QString &content = QStringLiteral("example.com"),
                 const QString &id = QStringLiteral("r1"))
{
    DNSRecord r;
    r.id = id;
    r.type = type;
    r.name = name;
    r.content = content;
    return r;
}

// Builds the entry through SubdomainEntry::make, with a zone id derived from the zone name and a
// record that is always a CNAME. An empty id falls back to the record name, so entries with
// different names also differ in id. Pass an id when two entries share a name, as the stable-sort
// check does.
SubdomainEntry entry(const QString &zoneName, const QString &name, const QString &id = {},
                     const QString &content = QStringLiteral("target.example"))
{
    Zone zone;
    zone.id = QStringLiteral("z-") + zoneName;
    zone.name = zoneName;
    return SubdomainEntry::make(zone, record(QStringLiteral("CNAME"), name, content, id.isEmpty() ? name : id));
}

QList<SubdomainEntry> entries(int count)
{
    QList<SubdomainEntry> out;
    // The number is padded to three digits, host000, host001 and so on, so name order and number
    // order agree up to 1000 entries. Each name is also the record id, which makes entries(29) an
    // exact prefix of entries(30).
    for (int i = 0; i < count; ++i)
        out << entry(QStringLiteral("example.com"), QStringLiteral("host%1.example.com").arg(i, 3, 10, QLatin1Char('0')));
    return out;
}

} // namespace

TEST(SubdomainRules, CnameFilter)
{
    struct Case
    {
        const char *type;
        const char *name;
        bool kept;
    };
    const Case cases[] = {
        {"CNAME", "www.example.com", true},
        {"cname", "www.example.com", true},   // type in lower case counts
        {"CNAME", "example.com", false},      // the apex
        {"CNAME", "example.com.", false},     // apex with a trailing dot
        {"CNAME", "EXAMPLE.COM", false},      // apex in capitals
        {"CNAME", ".Example.Com..", false},   // dots trimmed both ends
        {"CNAME", "@", false},
        {"CNAME", "", false},
        {"CNAME", "...", false},
        {"CNAME", "WWW.example.com.", true},  // untrimmed name stays a subdomain
        {"A", "www.example.com", false},
        {"TXT", "www.example.com", false},
        {"AAAA", "api.example.com", false},
    };
    // The zone is passed as "Example.com" on purpose: the row "example.com" is dropped only if
    // case is ignored on the zone side too. For ".Example.Com.." the dots go first, leaving
    // "Example.Com", which equals the zone. "..." shrinks to nothing and is handled like the empty
    // name.
    for (const Case &c : cases)
        EXPECT_EQ(SubDomainsViewModel::isSubdomain(record(c.type, c.name), QStringLiteral("Example.com")), c.kept)
            << c.type << " " << c.name;
}

TEST(SubdomainRules, EntryIdsAndEquality)
{
    Zone zone{QStringLiteral("zone1"), QStringLiteral("Example.COM"), QStringLiteral("active")};
    // One CNAME and one A record go in, so the size of 1 checked next shows that entriesOf applies
    // the type filter itself.
    const auto made = SubDomainsViewModel::entriesOf(zone, {record("CNAME", "a.example.com", "x", "rec1"), record("A", "b.example.com")});
    // ASSERT rather than EXPECT, because the lines below read made[0], which must not happen on an
    // empty list.
    ASSERT_EQ(made.size(), 1);
    // The entry id is the zone id, a hyphen and the record id, so equal record ids in two zones
    // still give different entries.
    EXPECT_EQ(made[0].id, "zone1-rec1");
    EXPECT_EQ(made[0].zoneName, "Example.COM"); // case kept
    SubdomainEntry other = made[0];
    // Only the content differs while the id stays the same, so equality must not look at the
    // content. The page-reset rules rest on this: an edited target does not count as a new list.
    other.record.content = QStringLiteral("changed");
    EXPECT_EQ(made[0], other);
}

TEST(SubdomainRules, SortByScalarValues)
{
    // In UTF-16 this character is the surrogate pair D83D DE00. Compared by code unit, D83D is
    // below E000 and would sort first; compared by scalar value, 1F600 is above E000 and sorts
    // last.
    const QString beyond = QString::fromUcs4(U"\U0001F600.example.com");
    const QString privateUse = QString::fromUcs4(U"\uE000.example.com");
    struct Case
    {
        QList<std::pair<QString, QString>> in; // (zone, name)
        QList<std::pair<QString, QString>> out;
    };
    // In the first table the zone decides alone: B (0x42) comes before a (0x61) and b (0x62), so
    // "z.B.com" leads although its name would sort last. In the second the zones are equal and the
    // names decide by the same order.
    const Case cases[] = {
        // Capitals first, zones before names.
        {{{"b.com", "a.b.com"}, {"B.com", "z.B.com"}, {"a.com", "x.a.com"}},
         {{"B.com", "z.B.com"}, {"a.com", "x.a.com"}, {"b.com", "a.b.com"}}},
        {{{"a.com", "www.a.com"}, {"a.com", "WWW.a.com"}, {"a.com", "api.a.com"}},
         {{"a.com", "WWW.a.com"}, {"a.com", "api.a.com"}, {"a.com", "www.a.com"}}},
        // A character beyond U+FFFF sorts after U+E000 (UTF-16 order would put it first).
        {{{"a.com", beyond}, {"a.com", privateUse}}, {{"a.com", privateUse}, {"a.com", beyond}}},
    };
    for (const Case &c : cases) {
        QList<SubdomainEntry> list;
        for (const auto &[zone, name] : c.in)
            list << entry(zone, name);
        SubDomainsViewModel::sortEntries(list);
        QList<std::pair<QString, QString>> got;
        for (const auto &e : list)
            got << std::pair{e.zoneName, e.record.name};
        EXPECT_EQ(got, c.out);
    }
    // Stable: equal keys keep their order.
    QList<SubdomainEntry> same{entry("a.com", "x.a.com", "first"), entry("a.com", "x.a.com", "second")};
    SubDomainsViewModel::sortEntries(same);
    EXPECT_EQ(same[0].record.id, "first");
}

TEST(SubdomainRules, AddBodies)
{
    struct Case
    {
        const char *typed;
        const char *zone;
        const char *name;
    };
    const Case cases[] = {
        {"www", "example.com", "www.example.com"},
        {"  Blog \n", "example.com", "blog.example.com"},
        {"api.other.net", "example.com", "api.other.net"}, // dotted label sent unchanged
        {"Shop.Example.COM", "example.com", "shop.example.com"},
    };
    for (const Case &c : cases) {
        // The typed text passes through both steps: normalizedLabel trims and lowers it, then
        // addBody appends the zone if the label has no dot. "  Blog \n" becomes "blog" and then
        // "blog.example.com", while "api.other.net" already has dots and gets no zone, even though
        // it lies outside example.com.
        const QJsonObject body = SubDomainsViewModel::addBody(SubDomainsViewModel::normalizedLabel(c.typed), c.zone);
        // The exact key count makes the test fail when a field is added to the body, not just when
        // one goes missing.
        EXPECT_EQ(body.keys().size(), 5);
        EXPECT_EQ(body.value("type").toString(), "CNAME");
        EXPECT_EQ(body.value("name").toString(), c.name) << c.typed;
        // The record points at the zone's own name, so content is the bare zone whatever label was
        // typed.
        EXPECT_EQ(body.value("content").toString(), c.zone);
        EXPECT_EQ(body.value("ttl").toInt(), 1);
        // The default of false makes a missing key fail here as well.
        EXPECT_EQ(body.value("proxied").toBool(false), true);
    }
}

TEST(SubdomainRules, AddMessages)
{
    struct Case
    {
        int successes;
        int targets;
        // An empty lastError means no cause is known; an empty message means success with nothing
        // to tell.
        std::optional<QString> lastError;
        std::optional<QString> message;
        bool stopped = false;
    };
    const Case cases[] = {
        {3, 3, std::nullopt, std::nullopt},
        {0, 0, std::nullopt, std::nullopt}, // no targets: success, nothing sent
        {0, 3, QStringLiteral("Record already exists"), QStringLiteral("Record already exists")},
        {0, 2, std::nullopt, QStringLiteral("Failed to add subdomain")},
        {2, 3, QStringLiteral("Zone locked"), QStringLiteral("Added to 2 of 3 zones. Zone locked")},
        // Stopped (the screen was left): how far it got, even when all that was sent went through.
        {2, 5, std::nullopt, QStringLiteral("Stopped after adding to 2 of 5 zones."), true},
        {0, 1, std::nullopt, QStringLiteral("Stopped after adding to 0 of 1 zone."), true},
        {1, 5, QStringLiteral("Zone locked"), QStringLiteral("Stopped after adding to 1 of 5 zones. Zone locked"), true},
    };
    // With no success at all the error stands alone, or the general text if there is none. With
    // some successes the count comes first: 2 of 3 gives "Added to 2 of 3 zones." and then the
    // error. A stop always gives a count, and the word zone is singular when there is one target,
    // as in "0 of 1 zone".
    for (const Case &c : cases)
        EXPECT_EQ(SubDomainsViewModel::addOutcome(c.successes, c.targets, c.lastError, c.stopped), c.message)
            << c.successes << "/" << c.targets;
    // Every zone missed is named with its cause, and those not made or perhaps made are counted apart.
    using Miss = SubDomainsViewModel::ZoneMiss;
    const QString closed = QStringLiteral("The connection closed before the server answered.");
    // The two flags choose the group a miss is counted in: the first for not made, the second for
    // may or may not have been made. With neither set, as in refused below, it counts as failed.
    const Miss notMade{QStringLiteral("b.example"), closed + QStringLiteral(" The change was not made."), true, false};
    const Miss unknown{QStringLiteral("c.example"), closed + QStringLiteral(" The change may or may not have been made."),
                       false, true};
    const Miss refused{QStringLiteral("d.example"), QStringLiteral("Zone locked")};
    struct Named
    {
        int successes;
        int targets;
        QList<Miss> missed;
        std::optional<QString> message;
        bool stopped = false;
        int already = 0;
    };
    // The counts add up to the targets unless the run was stopped: 1 added, 1 not made, 1 unknown
    // and 1 failed make 4. Groups with no zone are left out of the sentence. Zones listed already
    // are not counted as added, but they do count towards completion: 1 added and 2 already there
    // finish 3 targets, so there is no message. A stopped run drops the group counts and lists
    // only the misses it has, not the zones never reached.
    const Named named[] = {
        {3, 3, {}, std::nullopt},
        {2, 3, {notMade}, "Added to 2 of 3 zones, not made in 1.\n\nb.example: " + notMade.cause},
        {1, 4, {notMade, unknown, refused},
         "Added to 1 of 4 zones, not made in 1, may or may not have been made in 1, failed in 1.\n\nb.example: "
             + notMade.cause + "\nc.example: " + unknown.cause + "\nd.example: Zone locked"},
        {0, 1, {unknown}, unknown.cause}, // one zone: its cause says it all
        {1, 5, {refused}, QStringLiteral("Stopped after adding to 1 of 5 zones.\n\nd.example: Zone locked"), true},
        {1, 3, {}, std::nullopt, false, 2}, // listed already in two: nothing sent there, all done
        {0, 3, {refused}, "Added to 0 of 3 zones, already there in 2, failed in 1.\n\nd.example: Zone locked", false, 2},
    };
    for (const Named &c : named)
        EXPECT_EQ(SubDomainsViewModel::addOutcome(c.successes, c.targets, c.missed, c.stopped, c.already), c.message)
            << c.successes << "/" << c.targets;

    // The kind the screen draws the message in: "may or may not" apart from failed, a lone retry's earlier try
    // left open as such.
    const Miss open{QStringLiteral("e.example"), QStringLiteral("The zone could not be read, so nothing was sent."),
                    false, true, true};
    const struct
    {
        QList<Miss> missed;
        bool stopped;
        ToldEnd::Kind kind;
    } kinds[] = {
        {{}, false, ToldEnd::Kind::done},
        {{notMade}, false, ToldEnd::Kind::failed},
        {{unknown}, false, ToldEnd::Kind::mayOrMayNot},
        {{unknown, refused}, false, ToldEnd::Kind::failed},
        {{unknown, open}, false, ToldEnd::Kind::mayOrMayNot},
        {{open}, false, ToldEnd::Kind::earlierTryOpen},
        {{}, true, ToldEnd::Kind::failed},
        {{unknown}, true, ToldEnd::Kind::mayOrMayNot},
    };
    // A miss that surely failed outweighs an open one, so unknown with refused is failed. Misses
    // that are all open give mayOrMayNot, and earlierTryOpen needs the retry's miss to stand
    // alone. A stop with no misses is still failed, not done.
    for (const auto &c : kinds)
        EXPECT_EQ(SubDomainsViewModel::addKind(c.missed, c.stopped), c.kind) << c.missed.size() << " " << c.stopped;

    EXPECT_EQ(SubDomainsViewModel::failedZonesText(1), "1 zone could not be read");
    EXPECT_EQ(SubDomainsViewModel::failedZonesText(3), "3 zones could not be read");
    EXPECT_EQ(SubDomainsViewModel::failedZonesText(QStringList{"a.example", "b.example"}),
              "2 zones could not be read: a.example, b.example");
    // At most five names are written out and the rest are counted: 7 names leave 2 more.
    EXPECT_EQ(SubDomainsViewModel::failedZonesText(QStringList{"a", "b", "c", "d", "e", "f", "g"}),
              "7 zones could not be read: a, b, c, d, e and 2 more");
}

TEST(SubdomainRules, CanSave)
{
    const QSet<QString> one{QStringLiteral("z1")};
    struct Case
    {
        QString label;
        QSet<QString> zones;
        bool enabled;
    };
    // canSave trims the raw text itself, so "  WWW  " passes while the inner space of "my site"
    // does not. The last two rows need whole code points: both characters take two UTF-16 units,
    // and looking at single units could not tell the letter U+10400 from the symbol U+1F600.
    const Case cases[] = {
        {"www", one, true},
        {"  WWW  ", one, true},
        {"", one, false},
        {"   \n", one, false},
        {"www", {}, false},
        {"my site", one, false},       // inner space
        {"my_site", one, false},       // underscore
        {"shop!", one, false},
        {QString::fromUtf8("bücher"), one, true},   // other scripts
        {QString::fromUtf8("пример"), one, true},
        {QString::fromUtf8("例え"), one, true},
        {"web2", one, true},           // digits
        {"2024", one, true},
        {"api.v2", one, true},         // dots
        {"my-site", one, true},
        {QString::fromUcs4(U"\U0001F600"), one, false}, // a symbol beyond U+FFFF
        {QString::fromUcs4(U"\U00010400x"), one, true},  // a letter beyond U+FFFF
    };
    for (const Case &c : cases)
        EXPECT_EQ(AddSubdomainView::canSave(c.label, c.zones), c.enabled) << c.label.toStdString();
}

TEST(SubdomainRules, SheetZoneSearch)
{
    const QList<Zone> zones{{"1", "Alpha.com", "active"}, {"2", "beta.net", "active"}, {"3", "ALPHABET.org", "active"}};
    const auto names = [](const QList<Zone> &list) {
        QStringList out;
        for (const auto &z : list)
            out << z.name;
        return out;
    };
    EXPECT_EQ(names(AddSubdomainView::filteredZones(zones, "")), QStringList({"Alpha.com", "beta.net", "ALPHABET.org"}));
    EXPECT_EQ(names(AddSubdomainView::filteredZones(zones, "alpha")), QStringList({"Alpha.com", "ALPHABET.org"}));
    // The match ignores case and may run across a dot: "a.n" is found inside "beta.net", while
    // "Alpha.com" has only "a.c".
    EXPECT_EQ(names(AddSubdomainView::filteredZones(zones, "A.N")), QStringList({"beta.net"}));
    EXPECT_TRUE(AddSubdomainView::filteredZones(zones, "zzz").isEmpty());
}

TEST(SubdomainRules, SearchFilter)
{
    // Entry 3 holds "blog" only in its target and entry 4 holds it nowhere, so the blog search
    // shows that the target is searched. Entry 2 contains both "www" and "blog", yet "www blog"
    // must not find it, since no single field holds that whole text.
    const QList<SubdomainEntry> list{entry("shop.com", "Blog.shop.com", "1", "shop.com"),
                                     entry("myblog.io", "www.myblog.io", "2", "myblog.io"),
                                     entry("a.com", "www.a.com", "3", "hosting.BLOGGER.example"),
                                     entry("a.com", "api.a.com", "4", "a.com")};
    struct Case
    {
        const char *typed;
        QStringList ids;
    };
    const Case cases[] = {
        {"", {"1", "2", "3", "4"}},
        {"   ", {"1", "2", "3", "4"}},
        {"  BLOG \t", {"1", "2", "3"}}, // name, zone, target; case and blanks ignored
        {"api", {"4"}},
        {"www blog", {}},               // not split into words
        {"nothing", {}},
    };
    for (const Case &c : cases) {
        QStringList got;
        for (const auto &e : SubdomainPaging::filter(list, c.typed))
            got << e.record.id;
        EXPECT_EQ(got, c.ids) << c.typed;
    }
}

TEST(SubdomainRules, PageCountSliceAndTexts)
{
    struct Case
    {
        int count;
        int perPage;
        int page;
        int pages;
        int shown;
        QString pageText;
        QString rangeText;
    };
    // The page count rounds up: 25 entries at 10 a page make 3 pages, and the last one shows 25 -
    // 20 = 5. The range starts at (page - 1) * perPage + 1 and ends at the total if the page is
    // not full, giving 21-25.
    const Case cases[] = {
        {25, 10, 3, 3, 5, "Page 3 of 3", "Showing 21-25 of 25"},
        {25, 10, 1, 3, 10, "Page 1 of 3", "Showing 1-10 of 25"},
        {10, 10, 1, 1, 10, "Page 1 of 1", "Showing 1-10 of 10"},
        {101, 100, 2, 2, 1, "Page 2 of 2", "Showing 101-101 of 101"},
        {30, 25, 2, 2, 5, "Page 2 of 2", "Showing 26-30 of 30"},
        {0, 10, 1, 0, 0, {}, {}},  // no entries, no pages (the texts are hidden)
        {5, 10, 4, 1, 0, {}, {}},  // a page past the end is empty
    };
    for (const Case &c : cases) {
        const auto list = entries(c.count);
        EXPECT_EQ(SubdomainPaging::pageCount(c.count, c.perPage), c.pages);
        const auto shown = SubdomainPaging::slice(list, c.page, c.perPage);
        EXPECT_EQ(shown.size(), c.shown) << c.count << "/" << c.perPage << "@" << c.page;
        // first() must not be called on an empty list, and two of the rows yield an empty page.
        if (!shown.isEmpty()) {
            // Pages count from 1 and the list from 0, so page 3 at 10 a page begins at index 20,
            // host020.
            EXPECT_EQ(shown.first().record.name, list[(c.page - 1) * c.perPage].record.name);
        }
        // An empty pageText marks a row whose texts are not checked; the count and the slice have
        // been checked by then.
        if (c.pageText.isEmpty())
            continue;
        EXPECT_EQ(SubdomainPaging::pageText(c.page, c.pages), c.pageText);
        EXPECT_EQ(SubdomainPaging::rangeText(c.page, c.perPage, c.count), c.rangeText);
    }
    EXPECT_EQ(SubdomainPaging::toolbarText(5, 25), "Showing 5 of 25 subdomains");
}

TEST(SubdomainRules, PageResetRules)
{
    // Starting on page 3 makes both outcomes visible: a reset shows as 1, and a page left alone
    // stays 3. Each check takes a fresh object, since an earlier call may have moved the page.
    const auto onPage3 = [] {
        SubdomainPaging p;
        p.currentPage = 3;
        return p;
    };
    SubdomainPaging p = onPage3();
    p.setSearchText("x");
    EXPECT_EQ(p.currentPage, 1);
    p = onPage3();
    p.setPerPage(50);
    EXPECT_EQ(p.currentPage, 1);
    p = onPage3();
    // This relies on 10 being the page size of a new SubdomainPaging; if that default changes,
    // this number has to change with it.
    p.setPerPage(10); // unchanged size: no move
    EXPECT_EQ(p.currentPage, 3);

    // Entries compared by id only: same ids in the same order keep the page.
    const auto before = entries(30);
    auto edited = before;
    edited[4].record.content = QStringLiteral("changed");
    struct Case
    {
        QList<SubdomainEntry> after;
        int page;
    };
    auto reordered = before;
    std::swap(reordered[0], reordered[1]);
    // 29 entries still fill three pages of ten, so the reset to 1 comes from the changed ids and
    // not from page 3 running out. The reordered list shows that the same ids in another order
    // also count as a change.
    const Case cases[] = {{before, 3}, {edited, 3}, {reordered, 1}, {entries(29), 1}, {{}, 1}};
    for (const Case &c : cases) {
        p = onPage3();
        p.entriesReplaced(before, c.after);
        EXPECT_EQ(p.currentPage, c.page);
    }

    // The page count: a drop below the page moves to the last page; a drop to 0 keeps it.
    struct CountCase
    {
        int before;
        int after;
        int page;
    };
    // From 3 pages to 2 the page follows to 2, and from 4 to 3 it stays, as page 3 still exists.
    // Simply capping the page at the count would turn 0 pages into page 0, which is not a valid
    // page, so that case is kept apart.
    for (const CountCase &c : {CountCase{3, 2, 2}, CountCase{3, 0, 3}, CountCase{3, 5, 3}, CountCase{4, 3, 3}}) {
        p = onPage3();
        p.pageCountChanged(c.before, c.after);
        EXPECT_EQ(p.currentPage, c.page) << c.before << "->" << c.after;
    }
}
