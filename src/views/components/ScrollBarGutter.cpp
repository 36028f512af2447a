/*
 * Trades a layout's right margin against the scroll bar's width so that the content keeps its
 * place. A filter object recomputes the margin on each Show or Hide event of the bar, starting
 * from the margin it measured once at construction.
 */
#include "views/components/ScrollBarGutter.h"

#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

namespace {

class ScrollBarGutter : public QObject
{
public:
    ScrollBarGutter(QScrollArea *area, QLayout *layout)
        : QObject(area), m_area(area), m_layout(layout), m_right(layout->contentsMargins().right())
    {
        place();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            place();
        return false;
    }

private:
    void place()
    {
        QScrollBar *bar = m_area->verticalScrollBar();
        // Asked relative to the area, so the answer holds even before the window is shown.
        const bool shown = bar->isVisibleTo(m_area);
        QMargins margins = m_layout->contentsMargins();
        // With a margin of 16 and a bar 14 wide: 30 while the bar is hidden, 16 while it shows.
        margins.setRight(m_right + (shown ? 0 : bar->sizeHint().width()));
        if (margins != m_layout->contentsMargins())
            m_layout->setContentsMargins(margins);
    }

    QScrollArea *m_area;
    QLayout *m_layout;
    int m_right;
};

} // namespace

void keepPlaceForScrollBar(QScrollArea *area)
{
    QWidget *content = area->widget();
    if (!content || !content->layout())
        return;
    auto *gutter = new ScrollBarGutter(area, content->layout());
    // The area shows and hides the bar's container, which passes the events on to the bar.
    area->verticalScrollBar()->installEventFilter(gutter);
}
