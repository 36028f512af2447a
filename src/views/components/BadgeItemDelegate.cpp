/*
 * Paints one list item as a row or a card, depending on the grid flag. paint() first draws the
 * background, focus mark and badge for the mode and leaves behind a text area; the shared second
 * half then centres the title and optional subtitle in that area. Colours and fonts are read on
 * each paint, so nothing has to be refreshed here when they change. sizeHint() uses the same flag,
 * so the view has to lay its items out again after the mode or card width changes.
 */
#include "views/components/BadgeItemDelegate.h"

#include "config/DesignSystem.h"
#include "models/HiddenCharacters.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "views/components/KeyboardFocusRing.h"
#include "views/components/ElidedName.h"

#include <QPainter>
#include <QPainterPath>

using C = DesignSystem::Color;

void BadgeItemDelegate::paintBadge(QPainter *painter, const QRectF &rect, int glyph) const
{
    QPainterPath path;
    path.addRoundedRect(rect, 8, 8);
    painter->fillPath(path, UserPreferencesService::shared().getPrimaryColor());
    const QRectF g(rect.center().x() - glyph / 2.0, rect.center().y() - glyph / 2.0, glyph, glyph);
    // The pixmap is asked for at the device's pixel ratio so that the glyph stays sharp on dense
    // screens.
    painter->drawPixmap(g.toRect(), Symbols::pixmap(m_look.symbol, glyph, Qt::white, painter->device()->devicePixelRatioF()));
}

BadgeItemDelegate::BadgeItemDelegate(Look look, QObject *parent) : QStyledItemDelegate(parent), m_look(std::move(look)) {}

QSize BadgeItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    if (m_grid)
        return {m_cardWidth, cardHeight};
    // A row takes the width it is offered, or 400 while the option's rect has none yet.
    return {option.rect.width() > 0 ? option.rect.width() : 400, m_look.rowHeight};
}

void BadgeItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &preferences = UserPreferencesService::shared();
    const QString title = index.data(m_look.titleRole).toString();
    const QVariant subtitle = index.data(m_look.subtitleRole);
    // Unless the look makes the subtitle optional, its line is reserved even when the model has no
    // data for it, so titles keep the same height across rows.
    const bool hasSubtitle = !m_look.subtitleOptional || subtitle.isValid();
    const bool focused = (option.state & QStyle::State_HasFocus) && KeyboardFocusRing::hasKeyboardFocus(option.widget);
    const bool hovered = option.state & QStyle::State_MouseOver;
    // The painter is shared with the view's other items, so the pen, font and render hint set
    // below must be undone by the matching restore().
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    QRectF textArea;
    if (m_grid) {
        // The half-pixel inset puts the thin border on pixel centres inside the item instead of
        // across its edge.
        const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(card, 10, 10);
        painter->fillPath(path, DesignSystem::color(C::controlBackground));
        painter->setPen(focused ? QPen(preferences.getPrimaryColor(), 1.5)
                                : QPen(DesignSystem::color(C::separator), 0.5));
        painter->drawPath(path);
        const QRectF badge(card.left() + 14, card.center().y() - 18, 36, 36);
        paintBadge(painter, badge, 16);
        // The 24 is the 12 gap after the badge plus 12 free at the right: a 220 wide card has its
        // badge end at 50.5 and its text run from 62.5 to 207.5.
        textArea = QRectF(badge.right() + 12, card.top(), card.right() - badge.right() - 24, card.height());
    } else {
        const QRect row = option.rect;
        // Hover decides the strength even on a selected row: 0.6 under the pointer, full
        // otherwise.
        if (option.state & QStyle::State_Selected || hovered)
            painter->fillRect(row, DesignSystem::color(C::controlBackground, hovered ? 0.6 : 1.0));
        if (focused) {
            QColor ring = preferences.getPrimaryColor();
            ring.setAlphaF(0.6);
            painter->setPen(QPen(ring, 1.5));
            painter->drawRoundedRect(QRectF(row).adjusted(1, 1, -1, -1), 4, 4);
        }
        const QRectF badge(row.left() + 16, row.center().y() - 17, 34, 34);
        paintBadge(painter, badge, 14);
        textArea = QRectF(badge.right() + 12, row.top(), row.right() - badge.right() - 28, row.height());
        painter->setPen(QPen(DesignSystem::color(C::separator), 1));
        // QRect::bottom() is the last pixel row inside the item, and the added 0.5 centres the
        // line on it.
        painter->drawLine(QPointF(row.left() + 16, row.bottom() + 0.5), QPointF(row.right() - 16, row.bottom() + 0.5));
    }

    const QFont titleFont = m_grid ? preferences.getSemiboldFont(14) : preferences.getFont(14);
    const QFont idFont = preferences.getFont(m_grid ? m_look.gridSubtitleSize : 10);
    const QFontMetricsF titleMetrics(titleFont), idMetrics(idFont);
    const qreal block = titleMetrics.height() + (hasSubtitle ? 2 + idMetrics.height() : 0);
    // With a 17 high title and a 12 high subtitle the block is 31, so in a 50 high row it starts
    // 9.5 down; the title alone would start at 16.5.
    const qreal top = textArea.center().y() - block / 2;
    painter->setFont(titleFont);
    painter->setPen(DesignSystem::color(C::primaryLabel));
    // drawText at a point takes the baseline, hence the ascent added to the top of the line.
    painter->drawText(QPointF(textArea.left(), top + titleMetrics.ascent()),
                      elidedName(titleMetrics, title, textArea.width()));
    if (hasSubtitle) {
        painter->setFont(idFont);
        painter->setPen(DesignSystem::color(C::secondaryLabel));
        painter->drawText(QPointF(textArea.left(), top + titleMetrics.height() + 2 + idMetrics.ascent()),
                          elidedServerText(idMetrics, subtitle.toString(), textArea.width(), m_look.subtitleElide));
    }
    painter->restore();
}
