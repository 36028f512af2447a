/*
 * Turns numbers, paths and dates into short display strings without keeping any state between
 * calls besides one constant locale. Sizes, grouped integers and dates go through that shared US
 * English locale, while counts and relative times are built from plain digits. The relative time
 * without a reference moment passes the current UTC time to the one that takes it.
 */
#include "viewmodels/DisplayFormat.h"

#include <QDir>
#include <QLocale>

#include <cmath>

namespace {

const QLocale &english()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// Forms the plural by adding "s", so it suits regular nouns only.
QString unitCount(qint64 count, const char *unit)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(unit)).arg(count == 1 ? "" : "s");
}

} // namespace

QString DisplayFormat::groupedInteger(qint64 value)
{
    return english().toString(value);
}

QString DisplayFormat::filePath(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    const QString home = QDir::cleanPath(QDir::homePath());
    // The slash keeps /home/user2 from matching /home/user; the home folder itself therefore stays
    // written in full.
    if (home != QLatin1String("/") && clean.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + clean.mid(home.size());
    return clean;
}

QString DisplayFormat::count(qint64 value, const QString &one, const QString &many)
{
    // No thousands separators here, unlike groupedInteger: 12345 gives "12345 zones".
    return QString::number(value) + QLatin1Char(' ') + noun(value, one, many);
}

QString DisplayFormat::byteCount(qint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    const bool negative = bytes < 0;
    const double magnitude = std::fabs(double(bytes));
    constexpr double kb = 1024.0, mb = kb * 1024.0, gb = mb * 1024.0;
    QString text;
    if (magnitude < mb) {
        // Rounding can reach the next unit: 1,048,575 bytes round to 1024 KB, which the check
        // below turns into "1.0 MB".
        const double value = std::max(1.0, std::round(magnitude / kb));
        if (value >= 1024.0)
            text = english().toString(1.0, 'f', 1) + QStringLiteral(" MB");
        else
            text = english().toString(qint64(value)) + QStringLiteral(" KB");
    } else if (magnitude < gb) {
        const double value = std::round(magnitude / mb * 10.0) / 10.0;
        if (value >= 1024.0)
            text = english().toString(1.0, 'f', 2) + QStringLiteral(" GB");
        else
            text = english().toString(value, 'f', value == std::floor(value) ? 0 : 1) + QStringLiteral(" MB");
    } else {
        const double value = std::round(magnitude / gb * 100.0) / 100.0;
        const bool whole = value == std::floor(value);
        // Drops a trailing zero: 2.5 prints as "2.5 GB", 2.25 keeps both decimals.
        const bool oneDecimal = !whole && std::round(value * 10.0) == value * 10.0;
        text = english().toString(value, 'f', whole ? 0 : (oneDecimal ? 1 : 2)) + QStringLiteral(" GB");
    }
    return negative ? QStringLiteral("-") + text : text;
}

QString DisplayFormat::relativeTime(const QDateTime &date, const QDateTime &now)
{
    const qint64 seconds = date.secsTo(now);
    const bool future = seconds < 0;
    // The sign is kept in `future`, so both directions share the thresholds below. Division
    // truncates: 119 seconds give "1 minute", and 45 days give "1 month" because a month counts as
    // 30 days.
    const qint64 span = future ? -seconds : seconds;
    QString amount;
    if (span < 5)
        return QStringLiteral("just now");
    if (span < 60)
        amount = unitCount(span, "second");
    else if (span < 3600)
        amount = unitCount(span / 60, "minute");
    else if (span < 86400)
        amount = unitCount(span / 3600, "hour");
    else if (span < 7 * 86400)
        amount = unitCount(span / 86400, "day");
    else if (span < 30 * 86400)
        amount = unitCount(span / (7 * 86400), "week");
    else if (span < 365 * 86400)
        amount = unitCount(span / (30 * 86400), "month");
    else
        amount = unitCount(span / (365 * 86400), "year");
    return future ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

QString DisplayFormat::relativeTime(const QDateTime &date)
{
    return relativeTime(date, QDateTime::currentDateTimeUtc());
}

QString DisplayFormat::mediumDate(const QDateTime &date)
{
    // Converted before the date is taken, since a late UTC evening can already be the next day
    // locally.
    return english().toString(date.toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
}

QString DisplayFormat::mediumDateTime(const QDateTime &date)
{
    const QDateTime local = date.toLocalTime();
    // " at " is joined outside the patterns, where its "a" would be read as a format code.
    return english().toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(" at ")
        + english().toString(local.time(), QStringLiteral("h:mm AP"));
}
