/*
 * Creates separators that follow the appearance's separator colour, one through the palette and
 * one through a style sheet. Both come without a parent, so the caller has to place them in a
 * layout or give them one.
 */
#include "views/components/SeparatorLine.h"

#include "config/DesignSystem.h"
#include "views/components/AppearanceFollower.h"

#include <QFrame>

QFrame *separatorLine(Qt::Orientation orientation)
{
    auto *line = new QFrame;
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    followPaletteColor(line, QPalette::WindowText, DesignSystem::Color::separator);
    return line;
}

QFrame *separatorRule()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    followAppearance(line, [line] {
        // HexArgb keeps the colour's alpha, which the default name() would drop.
        line->setStyleSheet(QStringLiteral("background: %1; border: none;")
                                .arg(DesignSystem::color(DesignSystem::Color::separator).name(QColor::HexArgb)));
    });
    return line;
}
