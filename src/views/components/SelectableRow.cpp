/*
 * Lays out, paints and hit-tests the controls of a list row without creating widgets for them. The
 * three rect functions are the one source of geometry: painting, clicks and tips take their
 * positions from them, so what is drawn and what reacts stay aligned. A delegate calls
 * paintLeading, draws its text from the returned x and calls paintTrailing; clickedControl and
 * showButtonTip need the same row rect that was painted.
 */
#include "views/components/SelectableRow.h"

#include "config/DesignSystem.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "views/components/KeyboardFocusRing.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QToolTip>

namespace SelectableRow {

namespace {

using C = DesignSystem::Color;
constexpr int controlSize = 22;

} // namespace

QRect selectBoxRect(const QRect &row)
{
    // QRect::center() rounds down for even heights, hence the + 1: in a row 44 high at y 0 the
    // centre is 21, so the box starts at 11 and leaves 11 pixels above and below.
    return {row.left() + 12, row.center().y() - controlSize / 2 + 1, controlSize, controlSize};
}

QRect deleteButtonRect(const QRect &row)
{
    return {row.right() - 12 - controlSize, row.center().y() - controlSize / 2 + 1, controlSize, controlSize};
}

QRect actionButtonRect(const QRect &row)
{
    // One control and a 12 pixel gap to the left: in a row from x 0 to 399 the trash button starts
    // at 365 and this one at 331.
    return deleteButtonRect(row).translated(-(controlSize + 12), 0);
}

// `selected` ticks the box, while the view's own State_Selected sets the background; the two may
// differ.
qreal paintLeading(QPainter *painter, const QStyleOptionViewItem &option, bool selected, const QString &symbol)
{
    const QRect row = option.rect;
    const auto &preferences = UserPreferencesService::shared();
    const qreal dpr = painter->device()->devicePixelRatioF();

    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_Selected)
        painter->fillRect(row, DesignSystem::color(C::controlBackground));
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(row, DesignSystem::color(C::controlBackground, 0.6));
    if ((option.state & QStyle::State_HasFocus) && KeyboardFocusRing::hasKeyboardFocus(option.widget)) {
        QColor ring = preferences.getPrimaryColor();
        ring.setAlphaF(0.6);
        painter->setPen(QPen(ring, 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(row).adjusted(1, 1, -1, -1), 4, 4);
    }

    const QRect box = selectBoxRect(row);
    const int glyph = 18;
    painter->drawPixmap(QRect(box.center().x() - glyph / 2 + 1, box.center().y() - glyph / 2 + 1, glyph, glyph),
                        Symbols::pixmap(selected ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"), glyph,
                                        selected ? preferences.getPrimaryColor() : DesignSystem::color(C::secondaryLabel), dpr));

    const int symbolGlyph = 12;
    const int symbolLeft = box.right() + 12;
    painter->drawPixmap(QRect(symbolLeft, row.center().y() - symbolGlyph / 2, symbolGlyph, symbolGlyph),
                        Symbols::pixmap(symbol, symbolGlyph, DesignSystem::color(C::secondaryLabel), dpr));
    // For a row at x 0 the box ends at 33, the symbol starts at 45 and the text may start at 69.
    return symbolLeft + symbolGlyph + 12;
}

void paintTrailing(QPainter *painter, const QRect &row, const QString &actionSymbol, int buttonGlyph)
{
    const qreal dpr = painter->device()->devicePixelRatioF();
    const auto drawButton = [&](const QRect &rect, const QString &symbol, const QColor &tint) {
        painter->drawPixmap(QRect(rect.center().x() - buttonGlyph / 2 + 1, rect.center().y() - buttonGlyph / 2 + 1,
                                  buttonGlyph, buttonGlyph),
                            Symbols::pixmap(symbol, buttonGlyph, tint, dpr));
    };
    drawButton(actionButtonRect(row), actionSymbol, DesignSystem::color(C::secondaryLabel));
    drawButton(deleteButtonRect(row), QStringLiteral("trash"), DesignSystem::color(C::red));

    painter->setPen(QPen(DesignSystem::color(C::separator), 1));
    // The half pixel centres the 1 pixel pen on the row's last line of pixels.
    painter->drawLine(QPointF(row.left() + 12, row.bottom() + 0.5), QPointF(row.right() - 12, row.bottom() + 0.5));
}

Control clickedControl(QEvent *event, const QRect &row)
{
    const bool doubled = event->type() == QEvent::MouseButtonDblClick;
    if (event->type() != QEvent::MouseButtonRelease && !doubled)
        return Control::none;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return Control::none;
    const QPoint at = mouse->position().toPoint();
    // Targets reach 4 pixels further on each side, 30 across instead of 22; of the 12 pixels
    // between the two buttons 4 stay free, so their targets do not overlap.
    const auto hit = [&](const QRect &rect) { return rect.adjusted(-4, -4, 4, 4).contains(at); };
    Control control = Control::none;
    if (hit(selectBoxRect(row)))
        control = Control::selectBox;
    else if (hit(actionButtonRect(row)))
        control = Control::action;
    else if (hit(deleteButtonRect(row)))
        control = Control::remove;
    // A double-click beside the controls gives none, which leaves the caller free to open the row.
    return doubled && control != Control::none ? Control::doubled : control;
}

bool showButtonTip(QHelpEvent *event, QAbstractItemView *view, const QRect &row, const QString &actionTip,
                   const QString &deleteTip)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    const auto show = [&](const QString &text) {
        QToolTip::showText(event->globalPos(), text, view);
        return true;
    };
    // Tips use the bare 22 pixel rects, without the margin that clicks get.
    if (actionButtonRect(row).contains(event->pos()))
        return show(actionTip);
    if (deleteButtonRect(row).contains(event->pos()))
        return show(deleteTip);
    return false;
}

} // namespace SelectableRow
