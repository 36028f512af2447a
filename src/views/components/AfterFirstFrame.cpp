#include "views/components/AfterFirstFrame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

using namespace std::chrono_literals;

// A window that is shown but never exposed (minimised at start, an unmapped test window) must not hold
// the work back for long.
constexpr auto longestWait = 300ms;

class FirstFrameWatch : public QObject
{
public:
    FirstFrameWatch(QWidget *widget, QWindow *window, std::function<void()> work)
        : QObject(widget), m_work(std::move(work))
    {
        window->installEventFilter(this);
        QTimer::singleShot(longestWait, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The frame is drawn while this Expose is delivered: the queued run comes after it.
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(this, [this] { run(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void run()
    {
        if (!m_work)
            return;
        auto work = std::move(m_work);
        m_work = nullptr;
        deleteLater();
        work();
    }

    std::function<void()> m_work;
};

} // namespace

void afterFirstFrame(QWidget *widget, std::function<void()> work)
{
    QWindow *window = widget->window()->windowHandle();
    if (!window || window->isExposed()) {
        QTimer::singleShot(0, widget, std::move(work));
        return;
    }
    new FirstFrameWatch(widget, window, std::move(work));
}
