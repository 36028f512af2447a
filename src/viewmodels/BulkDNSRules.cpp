/*
 * Turns what is typed into the bulk DNS forms into comparable names and JSON records, and turns
 * run and import results into the texts shown afterwards. Names pass through dot stripping,
 * lower-casing and "@" replacement, in an order that differs between creating and searching. The
 * record builders fill their own keys first and then share one helper for the rest. The summaries
 * take plain wording when only successes and failures were counted, and otherwise add a clause per
 * outcome. Import results become lines first, and the toast picks its failures from those lines.
 */
#include "viewmodels/BulkDNSRules.h"

#include "models/HiddenCharacters.h"

#include <QRegularExpression>

#include "viewmodels/DNSRecordRules.h"

namespace {

QString stripOuterDots(QString text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == QLatin1Char('.'))
        ++start;
    while (end > start && text.at(end - 1) == QLatin1Char('.'))
        --end;
    return text.mid(start, end - start);
}

QString replaceApexLabels(const QString &text, const QString &zoneName)
{
    if (!text.contains(QLatin1Char('@')))
        return text;
    QStringList labels = text.split(QLatin1Char('.'));
    for (QString &label : labels) {
        if (label == QLatin1String("@"))
            label = zoneName;
    }
    return labels.join(QLatin1Char('.'));
}

// Expects the caller to have inserted type and content already, since the last step reads the
// finished record.
void insertCommonKeys(QJsonObject &data, const BulkDNSRules::FormValues &values)
{
    data.insert(QStringLiteral("ttl"), BulkDNSRules::ttlValue(values.ttl));
    if (DNSRecordRules::isPriorityType(values.type)) {
        // A priority that is not an integer is left out instead of being sent as 0.
        if (const auto priority = DNSRecordRules::parseStrictInteger(values.priority))
            data.insert(QStringLiteral("priority"), *priority);
    }
    if (!values.comment.isEmpty())
        data.insert(QStringLiteral("comment"), values.comment);
    // Has to come last: for SRV and CAA it replaces the content with "data" and drops priority and
    // proxied, which must not be inserted again afterwards.
    DNSRecordRules::putDataOfContent(data, values.priority);
}

} // namespace

QString BulkDNSRules::substituteApexInName(const QString &name, const QString &zoneName)
{
    return replaceApexLabels(name, zoneName);
}

QString BulkDNSRules::substituteApexInContent(const QString &content, const QString &zoneName)
{
    return content == QLatin1String("@") ? zoneName : content;
}

QString BulkDNSRules::normalizedName(const QString &name)
{
    return stripOuterDots(name.toLower());
}

// The "." in front of the zone matters: "notexample.com" is not below "example.com", so it becomes
// "notexample.com.example.com". The name must arrive normalised; the zone is normalised here.
QString BulkDNSRules::qualifiedName(const QString &normalized, const QString &zoneName)
{
    const QString zone = normalizedName(zoneName);
    if (normalized.isEmpty() || zone.isEmpty() || normalized == zone || normalized.endsWith(QLatin1Char('.') + zone))
        return normalized;
    return normalized + QLatin1Char('.') + zone;
}

QString BulkDNSRules::createTarget(const QString &typedName, const QString &zoneName)
{
    return qualifiedName(normalizedName(substituteApexInName(typedName, zoneName)), zoneName);
}

// Unlike `createTarget`, the result is not qualified: "www" stays "www", so it can match as the
// leading labels of a full name.
QString BulkDNSRules::searchTarget(const QString &typedName, const QString &zoneName)
{
    return replaceApexLabels(normalizedName(typedName), zoneName);
}

bool BulkDNSRules::matchesSearch(const QString &recordName, const QString &target)
{
    if (target.isEmpty())
        return false;
    const QString name = recordName.toLower();
    return name == target || name.startsWith(target + QLatin1Char('.'));
}

bool BulkDNSRules::isClashType(const QString &type)
{
    return type == QLatin1String("A") || type == QLatin1String("AAAA") || type == QLatin1String("CNAME");
}

// "300" gives 300, while "0", "-5" and "abc" all give 1, so a bad entry never stops the record
// from being built.
qint64 BulkDNSRules::ttlValue(const QString &text)
{
    const auto value = DNSRecordRules::parseStrictInteger(text);
    return value && *value >= 1 ? *value : 1;
}

