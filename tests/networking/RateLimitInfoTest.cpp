/*
 * Checks how rate-limit response headers become optional numbers, first for a single header value
 * through parseRatelimitHeader, then for whole header lists through fromHeaders. A part that
 * cannot be read gives an empty optional instead of an error. A list holding neither of the two
 * known header names gives no reading at all, which is different from a reading whose fields are
 * empty.
 */
#include <gtest/gtest.h>

#include "models/RateLimitInfo.h"

#include <optional>

namespace {

using Opt = std::optional<qint64>;
constexpr std::nullopt_t none = std::nullopt;

struct ItemCase
{
    const char *value;
    Opt remaining;
    Opt reset;
};

} // namespace

TEST(RateLimitInfo, ItemProcedure)
{
    // The last parameter of a name wins even if it is unreadable, so "r=5;r=x" gives nothing and
    // not 5. Spaces and tabs around an item are trimmed, but not after the equals sign: " r=5 "
    // reads as 5, "r= 5" does not. Values past the range of qint64 are dropped, not clamped.
    const ItemCase cases[] = {
        {"\"default\";r=50;t=30", 50, 30},
        {"r=abc;t=30", none, 30},
        {"r=5;r=7", 7, none},
        {"r=5;r=x", none, none},
        {" r=5 ;\tt=9\t", 5, 9},
        {"r= 5", none, none},
        {"r=+5", 5, none},
        {"r=-1", -1, none},
        {"r=5.0", none, none},
        {"r=", none, none},
        {"R=5;T=3", none, none},
        {";;r=1;;t=2;;", 1, 2},
        {"r=9223372036854775807", 9223372036854775807LL, none},
        {"r=9223372036854775808", none, none},
        {"r=-9223372036854775808", std::numeric_limits<qint64>::min(), none},
        {"r=-9223372036854775809;t=99999999999999999999", none, none},
        {"r=1 2", none, none},
        {"r=5\n", none, none}, // line breaks are not trimmed
        {"", none, none},
        {"rr=5", none, none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const auto [remaining, reset] = RateLimitInfo::parseRatelimitHeader(c.value);
        EXPECT_EQ(remaining, c.remaining);
        EXPECT_EQ(reset, c.reset);
    }
}

TEST(RateLimitInfo, HeaderNamesMatchWholeAndWithoutCase)
{
    struct Case
    {
        QList<QPair<QByteArray, QByteArray>> headers;
        bool reading;
        Opt remaining, reset, quota, window;
    };
    // A known header with junk in it still counts as a reading, with empty fields. Names that
    // merely contain or extend a known one, such as "ratelimits", do not.
    const Case cases[] = {
        {{{"Content-Type", "application/json"}}, false, none, none, none, none},
        {{{"RATELIMIT", "r=1;t=2"}}, true, 1, 2, none, none},
        {{{"ratelimit", "r=1;t=2"}, {"RateLimit-Policy", "\"default\";q=1200;w=300"}}, true, 1, 2, 1200, 300},
        {{{"ratelimit-policy", "q=10;w=60"}}, true, none, none, 10, 60},
        {{{"X-RateLimit", "r=1"}, {"ratelimit-remaining", "5"}, {"ratelimits", "r=1"}}, false, none, none, none, none},
        {{{"ratelimit", "\"default\""}, {"ratelimit-policy", "junk"}}, true, none, none, none, none},
        // Several fields of one name: the last listed wins, whole.
        {{{"ratelimit", "r=1;t=2"}, {"Ratelimit", "r=3"}}, true, 3, none, none, none},
    };
    for (const auto &c : cases) {
        const auto info = RateLimitInfo::fromHeaders(c.headers);
        ASSERT_EQ(info.has_value(), c.reading);
        // Nothing to dereference where no reading was expected.
        if (!info)
            continue;
        EXPECT_EQ(info->remaining, c.remaining);
        EXPECT_EQ(info->resetInSeconds, c.reset);
        EXPECT_EQ(info->quota, c.quota);
        EXPECT_EQ(info->windowInSeconds, c.window);
    }
}

TEST(RateLimitInfo, ValueJoinedByTheHttpStackReadsAsTheLastField)
{
    // Qt joins repeated fields with ", "; a comma inside a quoted policy name is not a separator.
    const auto info = RateLimitInfo::fromHeaders(
        {{"ratelimit", "\"default\";r=5;t=10, \"a,b\";r=7;t=2"}, {"ratelimit-policy", "\"x\";q=1;w=2, \"y\";q=3"}});
    // The last member is taken whole: the second policy has q=3 but no w, so the window is empty
    // and the first policy's 2 is not carried over.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->remaining, 7);
    EXPECT_EQ(info->resetInSeconds, 2);
    EXPECT_EQ(info->quota, 3);
    EXPECT_EQ(info->windowInSeconds, std::nullopt);
}
