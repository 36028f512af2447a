#pragma once

#include <QStyledItemDelegate>

// One object of the object browser, drawn: a select box, a document symbol, the key over its size and
// date, then a download button ("Download") and a red trash button ("Delete object"). Clicks on the
// three controls become the signals; the screen acts on them.
class R2ObjectRow : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit R2ObjectRow(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Where the controls sit in a row.
    static QRect selectBoxRect(const QRect &row);
    static QRect downloadButtonRect(const QRect &row);
    static QRect deleteButtonRect(const QRect &row);

    static constexpr int rowHeight = 46;

signals:
    void toggleSelectRequested(const QModelIndex &index);
    void downloadRequested(const QModelIndex &index);
    void deleteRequested(const QModelIndex &index);
};
