/*
 * Keeps two widgets next to each other in the tab order through an event filter on both, which
 * applies the order again when either is shown or gets a new parent.
 */
#include "views/components/TabOrder.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

class TabPair : public QObject
{
public:
    // Being a child of `from`, the pair is deleted with it. Both pointers must be non-null here.
    TabPair(QWidget *from, QWidget *to) : QObject(from), m_from(from), m_to(to)
    {
        from->installEventFilter(this);
        to->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
            apply();
        return false;
    }

private:
    void apply()
    {
        // Qt can only link widgets of one window, so the pair waits until both share one.
        if (m_from && m_to && m_from->window() == m_to->window() && m_from->nextInFocusChain() != m_to)
            QWidget::setTabOrder(m_from, m_to);
    }

    QPointer<QWidget> m_from;
    QPointer<QWidget> m_to;
};

} // namespace

void tabStraightTo(QWidget *from, QWidget *to)
{
    new TabPair(from, to);
}
