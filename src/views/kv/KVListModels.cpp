/*
 * Two flat models that hold copies of the lists they are given and serve them by role. Replacing a
 * list resets the model, while a selection change only reports changed data. Selection is kept as
 * a set of key names apart from the keys.
 */
#include "views/kv/KVListModels.h"

#include "views/components/ElidedName.h"

#include "models/HiddenCharacters.h"
#include "views/components/PlainText.h"

KVNamespacesListModel::KVNamespacesListModel(QObject *parent) : QAbstractListModel(parent) {}

int KVNamespacesListModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(m_namespaces.size());
}

QVariant KVNamespacesListModel::data(const QModelIndex &index, int role) const
{
    // Guards against an index that outlived a longer list.
    if (!index.isValid() || index.row() >= m_namespaces.size())
        return {};
    const KVNamespace &ns = m_namespaces[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // Display text goes through shownRowText; TitleRole gives the title unaltered.
        return shownRowText(ns.title);
    case TitleRole:
        return ns.title;
    case IdRole:
        return ns.id;
    case Qt::ToolTipRole: // the row may show the title cut
        return plainToolTip(shownName(ns.title) + QLatin1Char('\n') + ns.id);
    default:
        return {};
    }
}

void KVNamespacesListModel::setNamespaces(const QList<KVNamespace> &namespaces)
{
    beginResetModel();
    m_namespaces = namespaces;
    endResetModel();
}

KVKeysListModel::KVKeysListModel(QObject *parent) : QAbstractListModel(parent) {}

int KVKeysListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_keys.size());
}

QVariant KVKeysListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_keys.size())
        return {};
    const KVKey &key = m_keys[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return shownRowText(key.name);
    case NameRole:
        return key.name;
    case ExpirationRole:
        // No expiration becomes an invalid QVariant, which KVKeyRow::paint tests with isValid().
        return key.expiration ? QVariant(*key.expiration) : QVariant();
    case SelectedRole:
        return m_selected.contains(key.name);
    case ExpiryUnknownRole:
        return key.expirationUnreadable;
    default:
        return {};
    }
}

// The selected names are left as they are, so a key that is still listed stays selected after a
// reload, whatever its new row.
void KVKeysListModel::setKeys(const QList<KVKey> &keys)
{
    beginResetModel();
    m_keys = keys;
    endResetModel();
}

void KVKeysListModel::setSelection(const QSet<QString> &selected)
{
    m_selected = selected;
    // A reset would make views drop their current index, so only SelectedRole is reported, for the
    // full range: with 3 keys, rows 0 to 2. An empty list has no last row to name.
    if (!m_keys.isEmpty())
        emit dataChanged(index(0), index(int(m_keys.size()) - 1), {SelectedRole});
}
