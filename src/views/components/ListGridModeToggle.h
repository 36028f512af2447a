#pragma once

#include "models/ListGridMode.h"
#include "views/components/RoundedPanel.h"

class QAbstractButton;

// Two 28 x 28 buttons, list and grid; the current one is drawn in the primary colour on the
// primary colour at 10%. Pressing one sets the mode.
class ListGridModeToggle : public RoundedPanel
{
    Q_OBJECT
public:
    explicit ListGridModeToggle(ListGridMode mode = ListGridMode::list, QWidget *parent = nullptr);

    ListGridMode mode() const { return m_mode; }
    void setMode(ListGridMode mode);

    QAbstractButton *listButton() const { return m_list; }
    QAbstractButton *gridButton() const { return m_grid; }

signals:
    void modeChanged(ListGridMode mode);

private:
    QAbstractButton *m_list;
    QAbstractButton *m_grid;
    ListGridMode m_mode;
};
