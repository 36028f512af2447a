#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Shows which control has the keyboard: a ring in the accent colour around the focused control, drawn
// over its window, whatever the control's own style paints. It follows focus that the keyboard moved
// (Tab, Backtab, a shortcut, an arrow key) and stays away for a click, a window coming back or focus
// given by code; a mouse press anywhere puts it away. Focus that moves on its own after a click (the
// clicked control went away and Qt passes focus along as if by Tab) is the pointer's, not the keyboard's. Panels (containers, scroll areas, frames, stacked
// pages) get none; lists and editors do. A list that marks its current item itself (the list kit's ring)
// sets the property "marksOwnFocus" and gets no second ring.
class KeyboardFocusRing : public QObject
{
    Q_OBJECT
public:
    // Once per process, after the QApplication exists.
    static void install();
    static KeyboardFocusRing *instance();

    // The control the ring is around, if it is shown (tests).
    QWidget *target() const;
    // Whether the widget is a control the ring goes around when the keyboard lands on it.
    static bool framesWidget(const QWidget *widget);
    // Whether `widget` has focus that the keyboard gave it (or moved inside it, for a list's arrows):
    // what a control that paints its own focus mark asks instead of hasFocus(). Without an installed
    // ring, plain focus.
    static bool hasKeyboardFocus(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KeyboardFocusRing(QObject *parent);
    void follow(QWidget *widget);
    void place();
    void hide();
    static void forgetKeyboardFocusChange(QWidget *window);

    QPointer<QWidget> m_target;
    // The widget whose focus the keyboard gave, ringed or not (a list marks its own).
    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_ring;
    // An arrow key is being handled: the focus it moves is the keyboard's.
    bool m_arrowKeyDown = false;
    // The pointer was used after the last key: focus passed along as if by Tab is not the keyboard's.
    bool m_pointerLast = false;
};
