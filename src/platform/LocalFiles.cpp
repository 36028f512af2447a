#include "platform/LocalFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace LocalFiles {

QString appDataDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Larkspan";
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

bool writeAtomically(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // Unbuffered, so a short write (a full disk) shows here: buffered, it could be committed cut short.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(data) != data.size())
        return false;
    return file.commit();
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
