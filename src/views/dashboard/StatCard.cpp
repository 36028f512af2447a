/*
 * Draws one dashboard figure by hand and fits its text to the width it has. Each card finds the
 * largest title size and value scale at which its own text fits, then takes the smallest result
 * among itself and the visible peers linked by shareSizes(). The shown texts, their boxes and the
 * painting all go through these fitted fonts and so agree. A new value, a resize, showing and
 * hiding ask the peers to repaint. The size hints measure at fixed font sizes instead, so
 * shrinking never feeds back into the layout.
 */
#include "views/dashboard/StatCard.h"

#include "config/DesignSystem.h"
#include "views/components/ElidedName.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal padding = 16;
constexpr qreal tileSize = 38;
constexpr qreal gap = 12;
constexpr qreal bottomPadding = 8;
constexpr qreal shadowRoom = 5; // below the card, for its shadow
// How far the value and the title may shrink before the card asks for more room (a row of fewer cards).
constexpr qreal roomyValueScale = 0.75;
constexpr qreal smallestValueScale = 0.6;
constexpr qreal smallestTitleSize = 10;

QFont valueFont(qreal scale)
{
    return UserPreferencesService::shared().getBoldFont(24 * scale);
}

QFont titleFont(qreal size)
{
    return UserPreferencesService::shared().getFont(size);
}

} // namespace

StatCard::StatCard(const QString &title, const QString &value, const QString &icon, ColorOf color, QWidget *parent)
    : QWidget(parent), m_title(title), m_value(value), m_icon(icon), m_color(std::move(color))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
    // A new font size changes the card's height; a new palette or appearance its colours.
    connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void StatCard::setValue(const QString &value)
{
    if (m_value == value)
        return;
    m_value = value;
    // The preferred width follows the value's length, and the peers may have to shrink or can grow
    // again with it.
    updateGeometry();
    update();
    updatePeers();
}

QColor StatCard::color() const
{
    return m_color ? m_color() : DesignSystem::color(DesignSystem::Color::gray);
}

void StatCard::setPlaceholder(bool placeholder)
{
    m_placeholder = placeholder;
    update();
}

QSize StatCard::sizeHint() const
{
    // Adds up the same distances that cardRect(), valueTop() and titleRect() use: 1 above the
    // card, 16 of padding, the 38 tile, 12, the value's line, 12, the title's line, 8 and the
    // shadow's 5. A change to one has to be made in the others too.
    const qreal height = 1 + padding + tileSize + gap + QFontMetricsF(valueFont(1)).height() + gap
        + QFontMetricsF(titleFont(12)).height() + bottomPadding + shadowRoom;
    const qreal text = std::max(QFontMetricsF(valueFont(1)).horizontalAdvance(m_value),
                                QFontMetricsF(titleFont(12)).horizontalAdvance(m_title));
    // The 2 is the one-pixel inset on either side of cardRect(): a text of 166 needs 166 + 32 + 2
    // = 200. The sum is rounded up, for a lost fraction would make the text shrink.
    return {std::max(180, int(std::ceil(text + 2 * padding + 2))), int(std::ceil(height))};
}

QSize StatCard::minimumSizeHint() const
{
    return {120, sizeHint().height()};
}

int StatCard::wholeWidth() const
{
    // Measures the value at 0.75, although drawing may go down to 0.6, so a card somewhat narrower
    // than this can still shrink its value before cutting it.
    const qreal text = std::max(QFontMetricsF(valueFont(roomyValueScale)).horizontalAdvance(m_value),
                                QFontMetricsF(titleFont(smallestTitleSize)).horizontalAdvance(m_title));
    return int(std::ceil(text + 2 * padding + 2));
}

QRectF StatCard::cardRect() const
{
    return QRectF(rect()).adjusted(1, 1, -1, -shadowRoom);
}

qreal StatCard::textWidth() const
{
    return cardRect().width() - 2 * padding;
}

qreal StatCard::valueTop() const
{
    return cardRect().top() + padding + tileSize + gap;
}

// Links each card to all the others and replaces the links it had, so a later call with another
// list regroups its cards. The pointers must not be null.
void StatCard::shareSizes(const QList<StatCard *> &cards)
{
    for (StatCard *card : cards) {
        card->m_peers.clear();
        for (StatCard *peer : cards) {
            if (peer != card)
                card->m_peers << peer;
        }
    }
}

// The title gives up a little size (to 10) before it is cut, so that a narrow window still shows every
// card's name whole.
qreal StatCard::ownTitleSize(qreal width) const
{
    // Steps through 12, 11.5, 11, 10.5 and 10. The loop stops at 10 even if the title is still too
    // wide, and shownTitle() then cuts it.
    qreal size = 12;
    while (size - 0.5 >= smallestTitleSize && QFontMetricsF(titleFont(size)).horizontalAdvance(m_title) > width)
        size -= 0.5;
    return size;
}

