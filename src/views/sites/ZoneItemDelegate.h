#pragma once

#include <QStyledItemDelegate>

// What the zone row and the zone card share: the clicks (the check box asks to toggle the selection,
// the rest of the item opens the zone) and the drawing of the check box, the avatar and the status badge.
class ZoneItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int checkBoxSize = 24;

    using QStyledItemDelegate::QStyledItemDelegate;

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    static void paintCheckBox(QPainter *painter, const QRect &rect, bool selected, bool withPlate);
    static void paintAvatar(QPainter *painter, const QRectF &rect, qreal radius, const QString &name, qreal fontSize,
                            qreal shadowOpacity, qreal shadowRadius, qreal shadowY);
    // The capsule is at most `maxWidth` wide, its text cut in its middle; returns the width used.
    static qreal paintStatusBadge(QPainter *painter, const QPointF &topLeft, const QString &status, qreal padX, qreal padY,
                                  qreal maxWidth);

signals:
    void toggleRequested(const QString &zoneId);
    void openRequested(int row);

protected:
    struct Item
    {
        QString name;
        QString status;
        bool selected;
        bool hovered;
    };
    static Item itemAt(const QStyleOptionViewItem &option, const QModelIndex &index);

    // Where the check box of the item in `cell` sits.
    virtual QRect checkBoxArea(const QRect &cell) const = 0;
    // Whether a click at `at` (off the check box) opens the zone.
    virtual bool opensAt(const QRect &cell, const QPoint &at) const = 0;
};
