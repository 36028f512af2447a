#include "views/components/GestureGuard.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

namespace {

GestureGuard *&sharedGuard()
{
    static GestureGuard *guard = nullptr;
    return guard;
}

} // namespace

GestureGuard::GestureGuard(QObject *parent) : QObject(parent) {}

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

void GestureGuard::arm()
{
    m_armed = true;
    m_swallowing = false;
}

bool GestureGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        m_clickInHand = false;
        return false;
    case QEvent::Show:
        // A sheet or a confirmation the click opened: the rest of the gesture must not answer it.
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

bool GestureGuard::withinGesture(const QMouseEvent *event) const
{
    if (event->button() != Qt::LeftButton || !m_originClock.isValid())
        return false;
    const QStyleHints *hints = QGuiApplication::styleHints();
    const quint64 interval = quint64(std::max(0, hints->mouseDoubleClickInterval()));
    // The double-click time counts between the presses, as the window system stamps them; events made
    // in code carry no stamp and count by the clock.
    const bool soon = event->timestamp() != 0 && m_originTimestamp != 0
                          ? event->timestamp() >= m_originTimestamp && event->timestamp() - m_originTimestamp < interval
                          : quint64(m_originClock.elapsed()) < interval;
    const QPoint moved = event->globalPosition().toPoint() - m_originGlobal;
    const int distance = hints->mouseDoubleClickDistance();
    return soon && std::abs(moved.x()) <= distance && std::abs(moved.y()) <= distance;
}

bool GestureGuard::filterMouse(QObject *watched, QMouseEvent *event)
{
    const bool viaWindow = watched->isWindowType();
    if (!viaWindow && !watched->isWidgetType())
        return false;
    if (!viaWindow && isSameEventAgain(watched, event))
        return false;
    m_seen = {event->type(), event->timestamp(), event->globalPosition().toPoint(), event->button(), watched, viaWindow};
    if (viaWindow)
        m_lastWindowEvent = m_seen;

    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (m_armed) {
            if (withinGesture(event)) {
                m_swallowing = true;
                return true;
            }
            m_armed = false;
        }
        m_swallowing = false;
        if (event->type() == QEvent::MouseButtonPress) {
            m_clickInHand = event->button() == Qt::LeftButton;
            if (m_clickInHand) {
                m_originTimestamp = event->timestamp();
                m_originClock.start();
                m_originGlobal = event->globalPosition().toPoint();
            }
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (m_swallowing) {
            if (event->buttons() == Qt::NoButton)
                m_swallowing = false;
            return true;
        }
        return false;
    case QEvent::MouseMove:
        return m_swallowing;
    default:
        return false;
    }
}
