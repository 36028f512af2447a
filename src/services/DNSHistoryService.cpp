#include "services/DNSHistoryService.h"

#include "platform/Defaults.h"

#include <QJsonArray>
#include <QJsonDocument>

DNSHistoryService &DNSHistoryService::shared()
{
    static DNSHistoryService instance;
    return instance;
}

DNSHistoryService::DNSHistoryService()
{
    load();
}

void DNSHistoryService::reload()
{
    load();
    emit entriesChanged();
}

void DNSHistoryService::load()
{
    m_entries.clear();
    m_unreadableValue.clear();
    const QByteArray data = Defaults::shared().bytesValue(key);
    if (data.isEmpty())
        return;

    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isArray()) {
        m_unreadableValue = data;
        return;
    }
    // Entry by entry, so one unreadable entry does not cost the rest of the history.
    bool droppedAny = false;
    const QJsonArray array = doc.array();
    for (const QJsonValue &value : array) {
        if (!value.isObject()) {
            droppedAny = true;
            continue;
        }
        try {
            m_entries.append(DNSHistoryEntry::fromJson(value.toObject()));
        } catch (const DNSHistoryDecodingError &) {
            droppedAny = true;
        }
    }
    if (droppedAny)
        m_unreadableValue = data;
    if (m_entries.size() > maxCount)
        m_entries.resize(maxCount);
}

QList<DNSHistoryEntry> DNSHistoryService::entries(const QString &batchId) const
{
    QList<DNSHistoryEntry> result;
    for (const DNSHistoryEntry &e : m_entries)
        if (e.batchId && *e.batchId == batchId)
            result.append(e);
    return result;
}

std::optional<DNSHistoryEntry> DNSHistoryService::entry(const QUuid &id) const
{
    for (const DNSHistoryEntry &e : m_entries)
        if (e.id == id)
            return e;
    return std::nullopt;
}

bool DNSHistoryService::isReversed(const QUuid &id) const
{
    for (const DNSHistoryEntry &e : m_entries)
        if (e.reversesEntryId && *e.reversesEntryId == id)
            return true;
    return false;
}

void DNSHistoryService::record(const DNSHistoryEntry &entry)
{
    m_entries.prepend(entry);
    if (m_entries.size() > maxCount)
        m_entries.resize(maxCount);
    save();
    emit entriesChanged();
}

void DNSHistoryService::clearHistory()
{
    m_entries.clear();
    Defaults::shared().remove(key);
    emit entriesChanged();
}

void DNSHistoryService::save()
{
    // Keep what could not be read before it is replaced, so nothing is lost without a trace.
    if (!m_unreadableValue.isEmpty()) {
        Defaults::shared().setValue(corruptKey, m_unreadableValue);
        m_unreadableValue.clear();
    }
    QJsonArray array;
    for (const DNSHistoryEntry &e : m_entries)
        array.append(e.toJson());
    Defaults::shared().setValue(key, QJsonDocument(array).toJson(QJsonDocument::Compact));
}
