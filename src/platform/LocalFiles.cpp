#include "platform/LocalFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LocalFiles {

namespace {

// A symbolic link is followed: its target is what gets replaced, the link stays.
QString finalTarget(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() && info.exists())
        return info.canonicalFilePath();
    return info.absoluteFilePath();
}

QByteArray randomSuffix()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray suffix(6, '0');
    for (char &c : suffix)
        c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return suffix;
}

// The writer's temporary: hidden, so that a file manager open on the folder does not show it, and named
// for the app, so that the start-up clean-up knows it for its own.
const QByteArray temporaryMark = QByteArrayLiteral(".larkspan-");
constexpr qsizetype nameMax = 255;

bool isWriterTemporaryName(const QByteArray &name)
{
    const qsizetype markAt = name.size() - 6 - temporaryMark.size();
    if (markAt < 2 || !name.startsWith('.') || QByteArrayView(name).sliced(markAt, temporaryMark.size()) != temporaryMark)
        return false;
    for (const char c : QByteArrayView(name).last(6)) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// ".<name>.larkspan-"; a name near the length limit is shortened, as the temporary must fit beside it.
QByteArray temporaryPrefix(const QByteArray &fileName)
{
    return '.' + fileName.left(nameMax - 1 - temporaryMark.size() - 6) + temporaryMark;
}

QByteArray temporaryNameFor(const QByteArray &target)
{
    const qsizetype slash = target.lastIndexOf('/');
    return target.left(slash + 1) + temporaryPrefix(target.mid(slash + 1)) + randomSuffix();
}

// What the process's umask gives a new file; the temporary is made 0600 and takes this mode at the commit.
mode_t newFileMode()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            bool ok = false;
            const uint mask = line.startsWith("Umask:") ? line.mid(6).trimmed().toUInt(&ok, 8) : 0;
            if (ok)
                return mode_t(0666 & ~mask);
        }
    }
    return 0644;
}

bool writeAll(int fd, const char *data, qsizetype size, int *error)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// The record of temporaries in progress beside the user's files. One line per temporary: the writing
// process's id, a space and the path (percent-encoded, as a path may hold a newline). A record written by
// an older version has no id. The id keeps the clean-up of another running copy away from a write that is
// going on.
QMutex recordLock;

struct RecordEntry
{
    pid_t writer = 0; // 0: not known
    QByteArray path;
    bool operator==(const RecordEntry &other) const { return writer == other.writer && path == other.path; }
};

QList<RecordEntry> readRecord()
{
    QList<RecordEntry> entries;
    QFile file(writesInProgressFile());
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        RecordEntry entry;
        const qsizetype space = line.indexOf(' ');
        bool ok = false;
        const long writer = space > 0 ? line.left(space).toLong(&ok) : 0;
        if (ok && writer > 0) {
            entry.writer = pid_t(writer);
            entry.path = QByteArray::fromPercentEncoding(line.mid(space + 1));
        } else {
            entry.path = QByteArray::fromPercentEncoding(line);
        }
        entries.append(entry);
    }
    return entries;
}

