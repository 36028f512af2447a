/*
 * Shortens text for display, leaving the cutting itself to BoundedText and adding a walk that
 * shortens only long words.
 */
#include "views/components/TextBounds.h"

#include "models/BoundedText.h"

#include <algorithm>

QString cutText(const QString &text, int most)
{
    return BoundedText::cutEnd(text, most);
}

QString middleElided(const QString &text, int most)
{
    return BoundedText::cut(text, most);
}

QString elideLongRuns(const QString &text, int run)
{
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), 4096));
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start < size) {
        // Each pass takes one stretch of all white space or all other characters. With run 48, a
        // 100-character name is cut to at most 48, while white space passes unchanged.
        qsizetype end = start;
        const bool space = text.at(start).isSpace();
        while (end < size && text.at(end).isSpace() == space)
            ++end;
        const QStringView part = QStringView(text).mid(start, end - start);
        if (!space && part.size() > run)
            out += middleElided(part.toString(), run);
        else
            out += part;
        start = end;
    }
    return out;
}
