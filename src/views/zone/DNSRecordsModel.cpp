/*
 * Holds the records as items that the delegates draw from directly. setRecords() replaces the
 * whole list in one reset, data() answers only for the shown name and the accessible text, and
 * item() leads from a view's index back to the full item.
 */
#include "views/zone/DNSRecordsModel.h"

#include "views/components/ElidedName.h"

#include "models/HiddenCharacters.h"
#include "viewmodels/DNSRecordRules.h"

DNSRecordsModel::DNSRecordsModel(QObject *parent) : QAbstractListModel(parent) {}

void DNSRecordsModel::setRecords(const QList<DNSRecord> &records)
{
    beginResetModel();
    m_items.clear();
    m_items.reserve(records.size());
    for (const DNSRecord &record : records)
        // A TTL the answer gave out of its range shows as unknown, never as a figure.
        m_items.append(Item(record, record.ttlUnreadable ? std::optional<QString>(QStringLiteral("TTL: \u2014"))
                                                         : DNSRecordRules::ttlText(record.ttl)));
    endResetModel();
}

const QString &DNSRecordsModel::Item::rowContent() const
{
    // The member is mutable because painting sees a const item. It never needs clearing:
    // setRecords() builds new items instead of changing old ones.
    if (!m_rowContent)
        m_rowContent = shownName(DNSRecordRules::shortenedContent(record.content, DNSRecordRules::rowContentLimit));
    return *m_rowContent;
}

const QString &DNSRecordsModel::Item::cardContent() const
{
    if (!m_cardContent)
        m_cardContent = shownName(DNSRecordRules::shortenedContent(record.content, DNSRecordRules::cardContentLimit));
    return *m_cardContent;
}

int DNSRecordsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a record, and records have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant DNSRecordsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const Item &item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return shownRowText(item.record.name);
    case Qt::AccessibleTextRole:
        // Read-out text gets the full content, not the shortened one.
        return item.record.type + QLatin1Char(' ') + shownName(item.record.name) + QLatin1Char(' ') + shownName(item.record.content);
    default:
        return {};
    }
}

const DNSRecordsModel::Item *DNSRecordsModel::item(const QModelIndex &index)
{
    // Null for an index of another model, such as a proxy. The pointer returned below holds only
    // until the next setRecords().
    const auto *model = qobject_cast<const DNSRecordsModel *>(index.model());
    if (!model || index.row() < 0 || index.row() >= model->m_items.size())
        return nullptr;
    return &model->m_items.at(index.row());
}
