/*
 * Narrows the gathered entries by a search, cuts the result into pages and words the texts that
 * describe them. The static functions hold no state: the caller filters first, then passes the
 * filtered count or list on for counting, slicing and wording. The other methods change the
 * search, page size and current page, going back to page 1 when the old position no longer means
 * anything. The caller must report replaced entries and a changed page count itself, as nothing
 * here watches for them.
 */
#include "viewmodels/SubdomainPaging.h"

#include "models/Paging.h"
#include "models/SearchRule.h"

#include <algorithm>

QList<SubdomainEntry> SubdomainPaging::filter(const QList<SubdomainEntry> &entries, const QString &searchText)
{
    return filterBySearch(entries, searchText.trimmed(), [](const SubdomainEntry &entry) {
        return QStringList{entry.record.name, entry.zoneName, entry.record.content};
    });
}

int SubdomainPaging::pageCount(int filteredCount, int perPage)
{
    if (filteredCount < 1 || perPage < 1)
        return 0;
    // Rounds up without adding to the count, which could overflow: at 10 a page, 20 entries give
    // 19 / 10 + 1 = 2 pages and 21 give 3.
    return (filteredCount - 1) / perPage + 1;
}

QList<SubdomainEntry> SubdomainPaging::slice(const QList<SubdomainEntry> &filtered, int currentPage, int perPage)
{
    return page(filtered, currentPage, perPage);
}

QString SubdomainPaging::toolbarText(int shown, int filtered)
{
    return (filtered == 1 ? QStringLiteral("Showing %1 of %2 subdomain") : QStringLiteral("Showing %1 of %2 subdomains")).arg(shown).arg(filtered);
}

QString SubdomainPaging::pageText(int currentPage, int pageCount)
{
    return QStringLiteral("Page %1 of %2").arg(currentPage).arg(pageCount);
}

QString SubdomainPaging::rangeText(int currentPage, int perPage, int filtered)
{
    // Widened before multiplying so that a large page number cannot overflow int. Page 3 at 10 a
    // page with 25 entries gives 21 to min(30, 25) = 25. Expects at least one entry.
    const qint64 first = qint64(currentPage - 1) * perPage + 1;
    const qint64 last = std::min<qint64>(qint64(currentPage) * perPage, filtered);
    return QStringLiteral("Showing %1-%2 of %3").arg(first).arg(last).arg(filtered);
}

void SubdomainPaging::setSearchText(const QString &text)
{
    // Setting the same text again keeps the user's page.
    if (text == searchText)
        return;
    searchText = text;
    currentPage = 1;
}

void SubdomainPaging::setPerPage(int value)
{
    if (value == perPage)
        return;
    perPage = value;
    currentPage = 1;
}

void SubdomainPaging::entriesReplaced(const QList<SubdomainEntry> &before, const QList<SubdomainEntry> &after)
{
    // Entries compare by id and position, so a refresh that changes only a record's content keeps
    // the page.
    if (before != after)
        currentPage = 1;
}

void SubdomainPaging::pageCountChanged(int before, int after)
{
    // On page 5, a drop from 5 pages to 3 moves to page 3. A drop to 0 leaves the page alone, so
    // it never becomes 0.
    if (before != after && after >= 1 && after < currentPage)
        currentPage = after;
}