QJsonObject BulkDNSRules::createRecordData(const FormValues &values)
{
    QJsonObject data;
    data.insert(QStringLiteral("name"), values.name);
    data.insert(QStringLiteral("type"), values.type);
    data.insert(QStringLiteral("content"), values.content);
    data.insert(QStringLiteral("proxied"), values.proxied);
    insertCommonKeys(data, values);
    return data;
}

QJsonObject BulkDNSRules::updateRecordData(const FormValues &values)
{
    QJsonObject data;
    data.insert(QStringLiteral("type"), values.type);
    data.insert(QStringLiteral("content"), values.content);
    data.insert(QStringLiteral("proxied"), values.proxied);
    // An empty name leaves the key out altogether, where `createRecordData` would send an empty
    // string.
    if (!values.name.isEmpty())
        data.insert(QStringLiteral("name"), values.name);
    insertCommonKeys(data, values);
    return data;
}

QString BulkDNSRules::plural(qint64 count)
{
    return count == 1 ? QString() : QStringLiteral("s");
}

QString BulkDNSRules::createSummary(int s, int e)
{
    if (e == 0)
        return QStringLiteral("Successfully created DNS records in %1 zone%2").arg(s).arg(plural(s));
    return QStringLiteral("Created in %1 zone%2, failed in %3 zone%4").arg(s).arg(plural(s)).arg(e).arg(plural(e));
}

// The zone count appears only when there were updates and no errors: 3, 0 and 2 give "Successfully
// updated 3 DNS records in 2 zones". With neither updates nor errors the text says nothing
// matched, so it is not mistaken for a failure.
QString BulkDNSRules::updateSummary(int s, int e, int z)
{
    if (e == 0 && s >= 1)
        return QStringLiteral("Successfully updated %1 DNS record%2 in %3 zone%4").arg(s).arg(plural(s)).arg(z).arg(plural(z));
    if (e >= 1 && s >= 1)
        return QStringLiteral("Updated %1 record%2, failed to update %3 record%4").arg(s).arg(plural(s)).arg(e).arg(plural(e));
    if (e == 0)
        return QStringLiteral("No DNS records were updated. No matching records found.");
    return QStringLiteral("No DNS records were updated. %1 error%2 occurred.").arg(e).arg(plural(e));
}

QString BulkDNSRules::deleteSummary(int s, int e, int z)
{
    if (e == 0 && s >= 1)
        return QStringLiteral("Successfully deleted %1 DNS record%2 from %3 zone%4").arg(s).arg(plural(s)).arg(z).arg(plural(z));
    if (e >= 1 && s >= 1)
        return QStringLiteral("Deleted %1 record%2, failed to delete %3 record%4").arg(s).arg(plural(s)).arg(e).arg(plural(e));
    if (e == 0)
        return QStringLiteral("No DNS records were deleted. No matching records found.");
    return QStringLiteral("No DNS records were deleted. %1 error%2 occurred.").arg(e).arg(plural(e));
}

namespace {

// The count both chooses the wording and fills its "%1". Callers pass the same text twice where
// singular and plural do not differ.
QString counted(int count, const char *one, const char *many)
{
    return QString::fromLatin1(count == 1 ? one : many).arg(count);
}

} // namespace

// The "made" clause leads even at 0, so the others always have something to follow: 0 made and 2
// unknown give "Created in 0 zones, may or may not have been made in 2 zones".
QString BulkDNSRules::createSummary(const RunCounts &c)
{
    if (c.plain())
        return createSummary(c.made, c.failed);
    QStringList parts{counted(c.made, "Created in %1 zone", "Created in %1 zones")};
    if (c.already)
        parts << counted(c.already, "already held in %1 zone", "already held in %1 zones");
    if (c.notMade)
        parts << counted(c.notMade, "not made in %1 zone", "not made in %1 zones");
    if (c.unknown)
        parts << counted(c.unknown, "may or may not have been made in %1 zone", "may or may not have been made in %1 zones");
    if (c.failed)
        parts << counted(c.failed, "failed in %1 zone", "failed in %1 zones");
    return parts.join(QStringLiteral(", "));
}

