/*
 * Watches the application's mouse events and swallows presses that land where an earlier click
 * already changed the screen. A left press that is let through records its place and time. When
 * that click calls endGesture() or changeStarted(), or a dialog shows or hides, arm() copies the
 * record into the marked spot. filterMouse() tests later presses against the spot and drops the
 * mark at the first one out of its range or time.
 */
#include "views/components/GestureGuard.h"

#include "platform/Clock.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

namespace {

GestureGuard *&sharedGuard()
{
    static GestureGuard *guard = nullptr;
    return guard;
}

} // namespace

GestureGuard::GestureGuard(QObject *parent) : QObject(parent), m_clock(&Clock::system()) {}

void GestureGuard::install()
{
    if (sharedGuard() || !qApp)
        return;
    sharedGuard() = new GestureGuard(qApp);
    qApp->installEventFilter(sharedGuard());
}

GestureGuard *GestureGuard::instance()
{
    return sharedGuard();
}

void GestureGuard::endGesture()
{
    if (GestureGuard *guard = sharedGuard(); guard && guard->m_clickInHand)
        guard->arm();
}

void GestureGuard::changeStarted()
{
    // A guard already armed is left alone, so a change started after endGesture() does not cut the
    // longer hold down to a burst. In the other order endGesture() arms again, which clears
    // m_burstOnly.
    GestureGuard *guard = sharedGuard();
    if (!guard || !guard->m_clickInHand || guard->m_armed)
        return;
    guard->arm();
    guard->m_burstOnly = true;
}

void GestureGuard::setClock(const Clock *clock)
{
    // The clock is not owned, so it must outlive its use here; null goes back to the system clock.
    m_clock = clock ? clock : &Clock::system();
}

void GestureGuard::arm()
{
    m_armed = true;
    m_burstOnly = false;
    // Times run from the press, not from this call: armed 300 ms after the press, the spot is held
    // for 700 ms more.
    m_spot = m_originGlobal;
    m_markedAt = m_origin;
    m_heldFrom = m_origin;
    m_lastPressAtSpot = m_origin;
}

GestureGuard::PressTime GestureGuard::pressTime(const QMouseEvent *event) const
{
    return {event->timestamp(), m_clock->monotonic()};
}

qint64 GestureGuard::between(const PressTime &from, const PressTime &to)
{
    // The two scales have no common zero, so one missing stamp puts both ends on the clock.
    if (from.stamp != 0 && to.stamp != 0)
        return qint64(to.stamp) - qint64(from.stamp);
    return std::chrono::duration_cast<std::chrono::milliseconds>(to.at - from.at).count();
}

bool GestureGuard::atTheSpot(const QPoint &global) const
{
    // Each axis is tested alone, so the spot is a square: with a distance of 5, a press 5 right
    // and 5 down is inside, one 6 right is not.
    const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    const QPoint moved = global - m_spot;
    return std::abs(moved.x()) <= distance && std::abs(moved.y()) <= distance;
}

bool GestureGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    // A key taken as a shortcut sends no KeyPress, so the override that comes first is watched
    // too.
    case QEvent::ShortcutOverride:
        // The keyboard acted: whatever the pointer does next is a gesture of its own.
        m_clickInHand = false;
        m_armed = false;
        return false;
    case QEvent::Show:
    case QEvent::Hide:
        // A sheet or a confirmation the click opened or closed: what was under the pointer is not any more.
        if (m_clickInHand && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow() &&
            qobject_cast<QDialog *>(watched))
            arm();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        return filterMouse(watched, static_cast<QMouseEvent *>(event));
    default:
        return false;
    }
}

bool GestureGuard::isSameEventAgain(QObject *watched, const QMouseEvent *event) const
{
    const auto same = [event](const Seen &seen) {
        return seen.type == event->type() && seen.timestamp == event->timestamp() &&
               seen.global == event->globalPosition().toPoint() && seen.button == event->button();
    };
    auto *widget = static_cast<QWidget *>(watched);
    // A window's event handed on to the widget under the pointer.
    if (same(m_lastWindowEvent) && m_lastWindowEvent.receiver && widget->window()->windowHandle() == m_lastWindowEvent.receiver)
        return true;
    // An ignored event going on to the parent.
    if (same(m_seen) && !m_seen.viaWindow && m_seen.receiver && m_seen.receiver->isWidgetType() &&
        widget->isAncestorOf(static_cast<QWidget *>(m_seen.receiver.data())))
        return true;
    return false;
}

bool GestureGuard::filterMouse(QObject *watched, QMouseEvent *event)
{
    const bool viaWindow = watched->isWindowType();
    if (!viaWindow && !watched->isWidgetType())
        return false;
    // Judging a copy again could swallow the click itself: if a child arms the guard on the press
    // and ignores the event, its parent's copy arrives at the spot 0 ms later.
    if (!viaWindow && isSameEventAgain(watched, event))
        return false;
    const QPoint global = event->globalPosition().toPoint();
    m_seen = {event->type(), event->timestamp(), global, event->button(), watched, viaWindow};
    if (viaWindow)
        m_lastWindowEvent = m_seen;

    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const PressTime now = pressTime(event);
        if (m_armed && m_burstOnly) {
            // With an interval of 400 ms, presses at 0, 300 and 600 are one burst; one at 1100
            // disarms the guard and goes on as an ordinary press.
            const qint64 sinceLast = between(m_lastPressAtSpot, now);
            if (atTheSpot(global) && sinceLast >= 0 &&
                sinceLast < QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
                if (event->type() == QEvent::MouseButtonPress)
                    m_lastPressAtSpot = now;
                m_swallowing = true;
                return true;
            }
            m_armed = false;
        }
        if (m_armed) {
            // With the same 400 ms, presses at 0 and 700 leave m_heldFrom at 0, so one at 1100 is
            // let through. Presses every 300 ms keep moving it, until the one at 2100 exceeds
            // longestHold.
            const qint64 held = between(m_heldFrom, now);
            const qint64 marked = between(m_markedAt, now);
            if (atTheSpot(global) && held >= 0 && held < holdTime.count() && marked < longestHold.count()) {
                if (event->type() == QEvent::MouseButtonPress) {
                    // Only a burst (a quick double- or triple-click) keeps the spot held longer.
                    const qint64 sinceLast = between(m_lastPressAtSpot, now);
                    if (sinceLast >= 0 && sinceLast < QGuiApplication::styleHints()->mouseDoubleClickInterval())
                        m_heldFrom = now;
                    m_lastPressAtSpot = now;
                }
                m_swallowing = true;
                return true;
            }
            m_armed = false;
        }
        m_swallowing = false;
        if (event->type() == QEvent::MouseButtonPress) {
            // Another button takes the click out of hand, so endGesture() does nothing while that
            // press is handled.
            m_clickInHand = event->button() == Qt::LeftButton;
            if (m_clickInHand) {
                m_origin = now;
                m_originGlobal = global;
            }
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (m_swallowing) {
            // buttons() lists what is still down after this release, so swallowing lasts until the
            // last button is up.
            if (event->buttons() == Qt::NoButton)
                m_swallowing = false;
            return true;
        }
        return false;
    case QEvent::MouseMove:
        // The pointer left the spot: what it comes back to, it can see.
        if (m_armed && !atTheSpot(global))
            m_armed = false;
        // This holds even once the spot is left, so no widget sees a drag whose press it never
        // got.
        return m_swallowing;
    default:
        return false;
    }
}
