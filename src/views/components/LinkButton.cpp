/*
 * A text button whose colour is worked out on each labelColor() call, so a preference or
 * appearance change needs only a repaint.
 */
#include "views/components/LinkButton.h"

#include "config/DesignSystem.h"
#include "services/UserPreferencesService.h"
#include "views/components/AppearanceFollower.h"

LinkButton::LinkButton(const QString &text, QWidget *parent) : StyledButton(text, parent)
{
    setContentPadding(0, 2);
    setPressedScale(1.0);
    setFont(DesignSystem::systemFont(13));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, this, qOverload<>(&QWidget::update));
    connect(&UserPreferencesService::shared(), &UserPreferencesService::appearanceApplied, this, qOverload<>(&QWidget::update));
}

void LinkButton::setColor(const QColor &color)
{
    m_color = color;
    m_shown = followingColor(color);
    update();
}

QColor LinkButton::color() const
{
    // m_shown is empty until setColor() runs, and calling an empty std::function throws, so the
    // validity test must come first.
    return m_color.isValid() ? m_shown() : UserPreferencesService::shared().getPrimaryColor();
}

QColor LinkButton::labelColor() const
{
    QColor c = color();
    // 120 divides the brightness by 1.2: a value of 240 becomes 200.
    if (isDown())
        c = c.darker(120);
    return isEnabled() ? c : DesignSystem::withOpacity(c, 0.4);
}
