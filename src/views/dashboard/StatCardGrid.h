#pragma once

#include <QList>
#include <QWidget>

class StatCard;

// The dashboard's cards side by side in as many columns (all, then 2, then 1) as let each card show its
// figure and title whole; its height follows its width and the cards' height, which follows the font size.
class StatCardGrid : public QWidget
{
    Q_OBJECT
public:
    StatCardGrid(const QList<StatCard *> &cards, int spacing, QWidget *parent = nullptr);

    int columnsFor(int width) const;
    int columns() const { return columnsFor(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int cardHeight() const;
    void place();

    QList<StatCard *> m_cards;
    int m_spacing;
};
