#pragma once

#include <QString>

// Characters that change how the text around them is shown without being seen themselves: controls (C0 and
// C1), format characters (the bidirectional embeddings, overrides, isolates and marks, the zero-width ones),
// line and paragraph separators, and a surrogate without its pair. A name holding one can read as another.
bool hasHiddenCharacters(const QString &text);

// The text with each such character written out as "<U+XXXX>", so that it reads in its own order.
QString withHiddenCharactersShown(const QString &text);
