/*
 * Shows DNS changes and automation runs from two shared services as one list, newest first, and
 * lets the user filter, clear or roll back. Filter setters and service signals lead to refresh(),
 * which recomputes the rows from the services, resets the model and picks the page to show.
 * Expanded rows are persistent editors of the delegate; the model remembers them by entry id, so
 * they can be reopened after a reset. A rollback goes from a row signal through a confirmation box
 * to a coroutine that can outlive the screen and reports back through setRollingBack() and
 * showResult().
 */
#include "views/HistoryView.h"

#include "config/DesignSystem.h"
#include "platform/Symbols.h"
#include "services/AutomationLogService.h"
#include "services/DNSHistoryService.h"
#include "services/KeychainService.h"
#include "services/RollbackService.h"
#include "services/UserPreferencesService.h"
#include "views/HistoryRowView.h"

#include <QAbstractButton>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroTask>

#include <algorithm>
#include <functional>

namespace {

using DS = DesignSystem;

QColor secondaryColor() { return DS::color(DS::Color::secondaryLabel); }

// Sets both roles because labels take their text colour from WindowText while input widgets take
// it from Text.
void setTextColor(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

// Wraps `content` in a padded strip, h pixels left and right, v above and below. The layout makes
// the strip the parent of `content`. A plain child QWidget doesn't paint its palette background
// unless autoFillBackground is on.
QWidget *bar(QWidget *content, int h, int v)
{
    auto *frame = new QWidget;
    frame->setAutoFillBackground(true);
    QPalette p = frame->palette();
    p.setColor(QPalette::Window, DS::color(DS::Color::controlBackground));
    frame->setPalette(p);
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(h, v, h, v);
    layout->addWidget(content);
    return frame;
}

// A filled widget one pixel high instead of a QFrame line, so the style's frame drawing has no say
// in the colour.
QFrame *divider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, DS::color(DS::Color::separator));
    line->setPalette(p);
    return line;
}

