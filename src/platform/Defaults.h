#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

// The user's preferences and small app state, kept under the same keys the app has always used.
// One INI file under the XDG config folder; tests point it at a private file.
class Defaults : public QObject
{
    Q_OBJECT
public:
    static Defaults &shared();

    QVariant value(const QString &key, const QVariant &fallback = {}) const;
    bool contains(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // Typed reads that give the fallback when the key is missing or holds another kind of value.
    bool boolValue(const QString &key, bool fallback = false) const;
    QString stringValue(const QString &key, const QString &fallback = {}) const;
    QByteArray bytesValue(const QString &key) const;

    QString fileName() const;
    void sync();

    // Points the store at another file (tests, or a fresh profile); existing values there are kept.
    void useFile(const QString &path);

signals:
    void changed(const QString &key);

private:
    Defaults();
    std::unique_ptr<QSettings> m_settings;
};
