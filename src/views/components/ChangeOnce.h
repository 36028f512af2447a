#pragma once

class QAbstractButton;
class QWidget;

// One gesture, one change; a change made, no more presses. A button that starts a change hears one press
// of a double- or triple-click: the rest of the burst at its spot starts nothing, also when the change was
// refused before it came (GestureGuard::changeStarted); a deliberate press after a refusal, slower than the
// desktop's double-click interval, is a new try. Once the change is made, the sheet or screen that waits
// before it closes or moves on takes no further press: its fields and buttons are disabled.
namespace ChangeOnce {

// The kit's primary buttons are guarded by themselves; any other button that starts a change calls this.
void guard(QAbstractButton *button);

// The change is made: `surface` (a sheet's body and footer, a screen) takes no further press from now on.
// Focus that was inside it stays in its window instead of moving on to another control.
void made(QWidget *surface);
bool isMade(const QWidget *surface);

} // namespace ChangeOnce
