#pragma once

#include <QDateTime>
#include <QString>

// Small English formatters for figures and dates shown on screens, so that the wording is ours
// and fixed rather than whatever the desktop locale makes of it.
class DisplayFormat
{
public:
    // Binary units (1 KB = 1,024 bytes), only KB, MB and GB: "Zero KB", "1 KB", "1.5 MB", "2.25 GB".
    // KB are whole (a few bytes still read "1 KB"), MB take one decimal, GB two.
    static QString byteCount(qint64 bytes);

    // "just now", "5 seconds ago", "1 minute ago", "3 hours ago", "2 days ago", "in 5 minutes",
    // up to weeks, months and years, measured from `now`.
    static QString relativeTime(const QDateTime &date, const QDateTime &now);
    static QString relativeTime(const QDateTime &date);

    // Medium date in local time: "Dec 12, 2026".
    static QString mediumDate(const QDateTime &date);
    // Medium date and short time in local time: "Dec 12, 2026 at 7:09 PM".
    static QString mediumDateTime(const QDateTime &date);

    // A whole number with thousands separators: "12,345".
    static QString groupedInteger(qint64 value);

    // A saved file's path as a toast names it: in the user's home folder from "~" ("~/Downloads/a.csv").
    static QString filePath(const QString &path);

    // A count with its noun in the singular or the plural: "1 zone", "0 zones", "12 zones".
    static QString count(qint64 value, const QString &one, const QString &many);
    // The noun alone, for a text whose count stands elsewhere ("Read 0 of 1 zone").
    static QString noun(qint64 value, const QString &one, const QString &many) { return value == 1 ? one : many; }
};
