#pragma once

#include <QStyledItemDelegate>

#include <functional>

class QFontMetricsF;
class QPainter;

// Paints one subdomain as a row of the Sub Domain list: link icon, name over zone, type badge, target, the
// proxied cloud, and the edit and delete buttons (tooltips "Edit" and "Delete"). The columns depend on the
// row's width alone, so the badge and the target start at the same place in every row; the target's column
// grows with the row (at least 120 px); a name or target cut with an ellipsis is read whole in its tooltip.
// A press on a button asks the screen to edit or delete; the row changes nothing itself. Also holds the
// drawing shared with SubdomainGridCard.
class SubdomainRowView : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int buttonSize = 28;
    static constexpr int targetWidth = 120;
    static inline const QString editHelp = QStringLiteral("Edit");
    static inline const QString deleteHelp = QStringLiteral("Delete");

    explicit SubdomainRowView(QObject *parent = nullptr);

    // A name of `zone` as its row draws it in `width`.
    static QString shownName(const QFontMetricsF &metrics, const QString &name, const QString &zone, qreal width);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Where a row of this width puts its columns (the cloud's place is kept in rows without one).
    struct Columns
    {
        QRectF name, badge, target, cloud;
    };
    static Columns columns(const QRect &row);
    // The target as drawn in a row of this width: whole, or cut with an ellipsis.
    static QString shownTarget(const QRect &row, const QString &target);

    static int rowHeight();
    static QRect editButtonRect(const QRect &row);
    static QRect deleteButtonRect(const QRect &row);

    // --- Shared drawing ---
    static void drawSymbol(QPainter *p, const QString &name, const QRectF &box, int size, const QColor &tint);
    // The edit ("pencil", accent) or delete ("trash", red) button.
    static void paintActionButton(QPainter *p, const QRectF &rect, bool edit);
    // The type badge at `topLeft`; returns its width.
    static qreal paintTypeBadge(QPainter *p, const QPointF &topLeft, const QString &type, qreal fontSize);
    static qreal typeBadgeWidth(const QString &type, qreal fontSize);
    // Shared handling of a release on one of the two buttons.
    static bool buttonPress(QEvent *event, const QRect &edit, const QRect &remove, const std::function<void(bool edit)> &onPress);
    static bool buttonHelp(QHelpEvent *event, QAbstractItemView *view, const QRect &edit, const QRect &remove);

signals:
    void editRequested(int row);
    void deleteRequested(int row);
};
