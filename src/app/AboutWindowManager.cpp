/*
 * Holds one process-wide flag and signals only real changes, so writing the current value again
 * ends there.
 */
#include "app/AboutWindowManager.h"

AboutWindowManager &AboutWindowManager::shared()
{
    static AboutWindowManager *manager = new AboutWindowManager();
    return *manager;
}

void AboutWindowManager::setShowAboutWindow(bool show)
{
    if (m_showAboutWindow == show)
        return;
    m_showAboutWindow = show;
    emit showAboutWindowChanged(show);
}
