#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

// The app's own data folder, and the one way the app writes a file.
namespace LocalFiles {

// ~/.local/share/Larkspan (created 0700 on first use).
QString appDataDir();

// Who may read a written file.
enum class Access {
    // 0600: the app's own files.
    privateToUser,
    // What a new file gets under the umask; a replaced file keeps its mode (files the user asked for). The
    // temporary is recorded while it exists, so that a start after a kill removes it (removeLeftTemporaries).
    likeAnyNewFile,
};

// Writes a file whole or not at all. The bytes go unbuffered into a hidden temporary beside the file
// (".<name>.larkspan-XXXXXX", 0600 until the commit gives it the file's mode), every write's result is
// checked, the temporary is synced and its size checked, and only then is it renamed over the file. Any
// failure removes the temporary, leaves the old file as it was and keeps its cause. An existing file the
// user may not write is refused ("Permission denied"), as it would be when written in place. Not
// committing is cancelling.
class FileWriter
{
public:
    explicit FileWriter(QString path, Access access = Access::privateToUser);
    ~FileWriter();
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    bool open();
    bool append(const char *data, qsizetype size);
    bool append(const QByteArray &chunk) { return append(chunk.constData(), chunk.size()); }
    // Syncs, checks and renames into place; false (and the old file kept) when anything failed.
    bool commit();
    // Removes the temporary; the old file stays.
    void cancel();

    QString path() const { return m_path; }
    qint64 written() const { return m_written; }
    bool failed() const { return m_error != 0; }
    // The cause as the system words it ("No space left on device"); empty while nothing failed.
    QString errorString() const;
    // "Could not save "<name>": <cause>".
    QString failureText() const;

private:
    bool fail(int error);

    QString m_path;
    QString m_target;
    Access m_access;
    QByteArray m_temporary;
    bool m_recorded = false;
    mode_t m_mode = 0600;
    int m_fd = -1;
    qint64 m_written = 0;
    int m_error = 0;
};

// "Could not save "<file name>": <cause>".
QString saveFailureText(const QString &path, const QString &cause);

// Replaces the file with `data` through a FileWriter. Returns the failure text ("Could not save …"),
// nothing when every byte is in place.
std::optional<QString> replaceFile(const QString &path, const QByteArray &data, Access access);

// An app file: creates its folder, writes 0600. Returns false when anything failed (the old file stays);
// `failure` then holds the text for the user.
bool writeAtomically(const QString &path, const QByteArray &data, QString *failure = nullptr);

// Moves an unreadable file aside as "<name>.corrupt-<timestamp>" so that nothing is lost silently.
// Returns the new path, or an empty string when there was nothing to move or the move failed.
QString moveAside(const QString &path);
// The same with the caller's suffix: "<name>.corrupt-<stamp>" (a counter is added when that name is taken).
QString moveAside(const QString &path, const QString &stamp);

// Removes what an atomic write of `path` left behind when the process was killed mid-write: the writer's
// ".<name>.larkspan-XXXXXX", the settings' "<name>.XXXXXX" temporaries beside it (six letters or digits),
// and a temporary's own "<name>.XXXXXX.XXXXXX" and "<name>.XXXXXX.lock". Returns how many went. Only for a
// file no other process of the app writes at the same time.
int removeStaleTemporaries(const QString &path);

// The record of the temporaries beside the user's files that exist now ("writes-in-progress" in the app
// data folder): one is added, written whole and synced, before its temporary is made (a write whose record
// cannot be written does not start), and dropped once it is renamed or removed.
QString writesInProgressFile();

// Removes the temporaries a killed process left beside the user's files: those the record still names
// whose writer is no longer running and whose name is the writer's hidden temporary name. Nothing else is
// touched, however alike its name. One that cannot be removed now (its folder is not there, as on a drive
// not mounted) stays in the record for the next start. Returns how many went. Called once at start.
int removeLeftTemporaries();

} // namespace LocalFiles
