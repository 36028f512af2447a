#pragma once

#include <functional>

class QWidget;

// Where the keyboard lands when a screen takes the place of the one that had it (a section picked by a
// shortcut or in the sidebar, a zone opened or left): a control the screen names, else the screen itself,
// never whatever control follows the gone one in the window's chain (the sidebar's account chooser).
// The focus is given as code gives it: no ring shows until the keyboard moves it.

// `control` answers the screen's entry control at the moment (null: the screen itself).
void setEntryFocus(QWidget *screen, std::function<QWidget *()> control);

// Gives `screen` the keyboard.
void focusEntry(QWidget *screen);

// Whether the keyboard is in `part` (or nowhere in its window): a screen about to go takes it along.
bool holdsKeyboard(const QWidget *part);
