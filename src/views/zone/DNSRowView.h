#pragma once

#include "views/zone/DNSRecordDelegate.h"

// Paints one DNS record as a row of the DNS tab's list: the coloured type tile, the name with the type
// badge (and "Proxied" badge), the content shortened to 60 characters, the TTL, and the edit and delete
// buttons, which show only while the pointer is over the row. Each row ends with a divider.
class DNSRowView : public DNSRecordDelegate
{
    Q_OBJECT
public:
    explicit DNSRowView(QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // One row's height (the same for every record).
    static int rowHeight();
    // Where the buttons sit in a row.
    static QRect editButtonRect(const QRect &row);
    static QRect deleteButtonRect(const QRect &row);

protected:
    void paintItem(QPainter *painter, const QRect &row, const DNSRecordsModel::Item &item, bool hovered) const override;
    QRect buttonRect(const QRect &rect, bool edit) const override;
};
