/*
 * GoogleTest finds these overloads by argument-dependent lookup and prints Qt strings as quoted
 * UTF-8.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>

// Readable failure output for Qt texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << "{";
    // Index 0 gets no separator, and an empty list prints {}.
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", " : "") << '"' << list[i].toStdString() << '"';
    *os << "}";
}
