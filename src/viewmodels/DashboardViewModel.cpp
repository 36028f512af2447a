/*
 * Loads the dashboard in stages: accounts, a probe for the zone total, the zone pages, then the
 * subdomain count and the traffic figures side by side. One counter marks the newest full load and
 * a second the newest analytics run; a coroutine compares its own number after waiting and drops
 * its answer when overtaken. The zones, account and token of the last good load are kept, so a new
 * time range asks for analytics alone. Figures carry a "known" flag, which tells an unread number
 * from a real 0.
 */
#include "viewmodels/DashboardViewModel.h"

#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "networking/RequestBudget.h"
#include "platform/Cancellation.h"
#include "viewmodels/NotifyingSetter.h"

#include <QPointer>

#include <algorithm>
#include <memory>
#include <vector>

DashboardViewModel::DashboardViewModel(QObject *parent) : QObject(parent), m_cancel(Cancellation::make()) {}

// Both counters move before the cancel, so a coroutine that the cancel resumes already finds
// itself overtaken. The cancelled object is then replaced, because later loads need one that is
// not cancelled. The progress is reset here since an overtaken count no longer resets it.
void DashboardViewModel::cancelLoads()
{
    ++m_generation;
    ++m_analyticsGeneration;
    m_cancel->cancel();
    m_cancel = Cancellation::make();
    setCountProgress(0, 0, std::nullopt);
}

// The three values change together under one signal; 0, 0 and no wait stand for no count running.
void DashboardViewModel::setCountProgress(int read, int total, std::optional<Clock::Instant> waitUntil)
{
    if (m_countRead == read && m_countTotal == total && m_countWaitUntil == waitUntil)
        return;
    m_countRead = read;
    m_countTotal = total;
    m_countWaitUntil = waitUntil;
    emit countProgressChanged();
}

DashboardViewModel::~DashboardViewModel() = default;

QList<int> DashboardViewModel::zonePagesToFetch(int totalSites)
{
    // The lower bound of 1 makes a total of 0, which may also mean an unreadable total, still give
    // page 1. A wanted number equal to one page's size gives one page; one zone more gives two.
    const int wanted = std::clamp(totalSites, 1, maxFetchedZones);
    QList<int> pages;
    for (int page = 1; (page - 1) * zonesPerAPIPage < wanted; ++page)
        pages.append(page);
    return pages;
}

// Estimates the active zones when only part of them was fetched: 30 active among 40 fetched of 100
// gives 75. The fraction is cut off, so 1 of 3 fetched out of 10 gives 3. With everything fetched,
// or a total left at 0 because it did not read, the counted number is returned as it is.
int DashboardViewModel::scaledActiveSites(int activeFetched, int fetched, int totalSites)
{
    if (fetched <= 0)
        return 0;
    if (fetched >= totalSites)
        return activeFetched;
    return int(double(activeFetched) / double(fetched) * double(totalSites));
}

bool DashboardViewModel::isSubdomainRecord(const DNSRecord &record, const QString &zoneName)
{
    if (record.type.toUpper() != QLatin1String("CNAME"))
        return false;
    QString name = record.name.toLower();
    qsizetype start = 0, end = name.size();
    // Both loops stop when the ends meet, so a name of dots alone becomes empty rather than being
    // read past its end.
    while (start < end && name[start] == QLatin1Char('.'))
        ++start;
    while (end > start && name[end - 1] == QLatin1Char('.'))
        --end;
    name = name.mid(start, end - start);
    return !name.isEmpty() && name != QLatin1String("@") && name != zoneName.toLower();
}

// Matches parts of the text in any case, so a longer message that contains "Not Authorized" is
// replaced too; other texts pass through unchanged.
QString DashboardViewModel::analyticsErrorText(const QString &errorText)
{
    const QString lower = errorText.toLower();
    if (lower.contains(QLatin1String("not authorized")) || lower.contains(QLatin1String("authentication")))
        return permissionText;
    return errorText;
}

void DashboardViewModel::setIsLoading(bool value)
{
    setNotifying(this, m_isLoading, value, &DashboardViewModel::isLoadingChanged);
}

void DashboardViewModel::setIsLoadingAnalytics(bool value)
{
    setNotifying(this, m_isLoadingAnalytics, value, &DashboardViewModel::isLoadingAnalyticsChanged);
}

void DashboardViewModel::setTotalSubdomains(int value)
{
    setNotifying(this, m_totalSubdomains, value, &DashboardViewModel::totalSubdomainsChanged);
}

void DashboardViewModel::setAnalytics(const std::optional<AggregatedZoneAnalytics> &analytics,
                                      const std::optional<Coverage> &partial)
{
    // Figures and coverage are both stored before the one signal, so a listener never sees new
    // figures beside the coverage of old ones.
    m_aggregatedAnalytics = analytics;
    m_partial = partial;
    emit aggregatedAnalyticsChanged();
}

