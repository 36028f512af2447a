#pragma once

#include "config/DesignSystem.h"

#include <QPalette>
#include <QWidget>

// The few drawing helpers the history screen's files share.
namespace HistoryStyle {

inline QColor secondaryColor()
{
    return DesignSystem::color(DesignSystem::Color::secondaryLabel);
}

inline void setTextColor(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

} // namespace HistoryStyle
