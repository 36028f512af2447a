#include "views/components/ChangeOnce.h"

#include "views/components/GestureGuard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QWidget>

namespace {

constexpr const char *madeProperty = "changeMade";

} // namespace

namespace ChangeOnce {

void guard(QAbstractButton *button)
{
    QObject::connect(button, &QAbstractButton::clicked, button, [] { GestureGuard::changeStarted(); });
}

void made(QWidget *surface)
{
    if (!surface)
        return;
    surface->setProperty(madeProperty, true);
    QWidget *focus = QApplication::focusWidget();
    const bool focusInside = focus && (focus == surface || surface->isAncestorOf(focus));
    // A disabled control passes the focus on down the window's chain, to a control the user never
    // touched (the sidebar's account chooser): it stays with the window.
    if (focusInside && !surface->isWindow())
        surface->window()->setFocus(Qt::OtherFocusReason);
    surface->setEnabled(false);
}

bool isMade(const QWidget *surface)
{
    return surface && surface->property(madeProperty).toBool();
}

} // namespace ChangeOnce