void DashboardViewModel::setAnalyticsErrorMessage(const std::optional<QString> &message)
{
    setNotifying(this, m_analyticsErrorMessage, message, &DashboardViewModel::analyticsErrorMessageChanged);
}

void DashboardViewModel::setErrorMessage(const std::optional<QString> &message)
{
    setNotifying(this, m_errorMessage, message, &DashboardViewModel::errorMessageChanged);
}

void DashboardViewModel::loadDashboardData(const QString &token, const std::optional<QString> &accountId,
                                           std::optional<QList<Account>> knownAccounts)
{
    const quint64 generation = ++m_generation;
    ++m_analyticsGeneration; // the earlier load's analytics are overtaken too
    setIsLoading(true);
    // An overtaken analytics run leaves this flag alone, so it has to be cleared here.
    setIsLoadingAnalytics(false);
    setErrorMessage(std::nullopt);
    setAnalytics(std::nullopt, std::nullopt);
    setAnalyticsErrorMessage(std::nullopt);
    // Nothing is known of this load's figures until each is read.
    m_sitesKnown = m_accountsKnown = m_activeKnown = m_subdomainsKnown = false;
    m_countFailures = 0;
    // Emitted by hand because the known flags were cleared above, which matters to listeners even
    // when the numbers stay the same.
    emit totalSitesChanged();
    emit totalAccountsChanged();
    emit activeSitesChanged();
    setTotalSubdomains(0);
    emit totalSubdomainsChanged();
    // The coroutine starts running within this call, up to its first real wait, so the resets
    // above must come first. It takes its arguments by value because it outlives the caller's.
    runLoad(generation, token, accountId, std::move(knownAccounts));
}

QCoro::Task<> DashboardViewModel::runLoad(quint64 generation, QString token, std::optional<QString> accountId,
                                          std::optional<QList<Account>> knownAccounts)
{
    QPointer<DashboardViewModel> self(this);
    // The pointer is tested first: once the model is destroyed, its counter may no longer be read.
    const auto current = [&] { return self && generation == m_generation; };
    QList<Zone> fetched;
    std::optional<QString> analyticsAccount;
    try {
        // The client holds the cancellation object of this moment; a later cancelLoads swaps the
        // member but still cancels this one.
        const CloudflareAPIClient client(token, m_cancel);
        QList<Account> accounts;
        if (knownAccounts)
            accounts = std::move(*knownAccounts);
        else
            accounts = co_await client.listAccounts();
        if (!current())
            co_return;
        m_totalAccounts = int(accounts.size());
        m_accountsKnown = true;
        emit totalAccountsChanged();

        const ZonesResponse probe = co_await client.listZones(accountId, 1, zonesCountPerPage, std::nullopt);
        if (!current())
            co_return;
        // Without paging information the probe's own zones are taken as the whole list. Otherwise
        // only its total is used and the zones are read again page by page.
        if (!probe.resultInfo) {
            fetched = probe.result;
            m_totalSites = int(fetched.size());
            m_sitesKnown = true;
            emit totalSitesChanged();
        } else {
            // A total that does not read is unknown, not 0: one page is read.
            m_totalSites = int(std::clamp<qint64>(probe.resultInfo->totalCount.value_or(0), 0, INT_MAX));
            m_sitesKnown = probe.resultInfo->totalCount.has_value();
            emit totalSitesChanged();
            for (int page : zonePagesToFetch(m_totalSites)) {
                const ZonesResponse response = co_await client.listZones(accountId, page, zonesPerAPIPage, std::nullopt);
                if (!current())
                    co_return;
                fetched += response.result;
                // A page that is not full is taken as the last, even when the total promised more.
                if (response.result.size() < zonesPerAPIPage)
                    break;
            }
            // Whole pages are read, so the last one can carry the list past the cap.
            if (fetched.size() > maxFetchedZones)
                fetched = fetched.mid(0, maxFetchedZones);
        }
        const int active = int(std::count_if(fetched.begin(), fetched.end(),
                                             [](const Zone &zone) { return zone.status == QLatin1String("active"); }));
        m_activeSites = scaledActiveSites(active, int(fetched.size()), m_totalSites);
        m_activeKnown = true;
        emit activeSitesChanged();

        m_lastLoadedZones = fetched;
        // Analytics need one account: the chosen one, else the first listed. With neither, the
        // analytics step answers with the text asking for an account.
        m_lastAccountId = accountId ? accountId : (accounts.isEmpty() ? std::nullopt : std::optional(accounts.first().id));
        m_lastToken = token;
        analyticsAccount = m_lastAccountId;
        // The main loading flag ends here, with the zone figures in place; the count and the
        // analytics go on under their own indicators.
        setIsLoading(false);
    } catch (...) {
        // The error of an overtaken or cancelled load is dropped, so it cannot appear over the
        // newer load's state.
        if (!current())
            co_return;
        setErrorMessage(errorMessageOnly(std::current_exception()));
        setIsLoading(false);
        setIsLoadingAnalytics(false);
        co_return;
    }
    if (fetched.isEmpty()) {
        // No zones: no subdomains, read as such.
        m_subdomainsKnown = true;
        emit totalSubdomainsChanged();
        co_return;
    }
    co_await loadSubdomainCountAndAnalytics(generation, m_analyticsGeneration, token, fetched, analyticsAccount);
}

