#pragma once

#include "models/HiddenCharacters.h"
#include "views/components/ServerText.h"

#include <QStringList>

#include <gtest/gtest.h>

// Server texts of the sizes that once held the window.

// `size` characters: words with a right-to-left override in each, between two marked ends.
inline QString hugeServerMessage(qsizetype size)
{
    const QString head = QStringLiteral("Start of the message ");
    const QString tail = QStringLiteral(" end of the message");
    const QString word = QStringLiteral("word\u202Eword ");
    QString text = head;
    text.reserve(size);
    while (text.size() + word.size() + tail.size() <= size)
        text += word;
    text += QString(size - text.size() - tail.size(), QLatin1Char('x'));
    return text + tail;
}

// 10,000 messages of 60 characters.
inline QStringList manyServerErrors()
{
    QStringList errors;
    for (int i = 0; i < 10000; ++i)
        errors << QStringLiteral("Error %1: the request could not be handled by the server.").arg(i, 5, 10, QLatin1Char('0'));
    return errors;
}

// What a label laid out of `whole` must be: short, both ends of the written-out text, nothing hidden.
inline void expectBoundedServerText(const QString &laidOut, const QString &whole)
{
    const QString shown = QString(laidOut).remove(QChar(0x200B));
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_LE(shown.size(), serverTextLength);
    EXPECT_LE(laidOut.size(), 2 * serverTextLength);
    EXPECT_FALSE(hasHiddenCharacters(QString(shown).remove(QLatin1Char('\n')))) << "a hidden character left as it is";
    // Only the ends are written out here: the whole of a text of megabytes need not be.
    const qsizetype end = std::min<qsizetype>(60, whole.size() / 4);
    EXPECT_TRUE(shown.startsWith(shownName(whole.left(1000)).left(end))) << shown.left(200).toStdString();
    EXPECT_TRUE(shown.endsWith(shownName(whole.right(1000)).right(end))) << shown.right(200).toStdString();
}
