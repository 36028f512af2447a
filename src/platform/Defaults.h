#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

// The user's preferences and small app state, kept under the same keys the app has always used.
// One INI file under the XDG config folder (Qt's INI format); tests point it at a private file.
// Values live in memory and every change writes the whole file again: the file is replaced whole or
// not at all, and a change that could not be written stays in memory and is reported (writeFailed).
class Defaults : public QObject
{
    Q_OBJECT
public:
    static Defaults &shared();

    QVariant value(const QString &key, const QVariant &fallback = {}) const;
    bool contains(const QString &key) const;
    // False when the file could not be written; the value is kept in memory all the same. A value equal to
    // the stored one writes nothing and reports no change, unless the last write failed: then the file
    // lacks what memory holds, and the value is written again.
    bool setValue(const QString &key, const QVariant &value);
    // Several values in one write (one report when it fails); none when every value is already stored.
    bool setValues(const QVariantMap &values);
    // Removes the key and the keys below it ("key/…").
    bool remove(const QString &key);

    // Typed reads that give the fallback when the key is missing or holds another kind of value.
    bool boolValue(const QString &key, bool fallback = false) const;
    QString stringValue(const QString &key, const QString &fallback = {}) const;
    QByteArray bytesValue(const QString &key) const;

    QString fileName() const;
    // Writes what is in memory again.
    bool sync();

    // Points the store at another file (tests, or a fresh profile) and reads it.
    void useFile(const QString &path);

    // "Could not save the settings: <reason>." for a write that failed with this errno value.
    static QString writeFailureText(int errorNumber);

    // How many times the file was written (or a write was tried) since start.
    quint64 writeCount() const { return m_writeCount; }

signals:
    void changed(const QString &key);
    // A change could not be written; `message` is the text for the user.
    void writeFailed(const QString &message);

private:
    Defaults();
    bool holds(const QString &key, const QVariant &value) const;
    void insert(const QString &key, const QVariant &value);
    bool write();

    QString m_path;
    QMap<QString, QVariant> m_values;
    quint64 m_writeCount = 0;
    // The last write failed: memory holds changes the file lacks.
    bool m_unsaved = false;
};