void syncFolderOf(const QByteArray &path)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Replaced whole and synced, through a temporary that the start-up clean-up of the app's own files knows.
// Returns 0, or the cause of the failure (the old record stays).
int writeRecord(const QList<RecordEntry> &entries)
{
    const QByteArray path = QFile::encodeName(writesInProgressFile());
    if (entries.isEmpty()) {
        if (::unlink(path.constData()) != 0 && errno != ENOENT)
            return errno;
        syncFolderOf(path);
        return 0;
    }
    QByteArray data;
    for (const RecordEntry &entry : entries) {
        if (entry.writer > 0)
            data += QByteArray::number(qint64(entry.writer)) + ' ';
        data += entry.path.toPercentEncoding("/") + '\n';
    }
    QByteArray staged = path + ".XXXXXX";
    const int fd = ::mkostemp(staged.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    if (writeAll(fd, data.constData(), data.size(), &error) && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(staged.constData(), path.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(staged.constData());
        return error;
    }
    syncFolderOf(path);
    return 0;
}

// Before the temporary is made: a kill after it must find it in the record. Returns 0 or the cause.
int record(const QByteArray &temporary)
{
    const QMutexLocker lock(&recordLock);
    QList<RecordEntry> entries = readRecord();
    const RecordEntry entry{::getpid(), temporary};
    if (entries.contains(entry))
        return 0;
    entries.append(entry);
    return writeRecord(entries);
}

// After the temporary is gone. Should this fail, the next start finds the file gone and drops the entry.
void forget(const QByteArray &temporary)
{
    const QMutexLocker lock(&recordLock);
    QList<RecordEntry> entries = readRecord();
    if (entries.removeAll(RecordEntry{::getpid(), temporary}) > 0)
        writeRecord(entries);
}

bool isRunning(pid_t process)
{
    return process > 0 && (::kill(process, 0) == 0 || errno == EPERM);
}

} // namespace

QString appDataDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Larkspan";
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

FileWriter::FileWriter(QString path, Access access) : m_path(std::move(path)), m_access(access) {}

FileWriter::~FileWriter()
{
    cancel();
}

bool FileWriter::fail(int error)
{
    m_error = error != 0 ? error : EIO;
    cancel();
    return false;
}

bool FileWriter::open()
{
    cancel();
    m_error = 0;
    m_written = 0;
    m_target = finalTarget(m_path);
    const QByteArray target = QFile::encodeName(m_target);

    m_mode = m_access == Access::privateToUser ? 0600 : newFileMode();
    struct stat existing{};
    if (::stat(target.constData(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode))
            return fail(S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);
        // The rename needs only the folder: without this a file the user made read-only would be replaced.
        // The mode is asked too, since root passes access().
        if (::access(target.constData(), W_OK) != 0)
            return fail(errno);
        if ((existing.st_mode & 0222) == 0)
            return fail(EACCES);
        if (m_access == Access::likeAnyNewFile)
            m_mode = existing.st_mode & 07777;
    }
    // Until the commit the temporary is the user's alone, whatever the file will be.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = temporaryNameFor(target);
        const bool recorded = m_access == Access::likeAnyNewFile;
        // No record, no write: a temporary the record does not name would stay for good after a kill.
        if (recorded) {
            if (const int error = record(name); error != 0)
                return fail(error);
        }
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            m_fd = fd;
            m_temporary = name;
            m_recorded = recorded;
            break;
        }
        const int error = errno;
        if (recorded)
            forget(name);
        if (error != EEXIST)
            return fail(error);
    }
    if (m_fd < 0)
        return fail(EEXIST);
    return true;
}

bool FileWriter::append(const char *data, qsizetype size)
{
    if (m_fd < 0)
        return m_error == 0 ? fail(EBADF) : false;
    // Straight to the file: a short write (a full disk, a size limit) shows here, not in a later flush.
    int error = 0;
    if (!writeAll(m_fd, data, size, &error))
        return fail(error);
    // A large file (a download) starts on its way to the disk every 8 MiB, while more arrives: the commit's
    // sync then waits for the last few MiB, not for the whole file (about 0.3 s for 300 MiB here).
    constexpr qint64 writeBehind = 8 * 1024 * 1024;
    if (m_written / writeBehind != (m_written + size) / writeBehind)
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    m_written += size;
    return true;
}

bool FileWriter::commit()
{
    if (m_fd < 0)
        return m_error == 0 ? fail(EBADF) : false;
    if (::fsync(m_fd) != 0)
        return fail(errno);
    struct stat info{};
    if (::fstat(m_fd, &info) != 0)
        return fail(errno);
    if (info.st_size != m_written)
        return fail(EIO);
    if ((info.st_mode & 07777) != m_mode && ::fchmod(m_fd, m_mode) != 0)
        return fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(errno);
    if (::rename(m_temporary.constData(), QFile::encodeName(m_target).constData()) != 0)
        return fail(errno);
    syncFolderOf(m_temporary);
    if (m_recorded)
        forget(m_temporary);
    m_recorded = false;
    m_temporary.clear();
    return true;
}

void FileWriter::cancel()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        if (m_recorded)
            forget(m_temporary);
        m_recorded = false;
        m_temporary.clear();
    }
}