// A filter pill: a capsule filled with its colour when selected, tinted at 10 % otherwise.
class PillButton : public QAbstractButton
{
public:
    // Checkable, so a click first toggles the pill by itself; the owner then sets the checked
    // state from its own filter.
    PillButton(const QString &text, DS::Color color, QWidget *parent = nullptr) : QAbstractButton(parent), m_color(color)
    {
        setText(text);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        // Measured in bold, the font of the checked state, so a pill keeps its size when it is
        // selected. The extra 20 and 8 pixels leave 10 at each side and 4 above and below.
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
        // Half a pixel in on each side keeps the antialiased edge inside the widget. Half the
        // height as radius gives round ends: a widget 23 high has a 22 high shape and a radius of
        // 11.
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
    // Reports the clicked segment through onPick but doesn't select it; the selection moves when
    // the owner calls setSelected().
    SegmentedPicker(QStringList titles, std::function<void(int)> onPick, QWidget *parent = nullptr)
        : QWidget(parent), m_titles(std::move(titles)), m_onPick(std::move(onPick))
    {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(24);
    }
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
        // Segments have equal width whatever their titles: at 360 pixels the outline is 359 wide,
        // so three segments get about 119.7 each.
        const qreal w = r.width() / m_titles.size();
        const QColor accent = UserPreferencesService::shared().getPrimaryColor();
        for (int i = 0; i < m_titles.size(); ++i) {
            const QRectF seg(r.left() + i * w, r.top(), w, r.height());
            if (i == m_selected) {
                QPainterPath fill;
                fill.addRoundedRect(seg.adjusted(2, 2, -2, -2), 5, 5);
                p.fillPath(fill, accent);
            } else if (i > 0 && i - 1 != m_selected) {
                // A separator stands only between two unselected segments, since the fill already
                // marks its own edges. With three segments, selecting the first leaves one line,
                // selecting the middle one leaves none.
                p.setPen(QPen(DS::color(DS::Color::separator), 1));
                p.drawLine(QPointF(seg.left(), seg.top() + 5), QPointF(seg.left(), seg.bottom() - 5));
            }
            p.setFont(DS::systemFont(12, i == m_selected ? QFont::DemiBold : QFont::Normal));
            p.setPen(i == m_selected ? QColor(Qt::white) : DS::color(DS::Color::primaryLabel));
            p.drawText(seg, Qt::AlignCenter, m_titles[i]);
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Without titles the upper bound of the clamp would be -1, below its lower bound, which
        // std::clamp doesn't allow; a zero width would divide by zero.
        if (m_titles.isEmpty() || width() <= 0)
            return;
        // Scales x to a segment: with three titles on 360 pixels, x = 250 gives 2.08, so index 2.
        // A press inside can be released outside, and x = 400 would give 3; the clamp brings it
        // back to 2.
        const int index = std::clamp(int(event->position().x() * m_titles.size() / width()), 0, int(m_titles.size()) - 1);
        if (m_onPick)
            m_onPick(index);
    }

private:
    QStringList m_titles;
    std::function<void(int)> m_onPick;
    int m_selected = 0;
};

// The dimmed cover with a progress box shown while a rollback runs.
class RollbackOverlay : public QWidget
{
public:
    // Not part of the parent's layout, so the parent has to set its geometry.
    explicit RollbackOverlay(QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setAlignment(Qt::AlignCenter);
        auto *box = new QWidget;
        box->setAutoFillBackground(true);
        box->setObjectName(QStringLiteral("rollbackBox"));
        // The selector names the box so the background and the round corners don't spread to the
        // label and progress bar inside it.
        box->setStyleSheet(QStringLiteral("#rollbackBox { background: %1; border-radius: 12px; }")
                               .arg(DS::color(DS::Color::windowBackground).name()));
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(24, 24, 24, 24);
        boxLayout->setSpacing(10);
        auto *spinner = new QProgressBar;
        // An equal minimum and maximum of 0 makes QProgressBar show a busy animation instead of a
        // percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(120, 6);
        boxLayout->addWidget(spinner, 0, Qt::AlignHCenter);
        auto *label = new QLabel(QStringLiteral("Rolling back…"));
        label->setAlignment(Qt::AlignCenter);
        boxLayout->addWidget(label);
        auto *shadow = new QGraphicsDropShadowEffect(box);
        shadow->setColor(QColor(0, 0, 0, 84));
        shadow->setBlurRadius(16);
        shadow->setOffset(0, 0);
        box->setGraphicsEffect(shadow);
        layout->addWidget(box);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Alpha 38 of 255 dims the screen by about 15 %, leaving the list readable underneath.
        p.fillRect(rect(), QColor(0, 0, 0, 38));
    }
};

// Builds an icon with text lines below it, centred between two stretches. The labels are appended
// to `labels` in the order of `lines`, so the caller can style them by position; `labels` must not
// be null.
QWidget *centeredState(const QString &symbol, int symbolSize, const QStringList &lines, QList<QLabel *> *labels)
{
    auto *state = new QWidget;
    auto *outer = new QVBoxLayout(state);
    outer->addStretch();
    auto *icon = new QLabel;
    icon->setPixmap(Symbols::pixmap(symbol, symbolSize, secondaryColor(), state->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    outer->addWidget(icon);
    outer->addSpacing(16);
    for (int i = 0; i < lines.size(); ++i) {
        auto *label = new QLabel(lines[i]);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        outer->addWidget(label);
        if (i + 1 < lines.size())
            outer->addSpacing(6 - outer->spacing());
        labels->append(label);
    }
    outer->addStretch();
    return state;
}

} // namespace

// --- Filters and texts -----------------------------------------------------------------------------

QString historySourceFilterRawValue(HistorySourceFilter filter)
{
    switch (filter) {
    case HistorySourceFilter::all: return QStringLiteral("All");
    case HistorySourceFilter::dnsChanges: return QStringLiteral("DNS Changes");
    case HistorySourceFilter::automationRuns: return QStringLiteral("Automation Runs");
    }
    // Reached only by a value outside the enumeration; the switch has no default so the compiler
    // can warn about a new filter without a title.
    return {};
}

QList<HistorySourceFilter> allHistorySourceFilters()
{
    // The position in this list is the segment index: buildHeader() maps a click to a filter with
    // it and refresh() maps the filter back to a segment. Reordering moves both together.
    return {HistorySourceFilter::all, HistorySourceFilter::dnsChanges, HistorySourceFilter::automationRuns};
}

// The prefix keeps the two kinds apart should a DNS entry and a log share an id. The model stores
// the expanded rows under this string, so it has to stay the same across refreshes.
QString UnifiedLogEntry::id() const
{
    return isDNS() ? QStringLiteral("dns-") + dns().idString() : QStringLiteral("auto-") + automation().id;
}

QDateTime UnifiedLogEntry::date() const
{
    return isDNS() ? dns().date : automation().timestamp;
}

// An entry has to pass both tests: the search text occurs in the record name, zone name or type,
// ignoring case, and the action matches. An empty text or an absent action lets everything through
// its test, so "mx" with `deleted` keeps deleted entries with "mx" in one of the three fields.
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

// A log without a rule name is searched as if the name were empty, so it can still match by zone
// or record name.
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

// filterAction narrows the DNS entries alone: with all sources shown and `deleted` chosen,
// automation runs stay in the list. The kind that sourceFilter excludes is never filtered or
// copied.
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
    // Newest first. The stable sort keeps items with equal times in the order they were appended,
    // DNS entries before logs, so rows don't swap places between refreshes.
    std::stable_sort(items.begin(), items.end(),
                     [](const UnifiedLogEntry &a, const UnifiedLogEntry &b) { return a.date() > b.date(); });
    return items;
}

// Counts within the list it is given. refresh() passes the unfiltered entries, so a batch of five
// still reports 5 when a search leaves two of its rows visible. Entries without a batch id aren't
// counted.
QHash<QString, int> HistoryView::batchCounts(const QList<DNSHistoryEntry> &entries)
{
    QHash<QString, int> counts;
    for (const DNSHistoryEntry &e : entries)
        if (e.batchId)
            ++counts[*e.batchId];
    return counts;
}

// Joined with + instead of arg(), so a percent sign in a record name is never taken for a
// placeholder.
QString HistoryView::rollbackConfirmationMessage(const DNSHistoryEntry &entry)
{
    const QString quoted = QLatin1Char('"') + entry.recordName + QLatin1Char('"');
    switch (entry.action) {
    case DNSHistoryAction::added:
        return QStringLiteral("This will delete the ") + entry.recordType + QStringLiteral(" record ") + quoted
             + QStringLiteral(" that this entry added.");
    case DNSHistoryAction::edited:
        return QStringLiteral("This will change ") + quoted + QStringLiteral(" back to its value before this edit.");
    case DNSHistoryAction::deleted:
        return QStringLiteral("This will recreate the ") + entry.recordType + QStringLiteral(" record ") + quoted
             + QStringLiteral(" that this entry deleted, with a new record ID (Cloudflare doesn't restore the original ID).");
    }
    return {};
}

QString HistoryView::batchConfirmationMessage(int count)
{
    // %2 is the plural ending: 3 gives "all 3 record changes", 1 gives "all 1 record change".
    return QStringLiteral("This will attempt to reverse all %1 record change%2 from this bulk operation. Each reversal is "
                          "logged as a new history entry. This cannot be undone automatically.")
        .arg(count)
        .arg(count == 1 ? QString() : QStringLiteral("s"));
}

QString HistoryView::batchResultMessage(const RollbackBatchResult &result)
{
    // A single failure is enough for the mixed wording: 4 successes and 1 failure with the error
    // "timeout" read "Rolled back 4, failed on 1: timeout". The errors are appended after arg()
    // has run, so their text isn't searched for placeholders.
    if (result.failed > 0)
        return QStringLiteral("Rolled back %1, failed on %2: ").arg(result.success).arg(result.failed)
             + result.errors.join(QStringLiteral("; "));
    return QStringLiteral("Rolled back all %1 change%2.")
        .arg(result.success)
        .arg(result.success == 1 ? QString() : QStringLiteral("s"));
}

QString HistoryView::clearMessage(int totalEventCount)
{
    return QStringLiteral("This will permanently delete all %1 history entries (DNS changes and automation runs). "
                          "This cannot be undone.")
        .arg(totalEventCount);
}

// --- Model -------------------------------------------------------------------------------------------

void HistoryListModel::setItems(QList<UnifiedLogEntry> items, QHash<QString, int> batchCounts, QSet<QUuid> reversed)
{
    // The rows are replaced as a whole inside a model reset, which also makes the view drop its
    // open editors.
    beginResetModel();
    m_items = std::move(items);
    m_batchCounts = std::move(batchCounts);
    m_reversed = std::move(reversed);
    // Expansion survives a reset only for ids still in the list; a row hidden by a filter comes
    // back collapsed. This must be done before endResetModel(), because the modelReset signal runs
    // reopenEditors(), which reads the expanded state.
    QSet<QString> present;
    for (const UnifiedLogEntry &item : std::as_const(m_items))
        present.insert(item.id());
    m_expanded.intersect(present);
    endResetModel();
}

// Marks all rows at once, as the flag belongs to the model and not to a row. An empty model has no
// first and last index to announce, so the signal is skipped.
void HistoryListModel::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    if (!m_items.isEmpty())
        emit dataChanged(index(0), index(int(m_items.size()) - 1), {HistoryRowView::BusyRole});
}

