#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>

class QMouseEvent;

// One gesture acts once. A click that replaces what stands under the pointer (opens a page, a detail or a
// sheet) ends its gesture there: the rest of it (a second press within the double-click time and distance
// of the click's press, the double-click Qt makes of it, their moves and release) reaches nothing, wherever
// it lands in the app. Without this the second press of a habitual double-click on a row acts on whatever
// control the opened page put under the pointer.
//
// Screens call endGesture() where a click replaces the page; a dialog shown while a click is handled ends
// the gesture by itself. The keyboard is untouched: endGesture() does nothing unless the input being
// handled is a left press or release, so a function that serves both the click and Return may call it.
class GestureGuard : public QObject
{
    Q_OBJECT
public:
    // Once per process, after the QApplication exists.
    static void install();
    static GestureGuard *instance();

    // The click being handled ends its gesture. Nothing happens without an installed guard.
    static void endGesture();
    // Whether the rest of a gesture is being kept from the app (tests).
    bool isArmed() const { return m_armed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit GestureGuard(QObject *parent);
    bool filterMouse(QObject *watched, QMouseEvent *event);
    bool isSameEventAgain(QObject *watched, const QMouseEvent *event) const;
    bool withinGesture(const QMouseEvent *event) const;
    void arm();

    struct Seen
    {
        int type = 0;
        quint64 timestamp = 0;
        QPoint global;
        int button = 0;
        QPointer<QObject> receiver;
        bool viaWindow = false;
    };
    // The last mouse event looked at: a window's event reaches its widget (and an ignored one the widget's
    // parents) as a copy, which is the same event and decided once.
    Seen m_seen;
    Seen m_lastWindowEvent;

    // The press of the last left click.
    quint64 m_originTimestamp = 0;
    QElapsedTimer m_originClock;
    QPoint m_originGlobal;

    // The input being handled is a left click (no key since its press).
    bool m_clickInHand = false;
    bool m_armed = false;
    // A press was kept away: its moves and its release are too.
    bool m_swallowing = false;
};
