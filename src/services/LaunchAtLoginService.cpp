/*
 * Turns launch at sign-in on and off by writing or deleting one desktop entry in the user's
 * autostart folder, and reads the state back from that file. setEnabled() changes the file and
 * then calls refresh(), so after a failed write or removal the state follows what is on disk, not
 * what was asked. The private setters emit changed() only when their value moves.
 */
#include "services/LaunchAtLoginService.h"

#include "platform/LocalFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// Built on first use and never deleted. The first call belongs after the application object
// exists: without one the program path is empty and the state starts as notFound until a later
// refresh().
LaunchAtLoginService &LaunchAtLoginService::shared()
{
    static auto *service = new LaunchAtLoginService();
    return *service;
}

LaunchAtLoginService::LaunchAtLoginService(QString autostartDir, QString programPath, QObject *parent)
    : QObject(parent), m_autostartDir(std::move(autostartDir)), m_programPath(std::move(programPath))
{
    refresh();
}

QString LaunchAtLoginService::entryPath() const
{
    QString dir = m_autostartDir;
    if (dir.isEmpty()) {
        QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        // The base directory rules ignore a relative value.
        if (config.isEmpty() || QDir::isRelativePath(config))
            config = QDir::homePath() + QStringLiteral("/.config");
        dir = config + QStringLiteral("/autostart");
    }
    return dir + QStringLiteral("/larkspan.desktop");
}

QString LaunchAtLoginService::programPath() const
{
    const QString path = m_programPath.isEmpty() ? QCoreApplication::applicationFilePath() : m_programPath;
    // A relative path would depend on the working directory at sign-in, so it counts as unknown,
    // which refresh() turns into notFound.
    if (path.isEmpty() || QDir::isRelativePath(path))
        return {};
    return path;
}

QString LaunchAtLoginService::execArgument(const QString &path)
{
    // Inside a quoted argument, " ` $ \ take a backslash; the value as a whole then escapes each
    // backslash again, and % is doubled so it is not read as a field code.
    QString quoted;
    // For /a$b this pass gives /a\$b and the next one /a\\$b. A single backslash in the path ends
    // up as four.
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    QString value;
    for (const QChar c : quoted) {
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('%'))
            value += QStringLiteral("%%");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else
            value += c;
    }
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QByteArray LaunchAtLoginService::desktopEntry(const QString &programPath)
{
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=Larkspan\n");
    text += QStringLiteral("Exec=") + execArgument(programPath) + QLatin1Char('\n');
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

void LaunchAtLoginService::refresh()
{
    if (programPath().isEmpty()) {
        setState(State::notFound);
        return;
    }
    QFile file(entryPath());
    if (!file.exists()) {
        setState(State::disabled);
        return;
    }
    // An entry with Hidden=true counts as absent although the file exists. Spaces around the = are
    // accepted, while HiddenX=true does not match because only spaces may stand between the key
    // and its =. A file that cannot be opened counts as enabled.
    bool hidden = false;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.startsWith("Hidden") && trimmed.mid(6).trimmed().startsWith('=')
                && trimmed.mid(trimmed.indexOf('=') + 1).trimmed() == "true")
                hidden = true;
        }
    }
    setState(hidden ? State::disabled : State::enabled);
}

void LaunchAtLoginService::setEnabled(bool enabled)
{
    setLastErrorMessage(std::nullopt);
    const QString path = entryPath();
    if (enabled) {
        const QString program = programPath();
        if (program.isEmpty()) {
            setLastErrorMessage(QStringLiteral("The location of Larkspan's program file is unknown."));
        } else if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            setLastErrorMessage(QStringLiteral("Couldn't create the folder %1.").arg(QFileInfo(path).absolutePath()));
        } else {
            if (auto failure = LocalFiles::replaceFile(path, desktopEntry(program), LocalFiles::Access::likeAnyNewFile))
                setLastErrorMessage(std::move(failure));
        }
    } else {
        // A file that is already gone is no error, so disabling twice succeeds.
        QFile file(path);
        if (file.exists() && !file.remove())
            setLastErrorMessage(QStringLiteral("Couldn't remove %1: %2").arg(path, file.errorString()));
    }
    refresh();
    // Sent even when neither the state nor the message moved, for example on enabling what is
    // already enabled, so a listener gets at least one signal per call.
    emit changed();
}

void LaunchAtLoginService::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit changed();
}

void LaunchAtLoginService::setLastErrorMessage(std::optional<QString> message)
{
    if (m_lastErrorMessage == message)
        return;
    m_lastErrorMessage = std::move(message);
    emit changed();
}
