/*
 * Keeps one current toast and, at most, one list set aside beneath it. The public calls that
 * change the toast only post a lambda to the object's event loop, so state changes run one at a
 * time in the thread the object lives in. Showing goes through showNow and closing through
 * hideNow, and both may hand over to restoreHeld. Timers are not stopped: each remembers a
 * generation counter and does nothing once that counter has moved on.
 */
#include "services/StatusBarService.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <climits>
#include <cmath>

namespace {

// The range is checked before the conversion, because turning an out-of-range double into an int
// is undefined. For example 4.0 gives 4000, 0.0004 rounds to 0, and 3000000 seconds would be
// 3000000000 ms, so it is cut to INT_MAX.
int durationToMs(double seconds)
{
    if (!(seconds > 0)) // negative, zero or NaN
        return 0;
    const double ms = seconds * 1000.0;
    if (!std::isfinite(ms) || ms >= double(INT_MAX))
        return INT_MAX;
    return int(std::lround(ms));
}

} // namespace

StatusBarService &StatusBarService::shared()
{
    // Initialised once even when several threads ask together, and not deleted here, so pending
    // lambdas and timers keep a valid target.
    static StatusBarService *instance = [] {
        auto *service = new StatusBarService();
        // Made on whichever thread asked first; it lives on the main thread.
        if (QCoreApplication::instance() && service->thread() != QCoreApplication::instance()->thread())
            service->moveToThread(QCoreApplication::instance()->thread());
        return service;
    }();
    return *instance;
}

StatusBarService::StatusBarService(QObject *parent) : QObject(parent) {}

void StatusBarService::show(const QString &message, StatusBarType type, double duration)
{
    QMetaObject::invokeMethod(
        this, [this, message, type, duration] { showNow(message, type, duration); }, Qt::QueuedConnection);
}

void StatusBarService::showFailureList(const QString &message, StatusBarType type)
{
    QMetaObject::invokeMethod(
        this, [this, message, type] { showNow(message, type, 0, true); }, Qt::QueuedConnection);
}

void StatusBarService::showResult(const QString &message, StatusBarType type, double duration)
{
    QMetaObject::invokeMethod(
        this,
        [this, message, type, duration] {
            // Both are cleared before showNow, which would otherwise set the visible lasting toast
            // aside and bring it back later.
            m_held.reset();
            m_lasting = false;
            showNow(message, type, duration);
        },
        Qt::QueuedConnection);
}

void StatusBarService::showUntilSettled(const QString &message, StatusBarType type, const QSet<QUuid> &entryIds)
{
    QMetaObject::invokeMethod(
        this,
        [this, message, type, entryIds] {
            showNow(message, type, 0, true);
            // Set after showNow, which empties m_waiting.
            m_waiting = entryIds;
        },
        Qt::QueuedConnection);
}

void StatusBarService::keepUntilSettled(const QSet<QUuid> &entryIds, const QString &message)
{
    QMetaObject::invokeMethod(
        this,
        [this, entryIds, message] {
            if (!m_isVisible || !m_message || (!message.isEmpty() && *m_message != message))
                return;
            if (m_lasting && m_waiting.isEmpty()) {
                // A list of failures: it stays as it is, and now gives way once these entries are settled.
                m_waiting = entryIds;
                return;
            }
            const StatusBarType type = m_type;
            // Showing the same text again as lasting moves the dismiss generation on, so the timer
            // already running for it no longer hides it. The new ids replace those it waited for.
            showNow(*m_message, type, 0, true);
            m_waiting = entryIds;
        },
        Qt::QueuedConnection);
}

void StatusBarService::entriesSettled(const QSet<QUuid> &entryIds)
{
    QMetaObject::invokeMethod(
        this,
        [this, entryIds] {
            // An empty set means a plain list of failures, which settling does not remove. With A
            // and B waiting, settling A leaves B and the list stays held; settling B then drops
            // it.
            if (m_held && !m_held->waiting.isEmpty()) {
                m_held->waiting.subtract(entryIds);
                if (m_held->waiting.isEmpty())
                    m_held.reset();
            }
            if (m_lasting && !m_waiting.isEmpty()) {
                m_waiting.subtract(entryIds);
                if (m_waiting.isEmpty()) {
                    // Said out: the verdict that follows replaces it, and without one it leaves as a toast does.
                    m_lasting = false;
                    // A new generation for this countdown: a show or hide within the four seconds
                    // makes it lapse.
                    const quint64 dismiss = ++m_dismissGeneration;
                    QTimer::singleShot(durationToMs(4.0), this, [this, dismiss] {
                        if (dismiss == m_dismissGeneration)
                            hideNow();
                    });
                }
            }
        },
        Qt::QueuedConnection);
}

