/*
 * Measures and paints one DNS record as a list row: type tile, a column of name, content and TTL,
 * badges beside the name, and the two buttons on hover. The button places depend on the row's
 * rectangle alone, so painting and the base class's lookup through buttonRect() use the same
 * squares. rowHeight() and paintItem() rely on the same fonts and gaps; a change to one has to be
 * made in the other.
 */
#include "views/zone/DNSRowView.h"

#include "config/DesignSystem.h"
#include "models/HiddenCharacters.h"
#include "services/UserPreferencesService.h"
#include "views/zone/DNSRecordsModel.h"
#include "views/components/ElidedName.h"

#include <QPainter>

namespace {

using C = DesignSystem::Color;

constexpr int padX = 16;
constexpr int padY = 12;
constexpr int tileSize = 38;
constexpr int buttonSize = 28;

} // namespace

DNSRowView::DNSRowView(QObject *parent) : DNSRecordDelegate(parent) {}

QRect DNSRowView::buttonRect(const QRect &rect, bool edit) const
{
    return edit ? editButtonRect(rect) : deleteButtonRect(rect);
}

// Every row has the same height, with room for a TTL line even if the record has none. A text
// column of 50.2 gives 51 + 24 + 1 = 76; one lower than the tile gives 38 + 24 + 1 = 63.
int DNSRowView::rowHeight()
{
    const auto &prefs = UserPreferencesService::shared();
    const qreal title = std::max<qreal>(QFontMetricsF(prefs.getSemiboldFont(14)).height(), badgeHeight(2));
    const qreal column = title + 3 + QFontMetricsF(prefs.getFont(12)).height() + 3 + QFontMetricsF(prefs.getFont(10)).height();
    return int(std::ceil(std::max<qreal>(tileSize, column))) + 2 * padY + 1; // + the divider
}

QSize DNSRowView::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {std::max(option.rect.width(), 200), rowHeight()};
}

QRect DNSRowView::deleteButtonRect(const QRect &row)
{
    // The divider's line is left out of the centring. QRect::right() is the last pixel inside,
    // hence the + 1 below: a row 600 wide and 63 high at 0, 0 puts the button at x 556, y 17, with
    // 16 free to its right. The edit button then starts at 522.
    const int contentHeight = row.height() - 1;
    return {row.right() - padX - buttonSize + 1, row.top() + (contentHeight - buttonSize) / 2, buttonSize, buttonSize};
}

QRect DNSRowView::editButtonRect(const QRect &row)
{
    return leftOfDelete(deleteButtonRect(row));
}

void DNSRowView::paintItem(QPainter *painter, const QRect &row, const DNSRecordsModel::Item &item, bool hovered) const
{
    const DNSRecord &record = item.record;
    const auto &prefs = UserPreferencesService::shared();
    const QRectF content(row.left(), row.top(), row.width(), row.height() - 1);

    if (hovered)
        painter->fillRect(content, DesignSystem::color(C::controlBackground, 0.6));

    const QRectF tile(content.left() + padX, content.center().y() - tileSize / 2.0, tileSize, tileSize);
    paintTypeTile(painter, tile, 8, record.type, 14, 0.3, 3, 2);

    // The text column, centred vertically.
    const QFont nameFont = prefs.getSemiboldFont(14);
    const QFont contentFont = prefs.getFont(12);
    const QFont ttlFont = prefs.getFont(10);
    const QFontMetricsF nameMetrics(nameFont), contentMetrics(contentFont), ttlMetrics(ttlFont);
    const qreal titleHeight = std::max(nameMetrics.height(), badgeHeight(2));
    qreal columnHeight = titleHeight + 3 + contentMetrics.height();
    // Without a TTL the column is shorter and the remaining two lines are centred in the same row
    // height.
    if (item.ttlText)
        columnHeight += 3 + ttlMetrics.height();
    const qreal left = tile.right() + 12;
    // The text ends before the buttons even when they are not drawn, so hovering does not change
    // where it is cut.
    const qreal right = editButtonRect(row).left() - 12;
    const qreal width = std::max<qreal>(40, right - left);
    qreal y = content.center().y() - columnHeight / 2;

    // Title line: the name, then the badges 7 apart; the name gives way when space is short.
    const qreal typeBadgeWidth = QFontMetricsF(badgeFont()).horizontalAdvance(record.type) + 12;
    // Badge widths are needed before the name is drawn, while the paint functions return theirs
    // only afterwards. The 12 is twice the padding of 6 passed below, so the two must change
    // together.
    const qreal proxiedWidth = record.proxied.value_or(false)
                                   ? 5 + 3 + QFontMetricsF(proxiedFont()).horizontalAdvance(QStringLiteral("Proxied")) + 12
                                   : 0;
    const qreal badgesWidth = 7 + typeBadgeWidth + (proxiedWidth > 0 ? 7 + proxiedWidth : 0);
    // With a type badge of 30 and a proxied badge of 60, the badges take 7 + 30 + 7 + 60 = 104,
    // and of a width of 300 the name gets 196.
    const qreal nameRoom = std::max<qreal>(40, width - badgesWidth);
    const QString name = elidedName(nameMetrics, record.name, nameRoom);
    painter->setFont(nameFont);
    painter->setPen(DesignSystem::color(C::primaryLabel));
    const qreal nameWidth = std::min(nameMetrics.horizontalAdvance(name), nameRoom);
    painter->drawText(QRectF(left, y, nameWidth + 1, titleHeight), Qt::AlignVCenter | Qt::AlignLeft, name);
    // Badges follow the name as drawn, not the room it could have had, so they stay close to a
    // short name.
    qreal x = left + nameWidth + 7;
    const qreal badgeTop = y + (titleHeight - badgeHeight(2)) / 2;
    x += paintTypeBadge(painter, QPointF(x, badgeTop), record.type, 6, 2, true) + 7;
    if (record.proxied.value_or(false))
        paintProxiedBadge(painter, QPointF(x, badgeTop), 6, 2);
    y += titleHeight + 3;

    painter->setFont(contentFont);
    painter->setPen(DesignSystem::color(C::secondaryLabel));
    painter->drawText(QRectF(left, y, width, contentMetrics.height()), Qt::AlignVCenter | Qt::AlignLeft,
                      elidedServerText(contentMetrics, item.rowContent(), width, Qt::ElideRight));
    y += contentMetrics.height() + 3;

    if (item.ttlText) {
        painter->setFont(ttlFont);
        painter->setPen(DesignSystem::color(C::secondaryLabel, 0.7));
        painter->drawText(QRectF(left, y, width, ttlMetrics.height()), Qt::AlignVCenter | Qt::AlignLeft, *item.ttlText);
    }

    // The buttons appear only under the pointer.
    if (hovered) {
        paintActionButton(painter, editButtonRect(row), true, 12);
        paintActionButton(painter, deleteButtonRect(row), false, 12);
    }

    // The divider after every row, the last one too.
    painter->setRenderHint(QPainter::Antialiasing, false);
    // row.bottom() is the one pixel line that `content` leaves out; without antialiasing it is
    // filled sharply.
    painter->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), DesignSystem::color(C::separator));
}
