#pragma once

#include "models/CloudflareTunnel.h"

#include <QAbstractListModel>
#include <QColor>
#include <QStyledItemDelegate>

// The tunnels of one page, for the list and the grid.
class TunnelsListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { StatusTextRole = Qt::UserRole + 1, StatusColorRole };
    using QAbstractListModel::QAbstractListModel;

    void setTunnels(const QList<CloudflareTunnel> &tunnels);
    const QList<CloudflareTunnel> &tunnels() const { return m_tunnels; }
    CloudflareTunnel tunnelAt(int row) const { return m_tunnels.value(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<CloudflareTunnel> m_tunnels;
};

// A tunnel as a list row (status tile, name, status line) or as a grid card.
class TunnelItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 50;
    static constexpr int cardHeight = 68;
    static constexpr int spacing = 12;
    static constexpr int minimumCardWidth = 220;

    TunnelItemDelegate(bool card, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    static QSize cellSize(int viewportWidth);

private:
    bool m_card;
};

// The colour named by CloudflareTunnel::statusColorName().
QColor tunnelStatusColor(const CloudflareTunnel &tunnel);
// The status, "inactive" when absent, each word capitalised.
QString tunnelStatusText(const CloudflareTunnel &tunnel);