// A list has no child rows, so a valid parent gets 0.
int HistoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

// Answers in two stages: roles shared by both kinds first, then those of the row's own kind. A
// role the kind doesn't know yields an invalid QVariant, for example EntryRole on an automation
// run.
QVariant HistoryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const UnifiedLogEntry &item = m_items[index.row()];
    switch (role) {
    case HistoryRowView::IsDNSRole: return item.isDNS();
    case HistoryRowView::DateRole: return item.date();
    case HistoryRowView::BusyRole: return m_busy;
    case HistoryRowView::ExpandedRole: return m_expanded.contains(item.id());
    case Qt::AccessibleTextRole:
    case Qt::DisplayRole:
        return item.isDNS() ? item.dns().recordName : item.automation().recordName;
    default: break;
    }
    if (item.isDNS()) {
        const DNSHistoryEntry &e = item.dns();
        switch (role) {
        case HistoryRowView::EntryRole: return QVariant::fromValue(e);
        // 0 stands for an entry outside any batch.
        case HistoryRowView::BatchSizeRole: return e.batchId ? m_batchCounts.value(*e.batchId) : 0;
        case HistoryRowView::ReversedRole: return m_reversed.contains(e.id);
        default: return {};
        }
    }
    const AutomationLog &log = item.automation();
    switch (role) {
    case HistoryRowView::RunTitleRole: return log.ruleName.value_or(QStringLiteral("Automation run"));
    case HistoryRowView::RunSubtitleRole:
        // Gives "www · example.com" when the run names a record and only the zone name when it
        // doesn't, so there is no dangling separator.
        return log.recordName.isEmpty() ? log.zoneName : log.recordName + QStringLiteral(" · ") + log.zoneName;
    case HistoryRowView::BatchSizeRole: return 0;
    default: return {};
    }
}

