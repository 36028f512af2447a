/*
 * Paints a 32 by 32 icon button whose tint comes from m_shown, a callable asked for the colour at
 * each paint. The repaint on appearanceApplied is therefore enough to pick up a changed colour.
 */
#include "views/components/NativeIconButton.h"

#include "config/DesignSystem.h"
#include "services/UserPreferencesService.h"
#include "views/components/AppearanceFollower.h"

#include <QPainter>
#include <QPainterPath>

NativeIconButton::NativeIconButton(const QString &symbol, const QColor &color, QWidget *parent)
    : StyledButton(QString(), parent), m_color(color), m_shown(followingColor(color))
{
    connect(&UserPreferencesService::shared(), &UserPreferencesService::appearanceApplied, this, qOverload<>(&QWidget::update));
    setSymbol(symbol);
    setPressedScale(0.95);
    setContentPadding(0, 0);
    setFixedSize(32, 32);
    setFont(DesignSystem::systemFont(14, QFont::Medium));
}

void NativeIconButton::setColor(const QColor &color)
{
    // Both fields change together, as painting reads only m_shown.
    m_color = color;
    m_shown = followingColor(color);
    update();
}

void NativeIconButton::paintBackground(QPainter &p, const QRectF &rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, DesignSystem::Radius::button, DesignSystem::Radius::button);
    // Pressed is tested before hover, so a held button under the pointer gets 0.18, not 0.14.
    p.fillPath(path, DesignSystem::withOpacity(m_shown(), isDown() ? 0.18 : (underMouse() ? 0.14 : 0.10)));
}

QColor NativeIconButton::labelColor() const
{
    const QColor shown = m_shown();
    return isEnabled() ? shown : DesignSystem::withOpacity(shown, 0.4);
}
