#pragma once

#include <QDialog>

class ModalContainer;

// A sheet: a window-modal dialog holding one ModalContainer. Escape, Ctrl+W (or the window's close)
// closes it unless it is busy, e.g. while a save runs. Return or Enter in a single-line field (a line
// edit, spin box or drop-down) presses the footer's primary button when it is enabled (the one place a
// sheet's Return is handled); a multi-line editor gets a new line. Shown with nothing in it focused, the
// sheet puts the focus in its first field, so that what is typed at once lands there.
class ModalSheet : public QDialog
{
    Q_OBJECT
public:
    explicit ModalSheet(QWidget *parent = nullptr);

    // Takes ownership of the container and sizes the sheet to it.
    void setContainer(ModalContainer *container);
    ModalContainer *container() const { return m_container; }

    void setBusy(bool busy) { m_busy = busy; }
    bool isBusy() const { return m_busy; }

    void reject() override;

    // A sheet without a container keeps this size where its window and screen have room for it, and yields to
    // them where they have not.
    void setWantedSize(QSize size);

    // Scrolls the sheet's body to a part that has just been shown, once the layout has placed it.
    void bringIntoView(QWidget *part);

    // The most height the sheet may take inside its window and screen (all of it less a margin above and below,
    // and less the sheet's frame).
    int roomInWindow() const;
    // The highest the sheet's top may go.
    int ceiling() const;
    static constexpr int windowMargin = 12;

    // Grows a shown sheet the user may resize towards `height`, upward: its footer, where the press that
    // brought the new part was made, stays under the pointer. It grows as far as the room above it goes;
    // the body scrolls for the rest.
    void growKeepingFooter(int height);
    // Shows or hides a part of the body of a shown sheet that follows its body's size, keeping the footer
    // where it is: the press that brought the change was made there, and the next one will be. The sheet
    // grows upward as far as the room above it goes, and shrinks from the top.
    void setShownKeepingFooter(QWidget *part, bool shown);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A sheet that grows while shown stays within its window: it moves up rather than past the bottom.
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *ownerWindow() const;
    void focusFirstField();
    // Caps the sheet to its window's room and moves it inside the window.
    void fitInWindow();
    void placeInWindow();
    // A sheet the user may resize does not follow its body by itself: it grows when a part appears.
    void growToBody();

    ModalContainer *m_container = nullptr;
    bool m_busy = false;
    QSize m_wanted;
    QMargins m_frameSeen;
};
