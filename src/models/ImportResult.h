#pragma once

#include <QList>
#include <QString>

#include <optional>

// What happened to one zone of an import.
struct ZoneImportResult
{
    QString zoneName;
    std::optional<QString> zoneId; // absent when the zone could not be created
    bool success = false;          // the zone was created, even if some of its records failed
    bool zoneUnknown = false;      // its creation was sent and may or may not have been made (records not sent)
    qint64 importedRecords = 0;
    qint64 failedRecords = 0;
    qint64 unknownRecords = 0; // sent, and may or may not have been made
    qint64 untriedRecords = 0; // never sent: their zone was not made, could not be read, or was refused
    std::optional<QString> errors; // error lines joined with "\n"; absent when there were none

    bool operator==(const ZoneImportResult &) const = default;
};

// One result per zone of the input, in input order.
struct ImportResult
{
    QList<ZoneImportResult> results;

    int successfulZones() const;
    // Zones whose creation may or may not have been made: neither successful nor failed.
    int unknownZones() const;
    int failedZones() const;
    bool operator==(const ImportResult &) const = default;
};
