#include "views/pages/PagesProjectDelegate.h"

#include "config/DesignSystem.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "views/pages/PagesProjectsModel.h"

#include <QPainter>
#include <QPainterPath>

namespace {

using C = DesignSystem::Color;

void paintBadge(QPainter *painter, const QRectF &rect, int glyph)
{
    QPainterPath path;
    path.addRoundedRect(rect, 8, 8);
    painter->fillPath(path, UserPreferencesService::shared().getPrimaryColor());
    const QRectF g(rect.center().x() - glyph / 2.0, rect.center().y() - glyph / 2.0, glyph, glyph);
    painter->drawPixmap(g.toRect(), Symbols::pixmap(QStringLiteral("doc.text.image"), glyph, Qt::white,
                                                    painter->device()->devicePixelRatioF()));
}

} // namespace

PagesProjectDelegate::PagesProjectDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QSize PagesProjectDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    if (m_grid)
        return {m_cardWidth, cardHeight};
    return {option.rect.width() > 0 ? option.rect.width() : 400, rowHeight};
}

void PagesProjectDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &preferences = UserPreferencesService::shared();
    const QString name = index.data(PagesProjectsModel::NameRole).toString();
    const QVariant status = index.data(PagesProjectsModel::StatusLineRole);
    const bool focused = option.state & QStyle::State_HasFocus;
    const bool hovered = option.state & QStyle::State_MouseOver;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    QRectF textArea;
    if (m_grid) {
        const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(card, 10, 10);
        painter->fillPath(path, DesignSystem::color(C::controlBackground));
        painter->setPen(focused ? QPen(preferences.getPrimaryColor(), 1.5) : QPen(DesignSystem::color(C::separator), 0.5));
        painter->drawPath(path);
        const QRectF badge(card.left() + 14, card.center().y() - 18, 36, 36);
        paintBadge(painter, badge, 16);
        textArea = QRectF(badge.right() + 12, card.top(), card.right() - badge.right() - 24, card.height());
    } else {
        const QRect row = option.rect;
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
        painter->drawLine(QPointF(row.left() + 16, row.bottom() + 0.5), QPointF(row.right() - 16, row.bottom() + 0.5));
    }

    const QFont nameFont = m_grid ? preferences.getSemiboldFont(14) : preferences.getFont(14);
    const QFont statusFont = preferences.getFont(m_grid ? 12 : 10);
    const QFontMetricsF nameMetrics(nameFont), statusMetrics(statusFont);
    const bool hasStatus = status.isValid();
    const qreal block = nameMetrics.height() + (hasStatus ? 2 + statusMetrics.height() : 0);
    const qreal top = textArea.center().y() - block / 2;
    painter->setFont(nameFont);
    painter->setPen(DesignSystem::color(C::primaryLabel));
    painter->drawText(QPointF(textArea.left(), top + nameMetrics.ascent()),
                      nameMetrics.elidedText(name, Qt::ElideRight, textArea.width()));
    if (hasStatus) {
        painter->setFont(statusFont);
        painter->setPen(DesignSystem::color(C::secondaryLabel));
        painter->drawText(QPointF(textArea.left(), top + nameMetrics.height() + 2 + statusMetrics.ascent()),
                          statusMetrics.elidedText(status.toString(), Qt::ElideRight, textArea.width()));
    }
    painter->restore();
}
