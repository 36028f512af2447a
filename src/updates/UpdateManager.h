#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The update manager. On Linux updates come from the package manager, so there is nothing to check
// until a software-update backend is plugged in.
class UpdateManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    static UpdateManager &shared();

    // Enables the "Check for Updates…" command.
    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    // The version of an update waiting to be announced (the banner shows it), or none.
    std::optional<QString> pendingUpdateVersion() const { return m_pendingUpdateVersion; }
    void setPendingUpdateVersion(std::optional<QString> version);

    // The updater's check-now action.
    void checkForUpdates();

signals:
    void canCheckForUpdatesChanged(bool canCheck);
    void pendingUpdateVersionChanged();

private:
    UpdateManager() = default;

    bool m_canCheckForUpdates = false;
    std::optional<QString> m_pendingUpdateVersion;
};
