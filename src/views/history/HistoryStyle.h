#pragma once

#include "config/DesignSystem.h"
#include "views/components/AppearanceFollower.h"

#include <QPalette>
#include <QWidget>

// The few drawing helpers the history screen's files share.
namespace HistoryStyle {

inline QColor secondaryColor()
{
    return DesignSystem::color(DesignSystem::Color::secondaryLabel);
}

// Secondary text, in the appearance of the moment and after each switch.
inline void setSecondaryTextColor(QWidget *w)
{
    followAppearance(w, [w] {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, secondaryColor());
        p.setColor(QPalette::Text, secondaryColor());
        w->setPalette(p);
    });
}

} // namespace HistoryStyle
