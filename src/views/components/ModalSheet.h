#pragma once

#include <QDialog>

class ModalContainer;

// A sheet: a window-modal dialog holding one ModalContainer. Escape (or the window's close)
// closes it unless it is busy, e.g. while a save runs.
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

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    ModalContainer *m_container = nullptr;
    bool m_busy = false;
};
