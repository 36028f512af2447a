#include "models/BoundedText.h"

#include "models/HiddenCharacters.h"

namespace BoundedText {

namespace {

const QString ellipsis = QStringLiteral("…");
// "<U+10FFFF>": the longest code shownName writes.
constexpr qsizetype longestCode = 10;

// Where a cut at `at` falls inside a written-out code ("<U+202E>"): the index of its "<", else -1.
qsizetype codeAround(const QString &text, qsizetype at)
{
    if (at <= 0 || at >= text.size())
        return -1;
    for (qsizetype start = at - 1; start >= 0 && start > at - longestCode; --start) {
        const QChar c = text.at(start);
        if (c == QLatin1Char('>'))
            return -1;
        if (c != QLatin1Char('<'))
            continue;
        if (QStringView(text).mid(start, 3) != QLatin1String("<U+"))
            return -1;
        const qsizetype close = text.indexOf(QLatin1Char('>'), start);
        return close >= at && close - start < longestCode ? start : -1;
    }
    return -1;
}

// The first at most `n` characters of `text`, moved back off a pair's half or a code.
qsizetype headEnd(const QString &text, qsizetype n)
{
    n = std::clamp<qsizetype>(n, 0, text.size());
    if (n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate())
        --n;
    if (const qsizetype code = codeAround(text, n); code >= 0)
        n = code;
    return n;
}

// Where the last at most `n` characters of `text` start, moved forward off a pair's half or a code.
qsizetype tailStart(const QString &text, qsizetype n)
{
    qsizetype start = text.size() - std::clamp<qsizetype>(n, 0, text.size());
    if (start > 0 && start < text.size() && text.at(start).isLowSurrogate())
        ++start;
    if (const qsizetype code = codeAround(text, start); code >= 0)
        start = text.indexOf(QLatin1Char('>'), code) + 1;
    return start;
}

// `head`'s start and `tail`'s end with the ellipsis between, at most `maxChars` (> 1) in all.
QString ends(const QString &head, const QString &tail, qsizetype maxChars)
{
    const qsizetype kept = maxChars - 1; // the ellipsis takes one
    const qsizetype headChars = (kept + 1) / 2;
    return head.left(headEnd(head, headChars)) + ellipsis + tail.mid(tailStart(tail, kept - headChars));
}

} // namespace

QString cut(const QString &text, qsizetype maxChars)
{
    if (text.size() <= maxChars)
        return text;
    if (maxChars <= 1)
        return ellipsis.left(std::max<qsizetype>(maxChars, 0));
    return ends(text, text, maxChars);
}

QString cutEnd(const QString &text, qsizetype maxChars)
{
    if (text.size() <= maxChars)
        return text;
    if (maxChars <= 1)
        return ellipsis.left(std::max<qsizetype>(maxChars, 0));
    return text.left(headEnd(text, maxChars - 1)) + ellipsis;
}

QString shown(const QString &text, qsizetype maxChars, LineBreaks breaks)
{
    // Even one character is written out: a bound of one shows "…" or a visible character, never a hidden one.
    if (maxChars <= 1)
        return cut(shownName(text.left(2), breaks), maxChars);
    // Each end is written out from at most maxChars characters of its own: a written-out end is never
    // shorter than its source, so it still fills its half of the bound.
    if (text.size() <= 2 * maxChars)
        return cut(shownName(text, breaks), maxChars);
    qsizetype headChars = maxChars;
    if (text.at(headChars - 1).isHighSurrogate())
        ++headChars;
    qsizetype tailFrom = text.size() - maxChars;
    if (text.at(tailFrom).isLowSurrogate())
        --tailFrom;
    return ends(shownName(text.left(headChars), breaks), shownName(text.mid(tailFrom), breaks), maxChars);
}

QString joined(const QStringList &texts, const QString &separator, int most, qsizetype alsoMore)
{
    QStringList kept;
    qsizetype more = alsoMore;
    for (const QString &text : texts) {
        if (text.isEmpty())
            continue;
        if (kept.size() < most)
            kept << text;
        else
            ++more;
    }
    if (more > 0)
        kept << QStringLiteral("and %1 more").arg(more);
    return kept.join(separator);
}

} // namespace BoundedText
