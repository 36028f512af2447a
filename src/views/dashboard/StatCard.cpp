#include "views/dashboard/StatCard.h"

#include "config/DesignSystem.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"

#include <QPainter>
#include <QPainterPath>

StatCard::StatCard(const QString &title, const QString &value, const QString &icon, const QColor &color, QWidget *parent)
    : QWidget(parent), m_title(title), m_value(value), m_icon(icon), m_color(color)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
    connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, this, qOverload<>(&QWidget::update));
}

void StatCard::setValue(const QString &value)
{
    if (m_value == value)
        return;
    m_value = value;
    update();
}

void StatCard::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void StatCard::setPlaceholder(bool placeholder)
{
    m_placeholder = placeholder;
    update();
}

QRectF StatCard::cardRect() const
{
    return QRectF(rect()).adjusted(1, 1, -1, -5);
}

qreal StatCard::textWidth() const
{
    return cardRect().width() - 32;
}

// The title gives up a little size (to 10) before it is cut, so that a narrow window still shows every
// card's name whole.
QFont StatCard::fittedTitleFont(qreal width) const
{
    auto &preferences = UserPreferencesService::shared();
    QFont font = preferences.getFont(12);
    for (int size = 11; size >= 10 && QFontMetricsF(font).horizontalAdvance(m_title) > width; --size)
        font = preferences.getFont(size);
    return font;
}

// The value shrinks to at most 0.6 of its size before it is cut.
QFont StatCard::fittedValueFont(qreal width) const
{
    auto &preferences = UserPreferencesService::shared();
    QFont font = preferences.getBoldFont(24);
    for (qreal scale = 1.0; scale >= 0.6; scale -= 0.05) {
        font = preferences.getBoldFont(24 * scale);
        if (QFontMetricsF(font).horizontalAdvance(m_value) <= width)
            break;
    }
    return font;
}

QString StatCard::shownValue() const
{
    const qreal width = textWidth();
    return QFontMetricsF(fittedValueFont(width)).elidedText(m_value, Qt::ElideRight, width);
}

QString StatCard::shownTitle() const
{
    const qreal width = textWidth();
    return QFontMetricsF(fittedTitleFont(width)).elidedText(m_title, Qt::ElideRight, width);
}

void StatCard::paintEvent(QPaintEvent *)
{
    using C = DesignSystem::Color;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();

    if (m_placeholder) {
        QPainterPath shape;
        shape.addRoundedRect(card, 12, 12);
        p.fillPath(shape, DesignSystem::color(C::controlBackground, 0.5));
        const QColor bar = DesignSystem::color(C::separator);
        p.setPen(Qt::NoPen);
        p.setBrush(bar);
        p.drawRoundedRect(QRectF(card.left() + 16, card.top() + 16, 36, 36), 6, 6);
        p.drawRoundedRect(QRectF(card.left() + 16, card.top() + 64, card.width() * 0.5, 28), 4, 4);
        p.drawRoundedRect(QRectF(card.left() + 16, card.top() + 100, card.width() * 0.35, 14), 4, 4);
        return;
    }

    // Shadow in the card's colour, then the card.
    for (int i = 3; i >= 1; --i) {
        QColor layer = m_color;
        layer.setAlphaF(0.08 / 3.0);
        const qreal grow = 8.0 * i / 6.0;
        QPainterPath shadow;
        shadow.addRoundedRect(card.adjusted(-grow, -grow + 3, grow, grow + 3), 12 + grow, 12 + grow);
        p.fillPath(shadow, layer);
    }
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    p.fillPath(shape, DesignSystem::color(C::controlBackground));
    p.setPen(QPen(DesignSystem::color(C::separator), 0.5));
    p.drawPath(shape);

    const QRectF tile(card.left() + 16, card.top() + 16, 38, 38);
    QColor tileFill = m_color;
    tileFill.setAlphaF(0.14);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 8, 8);
    p.fillPath(tilePath, tileFill);
    p.drawPixmap(QRect(int(tile.center().x()) - 8, int(tile.center().y()) - 8, 16, 16),
                 Symbols::pixmap(m_icon, 16, m_color, devicePixelRatioF()));

    auto &preferences = UserPreferencesService::shared();
    const qreal width = textWidth();
    const QFont valueFont = fittedValueFont(width);
    const qreal valueTop = tile.bottom() + 12;
    // A shrunk value or title sits on its full size's baseline, so that a row of cards reads level.
    const QFontMetricsF fullValueMetrics(preferences.getBoldFont(24));
    p.setFont(valueFont);
    p.setPen(DesignSystem::color(C::primaryLabel));
    p.drawText(QPointF(card.left() + 16, valueTop + fullValueMetrics.ascent()), shownValue());

    const QFont titleFont = fittedTitleFont(width);
    p.setFont(titleFont);
    p.setPen(DesignSystem::color(C::secondaryLabel));
    const qreal titleBaseline = valueTop + fullValueMetrics.height() + 12 + QFontMetricsF(preferences.getFont(12)).ascent();
    p.drawText(QPointF(card.left() + 16, titleBaseline), shownTitle());
}
