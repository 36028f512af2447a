#pragma once

#include <QRect>
#include <QString>

// A tooltip that shows `text` as written and fits the screen it shows on. Qt reads a tooltip as rich text when
// it looks like markup, so a name or a server's message that does is escaped; Qt never wraps a plain tooltip,
// so the text is broken into lines no wider than the screen, at a space in a line's second half or else at any
// character. A text taller than the screen keeps its first and last lines around "…", and ends with
// "<copy> copies it whole." where `copy` names the action that copies it (none when empty).
QString plainToolTip(const QString &text, const QString &copy = QStringLiteral("Copy Name"));
// As above, within `room` (a screen's available geometry) rather than the screen the pointer is on.
QString plainToolTip(const QString &text, const QString &copy, const QRect &room);
