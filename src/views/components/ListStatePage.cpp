/*
 * Centres a column of parts between two equal stretches, which the constructor puts in place
 * before any part is added.
 */
#include "views/components/ListStatePage.h"

#include "views/components/ActivityIndicator.h"

#include <QVBoxLayout>

ListStatePage::ListStatePage(int spacing, int margin, QWidget *parent) : QWidget(parent), m_column(new QVBoxLayout(this))
{
    if (margin >= 0)
        m_column->setContentsMargins(margin, margin, margin, margin);
    m_column->setSpacing(spacing);
    m_column->addStretch(1);
    m_column->addStretch(1);
}

void ListStatePage::add(QWidget *part, Qt::Alignment alignment)
{
    // The last item is the lower stretch, so parts go in just before it: the first at index 1, the
    // next at 2.
    m_column->insertWidget(m_column->count() - 1, part, 0, alignment);
}

void ListStatePage::add(QLayout *parts)
{
    m_column->insertLayout(m_column->count() - 1, parts);
}

ListStatePage *ListStatePage::loading(QWidget *label, QWidget *parent)
{
    auto *page = new ListStatePage(16, -1, parent);
    page->add(new ActivityIndicator(32, page));
    page->add(label);
    return page;
}
