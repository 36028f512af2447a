#include "views/dashboard/StatCardGrid.h"

#include "views/dashboard/StatCard.h"

#include <QEvent>

#include <algorithm>

StatCardGrid::StatCardGrid(const QList<StatCard *> &cards, int spacing, QWidget *parent)
    : QWidget(parent), m_cards(cards), m_spacing(spacing)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (StatCard *card : m_cards)
        card->setParent(this);
}

int StatCardGrid::columnsFor(int width) const
{
    int whole = 0;
    for (const StatCard *card : m_cards)
        whole = std::max(whole, card->wholeWidth());
    const int all = int(m_cards.size());
    for (int columns : {all, 2}) {
        if (columns >= 1 && columns <= all && columns * whole + (columns - 1) * m_spacing <= width)
            return columns;
    }
    return 1;
}

int StatCardGrid::cardHeight() const
{
    int height = 0;
    for (const StatCard *card : m_cards)
        height = std::max(height, card->sizeHint().height());
    return height;
}

int StatCardGrid::heightForWidth(int width) const
{
    const int columns = columnsFor(width);
    const int rows = (int(m_cards.size()) + columns - 1) / columns;
    return rows * cardHeight() + std::max(0, rows - 1) * m_spacing;
}

QSize StatCardGrid::sizeHint() const
{
    int width = 0;
    for (const StatCard *card : m_cards)
        width += card->sizeHint().width();
    width += std::max(0, int(m_cards.size()) - 1) * m_spacing;
    return {width, heightForWidth(width)};
}

QSize StatCardGrid::minimumSizeHint() const
{
    // One column at the narrowest: the width the window gives decides how many fit.
    int width = 0;
    for (const StatCard *card : m_cards)
        width = std::max(width, card->minimumSizeHint().width());
    return {width, cardHeight()};
}

bool StatCardGrid::event(QEvent *event)
{
    // A card's value or the font size changed: the columns and the height may change with it.
    if (event->type() == QEvent::LayoutRequest) {
        place();
        updateGeometry();
    }
    return QWidget::event(event);
}

void StatCardGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void StatCardGrid::place()
{
    const int columns = columnsFor(width());
    const int height = cardHeight();
    const int cardWidth = (width() - (columns - 1) * m_spacing) / columns;
    for (int i = 0; i < int(m_cards.size()); ++i) {
        const int row = i / columns, column = i % columns;
        // The last column takes what the division left over, so the row ends flush with the others.
        const int x = column * (cardWidth + m_spacing);
        const int w = column == columns - 1 ? width() - x : cardWidth;
        m_cards.at(i)->setGeometry(x, row * (height + m_spacing), w, height);
    }
}
