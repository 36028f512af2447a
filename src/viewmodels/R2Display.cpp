/*
 * Turns raw R2 API values into the texts the screens show, and proposes a file name for a
 * download. A missing value gets a fixed placeholder, and a time stamp that does not parse is
 * passed through as it came. The functions share no state; proposedFileName builds on
 * lastPathComponent.
 */
#include "viewmodels/R2Display.h"

#include "models/HiddenCharacters.h"
#include "viewmodels/DisplayFormat.h"

#include <QDateTime>
#include <QRegularExpression>

namespace R2Display {

QString sizeText(std::optional<qint64> size)
{
    return size ? DisplayFormat::byteCount(*size) : QStringLiteral("N/A");
}

QString dateText(const std::optional<QString> &lastModified)
{
    if (!lastModified)
        return QStringLiteral("N/A");
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})\.(\d+)(Z|[+-]\d{2}:\d{2})$)"));
    const auto match = pattern.match(*lastModified);
    if (!match.hasMatch())
        return *lastModified;
    // Qt reads milliseconds only: keep three digits of the fraction.
    const QString fraction = (match.captured(2) + QStringLiteral("000")).left(3);
    // The fraction has exactly three digits by now: seconds "05.1" are parsed as "05.100" and
    // "05.123456" as "05.123".
    const QDateTime parsed =
        QDateTime::fromString(match.captured(1) + QLatin1Char('.') + fraction + match.captured(3), Qt::ISODateWithMs);
    // The pattern checks digits, not ranges, so a month of 13 gets this far and fails here.
    if (!parsed.isValid())
        return *lastModified;
    return DisplayFormat::mediumDateTime(parsed);
}

QString locationLabel(const std::optional<QString> &location)
{
    return location ? location->toUpper() : QStringLiteral("AUTO");
}

QString lastPathComponent(const QString &key)
{
    QString trimmed = key;
    // A key made of slashes alone ends up empty, which proposedFileName turns into "download".
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

QString proposedFileName(const QString &key)
{
    QString name = shownName(lastPathComponent(key));
    // A name with leading dots would be saved hidden, where the user would not see it in the folder.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("download") : name;
}

} // namespace R2Display
