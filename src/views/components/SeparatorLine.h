#pragma once

#include <Qt>

class QFrame;

// A plain one-pixel line in the separator colour, across (or, vertical, beside) the content.
QFrame *separatorLine(Qt::Orientation orientation = Qt::Horizontal);
