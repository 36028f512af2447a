#pragma once

#include "views/sites/ZoneItemDelegate.h"

// Paints one zone as a row of the Sites list: the selection check box, the coloured avatar with
// the name's initial, the name (first label subdued), the status badge and a chevron. A click on
// the check box asks to toggle the selection; a click anywhere else opens the zone.
class ZoneRowDelegate : public ZoneItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 64;

    explicit ZoneRowDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the check box sits in a row.
    static QRect checkBoxRect(const QRect &row);

protected:
    QRect checkBoxArea(const QRect &cell) const override;
    bool opensAt(const QRect &cell, const QPoint &at) const override;
};
