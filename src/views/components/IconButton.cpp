/*
 * Draws a square button with a rounded fill in its own colour, and hands the symbol to
 * StyledButton.
 */
#include "views/components/IconButton.h"

#include "config/DesignSystem.h"

#include <QPainter>
#include <QPainterPath>

IconButton::IconButton(const QString &symbol, const QColor &color, int size, QWidget *parent)
    : StyledButton(QString(), parent), m_color(color), m_size(size)
{
    setSymbol(symbol);
    setPressedScale(0.95);
    setContentPadding(0, 0);
    setFixedSize(size, size);
    // The font is 7/16 of the side in whole numbers, at least 10: 32 gives 14, while 16 would give
    // 7 and gets 10.
    setFont(DesignSystem::systemFont(std::max(10, size * 7 / 16), QFont::DemiBold));
}

void IconButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void IconButton::paintBackground(QPainter &p, const QRectF &rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, DesignSystem::Radius::button, DesignSystem::Radius::button);
    p.fillPath(path, isDown() ? m_color.darker(110) : m_color);
}