QString FileWriter::errorString() const
{
    return m_error == 0 ? QString() : QString::fromLocal8Bit(std::strerror(m_error));
}

QString FileWriter::failureText() const
{
    return saveFailureText(m_path, errorString());
}

QString saveFailureText(const QString &path, const QString &cause)
{
    return QStringLiteral("Could not save \"%1\": %2").arg(QFileInfo(path).fileName(), cause);
}

std::optional<QString> replaceFile(const QString &path, const QByteArray &data, Access access)
{
    FileWriter file(path, access);
    if (file.open() && file.append(data) && file.commit())
        return std::nullopt;
    return file.failureText();
}

bool writeAtomically(const QString &path, const QByteArray &data, QString *failure)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const auto error = replaceFile(path, data, Access::privateToUser);
    if (error && failure)
        *failure = *error;
    return !error;
}

QString moveAside(const QString &path)
{
    if (!QFile::exists(path))
        return {};
    const QString target =
        path + ".corrupt-" + QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss-zzz");
    return QFile::rename(path, target) ? target : QString();
}

QString moveAside(const QString &path, const QString &stamp)
{
    if (!QFile::exists(path))
        return {};
    QString target = path + ".corrupt-" + stamp;
    for (int n = 2; QFile::exists(target); ++n)
        target = path + ".corrupt-" + stamp + "-" + QString::number(n);
    return QFile::rename(path, target) ? target : QString();
}

int removeStaleTemporaries(const QString &path)
{
    const QFileInfo info(path);
    const QDir dir = info.absoluteDir();
    // A temporary of a temporary, or its lock, comes from a write that itself goes through a temporary.
    const QRegularExpression temporary(QStringLiteral("^") + QRegularExpression::escape(info.fileName()) +
                                       QStringLiteral("\\.[A-Za-z0-9]{6}(\\.[A-Za-z0-9]{6}|\\.lock)?$"));
    const QByteArray writerPrefix = temporaryPrefix(QFile::encodeName(info.fileName()));
    int removed = 0;
    for (const QString &name : dir.entryList({info.fileName() + QStringLiteral(".*"), QStringLiteral(".") + info.fileName() + QStringLiteral(".*")},
                                             QDir::Files | QDir::Hidden)) {
        const QByteArray bytes = QFile::encodeName(name);
        const bool ours = temporary.match(name).hasMatch() || (isWriterTemporaryName(bytes) && bytes.startsWith(writerPrefix) &&
                                                               bytes.size() == writerPrefix.size() + 6);
        if (ours && QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

QString writesInProgressFile()
{
    return appDataDir() + QStringLiteral("/writes-in-progress");
}

int removeLeftTemporaries()
{
    const QMutexLocker lock(&recordLock);
    const QList<RecordEntry> entries = readRecord();
    if (entries.isEmpty())
        return 0;
    QList<RecordEntry> kept;
    int removed = 0;
    for (const RecordEntry &entry : entries) {
        // A write going on, in this process or in another running copy.
        if (isRunning(entry.writer)) {
            kept.append(entry);
            continue;
        }
        // Only a plain file with the writer's own name: the record is a file anyone could have edited.
        if (!isWriterTemporaryName(entry.path.mid(entry.path.lastIndexOf('/') + 1)))
            continue;
        struct stat info{};
        if (::lstat(entry.path.constData(), &info) != 0) {
            // Gone from a folder that is there: nothing is left to do. A folder that is not there now (a
            // drive not mounted) or cannot be looked at is tried again at the next start.
            const int error = errno;
            struct stat folder{};
            const QByteArray dir = entry.path.left(std::max<qsizetype>(entry.path.lastIndexOf('/'), 1));
            if (!(error == ENOENT && ::stat(dir.constData(), &folder) == 0 && S_ISDIR(folder.st_mode)))
                kept.append(entry);
            continue;
        }
        if (!S_ISREG(info.st_mode))
            continue;
        if (::unlink(entry.path.constData()) == 0)
            ++removed;
        else if (errno != ENOENT)
            kept.append(entry);
    }
    if (kept != entries)
        writeRecord(kept);
    return removed;
}

} // namespace LocalFiles
