#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <type_traits>

// The search rule of every list filtered on the client. A text that is empty once spaces and tabs are
// trimmed from its ends lets everything through. Otherwise the text as typed (untrimmed: a typed space is
// part of what is sought), lower-cased, must occur in one of the item's fields, lower-cased.
// A list that wants its query trimmed first passes `typed.trimmed()`.
bool isBlankSearch(const QString &typed);
bool matchesSearch(const QString &typed, const QString &field);
bool matchesSearch(const QString &typed, const QStringList &fields);
// The same test with the needle already lower-cased (`typed.toLower()` of a text that is not blank).
bool containsLowered(const QString &field, const QString &needle);

// The items of `items` that pass, in their order; `fieldsOf(item)` gives a QString or a QStringList.
// A blank search returns `items` itself, without a copy.
template <typename T, typename Fields>
QList<T> filterBySearch(const QList<T> &items, const QString &typed, Fields fieldsOf)
{
    if (isBlankSearch(typed))
        return items;
    const QString needle = typed.toLower();
    QList<T> out;
    for (const T &item : items) {
        using Result = std::decay_t<decltype(fieldsOf(item))>;
        bool found = false;
        if constexpr (std::is_same_v<Result, QStringList>) {
            for (const QString &field : fieldsOf(item))
                found = found || containsLowered(field, needle);
        } else {
            found = containsLowered(QString(fieldsOf(item)), needle);
        }
        if (found)
            out.append(item);
    }
    return out;
}
