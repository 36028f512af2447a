#pragma once

#include <QStyledItemDelegate>

// Draws a bucket of the R2 screen: as a list row (a box badge, the name over the location label)
// or, in grid mode, as a card in the look of the kit's ResourceGridCard.
class R2BucketDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit R2BucketDelegate(QObject *parent = nullptr);

    void setGrid(bool grid) { m_grid = grid; }
    bool isGrid() const { return m_grid; }
    void setCardWidth(int width) { m_cardWidth = width; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int rowHeight = 50;
    static constexpr int cardHeight = 68;

private:
    bool m_grid = false;
    int m_cardWidth = 220;
};