QString BulkDNSRules::updateSummary(const RunCounts &c, int zoneCount)
{
    if (c.plain())
        return updateSummary(c.made, c.failed, zoneCount);
    QStringList parts{counted(c.made, "Updated %1 record", "Updated %1 records")};
    if (c.already)
        parts << counted(c.already, "%1 already held the new values", "%1 already held the new values");
    if (c.notMade)
        parts << counted(c.notMade, "%1 not updated", "%1 not updated");
    if (c.unknown)
        parts << counted(c.unknown, "%1 may or may not have been updated", "%1 may or may not have been updated");
    if (c.failed)
        parts << counted(c.failed, "failed to update %1 record", "failed to update %1 records");
    return parts.join(QStringLiteral(", "));
}

// `zoneCount` reaches the text only through the plain wording; the clauses count records alone.
QString BulkDNSRules::deleteSummary(const RunCounts &c, int zoneCount)
{
    if (c.plain())
        return deleteSummary(c.made, c.failed, zoneCount);
    QStringList parts{counted(c.made, "Deleted %1 record", "Deleted %1 records")};
    if (c.notMade)
        parts << counted(c.notMade, "%1 not deleted", "%1 not deleted");
    if (c.unknown)
        parts << counted(c.unknown, "%1 may or may not have been deleted", "%1 may or may not have been deleted");
    if (c.failed)
        parts << counted(c.failed, "failed to delete %1 record", "failed to delete %1 records");
    return parts.join(QStringLiteral(", "));
}

QString BulkDNSRules::detailedToast(const QString &summary, const QStringList &errorLines)
{
    return summary + QStringLiteral("\n\n") + errorLines.join(QLatin1Char('\n'));
}

// Zones that failed are added in as well, so records that arrived before a zone's failure still
// count.
qint64 BulkDNSRules::importedRecordCount(const ImportResult &result)
{
    qint64 total = 0;
    for (const ZoneImportResult &zone : result.results)
        total += zone.importedRecords;
    return total;
}

qint64 BulkDNSRules::failedRecordCount(const ImportResult &result)
{
    qint64 total = 0;
    for (const ZoneImportResult &zone : result.results)
        total += zone.failedRecords;
    return total;
}

qint64 BulkDNSRules::unknownRecordCount(const ImportResult &result)
{
    qint64 total = 0;
    for (const ZoneImportResult &zone : result.results)
        total += zone.unknownRecords;
    return total;
}

qint64 BulkDNSRules::untriedRecordCount(const ImportResult &result)
{
    qint64 total = 0;
    for (const ZoneImportResult &zone : result.results)
        total += zone.untriedRecords;
    return total;
}

// The imported count is stated even at 0, which keeps the text from being empty or starting with a
// comma.
QString BulkDNSRules::importRecordsText(qint64 imported, qint64 failed, qint64 unknown, qint64 untried)
{
    QString text = QStringLiteral("%1 imported").arg(imported);
    if (unknown > 0)
        text += QStringLiteral(", %1 may or may not have been made").arg(unknown);
    if (failed > 0)
        text += QStringLiteral(", %1 failed").arg(failed);
    if (untried > 0)
        text += QStringLiteral(", %1 not sent").arg(untried);
    return text;
}

// A zone can give both kinds of line: a successful one with 3 records and the errors "a", a blank
// line and "b" gives "3 records imported" and two failed lines.
QList<BulkDNSRules::ImportLine> BulkDNSRules::importLines(const ImportResult &result)
{
    QList<ImportLine> lines;
    for (const ZoneImportResult &zone : result.results) {
        if (zone.success)
            lines.append({zone.zoneName,
                          QStringLiteral("%1 record%2 imported").arg(zone.importedRecords).arg(plural(zone.importedRecords)),
                          false});
        QStringList errors;
        if (zone.errors)
            for (const QString &line : zone.errors->split(QLatin1Char('\n')))
                if (!line.trimmed().isEmpty())
                    errors << line;
        // Keeps a failed zone without an error text from vanishing from the list.
        if (errors.isEmpty() && !zone.success)
            errors << QStringLiteral("Failed to import");
        for (const QString &error : std::as_const(errors))
            lines.append({zone.zoneName, error, true});
    }
    return lines;
}

