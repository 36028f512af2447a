#pragma once

#include <QStyledItemDelegate>

// Paints one zone as a tile of the Sites grid: a 160-high card with the avatar, the status dot, the
// name on up to two lines and the status badge, and the selection check box in front of its top
// leading corner. Clicks behave as in the list.
class ZoneCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int cardHeight = 160;
    static constexpr int spacing = 16;
    static constexpr int minimumCardWidth = 220;

    explicit ZoneCardDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // The grid cell (card plus spacing) for a viewport width: as many columns of at least 220 as fit.
    static QSize cellSize(int viewportWidth);
    static QRect cardRect(const QRect &cell);
    static QRect checkBoxRect(const QRect &cell);

signals:
    void toggleRequested(const QString &zoneId);
    void openRequested(int row);
};
