/*
 * Draws the onboarding steps' small widgets directly with QPainter and declares the text and
 * layout helpers. The progress marks and the tinted button ask UserPreferencesService for the
 * primary colour while painting and keep no copy, so a repaint is enough to show a changed
 * preference. None of the widgets decides anything about the flow: the view tells them what to
 * show through setters such as setCurrent and setPlain.
 */
#pragma once

// The pieces the onboarding steps are built from: the progress marks, the icon tiles, the tinted and eye
// buttons, and the text and column helpers every step uses.

#include "config/DesignSystem.h"
#include "models/TokenPermissionCatalog.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/OnboardingFlow.h"
#include "views/components/KitLabel.h"
#include "views/components/StyledButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>

class QVBoxLayout;

// One capsule per step; the current one is wide and in the primary colour.
class ProgressMarks : public QWidget
{
public:
    ProgressMarks(int count, QWidget *parent) : QWidget(parent), m_count(count)
    {
        m_anim = new QVariantAnimation(this);
        m_anim->setDuration(350);
        m_anim->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_pos = v.toReal();
            update();
        });
        setFixedSize(sizeHint());
    }
    // One wide mark of 20, then a mark of 6 and a gap of 6 for each other step: four steps give 20
    // + 18 + 18 = 56. The size can stay fixed during the animation, because the marks' widths add
    // up to the same total at every position.
    QSize sizeHint() const override { return {20 + (m_count - 1) * 6 + (m_count - 1) * 6, 6}; }
    // The animation starts from m_pos, not from the old index, so a change in the middle of a run
    // carries on from where the marks stand. m_current is the target at once, while m_pos is still
    // on its way.
    void setCurrent(int index)
    {
        m_anim->stop();
        m_anim->setStartValue(m_pos);
        m_anim->setEndValue(qreal(index));
        m_anim->start();
        m_current = index;
    }
    int current() const { return m_current; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = UserPreferencesService::shared().getPrimaryColor();
        const QColor idle = DesignSystem::color(DesignSystem::Color::primaryLabel, 0.15);
        qreal x = 0;
        for (int i = 0; i < m_count; ++i) {
            // Width and colour blend with the distance from the (animated) current position.
            const qreal t = std::clamp(1.0 - std::abs(m_pos - i), 0.0, 1.0);
            // With m_pos at 1.25, mark 1 gets t = 0.75 and width 16.5, mark 2 gets t = 0.25 and
            // width 9.5. Together they take 26, the same as one wide and one idle mark.
            const qreal w = 6 + 14 * t;
            QColor c;
            c.setRgbF(idle.redF() + (primary.redF() - idle.redF()) * t, idle.greenF() + (primary.greenF() - idle.greenF()) * t,
                      idle.blueF() + (primary.blueF() - idle.blueF()) * t, idle.alphaF() + (1 - idle.alphaF()) * t);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            // The radius is half the height of 6, which makes the ends full half circles.
            p.drawRoundedRect(QRectF(x, 0, w, 6), 3, 3);
            x += w + 6;
        }
    }

private:
    int m_count;
    int m_current = 0;
    qreal m_pos = 0;
    QVariantAnimation *m_anim;
};


