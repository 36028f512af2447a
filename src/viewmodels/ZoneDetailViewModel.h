#pragma once

#include "models/AnalyticsTimeRange.h"
#include "models/ZoneDetail.h"
#include "models/AnalyticsGraphQL.h"

#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

// The tabs of the zone screen, in the order the tab bar shows them.
enum class ZoneDetailTab { overview, dns, ssl, security, danger };

QList<ZoneDetailTab> allZoneDetailTabs();
// The tab title: "Overview", "DNS", "SSL/TLS", "Security", "Danger".
QString rawValue(ZoneDetailTab tab);
// Exactly one of the five titles; anything else gives nothing.
std::optional<ZoneDetailTab> zoneDetailTabFromRaw(const QString &raw);

// The zone screen's model: the details of one zone, its analytics totals for the chosen range and the
// selected tab. Operations return at once; their outcome arrives through the change signals.
//
// Loads can overlap (a reload, a range change while the details load): the latest request wins, so a
// late answer of an earlier request is dropped and `isLoading` ends with the latest details load.
//
// Owned by std::shared_ptr: a running request keeps the model alive until it has applied its answer.
class ZoneDetailViewModel : public QObject, public std::enable_shared_from_this<ZoneDetailViewModel>
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)

public:
    // How the permission message reads: the long form after opening a zone, the short one after a
    // range change.
    enum class PermissionMessageForm { long_, short_ };

    static inline const QString permissionMessageLong = QStringLiteral(
        "Analytics require an API token with Analytics (Read) permission. If you updated permissions in "
        "Cloudflare, re-save your token in Settings.");
    static inline const QString permissionMessageShort =
        QStringLiteral("Analytics require an API token with Analytics (Read) permission.");

    explicit ZoneDetailViewModel(QObject *parent = nullptr);

    const std::optional<ZoneDetail> &zoneDetail() const { return m_zoneDetail; }
    const std::optional<ZoneAnalyticsGraphQLResult> &zoneAnalytics() const { return m_zoneAnalytics; }
    const std::optional<QString> &zoneAnalyticsError() const { return m_zoneAnalyticsError; }
    AnalyticsTimeRange analyticsTimeRange() const { return m_analyticsTimeRange; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    ZoneDetailTab selectedTab() const { return m_selectedTab; }
    // Only the screen's tab bar calls this; it starts nothing.
    void setSelectedTab(ZoneDetailTab tab);

    // Loads the zone's details with `token`, then the analytics of the selected range.
    void loadZoneDetails(const QString &zoneId, const QString &token);
    // Every load under way stops before its next request: the screen is gone.
    void cancelLoads() { ++m_detailsGeneration; ++m_analyticsGeneration; }
    // Selects `range` and, once a zone has been loaded, requests its analytics for that range.
    void setAnalyticsTimeRange(AnalyticsTimeRange range);

    // The text of a failed details load: decoding failures spelled out by kind, otherwise the error's
    // own text (an HTTP failure without its status).
    static QString detailsFailureText(std::exception_ptr error);
    static QString detailsFailureText(const std::exception &error);
    // The text of a failed analytics load: the permission message when the error's text mentions a
    // permission problem, otherwise that text unchanged.
    static QString analyticsFailureText(const QString &errorText, PermissionMessageForm form);

signals:
    void zoneDetailChanged();
    void zoneAnalyticsChanged();
    void zoneAnalyticsErrorChanged();
    void analyticsTimeRangeChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void selectedTabChanged();
    // Any of the above.
    void changed();

private:
    void runDetailsLoad(QString zoneId, QString token, quint64 generation);
    void runAnalyticsLoad(QString zoneId, QString token, QDateTime since, QDateTime until, quint64 generation,
                          PermissionMessageForm form);
    void applyAnalytics(std::optional<ZoneAnalyticsGraphQLResult> result);
    void applyAnalyticsFailure(const QString &text);

    void setZoneDetail(std::optional<ZoneDetail> v);
    void setZoneAnalytics(std::optional<ZoneAnalyticsGraphQLResult> v);
    void setZoneAnalyticsError(std::optional<QString> v);
    void setIsLoading(bool v);
    void setErrorMessage(std::optional<QString> v);

    std::optional<ZoneDetail> m_zoneDetail;
    std::optional<ZoneAnalyticsGraphQLResult> m_zoneAnalytics;
    std::optional<QString> m_zoneAnalyticsError;
    AnalyticsTimeRange m_analyticsTimeRange = AnalyticsTimeRange::last24h;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    ZoneDetailTab m_selectedTab = ZoneDetailTab::overview;

    // What the latest load was made with; range changes reuse them.
    std::optional<QString> m_lastZoneId;
    std::optional<QString> m_token;
    // Latest-wins counters of the details load and of analytics requests (a load's own analytics too).
    quint64 m_detailsGeneration = 0;
    quint64 m_analyticsGeneration = 0;
};
