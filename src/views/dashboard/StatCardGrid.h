#pragma once

#include <QList>
#include <QWidget>

class StatCard;
class TileGridLayout;

// The dashboard's cards side by side in as many columns (all, then 2, then 1) as let each card show its
// figure and title whole; its height follows its width and the cards' height, which follows the font size.
class StatCardGrid : public QWidget
{
    Q_OBJECT
public:
    StatCardGrid(const QList<StatCard *> &cards, int spacing, QWidget *parent = nullptr);

    int columnsFor(int width) const;
    int columns() const { return columnsFor(width()); }

private:
    TileGridLayout *m_grid;
};
