#pragma once

#include <QObject>

class QMenuBar;

// A menu closed with Escape leaves its menu bar holding the keyboard, its title marked, so that arrows go to
// the next menu. Tab there goes on into the window, as from the control the menu bar took the keyboard from,
// rather than being dropped until a second Escape.
class MenuBarKeys : public QObject
{
public:
    static void install(QMenuBar *bar);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MenuBarKeys(QMenuBar *bar);
    QMenuBar *m_bar;
};
