#include "views/components/ServerText.h"

#include "models/HiddenCharacters.h"
#include "views/components/DestructiveConfirmation.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>

#include <algorithm>

namespace {

// The code point starting at `at` (forward) or ending at `at` (backward): a lone surrogate is one of its own.
qsizetype pieceAfter(const QString &text, qsizetype at)
{
    return text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate() ? 2 : 1;
}

qsizetype pieceBefore(const QString &text, qsizetype at)
{
    return text.at(at - 1).isLowSurrogate() && at >= 2 && text.at(at - 2).isHighSurrogate() ? 2 : 1;
}

// A code point as drawn: a hidden one written out whole, a line break kept (the app's own sentences use it).
QString drawn(QStringView piece)
{
    if (piece.size() == 1 && piece.at(0) == QLatin1Char('\n'))
        return QStringLiteral("\n");
    return shownName(piece.toString());
}

// Both ends of `text`, written out, within `most` characters: only the characters near the ends are read, so
// a text of megabytes costs what a few thousand characters cost.
QString writtenOutEnds(const QString &text, int most)
{
    const qsizetype size = text.size();
    const int headRoom = most / 2;
    const int tailRoom = most - headRoom - 1;
    QString head;
    qsizetype begin = 0;
    while (begin < size) {
        const qsizetype length = pieceAfter(text, begin);
        const QString piece = drawn(QStringView(text).mid(begin, length));
        if (head.size() + piece.size() > headRoom)
            break;
        head += piece;
        begin += length;
    }
    QStringList tail;
    qsizetype tailSize = 0;
    qsizetype end = size;
    while (end > begin) {
        const qsizetype length = pieceBefore(text, end);
        const QString piece = drawn(QStringView(text).mid(end - length, length));
        if (tailSize + piece.size() > tailRoom)
            break;
        tail.prepend(piece);
        tailSize += piece.size();
        end -= length;
    }
    const QString ends = tail.join(QString());
    return end == begin ? head + ends : head + QChar(0x2026) + ends;
}

// At most serverTextLines lines: the first and the last of them around an ellipsis.
QString fewLines(const QString &text)
{
    if (text.count(QLatin1Char('\n')) < serverTextLines)
        return text;
    const QStringList lines = text.split(QLatin1Char('\n'));
    const int head = serverTextLines / 2;
    const int tail = serverTextLines - head - 1;
    return (lines.mid(0, head) + QStringList{QString(QChar(0x2026))} + lines.mid(lines.size() - tail)).join(QLatin1Char('\n'));
}

// Where a cut at `at` in `run` may fall: never inside a written-out code ("<U+202E>"); `back` moves it before
// the code, else after it.
qsizetype outsideCode(const QString &run, qsizetype at, bool back)
{
    const qsizetype open = run.lastIndexOf(QLatin1Char('<'), std::max<qsizetype>(0, at - 1));
    if (open < 0 || at - open > 9 || open == at || QStringView(run).mid(open, 3) != QLatin1String("<U+"))
        return at;
    const qsizetype close = run.indexOf(QLatin1Char('>'), open);
    if (close < 0 || close < at)
        return at;
    return back ? open : close + 1;
}

// Each unbroken run longer than serverTextRun with its middle elided: both ends kept, no code cut.
QString elideRunsKeepingCodes(const QString &text)
{
    QString out;
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start < size) {
        qsizetype end = start;
        const bool space = text.at(start).isSpace();
        while (end < size && text.at(end).isSpace() == space)
            ++end;
        const QString part = text.mid(start, end - start);
        if (space || part.size() <= serverTextRun) {
            out += part;
        } else {
            qsizetype head = serverTextRun / 2;
            qsizetype tail = part.size() - (serverTextRun - head - 1);
            if (part.at(head - 1).isHighSurrogate())
                --head;
            if (part.at(tail).isLowSurrogate())
                ++tail;
            head = outsideCode(part, head, true);
            tail = outsideCode(part, tail, false);
            out += part.left(head) + QChar(0x2026) + part.mid(tail);
        }
        start = end;
    }
    return out;
}

} // namespace

QString boundedServerText(const QString &text, int most)
{
    return wrappableText(elideRunsKeepingCodes(fewLines(writtenOutEnds(text, most))));
}

void setServerText(QLabel *label, const QString &text)
{
    label->setProperty("serverText", text);
    label->setTextFormat(Qt::PlainText);
    label->setText(boundedServerText(text));
    if (label->property("serverTextMenu").toBool())
        return;
    label->setProperty("serverTextMenu", true);
    label->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(label, &QWidget::customContextMenuRequested, label, [label](const QPoint &at) {
        if (wholeServerText(label).isEmpty())
            return;
        auto *menu = new QMenu(label);
        menu->setObjectName(QStringLiteral("serverTextMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction *copy = menu->addAction(QStringLiteral("Copy"));
        copy->setObjectName(QStringLiteral("copyServerText"));
        QObject::connect(copy, &QAction::triggered, label,
                         [label] { QApplication::clipboard()->setText(wholeServerText(label)); });
        menu->popup(label->mapToGlobal(at));
    });
}

QString wholeServerText(const QLabel *label)
{
    return label->property("serverText").toString();
}

QString shownServerText(const QLabel *label)
{
    return label->text().remove(QChar(0x200B));
}
