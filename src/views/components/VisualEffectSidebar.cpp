/*
 * Fills the widget's whole rectangle with one colour, looked up at each paint so that a repaint
 * picks up changes.
 */
#include "views/components/VisualEffectSidebar.h"

#include "config/DesignSystem.h"

#include <QPainter>

VisualEffectSidebar::VisualEffectSidebar(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
}

void VisualEffectSidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), DesignSystem::color(DesignSystem::Color::sidebarBackground));
}
