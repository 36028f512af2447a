/*
 * Sits between the software updater and the window: settings and check requests are passed down to
 * the updater, and its changed signal leads to a fresh copy of its state, which is then announced.
 * The beta preference is the exception, kept in Defaults and handed over when the updater asks for
 * its channels. A pending version is held apart from that copy and is cleared when a check is
 * started by hand.
 */
#include "updates/UpdateManager.h"

#include "config/AppConfig.h"
#include "platform/Defaults.h"
#include "config/BuildInfo.h"
#include "platform/FeedSoftwareUpdater.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QUrl>


UpdateManager &UpdateManager::shared()
{
    // Built on the first call and never deleted, so the destructor does not run for this instance
    // at exit.
    static UpdateManager *manager = [] {
        auto *updater = new FeedSoftwareUpdater(Defaults::shared(), AppConfig::appVersion());
        const QString feed = BuildInfo::updateFeedURL();
        return new UpdateManager(updater, Defaults::shared(), feed.isEmpty() ? std::nullopt : std::optional(feed));
    }();
    return *manager;
}

UpdateManager::UpdateManager(SoftwareUpdater *updater, Defaults &defaults, std::optional<QString> feedURL,
                             std::chrono::milliseconds relaunchDelay, std::function<void()> quit, QObject *parent)
    : QObject(parent),
      m_updater(updater),
      m_defaults(defaults),
      m_feedURL(std::move(feedURL)),
      m_relaunchDelay(relaunchDelay),
      m_quit(quit ? std::move(quit) : std::function<void()>([] { QCoreApplication::quit(); }))
{
    m_includeBetaReleases = m_defaults.boolValue(includeBetaReleasesKey, false);
    // An updater that already has a parent stays with that owner; otherwise it is deleted along
    // with this manager.
    if (!m_updater->parent())
        m_updater->setParent(this);
    // The delegate, the migrated preference and the connection are in place before start(), so
    // what the updater asks or reports from then on is answered. The refresh afterwards fills the
    // copy even if start() emits nothing.
    m_updater->setDelegate(this);
    migrateLegacyAutoCheckPreference();
    connect(m_updater, &SoftwareUpdater::changed, this, &UpdateManager::refreshSnapshot);
    m_updater->start();
    refreshSnapshot();
}

UpdateManager::~UpdateManager()
{
    // Another delegate may have been set since; only this manager's own registration is withdrawn.
    if (m_updater && m_updater->delegate() == this)
        m_updater->setDelegate(nullptr);
}

QString UpdateManager::feedHost() const
{
    return m_feedURL ? QUrl(*m_feedURL).host() : QString();
}

void UpdateManager::migrateLegacyAutoCheckPreference()
{
    if (!m_defaults.contains(legacyAutoCheckKey))
        return;
    // Only a stored false is carried over; a stored true leaves the updater's setting alone.
    // Removing the key makes this a one-time step, so it cannot override a later choice.
    if (!m_defaults.boolValue(legacyAutoCheckKey, false))
        m_updater->setAutomaticallyChecksForUpdates(false);
    m_defaults.remove(legacyAutoCheckKey);
}

void UpdateManager::refreshSnapshot()
{
    // Every field is stored before the first signal, so a slot that reads several of them sees one
    // consistent state.
    const bool canCheck = m_updater->canCheckForUpdates();
    const bool canCheckChanged = canCheck != m_canCheckForUpdates;
    m_canCheckForUpdates = canCheck;
    m_automaticallyChecksForUpdates = m_updater->automaticallyChecksForUpdates();
    m_automaticallyDownloadsUpdates = m_updater->automaticallyDownloadsUpdates();
    m_allowsAutomaticUpdates = m_updater->allowsAutomaticUpdates();
    m_lastUpdateCheckDate = m_updater->lastUpdateCheckDate();
    if (canCheckChanged)
        emit canCheckForUpdatesChanged(canCheck);
    emit changed();
}

void UpdateManager::setPendingUpdateVersion(std::optional<QString> version)
{
    if (m_pendingUpdateVersion == version)
        return;
    m_pendingUpdateVersion = std::move(version);
    emit pendingUpdateVersionChanged();
    emit changed();
}

void UpdateManager::checkForUpdates()
{
    setPendingUpdateVersion(std::nullopt);
    m_updater->checkForUpdates();
}

void UpdateManager::setAutomaticallyChecksForUpdates(bool value)
{
    m_updater->setAutomaticallyChecksForUpdates(value);
}

void UpdateManager::setAutomaticallyDownloadsUpdates(bool value)
{
    m_updater->setAutomaticallyDownloadsUpdates(value);
}

void UpdateManager::setIncludeBetaReleases(bool value)
{
    if (m_includeBetaReleases == value)
        return;
    m_includeBetaReleases = value;
    m_defaults.setValue(includeBetaReleasesKey, value);
    emit changed();
    // Comes after the value is written, because allowedChannels() reads Defaults and not the
    // member.
    m_updater->resetUpdateCycleAfterShortDelay();
}

QSet<QString> UpdateManager::allowedChannels()
{
    // Read afresh: a value written by other means counts from the next check.
    if (m_defaults.boolValue(includeBetaReleasesKey, false))
        return {QStringLiteral("beta")};
    return {};
}

void UpdateManager::didFinishUpdateCycle()
{
    m_lastUpdateCheckDate = m_updater->lastUpdateCheckDate();
    emit changed();
}

void UpdateManager::willRelaunchApplication()
{
    // End every sheet first so nothing half-edited stays open over the quit.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // Only visible dialogs with a parent are rejected; the main window and parentless dialogs
        // are left as they are.
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible() && dialog->parentWidget())
            dialog->reject();
    }
    // Bound to this object, so the quit is dropped if the manager is destroyed during the delay.
    QTimer::singleShot(m_relaunchDelay, this, [this] { m_quit(); });
}

void UpdateManager::willHandleShowingUpdate(bool handleShowing, const QString &displayVersion)
{
    // False means the updater does not show the update itself, so the version is kept for the
    // banner.
    if (!handleShowing)
        setPendingUpdateVersion(displayVersion);
}
