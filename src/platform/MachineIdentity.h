#pragma once

#include <QString>
#include <QStringList>

// A stable identifier of this computer, used to bind local encrypted files to it. Taken from the
// systemd machine id, then the D-Bus machine id, then the host name, then a fixed word (a setting,
// so that an installation can choose its own).
class MachineIdentity
{
public:
    // Settings key of the last-resort word, and its default.
    static const QString fallbackWordKey;
    static const QString defaultFallbackWord;

    static QString identifier();

    // The rule itself, with its inputs given: the first non-empty id file (trimmed), else the host name,
    // else the fallback word.
    static QString identifier(const QStringList &idFiles, const QString &hostName, const QString &fallbackWord);

    static QStringList defaultIdFiles();
};