// The one writable role is ExpandedRole. Setting the state a row already has counts as success but
// emits nothing, so an editor isn't opened or closed twice.
bool HistoryListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != HistoryRowView::ExpandedRole || !index.isValid() || index.row() >= m_items.size())
        return false;
    const QString id = m_items[index.row()].id();
    const bool expanded = value.toBool();
    if (m_expanded.contains(id) == expanded)
        return true;
    if (expanded)
        m_expanded.insert(id);
    else
        m_expanded.remove(id);
    // m_expanded is already updated here, so a slot that reads the row back sees the new state.
    // expansionChanged comes last because it makes the screen open or close the editor.
    emit dataChanged(index, index, {HistoryRowView::ExpandedRole});
    emit expansionChanged(index, expanded);
    return true;
}

// --- Screen ------------------------------------------------------------------------------------------

HistoryView::HistoryView(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // Comes first because applyFonts() and refresh(), called at the end, use the labels, pills and
    // search field created there.
    buildHeader(root);

    m_content = new QStackedWidget;
    QList<QLabel *> emptyLabels;
    m_emptyState = centeredState(QStringLiteral("clock.arrow.circlepath"), 36,
                                 {QStringLiteral("No history yet"),
                                  QStringLiteral("DNS record changes and automation runs will appear here automatically.\n"
                                                 "Add, edit, or delete a record, or let a rule fire, to get started.")},
                                 &emptyLabels);
    emptyLabels[0]->setObjectName(QStringLiteral("emptyTitle"));
    emptyLabels[0]->setFont(UserPreferencesService::shared().getSemiboldFont(18));
    emptyLabels[1]->setFont(UserPreferencesService::shared().getFont(14));
    setTextColor(emptyLabels[1], secondaryColor());
    QList<QLabel *> noMatchLabels;
    m_noMatchState = centeredState(QStringLiteral("magnifyingglass"), 32, {QStringLiteral("No matching events")},
                                   &noMatchLabels);
    noMatchLabels[0]->setObjectName(QStringLiteral("noMatchTitle"));
    noMatchLabels[0]->setFont(UserPreferencesService::shared().getSemiboldFont(14));
    setTextColor(noMatchLabels[0], secondaryColor());

    m_model = new HistoryListModel(this);
    m_rowView = new HistoryRowView(this);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("historyList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_rowView);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Clicks and keys never open an editor; the details of an expanded row are opened from
    // expansionChanged and reopenEditors().
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setMouseTracking(true);
    m_list->setFocusPolicy(Qt::NoFocus);
    QPalette lp = m_list->palette();
    lp.setColor(QPalette::Base, DS::color(DS::Color::windowBackground));
    m_list->setPalette(lp);
    m_content->addWidget(m_emptyState);
    m_content->addWidget(m_noMatchState);
    m_content->addWidget(m_list);
    root->addWidget(m_content, 1);

    // A direct child of the screen, outside the layout, so it can cover the header as well as the
    // list. resizeEvent() keeps it at full size.
    m_overlay = new RollbackOverlay(this);
    m_overlay->hide();

    connect(m_model, &HistoryListModel::expansionChanged, this, [this](const QModelIndex &index, bool expanded) {
        if (expanded)
            m_list->openPersistentEditor(index);
        else
            m_list->closePersistentEditor(index);
        // Opening or closing the editor doesn't by itself tell the view that the row height may
        // differ; this signal makes it lay the items out again.
        emit m_rowView->sizeHintChanged(index);
    });
    // A reset destroys the persistent editors while the model still holds the expanded ids, so
    // they are opened anew.
    connect(m_model, &QAbstractItemModel::modelReset, this, &HistoryView::reopenEditors);
    // The row sends just an id, and the entry is looked up at that moment. If it has left the
    // history in the meantime, nothing happens.
    connect(m_rowView, &HistoryRowView::rollbackRequested, this, [this](const QUuid &id) {
        if (const auto entry = DNSHistoryService::shared().entry(id))
            confirmRollback(*entry);
    });
    connect(m_rowView, &HistoryRowView::rollbackBatchRequested, this, &HistoryView::confirmBatchRollback);
    connect(&DNSHistoryService::shared(), &DNSHistoryService::entriesChanged, this, &HistoryView::refresh);
    connect(&AutomationLogService::shared(), &AutomationLogService::logsChanged, this, &HistoryView::refresh);
    // New fonts can change the row heights, so the items are laid out again and not merely
    // repainted.
    connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, this, [this] {
        applyFonts();
        m_list->doItemsLayout();
        m_list->viewport()->update();
        update();
    });
    applyFonts();
    refresh();
}

