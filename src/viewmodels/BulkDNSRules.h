#pragma once

#include "models/ImportResult.h"

#include <QDate>
#include <QJsonObject>
#include <QLocale>
#include <QString>
#include <QStringList>

// The rules the bulk DNS sheets and their engines share: where "@" stands for the zone, how names are
// compared, the record dictionaries the sheets send and the summary texts. Pure functions, no state.
class BulkDNSRules
{
public:
    BulkDNSRules() = delete;

    // "@" as a whole label of a name ("@", "www.@") becomes the zone name; an "@" inside a label
    // (a mailbox, "a@b") stays as it is.
    static QString substituteApexInName(const QString &name, const QString &zoneName);
    // Content is replaced only when it is "@" as a whole (a CNAME, MX or NS target); TXT, DMARC and CAA
    // texts with a mailbox in them are left alone.
    static QString substituteApexInContent(const QString &content, const QString &zoneName);

    // Lower-cased, every "." at the start and the end removed; spaces stay.
    static QString normalizedName(const QString &name);
    // A normalised name that is neither the zone nor below it gets ".<zone>", as the API does with a
    // relative name. An empty name stays empty.
    static QString qualifiedName(const QString &normalized, const QString &zoneName);
    // The create/update match target: "@" substituted, normalised, then qualified.
    static QString createTarget(const QString &typedName, const QString &zoneName);

    // Search (update) and pattern (delete) target: normalised, then "@" labels replaced by the zone name.
    static QString searchTarget(const QString &typedName, const QString &zoneName);
    // A listed name matches when, lower-cased, it equals the target or begins with the target and ".".
    // An empty target matches nothing.
    static bool matchesSearch(const QString &recordName, const QString &target);

    // The types a create may not place beside one another on one name.
    static bool isClashType(const QString &type);

    // The typed TTL as sent: its strict integer, or 1 when empty, not an integer or below 1.
    static qint64 ttlValue(const QString &text);

    struct FormValues
    {
        QString name;
        QString type;
        QString content;
        QString ttl;
        bool proxied = false;
        QString priority;
        QString comment;
    };
    // "Add Bulk DNS": name, type, content, proxied (every type), ttl; priority only for MX/SRV with an
    // integer text; comment when not empty. Texts untrimmed. SRV and CAA go as "data" read from the
    // content, without priority or proxied (DNSRecordRules::putDataOfContent).
    static QJsonObject createRecordData(const FormValues &values);
    // "Update Bulk DNS": as above, with "name" only when it is not empty.
    static QJsonObject updateRecordData(const FormValues &values);

    // "s" unless count is exactly 1.
    static QString plural(qint64 count);
    static QString createSummary(int successCount, int errorCount);
    static bool createSucceeded(int errorCount) { return errorCount == 0; }
    static QString updateSummary(int successCount, int errorCount, int zoneCount);
    static QString deleteSummary(int successCount, int errorCount, int zoneCount);
    // Whether the update/delete summary goes to successMessage.
    static bool changeSucceeded(int successCount, int errorCount) { return errorCount == 0 && successCount >= 1; }

    // What a run did, counted apart: changes made, records that already held what the run would set
    // (nothing sent), changes the server shows were not made, changes that may or may not have been made,
    // and other failures.
    struct RunCounts
    {
        int made = 0;
        int already = 0;
        int notMade = 0;
        int unknown = 0;
        int failed = 0;

        bool plain() const { return already == 0 && notMade == 0 && unknown == 0; }
        bool allDone() const { return notMade == 0 && unknown == 0 && failed == 0; }
    };
    // The summaries above when only made and failed are counted; otherwise each count that is not 0 in
    // its own clause ("Created in 1 zone, already held in 1 zone, may or may not have been made in 1 zone").
    static QString createSummary(const RunCounts &counts);
    static QString updateSummary(const RunCounts &counts, int zoneCount);
    static QString deleteSummary(const RunCounts &counts, int zoneCount);
    static bool createSucceeded(const RunCounts &counts) { return counts.allDone(); }
    static bool changeSucceeded(const RunCounts &counts) { return counts.allDone() && counts.made + counts.already >= 1; }

    // The summary, a blank line and every error line.
    static QString detailedToast(const QString &summary, const QStringList &errorLines);

    // One outcome of an import: the zone (as in the file) and what became of it, a line of its errors
    // apart. Every zone has at least one: its count of records imported, or why it failed.
    struct ImportLine
    {
        QString zoneName;
        QString detail;
        bool failed = false;
    };
    static QList<ImportLine> importLines(const ImportResult &result);

    // The toast after an import: the text and whether it reports a failure. A failure's summary is followed
    // by a blank line and one "<zone>: <error>" a line for every error (what a list of failures shows).
    struct ImportToast
    {
        QString text;
        bool isError = false;
    };
    static ImportToast importToast(const ImportResult &result);
    static qint64 importedRecordCount(const ImportResult &result);
    static qint64 failedRecordCount(const ImportResult &result);
    // Records sent that may or may not have been made, counted apart from those that failed.
    static qint64 unknownRecordCount(const ImportResult &result);
    // Records never sent (their zone not made, unread or refused), counted apart from those that failed.
    static qint64 untriedRecordCount(const ImportResult &result);
    // "3 imported", "1 imported, 1 may or may not have been made, 1 failed, 2 not sent".
    static QString importRecordsText(qint64 imported, qint64 failed, qint64 unknown, qint64 untried = 0);

    // "cloudflare-zones-export-<date>.json": the locale's numeric date with a four-digit year ("1-5-2026"),
    // ISO order ("2026-01-05") when the locale has no numeric short form; "/" as "-".
    static QString suggestedExportFileName(const QDate &date, const QLocale &locale = QLocale());
};
