/*
 * Paints one symbol centred in a fixed-size widget. The colour is held either as a role with an
 * opacity or as a plain QColor, and a set role wins. Setters store state and ask for a repaint, so
 * the pixmap is fetched in the final colour only when painting.
 */
#include "views/components/SymbolView.h"

#include "platform/Symbols.h"
#include "views/components/AppearanceFollower.h"

#include <QPainter>

SymbolView::SymbolView(const QString &symbol, int size, DesignSystem::Color role, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_size(size), m_role(role)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SymbolView::SymbolView(const QString &symbol, int size, const QColor &color, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setColor(color);
}

void SymbolView::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void SymbolView::setSymbolSize(int size)
{
    m_size = size;
    updateGeometry();
    update();
}

void SymbolView::setRole(DesignSystem::Color role, qreal opacity)
{
    m_role = role;
    m_opacity = opacity;
    update();
}

void SymbolView::setColor(const QColor &color)
{
    // A colour of the named table is kept by its name, so it is drawn in its other value after a switch.
    if (const auto named = namedColorOf(color)) {
        setRole(named->first, named->second);
        return;
    }
    // Without clearing the role, effectiveColor would go on returning the earlier named colour.
    m_role.reset();
    m_color = color;
    update();
}

QColor SymbolView::effectiveColor() const
{
    // Looked up at each call rather than stored, so a role follows the table's current value.
    return m_role ? DesignSystem::color(*m_role, m_opacity) : m_color;
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPixmap pm = Symbols::pixmap(m_symbol, m_size, effectiveColor(), devicePixelRatioF());
    // A 16 px symbol in a 40 x 20 widget is drawn at (12, 2).
    p.drawPixmap(QPointF((width() - m_size) / 2.0, (height() - m_size) / 2.0), pm);
}
