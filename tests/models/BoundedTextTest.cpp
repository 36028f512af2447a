#include <gtest/gtest.h>

#include "models/BoundedText.h"
#include "models/CloudflareError.h"
#include "models/HiddenCharacters.h"
#include "support/MiddleCut.h"

#include <QRegularExpression>

namespace {

// Every "<" and ">" of `text` belongs to a whole written-out code ("<U+202E>"): the source texts below hold
// neither character, so a piece of one would be a code cut apart.
void expectWholeCodes(const QString &text)
{
    static const QRegularExpression code(QStringLiteral("<U\\+[0-9A-F]{4,6}>"));
    QString rest = text;
    rest.remove(code);
    EXPECT_FALSE(rest.contains(QLatin1Char('<')) || rest.contains(QLatin1Char('>')) || rest.contains(QLatin1String("U+")))
        << text.toStdString();
}

} // namespace

// A cut in the middle or at the end never falls inside a written-out code, nor splits a pair, whatever the bound.
TEST(BoundedTextCut, NeverFallsInsideAWrittenOutCode)
{
    const QString hidden = QString(QChar(0x202E)) + QChar(0x2069) + QChar(u'\n') + QChar(0x200B);
    QString source;
    for (int i = 0; i < 40; ++i)
        source += QStringLiteral("ab") + hidden.at(i % hidden.size()) + QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString written = shownName(source);
    for (qsizetype most = 2; most < written.size(); ++most) {
        SCOPED_TRACE(most);
        for (const QString &cut : {BoundedText::cut(written, most), BoundedText::cutEnd(written, most),
                                   BoundedText::shown(source, most)}) {
            EXPECT_LE(cut.size(), most);
            expectWholeCodes(cut);
            for (qsizetype i = 0; i < cut.size(); ++i)
                EXPECT_FALSE(cut.at(i).isLowSurrogate() && (i == 0 || !cut.at(i - 1).isHighSurrogate()));
        }
    }
}

// A server's text of millions of characters: both ends kept, hidden characters written out, within the bound.
TEST(BoundedTextCut, AHugeTextKeepsBothEndsWrittenOut)
{
    const QString middle(6'000'000, QLatin1Char('x'));
    const QString text = QStringLiteral("start") + QChar(0x202E) + middle + QChar(u'\n') + QStringLiteral("end");
    const QString shown = BoundedText::shown(text, BoundedText::messageChars);
    EXPECT_LE(shown.size(), BoundedText::messageChars);
    EXPECT_TRUE(isCutInItsMiddle(shown, QStringLiteral("start<U+202E>") + middle + QStringLiteral("<U+000A>end"),
                                 QStringLiteral("start<U+202E>xx").size()));
    // A short one is only written out.
    EXPECT_EQ(BoundedText::shown(QStringLiteral("a\u202Eb"), 100), QStringLiteral("a<U+202E>b"));
}

TEST(BoundedTextJoined, NamesAFewAndCountsTheRest)
{
    const struct
    {
        QStringList texts;
        QString joined;
        qsizetype alsoMore = 0; // texts left out before, counted with the rest
    } cases[] = {
        {{}, QString()},
        {{"a", "", "b"}, "a, b"},
        {{"a", "b", "c"}, "a, b, c"},
        {{"a", "b", "c", "d", "", "e"}, "a, b, c, and 2 more"},
        {{"a", "b", "c", "d"}, "a, b, c, and 9998 more", 9997},
        {{"a"}, "a, and 4 more", 4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BoundedText::joined(c.texts, QStringLiteral(", "), 3, c.alsoMore), c.joined);
}

// An error's reasons are named and counted the same way, and the whole error stays within one message's bound.
TEST(BoundedTextJoined, AnErrorWithThousandsOfReasonsStaysBounded)
{
    QStringList chain;
    for (int i = 0; i < 10'000; ++i)
        chain << QStringLiteral("reason %1").arg(i);
    const QString text = CloudflareError::withChain(QStringLiteral("Refused"), chain);
    EXPECT_EQ(text, QStringLiteral("Refused: reason 0; reason 1; reason 2; and 9997 more"));
    const QString huge = CloudflareError::withChain(QString(100'000, QLatin1Char('m')), {QString(100'000, QLatin1Char('r'))});
    EXPECT_LE(huge.size(), BoundedText::messageChars);
    EXPECT_TRUE(huge.startsWith(QLatin1Char('m')));
    EXPECT_TRUE(huge.endsWith(QLatin1Char('r')));
}