// Has three outcomes: no zone failed or is in doubt, nothing was made at all, or a mixture. Only
// the first can be reported as a success.
BulkDNSRules::ImportToast BulkDNSRules::importToast(const ImportResult &result)
{
    const int successful = result.successfulZones();
    const int failed = result.failedZones();
    const qint64 imported = importedRecordCount(result);
    QStringList failures;
    for (const ImportLine &line : importLines(result))
        if (line.failed)
            failures << shownName(line.zoneName) + QStringLiteral(": ") + line.detail;
    // Carries its own blank line and is empty without failures, so it can be appended as it is.
    const QString listed = failures.isEmpty() ? QString() : QStringLiteral("\n\n") + failures.join(QLatin1Char('\n'));
    // Every zone may be fine while records in them are not: 3 imported and 1 failed in one zone
    // give "Imported 1 zone with 3 DNS records, 1 DNS record failed", flagged as an error.
    if (failed == 0 && result.unknownZones() == 0) {
        const QString text = QStringLiteral("Imported %1 zone%2 with %3 DNS record%4").arg(successful).arg(plural(successful)).arg(imported).arg(plural(imported));
        const qint64 failedRecords = failedRecordCount(result);
        const qint64 unknownRecords = unknownRecordCount(result);
        // A record that did not arrive, or may not have, is something the user must see, not a success.
        QString more;
        if (unknownRecords > 0)
            more += QStringLiteral(", %1 DNS record%2 may or may not have been made").arg(unknownRecords).arg(plural(unknownRecords));
        if (failedRecords > 0)
            more += QStringLiteral(", %1 DNS record%2 failed").arg(failedRecords).arg(plural(failedRecords));
        if (const qint64 untried = untriedRecordCount(result); untried > 0)
            more += QStringLiteral(", %1 DNS record%2 not sent").arg(untried).arg(plural(untried));
        if (more.isEmpty())
            return {text, false};
        return {text + more + listed, true};
    }
    const int unknown = result.unknownZones();
    // Failed only when nothing may have been made.
    if (successful < 1 && unknown == 0)
        return {QStringLiteral("Import failed") + listed, true};
    // At least one clause is added, because the case with no failed and no unknown zones has
    // returned above. One success, one unknown and one failure give "Imported 1/3 zones. 1 may or
    // may not have been made, 1 failed".
    QStringList counts;
    if (unknown > 0)
        counts << QStringLiteral("%1 may or may not have been made").arg(unknown);
    if (failed > 0)
        counts << QStringLiteral("%1 failed").arg(failed);
    return {QStringLiteral("Imported %1/%2 zones. %3").arg(successful).arg(result.results.size()).arg(counts.join(QStringLiteral(", ")))
                + listed,
            true};
}

QString BulkDNSRules::suggestedExportFileName(const QDate &date, const QLocale &locale)
{
    // The locale's numeric date with a four-digit year; ISO order when its short form is not numeric.
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // Takes a whole run of "y" as one match, so "yy" and "yyyy" both end up as "yyyy".
    static const QRegularExpression years(QStringLiteral("y+"));
    // "MMM" and "ddd" also catch their four-letter forms; they print month and weekday names.
    bool numeric = !format.contains(QStringLiteral("MMM")) && !format.contains(QStringLiteral("ddd"));
    // Letters other than d, M and y mean literal words or other fields in the pattern, so it
    // counts as not numeric.
    for (QChar c : std::as_const(format))
        if (c.isLetter() && c != QLatin1Char('d') && c != QLatin1Char('M') && c != QLatin1Char('y'))
            numeric = false;
    if (!numeric || !format.contains(QLatin1Char('y')))
        format = QStringLiteral("yyyy-MM-dd");
    else
        format.replace(years, QStringLiteral("yyyy"));
    QString datePart = locale.toString(date, format);
    // A "/" would act as a path separator in a file name. With the pattern "M/d/yy", 5 January
    // 2026 goes through "M/d/yyyy" and "1/5/2026" to "1-5-2026"; other separators, such as ".",
    // stay.
    datePart.replace(QLatin1Char('/'), QLatin1Char('-'));
    return QStringLiteral("cloudflare-zones-export-%1.json").arg(datePart);
}
