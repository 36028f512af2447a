/*
 * Draws one subdomain as a card and tells its two buttons apart under the mouse. All geometry
 * starts from the cell rectangle: cellSize picks the cell, cardRect cuts the card out of it, and
 * the button rectangles are measured back from the card's bottom right corner. Painting, clicks
 * and tooltips call these same functions, so a button reacts exactly where it is drawn. Text comes
 * from the model's roles, while symbols, badge, buttons and mouse handling are borrowed from
 * SubdomainRowView. Nothing is kept between calls.
 */
#include "views/subdomains/SubdomainGridCard.h"

#include "config/DesignSystem.h"
#include "services/UserPreferencesService.h"
#include "views/components/KeyboardFocusRing.h"
#include "views/subdomains/SubdomainListModel.h"
#include "views/subdomains/SubdomainRowView.h"
#include "views/components/ElidedName.h"

#include <QHelpEvent>
#include <QPainter>

namespace {

using C = DesignSystem::Color;
constexpr int inset = 12;
constexpr int lineGap = 8;
constexpr int tileSize = 36;

} // namespace

SubdomainGridCard::SubdomainGridCard(QObject *parent) : QStyledItemDelegate(parent) {}

// Must add up the same parts that paint stacks: the tile, the name, two small lines, a 1 px
// divider and the buttons, with five gaps between these six parts and an inset at each end.
// Without the fonts that is 24 + 36 + 1 + 28 + 40 = 129 px. A line added to paint needs its height
// and a gap here too, or it runs into the buttons.
int SubdomainGridCard::cardHeight()
{
    const auto &prefs = UserPreferencesService::shared();
    const int name = QFontMetrics(prefs.getSemiboldFont(14)).height();
    const int small = QFontMetrics(prefs.getFont(12)).height();
    return 2 * inset + tileSize + name + 2 * small + 1 + SubdomainRowView::buttonSize + 5 * lineGap;
}

QSize SubdomainGridCard::cellSize(int viewportWidth)
{
    // Each column is counted as a card plus one gap, so one gap is added back for the last card. A
    // 900 px viewport gives 900 - 32 + 12 = 880, which holds 880 / 272 = 3 columns of 293 px, each
    // with a 281 px card. The lower bound keeps one full column in a viewport narrower than a
    // card.
    const int usable = std::max(minimumCardWidth + spacing, viewportWidth - 2 * margin + spacing);
    const int columns = std::max(1, usable / (minimumCardWidth + spacing));
    return {usable / columns, cardHeight() + spacing};
}

QRect SubdomainGridCard::cardRect(const QRect &cell)
{
    // The cell carries the gap before it: the columns sit inside the side margins, the rows 12 apart.
    return {cell.left() + margin, cell.top() + spacing, cell.width() - spacing, cardHeight()};
}

QRect SubdomainGridCard::deleteButtonRect(const QRect &cell)
{
    const QRect card = cardRect(cell);
    const int size = SubdomainRowView::buttonSize;
    // QRect::right() and bottom() name the last pixel inside the rectangle, hence the + 1. The
    // card reaches 4 px past its cell (margin less spacing), but the 12 px inset keeps this button
    // 8 px inside it.
    return {card.right() - inset - size + 1, card.bottom() - inset - size + 1, size, size};
}

QRect SubdomainGridCard::editButtonRect(const QRect &cell)
{
    return deleteButtonRect(cell).translated(-(SubdomainRowView::buttonSize + 8), 0);
}

QSize SubdomainGridCard::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Without a valid rectangle the answer is a single minimum column: 292 px of viewport gives a
    // cell 272 px wide.
    return option.rect.isValid() ? option.rect.size() : cellSize(minimumCardWidth + 2 * margin);
}

