#pragma once

#include <QString>

// Bounds on what a screen lays out: a text from outside may be megabytes long, and a label, a layout or a
// text metric over all of it holds the window. These cut it before it reaches any of them; the whole text
// stays where it was kept. The cuts are models/BoundedText's: neither splits a pair or a written-out code.

// At most `most` characters: a longer text keeps its start and ends with an ellipsis. A surrogate pair is
// never split.
QString cutText(const QString &text, int most);

// Both ends of `text` in at most `most` characters, the middle elided: two names that differ only at their
// ends still read apart. A surrogate pair is never split.
QString middleElided(const QString &text, int most);

// Each unbroken run (no white space) longer than `run` characters with its middle elided to `run`: a long
// name inside a sentence keeps both its ends and lets the sentence wrap.
QString elideLongRuns(const QString &text, int run);
