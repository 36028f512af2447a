#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Shows which control has the keyboard: a ring in the accent colour around the focused control, drawn
// over its window, whatever the control's own style paints. It follows focus that arrives by the keyboard
// (Tab, a shortcut, a window coming back) and stays away for a click. A list that marks its current item
// itself (the list kit's ring) sets the property "marksOwnFocus" and gets no second ring.
class KeyboardFocusRing : public QObject
{
    Q_OBJECT
public:
    // Once per process, after the QApplication exists.
    static void install();
    static KeyboardFocusRing *instance();

    // The control the ring is around, if it is shown (tests).
    QWidget *target() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KeyboardFocusRing(QObject *parent);
    void follow(QWidget *widget);
    void place();
    void hide();

    QPointer<QWidget> m_target;
    QPointer<QWidget> m_ring;
};
