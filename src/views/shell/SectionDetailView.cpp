#include "views/shell/SectionDetailView.h"

#include "config/DesignSystem.h"
#include "views/components/BrandIconView.h"
#include "views/components/EntryFocus.h"
#include "views/components/GestureGuard.h"
#include "views/components/KitLabel.h"
#include "views/sites/SitesView.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QWidget *placeholder()
{
    auto *widget = new QWidget;
    widget->setObjectName(QStringLiteral("noSelection"));
    auto *column = new QVBoxLayout(widget);
    column->addStretch(1);
    column->setSpacing(16);
    column->addWidget(new BrandIconView(56, 14), 0, Qt::AlignHCenter);
    auto *text = new KitLabel(QStringLiteral("Select an item from the sidebar"));
    text->setPreferenceFont(14);
    text->setRole(DesignSystem::Color::secondaryLabel);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addStretch(1);
    return widget;
}

// A screen in an area of its own: where the column is smaller than the screen's least size, the screen scrolls
// by itself, and a new screen opens at its top whatever the one before it showed.
QScrollArea *scrolling(QWidget *screen)
{
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("screenScroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // A panel: Tab goes to the screen's controls, which the area brings into view.
    area->setFocusPolicy(Qt::NoFocus);
    area->viewport()->setAutoFillBackground(false);
    // The area would have the screen fill its background; the screen keeps its own choice.
    const bool fills = screen->autoFillBackground();
    area->setWidget(screen);
    screen->setAutoFillBackground(fills);
    return area;
}

// The screen an area of the stack holds.
QWidget *screenIn(QWidget *held)
{
    auto *area = qobject_cast<QScrollArea *>(held);
    return area && area->objectName() == QStringLiteral("screenScroll") ? area->widget() : held;
}

// The area holding `screen` in `stack`: what the stack shows and takes away.
QWidget *areaOf(QWidget *screen, const QStackedWidget *stack)
{
    QWidget *w = screen;
    while (w && w->parentWidget() != stack)
        w = w->parentWidget();
    return w ? w : screen;
}

} // namespace

SectionDetailView::SectionDetailView(QWidget *parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("detail"));
}

bool SectionDetailView::parkKeyboard(QWidget *leaving)
{
    if (!holdsKeyboard(leaving ? leaving : this))
        return false;
    // Held here while the screen goes, so that Qt does not pass it down the window's chain.
    setFocus(Qt::OtherFocusReason);
    return true;
}

void SectionDetailView::showScreen(QWidget *screen)
{
    const bool keyboard = parkKeyboard(m_current);
    if (m_current) {
        QWidget *area = areaOf(m_current, this);
        removeWidget(area);
        area->deleteLater();
    }
    m_current = screen ? screen : placeholder();
    // The Sites stack holds its screens each in an area of its own.
    QWidget *area = m_current == m_sitesStack ? m_current.data() : scrolling(m_current);
    addWidget(area);
    setCurrentWidget(area);
    if (keyboard)
        focusEntry(shownWidget());
    GestureGuard::endGesture();
}

void SectionDetailView::showSites(SitesView *sites)
{
    auto *stack = new QStackedWidget;
    stack->setObjectName(QStringLiteral("sitesStack"));
    stack->addWidget(scrolling(sites));
    m_sitesStack = stack;
    m_sitesView = sites;
    showScreen(stack);
}

QWidget *SectionDetailView::shownWidget() const
{
    if (m_sitesStack && m_current == m_sitesStack)
        return screenIn(m_sitesStack->currentWidget());
    return m_current;
}

void SectionDetailView::push(QWidget *screen)
{
    if (!m_sitesStack) {
        delete screen;
        return;
    }
    const bool keyboard = parkKeyboard(m_sitesStack);
    popToSites();
    QWidget *area = scrolling(screen);
    m_sitesStack->addWidget(area);
    m_sitesStack->setCurrentWidget(area);
    if (keyboard)
        focusEntry(screen);
    GestureGuard::endGesture();
}

void SectionDetailView::popToSites()
{
    if (!m_sitesStack)
        return;
    const bool keyboard = m_sitesStack->count() > 1 && parkKeyboard(m_sitesStack);
    while (m_sitesStack->count() > 1) {
        QWidget *top = m_sitesStack->widget(m_sitesStack->count() - 1);
        m_sitesStack->removeWidget(top);
        top->deleteLater();
    }
    m_sitesStack->setCurrentIndex(0);
    if (keyboard)
        focusEntry(shownWidget());
    GestureGuard::endGesture();
}
