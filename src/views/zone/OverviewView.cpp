/*
 * Builds the Overview tab from the values it holds: zone details, analytics or their error, and
 * the chosen time range. Each change, whether new values from the host or changed preferences,
 * goes through rebuild(), which throws the whole content widget away and makes a new one, so no
 * child widget has to be updated in place. What the cards say is worked out by static functions
 * that return plain rows and tiles, and the building methods turn these into widgets. A pick in
 * the time range picker goes out through the host's callback and changes nothing here; the tab
 * shows the new range once the host hands it back through setValues().
 */
#include "views/zone/OverviewView.h"

#include "config/DesignSystem.h"
#include "models/AnalyticsDisplay.h"
#include "models/HiddenCharacters.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/DisplayFormat.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/DestructiveConfirmation.h"
#include "views/components/ElidedName.h"
#include "views/components/RowWindow.h"
#include "views/components/ServerText.h"
#include "views/components/TileGridLayout.h"
#include "views/zone/CardFrame.h"
#include "views/zone/InfoRow.h"
#include "views/zone/OverviewStatTile.h"
#include "views/zone/SectionView.h"
#include "views/zone/SegmentedPicker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using C = DesignSystem::Color;

// Name servers in view at once; a longer list scrolls inside its card.
constexpr int nameServerRowsInView = 8;

QString yesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

// A small busy indicator beside a text.
QWidget *loadingRow(const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new ActivityIndicator(16, row), 0, Qt::AlignVCenter);
    layout->addWidget(makeLabel(text, UserPreferencesService::shared().getFont(14), namedColor(C::secondaryLabel), row));
    // The stretch takes the spare width, so the text stays next to the indicator when the row is
    // wider than both.
    layout->addStretch(1);
    return row;
}

// The analytics tiles in one row while each has the width its figure and title take, else in two rows of
// two (or one column), so that no figure is cut in a narrow window.
QWidget *tileGrid(const QList<QWidget *> &tiles, int spacing, QWidget *parent)
{
    auto *grid = new QWidget(parent);
    auto *layout = new TileGridLayout(grid);
    layout->setSpacing(spacing);
    // The tiles arrive without a parent; adding them to the grid's layout makes them children of
    // the grid, which then owns them.
    for (QWidget *tile : tiles)
        layout->addWidget(tile);
    return grid;
}

} // namespace

// The outer layout and its margins are made once and stay for the life of the tab, while rebuild()
// swaps the single widget inside. The layout must therefore exist before the first rebuild().
// Fonts and the accent colour are read while building, which is why a preference change runs a
// full rebuild too.
OverviewView::OverviewView(std::optional<ZoneDetail> zoneDetail, std::optional<ZoneAnalyticsGraphQLResult> zoneAnalytics,
                           std::optional<QString> zoneAnalyticsError, AnalyticsTimeRange analyticsTimeRange,
                           TimeRangeCallback onTimeRangeChange, QWidget *parent)
    : QWidget(parent), m_zoneDetail(std::move(zoneDetail)), m_zoneAnalytics(std::move(zoneAnalytics)),
      m_zoneAnalyticsError(std::move(zoneAnalyticsError)), m_analyticsTimeRange(analyticsTimeRange),
      m_onTimeRangeChange(std::move(onTimeRangeChange))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(20, 20, 20, 20);
    m_layout->setSpacing(0);
    rebuild();
    connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, this, &OverviewView::rebuild);
}

// Replaces all four values together, so an empty optional also clears what was shown: without
// details the tab returns to its loading row, and without analytics and error the analytics card
// does. The callback given at construction stays in use.
void OverviewView::setValues(std::optional<ZoneDetail> zoneDetail, std::optional<ZoneAnalyticsGraphQLResult> zoneAnalytics,
                             std::optional<QString> zoneAnalyticsError, AnalyticsTimeRange analyticsTimeRange)
{
    m_zoneDetail = std::move(zoneDetail);
    m_zoneAnalytics = std::move(zoneAnalytics);
    m_zoneAnalyticsError = std::move(zoneAnalyticsError);
    m_analyticsTimeRange = analyticsTimeRange;
    rebuild();
}

