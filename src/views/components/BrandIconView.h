#pragma once

#include <QWidget>

// The brand logo fitted into `size` x `size`, with a soft shadow in the brand accent below it.
// `cornerRadius` is kept for callers but does not change the drawing.
class BrandIconView : public QWidget
{
    Q_OBJECT
public:
    explicit BrandIconView(int size, qreal cornerRadius = 0, QWidget *parent = nullptr);
    int logoSize() const { return m_size; }
    qreal cornerRadius() const { return m_cornerRadius; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
    qreal m_cornerRadius;
};
