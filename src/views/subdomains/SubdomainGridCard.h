#pragma once

#include <QStyledItemDelegate>

// Paints one subdomain as a card of the Sub Domain grid: the link tile, cloud and type badge on top,
// then name, zone and target, a divider, and the edit and delete buttons at the bottom right.
class SubdomainGridCard : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int minimumCardWidth = 260;
    static constexpr int spacing = 12;
    static constexpr int margin = 16;

    explicit SubdomainGridCard(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    static int cardHeight();
    // As many columns of at least 260 px as fit, 12 apart, inside a 16 px margin.
    static QSize cellSize(int viewportWidth);
    static QRect cardRect(const QRect &cell);
    static QRect editButtonRect(const QRect &cell);
    static QRect deleteButtonRect(const QRect &cell);

signals:
    void editRequested(int row);
    void deleteRequested(int row);
};
