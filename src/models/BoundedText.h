#pragma once

#include <QString>

// Text from outside (a server's values, a reason made from them) has a bound wherever it is kept or said.
namespace BoundedText {

// A value named in a reason: at most this many characters.
inline constexpr qsizetype valueChars = 80;
// The values a reason lists of what the server holds, past which it only counts them.
inline constexpr int listedValues = 3;
// A reason History keeps with an entry.
inline constexpr qsizetype reasonChars = 1000;

// `text` when it has at most `maxChars` characters; otherwise its start and its end with "…" between them,
// `maxChars` in all, so that two long texts that differ at an end still read apart. A surrogate pair is
// never split.
QString cut(const QString &text, qsizetype maxChars);

} // namespace BoundedText
