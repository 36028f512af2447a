#include "platform/LocalFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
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

void syncFolderOf(const QByteArray &path)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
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

    // The temporary gets the mode the finished file should have before a byte is in it.
    mode_t mode = m_access == Access::privateToUser ? 0600 : 0666;
    bool keepMode = false;
    struct stat existing{};
    if (m_access == Access::likeAnyNewFile && ::stat(target.constData(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode))
            return fail(S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);
        keepMode = true;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = target + '.' + randomSuffix();
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            m_fd = fd;
            m_temporary = name;
            break;
        }
        if (errno != EEXIST)
            return fail(errno);
    }
    if (m_fd < 0)
        return fail(EEXIST);
    if (keepMode && ::fchmod(m_fd, existing.st_mode & 07777) != 0)
        return fail(errno);
    return true;
}

bool FileWriter::append(const char *data, qsizetype size)
{
    if (m_fd < 0)
        return m_error == 0 ? fail(EBADF) : false;
    // Straight to the file: a short write (a full disk, a size limit) shows here, not in a later flush.
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (n == 0)
            return fail(EIO);
        data += n;
        size -= n;
        m_written += n;
    }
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
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(errno);
    if (::rename(m_temporary.constData(), QFile::encodeName(m_target).constData()) != 0)
        return fail(errno);
    syncFolderOf(m_temporary);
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
    int removed = 0;
    for (const QString &name : dir.entryList({info.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden)) {
        if (temporary.match(name).hasMatch() && QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

} // namespace LocalFiles
