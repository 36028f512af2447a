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
    Listing(QList<T> items, int leftOut = 0) : QList<T>(std::move(items)), leftOut(leftOut) {}

    int leftOut = 0;
};
