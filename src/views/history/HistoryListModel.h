#pragma once

#include "models/AutomationLog.h"
#include "models/DNSHistoryEntry.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>

#include <variant>

// Which kinds of events the history screen lists. Raw values are the segment titles.
enum class HistorySourceFilter { all, dnsChanges, automationRuns };
QString historySourceFilterRawValue(HistorySourceFilter filter);
QList<HistorySourceFilter> allHistorySourceFilters();

// One item of the history list: a DNS change or an automation run.
struct UnifiedLogEntry
{
    std::variant<DNSHistoryEntry, AutomationLog> item;

    bool isDNS() const { return std::holds_alternative<DNSHistoryEntry>(item); }
    const DNSHistoryEntry &dns() const { return std::get<DNSHistoryEntry>(item); }
    const AutomationLog &automation() const { return std::get<AutomationLog>(item); }
    // "dns-<upper-case UUID>" or "auto-<run id>".
    QString id() const;
    QDateTime date() const;
};

// The rows of the history list, with the per-row flags the row view paints from.
class HistoryListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setItems(QList<UnifiedLogEntry> items, QHash<QString, int> batchCounts, QSet<QUuid> reversed);
    void setBusy(bool busy);
    const UnifiedLogEntry &item(int row) const { return m_items[row]; }
    const QList<UnifiedLogEntry> &items() const { return m_items; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

signals:
    void expansionChanged(const QModelIndex &index, bool expanded);

private:
    QList<UnifiedLogEntry> m_items;
    QHash<QString, int> m_batchCounts;
    QSet<QUuid> m_reversed;
    QSet<QString> m_expanded; // item ids
    bool m_busy = false;
};
