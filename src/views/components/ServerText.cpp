#include "views/components/ServerText.h"

#include "models/HiddenCharacters.h"
#include "views/components/DestructiveConfirmation.h"
#include "views/components/TextBounds.h"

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

} // namespace

QString boundedServerText(const QString &text, int most)
{
    // Each unbroken run keeps both its ends; a cut never falls inside a written-out code.
    return wrappableText(elideLongRuns(fewLines(writtenOutEnds(text, most)), serverTextRun));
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
