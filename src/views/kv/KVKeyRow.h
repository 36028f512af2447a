#pragma once

#include <QStyledItemDelegate>

// One key of the keys list, drawn: a select box, a key symbol, the name over "Expires <date>" when the
// key expires, then an eye button ("View / Edit value") and a red trash button ("Delete key"). Clicks
// on the three controls become the signals; the screen acts on them.
class KVKeyRow : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit KVKeyRow(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Where the controls sit in a row.
    static QRect selectBoxRect(const QRect &row);
    static QRect editButtonRect(const QRect &row);
    static QRect deleteButtonRect(const QRect &row);
    // "Expires <medium date and short time>" in local time.
    static QString expiryText(qint64 expiration);

    static constexpr int rowHeight = 44;

signals:
    void toggleSelectRequested(const QModelIndex &index);
    void editRequested(const QModelIndex &index);
    void deleteRequested(const QModelIndex &index);
};
