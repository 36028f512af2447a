#pragma once

#include "config/DesignSystem.h"

#include <QWidget>

#include <optional>

// A container drawn as a rounded rectangle: a fill and an optional outline, each a named colour
// (at an opacity) or a fixed colour. Lay children out in it as in any QWidget.
class RoundedPanel : public QWidget
{
    Q_OBJECT
public:
    explicit RoundedPanel(QWidget *parent = nullptr);

    void setRadius(qreal radius);
    void setFill(DesignSystem::Color role, qreal opacity = 1.0);
    void setFillColor(const QColor &color); // invalid: no fill
    void setBorder(DesignSystem::Color role, qreal opacity, qreal width);
    void setBorderColor(const QColor &color, qreal width); // invalid: no outline
    // Only the top corners rounded (strips along a bottom edge).
    void setTopCornersOnly(bool topOnly);

    QColor fillColor() const;
    QColor borderColor() const;
    qreal borderWidth() const { return m_borderWidth; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius = 12;
    std::optional<std::pair<DesignSystem::Color, qreal>> m_fillRole;
    QColor m_fill;
    std::optional<std::pair<DesignSystem::Color, qreal>> m_borderRole;
    QColor m_border;
    qreal m_borderWidth = 0;
    bool m_topOnly = false;
};
