/*
 * Draws a filled button whose colour is looked up at paint time, so a change of preferences or
 * appearance needs only a repaint. The background is painted in layers: shadow, fill, then the
 * ring for keyboard focus.
 */
#include "views/components/PrimaryButton.h"

#include "config/DesignSystem.h"
#include "services/UserPreferencesService.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/ChangeOnce.h"
#include "views/components/KeyboardFocusRing.h"

#include <QPainter>
#include <QPainterPath>

PrimaryButton::PrimaryButton(const QString &text, const QColor &color, QWidget *parent)
    : StyledButton(text, parent), m_color(color), m_shown(followingColor(color))
{
    setFont(DesignSystem::systemFont(13, QFont::DemiBold));
    // The primary action is the one that changes something: one press of a gesture starts it.
    ChangeOnce::guard(this);
    connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, this, qOverload<>(&QWidget::update));
    connect(&UserPreferencesService::shared(), &UserPreferencesService::appearanceApplied, this, qOverload<>(&QWidget::update));
}

void PrimaryButton::setColor(const QColor &color)
{
    m_color = color;
    m_shown = followingColor(color);
    update();
}

QColor PrimaryButton::color() const
{
    // An invalid colour means none was set; the preference is then read afresh on each call.
    return m_color.isValid() ? m_shown() : UserPreferencesService::shared().getPrimaryColor();
}

void PrimaryButton::paintBackground(QPainter &p, const QRectF &rect)
{
    const auto shadow = DesignSystem::Shadow::subtle();
    // The body gives up the shadow's offset at the bottom, so the same shape moved down by that
    // much still ends inside `rect`.
    const QRectF body = rect.adjusted(0, 0, 0, -shadow.y);
    QPainterPath path;
    path.addRoundedRect(body, DesignSystem::Radius::button, DesignSystem::Radius::button);
    // A soft shadow below the fill.
    p.save();
    p.translate(shadow.x, shadow.y);
    p.fillPath(path, shadow.color);
    p.restore();
    // The disabled gray replaces a set colour too, and buttonOpacity() applies besides.
    const QColor fill = isEnabled() ? color() : DesignSystem::color(DesignSystem::Color::gray, 0.45);
    p.fillPath(path, isDown() ? fill.darker(110) : fill);
    if (KeyboardFocusRing::hasKeyboardFocus(this)) {
        // Drawn 2 pixels inside the body, so the ring lies on the fill.
        p.setPen(QPen(DesignSystem::withOpacity(Qt::white, 0.6), 1.5));
        p.drawRoundedRect(body.adjusted(2, 2, -2, -2), 6, 6);
    }
}
