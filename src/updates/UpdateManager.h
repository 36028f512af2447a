#pragma once

#include "platform/SoftwareUpdater.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class Defaults;

// Mirrors the software updater's state for the window, keeps the beta-channel preference and answers
// the updater's questions. On Linux the updater only reads a release list (see FeedSoftwareUpdater).
class UpdateManager : public QObject, public SoftwareUpdaterDelegate
{
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    static inline const QString includeBetaReleasesKey = QStringLiteral("com.larkspan.updates.includeBetaReleases");
    static inline const QString legacyAutoCheckKey = QStringLiteral("com.larkspan.autoCheckForUpdates");

    static UpdateManager &shared();

    // `updater` is started here; `feedURL` is what the feed callback answers. `quit` ends the
    // application `relaunchDelay` after the updater announces a relaunch.
    UpdateManager(SoftwareUpdater *updater, Defaults &defaults, std::optional<QString> feedURL,
                  std::chrono::milliseconds relaunchDelay = std::chrono::milliseconds(4000),
                  std::function<void()> quit = {}, QObject *parent = nullptr);
    ~UpdateManager() override;

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    bool automaticallyChecksForUpdates() const { return m_automaticallyChecksForUpdates; }
    bool automaticallyDownloadsUpdates() const { return m_automaticallyDownloadsUpdates; }
    bool allowsAutomaticUpdates() const { return m_allowsAutomaticUpdates; }
    std::optional<QDateTime> lastUpdateCheckDate() const { return m_lastUpdateCheckDate; }
    bool includeBetaReleases() const { return m_includeBetaReleases; }
    // The version of an update found by a scheduled check and not shown yet (the banner shows it).
    std::optional<QString> pendingUpdateVersion() const { return m_pendingUpdateVersion; }
    void setPendingUpdateVersion(std::optional<QString> version);
    // Whether a feed is configured at all (without one, nothing is ever checked).
    bool hasFeed() const { return m_feedURL.has_value() && !m_feedURL->isEmpty(); }
    // The feed's host name, for the automatic-check row.
    QString feedHost() const;
    SoftwareUpdater *updater() const { return m_updater; }

    void checkForUpdates();
    void setAutomaticallyChecksForUpdates(bool value);
    void setAutomaticallyDownloadsUpdates(bool value);
    void setIncludeBetaReleases(bool value);

    // SoftwareUpdaterDelegate
    std::optional<QString> feedURLString() override { return m_feedURL; }
    QSet<QString> allowedChannels() override;
    void didFinishUpdateCycle() override;
    void willRelaunchApplication() override;
    bool supportsGentleScheduledUpdateReminders() override { return true; }
    bool shouldHandleShowingScheduledUpdate(bool immediateFocus) override { return immediateFocus; }
    void willHandleShowingUpdate(bool handleShowing, const QString &displayVersion) override;
    void didReceiveUserAttention() override { setPendingUpdateVersion(std::nullopt); }
    void willFinishUpdateSession() override { setPendingUpdateVersion(std::nullopt); }

signals:
    void canCheckForUpdatesChanged(bool canCheck);
    void pendingUpdateVersionChanged();
    // Any published value changed.
    void changed();

private:
    void migrateLegacyAutoCheckPreference();
    void refreshSnapshot();

    SoftwareUpdater *m_updater;
    Defaults &m_defaults;
    std::optional<QString> m_feedURL;
    std::chrono::milliseconds m_relaunchDelay;
    std::function<void()> m_quit;

    bool m_canCheckForUpdates = false;
    bool m_automaticallyChecksForUpdates = false;
    bool m_automaticallyDownloadsUpdates = false;
    bool m_allowsAutomaticUpdates = false;
    std::optional<QDateTime> m_lastUpdateCheckDate;
    std::optional<QString> m_pendingUpdateVersion;
    bool m_includeBetaReleases = false;
};
