#pragma once

#include "views/components/StyledButton.h"

#include <QColor>

#include <functional>

// The filled accent button: white label on `color` (the preferences' primary colour when none is
// set), a subtle shadow; disabled it turns gray at 45% and the whole button is drawn at 40%.
class PrimaryButton : public StyledButton
{
    Q_OBJECT
public:
    explicit PrimaryButton(const QString &text = {}, const QColor &color = {}, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    // The fill in use (the set colour, else the preferences' primary colour).
    QColor color() const;

protected:
    void paintBackground(QPainter &p, const QRectF &rect) override;
    QColor labelColor() const override { return Qt::white; }
    qreal buttonOpacity() const override { return isEnabled() ? 1.0 : 0.4; }

private:
    QColor m_color;
    std::function<QColor()> m_shown; // m_color as it reads in the appearance in force
};
