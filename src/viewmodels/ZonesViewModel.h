#pragma once

#include "models/Zone.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

class Cancellation;
class Clock;
class ZonesCacheService;

// One page of the zones of an account (or of every account the token reaches) with the paging
// totals and the search text. The unfiltered first page is served at once from the zones cache and
// then refreshed from the API in the background; searches are debounced.
//
// Every load carries a generation: an answer that a later load, page change, search or account switch
// has overtaken is dropped, so what is shown always belongs to the latest request.
class ZonesViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY currentPageChanged)
    Q_PROPERTY(int perPage READ perPage WRITE setPerPage NOTIFY perPageChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY totalCountChanged)
    Q_PROPERTY(int totalPages READ totalPages NOTIFY totalPagesChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)

public:
    // The zones endpoint serves at most this many per request.
    static constexpr int apiMaxPerPage = 50;
    static constexpr int searchDebounceMs = 500;

    explicit ZonesViewModel(QObject *parent = nullptr);
    // With another cache, and a clock the search pause is kept on (tests).
    explicit ZonesViewModel(ZonesCacheService &cache, QObject *parent = nullptr);
    ZonesViewModel(ZonesCacheService &cache, Clock &clock, QObject *parent = nullptr);
    ~ZonesViewModel() override;

    const QList<Zone> &zones() const { return m_zones; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    // Why the latest read of the page failed (kept when the error box is closed); absent once a read began.
    const std::optional<QString> &readError() const { return m_readError; }
    int currentPage() const { return m_currentPage; }
    int perPage() const { return m_perPage; }
    int totalCount() const { return m_totalCount; }
    int totalPages() const { return m_totalPages; }
    QString searchQuery() const { return m_searchQuery; }
    // The account the shown zones belong to (absent: all accounts).
    std::optional<QString> loadedAccountId() const { return m_accountId; }

    void setPerPage(int perPage);
    void setSearchQuery(const QString &query);
    void setErrorMessage(const std::optional<QString> &message);
    // Tests shorten the search pause.
    void setSearchDebounceForTesting(int ms);

    // Shows page `page` of `accountId`'s zones, filtered by `searchQuery` when it is not empty.
    void loadZones(const QString &token, const std::optional<QString> &accountId, int page,
                   const std::optional<QString> &searchQuery, bool useCache);
    // The search field's entry: waits for a 500 ms pause; an empty query reloads page 1 at once.
    void searchZones(const QString &token, const std::optional<QString> &accountId, const QString &query);
    void nextPage(const QString &token, const std::optional<QString> &accountId);
    void previousPage(const QString &token, const std::optional<QString> &accountId);
    // Forgets the cached first page.
    void clearCache();
    // Drops every answer still on its way (sign-out, account gone).
    void cancelPendingLoads();

    // pages = max(1, ceil(totalCount / perPage)).
    static int pageCount(int totalCount, int perPage);
    // The API requests that make one screen page: a page of 100 is API pages 2n-1 and 2n of 50.
    struct APIPage
    {
        int page;
        int perPage;
        bool operator==(const APIPage &) const = default;
    };
    static QList<APIPage> apiPagesFor(int page, int perPage);

signals:
    void zonesChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void readErrorChanged();
    void currentPageChanged();
    void perPageChanged();
    void totalCountChanged();
    void totalPagesChanged();
    void searchQueryChanged();

private:
    struct FetchedPage
    {
        QList<Zone> zones;
        bool hasResultInfo = false;
        int totalCount = 0;
        std::optional<int> totalPages;
    };
    static QCoro::Task<FetchedPage> fetchPage(QString token, std::optional<QString> accountId, int page, int perPage,
                                              std::optional<QString> searchQuery);
    QCoro::Task<> runLoad(quint64 generation, QString token, std::optional<QString> accountId, int page,
                          int perPage, std::optional<QString> searchQuery);
    QCoro::Task<> refreshZonesFromAPI(quint64 generation, QString token, std::optional<QString> accountId, int page,
                                      int perPage, std::optional<QString> searchQuery);

    QCoro::Task<> searchAfterPause(QString token, std::optional<QString> accountId, QString query,
                                   std::shared_ptr<Cancellation> cancel);
    void dropPendingSearch();
    void setZones(const QList<Zone> &zones);
    void setIsLoading(bool loading);
    void setReadError(const std::optional<QString> &message);
    void setCurrentPage(int page);
    void setTotals(int totalCount, int totalPages);

    ZonesCacheService &m_cache;
    QList<Zone> m_zones;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_readError;
    int m_currentPage = 1;
    int m_perPage = 10;
    int m_totalCount = 0;
    int m_totalPages = 1;
    QString m_searchQuery;
    std::optional<QString> m_accountId;

    quint64 m_generation = 0;
    Clock &m_clock;
    int m_searchDebounceMs = searchDebounceMs;
    // Set while a search waits for its pause; cancelled by the next keystroke or load.
    std::shared_ptr<Cancellation> m_pendingSearch;
};
