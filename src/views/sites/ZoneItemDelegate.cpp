/*
 * Turns mouse releases on a zone item into signals and draws the parts that differing item layouts
 * share. A release reaches editorEvent, which asks the subclass through checkBoxArea and opensAt
 * what lies under the pointer, then emits a toggle by zone id or an open by row number; nothing
 * here changes the model. For painting, itemAt gives a subclass its data and the static helpers
 * draw it. The helpers save and restore the painter, so the caller's pen, brush and font survive
 * them.
 */
#include "views/sites/ZoneItemDelegate.h"

#include "config/DesignSystem.h"
#include "views/components/ElidedName.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "views/sites/ZoneAppearance.h"
#include "views/sites/ZonesListModel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

ZoneItemDelegate::Item ZoneItemDelegate::itemAt(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Bounded by what the item can show (a card's name takes two lines), written out.
    return {boundedForWidth(index.data(ZonesListModel::NameRole).toString(), 2 * option.rect.width()),
            index.data(ZonesListModel::StatusRole).toString(),
            index.data(ZonesListModel::SelectedRole).toBool(), bool(option.state & QStyle::State_MouseOver)};
}

bool ZoneItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    // Acts on the release alone, so that one click gives one signal; a press goes back to the view
    // unhandled.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    // The target is 4 pixels larger on each side than the box: a 24-pixel box answers in a
    // 32-pixel square. It is tested before opensAt, so a near miss toggles and does not open the
    // zone.
    if (checkBoxArea(option.rect).adjusted(-4, -4, 4, 4).contains(at))
        emit toggleRequested(index.data(ZonesListModel::IdRole).toString());
    else if (opensAt(option.rect, at))
        emit openRequested(index.row());
    // A left release counts as handled even where it hits neither target.
    return true;
}

void ZoneItemDelegate::paintCheckBox(QPainter *painter, const QRect &rect, bool selected, bool withPlate)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (withPlate) {
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect), 4, 4);
        painter->fillPath(plate.translated(0, 0.5), QColor(0, 0, 0, 40));
        painter->fillPath(plate, DesignSystem::color(DesignSystem::Color::controlBackground, 0.9));
    }
    const QColor tint = selected ? UserPreferencesService::shared().getPrimaryColor()
                                 : DesignSystem::color(DesignSystem::Color::secondaryLabel);
    const int glyph = 18;
    // QRect::center() rounds down for an even size, hence the + 1. For a box from 12 to 35 the
    // centre is 23, the glyph starts at 23 - 9 + 1 = 15 and ends at 32, which leaves 3 pixels on
    // both sides.
    const QRect glyphRect(rect.center().x() - glyph / 2 + 1, rect.center().y() - glyph / 2 + 1, glyph, glyph);
    painter->drawPixmap(glyphRect, Symbols::pixmap(selected ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"),
                                                   glyph, tint, painter->device()->devicePixelRatioF()));
    painter->restore();
}

void ZoneItemDelegate::paintAvatar(QPainter *painter, const QRectF &rect, qreal radius, const QString &name,
                                  qreal fontSize, qreal shadowOpacity, qreal shadowRadius, qreal shadowY)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor color = ZoneAppearance::letterBadgeColor(name);
    // A soft shadow in the avatar's own colour: a few widening, fading layers.
    for (int i = 3; i >= 1; --i) {
        QColor layer = color;
        layer.setAlphaF(shadowOpacity / 3.0);
        // With a shadowRadius of 4 the layers grow by 2, 1.33 and 0.67 pixels, the widest first.
        // They overlap, so the shadow is densest next to the avatar, which is drawn last and
        // covers their middle.
        const qreal grow = shadowRadius * i / 6.0;
        QPainterPath path;
        path.addRoundedRect(rect.adjusted(-grow, -grow + shadowY, grow, grow + shadowY), radius + grow, radius + grow);
        painter->fillPath(path, layer);
    }
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter->fillPath(path, color);
    QFont font = DesignSystem::systemFont(fontSize, QFont::Bold);
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(rect, Qt::AlignCenter, ZoneAppearance::initial(name));
    painter->restore();
}

qreal ZoneItemDelegate::paintStatusBadge(QPainter *painter, const QPointF &topLeft, const QString &status, qreal padX,
                                        qreal padY, qreal maxWidth)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor color = ZoneAppearance::statusColor(status);
    const QFont font = UserPreferencesService::shared().getFont(10);
    const QFontMetricsF metrics(font);
    const qreal dot = 5, gap = 4;
    // The capsule never reaches past its row: a long status is cut in its middle.
    const QString text = elidedName(metrics, ZoneAppearance::statusTitle(status), maxWidth - (padX * 2 + dot + gap));
    // Measured from the text after the cut, so a short status gets a short capsule. With padX 6
    // the fixed part is 12 + 5 + 4 = 21, and a maxWidth of 200 leaves 179 for the text.
    const qreal width = padX * 2 + dot + gap + metrics.horizontalAdvance(text);
    const qreal height = padY * 2 + std::max(metrics.height(), dot);
    const QRectF capsule(topLeft, QSizeF(width, height));
    QColor fill = color;
    fill.setAlphaF(0.10);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(capsule, height / 2, height / 2);
    painter->setBrush(color);
    painter->drawEllipse(QRectF(capsule.left() + padX, capsule.center().y() - dot / 2, dot, dot));
    // The text reads on the capsule's tint over the list.
    const QColor under = DesignSystem::over(fill, DesignSystem::color(DesignSystem::Color::controlBackground));
    painter->setPen(DesignSystem::withContrast(color, under));
    painter->setFont(font);
    painter->drawText(QRectF(capsule.left() + padX + dot + gap, capsule.top(), width, height), Qt::AlignVCenter | Qt::AlignLeft, text);
    painter->restore();
    return width;
}
