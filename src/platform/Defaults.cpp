#include "platform/Defaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

Defaults &Defaults::shared()
{
    static Defaults instance;
    return instance;
}

Defaults::Defaults()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Larkspan";
    useFile(dir + "/Larkspan.conf");
}

// The file holds the DNS history and account names: it and its folder are the user's alone, also when an
// older version left them readable by others. QSettings replaces the file keeping its mode, so a private
// file stays private; the mode is checked again after each write all the same.
static void makePrivate(const QString &path)
{
    const QString dir = QFileInfo(path).absolutePath();
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!QFile::exists(path)) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            f.close();
    }
    if (QFile::exists(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void Defaults::useFile(const QString &path)
{
    makePrivate(path);
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

QVariant Defaults::value(const QString &key, const QVariant &fallback) const
{
    return m_settings->value(key, fallback);
}

bool Defaults::contains(const QString &key) const
{
    return m_settings->contains(key);
}

void Defaults::setValue(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
    makePrivate(m_settings->fileName());
    emit changed(key);
}

void Defaults::remove(const QString &key)
{
    m_settings->remove(key);
    m_settings->sync();
    makePrivate(m_settings->fileName());
    emit changed(key);
}

bool Defaults::boolValue(const QString &key, bool fallback) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return fallback;
    // INI stores every value as text; only a real Boolean spelling counts.
    const QString text = v.toString().trimmed().toLower();
    if (text == "true" || text == "1")
        return true;
    if (text == "false" || text == "0")
        return false;
    return fallback;
}

QString Defaults::stringValue(const QString &key, const QString &fallback) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid() || !v.canConvert<QString>())
        return fallback;
    return v.toString();
}

QByteArray Defaults::bytesValue(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return {};
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return v.toString().toUtf8();
}

QString Defaults::fileName() const
{
    return m_settings->fileName();
}

void Defaults::sync()
{
    m_settings->sync();
}
