/*
 * Paints a fixed-size two-state button whose look depends only on its checked and enabled states,
 * with the given tint filling the track when checked.
 */
#include "views/zone/RecordSwitch.h"

#include "config/DesignSystem.h"

#include <QPainter>

RecordSwitch::RecordSwitch(const QColor &tint, QWidget *parent) : QAbstractButton(parent), m_tint(tint)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

void RecordSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.5);
    // At 38 x 22 the track is 36 x 20 and the knob 16 wide, its left edge at 3 when off and 19
    // when on.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? m_tint : DesignSystem::color(DesignSystem::Color::gray, 0.35));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}
