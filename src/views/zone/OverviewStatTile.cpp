/*
 * Paints one analytics tile by hand instead of from child labels: a bordered card with a coloured
 * icon square, the value under it and the title last. The size hints and the painting add up the
 * same paddings and the same two fonts, so a change of spacing or font size has to be made in
 * both. Title, value, icon and colour are set once at construction; only the hover flag changes
 * afterwards, and it affects just the border. Fonts are read from the preferences at each
 * measuring and painting rather than kept.
 */
#include "views/zone/OverviewStatTile.h"

#include "config/DesignSystem.h"
#include "views/components/ElidedName.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
constexpr int padding = 16;
constexpr int iconBox = 34;
constexpr int gap = 8;
} // namespace

OverviewStatTile::OverviewStatTile(const QString &title, const QString &value, const QString &icon,
                                   const QColor &color, QWidget *parent)
    : QWidget(parent), m_title(title), m_value(value), m_icon(icon), m_color(color)
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(title);
    // Other fonts change the height as well as the look, so the layout is asked to measure again
    // and the tile is repainted. With this as the context object the connection ends with the
    // tile.
    connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, this, [this] {
        updateGeometry();
        update();
    });
}

QSize OverviewStatTile::sizeHint() const
{
    const auto &prefs = UserPreferencesService::shared();
    const QFontMetrics valueMetrics(prefs.getBoldFont(20));
    const QFontMetrics titleMetrics(prefs.getFont(12));
    // The sum follows the drawing order from top to bottom. The text starts at 16 + 34 + 8 = 58;
    // with a value line of 24 and a title line of 15 the height is 58 + 24 + 2 + 15 + 16 = 115.
    const int height = padding + iconBox + gap + valueMetrics.height() + 2 + titleMetrics.height() + padding;
    const int width = padding * 2 + std::max({iconBox, valueMetrics.horizontalAdvance(m_value),
                                              titleMetrics.horizontalAdvance(m_title)});
    return {width, height};
}

QSize OverviewStatTile::minimumSizeHint() const
{
    // The width may shrink below what the text takes, down to 100, which leaves 100 - 32 = 68 for
    // the text; the value and title are then cut with an ellipsis. The height never gives way.
    return {100, sizeHint().height()};
}

QString OverviewStatTile::shownValue() const
{
    const QFontMetrics metrics(UserPreferencesService::shared().getBoldFont(20));
    return elidedServerText(metrics, m_value, width() - padding * 2, Qt::ElideRight);
}

QString OverviewStatTile::shownTitle() const
{
    const QFontMetrics metrics(UserPreferencesService::shared().getFont(12));
    return elidedServerText(metrics, m_title, width() - padding * 2, Qt::ElideRight);
}

void OverviewStatTile::paintEvent(QPaintEvent *)
{
    using C = DesignSystem::Color;
    const auto &prefs = UserPreferencesService::shared();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const qreal borderWidth = m_hovered ? 1.0 : 0.5;
    // A pen is centred on its path, so the card is inset by half the border width; otherwise the
    // outer half of the line would be clipped at the widget's edge.
    const QRectF card = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    QPainterPath cardPath;
    cardPath.addRoundedRect(card, 12, 12);
    p.fillPath(cardPath, DesignSystem::color(C::controlBackground));
    p.setPen(QPen(m_hovered ? DesignSystem::withOpacity(m_color, 0.35) : DesignSystem::color(C::separator),
                  borderWidth));
    p.drawPath(cardPath);

    const QRectF iconRect(padding, padding, iconBox, iconBox);
    QPainterPath iconPath;
    iconPath.addRoundedRect(iconRect, 8, 8);
    p.fillPath(iconPath, m_color);
    const int glyph = 16;
    p.drawPixmap(QPointF(iconRect.center().x() - glyph / 2.0, iconRect.center().y() - glyph / 2.0),
                 Symbols::pixmap(m_icon, glyph, Qt::white, devicePixelRatioF()));

    const QFont valueFont = prefs.getBoldFont(20);
    const QFont titleFont = prefs.getFont(12);
    const QFontMetrics valueMetrics(valueFont);
    const QFontMetrics titleMetrics(titleFont);
    const int textWidth = width() - padding * 2;
    int y = padding + iconBox + gap;
    p.setFont(valueFont);
    p.setPen(DesignSystem::color(C::primaryLabel));
    p.drawText(QRect(padding, y, textWidth, valueMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, shownValue());
    y += valueMetrics.height() + 2;
    p.setFont(titleFont);
    p.setPen(DesignSystem::color(C::secondaryLabel));
    p.drawText(QRect(padding, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
}

void OverviewStatTile::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void OverviewStatTile::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}
