#pragma once

#include <QStyledItemDelegate>

// Draws an item of an account resource list (a KV namespace, an R2 bucket, a Pages project): as a list row (a symbol badge, the
// title over the subtitle) or, in grid mode, as a card in the look of the kit's ResourceGridCard.
class BadgeItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    struct Look
    {
        QString symbol;         // the badge's symbol name
        int titleRole = 0;      // model roles of the two lines
        int subtitleRole = 0;
        int gridSubtitleSize = 10; // the subtitle's point size on cards (rows use 10)
        int rowHeight = 50;
        Qt::TextElideMode subtitleElide = Qt::ElideMiddle;
        bool subtitleOptional = false; // no subtitle data: the title alone, centred
    };
    BadgeItemDelegate(Look look, QObject *parent = nullptr);

    void setGrid(bool grid) { m_grid = grid; }
    bool isGrid() const { return m_grid; }
    void setCardWidth(int width) { m_cardWidth = width; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int cardHeight = 68;

private:
    void paintBadge(QPainter *painter, const QRectF &rect, int glyph) const;

    Look m_look;
    bool m_grid = false;
    int m_cardWidth = 220;
};
