#pragma once

#include <QList>

#include <algorithm>
#include <limits>

// Client-side paging of a list loaded whole. `page` is 1-based. The empty list, a page past the
// end, a page below 1 and a size below 1 give an empty list; a page that is the whole list
// shares the list (no copy).
template <typename T>
QList<T> page(const QList<T> &items, qint64 pageNumber, qint64 perPage)
{
    if (items.isEmpty() || pageNumber < 1 || perPage < 1)
        return {};
    const qint64 count = items.size();
    // (page - 1) * perPage without overflow: any start past the end is simply empty.
    if (pageNumber - 1 > (count - 1) / perPage)
        return {};
    const qint64 start = (pageNumber - 1) * perPage;
    const qint64 end = std::min(count, start + std::min(perPage, count));
    if (start == 0 && end == count)
        return items;
    return items.mid(start, end - start);
}

// Pages needed for `totalCount` items at `perPage` each: rounded up, at least 1.
// A size below 1 counts as one page.
inline qint64 totalPages(qint64 totalCount, qint64 perPage)
{
    if (perPage < 1 || totalCount < 1)
        return 1;
    return (totalCount - 1) / perPage + 1;
}
