#pragma once

class QWidget;

// Tab from `from` lands on `to` (Backtab the other way), wherever either sat in the window's chain: a
// search field and the list it filters, with the sidebar's controls or a list's bars in between otherwise.
// Kept each time either is shown, as screens are put into the window after they are built.
void tabStraightTo(QWidget *from, QWidget *to);
