#pragma once

#include "views/components/StyledButton.h"

#include <QColor>

#include <functional>

// A 32 x 32 icon-only button: the symbol in `color` on `color` at 10% (18% while pressed).
class NativeIconButton : public StyledButton
{
    Q_OBJECT
public:
    NativeIconButton(const QString &symbol, const QColor &color, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintBackground(QPainter &p, const QRectF &rect) override;
    QColor labelColor() const override;

private:
    QColor m_color;
    std::function<QColor()> m_shown; // m_color as it reads in the appearance in force
};
