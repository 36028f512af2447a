#include "services/DNSHistoryService.h"

#include "models/HiddenCharacters.h"
#include "networking/ChangeOutcome.h"
#include "platform/Defaults.h"
#include "services/StatusBarService.h"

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

// ---- Unconfirmed changes ---------------------------------------------------------------------------------

namespace {

// A record body of the entry's type and name with the given values, as far as the entry captured them.
QJsonObject bodyWith(const DNSHistoryEntry &entry, const std::optional<QString> &content,
                     const std::optional<qint64> &ttl, const std::optional<bool> &proxied)
{
    QJsonObject body{{QStringLiteral("type"), entry.recordType}, {QStringLiteral("name"), entry.recordName}};
    if (content)
        body.insert(QStringLiteral("content"), *content);
    if (ttl)
        body.insert(QStringLiteral("ttl"), *ttl);
    if (proxied)
        body.insert(QStringLiteral("proxied"), *proxied);
    return body;
}

// The record as it was before an edit.
QJsonObject beforeBody(const DNSHistoryEntry &entry)
{
    return bodyWith(entry, entry.oldValue, entry.oldTTL, entry.oldProxied);
}

} // namespace

QJsonObject DNSHistoryService::sentBody(const DNSHistoryEntry &entry)
{
    return entry.sent ? *entry.sent : bodyWith(entry, entry.newValue, entry.newTTL, entry.newProxied);
}

namespace {

QString pastTense(DNSHistoryAction action)
{
    switch (action) {
    case DNSHistoryAction::added: return QStringLiteral("added");
    case DNSHistoryAction::edited: return QStringLiteral("edited");
    case DNSHistoryAction::deleted: return QStringLiteral("deleted");
    }
    return {};
}

QString whatChanged(const DNSHistoryEntry &entry)
{
    return QStringLiteral("%1 (%2)").arg(shownName(entry.recordName), entry.recordType);
}

} // namespace

DNSHistoryService::Judgement DNSHistoryService::judge(const DNSHistoryEntry &entry, const QList<DNSRecord> &records,
                                                      bool oldEnough)
{
    const Verdict notMadeYet = oldEnough ? Verdict::notMade : Verdict::unsettled;
    const auto byId = [&]() -> const DNSRecord * {
        if (!entry.recordId)
            return nullptr;
        for (const DNSRecord &record : records)
            if (record.id == *entry.recordId)
                return &record;
        return nullptr;
    };
    switch (entry.action) {
    case DNSHistoryAction::added: {
        const QJsonObject sent = sentBody(entry);
        const DNSRecord *found = nullptr;
        for (const DNSRecord &record : records) {
            if (!ChangeReadBack::holdsEverySent(record, sent, entry.zoneName))
                continue;
            if (found)
                return {}; // two candidates: neither is known to be the one sent
            found = &record;
        }
        if (found)
            return {Verdict::made, *found};
        return {notMadeYet, std::nullopt};
    }
    case DNSHistoryAction::edited: {
        const DNSRecord *record = byId();
        if (!record)
            return {}; // gone since: the listing cannot tell what the edit did
        if (ChangeReadBack::holdsEverySent(*record, sentBody(entry), entry.zoneName))
            return {Verdict::made, *record};
        if (ChangeReadBack::holdsEverySent(*record, beforeBody(entry), entry.zoneName))
            return {notMadeYet, std::nullopt};
        return {}; // changed otherwise since
    }
    case DNSHistoryAction::deleted:
        if (!entry.recordId)
            return {};
        if (byId())
            return {notMadeYet, std::nullopt};
        return {Verdict::made, std::nullopt};
    }
    return {};
}

QList<DNSHistoryEntry> DNSHistoryService::unconfirmedEntries(const QString &zoneId) const
{
    QList<DNSHistoryEntry> result;
    for (const DNSHistoryEntry &e : m_entries)
        if (e.unconfirmed && e.zoneId == zoneId)
            result.append(e);
    return result;
}

QString DNSHistoryService::confirmedText(const DNSHistoryEntry &entry)
{
    return QStringLiteral("Confirmed: %1 was %2 in %3.")
        .arg(whatChanged(entry), pastTense(entry.action), shownName(entry.zoneName));
}

QString DNSHistoryService::notMadeText(const DNSHistoryEntry &entry)
{
    return QStringLiteral("Not made: %1 was not %2 in %3; History no longer lists it.")
        .arg(whatChanged(entry), pastTense(entry.action), shownName(entry.zoneName));
}

QStringList DNSHistoryService::settle(const QString &zoneId, const QList<DNSRecord> &records, const QDateTime &now)
{
    QStringList said;
    if (std::none_of(m_entries.cbegin(), m_entries.cend(),
                     [&](const DNSHistoryEntry &e) { return e.unconfirmed && e.zoneId == zoneId; }))
        return said;
    bool anyMade = false;
    bool changed = false;
    encodeAll();
    for (qsizetype i = 0; i < m_entries.size();) {
        DNSHistoryEntry &entry = m_entries[i];
        if (!entry.unconfirmed || entry.zoneId != zoneId) {
            ++i;
            continue;
        }
        const bool oldEnough = entry.date.secsTo(now) >= notMadeAfterSeconds;
        const Judgement judgement = judge(entry, records, oldEnough);
        if (judgement.verdict == Verdict::unsettled) {
            ++i;
            continue;
        }
        changed = true;
        if (judgement.verdict == Verdict::notMade) {
            said << notMadeText(entry);
            m_entries.removeAt(i);
            m_encoded.removeAt(i);
            continue;
        }
        entry.unconfirmed = false;
        entry.sent.reset();
        if (entry.action == DNSHistoryAction::added && judgement.record) {
            // As the server stores it, with the id a rollback needs.
            entry.recordType = judgement.record->type;
            entry.recordName = judgement.record->name;
            entry.recordId = judgement.record->id;
            entry.newValue = judgement.record->content;
            entry.newTTL = judgement.record->ttl;
            entry.newProxied = judgement.record->proxied;
            entry.priority = judgement.record->priorityOrFromData();
            entry.ownTexts();
        }
        said << confirmedText(entry);
        anyMade = true;
        m_encoded[i] = encode(entry);
        ++i;
    }
    if (!changed)
        return said;
    save();
    emit entriesChanged();
    StatusBarService::shared().show(said.join(QLatin1Char('\n')), anyMade ? StatusBarType::success : StatusBarType::info);
    return said;
}

bool DNSHistoryService::recordsAddition(const QString &zoneId, const QString &recordId) const
{
    for (const DNSHistoryEntry &e : m_entries)
        if (!e.unconfirmed && e.zoneId == zoneId && e.action == DNSHistoryAction::added && e.recordId == recordId
            && !isReversed(e.id))
            return true;
    return false;
}
