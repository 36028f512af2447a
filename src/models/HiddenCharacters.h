#pragma once

#include <QString>

// Characters that change how the text around them is shown without being seen themselves: controls (C0 and
// C1), format characters (the bidirectional embeddings, overrides, isolates and marks, the zero-width ones),
// line and paragraph separators, and a surrogate without its pair. A name holding one can read as another.
bool hasHiddenCharacters(const QString &text);

// Marks kept stacked on one letter; the ones past them are written out, as a stack of thousands is drawn
// over the lines around it.
inline constexpr int stackedMarks = 3;

// Whether a line break ("\n") is written out too, or kept as a break (a message of several lines).
enum class LineBreaks { WrittenOut, Kept };

// A name from outside as it is drawn: each such character, and each mark past stackedMarks on one letter,
// written out as "<U+XXXX>", so the name reads in its own order and leaves the text around it alone. Only
// what is drawn; the name itself is kept and sent as it is.
QString shownName(const QString &text, LineBreaks breaks = LineBreaks::WrittenOut);
