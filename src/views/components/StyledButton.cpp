/*
 * Draws a push button itself: background from a subclass, then a symbol or spinner beside the
 * text, all scaled while pressed. Qt's pressed and released signals drive one animation that
 * writes m_scale, and a timer turns the spinner angle; both only ask for a repaint, and paintEvent
 * reads the state. sizeHint and paintEvent work out icon size and gap by the same rules, so a
 * change to one must be made in the other or the label no longer fits its padding.
 */
#include "views/components/StyledButton.h"

#include "platform/Symbols.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

StyledButton::StyledButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    // Makes Qt repaint the button when the pointer enters or leaves, so a style may draw a hover
    // state.
    setAttribute(Qt::WA_Hover);
    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(150);
    m_anim->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_scale = v.toReal();
        update();
    });
    connect(this, &QPushButton::pressed, this, [this] { animateTo(m_pressedScale); });
    connect(this, &QPushButton::released, this, [this] { animateTo(1.0); });
    m_spinTimer = new QTimer(this);
    m_spinTimer->setInterval(80);
    connect(m_spinTimer, &QTimer::timeout, this, [this] {
        // 30 degrees every 80 ms is a full turn in 12 steps, just under a second; the modulo keeps
        // the angle in 0 to 359.
        m_spinAngle = (m_spinAngle + 30) % 360;
        update();
    });
}

void StyledButton::setSymbol(const QString &name)
{
    m_symbol = name;
    updateGeometry();
    update();
}

void StyledButton::setSymbolTrailing(bool trailing)
{
    m_trailing = trailing;
    // Only the order changes, not the width, so a repaint is enough and no new layout is asked
    // for.
    update();
}

void StyledButton::setSymbolSize(int size)
{
    m_symbolSize = size;
    updateGeometry();
    update();
}

void StyledButton::setLoading(bool loading)
{
    // A repeated call returns here, so it neither restarts the running timer nor lays the button
    // out again.
    if (m_loading == loading)
        return;
    m_loading = loading;
    if (loading)
        m_spinTimer->start();
    else
        m_spinTimer->stop();
    // The spinner takes an icon's room even on a button without a symbol, so the wanted width can
    // change here.
    updateGeometry();
    update();
}

void StyledButton::setContentPadding(int horizontal, int vertical)
{
    m_padH = horizontal;
    m_padV = vertical;
    updateGeometry();
}

void StyledButton::animateTo(qreal scale)
{
    m_anim->stop();
    // Starts from the scale now drawn, so a release halfway through the press turns back smoothly
    // instead of jumping.
    m_anim->setStartValue(m_scale);
    m_anim->setEndValue(scale);
    m_anim->start();
}

QSize StyledButton::sizeHint() const
{
    const QFontMetrics fm(font());
    const int iconSize = m_symbolSize > 0 ? m_symbolSize : fm.height() - 2;
    int w = text().isEmpty() ? 0 : fm.horizontalAdvance(text());
    // For a 60 px text, a 14 px icon and 16 px side padding: 60 + 14 + 8 + 32 = 114 px. An icon
    // without text adds no gap.
    if (m_loading || !m_symbol.isEmpty())
        w += iconSize + (text().isEmpty() ? 0 : 8);
    return QSize(w + 2 * m_padH, std::max(fm.height(), iconSize) + 2 * m_padV);
}

void StyledButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange
        || event->type() == QEvent::PaletteChange)
        update();
    QPushButton::changeEvent(event);
}

void StyledButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(buttonOpacity());
    const QRectF full = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!qFuzzyCompare(m_scale, 1.0)) {
        // Moving the origin to the centre and back keeps the centre fixed while scaling.
        // Everything drawn after this, background and label alike, shrinks together.
        p.translate(full.center());
        p.scale(m_scale, m_scale);
        p.translate(-full.center());
    }
    paintBackground(p, full);

    // Label: [spinner | symbol] + text (or text + symbol), centred.
    const QColor fg = labelColor();
    const QFontMetrics fm(font());
    const int iconSize = m_symbolSize > 0 ? m_symbolSize : fm.height() - 2;
    const bool hasLeading = m_loading || !m_symbol.isEmpty();
    const int textW = text().isEmpty() ? 0 : fm.horizontalAdvance(text());
    const int gap = (hasLeading && textW > 0) ? 8 : 0;
    const int totalW = (hasLeading ? iconSize : 0) + gap + textW;
    // In the 114 px example the content is 82 px wide, so it starts at 57 - 41 = 16, just the side
    // padding.
    qreal x = full.center().x() - totalW / 2.0;
    const qreal cy = full.center().y();
    auto drawGlyph = [&](qreal at) {
        if (m_loading) {
            QPen pen(fg, 2);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            const QRectF arc(at + 2, cy - iconSize / 2.0 + 2, iconSize - 4, iconSize - 4);
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise; the negated start
            // makes the three-quarter ring turn clockwise.
            p.drawArc(arc, -m_spinAngle * 16, 270 * 16);
        } else if (!m_symbol.isEmpty()) {
            const QPixmap pm = Symbols::pixmap(m_symbol, iconSize, fg, devicePixelRatioF());
            p.drawPixmap(QPointF(at, cy - iconSize / 2.0), pm);
        }
    };
    // While loading, the spinner stands before the text even if the symbol is set to trail.
    const bool trailing = m_trailing && !m_loading;
    if (hasLeading && !trailing) {
        drawGlyph(x);
        x += iconSize + gap;
    }
    if (textW > 0) {
        p.setPen(fg);
        p.setFont(font());
        p.drawText(QRectF(x, full.top(), textW + 1, full.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        x += textW + gap;
    }
    if (hasLeading && trailing)
        drawGlyph(x);
}
