/*
 * Serves a flat list of zones to the views and answers SelectedRole from a separate set of zone
 * ids. Since the two are stored apart, a selection outlives a change of zones.
 */
#include "views/sites/ZonesListModel.h"

#include "views/components/ElidedName.h"

#include "models/HiddenCharacters.h"
#include "views/components/PlainText.h"

ZonesListModel::ZonesListModel(QObject *parent) : QAbstractListModel(parent) {}

int ZonesListModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_zones.size());
}

QVariant ZonesListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_zones.size())
        return {};
    const Zone &zone = m_zones[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return shownRowText(zone.name);
    // The unaltered name, which the delegates measure and cut themselves.
    case NameRole:
        return zone.name;
    case Qt::ToolTipRole:
        return plainToolTip(shownName(zone.name));
    case IdRole:
        return zone.id;
    case StatusRole:
        return zone.status;
    case SelectedRole:
        return m_selected.contains(zone.id);
    default:
        return {};
    }
}

void ZonesListModel::setZones(const QList<Zone> &zones)
{
    beginResetModel();
    m_zones = zones;
    endResetModel();
}

void ZonesListModel::setSelection(const QSet<QString> &selected)
{
    m_selected = selected;
    // Without zones there is no last index to report. Naming only SelectedRole spares the views a
    // full reset.
    if (!m_zones.isEmpty())
        emit dataChanged(index(0), index(int(m_zones.size()) - 1), {SelectedRole});
}
