#pragma once

#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

// The text a reader sees, as Qt would render it: markup read as rich text is gone from it, so a test that
// compares it with the text given finds out whether that text was shown as it is.
inline QString shownText(const QString &text, Qt::TextFormat format)
{
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// A tooltip: Qt guesses its format.
inline QString shownToolTip(const QString &tip)
{
    return shownText(tip, Qt::AutoText);
}

inline QString shownText(const QLabel *label)
{
    return shownText(label->text(), label->textFormat());
}

// A message box's main text.
inline QString shownText(const QMessageBox *box)
{
    const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    return label ? shownText(label) : QString();
}
