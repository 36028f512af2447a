#pragma once

#include <QStyledItemDelegate>

// Paints one zone as a row of the Sites list: the selection check box, the coloured avatar with
// the name's initial, the name (first label subdued), the status badge and a chevron. A click on
// the check box asks to toggle the selection; a click anywhere else opens the zone.
class ZoneRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 64;
    static constexpr int checkBoxSize = 24;

    explicit ZoneRowDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Where the check box sits in a row.
    static QRect checkBoxRect(const QRect &row);

    // Shared drawing of the row and the card.
    static void paintCheckBox(QPainter *painter, const QRect &rect, bool selected, bool withPlate);
    static void paintAvatar(QPainter *painter, const QRectF &rect, qreal radius, const QString &name, qreal fontSize,
                            qreal shadowOpacity, qreal shadowRadius, qreal shadowY);
    // Returns the width used.
    static qreal paintStatusBadge(QPainter *painter, const QPointF &topLeft, const QString &status, qreal padX, qreal padY);

signals:
    void toggleRequested(const QString &zoneId);
    void openRequested(int row);
};
