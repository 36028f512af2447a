#include "views/components/FocusReturn.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

FocusReturn *&sharedFocusReturn()
{
    static FocusReturn *instance = nullptr;
    return instance;
}

} // namespace

FocusReturn::FocusReturn(QObject *parent) : QObject(parent) {}

void FocusReturn::install()
{
    if (sharedFocusReturn() || !qApp)
        return;
    sharedFocusReturn() = new FocusReturn(qApp);
    qApp->installEventFilter(sharedFocusReturn());
}

namespace {

// Whether `window` lies under the open modal dialog `modal`: the window it was opened over (or one of
// that window's own owners), or any other window when it blocks the whole application.
bool isUnder(const QWidget *window, const QWidget *modal)
{
    if (window == modal)
        return false;
    for (const QWidget *up = window->parentWidget(); up; up = up->parentWidget())
        if (up == modal)
            return false; // a window of the dialog's own
    if (modal->windowModality() == Qt::ApplicationModal)
        return true;
    for (const QWidget *owner = modal->parentWidget(); owner; owner = owner->parentWidget())
        if (owner->window() == window)
            return true;
    return false;
}

} // namespace

bool FocusReturn::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()) {
        // A press on a window under an open dialog (the second press of the double-click that opened it)
        // makes the window system activate that window, whose keys then go nowhere: the dialog takes the
        // keyboard back.
        const QPointer<QWidget> activated(static_cast<QWidget *>(watched));
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && !QApplication::activePopupWidget() && isUnder(activated, modal)) {
            QTimer::singleShot(0, this, [activated, dialog = QPointer<QWidget>(modal)] {
                if (dialog && dialog->isVisible() && activated && QApplication::activeWindow() == activated.data())
                    dialog->activateWindow();
            });
        }
        return false;
    }
    if (event->type() != QEvent::Hide || !watched->isWidgetType())
        return false;
    auto *dialog = qobject_cast<QDialog *>(watched);
    if (!dialog || !dialog->isWindow() || !dialog->parentWidget())
        return false;
    const QPointer<QWidget> owner(dialog->parentWidget()->window());
    const QPointer<QDialog> closed(dialog);
    // After the window system has said which window is active now, if it said any.
    QTimer::singleShot(0, this, [owner, closed] {
        if (!owner || !owner->isVisible() || owner->isMinimized())
            return;
        const QWidget *active = QApplication::activeWindow();
        if (active && active->isVisible() && active != closed.data())
            return;
        // A dialog still open over the owner takes the keyboard instead.
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            modal->activateWindow();
            return;
        }
        owner->activateWindow();
    });
    return false;
}
