/*
 * Serves the current list of entries to the row and card delegates, which read it through roles.
 * Name, zone and target pass through shownRowText on the way out, while type and id are returned
 * as stored.
 */
#include "views/subdomains/SubdomainListModel.h"

#include "views/components/ElidedName.h"

#include "models/HiddenCharacters.h"

void SubdomainListModel::setEntries(QList<SubdomainEntry> entries)
{
    // The whole list is swapped inside a reset, so views drop the indexes they held into the old
    // one.
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

int SubdomainListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant SubdomainListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const SubdomainEntry &entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return shownRowText(entry.record.name);
    case ZoneNameRole:
        return shownRowText(entry.zoneName);
    case TypeRole:
        return entry.record.type;
    case TargetRole:
        return shownRowText(entry.record.content);
    case ProxiedRole:
        // A record with no proxied value counts as not proxied.
        return entry.record.proxied.value_or(false);
    case IdRole:
        return entry.id;
    default:
        return {};
    }
}
