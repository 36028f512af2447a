#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// What the app wrote to a KV key's expiry that a listing may not show yet: a TTL (the expiry the server gave is
// unknown till a listing shows it) or a removal (the key has none, whatever a lagging listing still shows). Kept
// with the time of the write in the settings file beside History, so that an edit after a restart judges the key
// as it would have in the run that wrote it.
//
// A mark goes once a listing shows the write, or once it is older than `horizon`: listings catch up with a write
// within about a minute, so a listing read that much later shows what the key holds. Ten minutes leaves room for a
// slow catch-up and for a clock that is a little off, and still lets a mark that no listing can settle (the key
// expired or was deleted meanwhile) go soon after.
//
// Bounded like History: at most maxCount marks, the oldest dropped first. Lives on the window's thread.
class KVExpiryMarks
{
public:
    struct Mark
    {
        // The expiries the key had before the write, which a lagging listing may still show.
        QList<qint64> stale;
        bool removed = false;
        // Removed while the expiry it had was not known: any expiry a listing shows is from before the removal.
        bool anyStale = false;
        // When it was written, in seconds since 1970 on this machine's clock.
        qint64 writtenAt = 0;
    };

    static KVExpiryMarks &shared();

    // The key's mark, unless there is none or it is past the horizon at `now`.
    std::optional<Mark> find(const QString &namespaceId, const QString &key, qint64 now) const;
    void put(const QString &namespaceId, const QString &key, Mark mark);
    // Drops the keys' marks (one save for all of them).
    void remove(const QString &namespaceId, const QStringList &keys);
    // Reads the stored marks again (a new start, in tests).
    void reload();

    static constexpr qsizetype maxCount = 1000;
    static constexpr qint64 horizonSeconds = 600;
    // Past these a stored mark is not read: a key name the API allows is at most 512 bytes, and a key holds few
    // expiries between two listings.
    static constexpr qsizetype keyChars = 1024;
    static constexpr qsizetype namespaceIdChars = 64;
    static constexpr qsizetype staleCount = 16;
    static inline const QString settingsKey = QStringLiteral("com.larkspan.kvExpiryMarks");

private:
    KVExpiryMarks();
    void save() const;

    QHash<std::pair<QString, QString>, Mark> m_marks;
};
