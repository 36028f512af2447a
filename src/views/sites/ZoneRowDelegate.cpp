/*
 * Lays out and paints one zone as a row of fixed height, from left to right: check box, avatar,
 * name above status badge, chevron. The positions follow from option.rect alone, and checkBoxRect
 * serves both paint and, through checkBoxArea, the click handling of the base class, so the drawn
 * box and its click target stay together. The check box, avatar and badge come from the base
 * class's helpers.
 */
#include "views/sites/ZoneRowDelegate.h"

#include "config/DesignSystem.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "views/sites/ZoneAppearance.h"
#include "views/sites/ZonesListModel.h"
#include "views/components/ElidedName.h"

#include <QPainter>

ZoneRowDelegate::ZoneRowDelegate(QObject *parent) : ZoneItemDelegate(parent) {}

QSize ZoneRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The width falls back to 400 when the option has no rectangle yet.
    return {option.rect.width() > 0 ? option.rect.width() : 400, rowHeight};
}

QRect ZoneRowDelegate::checkBoxRect(const QRect &row)
{
    // For a row from y 0 to 63 the centre is 31 and the box starts at 31 - 12 + 1 = 20, with 20
    // pixels free above and below.
    return {row.left() + 12, row.center().y() - checkBoxSize / 2 + 1, checkBoxSize, checkBoxSize};
}

QRect ZoneRowDelegate::checkBoxArea(const QRect &cell) const
{
    return checkBoxRect(cell);
}

void ZoneRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect row = option.rect;
    const auto [name, status, selected, hovered] = itemAt(option, index);
    auto &preferences = UserPreferencesService::shared();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (hovered)
        painter->fillRect(row, DesignSystem::color(DesignSystem::Color::controlBackground, 0.6));

    paintCheckBox(painter, checkBoxRect(row), selected, false);

    // In a row starting at x 0 the avatar runs from 12 + 24 + 16 = 52 to 92 and the text starts at
    // 104.
    const qreal left = row.left() + 12 + checkBoxSize + 16;
    const QRectF avatar(left, row.center().y() - 20 + 0.5, 40, 40);
    paintAvatar(painter, avatar, 10, name, 16, 0.30, 4, 2);

    const qreal textLeft = avatar.right() + 12;
    const qreal chevronWidth = 10;
    const qreal textRight = row.right() - 16 - chevronWidth - 12;
    const QFont prefixFont = preferences.getFont(14);
    const QFont mainFont = preferences.getSemiboldFont(14);
    const QFontMetricsF prefixMetrics(prefixFont), mainMetrics(mainFont);
    // Repeats the height paintStatusBadge works out for a padY of 2 and its size 10 font. Change
    // both together, or the name and badge are no longer centred in the row.
    const qreal badgeHeight = 4 + QFontMetricsF(preferences.getFont(10)).height();
    const qreal blockHeight = mainMetrics.height() + 3 + badgeHeight;
    const qreal top = row.center().y() - blockHeight / 2;

    // Too long, the name is cut in its middle so that both its ends show: the prefix gives way first, then
    // the main part keeps its end (…-end-A and …-end-B read differently).
    const DomainParts parts = ZoneAppearance::splitDomain(name);
    qreal x = textLeft;
    const qreal available = std::max<qreal>(0, textRight - textLeft);
    const qreal mainWidth = mainMetrics.horizontalAdvance(parts.main);
    if (parts.prefix) {
        const qreal prefixWidth = prefixMetrics.horizontalAdvance(*parts.prefix);
        // With 200 available, a prefix of 50 and a main part of 100 both fit whole. A prefix of
        // 120 beside that main part is cut to 100. A main part of 180 exceeds 60 percent, so the
        // prefix gets at most 80.
        const qreal prefixRoom = prefixWidth + mainWidth <= available ? prefixWidth
                                 : mainWidth <= available * 0.6     ? available - mainWidth
                                                                    : available * 0.4;
        painter->setFont(prefixFont);
        painter->setPen(DesignSystem::color(DesignSystem::Color::secondaryLabel));
        const QString prefix = elidedName(prefixMetrics, *parts.prefix, prefixRoom);
        painter->drawText(QPointF(x, top + mainMetrics.ascent()), prefix);
        // Moves on by the width really drawn, so room the prefix does not use goes to the main
        // part.
        x += prefixMetrics.horizontalAdvance(prefix);
    }
    painter->setFont(mainFont);
    painter->setPen(DesignSystem::color(DesignSystem::Color::primaryLabel));
    painter->drawText(QPointF(x, top + mainMetrics.ascent()), elidedName(mainMetrics, parts.main, textRight - x));

    paintStatusBadge(painter, QPointF(textLeft, top + mainMetrics.height() + 3), status, 6, 2, available);

    const int chevron = 10;
    painter->drawPixmap(QRect(int(row.right() - 16 - chevron), row.center().y() - chevron / 2, chevron, chevron),
                        Symbols::pixmap(QStringLiteral("chevron.right"), chevron,
                                        DesignSystem::color(DesignSystem::Color::tertiaryLabel),
                                        painter->device()->devicePixelRatioF()));

    painter->setPen(QPen(DesignSystem::color(DesignSystem::Color::separator), 1));
    // The half pixel puts the 1-wide line exactly on the row's last pixel line; on a whole
    // coordinate antialiasing would smear it over two.
    painter->drawLine(QPointF(row.left(), row.bottom() + 0.5), QPointF(row.right(), row.bottom() + 0.5));
    painter->restore();
}

bool ZoneRowDelegate::opensAt(const QRect &, const QPoint &) const
{
    // editorEvent has already dealt with the check box when it asks this.
    return true;
}
