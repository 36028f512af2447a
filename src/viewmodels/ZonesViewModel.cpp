/*
 * Shows zones one screen page at a time. loadZones fixes a request's generation, answers from the
 * cache when it can and otherwise hands over to runLoad; both network paths get their rows from
 * fetchPage, which may join several API pages into one screen page. An answer is applied only if
 * the model still exists and its generation is still the current one, so overlapping requests need
 * no cancelling. A typed search adds a pause before loadZones, and m_pendingSearch identifies the
 * one search still entitled to start. The coroutines take their arguments by value because the
 * caller's references may be gone once they resume.
 */
#include "viewmodels/ZonesViewModel.h"

#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "services/ZonesCacheService.h"
#include "viewmodels/NotifyingSetter.h"

#include <QPointer>

#include <algorithm>
#include <utility>

ZonesViewModel::ZonesViewModel(QObject *parent) : ZonesViewModel(ZonesCacheService::shared(), parent) {}

// Both the cache and the clock are held by reference, so they must outlive the model.
ZonesViewModel::ZonesViewModel(ZonesCacheService &cache, QObject *parent)
    : ZonesViewModel(cache, Clock::system(), parent)
{
}

ZonesViewModel::ZonesViewModel(ZonesCacheService &cache, Clock &clock, QObject *parent)
    : QObject(parent), m_cache(cache), m_clock(clock)
{
}

ZonesViewModel::~ZonesViewModel()
{
    // The sleeping search resumes inside this call, while the members still exist. Loads already
    // under way are not stopped here; they notice the destruction through their QPointer.
    dropPendingSearch();
}

// The member is emptied before cancel() runs, because the search may resume within that call and
// compares its own handle with m_pendingSearch.
void ZonesViewModel::dropPendingSearch()
{
    // Cancelling resumes the waiting search at once, which then sends nothing.
    if (const auto pending = std::exchange(m_pendingSearch, nullptr))
        pending->cancel();
}

QCoro::Task<> ZonesViewModel::searchAfterPause(QString token, std::optional<QString> accountId, QString query,
                                               std::shared_ptr<Cancellation> cancel)
{
    QPointer<ZonesViewModel> self(this);
    const std::chrono::milliseconds pause(m_searchDebounceMs);
    // The order of the tests matters: the model may be destroyed during the sleep, so self is
    // checked before m_pendingSearch is read. The handle comparison stops a search that a newer
    // one has replaced, even if its sleep ran to the end.
    if (!co_await m_clock.sleep(pause, cancel) || !self || m_pendingSearch != cancel)
        co_return;
    // The wait is over, so the handle is let go first; otherwise loadZones would cancel the very
    // search that is calling it.
    m_pendingSearch.reset();
    loadZones(token, accountId, 1, query, true);
}

int ZonesViewModel::pageCount(int totalCount, int perPage)
{
    // Keeps the division below from dividing by zero.
    if (perPage < 1)
        return 1;
    // Rounds up: 101 zones at 50 a page give (101 + 49) / 50 = 3. An empty list gives 0, raised to
    // 1. The sum is made in 64 bits because a total near INT_MAX would overflow an int.
    return std::max(1, int((qint64(totalCount) + perPage - 1) / perPage));
}

QList<ZonesViewModel::APIPage> ZonesViewModel::apiPagesFor(int page, int perPage)
{
    if (perPage <= apiMaxPerPage)
        return {{page, perPage}};
    // For page 3 of 100 rows, parts is (100 + 49) / 50 = 2 and the loop yields API pages (3 - 1) *
    // 2 + 1 = 5 and 6.
    const int parts = (perPage + apiMaxPerPage - 1) / apiMaxPerPage;
    QList<APIPage> pages;
    for (int i = 1; i <= parts; ++i)
        pages.append({(page - 1) * parts + i, apiMaxPerPage});
    return pages;
}

void ZonesViewModel::setZones(const QList<Zone> &zones)
{
    replaceNotifying(this, m_zones, zones, &ZonesViewModel::zonesChanged);
}

void ZonesViewModel::setIsLoading(bool loading)
{
    setNotifying(this, m_isLoading, loading, &ZonesViewModel::isLoadingChanged);
}

void ZonesViewModel::setErrorMessage(const std::optional<QString> &message)
{
    setNotifying(this, m_errorMessage, message, &ZonesViewModel::errorMessageChanged);
}

void ZonesViewModel::setReadError(const std::optional<QString> &message)
{
    setNotifying(this, m_readError, message, &ZonesViewModel::readErrorChanged);
}

void ZonesViewModel::setCurrentPage(int page)
{
    setNotifying(this, m_currentPage, page, &ZonesViewModel::currentPageChanged);
}

