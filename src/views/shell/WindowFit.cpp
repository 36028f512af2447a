#include "views/shell/WindowFit.h"

#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>

#include <algorithm>

QScrollArea *WindowFit::scrollingWhenSmall(QWidget *content)
{
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("windowContentScroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A panel: Tab goes to the content's controls, which the area brings into view.
    area->setFocusPolicy(Qt::NoFocus);
    area->setMinimumSize(content->minimumSize());
    area->setWidget(content);
    return area;
}

void WindowFit::fit(QMainWindow *window, QSize wanted)
{
    auto *fit = new WindowFit(window, wanted);
    // Before the window is shown its frame is not known: the first cut leaves it out, the show corrects it.
    fit->yieldToScreen();
    window->resize(wanted.boundedTo(fit->roomForContent() + QSize(0, window->menuBar()->sizeHint().height())));
}

WindowFit::WindowFit(QMainWindow *window, QSize wanted) : QObject(window), m_window(window), m_wanted(wanted)
{
    window->installEventFilter(this);
}

QSize WindowFit::decoration() const
{
    // The platform knows the frame once the window exists, before the window's own frame geometry says so.
    if (const QWindow *handle = m_window->windowHandle()) {
        const QMargins margins = handle->frameMargins();
        return QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    }
    return m_window->frameGeometry().size() - m_window->geometry().size();
}

QSize WindowFit::roomForContent() const
{
    const QScreen *screen = m_window->screen();
    if (!screen)
        return leastContent;
    const QSize decoration = this->decoration();
    const int menuBar = m_window->menuBar()->isVisible() ? m_window->menuBar()->height()
                                                         : m_window->menuBar()->sizeHint().height();
    return screen->availableGeometry().size() - decoration - QSize(0, menuBar);
}

void WindowFit::yieldToScreen()
{
    // The content keeps its least size wherever the screen has room for it, and scrolls where it has not.
    auto *area = qobject_cast<QScrollArea *>(m_window->centralWidget());
    if (!area)
        return;
    const QSize least = area->widget() ? area->widget()->minimumSize() : leastContent;
    area->setMinimumSize(least.boundedTo(roomForContent().expandedTo(QSize(1, 1))));
}

void WindowFit::fitOnScreen()
{
    yieldToScreen();
    const QScreen *screen = m_window->screen();
    if (!screen || m_window->isMaximized() || m_window->isFullScreen())
        return;
    const QRect available = screen->availableGeometry();
    const QSize decoration = this->decoration();
    const QRect frame(m_window->frameGeometry().topLeft(), m_window->size() + decoration);
    if (available.contains(frame))
        return;
    // Cut to the area, frame included, then moved into it.
    const QSize size = m_window->size().boundedTo(available.size() - decoration);
    m_window->resize(size);
    const QSize outer = size + decoration;
    const int x = std::clamp(frame.x(), available.left(), available.left() + available.width() - outer.width());
    const int y = std::clamp(frame.y(), available.top(), available.top() + available.height() - outer.height());
    m_window->move(x, y);
}

bool WindowFit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Show && !m_shown) {
        m_shown = true;
        // The frame and the screen are known once the window is on it.
        if (QWindow *handle = m_window->windowHandle())
            connect(handle, &QWindow::screenChanged, this, &WindowFit::yieldToScreen);
        QMetaObject::invokeMethod(this, &WindowFit::fitOnScreen, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