// Takes both numbers because the two results can go stale separately: a time range changed during
// the count overtakes the analytics, while the count still applies.
QCoro::Task<> DashboardViewModel::loadSubdomainCountAndAnalytics(quint64 generation, quint64 analyticsGeneration,
                                                                 QString token, QList<Zone> zones,
                                                                 std::optional<QString> accountId)
{
    QPointer<DashboardViewModel> self(this);
    setIsLoadingAnalytics(true);
    setAnalyticsErrorMessage(std::nullopt);
    // Both run at once; the count is awaited first.
    QCoro::Task<SubdomainCount> count = loadSubdomainCount(generation, token, zones);
    QCoro::Task<AnalyticsOutcome> analytics = loadAccountAnalyticsOnly(token, accountId, m_analyticsTimeRange, zones, m_cancel);
    const SubdomainCount subdomains = co_await count;
    const AnalyticsOutcome outcome = co_await analytics;
    if (!self)
        co_return;
    if (generation == m_generation) {
        // A single failed zone makes the total unknown; the partial sum is stored all the same,
        // with the number of failures beside it.
        m_subdomainsKnown = subdomains.failed == 0;
        m_countFailures = subdomains.failed;
        setTotalSubdomains(subdomains.total);
        emit totalSubdomainsChanged();
    }
    if (analyticsGeneration == m_analyticsGeneration) {
        setAnalyticsErrorMessage(outcome.message);
        setAnalytics(outcome.analytics, outcome.partial);
        setIsLoadingAnalytics(false);
    }
}

QCoro::Task<DashboardViewModel::SubdomainCount> DashboardViewModel::loadSubdomainCount(quint64 generation, QString token,
                                                                                   QList<Zone> zones)
{
    // A few listings in flight at once, within the request budget; a zone whose listing fails is counted as
    // failed, and the total is then not known.
    struct Count
    {
        QList<Zone> zones;
        int next = 0;
        int read = 0;
        int total = 0;
        int failed = 0;
        std::shared_ptr<Cancellation> cancel;
        quint64 generation = 0;
        QPointer<DashboardViewModel> model;
        bool current() const { return model && model->m_generation == generation; }
    };
    // Shared ownership keeps the tally alive for each worker and for the wait callback, whichever
    // finishes last.
    auto count = std::make_shared<Count>();
    count->zones = std::move(zones);
    count->cancel = m_cancel;
    count->generation = generation;
    count->model = this;
    setCountProgress(0, int(count->zones.size()), std::nullopt);
    // The lambda captures nothing on purpose: parameters are copied into the coroutine's frame,
    // whereas captures would live in the lambda object and could be gone when a worker resumes.
    auto worker = [](QString token, std::shared_ptr<Count> count) -> QCoro::Task<> {
        const CloudflareAPIClient client(token, count->cancel);
        const auto waiting = [count](std::optional<Clock::Instant> until) {
            if (count->current())
                count->model->setCountProgress(count->read, int(count->zones.size()), until);
        };
        while (count->next < count->zones.size()) {
            // A refused turn or a newer load ends the worker; the zones left unread are added to
            // the failures at the end.
            if (!co_await RequestBudget::shared().fanOutTurn(count->cancel, waiting) || !count->current())
                co_return;
            // Tested again because other workers may have taken the last zones while this one
            // waited for its turn.
            if (count->next >= count->zones.size())
                break;
            // Nothing is awaited between the test above and this step, so workers alternating on
            // one thread cannot take the same zone.
            const Zone zone = count->zones[count->next++];
            try {
                const DNSRecordsResponse response = co_await client.listDNSRecords(zone.id);
                // What a page the server overfilled held past it was not kept: the zone's count is unknown.
                if (response.pastLastPage > 0)
                    ++count->failed;
                else
                    count->total += int(std::count_if(response.result.begin(), response.result.end(), [&](const DNSRecord &record) {
                        return isSubdomainRecord(record, zone.name);
                    }));
            } catch (...) {
                // The failure stays with this zone, and the worker goes on to the next.
                ++count->failed;
            }
            // Counts finished zones, failed ones included, so the progress still reaches the total
            // when listings fail.
            ++count->read;
            if (count->current())
                count->model->setCountProgress(count->read, int(count->zones.size()), count->model->m_countWaitUntil);
        }
    };
    std::vector<QCoro::Task<>> workers;
    for (int i = 0; i < std::min<qsizetype>(RequestBudget::fanOutWidth, count->zones.size()); ++i)
        workers.push_back(worker(token, count));
    for (auto &task : workers)
        co_await task;
    // An overtaken count leaves the progress alone, since it may already belong to a newer load.
    if (count->current())
        setCountProgress(0, 0, std::nullopt);
    // Zones never finished count as failed: of 10 zones, 7 finished with 2 failures give 2 + 10 -
    // 7 = 5.
    co_return SubdomainCount{count->total, count->failed + int(count->zones.size()) - count->read};
}

