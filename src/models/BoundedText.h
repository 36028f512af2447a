#pragma once

#include "models/HiddenCharacters.h"

#include <QString>
#include <QStringList>

// Text from outside (a server's values, a reason made from them) has a bound wherever it is kept or said.
// This is the one place a text is cut in its middle; the screens' own bounds call it too.
namespace BoundedText {

// A value named in a reason: at most this many characters.
inline constexpr qsizetype valueChars = 80;
// The values a reason lists of what the server holds, past which it only counts them.
inline constexpr int listedValues = 3;
// A reason History keeps with an entry.
inline constexpr qsizetype reasonChars = 1000;

// One message of a server's error (with its reasons), as the client hands it on.
inline constexpr qsizetype messageChars = 1000;
// The messages of one answer joined, past which they are only counted ("…, and 9997 more").
inline constexpr int messagesJoined = 3;
// A whole error text made of an answer: messagesJoined messages, their separators and the count after them.
inline constexpr qsizetype errorChars = messagesJoined * (messageChars + 2) + 32;
// Any other single text from an answer that a screen shows whole: a status, a name of a figure, a log line.
inline constexpr qsizetype fieldChars = 1000;

// `text` when it has at most `maxChars` characters; otherwise its start and its end with "…" between them,
// at most `maxChars` in all, so that two long texts that differ at an end still read apart. A surrogate
// pair is never split, nor a hidden character written out as "<U+XXXX>".
QString cut(const QString &text, qsizetype maxChars);

// The start of `text` in at most `maxChars` characters, ending with "…" when it was longer; never splitting
// a pair or a written-out code.
QString cutEnd(const QString &text, qsizetype maxChars);

// A server's text as a screen may show it: hidden characters written out (shownName), then cut in its
// middle to at most `maxChars`. The cost follows `maxChars`, not the text: only its two ends are written out.
// With LineBreaks::Kept a line break stays one (a message's lines); every other hidden character is written out.
QString shown(const QString &text, qsizetype maxChars, LineBreaks breaks = LineBreaks::WrittenOut);

// Texts joined by `separator`, empty ones left out: at most `most` of them, then "and N more" for the rest and
// for `alsoMore` texts already left out before. The texts are taken as they are (bound them first).
QString joined(const QStringList &texts, const QString &separator, int most, qsizetype alsoMore = 0);

} // namespace BoundedText
