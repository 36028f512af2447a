#include "views/components/TextBounds.h"

#include <algorithm>

QString cutText(const QString &text, int most)
{
    if (text.size() <= most)
        return text;
    int keep = std::max(0, most - 1);
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

QString middleElided(const QString &text, int most)
{
    if (text.size() <= most)
        return text;
    int head = most / 2, tail = most - head - 1;
    if (head > 0 && text.at(head - 1).isHighSurrogate())
        --head;
    if (tail > 0 && text.at(text.size() - tail).isLowSurrogate())
        --tail;
    return text.left(head) + QChar(0x2026) + text.right(tail);
}

QString elideLongRuns(const QString &text, int run)
{
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), 4096));
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start < size) {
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