// Stores nothing in the model: the outcome goes back to the caller, which checks that it is still
// the newest before applying it.
QCoro::Task<DashboardViewModel::AnalyticsOutcome> DashboardViewModel::loadAccountAnalyticsOnly(
    QString token, std::optional<QString> accountId, AnalyticsTimeRange range, QList<Zone> zones,
    std::shared_ptr<Cancellation> cancel)
{
    AnalyticsOutcome outcome;
    if (!accountId) {
        outcome.message = selectAccountText;
        co_return outcome;
    }
    // Worked out once, so the account query and the zone queries that may follow cover the same
    // span.
    const auto [since, until] = sinceUntil(range);
    const CloudflareAPIClient client(token, cancel);
    QString accountError;
    try {
        const auto result = co_await client.getAccountAnalyticsGraphQL(*accountId, since, until);
        // An empty result is still an answer: the outcome then holds neither figures nor message,
        // and the zones are not asked.
        if (result)
            outcome.analytics = AggregatedZoneAnalytics::fromAccount(*result);
        co_return outcome;
    } catch (...) {
        accountError = errorMessageOnly(std::current_exception());
    }

    if (zones.isEmpty()) {
        outcome.message = analyticsErrorText(accountError);
        co_return outcome;
    }
    // The account query failed: sum the zones' own figures, one zone at a time.
    AggregatedZoneAnalytics sum;
    // Holds the number of zones asked about, not of those that answered; the coverage set below
    // tells the two apart.
    sum.zoneCount = int(zones.size());
    int answered = 0;
    for (const Zone &zone : zones) {
        // A refused turn ends the loop, and whatever was summed so far is still used.
        if (!co_await RequestBudget::shared().fanOutTurn(cancel))
            break;
        try {
            const auto result = co_await client.getZoneAnalyticsGraphQL(zone.id, since, until);
            // Counted before the result is looked at, so a zone that answers without figures is
            // not taken for a failed one.
            ++answered;
            if (result) {
                sum.totalRequests = addedCounts(sum.totalRequests, result->totalRequests);
                sum.totalBandwidth = addedCounts(sum.totalBandwidth, result->totalBandwidth);
            }
        } catch (...) {
        }
    }
    if (answered == 0) {
        // Zeros would read as "no traffic"; say why there are no figures instead.
        outcome.message = analyticsErrorText(accountError);
        co_return outcome;
    }
    outcome.analytics = sum;
    // With 5 of 8 zones answering the coverage is {5, 8}; when all 8 answer it stays unset.
    if (answered < zones.size())
        outcome.partial = Coverage{answered, int(zones.size())};
    co_return outcome;
}

void DashboardViewModel::setAnalyticsTimeRange(AnalyticsTimeRange range)
{
    // Kept even when no zones are loaded yet, since the next full load reads the range from here.
    m_analyticsTimeRange = range;
    emit analyticsTimeRangeChanged();
    if (m_lastLoadedZones.isEmpty())
        return;
    refreshAnalyticsOnly();
}

void DashboardViewModel::refreshAnalyticsOnly()
{
    if (m_lastLoadedZones.isEmpty() || !m_lastToken)
        return;
    // Only the analytics counter moves, so a subdomain count in progress carries on and still
    // applies.
    runAnalyticsOnly(++m_analyticsGeneration);
}

QCoro::Task<> DashboardViewModel::runAnalyticsOnly(quint64 analyticsGeneration)
{
    QPointer<DashboardViewModel> self(this);
    setAnalyticsErrorMessage(std::nullopt);
    setIsLoadingAnalytics(true);
    const AnalyticsOutcome outcome =
        co_await loadAccountAnalyticsOnly(*m_lastToken, m_lastAccountId, m_analyticsTimeRange, m_lastLoadedZones, m_cancel);
    // An overtaken run also leaves the loading flag alone, as it now belongs to the newer one.
    if (!self || analyticsGeneration != m_analyticsGeneration)
        co_return;
    setAnalyticsErrorMessage(outcome.message);
    setAnalytics(outcome.analytics, outcome.partial);
    setIsLoadingAnalytics(false);
}
