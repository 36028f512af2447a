// The box that follows a change stays inside the smallest window whatever it lists, writes names out, keeps
// every line within reach and tells apart two names that differ only at an end.

#include <gtest/gtest.h>

#include "support/RunSync.h"
#include "views/components/OutcomeBox.h"
#include "views/components/OutcomeListView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <cmath>

namespace {

constexpr int windowWidth = 800;
constexpr int windowHeight = 619;

// 60 outcomes: names of 253 characters that differ only in their last characters, one of 10,000 characters,
// one holding a right-to-left override, each with a cause of the length the server gives.
QList<OutcomeLine> sixtyOutcomes()
{
    const QString label63(63, QLatin1Char('a'));
    const QString stem = label63 + QLatin1Char('.') + label63 + QLatin1Char('.') + label63 + QLatin1Char('.')
                       + QString(54, QLatin1Char('b')) + QStringLiteral("-end-");
    QList<OutcomeLine> lines;
    for (int i = 0; i < 58; ++i)
        lines.append({stem + QString::number(i), QStringLiteral("HTTP 403: Authentication error. The change was not made.")});
    lines.append({QString(9'999, QLatin1Char('T')) + QLatin1Char('Z'), QStringLiteral("HTTP 500: Internal error")});
    lines.append({QString::fromUtf8("txt.example.com\u202Erlo"), QStringLiteral("HTTP 400: Invalid name")});
    return lines;
}

TEST(OutcomeBox, SixtyOutcomesStayInsideTheWindowAndEachReadsApart)
{
    const QList<OutcomeLine> lines = sixtyOutcomes();
    const QFont original = QApplication::font();
    for (const int pointSize : {original.pointSize(), int(std::lround(original.pointSize() * 1.3))}) {
        SCOPED_TRACE(pointSize);
        QFont font = original;
        font.setPointSize(pointSize);
        QApplication::setFont(font);
        QWidget window;
        window.resize(windowWidth, windowHeight);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QPointer<QMessageBox> box = outcomeBox(&window, QMessageBox::Warning, QStringLiteral("Rollback Failed"),
                                               QStringLiteral("Rolled back 0, failed on 60:"), {}, lines);
        box->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        QApplication::processEvents();
        EXPECT_LE(box->frameGeometry().width(), windowWidth);
        EXPECT_LE(box->frameGeometry().height(), windowHeight);
        auto *ok = box->findChild<QAbstractButton *>(QStringLiteral("okButton"));
        ASSERT_TRUE(ok);
        EXPECT_TRUE(box->rect().contains(QRect(ok->mapTo(box, QPoint()), ok->size())));
        EXPECT_EQ(box->text(), QStringLiteral("Rolled back 0, failed on 60:"));

        auto *list = box->findChild<OutcomeListView *>(QStringLiteral("outcomes"));
        ASSERT_TRUE(list);
        EXPECT_TRUE(box->rect().contains(QRect(list->mapTo(box, QPoint()), list->size())));
        ASSERT_EQ(list->lineCount(), 60);
        // Every line is reached by scrolling, and the view never scrolls sideways.
        EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        list->scrollToBottom();
        QApplication::processEvents();
        const QRect last = list->visualRect(list->model()->index(59, 0));
        EXPECT_TRUE(list->viewport()->rect().contains(last)) << "the last line cannot be scrolled to";

        QStringList shown;
        for (int row = 0; row < list->lineCount(); ++row) {
            const QString line = list->shownLineAt(row);
            EXPECT_LE(list->fontMetrics().horizontalAdvance(line), list->viewport()->width()) << row;
            shown << line;
        }
        // Names that differ only at their ends read apart, and the cause still follows the name.
        EXPECT_EQ(QSet<QString>(shown.cbegin(), shown.cend()).size(), 60);
        EXPECT_TRUE(shown[7].contains(QStringLiteral("end-7:"))) << shown[7].toStdString();
        EXPECT_TRUE(shown[58].startsWith(QLatin1Char('T')));
        EXPECT_TRUE(shown[58].contains(QStringLiteral("TZ:"))) << shown[58].toStdString();
        // A hidden override is written out, never applied.
        EXPECT_TRUE(shown[59].contains(QStringLiteral("m<U+202E>rlo: HTTP 400"))) << shown[59].toStdString();
        for (const QString &line : std::as_const(shown))
            EXPECT_FALSE(line.contains(QChar(0x202E)));
        // The whole line is its tooltip and what a copy takes.
        EXPECT_TRUE(list->model()->index(7, 0).data(Qt::ToolTipRole).toString().contains(QStringLiteral("-end-7")));
        list->setCurrentIndex(list->model()->index(58, 0));
        list->copySelected();
        EXPECT_EQ(QApplication::clipboard()->text(), lines[58].name + QStringLiteral(": HTTP 500: Internal error"));
        ok->click();
        ASSERT_TRUE(waitUntil([&] { return box.isNull() || !box->isVisible(); }));
    }
    QApplication::setFont(original);
}

// A server's text of megabytes reads in the box by its start and whole in the selectable field, and the box
// stays inside the window; a long name in the summary keeps both ends.
TEST(OutcomeBox, ALongSummaryIsCutAndShownWholeBelow)
{
    QWidget window;
    window.resize(windowWidth, windowHeight);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString huge = QStringLiteral("HTTP 400: ") + QStringLiteral("held value ").repeated(600'000);
    QPointer<QMessageBox> box = outcomeBox(&window, QMessageBox::Warning, QStringLiteral("Rollback Failed"), huge);
    box->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    EXPECT_LE(box->frameGeometry().height(), windowHeight);
    EXPECT_LE(box->text().size(), outcomeSummaryLength + outcomeSummaryLength / 40 + 1);
    auto *whole = box->findChild<QPlainTextEdit *>(QStringLiteral("wholeNames"));
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->toPlainText().startsWith(QStringLiteral("HTTP 400: held value held value")));
    box->close();

    const QString name = QString(300, QLatin1Char('n')) + QStringLiteral("-end-A");
    box = outcomeBox(&window, QMessageBox::Information, QStringLiteral("Rollback Complete"),
                     QStringLiteral("\"%1\" was rolled back successfully.").arg(name), {name});
    box->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    EXPECT_LE(box->frameGeometry().width(), windowWidth);
    EXPECT_TRUE(box->text().remove(QChar(0x200B)).contains(QStringLiteral("-end-A\" was rolled back successfully.")));
    whole = box->findChild<QPlainTextEdit *>(QStringLiteral("wholeNames"));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->toPlainText(), name);
    box->close();
}

TEST(OutcomeBox, AMessageSplitsIntoItsSummaryAndOneLinePerOutcome)
{
    const SplitOutcomes split =
        splitOutcomes(QStringLiteral("Deleted 1 zone. 2 failed.\n\na.example: HTTP 403: forbidden\n\nb.example\n"));
    EXPECT_EQ(split.summary, QStringLiteral("Deleted 1 zone. 2 failed."));
    ASSERT_EQ(split.lines.size(), 2);
    EXPECT_EQ(split.lines[0].name, QStringLiteral("a.example"));
    EXPECT_EQ(split.lines[0].detail, QStringLiteral("HTTP 403: forbidden"));
    EXPECT_EQ(split.lines[1].name, QStringLiteral("b.example"));
    EXPECT_TRUE(split.lines[1].detail.isEmpty());
    EXPECT_TRUE(splitOutcomes(QStringLiteral("HTTP 403: forbidden")).lines.isEmpty());
}

} // namespace
