/*
 * Decides whether typed text matches an item's fields, lower-casing both sides and letting blank
 * text match everything.
 */
#include "models/SearchRule.h"

bool isBlankSearch(const QString &typed)
{
    // Only spaces and tabs count as blank, so a lone newline is a real search; an empty text skips
    // the loop.
    for (QChar c : typed)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    return true;
}

bool containsLowered(const QString &field, const QString &needle)
{
    return field.toLower().contains(needle);
}

bool matchesSearch(const QString &typed, const QString &field)
{
    return isBlankSearch(typed) || containsLowered(field, typed.toLower());
}

bool matchesSearch(const QString &typed, const QStringList &fields)
{
    if (isBlankSearch(typed))
        return true;
    const QString needle = typed.toLower();
    for (const QString &field : fields)
        if (containsLowered(field, needle))
            return true;
    return false;
}