HistoryView::~HistoryView() = default;

// Adds three strips to `root`, each followed by a divider: title with action pills and clear
// button, source segments, search field. Their states are left to refresh(), which the constructor
// calls later.
void HistoryView::buildHeader(QVBoxLayout *root)
{
    // Title, count, action pills and the clear button.
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new QLabel(QStringLiteral("History"));
    m_countLine = new QLabel;
    setTextColor(m_countLine, secondaryColor());
    titles->addWidget(m_title);
    titles->addWidget(m_countLine);
    row->addLayout(titles);
    row->addStretch();

    m_pills = new QWidget;
    auto *pillRow = new QHBoxLayout(m_pills);
    pillRow->setContentsMargins(0, 0, 0, 0);
    pillRow->setSpacing(6);
    // refresh() checks the pills by position, so the order here must be the same as in its
    // pillActions list.
    const QList<std::tuple<QString, std::optional<DNSHistoryAction>, DS::Color>> pills = {
        {QStringLiteral("All"), std::nullopt, DS::Color::secondaryLabel},
        {QStringLiteral("Added"), DNSHistoryAction::added, DS::Color::green},
        {QStringLiteral("Edited"), DNSHistoryAction::edited, DS::Color::blue},
        {QStringLiteral("Deleted"), DNSHistoryAction::deleted, DS::Color::red},
    };
    for (const auto &[label, action, color] : pills) {
        auto *pill = new PillButton(label, color);
        // A plain copy, because C++17 doesn't let a lambda capture a structured binding.
        const auto pillAction = action;
        connect(pill, &QAbstractButton::clicked, this, [this, pillAction] { setFilterAction(pillAction); });
        pillRow->addWidget(pill);
        m_pillButtons.append(pill);
    }
    row->addWidget(m_pills);

    m_clearButton = new QToolButton;
    m_clearButton->setAutoRaise(true);
    m_clearButton->setIcon(Symbols::tinted(QStringLiteral("trash"), secondaryColor(), 15));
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
        // An index outside the list falls back to `all`.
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
    glass->setPixmap(Symbols::pixmap(QStringLiteral("magnifyingglass"), 14, secondaryColor(), devicePixelRatioF()));
    searchRow->addWidget(glass);
    m_searchField = new QLineEdit;
    m_searchField->setFrame(false);
    m_searchField->setPlaceholderText(QStringLiteral("Search by domain, record name, or type…"));
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    connect(m_searchField, &QLineEdit::textChanged, this, &HistoryView::setSearchText);
    searchRow->addWidget(m_searchField, 1);
    m_searchClear = new QToolButton;
    m_searchClear->setAutoRaise(true);
    m_searchClear->setIcon(Symbols::tinted(QStringLiteral("xmark.circle.fill"), secondaryColor(), 14));
    m_searchClear->setCursor(Qt::PointingHandCursor);
    m_searchClear->hide();
    // Goes through setSearchText(), so field, stored text and list are cleared in one step.
    connect(m_searchClear, &QToolButton::clicked, this, [this] { setSearchText(QString()); });
    searchRow->addWidget(m_searchClear);
    root->addWidget(bar(search, 20, 8));
    root->addWidget(divider());
}

