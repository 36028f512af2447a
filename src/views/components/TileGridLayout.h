#pragma once

#include <QLayout>
#include <QList>

#include <functional>

// Tiles side by side in as many columns (all, then 2, then 1) as let each take the width it needs whole,
// in rows of the tallest tile's height. The columns come from the width the layout is given alone, and its
// height from its height-for-width, so that placing the tiles never changes what the layout asks for.
class TileGridLayout : public QLayout
{
public:
    // `wholeWidth` is the width a tile needs to show whole; its size hint's width without one.
    explicit TileGridLayout(QWidget *parent = nullptr, std::function<int(const QWidget *)> wholeWidth = {});
    ~TileGridLayout() override;

    int columnsFor(int width) const;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int gap() const;
    int rowHeight() const;
    int gridHeight(int innerWidth) const;

    QList<QLayoutItem *> m_items;
    std::function<int(const QWidget *)> m_wholeWidth;
};