void OverviewView::rebuild()
{
    if (m_content) {
        m_layout->removeWidget(m_content);
        // A rebuild can start inside the picker's own signal, when the host's callback leads
        // straight back to setValues(). Deferred deletion keeps the old picker alive until that
        // call has returned; a plain delete would destroy it while it is still emitting.
        m_content->deleteLater();
    }
    // The old picker is a descendant of the content just given up, so the pointer is cleared here.
    // It stays null, and so does rangePicker(), while details are loading or when there is no
    // callback.
    m_picker = nullptr;
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    m_layout->addWidget(m_content);

    // The details decide whether anything else is shown: analytics that arrived earlier are held
    // but wait for them.
    if (!m_zoneDetail) {
        auto *row = loadingRow(QStringLiteral("Loading zone details…"), m_content);
        column->addWidget(row, 0, Qt::AlignHCenter);
        column->addStretch(1);
        return;
    }

    column->addWidget(buildAnalyticsSection(m_content));
    // The name-server cards hang on the title of the last section. informationSections() appends
    // that section even when it has no rows, so the cards get their place for each zone; renaming
    // the title there without changing it here would drop them.
    for (const Section &section : informationSections(*m_zoneDetail)) {
        // The name-server cards sit between "Plan" and "Additional Information".
        if (section.title == QLatin1String("Additional Information")) {
            // An absent list and an empty one are treated alike: no card at all, rather than a
            // card with only a heading.
            if (m_zoneDetail->nameServers && !m_zoneDetail->nameServers->isEmpty())
                column->addWidget(buildNameServerSection(QStringLiteral("Name Servers"), *m_zoneDetail->nameServers,
                                                         m_zoneDetail->nameServersMore, m_content));
            if (m_zoneDetail->originalNameServers && !m_zoneDetail->originalNameServers->isEmpty())
                column->addWidget(buildNameServerSection(QStringLiteral("Original Name Servers"),
                                                         *m_zoneDetail->originalNameServers,
                                                         m_zoneDetail->originalNameServersMore, m_content));
        }
        auto *view = new SectionView(section.title, m_content);
        view->setObjectName(QStringLiteral("section:") + section.title);
        for (const Row &row : section.rows)
            view->addContent(new InfoRow(row.label, row.value));
        column->addWidget(view);
    }
    column->addStretch(1);
}

