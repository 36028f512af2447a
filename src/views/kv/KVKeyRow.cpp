/*
 * Draws a key row and turns mouse events on it into signals, keeping no state of its own. Painting
 * reads the name, expiry and selection through KVKeysListModel roles, so the index must come from
 * a model that answers them. Control rectangles and click decisions are both taken from
 * SelectableRow. A click changes nothing here: the new look arrives when the model reports changed
 * data and the row is painted again.
 */
#include "views/kv/KVKeyRow.h"

#include "config/DesignSystem.h"
#include "views/components/ElidedName.h"
#include "models/HiddenCharacters.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/DisplayFormat.h"
#include "views/components/SelectableRow.h"
#include "views/kv/KVListModels.h"

#include <QPainter>

namespace {

using C = DesignSystem::Color;

} // namespace

KVKeyRow::KVKeyRow(QObject *parent) : QStyledItemDelegate(parent) {}

// Falls back to a width of 400 when the option carries no usable width; the height is the fixed
// rowHeight either way.
QSize KVKeyRow::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width() > 0 ? option.rect.width() : 400, rowHeight};
}

QRect KVKeyRow::selectBoxRect(const QRect &row)
{
    return SelectableRow::selectBoxRect(row);
}

QRect KVKeyRow::deleteButtonRect(const QRect &row)
{
    return SelectableRow::deleteButtonRect(row);
}

QRect KVKeyRow::editButtonRect(const QRect &row)
{
    return SelectableRow::actionButtonRect(row);
}

// `expiration` is in seconds since the Unix epoch, not milliseconds.
QString KVKeyRow::expiryText(qint64 expiration)
{
    return QStringLiteral("Expires ") + DisplayFormat::mediumDateTime(QDateTime::fromSecsSinceEpoch(expiration));
}

void KVKeyRow::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect row = option.rect;
    const auto &preferences = UserPreferencesService::shared();
    const bool selected = index.data(KVKeysListModel::SelectedRole).toBool();
    const QVariant expiration = index.data(KVKeysListModel::ExpirationRole);

    painter->save();
    const qreal textLeft = SelectableRow::paintLeading(painter, option, selected, QStringLiteral("key.fill"));
    // Text stops 12 pixels short of the eye button, so a long name is elided before reaching it.
    const qreal textRight = editButtonRect(row).left() - 12;
    const QFont nameFont = preferences.getFont(14);
    const QFont expiryFont = preferences.getFont(10);
    const QFontMetricsF nameMetrics(nameFont), expiryMetrics(expiryFont);
    const bool expiryUnknown = index.data(KVKeysListModel::ExpiryUnknownRole).toBool();
    // An unreadable expiry still takes the second line, so the key does not look permanent.
    const bool expires = expiration.isValid() || expiryUnknown;
    // The text block is centred as a whole. With a name height of 17 and an expiry height of 12 it
    // is 17 + 2 + 12 = 31 high; in a 44-high row at y 0 the centre is 21, so the top is 5.5.
    const qreal blockHeight = nameMetrics.height() + (expires ? 2 + expiryMetrics.height() : 0);
    const qreal top = row.center().y() - blockHeight / 2;
    painter->setFont(nameFont);
    painter->setPen(DesignSystem::color(C::primaryLabel));
    // A point given to drawText is the baseline, hence the added ascent. The width is clamped to 0
    // for rows too narrow to hold text.
    painter->drawText(QPointF(textLeft, top + nameMetrics.ascent()),
                      elidedName(nameMetrics, index.data(KVKeysListModel::NameRole).toString(),
                                 std::max<qreal>(0, textRight - textLeft)));
    if (expires) {
        painter->setFont(expiryFont);
        painter->setPen(DesignSystem::color(C::secondaryLabel));
        painter->drawText(QPointF(textLeft, top + nameMetrics.height() + 2 + expiryMetrics.ascent()),
                          expiryUnknown ? QStringLiteral("Expiry unknown") : expiryText(expiration.toLongLong()));
    }

    SelectableRow::paintTrailing(painter, row, QStringLiteral("eye"), 14);
    painter->restore();
}

bool KVKeyRow::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                           const QModelIndex &index)
{
    // Returning true marks the event as handled. A `doubled` result is swallowed without a signal,
    // while `none` returns false so the view goes on with its own handling.
    switch (SelectableRow::clickedControl(event, option.rect)) {
    case SelectableRow::Control::selectBox: emit toggleSelectRequested(index); return true;
    case SelectableRow::Control::action: emit editRequested(index); return true;
    case SelectableRow::Control::remove: emit deleteRequested(index); return true;
    case SelectableRow::Control::doubled: return true;
    case SelectableRow::Control::none: break;
    }
    return false;
}

bool KVKeyRow::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                         const QModelIndex &index)
{
    if (SelectableRow::showButtonTip(event, view, option.rect, QStringLiteral("View / Edit value"),
                                     QStringLiteral("Delete key")))
        return true;
    // Away from the buttons the base class asks for the tooltip role, which KVKeysListModel leaves
    // empty.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
