// The history screen's filters: the bar at the top (title and count, the action pills, the clear
// button, the source segments and the search field) and the rules that turn the stored events and the
// chosen filters into the list.
#include "config/DesignSystem.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "views/components/AppearanceFollower.h"
#include "views/history/HistoryStyle.h"
#include "views/history/HistoryView.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

using DS = DesignSystem;
using HistoryStyle::secondaryColor;
using HistoryStyle::setSecondaryTextColor;

// Wraps the content in a strip with the control background and the given margins. The frame has no
// parent yet: it takes over the content through its own layout, and the layout the caller adds it
// to takes over the frame.
QWidget *bar(QWidget *content, int h, int v)
{
    auto *frame = new QWidget;
    frame->setAutoFillBackground(true);
    // The palette is built inside the callback, so that each run reads the colour as it is then
    // instead of keeping the one from construction.
    followAppearance(frame, [frame] {
        QPalette p = frame->palette();
        p.setColor(QPalette::Window, DS::color(DS::Color::controlBackground));
        frame->setPalette(p);
    });
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(h, v, h, v);
    layout->addWidget(content);
    return frame;
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    followAppearance(line, [line] {
        QPalette p = line->palette();
        p.setColor(QPalette::Window, DS::color(DS::Color::separator));
        line->setPalette(p);
    });
    return line;
}

// A filter pill: a capsule filled with its colour when selected, tinted at 10 % otherwise.
class PillButton : public QAbstractButton
{
public:
    PillButton(const QString &text, DS::Color color, QWidget *parent = nullptr) : QAbstractButton(parent), m_color(color)
    {
        setText(text);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        // Measured in bold, which paintEvent() uses only for a checked pill, so that checking it
        // needs no more room and its neighbours stay in place. The text gets 10 on either side and
        // 4 above and below.
        const QFontMetrics fm(DS::systemFont(11, QFont::Bold));
        return {fm.horizontalAdvance(text()) + 20, fm.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = DS::color(m_color);
        QPainterPath path;
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(path, isChecked() ? color : DS::withOpacity(color, 0.1));
        p.setFont(DS::systemFont(11, isChecked() ? QFont::Bold : QFont::Normal));
        p.setPen(isChecked() ? QColor(Qt::white) : color);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    DS::Color m_color;
};

// A segmented picker: one segment per title, the selected one filled with the accent colour.
class SegmentedPicker : public QWidget
{
public:
    SegmentedPicker(QStringList titles, std::function<void(int)> onPick, QWidget *parent = nullptr)
        : QWidget(parent), m_titles(std::move(titles)), m_onPick(std::move(onPick))
    {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(24);
    }
    // Stores the index and repaints without calling m_onPick, so the owner can set the segment
    // from its own state and is not called back.
    void setSelected(int index)
    {
        m_selected = index;
        update();
    }
    QSize sizeHint() const override { return {360, 24}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath outline;
        outline.addRoundedRect(r, 6, 6);
        p.fillPath(outline, DS::color(DS::Color::windowBackground));
        p.setPen(QPen(DS::color(DS::Color::separator), 1));
        p.drawPath(outline);
        const qreal w = r.width() / m_titles.size();
        const QColor accent = UserPreferencesService::shared().getPrimaryColor();
        for (int i = 0; i < m_titles.size(); ++i) {
            const QRectF seg(r.left() + i * w, r.top(), w, r.height());
            if (i == m_selected) {
                QPainterPath fill;
                fill.addRoundedRect(seg.adjusted(2, 2, -2, -2), 5, 5);
                p.fillPath(fill, accent);
            } else if (i > 0 && i - 1 != m_selected) {
                // The line is left out on both sides of the filled segment. With three segments
                // and the first selected, only the one between the second and the third is drawn.
                p.setPen(QPen(DS::color(DS::Color::separator), 1));
                p.drawLine(QPointF(seg.left(), seg.top() + 5), QPointF(seg.left(), seg.bottom() - 5));
            }
            p.setFont(DS::systemFont(12, i == m_selected ? QFont::DemiBold : QFont::Normal));
            p.setPen(i == m_selected ? QColor(Qt::white) : DS::color(DS::Color::primaryLabel));
            p.drawText(seg, Qt::AlignCenter, m_titles[i]);
        }
    }
    // Reports the picked segment but leaves m_selected alone; the highlight moves only when the
    // owner calls setSelected().
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_titles.isEmpty() || width() <= 0)
            return;
        // Maps the position to a segment: in a width of 360 with three titles, x = 130 gives 390 /
        // 360, so index 1. The clamp covers a release at or beyond the edges, as x = 360 would
        // give 3.
        const int index = std::clamp(int(event->position().x() * m_titles.size() / width()), 0, int(m_titles.size()) - 1);
        if (m_onPick)
            m_onPick(index);
    }

private:
    QStringList m_titles;
    std::function<void(int)> m_onPick;
    int m_selected = 0;
};

} // namespace

