#pragma once

#include "platform/SoftwareUpdater.h"

#include <QUrl>

#include <chrono>
#include <functional>

class Defaults;
class QNetworkAccessManager;
class QTimer;

// The Linux updater: it never downloads, installs or runs anything (updates come from the package
// manager). With a feed it reads the release list and tells of a newer version; without one it contacts
// nothing and a check cannot start.
class FeedSoftwareUpdater : public SoftwareUpdater
{
    Q_OBJECT
public:
    static inline const QString automaticChecksKey = QStringLiteral("com.larkspan.updates.automaticChecks");
    static constexpr qint64 maxFeedBytes = 64 * 1024;

    // `currentVersion` is the running version; `hasFocus` tells whether the app is in front.
    FeedSoftwareUpdater(Defaults &defaults, QString currentVersion, QObject *parent = nullptr);
    ~FeedSoftwareUpdater() override;

    void setHasFocus(std::function<bool()> hasFocus) { m_hasFocus = std::move(hasFocus); }
    void setCheckInterval(std::chrono::milliseconds interval);

    void start() override;
    bool canCheckForUpdates() const override;
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool value) override;
    bool automaticallyDownloadsUpdates() const override { return false; }
    void setAutomaticallyDownloadsUpdates(bool) override {}
    bool allowsAutomaticUpdates() const override { return false; }
    std::optional<QDateTime> lastUpdateCheckDate() const override { return m_lastCheck; }
    void checkForUpdates() override;
    void resetUpdateCycleAfterShortDelay() override;

    // The feed the delegate names, when it is usable: https, or http to a loopback host.
    std::optional<QUrl> feedURL() const;
    // Whether `a` is a higher dotted version than `b` ("2.10" > "2.9", "2.1" == "2.1.0").
    static bool isNewer(const QString &a, const QString &b);
    // The highest version above `current` among the releases of `channels` (no channel = stable).
    // Throws std::runtime_error with the user text when the feed is not a release list.
    static std::optional<QString> newestRelease(const QByteArray &feed, const QSet<QString> &channels,
                                                const QString &current);

private:
    void check(bool userInitiated);
    void finish(bool userInitiated, const std::optional<QString> &version, const QString &error);
    void scheduleNext();

    Defaults &m_defaults;
    QString m_currentVersion;
    std::function<bool()> m_hasFocus;
    QNetworkAccessManager *m_network = nullptr;
    QTimer *m_timer;
    bool m_started = false;
    bool m_checking = false;
    std::optional<QDateTime> m_lastCheck;
};
