#pragma once

#include "views/components/StyledButton.h"

#include <QColor>

// A `size` x `size` icon-only button: a white symbol on a `color` fill.
class IconButton : public StyledButton
{
    Q_OBJECT
public:
    IconButton(const QString &symbol, const QColor &color, int size = 32, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintBackground(QPainter &p, const QRectF &rect) override;
    QColor labelColor() const override { return Qt::white; }
    qreal buttonOpacity() const override { return isEnabled() ? 1.0 : 0.4; }

private:
    QColor m_color;
    int m_size;
};