// These texts are also the titles of the segments, so changing one changes the screen. The empty
// result is left for a value outside the enumeration.
QString historySourceFilterRawValue(HistorySourceFilter filter)
{
    switch (filter) {
    case HistorySourceFilter::all: return QStringLiteral("All");
    case HistorySourceFilter::dnsChanges: return QStringLiteral("DNS Changes");
    case HistorySourceFilter::automationRuns: return QStringLiteral("Automation Runs");
    }
    return {};
}

// This order is the order of the segments: buildHeader() takes both the titles and the picked
// filter from it by index, and refreshFilters() looks up the current filter's position in it.
QList<HistorySourceFilter> allHistorySourceFilters()
{
    return {HistorySourceFilter::all, HistorySourceFilter::dnsChanges, HistorySourceFilter::automationRuns};
}

// An entry stays when the search text occurs in its record name, zone or type, in any letter case,
// and its action is the chosen one. An empty search or no chosen action lets everything through on
// that side, and the order of the entries is kept.
QList<DNSHistoryEntry> HistoryView::filteredDNSEntries(const QList<DNSHistoryEntry> &entries, const QString &searchText,
                                                       std::optional<DNSHistoryAction> filterAction)
{
    QList<DNSHistoryEntry> result;
    for (const DNSHistoryEntry &e : entries) {
        const bool matchesSearch = searchText.isEmpty() || e.recordName.contains(searchText, Qt::CaseInsensitive)
                                || e.zoneName.contains(searchText, Qt::CaseInsensitive)
                                || e.recordType.contains(searchText, Qt::CaseInsensitive);
        if (matchesSearch && (!filterAction || *filterAction == e.action))
            result.append(e);
    }
    return result;
}

// There is no action filter here. A run without a rule name can still be found by its zone or
// record name, since the missing name counts as empty.
QList<AutomationLog> HistoryView::filteredAutomationLogs(const QList<AutomationLog> &logs, const QString &searchText)
{
    QList<AutomationLog> result;
    for (const AutomationLog &log : logs) {
        if (searchText.isEmpty() || log.ruleName.value_or(QString()).contains(searchText, Qt::CaseInsensitive)
            || log.zoneName.contains(searchText, Qt::CaseInsensitive)
            || log.recordName.contains(searchText, Qt::CaseInsensitive))
            result.append(log);
    }
    return result;
}

// Merges both kinds of event into one list, leaving out the kind that the source filter excludes.
// The action filter reaches only the DNS entries: with all sources and Deleted chosen, the
// automation runs that match the search are still listed.
QList<UnifiedLogEntry> HistoryView::unifiedEntries(const QList<DNSHistoryEntry> &entries,
                                                   const QList<AutomationLog> &logs, const QString &searchText,
                                                   std::optional<DNSHistoryAction> filterAction,
                                                   HistorySourceFilter sourceFilter)
{
    QList<UnifiedLogEntry> items;
    if (sourceFilter != HistorySourceFilter::automationRuns)
        for (const DNSHistoryEntry &e : filteredDNSEntries(entries, searchText, filterAction))
            items.append({e});
    if (sourceFilter != HistorySourceFilter::dnsChanges)
        for (const AutomationLog &log : filteredAutomationLogs(logs, searchText))
            items.append({log});
    // Newest first. Events with the same date keep the order they were appended in, DNS entries
    // before runs, so equal dates do not reshuffle from one call to the next.
    std::stable_sort(items.begin(), items.end(),
                     [](const UnifiedLogEntry &a, const UnifiedLogEntry &b) { return a.date() > b.date(); });
    return items;
}

