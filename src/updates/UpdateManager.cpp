#include "updates/UpdateManager.h"

UpdateManager &UpdateManager::shared()
{
    static UpdateManager *manager = new UpdateManager();
    return *manager;
}

void UpdateManager::setPendingUpdateVersion(std::optional<QString> version)
{
    if (m_pendingUpdateVersion == version)
        return;
    m_pendingUpdateVersion = std::move(version);
    emit pendingUpdateVersionChanged();
}

void UpdateManager::checkForUpdates()
{
}
