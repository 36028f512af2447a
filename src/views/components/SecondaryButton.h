#pragma once

#include "views/components/StyledButton.h"

// The quiet button: primary label on the control background, outlined in secondary at 20%.
class SecondaryButton : public StyledButton
{
    Q_OBJECT
public:
    explicit SecondaryButton(const QString &text = {}, QWidget *parent = nullptr);

protected:
    void paintBackground(QPainter &p, const QRectF &rect) override;
    QColor labelColor() const override;
};
