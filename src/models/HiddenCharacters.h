#pragma once

#include <QString>

// Characters that change how the text around them is shown without being seen themselves: controls (C0 and
// C1), format characters (the bidirectional embeddings, overrides, isolates and marks, the zero-width ones),
// line and paragraph separators, and a surrogate without its pair. A name holding one can read as another.
bool hasHiddenCharacters(const QString &text);

// A name from outside as it is drawn: each such character written out as "<U+XXXX>", so the name reads in its
// own order and leaves the text around it alone. Only what is drawn; the name itself is kept and sent as it is.
QString shownName(const QString &text);