// Counts how many of the given entries share each batch id, and skips entries without one: ids a,
// a, b and none give 2 for a and 1 for b. The numbers hold for the list passed in, so a filtered
// list may give smaller ones.
QHash<QString, int> HistoryView::batchCounts(const QList<DNSHistoryEntry> &entries)
{
    QHash<QString, int> counts;
    for (const DNSHistoryEntry &e : entries)
        if (e.batchId)
            ++counts[*e.batchId];
    return counts;
}

// --- The filter bar ----------------------------------------------------------------------------------

void HistoryView::buildHeader(QVBoxLayout *root)
{
    // Title, count, action pills and the clear button.
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    // setSearchText() and refreshFilters() use the widgets made in this method without a null
    // check, so it has to run before them. It may run only once, as a second run would append four
    // more pills to m_pillButtons.
    m_title = new QLabel(QStringLiteral("History"));
    m_countLine = new QLabel;
    setSecondaryTextColor(m_countLine);
    titles->addWidget(m_title);
    titles->addWidget(m_countLine);
    row->addLayout(titles);
    row->addStretch();

    m_pills = new QWidget;
    auto *pillRow = new QHBoxLayout(m_pills);
    pillRow->setContentsMargins(0, 0, 0, 0);
    pillRow->setSpacing(6);
    // refreshFilters() pairs the pills with its own list of actions by index, so both lists must
    // keep the same order and length.
    const QList<std::tuple<QString, std::optional<DNSHistoryAction>, DS::Color>> pills = {
        {QStringLiteral("All"), std::nullopt, DS::Color::secondaryLabel},
        {QStringLiteral("Added"), DNSHistoryAction::added, DS::Color::green},
        {QStringLiteral("Edited"), DNSHistoryAction::edited, DS::Color::blue},
        {QStringLiteral("Deleted"), DNSHistoryAction::deleted, DS::Color::red},
    };
    for (const auto &[label, action, color] : pills) {
        auto *pill = new PillButton(label, color);
        // A plain copy, because C++17 does not let a lambda capture a structured binding.
        const auto pillAction = action;
        // A checkable button has already toggled itself when clicked is emitted, so a click on the
        // active pill unchecks it. refreshFilters() brings the checks back in line with
        // m_filterAction.
        connect(pill, &QAbstractButton::clicked, this, [this, pillAction] { setFilterAction(pillAction); });
        pillRow->addWidget(pill);
        m_pillButtons.append(pill);
    }
    row->addWidget(m_pills);

    m_clearButton = new QToolButton;
    m_clearButton->setAutoRaise(true);
    followAppearance(m_clearButton, [b = m_clearButton] {
        b->setIcon(Symbols::tinted(QStringLiteral("trash"), secondaryColor(), 15));
    });
    m_clearButton->setIconSize(QSize(15, 15));
    m_clearButton->setToolTip(QStringLiteral("Clear all history"));
    m_clearButton->setCursor(Qt::PointingHandCursor);
    connect(m_clearButton, &QToolButton::clicked, this, &HistoryView::confirmClear);
    row->addWidget(m_clearButton);
    root->addWidget(bar(header, 20, 16));
    root->addWidget(divider());

    // Source segments.
    QStringList titlesOfSources;
    for (HistorySourceFilter f : allHistorySourceFilters())
        titlesOfSources << historySourceFilterRawValue(f);
    m_segments = new SegmentedPicker(titlesOfSources, [this](int index) {
        // An index outside the list falls back to all sources.
        setSourceFilter(allHistorySourceFilters().value(index, HistorySourceFilter::all));
    });
    root->addWidget(bar(m_segments, 20, 8));
    root->addWidget(divider());

    // Search.
    auto *search = new QWidget;
    auto *searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(0, 0, 0, 0);
    searchRow->setSpacing(8);
    auto *glass = new QLabel;
    followAppearance(glass, [glass] {
        glass->setPixmap(Symbols::pixmap(QStringLiteral("magnifyingglass"), 14, secondaryColor(), glass->devicePixelRatioF()));
    });
    searchRow->addWidget(glass);
    m_searchField = new QLineEdit;
    m_searchField->setObjectName(QStringLiteral("historySearch"));
    m_searchField->setFrame(false);
    m_searchField->setPlaceholderText(QStringLiteral("Search by domain, record name, or type…"));
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    connect(m_searchField, &QLineEdit::textChanged, this, &HistoryView::setSearchText);
    searchRow->addWidget(m_searchField, 1);
    m_searchClear = new QToolButton;
    m_searchClear->setAutoRaise(true);
    followAppearance(m_searchClear, [b = m_searchClear] {
        b->setIcon(Symbols::tinted(QStringLiteral("xmark.circle.fill"), secondaryColor(), 14));
    });
    m_searchClear->setCursor(Qt::PointingHandCursor);
    // Hidden to begin with, as the field starts empty; setSearchText() shows it once there is
    // text.
    m_searchClear->hide();
    connect(m_searchClear, &QToolButton::clicked, this, [this] { setSearchText(QString()); });
    searchRow->addWidget(m_searchClear);
    root->addWidget(bar(search, 20, 8));
    root->addWidget(divider());
}

