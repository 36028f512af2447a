#include "views/shell/SectionDetailView.h"

#include "config/DesignSystem.h"
#include "views/components/BrandIconView.h"
#include "views/components/EntryFocus.h"
#include "views/components/GestureGuard.h"
#include "views/components/KitLabel.h"
#include "views/sites/SitesView.h"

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
        removeWidget(m_current);
        m_current->deleteLater();
    }
    m_current = screen ? screen : placeholder();
    addWidget(m_current);
    setCurrentWidget(m_current);
    if (keyboard)
        focusEntry(m_sitesStack && m_current.data() == m_sitesStack.data() ? m_sitesStack->currentWidget() : m_current.data());
    GestureGuard::endGesture();
}

void SectionDetailView::showSites(SitesView *sites)
{
    auto *stack = new QStackedWidget;
    stack->setObjectName(QStringLiteral("sitesStack"));
    stack->addWidget(sites);
    m_sitesStack = stack;
    m_sitesView = sites;
    showScreen(stack);
}

QWidget *SectionDetailView::shownWidget() const
{
    if (m_sitesStack && m_current == m_sitesStack)
        return m_sitesStack->currentWidget();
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
    m_sitesStack->addWidget(screen);
    m_sitesStack->setCurrentWidget(screen);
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
        focusEntry(m_sitesStack->currentWidget());
    GestureGuard::endGesture();
}
