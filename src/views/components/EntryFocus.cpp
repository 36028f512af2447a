/*
 * Keeps, on a screen, a callback that names its entry control, and asks it each time the screen is
 * given the keyboard. The callback lives in a direct child object found by name, so it is
 * destroyed with the screen.
 */
#include "views/components/EntryFocus.h"

#include <QObject>
#include <QWidget>

namespace {

class EntryControl : public QObject
{
public:
    EntryControl(QWidget *screen, std::function<QWidget *()> control) : QObject(screen), answer(std::move(control))
    {
        setObjectName(QStringLiteral("entryFocus"));
    }

    std::function<QWidget *()> answer;
};

} // namespace

void setEntryFocus(QWidget *screen, std::function<QWidget *()> control)
{
    // A second call replaces the first; otherwise the search by name could still find the old
    // callback.
    delete screen->findChild<QObject *>(QStringLiteral("entryFocus"), Qt::FindDirectChildrenOnly);
    new EntryControl(screen, std::move(control));
}

void focusEntry(QWidget *screen)
{
    if (!screen)
        return;
    QWidget *target = screen;
    QObject *named = screen->findChild<QObject *>(QStringLiteral("entryFocus"), Qt::FindDirectChildrenOnly);
    if (auto *entry = dynamic_cast<EntryControl *>(named)) {
        QWidget *control = entry->answer ? entry->answer() : nullptr;
        // isVisibleTo() leaves out whether the screen itself is shown, so the control can be
        // chosen before the screen appears.
        if (control && control->isVisibleTo(screen) && control->isEnabled())
            target = control;
    }
    target->setFocus(Qt::OtherFocusReason);
}

bool holdsKeyboard(const QWidget *part)
{
    if (!part)
        return false;
    // The window's own record: it holds while a sheet over the window has the keyboard.
    const QWidget *window = part->window();
    const QWidget *focus = window->focusWidget();
    return !focus || focus == window || focus == part || part->isAncestorOf(focus);
}
