/*
 * Draws a three-quarter ring that a timer turns step by step. Showing the widget starts the timer
 * and hiding it stops it, so a hidden spinner causes no wake-ups; the angle is kept and the turn
 * resumes where it stopped.
 */
#include "views/components/ActivityIndicator.h"

#include "config/DesignSystem.h"

#include <QPainter>
#include <QTimer>

ActivityIndicator::ActivityIndicator(int size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setFixedSize(size, size);
    m_timer = new QTimer(this);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 80 ms make one turn in 960 ms.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void ActivityIndicator::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ActivityIndicator::showEvent(QShowEvent *event)
{
    m_timer->start();
    QWidget::showEvent(event);
}

void ActivityIndicator::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

void ActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = m_color.isValid() ? m_color : DesignSystem::color(DesignSystem::Color::secondaryLabel);
    QPen pen(c, std::max(1.5, m_size / 8.0));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const qreal inset = pen.widthF();
    // drawArc counts in sixteenths of a degree, anticlockwise, so the negated angle turns the ring
    // clockwise. The inset of one pen width keeps the round stroke inside the widget.
    p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -m_angle * 16, 270 * 16);
}
