#pragma once

#include <QString>

#include <gtest/gtest.h>

// Whether `shown` is `whole` cut in its middle: one ellipsis, what stands before it the start of `whole` and what
// stands after it the end of `whole`, each at least `ends` characters, and something left out between them.
inline testing::AssertionResult isCutInItsMiddle(const QString &shown, const QString &whole, qsizetype ends = 1)
{
    const QChar ellipsis(0x2026);
    const auto said = [&] {
        return testing::AssertionFailure() << "\"" << shown.toStdString() << "\" as a cut of \""
                                           << whole.left(200).toStdString() << (whole.size() > 200 ? "…" : "") << "\": ";
    };
    if (shown.count(ellipsis) != 1)
        return said() << shown.count(ellipsis) << " ellipses";
    const qsizetype at = shown.indexOf(ellipsis);
    const QString head = shown.left(at);
    const QString tail = shown.mid(at + 1);
    if (head.size() < ends || !whole.startsWith(head))
        return said() << "its start is not kept";
    if (tail.size() < ends || !whole.endsWith(tail))
        return said() << "its end is not kept";
    if (head.size() + tail.size() >= whole.size())
        return said() << "nothing was left out";
    return testing::AssertionSuccess();
}
