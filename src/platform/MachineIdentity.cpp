/*
 * Picks one string to stand for the computer by trying sources in order and returning the first
 * that is not blank. The overload without arguments gathers the real inputs and hands them to the
 * one that holds the rule.
 */
#include "platform/MachineIdentity.h"

#include "platform/Defaults.h"

#include <QFile>
#include <QSysInfo>

const QString MachineIdentity::fallbackWordKey = QStringLiteral("com.larkspan.machineIdentity.fallbackWord");
const QString MachineIdentity::defaultFallbackWord = QStringLiteral("larkspan");

QStringList MachineIdentity::defaultIdFiles()
{
    return {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")};
}

QString MachineIdentity::identifier(const QStringList &idFiles, const QString &hostName, const QString &fallbackWord)
{
    for (const QString &path : idFiles) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A machine id is 32 hex digits and a newline; anything much longer is not one.
        const QString id = QString::fromUtf8(file.read(256)).trimmed();
        if (!id.isEmpty())
            return id;
    }
    if (!hostName.trimmed().isEmpty())
        return hostName.trimmed();
    return fallbackWord;
}

QString MachineIdentity::identifier()
{
    QString fallback = Defaults::shared().stringValue(fallbackWordKey, defaultFallbackWord);
    // A setting stored as an empty string counts as not set, so the result is never empty.
    if (fallback.isEmpty())
        fallback = defaultFallbackWord;
    return identifier(defaultIdFiles(), QSysInfo::machineHostName(), fallback);
}