// Reads the members directly instead of posting, so call it in the object's thread; a show still
// queued is not counted yet.
QSet<QUuid> StatusBarService::waitingEntries() const
{
    QSet<QUuid> ids = m_waiting;
    if (m_held)
        ids.unite(m_held->waiting);
    return ids;
}

void StatusBarService::hide()
{
    QMetaObject::invokeMethod(this, [this] { hideNow(); }, Qt::QueuedConnection);
}

void StatusBarService::replace(const QString &previous, const QString &message, StatusBarType type, double duration)
{
    QMetaObject::invokeMethod(
        this,
        [this, previous, message, type, duration] {
            if (previous.isEmpty() || (m_isVisible && m_message == previous))
                showNow(message, type, duration);
        },
        Qt::QueuedConnection);
}

void StatusBarService::hideIfShowing(const QString &message)
{
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            if (m_isVisible && m_message == message)
                hideNow();
        },
        Qt::QueuedConnection);
}

void StatusBarService::showNow(const QString &message, StatusBarType type, double duration, bool lasting)
{
    const quint64 dismiss = ++m_dismissGeneration; // cancels any pending automatic hide
    ++m_showGeneration;

    // Runs before the fields below are overwritten, since it saves the old text, type and ids. If
    // toast A covers list L and toast B then replaces A, m_lasting is already false, so L stays
    // held and A is not saved.
    if (lasting)
        m_held.reset(); // the newer list is the one to read
    else if (m_lasting && m_isVisible && m_message)
        m_held = Held{*m_message, m_type, m_waiting};
    m_lasting = lasting;
    m_waiting.clear();
    setMessage(message);
    if (m_type != type) {
        m_type = type;
        emit typeChanged();
        emit changed();
    }
    setVisible(true);
    if (lasting)
        return;

    const quint64 shown = m_showGeneration;
    QTimer::singleShot(durationToMs(duration), this, [this, dismiss, shown] {
        if (dismiss != m_dismissGeneration)
            return;
        if (restoreHeld())
            return;
        setVisible(false);
        // Going invisible leaves both counters alone, so the text is cleared unless a show or hide
        // came during the exit; hideNow starts its own clearing timer.
        QTimer::singleShot(m_exitDurationMs, this, [this, dismiss, shown] {
            if (dismiss == m_dismissGeneration && shown == m_showGeneration)
                setMessage(std::nullopt);
        });
    });
}

bool StatusBarService::restoreHeld()
{
    if (!m_held)
        return false;
    // A copy, because showNow resets m_held for a lasting toast.
    const Held held = *m_held;
    showNow(held.message, held.type, 0, true);
    m_waiting = held.waiting;
    return true;
}

void StatusBarService::hideNow()
{
    // Closing a timed toast over a list uncovers the list; a second hide finds nothing held and
    // closes it.
    if (m_isVisible && restoreHeld())
        return;
    m_held.reset();
    m_lasting = false;
    m_waiting.clear();
    ++m_dismissGeneration;
    setVisible(false);
    const quint64 shown = m_showGeneration;
    QTimer::singleShot(m_exitDurationMs, this, [this, shown] {
        // A toast shown during the exit keeps its text.
        if (shown == m_showGeneration)
            setMessage(std::nullopt);
    });
}

void StatusBarService::setVisible(bool visible)
{
    if (m_isVisible == visible)
        return;
    m_isVisible = visible;
    emit isVisibleChanged();
    emit changed();
}

void StatusBarService::setMessage(const std::optional<QString> &message)
{
    if (m_message == message)
        return;
    m_message = message;
    emit messageChanged();
    emit changed();
}
