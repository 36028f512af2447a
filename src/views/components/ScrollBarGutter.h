#pragma once

class QScrollArea;

// The controls in `area` keep their place whether or not its vertical bar shows: while the bar is away
// its width is added to the right margin of the content's layout, and taken back when it shows. Call
// after the content (with its layout) is set.
void keepPlaceForScrollBar(QScrollArea *area);
