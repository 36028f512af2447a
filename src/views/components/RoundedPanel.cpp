/*
 * Paints a rounded panel from a fill and a border that each come from a colour role or a fixed
 * colour. The setters store state and request a repaint; paintEvent resolves the colours through
 * fillColor() and borderColor(). A role is looked up at each call, so a repaint picks up whatever
 * colour it then maps to.
 */
#include "views/components/RoundedPanel.h"

#include <QPainter>
#include <QPainterPath>

RoundedPanel::RoundedPanel(QWidget *parent) : QWidget(parent) {}

void RoundedPanel::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void RoundedPanel::setFill(DesignSystem::Color role, qreal opacity)
{
    m_fillRole = std::make_pair(role, opacity);
    update();
}

void RoundedPanel::setFillColor(const QColor &color)
{
    // A set role wins in fillColor(), so it has to be cleared for the fixed colour to show.
    m_fillRole.reset();
    m_fill = color;
    update();
}

void RoundedPanel::setBorder(DesignSystem::Color role, qreal opacity, qreal width)
{
    m_borderRole = std::make_pair(role, opacity);
    m_borderWidth = width;
    update();
}

void RoundedPanel::setBorderColor(const QColor &color, qreal width)
{
    m_borderRole.reset();
    m_border = color;
    m_borderWidth = width;
    update();
}

void RoundedPanel::setTopCornersOnly(bool topOnly)
{
    m_topOnly = topOnly;
    update();
}

QColor RoundedPanel::fillColor() const
{
    return m_fillRole ? DesignSystem::color(m_fillRole->first, m_fillRole->second) : m_fill;
}

QColor RoundedPanel::borderColor() const
{
    return m_borderRole ? DesignSystem::color(m_borderRole->first, m_borderRole->second) : m_border;
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal half = m_borderWidth / 2;
    // Inset by half the pen, which straddles the path: a width of 2 moves each edge in by 1, and
    // the stroke stays inside the widget.
    const QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
    QPainterPath path;
    if (m_topOnly) {
        const qreal d = m_radius * 2;
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top() + m_radius);
        // Angles run counter-clockwise from three o'clock: from 180 (left), -90 sweeps clockwise
        // to the top.
        path.arcTo(QRectF(r.left(), r.top(), d, d), 180, -90);
        path.lineTo(r.right() - m_radius, r.top());
        path.arcTo(QRectF(r.right() - d, r.top(), d, d), 90, -90);
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
    } else {
        path.addRoundedRect(r, m_radius, m_radius);
    }
    const QColor fill = fillColor();
    if (fill.isValid())
        p.fillPath(path, fill);
    const QColor border = borderColor();
    if (border.isValid() && m_borderWidth > 0) {
        p.setPen(QPen(border, m_borderWidth));
        p.drawPath(path);
    }
}
