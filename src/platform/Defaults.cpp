#include "platform/Defaults.h"

#include <QDir>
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

void Defaults::useFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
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
    emit changed(key);
}

void Defaults::remove(const QString &key)
{
    m_settings->remove(key);
    m_settings->sync();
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
