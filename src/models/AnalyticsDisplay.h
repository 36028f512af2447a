#pragma once

#include <QString>

#include <optional>

// How the screens show traffic numbers.
class AnalyticsDisplay
{
public:
    // 1,234 -> "1.23k", 1,234,567 -> "1.23M", below 1,000 (negatives included) the plain integer.
    // There is no larger unit: a billion reads "1000.00M".
    static QString formatCompact(qint64 value);
    // A figure the answer gave out of its range reads as this, never as a value.
    static inline const QString unreadable = QStringLiteral("\u2014");
    static QString formatCompact(std::optional<qint64> value) { return value ? formatCompact(*value) : unreadable; }
    // `format(*value)`, or unreadable.
    template <typename Format>
    static QString formatOrUnreadable(std::optional<qint64> value, Format format)
    {
        return value ? format(*value) : unreadable;
    }
};
