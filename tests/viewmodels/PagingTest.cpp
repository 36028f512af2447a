/*
 * Checks how page() cuts a slice out of a list and how totalPages() counts the slices. The slicing
 * cases are table rows: each builds a run of consecutive numbers, cuts one page and compares the
 * contents, so a wrong offset shows up as wrong numbers. Pages count from 1, and a page or size
 * out of range gives an empty list.
 */
#include "models/Paging.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

namespace {

// Each value equals its position counted from 1, so an expected page follows from arithmetic: page
// 3 at size 10 skips 20 items and starts at 21.
QList<int> oneTo(int n)
{
    QList<int> out;
    for (int i = 1; i <= n; ++i)
        out.append(i);
    return out;
}

struct PageCase
{
    const char *name;
    int count;
    qint64 page;
    qint64 perPage;
    QList<int> expected;
};

class PageTable : public ::testing::TestWithParam<PageCase>
{
};

TEST_P(PageTable, CutsTheRequestedPage)
{
    const PageCase &c = GetParam();
    EXPECT_EQ(page(oneTo(c.count), c.page, c.perPage), c.expected) << c.name;
}

// With page and size both at the qint64 maximum, a plain (page - 1) * perPage would overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageTable,
    ::testing::Values(PageCase{"empty list, first page", 0, 1, 10, {}}, PageCase{"empty list, later page", 0, 3, 50, {}},
                      PageCase{"first page of 25", 25, 1, 10, oneTo(10)},
                      PageCase{"partial last page", 25, 3, 10, {21, 22, 23, 24, 25}},
                      PageCase{"past the end", 25, 4, 10, {}},
                      PageCase{"far past the end", 25, 1000000, 10, {}},
                      PageCase{"exact multiple, last page", 20, 2, 10, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
                      PageCase{"exact multiple, one past", 20, 3, 10, {}},
                      PageCase{"shorter than a page", 7, 1, 10, oneTo(7)},
                      PageCase{"bigger page size on page 1", 25, 1, 50, oneTo(25)},
                      PageCase{"page below 1", 25, 0, 10, {}}, PageCase{"negative page", 25, -2, 10, {}},
                      PageCase{"size 0", 25, 1, 0, {}}, PageCase{"negative size", 25, 1, -10, {}},
                      PageCase{"huge page and size do not overflow", 25, std::numeric_limits<qint64>::max(),
                               std::numeric_limits<qint64>::max(), {}},
                      PageCase{"huge size on page 1 is the whole list", 25, 1, std::numeric_limits<qint64>::max(), oneTo(25)}),
    NameFromWords());

TEST(Paging, WholeListPageSharesTheList)
{
    // Seven items fit in a page of 10, so page 1 is the whole list and can keep the implicitly
    // shared buffer.
    const QList<int> items = oneTo(7);
    const QList<int> result = page(items, 1, 10);
    EXPECT_EQ(result.constData(), items.constData()); // no copy was made
}

struct TotalCase
{
    qint64 total;
    qint64 perPage;
    qint64 pages;
};

TEST(Paging, TotalPagesRoundsUpAndIsAtLeastOne)
{
    // 10 at 10 stays one page and 11 at 10 needs a second. Sizes of 0 or less must give 1 without
    // a division by zero.
    const TotalCase cases[] = {{0, 10, 1}, {1, 10, 1}, {10, 10, 1}, {11, 10, 2}, {25, 10, 3}, {25, 50, 1},
                               {100, 100, 1}, {101, 100, 2}, {5, 0, 1}, {5, -1, 1}, {-3, 10, 1}};
    for (const TotalCase &c : cases)
        EXPECT_EQ(totalPages(c.total, c.perPage), c.pages) << c.total << " at " << c.perPage;
}

} // namespace