void SubdomainGridCard::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &prefs = UserPreferencesService::shared();
    const QColor accent = prefs.getPrimaryColor();
    // As a QRectF, right() is the true edge, so the sums below need no + 1, unlike those in
    // deleteButtonRect.
    const QRectF card = cardRect(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool focused = (option.state & QStyle::State_HasFocus) && KeyboardFocusRing::hasKeyboardFocus(option.widget);
    painter->setPen(QPen(focused ? accent : DesignSystem::color(C::separator), focused ? 1.5 : 0.5));
    painter->setBrush(DesignSystem::color(C::controlBackground));
    // The pen is centred on the path, so moving the path in by 0.25 keeps the 0.5 px outline
    // within the card.
    painter->drawRoundedRect(card.adjusted(0.25, 0.25, -0.25, -0.25), 12, 12);

    const qreal left = card.left() + inset;
    const qreal width = card.width() - 2 * inset;
    qreal y = card.top() + inset;

    // Header: the tile, then at the right the cloud and the type badge.
    const QRectF tile(left, y, tileSize, tileSize);
    painter->setPen(Qt::NoPen);
    painter->setBrush(accent);
    painter->drawRoundedRect(tile, 8, 8);
    SubdomainRowView::drawSymbol(painter, QStringLiteral("link"), tile, 15, Qt::white);
    const QString type = index.data(SubdomainListModel::TypeRole).toString();
    const QFontMetricsF badgeMetrics(prefs.getFont(10));
    const qreal badge = SubdomainRowView::typeBadgeWidth(type, 10);
    // The header's right side is filled from the edge inwards: the badge is measured first, then
    // the cloud goes 8 px to its left. An unproxied record leaves that place blank.
    qreal right = card.right() - inset;
    SubdomainRowView::paintTypeBadge(painter, QPointF(right - badge, y + (tileSize - badgeMetrics.height() - 4) / 2), type, 10);
    right -= badge + 8;
    if (index.data(SubdomainListModel::ProxiedRole).toBool())
        SubdomainRowView::drawSymbol(painter, QStringLiteral("cloud.fill"), QRectF(right - 14, y + tileSize / 2 - 7, 14, 14), 12,
                                     accent);
    y += tileSize + lineGap;

    const QFont nameFont = prefs.getSemiboldFont(14);
    const QFontMetricsF nameMetrics(nameFont);
    painter->setFont(nameFont);
    painter->setPen(DesignSystem::color(C::primaryLabel));
    painter->drawText(QRectF(left, y, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      elidedName(nameMetrics, index.data().toString(), width));
    y += nameMetrics.height() + lineGap;
    const QFont small = prefs.getFont(12);
    const QFontMetricsF smallMetrics(small);
    painter->setFont(small);
    painter->setPen(DesignSystem::color(C::secondaryLabel));
    for (int role : {int(SubdomainListModel::ZoneNameRole), int(SubdomainListModel::TargetRole)}) {
        painter->drawText(QRectF(left, y, width, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          elidedName(smallMetrics, index.data(role).toString(), width));
        y += smallMetrics.height() + lineGap;
    }
    painter->fillRect(QRectF(left, y, width, 1), DesignSystem::color(C::separator));

    // The buttons hang from the card's bottom instead of following y; the sum in cardHeight is
    // what leaves one gap between them and the divider.
    SubdomainRowView::paintActionButton(painter, editButtonRect(option.rect), true);
    SubdomainRowView::paintActionButton(painter, deleteButtonRect(option.rect), false);
    painter->restore();
}

bool SubdomainGridCard::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    // The row sent is the index within the model's current entries. Returning false for other
    // events leaves them to the view.
    return SubdomainRowView::buttonPress(event, editButtonRect(option.rect), deleteButtonRect(option.rect), [&](bool edit) {
        if (edit)
            emit editRequested(index.row());
        else
            emit deleteRequested(index.row());
    });
}

bool SubdomainGridCard::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.isValid())
        return SubdomainRowView::buttonHelp(event, view, editButtonRect(option.rect), deleteButtonRect(option.rect));
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
