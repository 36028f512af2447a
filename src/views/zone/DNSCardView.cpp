/*
 * Lays out and paints a DNS record as a grid card. The static geometry functions build on each
 * other: a cell gives the card, the card gives the delete button, and that gives the edit button.
 * Painting and the base class's hit tests both use these rectangles, so a button moved here moves
 * in both. paintItem works down from the top for the header and name, then up from the bottom for
 * the TTL, content and badges.
 */
#include "views/zone/DNSCardView.h"

#include "config/DesignSystem.h"
#include "models/HiddenCharacters.h"
#include "services/UserPreferencesService.h"
#include "views/zone/DNSRecordsModel.h"
#include "views/components/ElidedName.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {

using C = DesignSystem::Color;

constexpr int inset = 16;
constexpr int buttonSize = 26;

// Draws `text` wrapped to `width` on at most `maxLines` lines from `top`, the last line cut with an
// ellipsis when text is left over. Returns the height used.
qreal drawWrapped(QPainter *p, const QString &text, const QFont &font, qreal left, qreal top, qreal width, int maxLines,
                  bool draw = true)
{
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = top;
    for (int n = 0; n < maxLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Only the last permitted line can be cut, and only if text remains after it. With
        // maxLines 2 and 40 characters, a second line that starts at 18 and holds 15 ends at 33,
        // so everything from 18 on is passed to the eliding instead of just those 15 characters.
        const bool cut = n == maxLines - 1 && line.textStart() + line.textLength() < text.size();
        if (draw) {
            const QString shown = cut ? elidedName(metrics, text.mid(line.textStart()), width)
                                      : text.mid(line.textStart(), line.textLength());
            // drawText with a point takes the baseline, so the ascent is added to get from the
            // line's top to it.
            p->drawText(QPointF(left, y + metrics.ascent()), shown);
        }
        y += metrics.height();
    }
    layout.endLayout();
    return y - top;
}

} // namespace

DNSCardView::DNSCardView(QObject *parent) : DNSRecordDelegate(parent) {}

QRect DNSCardView::buttonRect(const QRect &rect, bool edit) const
{
    return edit ? editButtonRect(rect) : deleteButtonRect(rect);
}

// One spacing is set aside first, as each cell carries only its left and top gap. A viewport of
// 1000 leaves 984; divided by 296 that makes 3 columns, so cells are 328 wide and 206 high. A
// viewport too narrow for one card still gets one column of 296. The division is whole, so a few
// pixels may stay unused at the right.
QSize DNSCardView::cellSize(int viewportWidth)
{
    const int usable = std::max(minimumCardWidth + spacing, viewportWidth - spacing);
    const int columns = std::max(1, usable / (minimumCardWidth + spacing));
    return {usable / columns, cardHeight + spacing};
}

QSize DNSCardView::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return option.rect.isValid() ? option.rect.size() : QSize(minimumCardWidth + spacing, cardHeight + spacing);
}

QRect DNSCardView::cardRect(const QRect &cell)
{
    // The gap lies to the left of and above the card, and the card reaches the cell's right edge.
    // The next cell's own gap, or the spacing held back in cellSize, separates it on the right.
    return {cell.left() + spacing, cell.top() + spacing, cell.width() - spacing, cardHeight};
}

QRect DNSCardView::deleteButtonRect(const QRect &cell)
{
    const QRect card = cardRect(cell);
    // QRect::right() is left + width - 1, hence the + 1. A card from 16 with width 312 has right()
    // 327, so the button starts at 286 and covers up to 311, leaving 16 pixels beside it.
    return {card.right() - inset - buttonSize + 1, card.top() + inset, buttonSize, buttonSize};
}

QRect DNSCardView::editButtonRect(const QRect &cell)
{
    return leftOfDelete(deleteButtonRect(cell));
}

void DNSCardView::paintItem(QPainter *painter, const QRect &cell, const DNSRecordsModel::Item &item, bool hovered) const
{
    const DNSRecord &record = item.record;
    const auto &prefs = UserPreferencesService::shared();
    const QRectF card = cardRect(cell);
    // Hover lifts the card: scaled 1.02 about its centre, with a deeper shadow.
    if (hovered) {
        // Scaling works about the origin, so the centre is moved there and back around it. The
        // transform stays on for the whole card; paint() in the base class restores the painter
        // afterwards.
        painter->translate(card.center());
        painter->scale(1.02, 1.02);
        painter->translate(-card.center());
    }
    paintShadow(painter, card, 12, QColor(0, 0, 0, int(255 * (hovered ? 0.12 : 0.05))), hovered ? 14 : 6,
                            hovered ? 5 : 2);
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    painter->fillPath(shape, DesignSystem::color(C::controlBackground));
    painter->setPen(QPen(DesignSystem::color(C::separator), 0.5));
    painter->drawPath(shape);

    const QRectF inner = card.adjusted(inset, inset, -inset, -inset);
    const QRectF tile(inner.left(), inner.top(), 48, 48);
    paintTypeTile(painter, tile, 12, record.type, 18, 0.35, 6, 3);
    paintActionButton(painter, editButtonRect(cell), true, 11);
    paintActionButton(painter, deleteButtonRect(cell), false, 11);

    // The name under the header, at most two lines.
    painter->setFont(prefs.getSemiboldFont(14));
    painter->setPen(DesignSystem::color(C::primaryLabel));
    // The name is bounded to two line widths before layout, matching the two lines it may fill.
    drawWrapped(painter, boundedForWidth(record.name, 2 * inner.width()), prefs.getSemiboldFont(14), inner.left(),
                tile.bottom() + 12, inner.width(), 2);

    // From the bottom up: TTL, content, badges.
    const QFont contentFont = prefs.getFont(12);
    const QFont ttlFont = prefs.getFont(10);
    // bottom is the lowest free edge and moves up after each block by its height plus a gap.
    // Without a TTL it stays put, and the content takes that place.
    qreal bottom = inner.bottom();
    if (item.ttlText) {
        const qreal h = QFontMetricsF(ttlFont).height();
        painter->setFont(ttlFont);
        painter->setPen(DesignSystem::color(C::secondaryLabel, 0.6));
        painter->drawText(QRectF(inner.left(), bottom - h, inner.width(), h), Qt::AlignVCenter | Qt::AlignLeft,
                          *item.ttlText);
        bottom -= h + 3;
    }
    // The content stands on bottom, so its height is needed before its top is known. This first
    // pass measures without drawing; font, width and line limit must match the second pass. With
    // bottom at 100 and a height of 30, the text starts at 70 and bottom becomes 62.
    const qreal contentHeight = drawWrapped(painter, item.cardContent(), contentFont, 0, 0, inner.width(), 2, false);
    painter->setFont(contentFont);
    painter->setPen(DesignSystem::color(C::secondaryLabel));
    drawWrapped(painter, item.cardContent(), contentFont, inner.left(), bottom - contentHeight, inner.width(), 2);
    bottom -= contentHeight + 8;

    // The padding of 3 must equal the one passed to both badges below, or they would not end on
    // bottom.
    const qreal badgeTop = bottom - badgeHeight(3);
    const qreal typeWidth = paintTypeBadge(painter, QPointF(inner.left(), badgeTop), record.type, 7, 3, false);
    // A record that doesn't say whether it is proxied is treated as not proxied.
    if (record.proxied.value_or(false))
        paintProxiedBadge(painter, QPointF(inner.left() + typeWidth + 6, badgeTop), 7, 3);
}
