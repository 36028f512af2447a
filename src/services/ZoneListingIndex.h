#pragma once

#include "models/DNSRecord.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

// A zone's listing indexed once for one judging of History's waiting entries: by id, and by type and name as the
// API stores them (DNSRecordMatch), in one pass, so judging many entries costs one pass over the listing plus a
// look-up each, not a pass each. Built and used on one thread (a pool thread for a long listing).
class ZoneListingIndex
{
public:
    ZoneListingIndex(QList<DNSRecord> records, const QString &zoneName);

    const DNSRecord *byId(const QString &id) const;
    // The records of the type and name `sent` names, in listing order; the whole listing when it names no type or
    // no name (DNSRecordMatch::sameTypeAndName takes a field not sent as any). Names are stored against
    // `zoneName`; another zone name than the index's costs a pass of its own.
    const QList<DNSRecord> &sameTypeAndName(const QJsonObject &sent, const QString &zoneName);

    // Tests: how many records every index has walked so far, in all.
    static qint64 recordsWalkedForTesting();

private:
    using ByName = QHash<QString, QList<DNSRecord>>;
    ByName &byName(const QString &zoneName);

    QList<DNSRecord> m_records;
    QHash<QString, qsizetype> m_byId;
    QHash<QString, ByName> m_byTypeAndName; // per zone name as stored
    const QList<DNSRecord> m_none;
};
