/*
 * Sizes grid cells, paints a zone's card into its cell and answers which points belong to the
 * check box or the card. Painting and hit testing both start from cardRect and checkBoxRect, so a
 * change there moves the drawing and the click areas together. The hover growth applies to the
 * painted card alone.
 */
#include "views/sites/ZoneCardDelegate.h"

#include "config/DesignSystem.h"
#include "services/UserPreferencesService.h"
#include "views/sites/ZoneAppearance.h"
#include "views/sites/ZonesListModel.h"
#include "views/components/ElidedName.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

ZoneCardDelegate::ZoneCardDelegate(QObject *parent) : ZoneItemDelegate(parent) {}

QSize ZoneCardDelegate::cellSize(int viewportWidth)
{
    // Each cell carries its gap on the left and top, so one spacing is kept free at the right
    // edge. With a minimum of 280 and a spacing of 16, a viewport of 900 leaves 884, which makes
    // 884 / 296 = 2 columns of 442. A narrower viewport still gets one column at the minimum
    // width.
    const int usable = std::max(minimumCardWidth + spacing, viewportWidth - spacing);
    const int columns = std::max(1, usable / (minimumCardWidth + spacing));
    return {usable / columns, cardHeight + spacing};
}

QSize ZoneCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return option.rect.isValid() ? option.rect.size() : QSize(minimumCardWidth + spacing, cardHeight + spacing);
}

QRect ZoneCardDelegate::cardRect(const QRect &cell)
{
    return QRect(cell.left() + spacing, cell.top() + spacing, cell.width() - spacing, cardHeight);
}

QRect ZoneCardDelegate::checkBoxRect(const QRect &cell)
{
    const QRect card = cardRect(cell);
    return {card.left() + 8, card.top() + 8, checkBoxSize, checkBoxSize};
}

void ZoneCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto [name, status, selected, hovered] = itemAt(option, index);
    auto &preferences = UserPreferencesService::shared();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QRectF card = cardRect(option.rect);
    if (hovered) // grows a little about its centre
        card = card.adjusted(-card.width() * 0.0125, -card.height() * 0.0125, card.width() * 0.0125, card.height() * 0.0125);

    // Shadow: stronger and lower while hovered.
    const qreal shadowOpacity = hovered ? 0.14 : 0.06, shadowRadius = hovered ? 16 : 6, shadowY = hovered ? 6 : 2;
    // Four rounded rectangles, largest first, overlap into a soft edge, each with a quarter of the
    // opacity. While hovered they reach 8, 6, 4 and 2 px beyond the card, shifted down by 6.
    for (int i = 4; i >= 1; --i) {
        const qreal grow = shadowRadius * i / 8.0;
        QPainterPath path;
        path.addRoundedRect(card.adjusted(-grow, -grow + shadowY, grow, grow + shadowY), 14 + grow, 14 + grow);
        painter->fillPath(path, QColor(0, 0, 0, int(255 * shadowOpacity / 4)));
    }
    QPainterPath shape;
    shape.addRoundedRect(card, 14, 14);
    painter->fillPath(shape, DesignSystem::color(DesignSystem::Color::controlBackground));
    painter->setPen(QPen(DesignSystem::color(DesignSystem::Color::separator), 0.5));
    painter->drawPath(shape);

    const QRectF inner = card.adjusted(16, 16, -16, -16);
    const QRectF avatar(inner.left(), inner.top(), 52, 52);
    paintAvatar(painter, avatar, 12, name, 22, 0.35, 8, 4);

    const QColor statusColor = ZoneAppearance::statusColor(status);
    QColor glow = statusColor;
    glow.setAlphaF(0.5);
    painter->setPen(Qt::NoPen);
    painter->setBrush(glow);
    // The glow and the dot share a centre, 4 px left of the inner right edge and 30 px below its
    // top, so they must be moved together.
    painter->drawEllipse(QRectF(inner.right() - 11, inner.top() + 23, 14, 14));
    painter->setBrush(statusColor);
    painter->drawEllipse(QRectF(inner.right() - 8, inner.top() + 26, 8, 8));

    // The name on at most two lines; the second keeps the name's end, cut in its middle.
    const QFont nameFont = preferences.getSemiboldFont(14);
    const QFontMetricsF metrics(nameFont);
    painter->setFont(nameFont);
    painter->setPen(DesignSystem::color(DesignSystem::Color::primaryLabel));
    QTextLayout layout(name, nameFont);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    layout.beginLayout();
    qreal y = avatar.bottom() + 12;
    for (int lineNumber = 0; lineNumber < 2; ++lineNumber) {
        // The layout serves to find the line breaks; the painter draws the text itself. An invalid
        // line means the name has run out, so a short name takes one line.
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before textLength is read, since it decides how much of the name
        // the line holds.
        line.setLineWidth(inner.width());
        const QString text = name.mid(line.textStart(), line.textLength());
        // True when the second line stops short of the name's end; the whole remainder is then
        // elided to fit, not just this line's part.
        const bool last = lineNumber == 1 && line.textStart() + line.textLength() < name.size();
        painter->drawText(QPointF(inner.left(), y + metrics.ascent()),
                          last ? elidedName(metrics, name.mid(line.textStart()), inner.width()) : text);
        y += metrics.height();
    }
    layout.endLayout();

    // The badge is placed up from the bottom edge, so a one-line or two-line name does not move
    // it.
    const qreal badgeHeight = 8 + QFontMetricsF(preferences.getFont(10)).height();
    paintStatusBadge(painter, QPointF(inner.left(), inner.bottom() - badgeHeight), status, 8, 4, inner.width());

    // Uses the cell, not the grown card, so the box stays where checkBoxArea reports it while
    // hovered.
    paintCheckBox(painter, checkBoxRect(option.rect), selected, true);
    painter->restore();
}

QRect ZoneCardDelegate::checkBoxArea(const QRect &cell) const
{
    return checkBoxRect(cell);
}

bool ZoneCardDelegate::opensAt(const QRect &cell, const QPoint &at) const
{
    // The gap on the left and top of the cell does not open the zone. The check box starts inside
    // the card, so a point on it can pass here too; checkBoxArea tells them apart.
    return cardRect(cell).contains(at);
}
