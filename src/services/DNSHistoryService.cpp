#include "services/DNSHistoryService.h"

#include "platform/Defaults.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <utility>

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
    m_encoded.clear();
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

bool DNSHistoryService::record(const DNSHistoryEntry &entry)
{
    encodeAll();
    m_entries.prepend(entry);
    m_entries.first().ownTexts();
    m_encoded.prepend(encode(entry));
    if (m_entries.size() > maxCount) {
        m_entries.resize(maxCount);
        m_encoded.resize(maxCount);
    }
    const bool saved = save();
    emit entriesChanged();
    return saved;
}

bool DNSHistoryService::clearHistory()
{
    m_entries.clear();
    m_encoded.clear();
    const bool saved = Defaults::shared().remove(key);
    emit entriesChanged();
    return saved;
}

bool DNSHistoryService::save()
{
    encodeAll();
    // The same bytes QJsonDocument writes for the whole array in compact form.
    qsizetype size = 2 + std::max<qsizetype>(0, m_encoded.size() - 1);
    for (const QByteArray &e : std::as_const(m_encoded))
        size += e.size();
    QByteArray out;
    out.reserve(size);
    out += '[';
    for (qsizetype i = 0; i < m_encoded.size(); ++i) {
        if (i)
            out += ',';
        out += m_encoded[i];
    }
    out += ']';
    if (m_unreadableValue.isEmpty())
        return Defaults::shared().setValue(key, out);
    // Keep what could not be read beside the list that replaces it, in the same write, so nothing is
    // lost without a trace.
    const QVariantMap values{{corruptKey, std::exchange(m_unreadableValue, {})}, {key, out}};
    return Defaults::shared().setValues(values);
}

QByteArray DNSHistoryService::encode(const DNSHistoryEntry &entry)
{
    return QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact);
}

void DNSHistoryService::encodeAll()
{
    if (m_encoded.size() == m_entries.size())
        return;
    m_encoded.clear();
    m_encoded.reserve(m_entries.size());
    for (const DNSHistoryEntry &e : std::as_const(m_entries))
        m_encoded.append(encode(e));
}