void HistoryView::applyFonts()
{
    auto &prefs = UserPreferencesService::shared();
    m_title->setFont(prefs.getBoldFont(20));
    m_countLine->setFont(prefs.getFont(12));
    m_searchField->setFont(prefs.getFont(14));
}

QString HistoryView::searchText() const
{
    return m_searchText;
}

// Serves both typing and calls from code, with one refresh per change. Called with "mx" from code,
// setText() triggers a nested call that finds the field equal, stores "mx" and refreshes; the
// outer call then sees the stored text match and returns.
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

// Refreshes even when the action is unchanged: clicking the selected pill has just unchecked it,
// and refresh() checks it again.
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

// Counts both sources without filters, so the header and the clear message don't depend on the
// search.
int HistoryView::totalEventCount() const
{
    return int(DNSHistoryService::shared().entries().size() + AutomationLogService::shared().logs().size());
}

// Recomputes everything the screen shows from the services and the three filters, so callers only
// have to store their change and call it.
void HistoryView::refresh()
{
    const auto &entries = DNSHistoryService::shared().entries();
    const auto &logs = AutomationLogService::shared().logs();
    // An entry is reversed when another one names it: if B has A's id in reversesEntryId, A is
    // marked. All entries are scanned, so A stays marked when a filter hides B.
    QSet<QUuid> reversed;
    for (const DNSHistoryEntry &e : entries)
        if (e.reversesEntryId)
            reversed.insert(*e.reversesEntryId);
    // Read before the reset and written back after it; the scroll bar clamps a value beyond its
    // current range.
    const int scroll = m_list->verticalScrollBar()->value();
    m_model->setItems(unifiedEntries(entries, logs, m_searchText, m_filterAction, m_sourceFilter), batchCounts(entries),
                      reversed);
    m_list->verticalScrollBar()->setValue(scroll);

    const int total = totalEventCount();
    m_countLine->setText(QStringLiteral("%1 events recorded").arg(total));
    // The pills don't affect automation runs, so they are hidden there. The chosen action is kept
    // and applies again once DNS changes are shown.
    m_pills->setVisible(m_sourceFilter != HistorySourceFilter::automationRuns);
    const QList<std::optional<DNSHistoryAction>> pillActions = {std::nullopt, DNSHistoryAction::added,
                                                                DNSHistoryAction::edited, DNSHistoryAction::deleted};
    for (int i = 0; i < m_pillButtons.size(); ++i)
        m_pillButtons[i]->setChecked(pillActions[i] == m_filterAction);
    m_clearButton->setVisible(total > 0);
    static_cast<SegmentedPicker *>(m_segments)->setSelected(int(allHistorySourceFilters().indexOf(m_sourceFilter)));
    // The total is tested first, because an empty history has no rows either. With 12 events and a
    // search that hits none, the second test shows "No matching events" instead.
    if (total == 0)
        m_content->setCurrentWidget(m_emptyState);
    else if (m_model->rowCount() == 0)
        m_content->setCurrentWidget(m_noMatchState);
    else
        m_content->setCurrentWidget(m_list);
}

