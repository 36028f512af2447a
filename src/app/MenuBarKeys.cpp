#include "app/MenuBarKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

void MenuBarKeys::install(QMenuBar *bar)
{
    bar->installEventFilter(new MenuBarKeys(bar));
}

MenuBarKeys::MenuBarKeys(QMenuBar *bar) : QObject(bar), m_bar(bar) {}

bool MenuBarKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_bar || event->type() != QEvent::KeyPress || !m_bar->hasFocus())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
        return false;
    // Escape ends the menu bar's hold and gives the keyboard back where it was; the Tab then goes on from there.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(m_bar, &escape);
    QWidget *window = m_bar->window();
    QWidget *from = QApplication::focusWidget();
    if (!from || from->window() != window || from == m_bar)
        from = window;
    QKeyEvent tab(QEvent::KeyPress, key->key(), key->modifiers());
    QCoreApplication::sendEvent(from, &tab);
    return true;
}
