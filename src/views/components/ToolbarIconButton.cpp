/*
 * Builds a fixed-size symbol button on StyledButton and paints its rounded fill. Symbol, tooltip
 * and click action are set once in the constructor, while font and fill come from
 * UserPreferencesService, whose changed signal runs applyPreferences again.
 */
#include "views/components/ToolbarIconButton.h"

#include "config/DesignSystem.h"
#include "services/UserPreferencesService.h"

#include <QPainter>
#include <QPainterPath>

ToolbarIconButton::ToolbarIconButton(const QString &systemImage, const QString &helpText,
                                     std::function<void()> action, QWidget *parent)
    : StyledButton(QString(), parent)
{
    setSymbol(systemImage);
    setToolTip(helpText);
    setAccessibleName(helpText);
    setPressedScale(1.0);
    setContentPadding(0, 0);
    setFixedSize(32, 32);
    // Calling an empty std::function throws std::bad_function_call, so without an action no click
    // handler is connected.
    if (action)
        connect(this, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    applyPreferences();
    connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, this,
            &ToolbarIconButton::applyPreferences);
}

void ToolbarIconButton::applyPreferences()
{
    setFont(UserPreferencesService::shared().getSemiboldFont(14));
    // paintBackground reads the primary colour itself, so a repaint is enough to show a new one.
    update();
}

void ToolbarIconButton::paintBackground(QPainter &p, const QRectF &rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, DesignSystem::Radius::button, DesignSystem::Radius::button);
    const QColor fill = UserPreferencesService::shared().getPrimaryColor();
    p.fillPath(path, isDown() ? fill.darker(112) : (underMouse() ? fill.lighter(108) : fill));
}