QString HistoryView::searchText() const
{
    return m_searchText;
}

// Serves both typing and calls from code. Given a new text from code, it sets the field, whose
// textChanged calls this method again; the inner call stores the text and refreshes, and the outer
// one then finds m_searchText equal and returns, so the list is refreshed once. While typing, the
// field already holds the text and the first step is skipped.
void HistoryView::setSearchText(const QString &text)
{
    if (m_searchField->text() != text)
        m_searchField->setText(text); // comes back through textChanged
    if (m_searchText == text)
        return;
    m_searchText = text;
    m_searchClear->setVisible(!text.isEmpty());
    refresh();
}

void HistoryView::setFilterAction(std::optional<DNSHistoryAction> action)
{
    m_filterAction = action;
    refresh();
}

void HistoryView::setSourceFilter(HistorySourceFilter filter)
{
    m_sourceFilter = filter;
    refresh();
}

void HistoryView::refreshFilters(int total)
{
    m_countLine->setText((total == 1 ? QStringLiteral("%1 event recorded") : QStringLiteral("%1 events recorded")).arg(total));
    // The action filter does not apply to automation runs, so the pills go when only runs are
    // listed. m_filterAction keeps its value and applies again once DNS entries are back.
    m_pills->setVisible(m_sourceFilter != HistorySourceFilter::automationRuns);
    const QList<std::optional<DNSHistoryAction>> pillActions = {std::nullopt, DNSHistoryAction::added,
                                                                DNSHistoryAction::edited, DNSHistoryAction::deleted};
    // Two empty optionals compare equal, so the first pill is checked when no action is chosen.
    // setChecked() does not emit clicked, so this does not lead back into setFilterAction().
    for (int i = 0; i < m_pillButtons.size(); ++i)
        m_pillButtons[i]->setChecked(pillActions[i] == m_filterAction);
    m_clearButton->setVisible(total > 0);
    // The cast holds because buildHeader() puts a SegmentedPicker into m_segments.
    static_cast<SegmentedPicker *>(m_segments)->setSelected(int(allHistorySourceFilters().indexOf(m_sourceFilter)));
}
