#include "models/HiddenCharacters.h"

namespace {

bool isHidden(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// Calls `each` with every code point and the text it came from; a lone surrogate is a code point of its own.
template <typename F>
void forEachCodePoint(const QString &text, F each)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            each(QChar::surrogateToUcs4(c, text.at(i + 1)), QStringView(text).mid(i, 2));
            ++i;
        } else {
            each(char32_t(c.unicode()), QStringView(text).mid(i, 1));
        }
    }
}

} // namespace

bool hasHiddenCharacters(const QString &text)
{
    bool found = false;
    forEachCodePoint(text, [&](char32_t c, QStringView) { found = found || isHidden(c); });
    return found;
}

QString shownName(const QString &text)
{
    if (!hasHiddenCharacters(text))
        return text;
    QString shown;
    shown.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c, QStringView source) {
        if (isHidden(c))
            shown += QStringLiteral("<U+%1>").arg(QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        else
            shown += source;
    });
    return shown;
}
