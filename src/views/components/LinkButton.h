#pragma once

#include "views/components/StyledButton.h"

#include <QColor>

#include <functional>

// A plain text button in a colour (the preferences' primary colour unless set), with an optional
// trailing symbol; no background. Opens nothing by itself: connect clicked().
class LinkButton : public StyledButton
{
    Q_OBJECT
public:
    explicit LinkButton(const QString &text, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QColor color() const;

protected:
    void paintBackground(QPainter &, const QRectF &) override {}
    QColor labelColor() const override;

private:
    QColor m_color;
    std::function<QColor()> m_shown; // m_color as it reads in the appearance in force
};