namespace onboarding {

using C = DesignSystem::Color;

// A rounded tile in a colour with a soft coloured shadow and a white symbol on it.
class IconTile : public QWidget
{
public:
    IconTile(int size, int radius, QColor color, const QString &symbol, int symbolSize, qreal shadowOpacity,
             int shadowBlur, int shadowY, QWidget *parent)
        : QWidget(parent), m_size(size), m_radius(radius), m_color(std::move(color)), m_symbol(symbol),
          m_symbolSize(symbolSize), m_shadowOpacity(shadowOpacity), m_blur(shadowBlur), m_dy(shadowY)
    {
        // Leaves room for the shadow, which reaches half the blur beyond the tile on each side and
        // is moved down by shadowY. For size 72, blur 14 and shadowY 6 the widget is 100 by 92:
        // the tile spans 7 to 79 vertically and the shadow ends exactly at 92.
        setFixedSize(size + 2 * shadowBlur, size + shadowBlur + shadowY);
    }
    void setColor(const QColor &c)
    {
        m_color = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF tile((width() - m_size) / 2.0, m_blur / 2.0, m_size, m_size);
        const int steps = 8;
        // The soft edge comes from eight stacked shapes, the widest first, each with an eighth of
        // the opacity. Near the tile they all overlap and the shadow is darkest; at the rim only
        // the widest one is left.
        for (int i = steps; i >= 1; --i) {
            const qreal grow = m_blur * qreal(i) / steps;
            QPainterPath path;
            path.addRoundedRect(tile.translated(0, m_dy).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2),
                                m_radius + grow / 2, m_radius + grow / 2);
            p.fillPath(path, DesignSystem::withOpacity(m_color, m_shadowOpacity / steps));
        }
        QPainterPath path;
        path.addRoundedRect(tile, m_radius, m_radius);
        p.fillPath(path, m_color);
        // Position and size are in logical units; the pixel ratio is passed on so that the symbol
        // is made for the screen's real resolution.
        p.drawPixmap(QPointF(tile.center().x() - m_symbolSize / 2.0, tile.center().y() - m_symbolSize / 2.0),
                     Symbols::pixmap(m_symbol, m_symbolSize, Qt::white, devicePixelRatioF()));
    }

private:
    int m_size;
    int m_radius;
    QColor m_color;
    QString m_symbol;
    int m_symbolSize;
    qreal m_shadowOpacity;
    int m_blur;
    int m_dy;
};

// A bordered button tinted with the primary colour: tinted label on the tint at 15%.
class TintedButton : public StyledButton
{
public:
    explicit TintedButton(const QString &text, QWidget *parent) : StyledButton(text, parent)
    {
        setContentPadding(12, 6);
        setFont(DesignSystem::systemFont(13, QFont::DemiBold));
    }

protected:
    void paintBackground(QPainter &p, const QRectF &rect) override
    {
        QPainterPath path;
        path.addRoundedRect(rect, 6, 6);
        const QColor tint = UserPreferencesService::shared().getPrimaryColor();
        // While pressed, the tint deepens to 25%.
        p.fillPath(path, DesignSystem::withOpacity(tint, isDown() ? 0.25 : 0.15));
    }
    QColor labelColor() const override
    {
        QColor tint = UserPreferencesService::shared().getPrimaryColor();
        // In dark mode the label is made lighter than the tint it stands on.
        if (DesignSystem::isDark())
            tint = tint.lighter(125);
        return isEnabled() ? tint : DesignSystem::withOpacity(tint, 0.4);
    }
};

// Plain eye / eye.slash toggle.
class EyeButton : public QToolButton
{
public:
    explicit EyeButton(QWidget *parent) : QToolButton(parent)
    {
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(24, 24);
    }
    // Changes only how the button looks. Whether the token is readable is decided by the flow, and
    // refreshTokenStep passes that on to here and to the field. Tooltip and symbol name what a
    // click would do, not the present state; the accessible name repeats the tooltip because the
    // button has no text.
    void setPlain(bool plain)
    {
        m_plain = plain;
        setToolTip(plain ? QStringLiteral("Hide token") : QStringLiteral("Show token"));
        setAccessibleName(toolTip());
        update();
    }
    QString symbol() const { return m_plain ? QStringLiteral("eye.slash") : QStringLiteral("eye"); }

protected:
    // Replaces the tool button's own painting, so only the symbol is drawn.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const int s = 16;
        p.drawPixmap(QPoint((width() - s) / 2, (height() - s) / 2),
                     Symbols::pixmap(symbol(), s, DesignSystem::color(C::secondaryLabel), devicePixelRatioF()));
    }

private:
    bool m_plain = false;
};

KitLabel *label(const QString &text, qreal size, QFont::Weight weight, C role, QWidget *parent);
KitLabel *centredText(const QString &text, qreal size, C role, QWidget *parent);
// The centred column every step uses.
QVBoxLayout *stepColumn(QWidget *page, int sideInset);
QWidget *titleBlock(const OnboardingStep &step, qreal titleSize, qreal subtitleSize, int spacing, QWidget *parent);

} // namespace onboarding
