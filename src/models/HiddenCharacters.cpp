/*
 * Finds characters that alter how a name reads while staying unseen, and writes them out as
 * visible codes. One walk over the code points serves both the yes/no check and the rewriting, so
 * surrogate pairs are treated alike in both. The rewriting goes over the text twice with the same
 * test: first to learn whether anything must change, then to build the new text, with the count of
 * marks starting from zero each time.
 */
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

bool isMark(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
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
        // The bounds check must come first: a high surrogate at the very end goes to the other
        // branch as a lone unit, which isHidden then reports.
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

QString shownName(const QString &text, LineBreaks breaks)
{
    // Each code point is judged with the marks before it on its letter.
    const bool keepBreaks = breaks == LineBreaks::Kept;
    const auto writtenOut = [keepBreaks](char32_t c, int *marks) {
        if (!isMark(c)) {
            *marks = 0;
            return isHidden(c) && !(keepBreaks && c == U'\n');
        }
        // With stackedMarks at 3, a letter followed by five marks keeps three and has the fourth
        // and fifth written out.
        return ++*marks > stackedMarks;
    };
    bool any = false;
    int marks = 0;
    // writtenOut stands before the || so that it runs for each code point; the other way round,
    // the mark count would stop at the first hit.
    forEachCodePoint(text, [&](char32_t c, QStringView) { any = writtenOut(c, &marks) || any; });
    if (!any)
        return text;
    QString shown;
    shown.reserve(text.size());
    marks = 0;
    forEachCodePoint(text, [&](char32_t c, QStringView source) {
        // Pads to four digits, so a bell (7) becomes <U+0007>; code points above FFFF keep their
        // five or six.
        if (writtenOut(c, &marks))
            shown += QStringLiteral("<U+%1>").arg(QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        else
            shown += source;
    });
    return shown;
}
