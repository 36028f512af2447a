/*
 * Serves buckets and objects to Qt item views through roles, working out display texts on request
 * instead of storing them. New rows replace the whole list in a model reset, while selection is
 * held apart as a set of object keys and refreshes only its own role. The display and
 * accessibility roles pass through shownRowText(), whereas NameRole and KeyRole return the stored
 * string unchanged.
 */
#include "views/r2/R2ListModels.h"

#include "views/components/ElidedName.h"

#include "models/HiddenCharacters.h"
#include "viewmodels/R2Display.h"

R2BucketsListModel::R2BucketsListModel(QObject *parent) : QAbstractListModel(parent) {}

int R2BucketsListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no child rows, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(m_buckets.size());
}

QVariant R2BucketsListModel::data(const QModelIndex &index, int role) const
{
    // With 3 buckets, row 3 is already out of range and gives an empty value.
    if (!index.isValid() || index.row() >= m_buckets.size())
        return {};
    const R2Bucket &bucket = m_buckets[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return shownRowText(bucket.name);
    case NameRole:
        return bucket.name;
    case LocationRole:
        return R2Display::locationLabel(bucket.location);
    default:
        return {};
    }
}

void R2BucketsListModel::setBuckets(const QList<R2Bucket> &buckets)
{
    beginResetModel();
    m_buckets = buckets;
    endResetModel();
}

R2ObjectsListModel::R2ObjectsListModel(QObject *parent) : QAbstractListModel(parent) {}

int R2ObjectsListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_objects.size());
}

QVariant R2ObjectsListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_objects.size())
        return {};
    const R2Object &object = m_objects[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return shownRowText(object.key);
    case KeyRole:
        return object.key;
    case SizeTextRole:
        return R2Display::sizeText(object.size);
    case DateTextRole:
        return R2Display::dateText(object.lastModified);
    case SelectedRole:
        return m_selected.contains(object.key);
    default:
        return {};
    }
}

void R2ObjectsListModel::setObjects(const QList<R2Object> &objects)
{
    beginResetModel();
    // m_selected is left alone, so a key still in that set shows as selected in the new list too.
    m_objects = objects;
    endResetModel();
}

void R2ObjectsListModel::setSelection(const QSet<QString> &selected)
{
    m_selected = selected;
    // Old and new sets are not compared: with 5 objects, rows 0 to 4 are all announced. An empty
    // list has no last row to name, so it sends nothing.
    if (!m_objects.isEmpty())
        emit dataChanged(index(0), index(int(m_objects.size()) - 1), {SelectedRole});
}
