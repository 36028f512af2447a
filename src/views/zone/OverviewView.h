#pragma once

#include "models/AnalyticsTimeRange.h"
#include "models/AnalyticsGraphQL.h"
#include "models/ZoneDetail.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
class SegmentedPicker;

// The zone screen's Overview tab: analytics totals for the chosen range and the zone's facts. It only
// presents what its host hands it and reports one action back, the choice of another range.
class OverviewView : public QWidget
{
    Q_OBJECT
public:
    using TimeRangeCallback = std::function<void(AnalyticsTimeRange)>;

    struct Row
    {
        QString label;
        QString value;
        bool operator==(const Row &) const = default;
    };
    struct Section
    {
        QString title;
        QList<Row> rows;
    };
    struct Tile
    {
        QString title;
        QString value;
        QString icon;
    };

    OverviewView(std::optional<ZoneDetail> zoneDetail, std::optional<ZoneAnalyticsGraphQLResult> zoneAnalytics,
                 std::optional<QString> zoneAnalyticsError, AnalyticsTimeRange analyticsTimeRange,
                 TimeRangeCallback onTimeRangeChange, QWidget *parent = nullptr);

    // The host hands new values; the tab redraws from them.
    void setValues(std::optional<ZoneDetail> zoneDetail, std::optional<ZoneAnalyticsGraphQLResult> zoneAnalytics,
                   std::optional<QString> zoneAnalyticsError, AnalyticsTimeRange analyticsTimeRange);

    // What the information cards show, in order: "Basic Information", "Account" (when present), "Plan"
    // (when present), "Additional Information". A row whose source is absent is left out. Dates are shown
    // in `timeZone`.
    static QList<Section> informationSections(const ZoneDetail &detail,
                                              const QTimeZone &timeZone = QTimeZone::systemTimeZone());
    // The four tiles, left to right.
    static QList<Tile> analyticsTiles(const ZoneAnalyticsGraphQLResult &analytics);
    // An ISO 8601 date-time with fractional seconds as a medium date with short time; any other text
    // (a time stamp without fractional seconds included) unchanged.
    static QString formatDate(const QString &text, const QTimeZone &timeZone = QTimeZone::systemTimeZone());
    // Bytes, 1024-based, in KB, MB or GB.
    static QString formatBandwidth(qint64 bytes);

    SegmentedPicker *rangePicker() const { return m_picker; }

private:
    void rebuild();
    QWidget *buildAnalyticsSection(QWidget *parent);
    // `more`: servers the answer named past those kept.
    QWidget *buildNameServerSection(const QString &title, const QStringList &servers, qsizetype more, QWidget *parent);

    std::optional<ZoneDetail> m_zoneDetail;
    std::optional<ZoneAnalyticsGraphQLResult> m_zoneAnalytics;
    std::optional<QString> m_zoneAnalyticsError;
    AnalyticsTimeRange m_analyticsTimeRange;
    TimeRangeCallback m_onTimeRangeChange;

    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
    SegmentedPicker *m_picker = nullptr;
};
