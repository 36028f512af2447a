#pragma once

#include "models/Zone.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>

// The zones of the page shown, for the Sites list and grid, with each zone's selection state.
class ZonesListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, StatusRole, SelectedRole };

    explicit ZonesListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void setZones(const QList<Zone> &zones);
    void setSelection(const QSet<QString> &selected);
    const QList<Zone> &zones() const { return m_zones; }
    Zone zoneAt(int row) const { return m_zones.value(row); }

private:
    QList<Zone> m_zones;
    QSet<QString> m_selected;
};
