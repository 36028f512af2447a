#pragma once

#include <QObject>
#include <QSize>

class QMainWindow;
class QScrollArea;
class QWidget;

// The main window fits the screen it opens on. It has a least size for its content; where the screen's
// available area is smaller than that (with the menu bar and the window's frame), the window yields to the
// screen and its content takes the room left, scrolling only where its own layout needs more, so that
// nothing is drawn off the screen. On a larger screen nothing of this shows: the window keeps its least size
// and the content never scrolls.
class WindowFit : public QObject
{
    Q_OBJECT
public:
    // The least size of the main window's content.
    static constexpr QSize leastContent{800, 600};

    // Wraps `content` as the window's central widget: a frameless area that scrolls only when the window
    // is smaller than what `content`'s layout needs.
    static QScrollArea *scrollingWhenSmall(QWidget *content);
    // Opens `window` at `wanted`, cut to its screen's available area, and keeps its least size within
    // whatever screen it is on. The window's central widget is the one scrollingWhenSmall made.
    static void fit(QMainWindow *window, QSize wanted);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WindowFit(QMainWindow *window, QSize wanted);
    // The room the screen leaves the content: its available area less the frame and the menu bar.
    QSize roomForContent() const;
    // What the window's frame adds to its size.
    QSize decoration() const;
    void yieldToScreen();
    // Cuts the window, frame included, to the screen's available area; run as it is shown (before it is on
    // the screen) and when it is first exposed (framed and placed by the desktop).
    void fitOnScreen();

    QMainWindow *m_window;
    QSize m_wanted;
    bool m_shown = false;
    // Exposed once: the desktop has framed and placed the window.
    bool m_placed = false;
};
