#pragma once

#include <QStyledItemDelegate>

// Draws a project of the project list: as a row (a document badge, the name over its status line) or,
// in grid mode, as a card in the look of the kit's ResourceGridCard.
class PagesProjectDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit PagesProjectDelegate(QObject *parent = nullptr);

    void setGrid(bool grid) { m_grid = grid; }
    void setCardWidth(int width) { m_cardWidth = width; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int rowHeight = 46;
    static constexpr int cardHeight = 68;

private:
    bool m_grid = false;
    int m_cardWidth = 220;
};
