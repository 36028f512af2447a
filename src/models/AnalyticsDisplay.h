#pragma once

#include <QString>

// How the screens show traffic numbers.
class AnalyticsDisplay
{
public:
    // 1,234 -> "1.23k", 1,234,567 -> "1.23M", below 1,000 (negatives included) the plain integer.
    // There is no larger unit: a billion reads "1000.00M".
    static QString formatCompact(qint64 value);
};
