/*
 * An event filter on the view's viewport turns auto-scroll off for the length of a mouse press and
 * lets the press through.
 */
#include "views/components/PressInPlace.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPointer>

namespace {

class PressInPlace : public QObject
{
public:
    explicit PressInPlace(QAbstractItemView *view) : QObject(view), m_view(view) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A view with auto-scroll already off is left alone, or the queued call would switch it
        // on.
        if (event->type() == QEvent::MouseButtonPress && m_view->hasAutoScroll()) {
            // The view decides on its late scroll while it handles the press: off until that is done.
            m_view->setAutoScroll(false);
            // Queued, so it runs after the view has handled this press; the guarded pointer covers
            // a view deleted meanwhile.
            QMetaObject::invokeMethod(
                this, [view = QPointer<QAbstractItemView>(m_view)] {
                    if (view)
                        view->setAutoScroll(true);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QAbstractItemView *m_view;
};

} // namespace

void keepItemsInPlaceOnPress(QAbstractItemView *view)
{
    view->viewport()->installEventFilter(new PressInPlace(view));
}
