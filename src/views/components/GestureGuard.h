#pragma once

#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <chrono>

class Clock;
class QMouseEvent;

// One gesture acts once. A click that changes what stands under the pointer (opens a page, a detail, a
// sheet or a dialog, closes a dialog, or removes, adds or moves rows in place) marks the spot it was
// pressed at: a later press there (within the double-click distance) reaches nothing, with its
// double-click, moves and release, while the spot is held. The hold lasts holdTime from the marking
// press; a swallowed press that follows the press before it within the desktop's double-click interval
// (a quick burst) holds it holdTime from itself, a slower one restarts nothing, and no hold outlasts
// longestHold after the marking press. So a slow double- or triple-click, and a double-click on a
// removing button, act once whatever the answer time, while a user who clicks again because nothing
// seemed to happen is heard within a second or so. The pointer leaving the spot, or any key press,
// ends the hold: after the keyboard has acted, the next click acts wherever it lands.
//
// Screens call endGesture() where a click changes what is under the pointer; a dialog shown or closed
// while a click is handled does it by itself. Controls meant to be pressed again and again (pager arrows,
// steppers) do not call it. endGesture() does nothing unless the input being handled is a left click
// (no key since its press), so a function that serves both the click and Return may call it.
class GestureGuard : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds holdTime{1000};
    static constexpr std::chrono::milliseconds longestHold{2000};

    // Once per process, after the QApplication exists.
    static void install();
    static GestureGuard *instance();

    // The click being handled ends its gesture. Nothing happens without an installed guard.
    static void endGesture();
    // The click being handled started a change: the rest of its burst (each press at the spot within the
    // double-click interval of the one before) reaches nothing, however soon the change was answered; a
    // slower press is a new try. A click that also ends its gesture keeps the longer hold.
    static void changeStarted();
    // Times presses the window system did not stamp (events made in code); the system clock by default.
    void setClock(const Clock *clock);
    // Whether presses at the spot of the last such click are being kept from the app (tests).
    bool isArmed() const { return m_armed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit GestureGuard(QObject *parent);
    bool filterMouse(QObject *watched, QMouseEvent *event);
    bool isSameEventAgain(QObject *watched, const QMouseEvent *event) const;
    bool atTheSpot(const QPoint &global) const;
    void arm();

    struct Seen
    {
        QEvent::Type type = QEvent::None;
        quint64 timestamp = 0;
        QPoint global;
        Qt::MouseButton button = Qt::NoButton;
        QPointer<QObject> receiver;
        bool viaWindow = false;
    };
    // The last mouse event looked at: a window's event reaches its widget (and an ignored one the widget's
    // parents) as a copy, which is the same event and decided once.
    Seen m_seen;
    Seen m_lastWindowEvent;

    // When a press came: the window system's stamp (0 when it gave none) and this guard's clock.
    struct PressTime
    {
        quint64 stamp = 0;
        std::chrono::steady_clock::time_point at;
    };
    PressTime pressTime(const QMouseEvent *event) const;
    // Milliseconds from `from` to `to`, on the stamps when both have one.
    static qint64 between(const PressTime &from, const PressTime &to);

    const Clock *m_clock = nullptr;

    // The press of the last left click let through.
    PressTime m_origin;
    QPoint m_originGlobal;

    // The marked spot: the press that marked it, the press the hold runs from, the last press there.
    QPoint m_spot;
    PressTime m_markedAt;
    PressTime m_heldFrom;
    PressTime m_lastPressAtSpot;

    // The input being handled is a left click (no key since its press).
    bool m_clickInHand = false;
    bool m_armed = false;
    // The spot is held only for the rest of a burst (a change's button), not for holdTime.
    bool m_burstOnly = false;
    // A press was kept away: its moves and its release are too.
    bool m_swallowing = false;
};
