#include "models/BoundedText.h"

namespace BoundedText {

QString cut(const QString &text, qsizetype maxChars)
{
    if (text.size() <= maxChars)
        return text;
    if (maxChars <= 1)
        return QStringLiteral("…").left(maxChars);
    const qsizetype kept = maxChars - 1; // the ellipsis takes one
    qsizetype head = (kept + 1) / 2;
    qsizetype tailStart = text.size() - (kept - head);
    if (head > 0 && text.at(head - 1).isHighSurrogate())
        --head;
    if (tailStart < text.size() && text.at(tailStart).isLowSurrogate())
        ++tailStart;
    return text.left(head) + QStringLiteral("…") + text.mid(tailStart);
}

} // namespace BoundedText
