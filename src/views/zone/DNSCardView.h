#pragma once

#include "views/zone/DNSRecordDelegate.h"

// Paints one DNS record as a card of the DNS tab's grid: type tile and the edit and delete buttons on
// top (always visible), the name on up to two lines, then at the bottom the badges, the content shortened
// to 55 characters on up to two lines and the TTL. Hover lifts the card (deeper shadow, slightly larger).
class DNSCardView : public DNSRecordDelegate
{
    Q_OBJECT
public:
    static constexpr int cardHeight = 190;
    static constexpr int spacing = 16;
    static constexpr int minimumCardWidth = 280;

    explicit DNSCardView(QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The grid cell for a viewport width: as many columns of at least 280 as fit, sharing the width, with
    // 16 between cards and around them.
    static QSize cellSize(int viewportWidth);
    static QRect cardRect(const QRect &cell);
    static QRect editButtonRect(const QRect &cell);
    static QRect deleteButtonRect(const QRect &cell);

protected:
    void paintItem(QPainter *painter, const QRect &cell, const DNSRecordsModel::Item &item, bool hovered) const override;
    QRect buttonRect(const QRect &rect, bool edit) const override;
};
