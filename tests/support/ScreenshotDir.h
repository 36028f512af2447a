#pragma once

#include <QDir>
#include <QString>

// Screenshot tests save into LARKSPAN_SCREENSHOT_DIR and skip without it, so no test writes into the
// source tree.
inline QString screenshotDir()
{
    return qEnvironmentVariable("LARKSPAN_SCREENSHOT_DIR");
}

// The file `name` in the screenshot folder, which is made if need be.
inline QString screenshotFile(const QString &name)
{
    const QString dir = screenshotDir();
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}
