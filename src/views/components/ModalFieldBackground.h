#pragma once

#include <QColor>

class QLineEdit;

// The text-field chrome of the sheets: 12 px side and 8 px top/bottom insets on the text background,
// rounded 8, outlined in the separator colour (1 px), or in `focusColor` (2 px) while it has the focus.
void modalFieldBackground(QLineEdit *field, const QColor &focusColor);
