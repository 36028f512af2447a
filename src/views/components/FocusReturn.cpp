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

bool FocusReturn::eventFilter(QObject *watched, QEvent *event)
{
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
