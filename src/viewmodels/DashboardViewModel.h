#pragma once

#include "models/Account.h"
#include "models/AnalyticsGraphQL.h"
#include "models/AnalyticsTimeRange.h"
#include "models/DNSRecord.h"
#include "models/Zone.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

class Cancellation;
class CloudflareAPIClient;

// The figures of the dashboard: accounts, sites, active sites and CNAME subdomains of the token, and
// one account's traffic over a chosen range. Everything comes from the API; nothing is stored.
//
// Loads and range changes carry generations: an answer that a later load or range change has
// overtaken is dropped instead of overwriting newer figures.
class DashboardViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int totalSites READ totalSites NOTIFY totalSitesChanged)
    Q_PROPERTY(int totalAccounts READ totalAccounts NOTIFY totalAccountsChanged)
    Q_PROPERTY(int activeSites READ activeSites NOTIFY activeSitesChanged)
    Q_PROPERTY(int totalSubdomains READ totalSubdomains NOTIFY totalSubdomainsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isLoadingAnalytics READ isLoadingAnalytics NOTIFY isLoadingAnalyticsChanged)

public:
    static inline const QString selectAccountText =
        QStringLiteral("Select an account in the sidebar to view account analytics.");
    static inline const QString permissionText =
        QStringLiteral("Account analytics require an API token with Analytics (Read) permission.");
    // The zones endpoint serves at most this many per request; the dashboard reads at most two pages.
    static constexpr int zonesPerAPIPage = 50;
    // The first request only reads result_info.total_count: the smallest page the API serves.
    static constexpr int zonesCountPerPage = 5;
    static constexpr int maxFetchedZones = 100;

    explicit DashboardViewModel(QObject *parent = nullptr);
    ~DashboardViewModel() override;

    int totalSites() const { return m_totalSites; }
    int totalAccounts() const { return m_totalAccounts; }
    int activeSites() const { return m_activeSites; }
    int totalSubdomains() const { return m_totalSubdomains; }
    // Whether the latest load read each figure. One it could not read is unknown, never 0: the screen draws
    // it so, beside the load's error. The subdomain count is known once every zone's listing answered.
    bool totalSitesKnown() const { return m_sitesKnown; }
    bool totalAccountsKnown() const { return m_accountsKnown; }
    bool activeSitesKnown() const { return m_activeKnown; }
    bool totalSubdomainsKnown() const { return m_subdomainsKnown; }
    // Zones whose listing failed in the latest subdomain count.
    int subdomainCountFailures() const { return m_countFailures; }
    const std::optional<AggregatedZoneAnalytics> &aggregatedAnalytics() const { return m_aggregatedAnalytics; }
    AnalyticsTimeRange analyticsTimeRange() const { return m_analyticsTimeRange; }
    bool isLoading() const { return m_isLoading; }
    bool isLoadingAnalytics() const { return m_isLoadingAnalytics; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const std::optional<QString> &analyticsErrorMessage() const { return m_analyticsErrorMessage; }
    // When the figures were summed over zones and some of them did not answer: how many did.
    struct Coverage
    {
        int answered = 0;
        int asked = 0;
    };
    const std::optional<Coverage> &partialAnalytics() const { return m_partial; }
    // The subdomain count under way: zones read so far of all, and the request budget's wait when it
    // waits (none while it sends or when no count runs).
    int countZonesRead() const { return m_countRead; }
    int countZonesTotal() const { return m_countTotal; }
    const std::optional<Clock::Instant> &countWaitUntil() const { return m_countWaitUntil; }

    // Reloads every figure; `accountId` absent lists the zones of every account and takes the
    // analytics of the first account the token reaches.
    // `knownAccounts`: the account list the main screen has already read, so it is not read again.
    void loadDashboardData(const QString &token, const std::optional<QString> &accountId,
                           std::optional<QList<Account>> knownAccounts = std::nullopt);
    // Every load under way stops before its next request: the screen is gone.
    void cancelLoads();
    // Selects the range and reloads the analytics alone (when zones have been loaded).
    void setAnalyticsTimeRange(AnalyticsTimeRange range);
    // Reloads the analytics of the current range.
    void refreshAnalyticsOnly();

    // --- The rules, pure -------------------------------------------------------------------------
    // The API pages (of at most 50) read to fetch up to 100 zones of `totalSites`.
    static QList<int> zonePagesToFetch(int totalSites);
    // Active count scaled to the whole when only part of the zones was fetched; 0 when none was.
    static int scaledActiveSites(int activeFetched, int fetched, int totalSites);
    // A CNAME below the zone: type CNAME (any case), name (lower case, dots trimmed at both ends) not
    // empty, not "@", and not the zone name itself.
    static bool isSubdomainRecord(const DNSRecord &record, const QString &zoneName);
    // The text shown in place of the analytics for a failed account query.
    static QString analyticsErrorText(const QString &errorText);

signals:
    void totalSitesChanged();
    void totalAccountsChanged();
    void activeSitesChanged();
    void totalSubdomainsChanged();
    void aggregatedAnalyticsChanged();
    void analyticsTimeRangeChanged();
    void isLoadingChanged();
    void isLoadingAnalyticsChanged();
    void errorMessageChanged();
    void analyticsErrorMessageChanged();
    void countProgressChanged();

private:
    struct AnalyticsOutcome
    {
        std::optional<AggregatedZoneAnalytics> analytics;
        std::optional<QString> message;
        std::optional<Coverage> partial;
    };

    QCoro::Task<> runLoad(quint64 generation, QString token, std::optional<QString> accountId,
                          std::optional<QList<Account>> knownAccounts);
    QCoro::Task<> loadSubdomainCountAndAnalytics(quint64 generation, quint64 analyticsGeneration, QString token,
                                                 QList<Zone> zones, std::optional<QString> accountId);
    QCoro::Task<> runAnalyticsOnly(quint64 analyticsGeneration);
    static QCoro::Task<AnalyticsOutcome> loadAccountAnalyticsOnly(QString token, std::optional<QString> accountId,
                                                                  AnalyticsTimeRange range, QList<Zone> zones,
                                                                  std::shared_ptr<Cancellation> cancel);
    struct SubdomainCount
    {
        int total = 0;
        int failed = 0;
    };
    QCoro::Task<SubdomainCount> loadSubdomainCount(quint64 generation, QString token, QList<Zone> zones);
    void setCountProgress(int read, int total, std::optional<Clock::Instant> waitUntil);

    void setIsLoading(bool value);
    void setIsLoadingAnalytics(bool value);
    void setTotalSubdomains(int value);
    void setAnalytics(const std::optional<AggregatedZoneAnalytics> &analytics, const std::optional<Coverage> &partial);
    void setAnalyticsErrorMessage(const std::optional<QString> &message);
    void setErrorMessage(const std::optional<QString> &message);

    int m_totalSites = 0;
    int m_totalAccounts = 0;
    int m_activeSites = 0;
    int m_totalSubdomains = 0;
    bool m_sitesKnown = false;
    bool m_accountsKnown = false;
    bool m_activeKnown = false;
    bool m_subdomainsKnown = false;
    int m_countFailures = 0;
    std::optional<AggregatedZoneAnalytics> m_aggregatedAnalytics;
    std::optional<Coverage> m_partial;
    AnalyticsTimeRange m_analyticsTimeRange = AnalyticsTimeRange::last7d;
    bool m_isLoading = false;
    bool m_isLoadingAnalytics = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_analyticsErrorMessage;

    QList<Zone> m_lastLoadedZones;
    std::optional<QString> m_lastAccountId;
    std::optional<QString> m_lastToken;
    quint64 m_generation = 0;
    quint64 m_analyticsGeneration = 0;
    int m_countRead = 0;
    int m_countTotal = 0;
    std::optional<Clock::Instant> m_countWaitUntil;
    // Cut by cancelLoads: fan-outs waiting for the request budget end at once.
    std::shared_ptr<Cancellation> m_cancel;
};
