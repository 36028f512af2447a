// A destructive confirmation stays inside the smallest window whatever the name it holds, keeps its verbs,
// and tells apart two names that differ anywhere.

#include <gtest/gtest.h>

#include "models/HiddenCharacters.h"
#include "views/components/DestructiveConfirmation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <cmath>

namespace {

struct LongName
{
    const char *label;
    QString stem; // as shown; two names are made of it, differing in their last character
};

// Three labels of 63, three dots and a last label of 60 make 63 * 3 + 3 + 60 = 252 characters; the
// digit the test appends brings the name to 253.
QString dnsName253()
{
    const QString label63(63, QLatin1Char('a'));
    return label63 + QLatin1Char('.') + label63 + QLatin1Char('.') + label63 + QLatin1Char('.') + QString(60, QLatin1Char('b'));
}

// The window's smallest size.
constexpr int windowWidth = 800;
constexpr int windowHeight = 619;

// Runs every name at both font sizes and with both endings, so 2 * 4 * 2 = 16 boxes are opened,
// measured and cancelled one after another.
TEST(ConfirmationBounds, aLongNameStaysInsideTheWindowWithItsVerbAndReadsApart)
{
    // The first stem gets its 10,000th character from the appended digit and has no space to wrap
    // at; the last one, 12 * 800 = 9,600 characters, has many.
    const LongName names[] = {
        {"tenThousandCharacters", QString(9'999, QLatin1Char('T'))},
        {"dnsName253", dnsName253()},
        {"zeroWidthSpacesWrittenOut", shownName(QStringLiteral("obj-") + QString(340, QChar(0x200B)))},
        {"wordsWithSpaces", QStringLiteral("tunnel name ").repeated(800)},
    };
    // The application font is shared by the whole process, so it is kept here and put back at the
    // end.
    const QFont original = QApplication::font();
    // The desktop's font, and one as much larger as the app's largest Font Size.
    for (const int pointSize : {original.pointSize(), int(std::lround(original.pointSize() * 1.3))}) {
        QFont font = original;
        font.setPointSize(pointSize);
        // Set before the window and its boxes are built, so that they are laid out with this font
        // from the start.
        QApplication::setFont(font);
        QWidget window;
        window.resize(windowWidth, windowHeight);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        for (const LongName &c : names) {
            SCOPED_TRACE(std::string(c.label) + " at " + std::to_string(pointSize) + " pt");
            // Refilled for each name: index 0 belongs to the ending "1", index 1 to "2".
            QStringList messages, labels;
            for (const QString &end : {QStringLiteral("1"), QStringLiteral("2")}) {
                const QString name = c.stem + end;
                QPointer<QMessageBox> box = destructiveConfirmation(
                    &window, QStringLiteral("Delete Tunnel"),
                    QStringLiteral("This permanently deletes the tunnel \"%1\". Any active cloudflared connector using it "
                                   "will stop working. This cannot be undone.")
                        .arg(name),
                    QStringLiteral("Delete \"%1\"").arg(name), [] {}, [] {}, {name});
                // open() returns at once, where exec() would block the test in its own event loop.
                box->open();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
                // Lets pending layout and resize events run, so that the sizes measured below are
                // settled.
                QApplication::processEvents();
                // The frame's geometry counts the title bar and borders too, if the window system
                // draws them.
                EXPECT_LE(box->frameGeometry().width(), windowWidth);
                EXPECT_LE(box->frameGeometry().height(), windowHeight);
                auto *confirm = box->findChild<QAbstractButton *>(QStringLiteral("confirmButton"));
                auto *cancel = box->findChild<QAbstractButton *>(QStringLiteral("cancelButton"));
                ASSERT_TRUE(confirm && cancel);
                for (QAbstractButton *button : {confirm, cancel}) {
                    EXPECT_TRUE(button->isVisible());
                    // The button's rectangle in the box's coordinates must lie wholly inside: a
                    // visible button can still be cut off at an edge.
                    EXPECT_TRUE(box->rect().contains(QRect(button->mapTo(box, QPoint()), button->size())));
                }
                // Only the start is compared, as the name in the label may be shortened but the
                // verb may not.
                EXPECT_TRUE(confirm->text().startsWith(QStringLiteral("Delete \""))) << confirm->text().toStdString();
                EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
                // Whole and selectable below the sentence, which holds both its ends.
                auto *whole = box->findChild<QPlainTextEdit *>(QStringLiteral("wholeNames"));
                ASSERT_TRUE(whole);
                EXPECT_EQ(whole->toPlainText(), name);
                EXPECT_TRUE(whole->isReadOnly());
                EXPECT_TRUE(whole->textInteractionFlags() & Qt::TextSelectableByMouse);
                EXPECT_TRUE(box->rect().contains(QRect(whole->mapTo(box, QPoint()), whole->size())));
                // A zero-width space inside the name would break the 20-character runs looked for
                // below, and could make two messages differ invisibly.
                const QString text = box->text().remove(QChar(0x200B));
                EXPECT_TRUE(text.contains(name.left(20))) << "the name's start";
                // The last 20 characters include the appended digit, the only place where the two
                // names differ.
                EXPECT_TRUE(text.contains(name.right(20))) << "the name's end";
                messages << text;
                labels << confirm->text();
                cancel->click();
                QApplication::processEvents();
            }
            // Equal texts here would mean that shortening had dropped the one character that tells
            // the names apart.
            EXPECT_NE(messages[0], messages[1]);
            EXPECT_NE(labels[0], labels[1]);
        }
    }
    QApplication::setFont(original);
}

// A name that fits the sentence reads there whole, with nothing below it.
TEST(ConfirmationBounds, aShortNameIsShownWholeInTheSentence)
{
    QWidget window;
    const QString name = QStringLiteral("www.example.com");
    QMessageBox *box = destructiveConfirmation(&window, QStringLiteral("Delete DNS Record"),
                                               QStringLiteral("Delete \"%1\"?").arg(name), QStringLiteral("Delete"),
                                               [] {}, [] {}, {name});
    EXPECT_EQ(box->text(), QStringLiteral("Delete \"www.example.com\"?"));
    EXPECT_EQ(box->findChild<QPlainTextEdit *>(QStringLiteral("wholeNames")), nullptr);
    // The box was never opened, so no button closes it; it is deleted while its window still
    // exists.
    delete box;
}

} // namespace
