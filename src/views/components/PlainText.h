#pragma once

#include <QString>

// A tooltip that shows `text` as written. Qt reads a tooltip as rich text when it looks like markup, so a
// name or a server's message that does is escaped and wrapped; any other text is returned as it is.
QString plainToolTip(const QString &text);