// The value shrinks to at most 0.6 of its size before it is cut.
qreal StatCard::ownValueScale(qreal width) const
{
    qreal scale = 1;
    // 0.05 has no exact binary form, so repeated subtraction could land just under 0.6; the 1e-9
    // keeps that last step reachable.
    while (scale - 0.05 >= smallestValueScale - 1e-9 && QFontMetricsF(valueFont(scale)).horizontalAdvance(m_value) > width)
        scale -= 0.05;
    return scale;
}

// Cards that share their sizes draw every figure and title at the size the most pressed of them needs, so
// that one long figure never reads smaller than the rest.
QFont StatCard::fittedTitleFont(qreal width) const
{
    qreal size = ownTitleSize(width);
    // Each peer is measured at its own width, not this card's. Hidden cards and placeholders show
    // no text and so have no say, and a QPointer turns null when its card is destroyed.
    for (const QPointer<StatCard> &peer : m_peers) {
        if (peer && peer->isVisible() && !peer->m_placeholder)
            size = std::min(size, peer->ownTitleSize(peer->textWidth()));
    }
    return titleFont(size);
}

QFont StatCard::fittedValueFont(qreal width) const
{
    qreal scale = ownValueScale(width);
    for (const QPointer<StatCard> &peer : m_peers) {
        if (peer && peer->isVisible() && !peer->m_placeholder)
            scale = std::min(scale, peer->ownValueScale(peer->textWidth()));
    }
    return valueFont(scale);
}

void StatCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only drawn again: the size each card draws at never changes anything's geometry.
    updatePeers();
}

void StatCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updatePeers();
}

void StatCard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Without this card's demands the others may be able to grow again.
    updatePeers();
}

void StatCard::updatePeers()
{
    for (const QPointer<StatCard> &peer : std::as_const(m_peers)) {
        if (peer)
            peer->update();
    }
}

QString StatCard::shownValue() const
{
    const qreal width = textWidth();
    return elidedServerText(QFontMetricsF(fittedValueFont(width)), m_value, width, Qt::ElideRight);
}

QString StatCard::shownTitle() const
{
    const qreal width = textWidth();
    return elidedServerText(QFontMetricsF(fittedTitleFont(width)), m_title, width, Qt::ElideRight);
}

// A shrunk value or title keeps the box of its full size, so that a row of cards reads level.
QRectF StatCard::valueRect() const
{
    const QFontMetricsF shown(fittedValueFont(textWidth()));
    return QRectF(cardRect().left() + padding, valueTop(), shown.horizontalAdvance(shownValue()),
                  QFontMetricsF(valueFont(1)).height());
}

QRectF StatCard::titleRect() const
{
    const QFontMetricsF shown(fittedTitleFont(textWidth()));
    const qreal top = valueTop() + QFontMetricsF(valueFont(1)).height() + gap;
    return QRectF(cardRect().left() + padding, top, shown.horizontalAdvance(shownTitle()), QFontMetricsF(titleFont(12)).height());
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
        // The bars stand roughly where the tile, the value and the title go, at fixed offsets that
        // do not follow the font size.
        p.drawRoundedRect(QRectF(card.left() + 16, card.top() + 16, 36, 36), 6, 6);
        p.drawRoundedRect(QRectF(card.left() + 16, card.top() + 64, card.width() * 0.5, 28), 4, 4);
        p.drawRoundedRect(QRectF(card.left() + 16, card.top() + 100, card.width() * 0.35, 14), 4, 4);
        return;
    }

    // Shadow in the card's colour, then the card.
    const QColor colour = color();
    // Three layers of faint colour imitate a blur: grow is 4, then 2.67, then 1.33, and they
    // overlap, so the shadow is densest next to the card. The shift by 3 moves it down; the
    // outermost layer's top ends at -4 + 3, one pixel above the card.
    for (int i = 3; i >= 1; --i) {
        QColor layer = colour;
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

    const QRectF tile(card.left() + padding, card.top() + padding, tileSize, tileSize);
    QColor tileFill = colour;
    tileFill.setAlphaF(0.14);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 8, 8);
    p.fillPath(tilePath, tileFill);
    p.drawPixmap(QRect(int(tile.center().x()) - 8, int(tile.center().y()) - 8, 16, 16),
                 Symbols::pixmap(m_icon, 16, colour, devicePixelRatioF()));

    const qreal width = textWidth();
    const QRectF valueBox = valueRect();
    p.setFont(fittedValueFont(width));
    p.setPen(DesignSystem::color(C::primaryLabel));
    // drawText() at a point takes the baseline. The full-size ascent is used even for a shrunk
    // value, so the figures of a row stand on one line.
    p.drawText(QPointF(valueBox.left(), valueBox.top() + QFontMetricsF(valueFont(1)).ascent()), shownValue());

    const QRectF titleBox = titleRect();
    p.setFont(fittedTitleFont(width));
    p.setPen(DesignSystem::color(C::secondaryLabel));
    p.drawText(QPointF(titleBox.left(), titleBox.top() + QFontMetricsF(titleFont(12)).ascent()), shownTitle());
}
