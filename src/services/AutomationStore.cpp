/*
 * Passes the writing and setting aside of automation files on to LocalFiles.
 */
#include "services/AutomationStore.h"

#include "platform/LocalFiles.h"

#include <QDateTime>

namespace AutomationStore {

bool writeBytes(const QString &path, const QByteArray &bytes, QString *failure)
{
    return LocalFiles::writeAtomically(path, bytes, failure);
}

QString moveAside(const QString &path)
{
    // The quoted T and Z are literal; the stamp goes down to seconds.
    return LocalFiles::moveAside(path, QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
}

} // namespace AutomationStore
