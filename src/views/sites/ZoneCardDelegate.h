#pragma once

#include "views/sites/ZoneItemDelegate.h"

// Paints one zone as a tile of the Sites grid: a 160-high card with the avatar, the status dot, the
// name on up to two lines and the status badge, and the selection check box in front of its top
// leading corner. A click on the check box toggles; a click on the card opens the zone.
class ZoneCardDelegate : public ZoneItemDelegate
{
    Q_OBJECT
public:
    static constexpr int cardHeight = 160;
    static constexpr int spacing = 16;
    static constexpr int minimumCardWidth = 220;

    explicit ZoneCardDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The grid cell (card plus spacing) for a viewport width: as many columns of at least 220 as fit.
    static QSize cellSize(int viewportWidth);
    static QRect cardRect(const QRect &cell);
    static QRect checkBoxRect(const QRect &cell);

protected:
    QRect checkBoxArea(const QRect &cell) const override;
    bool opensAt(const QRect &cell, const QPoint &at) const override;
};
