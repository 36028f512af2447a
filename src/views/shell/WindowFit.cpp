#include "views/shell/WindowFit.h"

#include <QEvent>
#include <QLayout>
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
    // The least size is the window's, not the content's: where the screen leaves less, the content takes what
    // its own layout needs, so the window scrolls only as far as that, and never sideways by a bar's width.
    area->setMinimumSize(leastContent);
    area->setWidget(content);
    return area;
}

void WindowFit::fit(QMainWindow *window, QSize wanted)
{
    auto *fit = new WindowFit(window, wanted);
    // Before the window is shown its frame is not known: this first cut leaves it out, the show corrects it.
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
    // The window keeps its least size wherever the screen has room for it, and yields where it has not.
    auto *area = qobject_cast<QScrollArea *>(m_window->centralWidget());
    if (!area)
        return;
    area->setMinimumSize(leastContent.boundedTo(roomForContent().expandedTo(QSize(1, 1))));
}

void WindowFit::fitOnScreen()
{
    yieldToScreen();
    // The least size just set reaches the window only when its layout next runs, a posted event away; until
    // then a resize is held to the old least size, the screen's whole width, and the frame goes past it.
    if (QLayout *layout = m_window->layout())
        layout->activate();
    const QScreen *screen = m_window->screen();
    if (!screen || m_window->isMaximized() || m_window->isFullScreen())
        return;
    const QRect available = screen->availableGeometry();
    const QSize decoration = this->decoration();
    const QSize size = m_window->size().boundedTo(available.size() - decoration);
    if (size != m_window->size())
        m_window->resize(size);
    // Where a window first goes is the desktop's to choose once it is on the screen; only a window already
    // placed is moved, and only as far as the screen needs.
    if (!m_window->isVisible() || (!m_placed && !m_window->testAttribute(Qt::WA_Moved)))
        return;
    const QRect frame(m_window->frameGeometry().topLeft(), size + decoration);
    if (available.contains(frame))
        return;
    const int x = std::clamp(frame.x(), available.left(), available.left() + available.width() - frame.width());
    const int y = std::clamp(frame.y(), available.top(), available.top() + available.height() - frame.height());
    m_window->move(x, y);
}

bool WindowFit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Show && !m_shown) {
        m_shown = true;
        QWindow *handle = m_window->windowHandle();
        if (handle) {
            connect(handle, &QWindow::screenChanged, this, &WindowFit::yieldToScreen);
            handle->installEventFilter(this);
        }
        // The window is not on the screen yet: cut now what the platform already knows of its frame, so that
        // it is never drawn larger than the screen.
        fitOnScreen();
    } else if (watched == m_window->windowHandle() && event->type() == QEvent::Expose && !m_placed &&
               m_window->windowHandle()->isExposed()) {
        // On the screen now, framed and placed: some desktops tell the frame only here.
        m_placed = true;
        watched->removeEventFilter(this);
        fitOnScreen();
    }
    return QObject::eventFilter(watched, event);
}
