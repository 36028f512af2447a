#pragma once

#include <QList>

#include <utility>

// The items of a listing as the app keeps them, and how many the answer held that were left out for a name or
// value past its field's limit (FieldLimits::leftOutText says so in one line). It is a list of the items
// wherever a list is wanted.
template <typename T>
struct Listing : QList<T>
{
    Listing() = default;
    Listing(QList<T> items, int leftOut = 0, qsizetype more = 0)
        : QList<T>(std::move(items)), leftOut(leftOut), more(more)
    {
    }

    int leftOut = 0;
    // Items a listing the API gives whole held past the count the app keeps of it (FieldLimits' listings):
    // the screen says "and N more".
    qsizetype more = 0;
};
