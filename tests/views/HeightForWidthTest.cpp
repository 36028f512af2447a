#include "views/components/KitLabel.h"
#include "views/components/TileGridLayout.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class Tile : public QWidget
{
public:
    QSize sizeHint() const override { return {200, 80}; }
    QSize minimumSizeHint() const override { return {100, 80}; }
};

// Counts the layout requests a widget receives: placing the tiles must not ask for another layout.
class RequestCounter : public QObject
{
public:
    int requests = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++requests;
        return false;
    }
};

// In a scrolling page (as the screens hold them) the tiles take all columns, two, or one, as the width
// alone says; the page gives the grid the height its rows take, and placing them asks for nothing more.
TEST(TileGridLayout, TheWidthAloneChoosesTheColumnsAndTheHeight)
{
    QScrollArea area;
    area.setWidgetResizable(true);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto *grid = new QWidget;
    auto *tiles = new TileGridLayout(grid);
    tiles->setSpacing(12);
    QList<Tile *> all;
    for (int i = 0; i < 4; ++i)
        tiles->addWidget(all.emplace_back(new Tile));
    column->addWidget(grid);
    column->addStretch(1);
    area.setWidget(page);
    RequestCounter counter;
    grid->installEventFilter(&counter);
    area.show();

    const struct
    {
        int width, columns;
    } cases[] = {{1000, 4}, {836 + 1, 4}, {835, 2}, {412, 2}, {411, 1}, {250, 1}, {900, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        area.resize(c.width + 2 * area.frameWidth(), 300);
        QApplication::processEvents();
        const int rows = (4 + c.columns - 1) / c.columns;
        EXPECT_EQ(tiles->columnsFor(grid->width()), c.columns);
        EXPECT_EQ(grid->height(), rows * 80 + (rows - 1) * 12);
        for (int i = 0; i < all.size(); ++i) {
            const QRect r = all.at(i)->geometry();
            EXPECT_TRUE(grid->rect().contains(r)) << i;
            EXPECT_EQ(r.top(), (i / c.columns) * (80 + 12)) << i;
            for (int j = 0; j < i; ++j)
                EXPECT_FALSE(r.intersects(all.at(j)->geometry())) << i << " covers " << j;
        }
        // The last tile of a row ends at the grid's right edge.
        EXPECT_EQ(all.at(c.columns - 1)->geometry().right(), grid->width() - 1);
        const int before = counter.requests;
        QApplication::processEvents();
        EXPECT_EQ(counter.requests, before) << "placing the tiles asked for another layout";
    }
}

// A wrapped label has the height its lines take at the width its layout gives it, also inside a scroll
// area, and it never sets a minimum height of its own to get it.
TEST(KitLabel, AWrappedLabelTakesItsHeightFromTheLayout)
{
    QScrollArea area;
    area.setWidgetResizable(true);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *label = new KitLabel(QStringLiteral("Words that wrap onto more lines as the page narrows. ").repeated(12));
    label->setWrapping(true);
    column->addWidget(label);
    column->addStretch(1);
    area.setWidget(page);
    area.show();
    for (int width : {900, 600, 420, 300, 700}) {
        SCOPED_TRACE(width);
        area.resize(width, 240);
        QApplication::processEvents();
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the text is cut";
        EXPECT_EQ(label->minimumHeight(), 0);
    }
}

} // namespace
