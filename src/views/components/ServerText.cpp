/*
 * Shows text of any length in a label by laying out a shortened form and storing the full one as a
 * property on the label. setServerText writes both; the Copy action reads the property when
 * triggered, so it copies the latest text.
 */
#include "views/components/ServerText.h"

#include "models/BoundedText.h"
#include "views/components/DestructiveConfirmation.h"
#include "views/components/TextBounds.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>

#include <algorithm>

namespace {

// At most serverTextLines lines: the first and the last of them around an ellipsis.
QString fewLines(const QString &text)
{
    if (text.count(QLatin1Char('\n')) < serverTextLines)
        return text;
    const QStringList lines = text.split(QLatin1Char('\n'));
    const int head = serverTextLines / 2;
    // The ellipsis takes one line: 41 lines become the first 20, the ellipsis and the last 19, 40
    // in all.
    const int tail = serverTextLines - head - 1;
    return (lines.mid(0, head) + QStringList{QString(QChar(0x2026))} + lines.mid(lines.size() - tail)).join(QLatin1Char('\n'));
}

} // namespace

// The cut to `most` comes first, so the later passes work on a bounded string; break opportunities
// go in last.
QString boundedServerText(const QString &text, int most)
{
    // Each unbroken run keeps both its ends; a cut never falls inside a written-out code.
    return wrappableText(elideLongRuns(fewLines(BoundedText::shown(text, most, LineBreaks::Kept)), serverTextRun));
}

void setServerText(QLabel *label, const QString &text)
{
    label->setProperty("serverText", text);
    label->setTextFormat(Qt::PlainText);
    label->setText(boundedServerText(text));
    // The menu is connected once per label; a second connection would open a second menu on each
    // request.
    if (label->property("serverTextMenu").toBool())
        return;
    label->setProperty("serverTextMenu", true);
    label->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(label, &QWidget::customContextMenuRequested, label, [label](const QPoint &at) {
        if (wholeServerText(label).isEmpty())
            return;
        // popup() returns at once, so the menu lives on the heap and deletes itself on closing.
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
