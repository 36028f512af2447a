#pragma once

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

// What an updater asks of its owner: the feed, the channels, and what to do with a found update.
class SoftwareUpdaterDelegate
{
public:
    virtual ~SoftwareUpdaterDelegate() = default;
    virtual std::optional<QString> feedURLString() = 0;
    virtual QSet<QString> allowedChannels() = 0;
    virtual void didFinishUpdateCycle() = 0;
    virtual void willRelaunchApplication() = 0;
    virtual bool supportsGentleScheduledUpdateReminders() = 0;
    // For an update found by a scheduled check: whether the updater shows it itself.
    virtual bool shouldHandleShowingScheduledUpdate(bool immediateFocus) = 0;
    virtual void willHandleShowingUpdate(bool handleShowing, const QString &displayVersion) = 0;
    virtual void didReceiveUserAttention() = 0;
    virtual void willFinishUpdateSession() = 0;
};

// The software-update backend behind the update manager: its flags, settings and actions. Every flag
// change is announced by `changed()`.
class SoftwareUpdater : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void setDelegate(SoftwareUpdaterDelegate *delegate) { m_delegate = delegate; }
    SoftwareUpdaterDelegate *delegate() const { return m_delegate; }

    virtual void start() = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool value) = 0;
    virtual bool allowsAutomaticUpdates() const = 0;
    virtual std::optional<QDateTime> lastUpdateCheckDate() const = 0;
    // A check the user asked for; its result is shown to the user.
    virtual void checkForUpdates() = 0;
    virtual void resetUpdateCycleAfterShortDelay() = 0;

signals:
    void changed();
    // A result for the user to read (title, text); the window layer shows it.
    void messageForUser(const QString &title, const QString &text);

private:
    SoftwareUpdaterDelegate *m_delegate = nullptr;
};
