/*
 * Reads the rate-limit state out of response headers. fromHeaders() finds the two header fields,
 * lastListedValue() keeps the last member of a comma-separated list, and parseItems() splits that
 * member at semicolons and reads two integer parameters from it. A value that does not parse
 * leaves its field empty and does not fail the whole result.
 */
#include "models/RateLimitInfo.h"

#include "platform/HttpSession.h"

#include <limits>

namespace {

bool isHorizontalBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

QByteArray trimBlanks(const QByteArray &piece)
{
    qsizetype start = 0;
    qsizetype end = piece.size();
    while (start < end && isHorizontalBlank(piece.at(start)))
        ++start;
    while (end > start && isHorizontalBlank(piece.at(end - 1)))
        --end;
    return piece.mid(start, end - start);
}

// An optional sign, then one or more decimal digits, nothing else, within the 64-bit signed range.
std::optional<qint64> readInteger(const QByteArray &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == '+' || text.at(i) == '-')) {
        negative = text.at(i) == '-';
        ++i;
    }
    if (i >= text.size())
        return std::nullopt;
    // Accumulate negatively so that the minimum value fits.
    qint64 value = 0;
    const qint64 min = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Tests before multiplying, so the step below cannot overflow. With -922337203685477580 so
        // far, a digit 8 lands exactly on the minimum, while a 9 is refused.
        if (value < (min + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart in 64 bits, so 9223372036854775808 without a
        // minus sign is out of range.
        if (value == min)
            return std::nullopt;
        value = -value;
    }
    return value;
}

} // namespace

QByteArray RateLimitInfo::lastListedValue(const QByteArray &value)
{
    bool quoted = false;
    qsizetype lastComma = -1;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        // Within quotes a backslash escapes the next character, so an escaped quote does not end
        // the text and expose its commas.
        if (quoted && c == '\\') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == ',') {
            lastComma = i;
        }
    }
    if (lastComma < 0)
        return value;
    // For "a,b";r=5, "c";r=3 the comma inside the quotes is passed over and the part with r=3 is
    // returned. Its leading blank stays; parseItems() trims it.
    return value.mid(lastComma + 1);
}

std::pair<std::optional<qint64>, std::optional<qint64>>
RateLimitInfo::parseItems(const QByteArray &value, const QByteArray &first, const QByteArray &second)
{
    std::optional<qint64> a;
    std::optional<qint64> b;
    const auto pieces = value.split(';');
    for (const QByteArray &raw : pieces) {
        if (raw.isEmpty())
            continue;
        // Given "api";r=12;t=30 with the prefixes r= and t=, the name matches neither and the
        // result is 12 and 30. If a parameter repeats, the last one counts, even when it is
        // unreadable and so resets the value to none.
        const QByteArray piece = trimBlanks(raw);
        if (piece.startsWith(first))
            a = readInteger(piece.mid(first.size()));
        else if (piece.startsWith(second))
            b = readInteger(piece.mid(second.size()));
    }
    return {a, b};
}

std::pair<std::optional<qint64>, std::optional<qint64>> RateLimitInfo::parseRatelimitHeader(const QByteArray &value)
{
    return parseItems(value, "r=", "t=");
}

std::optional<RateLimitInfo> RateLimitInfo::fromHeaders(const QList<QPair<QByteArray, QByteArray>> &headers)
{
    std::optional<QByteArray> limit;
    std::optional<QByteArray> policy;
    for (const auto &field : headers) {
        // Header names are case-insensitive in HTTP, hence the lowering. When a header occurs more
        // than once, the later field replaces the earlier.
        const QByteArray name = field.first.toLower();
        if (name == "ratelimit")
            limit = lastListedValue(field.second);
        else if (name == "ratelimit-policy")
            policy = lastListedValue(field.second);
    }
    // Nothing is returned only when both headers are absent; a header that is present but
    // unreadable still yields a record with empty fields.
    if (!limit && !policy)
        return std::nullopt;
    RateLimitInfo info;
    if (limit)
        std::tie(info.remaining, info.resetInSeconds) = parseRatelimitHeader(*limit);
    if (policy)
        std::tie(info.quota, info.windowInSeconds) = parseItems(*policy, "q=", "w=");
    return info;
}

std::optional<RateLimitInfo> RateLimitInfo::from(const HttpResponse &response)
{
    return fromHeaders(response.headers);
}
