#pragma once

#include <QString>

class QLabel;

// Text a server sent (an error, a reason, a status) may be megabytes long, and laying it out holds the window.
// Every label that shows such text takes it through setServerText, which lays out at most serverTextLength
// characters and keeps the whole text for Copy.

inline constexpr int serverTextLength = 4000;
// An unbroken run longer than this is elided in its middle; a shorter one gets break opportunities.
inline constexpr int serverTextRun = 256;
// At most this many lines are laid out: the first and last halves of them.
inline constexpr int serverTextLines = 40;

// `text` as a label lays it out: hidden characters written out (line breaks kept), both ends kept within
// `most` characters with the middle elided (never inside a written-out code), at most serverTextLines lines,
// long unbroken runs elided in their middle, shorter long runs given break opportunities (U+200B).
QString boundedServerText(const QString &text, int most = serverTextLength);

// Sets the bounded text on `label`; its context menu's "Copy" copies the whole text, kept as the property
// "serverText" (wholeServerText). The shown text is not selectable: a selection would copy the bounded text,
// and the menu's Copy gives the whole one.
void setServerText(QLabel *label, const QString &text);
// The whole text last given to setServerText.
QString wholeServerText(const QLabel *label);
// What `label` shows, without the break opportunities setServerText put in.
QString shownServerText(const QLabel *label);
