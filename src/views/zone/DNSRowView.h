#pragma once

#include <QColor>
#include <QStyledItemDelegate>

class QPainter;

// Paints one DNS record as a row of the DNS tab's list: the coloured type tile, the name with the type
// badge (and "Proxied" badge), the content shortened to 60 characters, the TTL, and the edit and delete
// buttons, which show only while the pointer is over the row. Each row ends with a divider. A press on
// a button asks the tab to edit or delete; the row changes nothing itself.
//
// Also holds the drawing shared with the card (DNSCardView).
class DNSRowView : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit DNSRowView(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // One row's height (the same for every record).
    static int rowHeight();
    // Where the buttons sit in a row.
    static QRect editButtonRect(const QRect &row);
    static QRect deleteButtonRect(const QRect &row);

    static inline const QString editHelp = QStringLiteral("Edit record");
    static inline const QString deleteHelp = QStringLiteral("Delete record");

    // --- Shared drawing ---
    // The type tile: a rounded square in the type colour with a coloured shadow and the white icon.
    static void paintTypeTile(QPainter *p, const QRectF &rect, qreal radius, const QString &type, int iconSize,
                              qreal shadowOpacity, qreal shadowRadius, qreal shadowY);
    // The type badge; returns its width. `outlined` adds the row's thin outline.
    static qreal paintTypeBadge(QPainter *p, const QPointF &topLeft, const QString &type, qreal padX, qreal padY,
                                bool outlined);
    // The green "Proxied" badge; returns its width.
    static qreal paintProxiedBadge(QPainter *p, const QPointF &topLeft, qreal padX, qreal padY);
    static qreal badgeHeight(qreal padY);
    // An edit ("pencil", primary colour) or delete ("trash", red) button square.
    static void paintActionButton(QPainter *p, const QRectF &rect, bool edit, int glyphSize);
    // A soft shadow under a rounded rectangle.
    static void paintShadow(QPainter *p, const QRectF &rect, qreal radius, const QColor &color, qreal blur, qreal dy);

signals:
    void editRequested(int row);
    void deleteRequested(int row);
};
