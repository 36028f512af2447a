/*
 * Shortens counts for display; the unit is picked before rounding, so 999,999 reads "1000.00k".
 */
#include "models/AnalyticsDisplay.h"

QString AnalyticsDisplay::formatCompact(qint64 value)
{
    if (value >= 1000000)
        return QString::asprintf("%.2fM", double(value) / 1000000.0);
    if (value >= 1000)
        return QString::asprintf("%.2fk", double(value) / 1000.0);
    return QString::number(value);
}
