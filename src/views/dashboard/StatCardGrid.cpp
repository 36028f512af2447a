/*
 * Arranges stat cards in a tile grid that takes each card's narrowest acceptable width from
 * wholeWidth().
 */
#include "views/dashboard/StatCardGrid.h"

#include "views/components/TileGridLayout.h"
#include "views/dashboard/StatCard.h"

// The cast in the lambda relies on the layout holding nothing but the StatCards added below.
StatCardGrid::StatCardGrid(const QList<StatCard *> &cards, int spacing, QWidget *parent)
    : QWidget(parent),
      m_grid(new TileGridLayout(this, [](const QWidget *tile) { return static_cast<const StatCard *>(tile)->wholeWidth(); }))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_grid->setSpacing(spacing);
    for (StatCard *card : cards)
        m_grid->addWidget(card);
}

int StatCardGrid::columnsFor(int width) const
{
    return m_grid->columnsFor(width);
}
