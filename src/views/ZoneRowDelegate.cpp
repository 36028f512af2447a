/*
 * Draws one zone per list row and turns mouse releases into signals. paint() reads the name,
 * status and selection flag from the model, lays the row out from left to right and hands the
 * check box, avatar and badge to static helpers that keep no state. editorEvent() tests clicks
 * against the same checkBoxRect() that paint() draws into, so picture and click area move
 * together. It changes nothing in the model itself: the receiver of toggleRequested or
 * openRequested has to act on the click.
 */
#include "views/ZoneRowDelegate.h"

#include "config/DesignSystem.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "views/ZoneAppearance.h"
#include "views/ZonesListModel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

ZoneRowDelegate::ZoneRowDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QSize ZoneRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The option can arrive without a usable width, and 400 then stands in for it. The height does
    // not depend on the zone.
    return {option.rect.width() > 0 ? option.rect.width() : 400, rowHeight};
}

QRect ZoneRowDelegate::checkBoxRect(const QRect &row)
{
    // QRect::center() rounds down: a row from 0 to 63 has its centre at 31, so the box starts at
    // 31 - 12 + 1 = 20 and ends at 43, with 20 pixels free above and below. Without the + 1 it
    // would sit one pixel too high.
    return {row.left() + 12, row.center().y() - checkBoxSize / 2 + 1, checkBoxSize, checkBoxSize};
}

void ZoneRowDelegate::paintCheckBox(QPainter *painter, const QRect &rect, bool selected, bool withPlate)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (withPlate) {
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect), 4, 4);
        // The shadow is the plate's own shape half a pixel lower, so it has to be filled before
        // the plate that lies over it.
        painter->fillPath(plate.translated(0, 0.5), QColor(0, 0, 0, 40));
        painter->fillPath(plate, DesignSystem::color(DesignSystem::Color::controlBackground, 0.9));
    }
    const QColor tint = selected ? UserPreferencesService::shared().getPrimaryColor()
                                 : DesignSystem::color(DesignSystem::Color::secondaryLabel);
    const int glyph = 18;
    // Same rounding correction as in checkBoxRect(): a 24 pixel box starting at 12 has its centre
    // at 23, so the glyph runs from 15 to 32 with 3 pixels free on both sides.
    const QRect glyphRect(rect.center().x() - glyph / 2 + 1, rect.center().y() - glyph / 2 + 1, glyph, glyph);
    // The pixmap is requested at the paint device's pixel ratio, so that it stays sharp on
    // high-density screens.
    painter->drawPixmap(glyphRect, Symbols::pixmap(selected ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"),
                                                   glyph, tint, painter->device()->devicePixelRatioF()));
    painter->restore();
}

void ZoneRowDelegate::paintAvatar(QPainter *painter, const QRectF &rect, qreal radius, const QString &name,
                                  qreal fontSize, qreal shadowOpacity, qreal shadowRadius, qreal shadowY)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor color = ZoneAppearance::domainColor(name);
    // A soft shadow in the avatar's own colour: a few widening, fading layers.
    for (int i = 3; i >= 1; --i) {
        QColor layer = color;
        // The layers overlap, so their alphas add up towards the avatar: an opacity of 0.30 gives
        // 0.10 per layer and about 0.27 where all three lie on top of each other.
        layer.setAlphaF(shadowOpacity / 3.0);
        // With a radius of 4 the layers reach 2, 1.33 and 0.67 pixels beyond the avatar. The
        // corner radius grows by the same amount, which keeps the outlines parallel.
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

qreal ZoneRowDelegate::paintStatusBadge(QPainter *painter, const QPointF &topLeft, const QString &status, qreal padX,
                                        qreal padY)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor color = ZoneAppearance::statusColor(status);
    const QFont font = UserPreferencesService::shared().getFont(10);
    const QFontMetricsF metrics(font);
    const QString text = ZoneAppearance::statusTitle(status);
    const qreal dot = 5, gap = 4;
    // Padding, dot, gap, text, padding: with padX 6 that is 21 pixels plus the text. The text is
    // not elided, so a long status title makes the capsule wider.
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
    painter->setPen(color);
    painter->setFont(font);
    // The rectangle is as wide as the whole capsule and so reaches past its right end; left
    // alignment makes the text end at the right padding all the same.
    painter->drawText(QRectF(capsule.left() + padX + dot + gap, capsule.top(), width, height), Qt::AlignVCenter | Qt::AlignLeft, text);
    painter->restore();
    return width;
}

void ZoneRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect row = option.rect;
    const QString name = index.data(ZonesListModel::NameRole).toString();
    const QString status = index.data(ZonesListModel::StatusRole).toString();
    // Selection comes from the model's role, not from QStyle::State_Selected, so the view's own
    // selection has no effect on the check box.
    const bool selected = index.data(ZonesListModel::SelectedRole).toBool();
    const bool hovered = option.state & QStyle::State_MouseOver;
    auto &preferences = UserPreferencesService::shared();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (hovered)
        painter->fillRect(row, DesignSystem::color(DesignSystem::Color::controlBackground, 0.6));

    paintCheckBox(painter, checkBoxRect(row), selected, false);

    const qreal left = row.left() + 12 + checkBoxSize + 16;
    const QRectF avatar(left, row.center().y() - 20 + 0.5, 40, 40);
    paintAvatar(painter, avatar, 10, name, 16, 0.30, 4, 2);

    // Measured from the row's left edge, the avatar starts at 12 + 24 + 16 = 52 and the text at 52
    // + 40 + 12 = 104.
    const qreal textLeft = avatar.right() + 12;
    const qreal chevronWidth = 10;
    const qreal textRight = row.right() - 16 - chevronWidth - 12;
    const QFont prefixFont = preferences.getFont(14);
    const QFont mainFont = preferences.getSemiboldFont(14);
    const QFontMetricsF prefixMetrics(prefixFont), mainMetrics(mainFont);
    // Must agree with paintStatusBadge(): the 4 is twice the padY of 2 passed below, and the font
    // size 10 is the one used there. If they differ, the name and badge block is no longer
    // centred.
    const qreal badgeHeight = 4 + QFontMetricsF(preferences.getFont(10)).height();
    const qreal blockHeight = mainMetrics.height() + 3 + badgeHeight;
    const qreal top = row.center().y() - blockHeight / 2;

    const DomainParts parts = ZoneAppearance::splitDomain(name);
    qreal x = textLeft;
    const qreal available = textRight - textLeft;
    if (parts.prefix) {
        painter->setFont(prefixFont);
        painter->setPen(DesignSystem::color(DesignSystem::Color::secondaryLabel));
        const QString prefix = prefixMetrics.elidedText(*parts.prefix, Qt::ElideRight, available);
        // The prefix is placed by the main font's ascent, not its own, so that both parts share
        // one baseline.
        painter->drawText(QPointF(x, top + mainMetrics.ascent()), prefix);
        x += prefixMetrics.horizontalAdvance(prefix);
    }
    painter->setFont(mainFont);
    painter->setPen(DesignSystem::color(DesignSystem::Color::primaryLabel));
    // The main part gets what the prefix left over. A prefix that fills the line would make the
    // remainder zero or negative, hence the lower limit of 0.
    painter->drawText(QPointF(x, top + mainMetrics.ascent()),
                      mainMetrics.elidedText(parts.main, Qt::ElideRight, std::max<qreal>(0, textRight - x)));

    paintStatusBadge(painter, QPointF(textLeft, top + mainMetrics.height() + 3), status, 6, 2);

    const int chevron = 10;
    painter->drawPixmap(QRect(int(row.right() - 16 - chevron), row.center().y() - chevron / 2, chevron, chevron),
                        Symbols::pixmap(QStringLiteral("chevron.right"), chevron,
                                        DesignSystem::color(DesignSystem::Color::tertiaryLabel),
                                        painter->device()->devicePixelRatioF()));

    painter->setPen(QPen(DesignSystem::color(DesignSystem::Color::separator), 1));
    // A 1 pixel pen centred half a pixel below row.bottom() fills exactly the row's last pixel
    // line, for example 63 to 64 in a row from 0 to 63.
    painter->drawLine(QPointF(row.left(), row.bottom() + 0.5), QPointF(row.right(), row.bottom() + 0.5));
    painter->restore();
}

bool ZoneRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    // Acting on the release alone gives one signal per click. Other events are reported as
    // unhandled, which leaves them to the view.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // The margin of 4 enlarges the 24 pixel box to a 32 pixel target. The toggle carries the
    // zone's id, while opening carries the row number, which is valid only until the model's order
    // changes.
    if (checkBoxRect(option.rect).adjusted(-4, -4, 4, 4).contains(mouse->position().toPoint()))
        emit toggleRequested(index.data(ZonesListModel::IdRole).toString());
    else
        emit openRequested(index.row());
    return true;
}
