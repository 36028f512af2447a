// Text a server sent is bounded before any label lays it out, both ends kept and hidden characters written
// out, and stays whole for Copy; a tooltip holding a name fits the screen it shows on.

#include "models/HiddenCharacters.h"
#include "support/RunSync.h"
#include "support/ServerTextChecks.h"
#include "views/components/KitLabel.h"
#include "views/components/PlainText.h"
#include "views/components/ServerText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

QString hugeMessage(qsizetype size) { return hugeServerMessage(size); }
QString joinedErrors() { return manyServerErrors().join(QStringLiteral(", ")); }

} // namespace

TEST(ServerText, ATextOfAnySizeIsBoundedWithBothEndsKeptAndHiddenCharactersWrittenOut)
{
    // "whole" marks a text that has to come back unchanged. The second case is short too, but its
    // override must be written out, so it cannot be equal. In the last, each character takes two
    // UTF-16 units, 100,000 in all, so a cut could fall inside a pair.
    const struct
    {
        const char *what;
        QString text;
        bool whole; // shown as it is
    } cases[] = {
        {"a short message", QStringLiteral("Invalid API Token"), true},
        {"an override in a short message", QStringLiteral("Zone \u202Eabc.example not found"), false},
        {"6,000,000 characters", hugeMessage(6'000'000), false},
        {"10,000 joined errors", joinedErrors(), false},
        {"one unbroken run of 1,000,000", QString(1'000'000, QLatin1Char('y')), false},
        {"overrides only", QString(100'000, QChar(0x202E)), false},
        {"surrogate pairs", QString::fromUtf8("\xF0\x9F\x98\x80").repeated(50'000), false},
    };
    // Each text goes through the shared check first, then through checks on where the cut fell.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString bounded = boundedServerText(c.text);
        expectBoundedServerText(bounded, c.text);
        if (c.whole) {
            EXPECT_EQ(bounded, c.text);
        }
        // A written-out code is never cut: every "<U+" is closed.
        const QString shown = QString(bounded).remove(QChar(0x200B));
        // Complete codes are taken out, so whatever still looks like part of one was cut.
        // "<U+202E>" vanishes, while a broken "<U+20" leaves "<U" and a lone "202E>" leaves its
        // digits and bracket; the next check looks for both.
        const QString rest = QString(shown).remove(QRegularExpression(QStringLiteral("<U\\+[0-9A-F]{4,6}>")));
        EXPECT_FALSE(rest.contains(QStringLiteral("<U")) || rest.contains(QRegularExpression(QStringLiteral("[0-9A-F]{4}>"))))
            << rest.left(300).toStdString();
        // No surrogate pair is split.
        for (qsizetype i = 0; i < shown.size(); ++i) {
            // A high surrogate must have its low one right after it. The extra step then passes
            // over that low one, so a low surrogate met in the other branch has no partner.
            if (shown.at(i).isHighSurrogate()) {
                ASSERT_TRUE(i + 1 < shown.size() && shown.at(i + 1).isLowSurrogate()) << i;
                ++i;
            } else {
                ASSERT_FALSE(shown.at(i).isLowSurrogate()) << i;
            }
        }
    }
}

TEST(ServerText, ManyLinesKeepTheFirstAndTheLast)
{
    QStringList lines;
    for (int i = 0; i < 500; ++i)
        lines << QStringLiteral("line %1").arg(i);
    // The 500 short lines test the limit on lines, apart from the limit on length. The count below
    // is exact, so anything put in place of the dropped lines counts towards it.
    const QString bounded = boundedServerText(lines.join(QLatin1Char('\n')));
    const QStringList shown = bounded.split(QLatin1Char('\n'));
    EXPECT_EQ(shown.size(), serverTextLines);
    EXPECT_EQ(shown.first(), QStringLiteral("line 0"));
    EXPECT_EQ(shown.last(), QStringLiteral("line 499"));
}

TEST(ServerText, TheLabelHoldsTheBoundedTextAndCopyGivesTheWholeText)
{
    const QString whole = hugeMessage(6'000'000);
    KitLabel label;
    label.setWrapping(true);
    label.resize(400, 300);
    label.show();
    setServerText(&label, whole);
    expectBoundedServerText(label.text(), whole);
    EXPECT_EQ(wholeServerText(&label), whole);
    // As plain text, markup in a server's message is shown as characters and not applied.
    EXPECT_EQ(label.textFormat(), Qt::PlainText);

    // Emptied first, so the text found afterwards can only have come from Copy.
    QApplication::clipboard()->clear();
    // Emitting the signal stands in for a right click. The menu is looked up straight afterwards,
    // so it must be built during the emit and be a descendant of the label.
    emit label.customContextMenuRequested(QPoint(5, 5));
    auto *menu = label.findChild<QMenu *>(QStringLiteral("serverTextMenu"));
    ASSERT_TRUE(menu);
    auto *copy = menu->findChild<QAction *>(QStringLiteral("copyServerText"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), whole);
    menu->close();

    // A later, short text replaces both.
    setServerText(&label, QStringLiteral("Not found"));
    // Both the shown text and the one kept for Copy must change, or Copy would still give the
    // earlier message.
    EXPECT_EQ(label.text(), QStringLiteral("Not found"));
    EXPECT_EQ(wholeServerText(&label), QStringLiteral("Not found"));
}

namespace {

// The tooltip's text as it reads, its lines broken where the tip breaks them.
QString readTip(const QString &tip)
{
    // Plain text is returned untouched, since parsing it as HTML would fold its line breaks into
    // spaces.
    if (!Qt::mightBeRichText(tip))
        return tip;
    // The document resolves tags and entities as a rich tooltip does, so an escaped "&lt;b&gt;"
    // reads as "<b>" again.
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n')).replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

// The size the tooltip's text takes in the tooltip's font, line by line.
QSize laidOutToolTip(const QString &tip)
{
    // The width is that of the widest line and the height is lines times line spacing, so three
    // lines take three spacings. The tip's own margins are not counted.
    const QFontMetrics metrics(QToolTip::font());
    int width = 0;
    const QStringList lines = readTip(tip).split(QLatin1Char('\n'));
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    return {width, int(lines.size()) * metrics.lineSpacing()};
}

} // namespace

TEST(NameToolTip, ALongNameWrapsInsideASmallScreenWithItsEndShown)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    // Passed in as the screen to fit, so the limits are the same on any machine: 760 by 560 once
    // the 40 pixels are taken off below.
    const QRect small(0, 0, 800, 600);

    // Three labels of 60 and one of 57 with three dots between them make 240, and the ending adds
    // 13.
    const QString dnsName = QStringLiteral("a").repeated(60) + QLatin1Char('.') + QStringLiteral("b").repeated(60)
                            + QLatin1Char('.') + QStringLiteral("c").repeated(60) + QLatin1Char('.')
                            + QStringLiteral("d").repeated(57) + QStringLiteral(".example.end1");
    ASSERT_EQ(dnsName.size(), 253);
    // 9,990 and an ending of 10 make 10,000. That ending is exactly what right(10) compares below.
    const QString workerName = QStringLiteral("w").repeated(9990) + QStringLiteral("-tail-end9");
    const QString markup = QStringLiteral("<b>bold</b>") + QStringLiteral("m").repeated(3000) + QStringLiteral("-markup-end");
    const struct
    {
        const char *what;
        QString name;
        bool cut;
    } cases[] = {
        {"a 253-character DNS name", dnsName, false},
        {"a 10,000-character Worker name", workerName, true},
        {"a name that reads as markup", markup, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString tip = plainToolTip(c.name, QStringLiteral("Copy Name"), small);
        const QSize size = laidOutToolTip(tip);
        EXPECT_LE(size.width(), small.width() - 40);
        EXPECT_LE(size.height(), small.height() - 40);
        const QString plain = readTip(tip);
        // Compared with the flag, this works both ways: a cut name must carry the note on copying,
        // and a whole one must not.
        EXPECT_TRUE(plain.contains(QStringLiteral("copies it whole.")) == c.cut) << tip.toStdString();
        QString joined = plain;
        // Line breaks go first, so a note wrapped over two lines can still be matched and removed,
        // leaving just the name as shown.
        joined.remove(QLatin1Char('\n')).remove(QStringLiteral("Copy Name copies it whole."));
        EXPECT_TRUE(joined.endsWith(c.name.right(10))) << "the name's end is shown";
        // For the markup name these ten characters are "<b>bold</b", so its tags must be readable
        // as text.
        EXPECT_TRUE(joined.startsWith(c.name.left(10)));
        if (!c.cut) {
            EXPECT_EQ(joined, c.name) << "a name that fits is whole";
        }

        // Shown as Qt shows it: the tip's window stays inside the screen.
        QWidget anchor;
        anchor.resize(200, 100);
        anchor.show();
        // Shown on the screen there is, the tip made for it stays inside it.
        QToolTip::showText(anchor.mapToGlobal(QPoint(20, 20)), plainToolTip(c.name), &anchor);
        QWidget *label = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // Qt's tooltip window is a private class, so it is found by class name among the
            // top-level widgets. The lambda keeps it in label for the check below.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->inherits("QTipLabel") && w->isVisible())
                    label = w;
            return label != nullptr;
        }));
        // Both rectangles are in global coordinates, so they compare directly. This is the real
        // screen, not the 800 by 600 one.
        EXPECT_TRUE(screen->geometry().contains(label->frameGeometry()))
            << label->frameGeometry().width() << "x" << label->frameGeometry().height();
        // Takes this tip down so that the next case does not find it still showing.
        QToolTip::hideText();
    }
}
