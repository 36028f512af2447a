/*
 * Pins which items filterBySearch() and matchesSearch() keep for a typed text: a case-insensitive
 * substring match that preserves the order of the input. The caller supplies a function that turns
 * an item into one string, or a list of strings of which one must match. Text made only of spaces
 * and tabs turns the filter off; otherwise spaces count as typed.
 */
#include "models/SearchRule.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

namespace {

struct SearchCase
{
    const char *name;
    QString typed;
    QStringList expected;
};

class SearchTable : public ::testing::TestWithParam<SearchCase>
{
};

// "gamma logs" is the one name with a space, which the "a " row depends on. "ÄRGER" holds no plain
// A, so the "a" row leaves it out.
const QStringList names = {"alpha", "Beta-Bucket", "gamma logs", "ÄRGER", "delta"};

TEST_P(SearchTable, KeepsTheMatchesInOrder)
{
    const SearchCase &c = GetParam();
    EXPECT_EQ(filterBySearch(names, c.typed, [](const QString &name) { return name; }), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchTable,
    ::testing::Values(SearchCase{"empty lets all through", "", names},
                      SearchCase{"spaces and tabs let all through", " \t  ", names},
                      SearchCase{"a line break is not blank", "\n", {}},
                      SearchCase{"capitals find lower case", "ALP", {"alpha"}},
                      SearchCase{"lower case finds capitals", "bucket", {"Beta-Bucket"}},
                      SearchCase{"contains, not begins with", "a", {"alpha", "Beta-Bucket", "gamma logs", "delta"}},
                      SearchCase{"a typed space is sought", "a ", {"gamma logs"}},
                      SearchCase{"a leading space is sought", " alpha", {}},
                      SearchCase{"beyond ASCII", "ärg", {"ÄRGER"}},
                      SearchCase{"no match", "zeta", {}}),
    NameFromWords());

TEST(SearchRule, ListsOfFieldsMatchOnAnyField)
{
    struct Entry
    {
        QString name;
        QString zone;
    };
    const QList<Entry> entries = {{"www", "example.com"}, {"api", "shop.io"}, {"mail", "example.org"}};
    const auto fields = [](const Entry &e) { return QStringList{e.name, e.zone}; };
    // The text is found in the zones of the first and third entries, not in their names.
    const auto found = filterBySearch(entries, "EXAMPLE", fields);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].name, "www");
    EXPECT_EQ(found[1].name, "mail");
    EXPECT_EQ(filterBySearch(entries, "api", fields).size(), 1);
    EXPECT_TRUE(matchesSearch("  ", QStringList{}));
    EXPECT_FALSE(matchesSearch("x", QStringList{}));
}

TEST(SearchRule, BlankSearchSharesTheList)
{
    QList<int> items = {1, 2, 3};
    // isSharedWith() fails for a list rebuilt item by item, even one with equal values.
    const QList<int> same = filterBySearch(items, "\t", [](int) { return QString(); });
    EXPECT_TRUE(same.isSharedWith(items));
}

} // namespace