void ZonesViewModel::setPerPage(int perPage)
{
    // Sizes below 1 are ignored. Nothing is reloaded here: the new size takes effect with the next
    // load, which passes m_perPage on.
    if (perPage < 1 || m_perPage == perPage)
        return;
    m_perPage = perPage;
    emit perPageChanged();
}

void ZonesViewModel::setSearchQuery(const QString &query)
{
    setNotifying(this, m_searchQuery, query, &ZonesViewModel::searchQueryChanged);
}

void ZonesViewModel::setTotals(int totalCount, int totalPages)
{
    if (m_totalCount != totalCount) {
        m_totalCount = totalCount;
        emit totalCountChanged();
    }
    if (m_totalPages != totalPages) {
        m_totalPages = totalPages;
        emit totalPagesChanged();
    }
}

void ZonesViewModel::setSearchDebounceForTesting(int ms)
{
    m_searchDebounceMs = ms;
}

void ZonesViewModel::cancelPendingLoads()
{
    // The new generation makes running loads return without touching any state. They will
    // therefore not clear the loading flag either, which is why it is cleared here.
    ++m_generation;
    dropPendingSearch();
    setIsLoading(false);
}

void ZonesViewModel::clearCache()
{
    m_cache.clearCache();
}

void ZonesViewModel::loadZones(const QString &token, const std::optional<QString> &accountId, int page,
                               const std::optional<QString> &searchQuery, bool useCache)
{
    // Taken before anything else changes, so that earlier answers are already stale; the value
    // travels with this request and is compared again when its answer arrives.
    const quint64 generation = ++m_generation;
    // A search still waiting for its pause would overtake this load; it is dropped with it.
    dropPendingSearch();

    page = std::max(1, page);
    // The unfiltered first page may come from the cache; then the loading state is never shown.
    const bool unfiltered = !searchQuery || searchQuery->isEmpty();
    std::optional<ZonesCacheService::Page> cached;
    if (useCache && page == 1 && unfiltered)
        cached = m_cache.loadCachedZones(accountId, std::nullopt, token);

    // A cached page is shown without a loading state, and the refresh behind it never sets one.
    setIsLoading(!cached);
    setErrorMessage(std::nullopt);
    setReadError(std::nullopt);
    setCurrentPage(page);
    // Without a query, page 1 clears the search text, while a later page leaves it as it was.
    if (searchQuery)
        setSearchQuery(*searchQuery);
    else if (page == 1)
        setSearchQuery(QString());

    if (cached) {
        m_accountId = accountId;
        setZones(cached->zones);
        // The page count is worked out anew from the cached total, since the page size may have
        // changed after the page was saved.
        setTotals(cached->totalCount, pageCount(cached->totalCount, m_perPage));
        // The refresh carries this load's generation, so any later load makes its answer stale
        // too.
        refreshZonesFromAPI(generation, token, accountId, 1, m_perPage, searchQuery);
        return;
    }
    runLoad(generation, token, accountId, page, m_perPage, searchQuery);
}

// Static, so it touches no model state and can finish even when the model is destroyed while a
// request is out. Errors from the client pass through to the awaiting caller.
QCoro::Task<ZonesViewModel::FetchedPage> ZonesViewModel::fetchPage(QString token, std::optional<QString> accountId,
                                                                   int page, int perPage,
                                                                   std::optional<QString> searchQuery)
{
    const CloudflareAPIClient client(token);
    const QList<APIPage> parts = apiPagesFor(page, perPage);
    FetchedPage fetched;
    // The parts are requested one after another, which keeps the zones in list order and lets a
    // short answer save the remaining requests.
    for (int i = 0; i < parts.size(); ++i) {
        const APIPage part = parts[i];
        const ZonesResponse response = co_await client.listZones(accountId, part.page, part.perPage, searchQuery);
        // A server that answers more than asked for still fills one page only.
        fetched.zones += response.result.mid(0, part.perPage);
        // The totals come from the first answer alone; later parts only add zones.
        if (i == 0) {
            fetched.hasResultInfo = response.resultInfo.has_value();
            if (response.resultInfo) {
                fetched.totalCount = int(std::clamp<qint64>(response.resultInfo->totalCount.value_or(0), 0, INT_MAX));
                // The server's page count fits only when one API page is one screen page. For 120
                // zones shown 100 at a time the server would count 3 pages of 50, while the screen
                // has 2.
                if (parts.size() == 1 && response.resultInfo->totalPages)
                    fetched.totalPages = int(std::clamp<qint64>(*response.resultInfo->totalPages, 1, INT_MAX));
            }
        }
        // Nothing more to read past the end of the list.
        const bool lastAPIPage = response.result.size() < part.perPage
            || (response.resultInfo && response.resultInfo->totalCount
                && *response.resultInfo->totalCount <= qint64(part.page) * part.perPage);
        // With 100 rows a page and 50 zones in all, the first answer is full, but 50 <= 1 * 50
        // ends the loop without a second request. If no total is given, an answer shorter than
        // asked for ends it.
        if (lastAPIPage)
            break;
    }
    if (fetched.hasResultInfo && !fetched.totalPages)
        fetched.totalPages = pageCount(fetched.totalCount, perPage);
    co_return fetched;
}

