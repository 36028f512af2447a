#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

class QTimer;

// Kind of a toast: picks its colour and icon. `warning` is a change that may or may not have been made.
enum class StatusBarType { success, error, info, warning };

// The app's one channel for short status messages (toasts). At most one message is current;
// a new one replaces it at once and restarts the time until it hides. After a hide starts the
// strip leaves (isVisible false) and the text is cleared when the exit animation is over, unless
// another toast arrived meanwhile: that one keeps its text.
// A result that lists what failed (showFailureList) stays until the user closes it: the list would
// otherwise be gone before it is read. A timed toast shown over it covers it for its time only; the
// list comes back when that one leaves or is closed. A newer list replaces it.
class StatusBarService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString message READ messageText NOTIFY messageChanged)
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)

public:
    static StatusBarService &shared();
    explicit StatusBarService(QObject *parent = nullptr);

    std::optional<QString> message() const { return m_message; }
    QString messageText() const { return m_message.value_or(QString()); }
    StatusBarType type() const { return m_type; }
    bool isVisible() const { return m_isVisible; }
    // Whether the toast shown stays until it is closed (a list of failures).
    bool isLasting() const { return m_lasting; }

    // Safe from any thread: the toast shows on a later turn of the main event loop.
    // `duration` is in seconds; negative or not-a-number counts as 0.
    void show(const QString &message, StatusBarType type, double duration = 4.0);
    // A result that names what failed, as an error toast (or `type`) that stays until the user closes it.
    void showFailureList(const QString &message, StatusBarType type = StatusBarType::error);
    // As show(), for a run's result that failed nothing: it replaces an earlier result's list of failures,
    // which does not come back when it leaves.
    void showResult(const QString &message, StatusBarType type, double duration = 4.0);
    // "May or may not" stays where it was said until History settles the change: a toast naming History's
    // unconfirmed entries `entryIds` stays (as a list of failures does) until entriesSettled() has named every
    // one of them, and then gives way to the verdict; it does not come back once a verdict covered it.
    void showUntilSettled(const QString &message, StatusBarType type, const QSet<QUuid> &entryIds);
    // Keeps the toast shown now that way (only while it is `message`, when one is given; decided on a later
    // turn, after toasts asked for before it): for a toast someone else showed about those entries.
    void keepUntilSettled(const QSet<QUuid> &entryIds, const QString &message = {});
    // History settled these entries (confirmed, not made or closed); called before the verdict is shown.
    void entriesSettled(const QSet<QUuid> &entryIds);
    // The entries the toast shown, or the list a timed toast covers, still waits for.
    QSet<QUuid> waitingEntries() const;

    // Starts the exit at once (on a later turn of the event loop); a list a timed toast covered comes back.
    void hide();
    // As show(), but only while the toast shown is `previous` (any state when `previous` is empty);
    // decided on that later turn. A text that changes in place (a countdown) leaves others' toasts alone.
    void replace(const QString &previous, const QString &message, StatusBarType type, double duration);
    // As hide(), but only while the toast shown is `message`.
    void hideIfShowing(const QString &message);

    // Length of the exit animation (300 ms); tests shorten it.
    int exitDurationMs() const { return m_exitDurationMs; }
    void setExitDurationMs(int ms) { m_exitDurationMs = ms; }

signals:
    void messageChanged();
    void typeChanged();
    void isVisibleChanged();
    // Any of the three changed.
    void changed();

private:
    struct Held
    {
        QString message;
        StatusBarType type;
        QSet<QUuid> waiting;
    };
    // `duration` is ignored for a lasting toast.
    void showNow(const QString &message, StatusBarType type, double duration, bool lasting = false);
    // Shows the list a timed toast covered again; false when there is none.
    bool restoreHeld();
    void hideNow();
    void setVisible(bool visible);
    void setMessage(const std::optional<QString> &message);

    std::optional<QString> m_message;
    StatusBarType m_type = StatusBarType::success;
    bool m_isVisible = false;
    bool m_lasting = false;
    // The list of failures a timed toast covers.
    std::optional<Held> m_held;
    // The unconfirmed History entries the lasting toast shown waits for (empty for a list of failures).
    QSet<QUuid> m_waiting;
    int m_exitDurationMs = 300;
    // Bumped by every show and hide: a pending automatic hide only runs while it still matches.
    quint64 m_dismissGeneration = 0;
    // Bumped by every show: a leaving toast only clears the text while no newer toast came.
    quint64 m_showGeneration = 0;
};
