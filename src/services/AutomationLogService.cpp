/*
 * Holds the run log in memory and rewrites the whole file after each addLog() or clearLogs().
 * load() fills the entries, keepBounded() limits their texts, and save() joins the entries'
 * encoded texts into one JSON array. Those texts are reused only while m_encoded is as long as
 * m_logs, so code that changes the entries must update both lists or clear m_encoded.
 */
#include "services/AutomationLogService.h"

#include "models/BoundedText.h"

#include "platform/LocalFiles.h"
#include "services/AutomationStore.h"

#include <QJsonDocument>

AutomationLogService &AutomationLogService::shared()
{
    // Reads the file on the first call; the object has no parent and is not deleted here.
    static AutomationLogService *instance = new AutomationLogService(LocalFiles::appDataDir() + "/" + logsFileName);
    return *instance;
}

AutomationLogService::AutomationLogService(QString filePath, QObject *parent)
    : QObject(parent), m_filePath(std::move(filePath))
{
    load();
}

void AutomationLogService::keepBounded(AutomationLog &log)
{
    using BoundedText::cut;
    // An absent text stays absent and does not become an empty one.
    const auto bound = [](std::optional<QString> &text, qsizetype most) {
        if (text)
            *text = cut(*text, most);
    };
    log.zoneId = cut(log.zoneId, idChars);
    log.zoneName = cut(log.zoneName, nameChars);
    log.recordName = cut(log.recordName, BoundedText::fieldChars);
    log.newIP = cut(log.newIP, BoundedText::fieldChars);
    bound(log.oldIP, BoundedText::fieldChars);
    bound(log.errorMessage, BoundedText::errorChars);
    bound(log.triggerSource, BoundedText::fieldChars);
    bound(log.ruleName, BoundedText::fieldChars);
    if (!log.actionResults)
        return;
    for (AutomationActionResult &result : *log.actionResults) {
        bound(result.zoneId, idChars);
        bound(result.zoneName, nameChars);
        result.detail = cut(result.detail, BoundedText::fieldChars);
        bound(result.errorMessage, BoundedText::errorChars);
    }
}

void AutomationLogService::load()
{
    auto read = AutomationStore::readList<AutomationLog>(m_filePath);
    m_logs = std::move(read.items);
    // An earlier version kept a server's text whole: shown and written again cut.
    for (AutomationLog &log : m_logs)
        keepBounded(log);
    // The entries may just have been cut, so their texts are made anew at the next save.
    m_encoded.clear();
    m_fileUnreadable = read.unreadable;
}

QByteArray AutomationLogService::encodeEntry(const AutomationLog &log)
{
    // The object as it stands one level deep in the array: every line indented by four more blanks.
    const QByteArray object = QJsonDocument(log.toJson()).toJson(QJsonDocument::Indented);
    QByteArray out;
    out.reserve(object.size() + object.count('\n') * 4);
    qsizetype start = 0;
    while (start < object.size()) {
        qsizetype end = object.indexOf('\n', start);
        if (end < 0)
            end = object.size();
        // Each line adds at least its four blanks, so only the first finds the result empty. The
        // final line break of the JSON text is dropped, which lets encodeFile() put a comma there.
        if (!out.isEmpty())
            out += '\n';
        out += "    ";
        out += QByteArrayView(object).sliced(start, end - start);
        start = end + 1;
    }
    return out;
}

QByteArray AutomationLogService::encodeFile(const QList<QByteArray> &encodedEntries)
{
    // The general path would leave a blank line between the brackets.
    if (encodedEntries.isEmpty())
        return QByteArrayLiteral("[\n]\n");
    // An upper bound: one entry of 10 bytes reserves 16 and writes 15.
    qsizetype size = 4;
    for (const QByteArray &entry : encodedEntries)
        size += entry.size() + 2;
    QByteArray out;
    out.reserve(size);
    out += "[\n";
    for (qsizetype i = 0; i < encodedEntries.size(); ++i) {
        if (i)
            out += ",\n";
        out += encodedEntries[i];
    }
    out += "\n]\n";
    return out;
}

bool AutomationLogService::save()
{
    // Must come before the write, which would replace the unreadable file. Clearing the flag keeps
    // later saves from moving the new file aside.
    if (m_fileUnreadable) {
        AutomationStore::moveAside(m_filePath);
        m_fileUnreadable = false;
    }
    if (m_encoded.size() != m_logs.size()) {
        m_encoded.clear();
        m_encoded.reserve(m_logs.size());
        for (const AutomationLog &log : std::as_const(m_logs))
            m_encoded.append(encodeEntry(log));
    }
    QString failure;
    if (AutomationStore::writeBytes(m_filePath, encodeFile(m_encoded), &failure))
        return true;
    emit saveFailed(QStringLiteral("Failed to save the automation run log. ") + failure);
    return false;
}

bool AutomationLogService::addLog(const AutomationLog &log)
{
    // Encoded once here; the earlier entries keep their text (all of them are encoded at the first save).
    const bool cached = m_encoded.size() == m_logs.size();
    // The comparison above has to precede this append, which makes the lists differ in length.
    m_logs.append(log);
    keepBounded(m_logs.last());
    m_logs.last().ownTexts();
    if (cached)
        m_encoded.append(encodeEntry(m_logs.last()));
    // With 1001 entries the oldest one goes, from both lists alike, so that the indexes still
    // match.
    if (m_logs.size() > maxCount) {
        const qsizetype extra = m_logs.size() - maxCount;
        m_logs.remove(0, extra);
        if (cached)
            m_encoded.remove(0, extra);
    }
    // Sent before saving, so views show the entry even if the write fails.
    emit logsChanged();
    return save();
}

bool AutomationLogService::clearLogs()
{
    m_logs.clear();
    m_encoded.clear();
    emit logsChanged();
    return save();
}

void AutomationLogService::setLogsForTesting(QList<AutomationLog> logs)
{
    m_logs = std::move(logs);
    // Without this, a new list of the same length would be saved with the old texts.
    m_encoded.clear();
    emit logsChanged();
}

void AutomationLogService::reloadForTesting()
{
    // Entries that never reached the file are lost here.
    load();
    emit logsChanged();
}
