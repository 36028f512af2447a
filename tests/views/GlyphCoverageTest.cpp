// Every character outside ASCII that the app's texts hold has a glyph in the font the setup installs
// (DejaVu Sans, from fonts-dejavu-core): none is drawn as an empty box. Symbols are icons, not text.
#include <QDirIterator>
#include <QFile>
#include <QRawFont>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString installedFont = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// The code points of a C++ string literal's body: UTF-8 as written, \u and \U escapes decoded.
QList<char32_t> codePoints(const QString &body)
{
    QList<char32_t> out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body.at(i) == QLatin1Char('\\') && i + 1 < body.size()) {
            const QChar kind = body.at(i + 1);
            const int digits = kind == QLatin1Char('u') ? 4 : kind == QLatin1Char('U') ? 8 : 0;
            if (digits && i + 1 + digits < body.size()) {
                bool ok = false;
                const uint value = body.mid(i + 2, digits).toUInt(&ok, 16);
                if (ok)
                    out << char32_t(value);
                i += 1 + digits;
            } else {
                ++i; // another escape: ASCII
            }
            continue;
        }
        if (body.at(i).isHighSurrogate() && i + 1 < body.size()) {
            out << QChar::surrogateToUcs4(body.at(i), body.at(i + 1));
            ++i;
            continue;
        }
        out << body.at(i).unicode();
    }
    return out;
}

} // namespace

TEST(GlyphCoverage, EveryCharacterInTheAppsTextsIsInTheInstalledFont)
{
    if (!QFile::exists(installedFont))
        GTEST_SKIP() << installedFont.toStdString() << " is not installed";
    const QRawFont font(installedFont, 12);
    ASSERT_TRUE(font.isValid());

    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
    static const QRegularExpression qchar(QStringLiteral(R"(QChar\(0x([0-9A-Fa-f]{4,5})\))"));
    const QString root = QStringLiteral(QT_TESTCASE_SOURCEDIR "/../src");
    QStringList missing;
    int files = 0;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        ++files;
        QList<char32_t> used;
        for (const auto &match : literal.globalMatch(text))
            used << codePoints(match.captured(1));
        for (const auto &match : qchar.globalMatch(text))
            used << char32_t(match.captured(1).toUInt(nullptr, 16));
        for (const char32_t c : used) {
            // Emoji presentation selectors draw nothing. The live log's cross mark (U+274C) is shown as
            // the heavy ballot X (U+2718) by the log view; the Workers tests check the glyph it draws.
            if (c < 0x80 || c == 0xFE0F || c == 0xFE0E || c == 0x274C)
                continue;
            if (!font.supportsCharacter(c))
                missing << path.mid(root.size() + 1) + QStringLiteral(": U+")
                               + QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0'));
        }
    }
    ASSERT_GT(files, 0) << "no sources under " << root.toStdString();
    missing.removeDuplicates();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
}
