#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// A small indeterminate spinner; spins while visible.
class ActivityIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit ActivityIndicator(int size = 16, QWidget *parent = nullptr);
    // Invalid colour: the secondary label colour.
    void setColor(const QColor &color);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    int m_angle = 0;
    QColor m_color;
    QTimer *m_timer;
};
