#pragma once

#include <QByteArray>
#include <QString>

// The app's own data folder and safe writes into it.
namespace LocalFiles {

// ~/.local/share/Larkspan (created 0700 on first use).
QString appDataDir();

// Replaces the file atomically; the file is 0600. Returns false when anything failed (the old file stays).
bool writeAtomically(const QString &path, const QByteArray &data);

// Moves an unreadable file aside as "<name>.corrupt-<timestamp>" so that nothing is lost silently.
// Returns the new path, or an empty string when there was nothing to move or the move failed.
QString moveAside(const QString &path);
// The same with the caller's suffix: "<name>.corrupt-<stamp>" (a counter is added when that name is taken).
QString moveAside(const QString &path, const QString &stamp);

// Removes what an atomic write of `path` left behind when the process was killed mid-write: the
// "<name>.XXXXXX" temporaries beside it (six letters or digits), and a temporary's own "<name>.XXXXXX.XXXXXX"
// and "<name>.XXXXXX.lock". Returns how many went. Only for a file no other process of the app writes at
// the same time.
int removeStaleTemporaries(const QString &path);

} // namespace LocalFiles
