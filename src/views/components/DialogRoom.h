#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// Where a dialog shown over a window may lie: within that window and within the available area of the screen
// it is on, with the frame the window manager draws round it. A dialog wanting more yields to this room as the
// main window yields to its screen: it is made smaller and its content scrolls.
namespace DialogRoom {

// The frame round `dialog`: the platform knows it once the dialog has its native window, before the dialog's
// own frame geometry says so.
QMargins frame(const QWidget *dialog);
// The area, in screen coordinates, that the dialog's frame must lie within.
QRect area(const QWidget *dialog);
// The largest size the dialog itself may take there, keeping `margin` free above and below it.
QSize room(const QWidget *dialog, int margin = 0);
// Moves a shown dialog, frame included, into its area: as little as it needs, and to its top left corner when
// it is larger.
void placeWithin(QWidget *dialog);

} // namespace DialogRoom
