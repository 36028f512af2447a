#include "platform/LocalFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    if (!file.open(QIODevice::WriteOnly))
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

} // namespace LocalFiles