// Runs inside the model reset signal and relies on setItems() having already dropped ids that are
// no longer listed.
void HistoryView::reopenEditors()
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row);
        if (index.data(HistoryRowView::ExpandedRole).toBool())
            m_list->openPersistentEditor(index);
    }
}

void HistoryView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_overlay->setGeometry(rect());
}

// Shows or hides the overlay and sets the busy flag of the rows together. Raised above its
// siblings, the overlay receives the mouse clicks meant for the controls below.
void HistoryView::setRollingBack(bool rolling)
{
    m_isRollingBack = rolling;
    m_model->setBusy(rolling);
    m_overlay->setGeometry(rect());
    m_overlay->setVisible(rolling);
    if (rolling)
        m_overlay->raise();
}

// Keeps one dialog at a time: the earlier one is closed first. open() returns at once, so callers
// must connect to the box before passing it in, and the box deletes itself when closed.
void HistoryView::showDialog(QMessageBox *box)
{
    if (m_dialog)
        m_dialog->close();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    m_dialog = box;
    box->open();
}

// Also used when a rollback can't start for lack of a token, so rollbackFinished() is emitted in
// that case too. The signal goes out while the box is still open, not when the user dismisses it.
void HistoryView::showResult(bool isError, const QString &message)
{
    m_rollbackResultIsError = isError;
    m_rollbackResultMessage = message;
    auto *box = new QMessageBox(isError ? QMessageBox::Warning : QMessageBox::Information,
                                isError ? QStringLiteral("Rollback Failed") : QStringLiteral("Rollback Complete"),
                                message, QMessageBox::NoButton, this);
    box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    showDialog(box);
    emit rollbackFinished();
}

void HistoryView::confirmRollback(const DNSHistoryEntry &entry)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Roll Back This Change"),
                                rollbackConfirmationMessage(entry), QMessageBox::NoButton, this);
    QPushButton *go = box->addButton(QStringLiteral("Roll Back"), QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // The entry is captured by value, since the reference passed in may be gone by the time a
    // button is clicked. Any button but "Roll Back" just closes the box.
    connect(box, &QMessageBox::buttonClicked, this, [this, go, entry](QAbstractButton *clicked) {
        if (clicked == go)
            performRollback(entry);
    });
    showDialog(box);
}

