#include "views/components/NativeIconButton.h"

#include "config/DesignSystem.h"

#include <QPainter>
#include <QPainterPath>

NativeIconButton::NativeIconButton(const QString &symbol, const QColor &color, QWidget *parent)
    : StyledButton(QString(), parent), m_color(color)
{
    setSymbol(symbol);
    setPressedScale(0.95);
    setContentPadding(0, 0);
    setFixedSize(32, 32);
    setFont(DesignSystem::systemFont(14, QFont::Medium));
}

void NativeIconButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void NativeIconButton::paintBackground(QPainter &p, const QRectF &rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, DesignSystem::Radius::button, DesignSystem::Radius::button);
    p.fillPath(path, DesignSystem::withOpacity(m_color, isDown() ? 0.18 : (underMouse() ? 0.14 : 0.10)));
}

QColor NativeIconButton::labelColor() const
{
    return isEnabled() ? m_color : DesignSystem::withOpacity(m_color, 0.4);
}
