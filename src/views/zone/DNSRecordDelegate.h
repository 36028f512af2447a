#pragma once

#include "views/zone/DNSRecordsModel.h"

#include <QColor>
#include <QStyledItemDelegate>

class QPainter;

// What the DNS tab's row (DNSRowView) and card (DNSCardView) share: the record's drawing pieces, and the
// edit and delete buttons, which a press or a tooltip finds through the subclass's button places. A
// press on a button asks the tab to edit or delete; the delegate changes nothing itself.
class DNSRecordDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // Looks the record up and paints it through paintItem with antialiasing on.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    static inline const QString editHelp = QStringLiteral("Edit record");
    static inline const QString deleteHelp = QStringLiteral("Delete record");

    // The type tile: a rounded square in the type colour with a coloured shadow and the white icon.
    static void paintTypeTile(QPainter *p, const QRectF &rect, qreal radius, const QString &type, int iconSize,
                              qreal shadowOpacity, qreal shadowRadius, qreal shadowY);
    // The type badge; returns its width. `outlined` adds the row's thin outline.
    static qreal paintTypeBadge(QPainter *p, const QPointF &topLeft, const QString &type, qreal padX, qreal padY,
                                bool outlined);
    // The green "Proxied" badge; returns its width.
    static qreal paintProxiedBadge(QPainter *p, const QPointF &topLeft, qreal padX, qreal padY);
    static qreal badgeHeight(qreal padY);
    static QFont badgeFont();
    static QFont proxiedFont();
    // An edit ("pencil", primary colour) or delete ("trash", red) button square.
    static void paintActionButton(QPainter *p, const QRectF &rect, bool edit, int glyphSize);
    // A soft shadow under a rounded rectangle.
    static void paintShadow(QPainter *p, const QRectF &rect, qreal radius, const QColor &color, qreal blur, qreal dy);

signals:
    void editRequested(int row);
    void deleteRequested(int row);

protected:
    explicit DNSRecordDelegate(QObject *parent = nullptr);

    // Paints the record of the list item at `rect` (the painter is saved and restored around it).
    virtual void paintItem(QPainter *painter, const QRect &rect, const DNSRecordsModel::Item &item,
                           bool hovered) const = 0;
    // The edit button sits left of the delete button, 6 apart.
    static QRect leftOfDelete(const QRect &deleteButton) { return deleteButton.translated(-(deleteButton.width() + 6), 0); }

    // Where the edit or delete button of the item drawn in `rect` sits.
    virtual QRect buttonRect(const QRect &rect, bool edit) const = 0;
};
