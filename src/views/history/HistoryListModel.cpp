/*
 * Serves a merged list of DNS changes and automation runs to a list view, one flat row per item.
 * setItems swaps in the items together with the batch counts and reversed ids that data() reads
 * for the DNS rows, while setBusy flips one flag shared by the whole list. Which rows are open is
 * remembered by item id rather than row number, so it survives a reload; setData changes it and
 * then announces it through dataChanged and expansionChanged.
 */
#include "views/history/HistoryListModel.h"

#include "views/components/ElidedName.h"

#include "models/HiddenCharacters.h"
#include "views/history/HistoryRowView.h"

// The prefixes keep the two kinds of ids apart in m_expanded, the one set that remembers open
// rows.
QString UnifiedLogEntry::id() const
{
    return isDNS() ? QStringLiteral("dns-") + dns().idString() : QStringLiteral("auto-") + automation().id;
}

QDateTime UnifiedLogEntry::date() const
{
    return isDNS() ? dns().date : automation().timestamp;
}

void HistoryListModel::setItems(QList<UnifiedLogEntry> items, QHash<QString, int> batchCounts, QSet<QUuid> reversed)
{
    beginResetModel();
    m_items = std::move(items);
    m_batchCounts = std::move(batchCounts);
    m_reversed = std::move(reversed);
    QSet<QString> present;
    for (const UnifiedLogEntry &item : std::as_const(m_items))
        present.insert(item.id());
    // Items still present stay open across the reset. The ids of those that left are forgotten, so
    // such an item starts folded if it comes back.
    m_expanded.intersect(present);
    endResetModel();
}

void HistoryListModel::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    // An empty list has no first and last index to name as a range.
    if (!m_items.isEmpty())
        emit dataChanged(index(0), index(int(m_items.size()) - 1), {HistoryRowView::BusyRole});
}

int HistoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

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
        return shownRowText(item.isDNS() ? item.dns().recordName : item.automation().recordName);
    default: break;
    }
    if (item.isDNS()) {
        const DNSHistoryEntry &e = item.dns();
        switch (role) {
        case HistoryRowView::EntryRole: return QVariant::fromValue(e);
        // 0 stands both for an entry outside a batch and for a batch id missing from the counts.
        case HistoryRowView::BatchSizeRole: return e.batchId ? m_batchCounts.value(*e.batchId) : 0;
        case HistoryRowView::ReversedRole: return m_reversed.contains(e.id);
        default: return {};
        }
    }
    const AutomationLog &log = item.automation();
    switch (role) {
    case HistoryRowView::RunTitleRole: return log.ruleName ? shownName(*log.ruleName) : QStringLiteral("Automation run");
    case HistoryRowView::RunSubtitleRole:
        return shownRowText(log.recordName.isEmpty() ? log.zoneName : log.recordName + QStringLiteral(" · ") + log.zoneName);
    case HistoryRowView::BatchSizeRole: return 0;
    case HistoryRowView::LogRole: return QVariant::fromValue(log);
    default: return {};
    }
}

bool HistoryListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != HistoryRowView::ExpandedRole || !index.isValid() || index.row() >= m_items.size())
        return false;
    const QString id = m_items[index.row()].id();
    const bool expanded = value.toBool();
    // Already in the asked state: this counts as success but emits nothing, so listeners hear only
    // of real changes.
    if (m_expanded.contains(id) == expanded)
        return true;
    if (expanded)
        m_expanded.insert(id);
    else
        m_expanded.remove(id);
    emit dataChanged(index, index, {HistoryRowView::ExpandedRole});
    emit expansionChanged(index, expanded);
    return true;
}