void HistoryView::confirmBatchRollback(const QString &batchId)
{
    const auto counts = batchCounts(DNSHistoryService::shared().entries());
    // Counts the complete batch in the history, including rows that the filters hide, because all
    // of them will be reversed. An id without counted entries is asked for at the service
    // directly.
    const int count = counts.contains(batchId) ? counts.value(batchId)
                                               : int(DNSHistoryService::shared().entries(batchId).size());
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Roll Back Bulk Change"),
                                batchConfirmationMessage(count), QMessageBox::NoButton, this);
    QPushButton *go = box->addButton(QStringLiteral("Roll Back All"), QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    connect(box, &QMessageBox::buttonClicked, this, [this, go, batchId](QAbstractButton *clicked) {
        if (clicked == go)
            performBatchRollback(batchId);
    });
    showDialog(box);
}

void HistoryView::confirmClear()
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Clear History"), clearMessage(totalEventCount()),
                                QMessageBox::NoButton, this);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *clear = box->addButton(QStringLiteral("Clear All"), QMessageBox::DestructiveRole);
    connect(box, &QMessageBox::buttonClicked, this, [clear](QAbstractButton *clicked) {
        // No refresh() here: the constructor has connected the change signals of both services to
        // it.
        if (clicked == clear) {
            DNSHistoryService::shared().clearHistory();
            AutomationLogService::shared().clearLogs();
        }
    });
    showDialog(box);
}

// Runs a rollback to its end even when the screen goes away; reports only to a screen still there.
struct HistoryRollbackRunner
{
    // The parameters are taken by value so that they live in the coroutine frame; references would
    // dangle once performRollback() returns and the coroutine is still suspended.
    static QCoro::Task<> single(QPointer<HistoryView> view, DNSHistoryEntry entry, QString token)
    {
        bool failed = false;
        QString message;
        try {
            // The temporary service lives until the awaited call has finished, as it belongs to
            // the same full expression.
            co_await RollbackService().rollback(entry, token);
            message = QLatin1Char('"') + entry.recordName + QStringLiteral("\" was rolled back successfully.");
        } catch (const std::exception &error) {
            failed = true;
            message = QString::fromUtf8(error.what());
        } catch (...) {
            failed = true;
            message = QStringLiteral("Unknown error");
        }
        // The screen may have been destroyed during the await. QPointer is null then, and the
        // outcome is dropped while the rollback itself has run.
        if (!view)
            co_return;
        // The overlay goes first, so the result box doesn't open over a screen still marked as
        // busy.
        view->setRollingBack(false);
        view->showResult(failed, message);
    }

    static QCoro::Task<> batch(QPointer<HistoryView> view, QList<DNSHistoryEntry> entries, QString token)
    {
        RollbackBatchResult result;
        try {
            // Failures of single entries arrive inside the result. An exception means the call as
            // a whole broke off; it is turned into one failure with its text, so
            // batchResultMessage() takes the failure wording.
            result = co_await RollbackService().rollbackBatch(entries, token);
        } catch (const std::exception &error) {
            result.failed = 1;
            result.errors << QString::fromUtf8(error.what());
        }
        if (!view)
            co_return;
        view->setRollingBack(false);
        view->showResult(result.failed > 0, HistoryView::batchResultMessage(result));
    }
};

// Checks the token before anything is marked busy, so a missing or empty one leads straight to the
// error box and leaves no overlay behind.
void HistoryView::performRollback(const DNSHistoryEntry &entry)
{
    const auto token = KeychainService::cachedToken();
    if (!token || token->isEmpty()) {
        showResult(true, QStringLiteral("Couldn't load your API token."));
        return;
    }
    // Must precede the runner, whose last steps turn the busy state off; set afterwards, it could
    // stay on if the coroutine finished without suspending.
    setRollingBack(true);
    HistoryRollbackRunner::single(QPointer<HistoryView>(this), entry, *token);
}

void HistoryView::performBatchRollback(const QString &batchId)
{
    const auto token = KeychainService::cachedToken();
    if (!token || token->isEmpty()) {
        showResult(true, QStringLiteral("Couldn't load your API token."));
        return;
    }
    // Read from the service at this point, after the confirmation, and independent of the filters
    // on screen.
    const QList<DNSHistoryEntry> entries = DNSHistoryService::shared().entries(batchId);
    setRollingBack(true);
    HistoryRollbackRunner::batch(QPointer<HistoryView>(this), entries, *token);
}
