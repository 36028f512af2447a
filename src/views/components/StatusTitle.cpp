#include "views/components/StatusTitle.h"

#include "models/BoundedText.h"

QString capitalizedWords(const QString &text)
{
    // Bounded before it is walked, written out after: a written-out code keeps its capitals.
    const QString bounded = BoundedText::cut(text, BoundedText::fieldChars);
    QString out;
    out.reserve(bounded.size());
    bool startOfWord = true;
    for (const QChar c : bounded) {
        if (c == QLatin1Char(' ')) {
            out += c;
            startOfWord = true;
            continue;
        }
        out += startOfWord ? c.toUpper() : c.toLower();
        startOfWord = false;
    }
    return BoundedText::shown(out, BoundedText::fieldChars);
}
