/*
 * Paints the logo from an SVG resource over a stacked, translucent shadow. The widget is fixed at
 * a size larger than the logo, and paintEvent centres the logo in it so that the shadow fits in
 * the margin.
 */
#include "views/components/BrandIconView.h"

#include "config/DesignSystem.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace {
const QString brandLogo = QStringLiteral(":/larkspan/icons/larkspan.svg");
}

BrandIconView::BrandIconView(int size, qreal cornerRadius, QWidget *parent)
    : QWidget(parent), m_size(size), m_cornerRadius(cornerRadius)
{
    setFixedSize(sizeHint());
}

QSize BrandIconView::sizeHint() const
{
    // Room for the shadow (blur size/5, offset size/10) around the logo.
    const int margin = m_size / 5 + m_size / 10;
    // A size of 50 gives a margin of 10 + 5 = 15 and a widget of 80. The margin is equal on all
    // sides, though the shadow only shifts down, to keep the logo centred.
    return {m_size + 2 * margin, m_size + 2 * margin};
}

void BrandIconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF logo((width() - m_size) / 2.0, (height() - m_size) / 2.0, m_size, m_size);

    // Shadow: a few widening translucent rounded shapes approximate the blur.
    const qreal blur = m_size / 5.0;
    const qreal dy = m_size / 10.0;
    QColor shadow = DesignSystem::Brand::accent();
    const int steps = 6;
    // The layers overlap, each at about 0.06 alpha, so the shadow is densest in the middle and
    // fades towards the widest shape.
    for (int i = steps; i >= 1; --i) {
        const qreal grow = blur * i / steps;
        shadow.setAlphaF(float(0.35 / steps));
        QPainterPath path;
        path.addRoundedRect(logo.translated(0, dy).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2),
                            m_size * 0.22 + grow / 2, m_size * 0.22 + grow / 2);
        p.fillPath(path, shadow);
    }
    QSvgRenderer renderer(brandLogo);
    if (renderer.isValid()) {
        QSizeF s = renderer.defaultSize();
        // A logo that isn't square keeps its proportions: 100 x 50 at size 64 becomes 64 x 32,
        // centred.
        s.scale(logo.size(), Qt::KeepAspectRatio);
        renderer.render(&p, QRectF(logo.center() - QPointF(s.width() / 2, s.height() / 2), s));
    }
}