QWidget *OverviewView::buildAnalyticsSection(QWidget *parent)
{
    const auto &prefs = UserPreferencesService::shared();
    auto *section = new SectionView(QStringLiteral("Analytics"), parent);
    section->setObjectName(QStringLiteral("section:Analytics"));
    auto *body = new QWidget();
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    // Without a callback a choice could have no effect, so the picker is left out.
    if (m_onTimeRangeChange) {
        QStringList labels;
        const auto ranges = allAnalyticsTimeRanges();
        for (AnalyticsTimeRange range : ranges)
            labels << shortLabel(range);
        m_picker = new SegmentedPicker(labels, body);
        m_picker->setObjectName(QStringLiteral("timeRangePicker"));
        m_picker->setAccessibleName(QStringLiteral("Time range"));
        m_picker->setMaximumWidth(280);
        m_picker->setAccentColor(prefs.getPrimaryColor());
        // The current segment is set before the signal is connected, so showing the present range
        // cannot come back to the host as a pick.
        m_picker->setCurrentIndex(int(ranges.indexOf(m_analyticsTimeRange)));
        auto callback = m_onTimeRangeChange;
        // The callback and the list of ranges are captured by value because the lambda runs long
        // after this method has returned. Labels and ranges share one order, so the picked index
        // leads straight to its range; an index outside the list is ignored.
        connect(m_picker, &SegmentedPicker::picked, this, [callback, ranges](int index) {
            if (index >= 0 && index < ranges.size())
                callback(ranges.at(index));
        });
        layout->addWidget(m_picker, 0, Qt::AlignLeft);
    }

    // Results come before an error, and an error before the loading row. If the host hands both
    // analytics and an error, the figures are shown and the error is not.
    if (m_zoneAnalytics) {
        // One colour for each tile, matched by position: primary for requests, indigo for
        // bandwidth, teal for page views, green for visitors. A fifth tile needs a fifth colour
        // here, since at(i) must not run past the end of the list.
        const QList<QColor> colours = {prefs.getPrimaryColor(), DesignSystem::color(C::indigo),
                                       DesignSystem::color(C::teal), DesignSystem::color(C::green)};
        const auto tileData = analyticsTiles(*m_zoneAnalytics);
        QList<QWidget *> tileWidgets;
        for (qsizetype i = 0; i < tileData.size(); ++i) {
            const Tile &t = tileData.at(i);
            tileWidgets << new OverviewStatTile(t.title, t.value, t.icon, colours.at(i));
        }
        auto *tiles = tileGrid(tileWidgets, 12, body);
        tiles->setObjectName(QStringLiteral("analyticsTiles"));
        layout->addWidget(tiles);
        auto *footnote = new QWidget(body);
        auto *footLayout = new QHBoxLayout(footnote);
        footLayout->setContentsMargins(0, 0, 0, 0);
        footLayout->setSpacing(4);
        footLayout->addWidget(makeSymbol(QStringLiteral("info.circle"), 10, namedColor(C::secondaryLabel), footnote));
        footLayout->addWidget(makeLabel(QStringLiteral("Data may reflect up to 24 hours depending on your Cloudflare plan."),
                                        prefs.getFont(10), namedColor(C::secondaryLabel), footnote));
        footLayout->addStretch(1);
        layout->addWidget(footnote);
    } else if (m_zoneAnalyticsError) {
        auto *row = new QWidget(body);
        row->setObjectName(QStringLiteral("analyticsError"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(12);
        auto *badge = new CardFrame(row);
        badge->setFixedSize(32, 32);
        badge->setRadius(8);
        badge->setFill([] { return namedColor(C::orange, 0.1); });
        auto *badgeLayout = new QVBoxLayout(badge);
        badgeLayout->setContentsMargins(0, 0, 0, 0);
        badgeLayout->addWidget(makeSymbol(QStringLiteral("exclamationmark.triangle.fill"), 14, namedColor(C::orange), badge),
                               0, Qt::AlignCenter);
        // The error text can wrap to several lines; top alignment keeps the badge beside the first
        // one.
        rowLayout->addWidget(badge, 0, Qt::AlignTop);
        auto *text = makeLabel(QString(), prefs.getFont(14), namedColor(C::secondaryLabel), row);
        text->setWordWrap(true);
        // The label is made empty and the message goes in through setServerText(), because this
        // text comes from outside the program, unlike the fixed captions.
        setServerText(text, *m_zoneAnalyticsError);
        rowLayout->addWidget(text, 1);
        layout->addWidget(row);
    } else {
        layout->addWidget(loadingRow(QStringLiteral("Loading analytics…"), body));
    }
    section->addContent(body);
    return section;
}

// Makes a card from two lambdas that it hands to a RowWindow: one builds a blank row, the other
// writes an entry into it. Both must stay valid after this method returns, so neither refers to
// its locals.
QWidget *OverviewView::buildNameServerSection(const QString &title, const QStringList &servers, qsizetype more,
                                             QWidget *parent)
{
    auto *section = new SectionView(title, parent);
    section->setObjectName(QStringLiteral("section:") + title);
    // The list is only shown: its first entries are kept, the rest counted, and only the rows in view exist.
    const QStringList shown = servers.mid(0, shownListEntries);
    // Builds the frame of a row without any entry's text. The divider sits in the same holder as
    // its row, so the two are handled as one widget.
    const auto make = [] {
        const auto &prefs = UserPreferencesService::shared();
        auto *holder = new QWidget();
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *row = new QWidget(holder);
        row->setObjectName(QStringLiteral("nameServerRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(16, 10, 16, 10);
        layout->setSpacing(12);
        auto *badge = new CardFrame(row);
        badge->setFixedSize(26, 26);
        badge->setRadius(6);
        badge->setFill([] { return namedColor(C::blue, 0.1); });
        auto *badgeLayout = new QVBoxLayout(badge);
        badgeLayout->setContentsMargins(0, 0, 0, 0);
        badgeLayout->addWidget(makeSymbol(QStringLiteral("server.rack"), 12, namedColor(C::blue), badge), 0, Qt::AlignCenter);
        layout->addWidget(badge);
        auto *name = new NameLabel(QString(), row);
        name->setObjectName(QStringLiteral("nameServer"));
        name->setFont(prefs.getSemiboldFont(14));
        name->setColor(namedColor(C::primaryLabel));
        name->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        layout->addWidget(name, 1);
        column->addWidget(row);
        QWidget *divider = makeDivider(58, holder);
        divider->setObjectName(QStringLiteral("nameServerDivider"));
        column->addWidget(divider);
        return holder;
    };
    const int total = int(shown.size());
    // The shortened list is captured by value and so lives as long as the lambda. The name label
    // and the divider are found by object name and used without a null check, so the names set in
    // make have to match these.
    const auto fill = [shown, total](QWidget *holder, int entry) {
        holder->findChild<NameLabel *>(QStringLiteral("nameServer"))->setText(shownName(shown.at(entry)));
        // Dividers go between rows, not below the last.
        holder->findChild<QWidget *>(QStringLiteral("nameServerDivider"))->setVisible(entry + 1 < total);
    };
    auto *rows = new RowWindow(nameServerRowsInView, make, fill);
    rows->setObjectName(QStringLiteral("nameServerRows"));
    rows->setCount(total);
    section->addContent(rows);
    // The full total is what the zone details hold plus what they only counted. If 120 servers are
    // held, 30 more were counted and 100 are shown, the text is made from 150 and 100. An empty
    // text means no closing line and no divider above it.
    if (const QString rest = moreEntriesText(servers.size() + more, shown.size()); !rest.isEmpty()) {
        section->addContent(makeDivider(0));
        auto *label = makeLabel(rest, UserPreferencesService::shared().getFont(13), namedColor(C::secondaryLabel));
        label->setObjectName(QStringLiteral("moreNameServers"));
        label->setContentsMargins(16, 8, 16, 8);
        section->addContent(label);
    }
    return section;
}

// Turns the details into titles and rows without touching a widget. Each optional field is tested
// before it is read, and an absent one adds no row. The account and plan cards depend on their
// object alone, so one that is present but has no filled fields still gives a card with no rows.
QList<OverviewView::Section> OverviewView::informationSections(const ZoneDetail &d, const QTimeZone &timeZone)
{
    QList<Section> sections;

    Section basic{QStringLiteral("Basic Information"), {}};
    basic.rows.append({QStringLiteral("Domain Name"), shownName(d.name)});
    if (d.status)
        basic.rows.append({QStringLiteral("Status"), capitalizedWords(*d.status)});
    if (d.type)
        basic.rows.append({QStringLiteral("Type"), capitalizedWords(*d.type)});
    if (d.paused)
        basic.rows.append({QStringLiteral("Paused"), yesNo(*d.paused)});
    if (d.createdOn)
        basic.rows.append({QStringLiteral("Created On"), formatDate(*d.createdOn, timeZone)});
    if (d.modifiedOn)
        basic.rows.append({QStringLiteral("Modified On"), formatDate(*d.modifiedOn, timeZone)});
    if (d.activatedOn)
        basic.rows.append({QStringLiteral("Activated On"), formatDate(*d.activatedOn, timeZone)});
    sections.append(basic);

    if (d.account) {
        Section account{QStringLiteral("Account"), {}};
        if (d.account->name)
            account.rows.append({QStringLiteral("Name"), shownName(*d.account->name)});
        if (d.account->id)
            account.rows.append({QStringLiteral("Account ID"), *d.account->id});
        sections.append(account);
    }

    if (d.plan) {
        Section plan{QStringLiteral("Plan"), {}};
        if (d.plan->name)
            plan.rows.append({QStringLiteral("Name"), *d.plan->name});
        // An amount without its currency would be ambiguous, so both must be present. A price of
        // 20 with the currency USD reads "USD 20.00".
        if (d.plan->price && d.plan->currency)
            plan.rows.append({QStringLiteral("Price"),
                              *d.plan->currency + QLatin1Char(' ') + QString::asprintf("%.2f", *d.plan->price)});
        if (d.plan->frequency)
            plan.rows.append({QStringLiteral("Billing"), capitalizedWords(*d.plan->frequency)});
        if (d.plan->isSubscribed)
            plan.rows.append({QStringLiteral("Subscribed"), yesNo(*d.plan->isSubscribed)});
        sections.append(plan);
    }

    Section additional{QStringLiteral("Additional Information"), {}};
    if (d.originalRegistrar)
        additional.rows.append({QStringLiteral("Original Registrar"), *d.originalRegistrar});
    if (d.originalDnshost)
        additional.rows.append({QStringLiteral("Original DNS Host"), *d.originalDnshost});
    if (d.verificationKey)
        additional.rows.append({QStringLiteral("Verification Key"), *d.verificationKey});
    // The field is a signed number of seconds, and only a value above zero counts as active: 7200
    // gives "Active (7200s)", while 0 and negative values give "Inactive".
    if (d.developmentMode) {
        const qint64 seconds = *d.developmentMode;
        additional.rows.append({QStringLiteral("Development Mode"),
                                seconds > 0 ? QStringLiteral("Active (%1s)").arg(seconds) : QStringLiteral("Inactive")});
    }
    sections.append(additional);
    return sections;
}

// The order matters beyond the layout, because buildAnalyticsSection() picks the colours by
// position. The bandwidth formatter is passed as a function, so formatOrUnreadable() can decide
// whether to use it.
QList<OverviewView::Tile> OverviewView::analyticsTiles(const ZoneAnalyticsGraphQLResult &a)
{
    return {
        {QStringLiteral("Requests"), AnalyticsDisplay::formatCompact(a.totalRequests), QStringLiteral("arrow.down.circle.fill")},
        {QStringLiteral("Bandwidth"), AnalyticsDisplay::formatOrUnreadable(a.totalBandwidth, &OverviewView::formatBandwidth), QStringLiteral("arrow.down.doc.fill")},
        // The zone totals carry no page-view or visitor count.
        {QStringLiteral("Page Views"), QStringLiteral("0"), QStringLiteral("doc.text.fill")},
        {QStringLiteral("Unique Visitors"), QStringLiteral("0"), QStringLiteral("person.2.fill")},
    };
}

QString OverviewView::formatDate(const QString &text, const QTimeZone &timeZone)
{
    // Internet date-time with fractional seconds, e.g. 2024-01-15T10:30:00.123456Z.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})\.(\d+)(Z|[+-]\d{2}:\d{2})$)"));
    // The pattern is anchored at both ends and needs a fraction and a zone, so a plain date or a
    // text with anything around the time stamp comes back as it was. Being static, it is set up
    // once for all calls.
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return text;
    // Qt reads milliseconds only: keep three digits of the fraction.
    const QString fraction = (match.captured(2) + QStringLiteral("000")).left(3);
    // The added zeros fill up short fractions: "5" becomes "5000" and then "500", half a second,
    // while "123456" is cut to "123". The zone suffix is put back so that the instant is read with
    // its own offset.
    const QDateTime parsed = QDateTime::fromString(match.captured(1) + QLatin1Char('.') + fraction + match.captured(3),
                                                   Qt::ISODateWithMs);
    // The pattern checks digits, not their range: month 13 passes it and fails here, and the text
    // is then shown unchanged.
    if (!parsed.isValid())
        return text;
    // The conversion can move the date as well as the hour, so both parts are taken from the
    // converted value. In UTC, 2024-01-15T10:30:00.123456Z becomes "Jan 15, 2024 at 10:30 AM".
    const QDateTime local = parsed.toTimeZone(timeZone);
    // A fixed locale keeps month names and AM/PM in English, like the labels around them, whatever
    // the system language is.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(" at ")
        + english.toString(local.time(), QStringLiteral("h:mm AP"));
}

QString OverviewView::formatBandwidth(qint64 bytes)
{
    // The dashboard's formatter: the same bytes read the same on both screens.
    return DisplayFormat::byteCount(bytes);
}
