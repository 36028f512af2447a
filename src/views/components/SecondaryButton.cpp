/*
 * Supplies the shape and colours of a StyledButton through two overrides that read the button's
 * state when called.
 */
#include "views/components/SecondaryButton.h"

#include "config/DesignSystem.h"
#include "views/components/KeyboardFocusRing.h"

#include <QPainter>
#include <QPainterPath>

SecondaryButton::SecondaryButton(const QString &text, QWidget *parent) : StyledButton(text, parent)
{
    setFont(DesignSystem::systemFont(13, QFont::Medium));
}

void SecondaryButton::paintBackground(QPainter &p, const QRectF &rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, DesignSystem::Radius::button, DesignSystem::Radius::button);
    QColor bg = DesignSystem::color(DesignSystem::Color::controlBackground);
    // lighter(130) multiplies the brightness by 1.3 in dark mode; darker(106) divides it by 1.06
    // in light mode.
    if (isDown())
        bg = DesignSystem::isDark() ? bg.lighter(130) : bg.darker(106);
    p.fillPath(path, bg);
    // Keyboard focus raises the outline from 0.2 to 0.6 opacity.
    p.setPen(QPen(DesignSystem::color(DesignSystem::Color::secondaryLabel, KeyboardFocusRing::hasKeyboardFocus(this) ? 0.6 : 0.2), 1));
    p.drawPath(path);
}

QColor SecondaryButton::labelColor() const
{
    const QColor c = DesignSystem::color(DesignSystem::Color::primaryLabel);
    return isEnabled() ? c : DesignSystem::withOpacity(c, 0.4);
}
