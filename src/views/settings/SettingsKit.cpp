/*
 * Supplies the shared building blocks of the settings pages: a scrolling column, a card, a
 * labelled row, a symbol button and a thin line. A page usually starts with the scrolling column,
 * puts cards into it and rows into a card's layout. The functions return plain widgets or layouts
 * owned through Qt's parent chain, and colours are looked up at paint time by the two widget
 * classes here.
 */
#include "views/settings/SettingsKit.h"

#include "platform/Symbols.h"
#include "views/components/KeyboardFocusRing.h"
#include "views/components/KitLabel.h"
#include "views/components/RoundedPanel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using C = DesignSystem::Color;

namespace SettingsKit {

KitLabel *label(const QString &text, qreal size, QFont::Weight weight, C role, QWidget *parent)
{
    auto *l = new KitLabel(text, parent);
    l->setSystemFont(size, weight);
    l->setRole(role);
    return l;
}

// Installs a layout on `page`, so the page must not have one yet. The returned column belongs to
// the inner widget, not to `page`: callers get the right parent for their content from
// column->parentWidget(), as placeholderPage() does.
QVBoxLayout *scrollColumn(QWidget *page)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(page);
    scroll->setFocusPolicy(Qt::NoFocus); // a panel: Tab goes to its controls
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("settingsPageContent"));
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    scroll->setWidget(inner);
    return column;
}

// The layout installed here is a QVBoxLayout, and placeholderPage() casts card->layout() to that
// type without a check, so the layout type is part of what this function promises.
RoundedPanel *card(QWidget *parent)
{
    auto *panel = new RoundedPanel(parent);
    panel->setRadius(12);
    panel->setFill(C::controlBackground);
    panel->setBorder(C::separator, 1.0, 0.5);
    auto *rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    return panel;
}

// An empty description adds no label, and a null control or null `texts` is skipped. The text
// column has stretch 1, so it takes the spare width and the control stays at the right edge.
QWidget *row(const QString &title, const QString &description, QWidget *control, QWidget *parent,
             QVBoxLayout **texts)
{
    auto *box = new QWidget(parent);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(12);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(label(title, 13, QFont::Medium, C::primaryLabel, box));
    if (!description.isEmpty()) {
        auto *detail = label(description, 11, QFont::Normal, C::secondaryLabel, box);
        detail->setWrapping(true);
        column->addWidget(detail);
    }
    line->addLayout(column, 1);
    if (control) {
        // The row takes over the control, whatever parent it was created with, so it is deleted
        // along with the row.
        control->setParent(box);
        // A control without a name of its own is announced by the row's title; a name the caller
        // has set is kept.
        if (control->accessibleName().isEmpty())
            control->setAccessibleName(title);
        line->addWidget(control, 0, Qt::AlignVCenter);
    }
    if (texts)
        *texts = column;
    return box;
}

SymbolButton::SymbolButton(const QString &symbol, int symbolSize, int boxSize, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_size(symbolSize), m_box(boxSize)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(boxSize, boxSize);
}

// The box size does not depend on the symbol, so a repaint is enough and no new layout is needed.
void SymbolButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void SymbolButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (KeyboardFocusRing::hasKeyboardFocus(this)) {
        p.setPen(QPen(DesignSystem::color(C::secondaryLabel, 0.6), 1.2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
    // The pixmap is requested for the screen's pixel ratio and then drawn into a rectangle in
    // logical units, which keeps it sharp on high-density screens. A symbol of 20 in a box of 24
    // is drawn at offset 2 on both axes. While the button is held down the colour fades to 0.6.
    const QPixmap pix = Symbols::pixmap(m_symbol, m_size, DesignSystem::color(C::secondaryLabel, isDown() ? 0.6 : 1.0),
                                        devicePixelRatioF());
    p.drawPixmap(QRectF((width() - m_size) / 2.0, (height() - m_size) / 2.0, m_size, m_size), pix, QRectF(pix.rect()));
}

Divider::Divider(QWidget *parent, int leadingIndent, int trailingIndent)
    : QWidget(parent), m_leading(leadingIndent), m_trailing(trailingIndent)
{
    setFixedHeight(1);
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Both indents come off the width: 400 wide with a leading indent of 60 and no trailing one
    // leaves a line of 340 starting at x = 60.
    p.fillRect(QRect(m_leading, 0, width() - m_leading - m_trailing, 1), DesignSystem::color(C::separator));
}

} // namespace SettingsKit
