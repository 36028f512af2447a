#pragma once

#include <QObject>
#include <QString>

#include <optional>

// Starts the application when the user signs in, through an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/larkspan.desktop). The entry is the only record: nothing goes to the
// preferences.
class LaunchAtLoginService : public QObject
{
    Q_OBJECT
public:
    // `requiresApproval` never occurs on Linux; it is kept so the General page handles every state.
    enum class State { enabled, disabled, requiresApproval, notFound };

    static LaunchAtLoginService &shared();

    // `autostartDir` empty: $XDG_CONFIG_HOME/autostart (default ~/.config/autostart), read at each call.
    // `programPath` empty: the running program's absolute path.
    explicit LaunchAtLoginService(QString autostartDir = {}, QString programPath = {}, QObject *parent = nullptr);

    State state() const { return m_state; }
    std::optional<QString> lastErrorMessage() const { return m_lastErrorMessage; }

    void refresh();
    void setEnabled(bool enabled);

    QString entryPath() const;
    QString programPath() const;
    // The autostart entry for `programPath`.
    static QByteArray desktopEntry(const QString &programPath);
    // `path` as one quoted argument of an Exec key, escaped as the Desktop Entry rules ask.
    static QString execArgument(const QString &path);

signals:
    void changed();

private:
    void setState(State state);
    void setLastErrorMessage(std::optional<QString> message);

    QString m_autostartDir;
    QString m_programPath;
    State m_state = State::disabled;
    std::optional<QString> m_lastErrorMessage;
};
