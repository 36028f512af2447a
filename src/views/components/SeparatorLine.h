#pragma once

#include <Qt>

class QFrame;

// A plain line in the separator colour, across (or, vertical, beside) the content; it takes the
// frame's usual few pixels of height.
QFrame *separatorLine(Qt::Orientation orientation = Qt::Horizontal);
// A flat rule exactly one pixel high in the separator colour, for headers and toolbars that sit
// flush against the content below.
QFrame *separatorRule();
