#pragma once

#include <QObject>

// When a sheet, a dialog or Settings closes, the window it was opened over takes the keyboard again, with
// the control that had the focus there. A window manager usually does this; without one (or with one that
// activates nothing) no window would be active and the window's shortcuts and keys would do nothing until
// it was clicked. While a dialog is open, a window under it that the window system activates (a press on
// it, such as the second press of the double-click that opened the dialog) hands the keyboard back to the
// dialog.
class FocusReturn : public QObject
{
    Q_OBJECT
public:
    // Once per process, after the QApplication exists.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FocusReturn(QObject *parent);
};