QCoro::Task<> ZonesViewModel::runLoad(quint64 generation, QString token, std::optional<QString> accountId, int page,
                                      int perPage, std::optional<QString> searchQuery)
{
    QPointer<ZonesViewModel> self(this);
    try {
        const FetchedPage fetched = co_await fetchPage(token, accountId, page, perPage, searchQuery);
        // self must be tested first, because reading m_generation after the model is destroyed
        // would touch freed memory.
        if (!self || generation != m_generation)
            co_return;
        // Set before the zones, so that a listener on zonesChanged already reads the matching
        // account.
        m_accountId = accountId;
        setZones(fetched.zones);
        if (fetched.hasResultInfo)
            setTotals(fetched.totalCount, fetched.totalPages.value_or(1));
        else
            setTotals(int(fetched.zones.size()), 1);
        // The same condition as the cache lookup in loadZones: a filtered or later page must not
        // be stored as the unfiltered first page.
        if (page == 1 && (!searchQuery || searchQuery->isEmpty()))
            m_cache.saveZones(m_zones, m_totalCount, accountId, std::nullopt, token);
        setIsLoading(false);
    } catch (...) {
        if (!self || generation != m_generation)
            co_return;
        const QString message = errorMessageOnly(std::current_exception());
        // What was shown belongs to another page or search: the page asked for is shown as failed.
        setZones({});
        // Both messages get the same text, but closing the error box clears only errorMessage. The
        // totals and the page number stay, so paging can go on after a failure.
        setReadError(message);
        setErrorMessage(message);
        setIsLoading(false);
    }
}

QCoro::Task<> ZonesViewModel::refreshZonesFromAPI(quint64 generation, QString token, std::optional<QString> accountId,
                                                  int page, int perPage, std::optional<QString> searchQuery)
{
    QPointer<ZonesViewModel> self(this);
    try {
        const FetchedPage fetched = co_await fetchPage(token, accountId, page, perPage, searchQuery);
        if (!self || generation != m_generation || page != 1)
            co_return;
        setZones(fetched.zones);
        // Without result info the totals shown from the cache are kept, unlike runLoad, which has
        // none to fall back on and counts the zones received.
        if (fetched.hasResultInfo)
            setTotals(fetched.totalCount, fetched.totalPages.value_or(1));
        if (!searchQuery || searchQuery->isEmpty())
            m_cache.saveZones(m_zones, m_totalCount, accountId, std::nullopt, token);
    } catch (...) {
        // The cached page stays; a background refresh fails silently.
    }
}

void ZonesViewModel::searchZones(const QString &token, const std::optional<QString> &accountId, const QString &query)
{
    // Each keystroke restarts the pause by ending the previous wait. The generation is not raised
    // yet, so a load already running may still show its answer during the pause.
    dropPendingSearch();
    if (query.isEmpty()) {
        loadZones(token, accountId, 1, std::nullopt, true);
        return;
    }
    // The handle is stored before the coroutine starts, because the search goes on only if it
    // still finds its own handle in m_pendingSearch.
    m_pendingSearch = Cancellation::make();
    searchAfterPause(token, accountId, query, m_pendingSearch);
}

void ZonesViewModel::nextPage(const QString &token, const std::optional<QString> &accountId)
{
    // Bounded by the totals of the last answer applied; at the last page nothing is sent.
    if (m_currentPage >= m_totalPages)
        return;
    loadZones(token, accountId, m_currentPage + 1,
              m_searchQuery.isEmpty() ? std::nullopt : std::optional<QString>(m_searchQuery), true);
}

void ZonesViewModel::previousPage(const QString &token, const std::optional<QString> &accountId)
{
    if (m_currentPage <= 1)
        return;
    // Going back from page 2 without a search text asks for the unfiltered page 1, which may come
    // straight from the cache.
    loadZones(token, accountId, m_currentPage - 1,
              m_searchQuery.isEmpty() ? std::nullopt : std::optional<QString>(m_searchQuery), true);
}
