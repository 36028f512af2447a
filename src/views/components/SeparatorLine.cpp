#include "views/components/SeparatorLine.h"

#include "config/DesignSystem.h"

#include <QFrame>

QFrame *separatorLine(Qt::Orientation orientation)
{
    auto *line = new QFrame;
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, DesignSystem::color(DesignSystem::Color::separator));
    line->setPalette(palette);
    return line;
}
