/*
 * Works out how much space a dialog has and moves it there. area finds the permitted rectangle,
 * frame the window manager's borders, and room and placeWithin combine the two. An area that is
 * not valid means no limit: room returns the largest widget size and placeWithin leaves the dialog
 * alone.
 */
#include "views/components/DialogRoom.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace DialogRoom {

QMargins frame(const QWidget *dialog)
{
    if (const QWindow *handle = dialog->windowHandle())
        if (const QMargins margins = handle->frameMargins(); !margins.isNull())
            return margins;
    if (!dialog->isVisible())
        return {};
    const QRect outer = dialog->frameGeometry();
    const QRect inner = dialog->geometry();
    // QRect's right and bottom are the last pixel inside, in both rectangles, so the differences
    // need no correction by one.
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

QRect area(const QWidget *dialog)
{
    const QWidget *owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    const QScreen *screen = owner && owner->screen() ? owner->screen() : dialog->screen();
    QRect area = screen ? screen->availableGeometry() : QRect();
    // The owner's geometry leaves out its own frame, so the dialog stays off the owner's title
    // bar.
    if (owner && owner->isVisible())
        area = area.isValid() ? area.intersected(owner->geometry()) : owner->geometry();
    return area;
}

QSize room(const QWidget *dialog, int margin)
{
    const QRect within = area(dialog);
    if (!within.isValid())
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    const QMargins m = frame(dialog);
    // With a height of 600, a frame of 30 above and 1 below and a margin of 10, 549 remain. The
    // floor of 1 keeps the size positive.
    return {std::max(1, within.width() - m.left() - m.right()),
            std::max(1, within.height() - m.top() - m.bottom() - 2 * margin)};
}

void placeWithin(QWidget *dialog)
{
    if (!dialog->isVisible())
        return;
    const QRect within = area(dialog);
    if (!within.isValid())
        return;
    const QMargins m = frame(dialog);
    const QRect outer = dialog->geometry().marginsAdded(m);
    // In an area from 0 to 799, a 300 wide dialog at 600 goes to 500. One 900 wide would get -100,
    // and the outer max brings it back to 0.
    const int left = std::max(within.left(), std::min(outer.left(), within.right() - outer.width() + 1));
    const int top = std::max(within.top(), std::min(outer.top(), within.bottom() - outer.height() + 1));
    if (left != outer.left() || top != outer.top())
        dialog->move(dialog->pos() + QPoint(left - outer.left(), top - outer.top()));
}

} // namespace DialogRoom
