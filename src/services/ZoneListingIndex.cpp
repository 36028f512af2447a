/*
 * Builds hash tables over its own copy of a listing, so that a record is found by id, or by type
 * and stored name, without walking the list. The constructor fills the id table and the name table
 * of its own zone in one pass. A look-up under another zone name walks the listing once more and
 * keeps that table too.
 */
#include "services/ZoneListingIndex.h"

#include "models/DNSRecordMatch.h"

#include <atomic>

namespace {

std::atomic<qint64> walked{0};

// Upper-casing the type puts "cname" and "CNAME" under one key. Filling and look-up both have to
// build their keys here, or they would not meet.
QString key(const QString &type, const QString &storedName)
{
    return type.toUpper() + QLatin1Char(' ') + storedName;
}

} // namespace

ZoneListingIndex::ZoneListingIndex(QList<DNSRecord> records, const QString &zoneName) : m_records(std::move(records))
{
    m_byId.reserve(m_records.size());
    ByName &names = m_byTypeAndName[DNSRecordMatch::storedHost(zoneName)];
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        const DNSRecord &record = m_records[i];
        if (!m_byId.contains(record.id)) // the first of an id, as a walk finds it
            m_byId.insert(record.id, i);
        names[key(record.type, DNSRecordMatch::storedName(record.name, zoneName))].append(record);
    }
    walked += m_records.size();
}

// The pointer leads into m_records, which does not change after construction: it lasts as long as
// the index.
const DNSRecord *ZoneListingIndex::byId(const QString &id) const
{
    const auto it = m_byId.constFind(id);
    return it == m_byId.constEnd() ? nullptr : &m_records[*it];
}

ZoneListingIndex::ByName &ZoneListingIndex::byName(const QString &zoneName)
{
    const QString zone = DNSRecordMatch::storedHost(zoneName);
    auto it = m_byTypeAndName.find(zone);
    if (it != m_byTypeAndName.end())
        return *it;
    ByName &names = m_byTypeAndName[zone];
    for (const DNSRecord &record : std::as_const(m_records))
        names[key(record.type, DNSRecordMatch::storedName(record.name, zoneName))].append(record);
    walked += m_records.size();
    return names;
}

const QList<DNSRecord> &ZoneListingIndex::sameTypeAndName(const QJsonObject &sent, const QString &zoneName)
{
    const QString type = sent.value(QStringLiteral("type")).toString();
    const QString nameKey = QStringLiteral("name");
    if (type.isEmpty() || !sent.contains(nameKey))
        return m_records;
    const ByName &names = byName(zoneName);
    const auto it = names.constFind(key(type, DNSRecordMatch::storedName(sent.value(nameKey).toString(), zoneName)));
    // The result is a reference, so a miss needs a member to refer to.
    return it == names.constEnd() ? m_none : *it;
}

qint64 ZoneListingIndex::recordsWalkedForTesting()
{
    return walked.load();
}
