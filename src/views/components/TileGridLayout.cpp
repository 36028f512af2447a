/*
 * Lays tiles out in a grid of equal rows, with all tiles in one row, two columns or one, whichever
 * is the first to fit the width. columnsFor makes that choice for both the height calculation and
 * setGeometry, so the height asked for matches the rows placed at the same width.
 */
#include "views/components/TileGridLayout.h"

#include <QWidget>

#include <algorithm>

TileGridLayout::TileGridLayout(QWidget *parent, std::function<int(const QWidget *)> wholeWidth)
    : QLayout(parent), m_wholeWidth(std::move(wholeWidth))
{
    setContentsMargins(0, 0, 0, 0);
}

TileGridLayout::~TileGridLayout()
{
    // QLayout leaves its items to the subclass, so they are deleted here; takeAt returns null once
    // the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void TileGridLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int TileGridLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *TileGridLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *TileGridLayout::takeAt(int index)
{
    // The caller owns the item taken out.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations TileGridLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

// Four tiles of 200 px with a gap of 10 need 830 px for one row and 410 for two columns, so 500 px
// gives two and 400 gives one. The widest tile counts for all. The result is at least 1, even
// without items, so callers can divide by it.
int TileGridLayout::columnsFor(int width) const
{
    int whole = 0;
    for (const QLayoutItem *item : m_items) {
        const QWidget *tile = item->widget();
        whole = std::max(whole, m_wholeWidth && tile ? m_wholeWidth(tile) : item->sizeHint().width());
    }
    const int all = count();
    for (int columns : {all, 2}) {
        if (columns >= 1 && columns <= all && columns * whole + (columns - 1) * gap() <= width)
            return columns;
    }
    return 1;
}

int TileGridLayout::gap() const
{
    // QLayout can report a negative spacing when none is set, which would make tiles overlap.
    return std::max(0, spacing());
}

int TileGridLayout::rowHeight() const
{
    int height = 0;
    for (const QLayoutItem *item : m_items)
        height = std::max(height, item->sizeHint().height());
    return height;
}

int TileGridLayout::gridHeight(int innerWidth) const
{
    if (m_items.isEmpty())
        return 0;
    const int columns = columnsFor(innerWidth);
    // Rounds up: five tiles in two columns take three rows.
    const int rows = (count() + columns - 1) / columns;
    return rows * rowHeight() + (rows - 1) * gap();
}

int TileGridLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return gridHeight(width - m.left() - m.right()) + m.top() + m.bottom();
}

QSize TileGridLayout::sizeHint() const
{
    int width = 0;
    for (const QLayoutItem *item : m_items)
        width += item->sizeHint().width();
    width += std::max(0, count() - 1) * gap();
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), gridHeight(width) + m.top() + m.bottom()};
}

QSize TileGridLayout::minimumSize() const
{
    // One column at the narrowest: the width the layout is given decides how many fit.
    int width = 0;
    // Uses the tiles' minimum widths, not their preferred ones, so the window can shrink further
    // than columnsFor would like.
    for (const QLayoutItem *item : m_items)
        width = std::max(width, item->minimumSize().width());
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), rowHeight() + m.top() + m.bottom()};
}

void TileGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    if (m_items.isEmpty())
        return;
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int columns = columnsFor(area.width());
    const int height = rowHeight();
    // Three columns in 501 px with gaps of 10 give 481 / 3 = 160 px each; the last starts at 340
    // and takes 161. A last row that is not full keeps the plain tile width.
    const int tileWidth = (area.width() - (columns - 1) * gap()) / columns;
    for (int i = 0; i < count(); ++i) {
        const int row = i / columns, column = i % columns;
        // The last column takes what the division left over, so the row ends flush with the others.
        const int x = column * (tileWidth + gap());
        const int w = column == columns - 1 ? area.width() - x : tileWidth;
        m_items.at(i)->setGeometry(QRect(area.left() + x, area.top() + row * (height + gap()), w, height));
    }
}
