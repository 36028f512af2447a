#pragma once

#include "models/AutomationLog.h"

#include <QList>
#include <QObject>
#include <QString>

class Clock;

// The automation run log: one entry per run, oldest first, at most maxCount. Read once from
// "automation_logs.json" in the app data folder at creation; written after every change. An unreadable
// file reads as an empty log and is moved aside before the first write replaces it.
class AutomationLogService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY logsChanged)
public:
    static AutomationLogService &shared();
    static constexpr int maxCount = 1000;
    static inline const QString logsFileName = QStringLiteral("automation_logs.json");
    // A run log is only shown: a server's zone name is kept to a DNS name's length, an id to this, every other
    // text to BoundedText's bounds, each cut in its middle.
    static constexpr qsizetype nameChars = 253;
    static constexpr qsizetype idChars = 64;
    static void keepBounded(AutomationLog &log);

    // A log kept in the given file (tests); the shared one uses the app data folder.
    explicit AutomationLogService(QString filePath, QObject *parent = nullptr);

    const QList<AutomationLog> &logs() const { return m_logs; }
    int count() const { return int(m_logs.size()); }

    // Appends, keeps the newest maxCount, saves. Returns false when the file could not be written (the
    // entry stays in memory and goes out with the next successful save) and says so (saveFailed).
    bool addLog(const AutomationLog &log);
    // Empties the log and saves an empty list.
    bool clearLogs();

    QString filePath() const { return m_filePath; }

    // The file's bytes for the given entries: what a whole-list encoding writes (pretty-printed, keys
    // sorted), put together from each entry's own encoding.
    static QByteArray encodeFile(const QList<QByteArray> &encodedEntries);
    static QByteArray encodeEntry(const AutomationLog &log);

    // Tests and previews fill the log directly (nothing is written).
    void setLogsForTesting(QList<AutomationLog> logs);
    // Tests: read the file again as at creation.
    void reloadForTesting();

signals:
    void logsChanged();
    // The file could not be written: "Failed to save the automation run log. Could not save "<name>": <cause>".
    void saveFailed(const QString &message);

private:
    void load();
    bool save();

    QString m_filePath;
    QList<AutomationLog> m_logs;
    // Each entry's text as the file holds it, index for index with m_logs, so a save encodes only the
    // new entry instead of building one JSON document of the whole log. Empty until the first save.
    QList<QByteArray> m_encoded;
    bool m_fileUnreadable = false;
};
