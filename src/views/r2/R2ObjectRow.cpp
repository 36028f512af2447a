/*
 * Paints an object row by hand and turns mouse events on its painted controls into signals,
 * without a widget per row. SelectableRow supplies the geometry and hit testing, while the texts
 * and the selected state come from the roles of R2ObjectsListModel. The delegate keeps no state of
 * its own: a click changes nothing on screen until a receiver updates the model.
 */
#include "views/r2/R2ObjectRow.h"

#include "config/DesignSystem.h"
#include "views/components/ElidedName.h"
#include "models/HiddenCharacters.h"
#include "services/UserPreferencesService.h"
#include "views/components/SelectableRow.h"
#include "views/r2/R2ListModels.h"

#include <QPainter>

namespace {

using C = DesignSystem::Color;

} // namespace

R2ObjectRow::R2ObjectRow(QObject *parent) : QStyledItemDelegate(parent) {}

QSize R2ObjectRow::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // An option that has no width yet gets 400 as a stand-by width; the height is the same for
    // every row.
    return {option.rect.width() > 0 ? option.rect.width() : 400, rowHeight};
}

QRect R2ObjectRow::selectBoxRect(const QRect &row)
{
    return SelectableRow::selectBoxRect(row);
}

QRect R2ObjectRow::deleteButtonRect(const QRect &row)
{
    return SelectableRow::deleteButtonRect(row);
}

QRect R2ObjectRow::downloadButtonRect(const QRect &row)
{
    return SelectableRow::actionButtonRect(row);
}

void R2ObjectRow::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect row = option.rect;
    const auto &preferences = UserPreferencesService::shared();
    const bool selected = index.data(R2ObjectsListModel::SelectedRole).toBool();

    painter->save();
    const qreal textLeft = SelectableRow::paintLeading(painter, option, selected, QStringLiteral("doc.fill"));
    // The text column ends 12 pixels before the download button, so a long key is elided instead
    // of running under it.
    const qreal textRight = downloadButtonRect(row).left() - 12;
    const QFont keyFont = preferences.getFont(14);
    const QFont detailFont = preferences.getFont(10);
    const QFontMetricsF keyMetrics(keyFont), detailMetrics(detailFont);
    const qreal blockHeight = keyMetrics.height() + 2 + detailMetrics.height();
    // Both lines are centred as one block. With heights of 17 and 12 the block is 17 + 2 + 12 =
    // 31, so it starts 15.5 above the row's centre.
    const qreal top = row.center().y() - blockHeight / 2;
    painter->setFont(keyFont);
    painter->setPen(DesignSystem::color(C::primaryLabel));
    // drawText() with a point takes the baseline, not the top edge, hence the added ascent.
    painter->drawText(QPointF(textLeft, top + keyMetrics.ascent()),
                      elidedName(keyMetrics, index.data(R2ObjectsListModel::KeyRole).toString(),
                                 std::max<qreal>(0, textRight - textLeft)));
    // Size, "·" and date, 8 points apart.
    painter->setFont(detailFont);
    painter->setPen(DesignSystem::color(C::secondaryLabel));
    qreal x = textLeft;
    const qreal baseline = top + keyMetrics.height() + 2 + detailMetrics.ascent();
    for (const QString &part : {index.data(R2ObjectsListModel::SizeTextRole).toString(), QStringLiteral("·"),
                                index.data(R2ObjectsListModel::DateTextRole).toString()}) {
        // Each part may use only what the earlier ones left, and the width is held at 0 once x
        // passes textRight. A size text 40 wide that starts at 60 puts the dot at 108.
        const QString shown = elidedServerText(detailMetrics, part, std::max<qreal>(0, textRight - x), Qt::ElideRight);
        painter->drawText(QPointF(x, baseline), shown);
        x += detailMetrics.horizontalAdvance(shown) + 8;
    }

    SelectableRow::paintTrailing(painter, row, QStringLiteral("arrow.down.circle"), 15);
    // The view uses one painter for many rows, so the font and pen set here must not carry over to
    // the next one.
    painter->restore();
}

bool R2ObjectRow::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                              const QModelIndex &index)
{
    // Returning true marks the event as handled. A double click is taken without a signal, and
    // only none leaves the event to the view.
    switch (SelectableRow::clickedControl(event, option.rect)) {
    case SelectableRow::Control::selectBox: emit toggleSelectRequested(index); return true;
    case SelectableRow::Control::action: emit downloadRequested(index); return true;
    case SelectableRow::Control::remove: emit deleteRequested(index); return true;
    case SelectableRow::Control::doubled: return true;
    case SelectableRow::Control::none: break;
    }
    return false;
}

bool R2ObjectRow::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                            const QModelIndex &index)
{
    if (SelectableRow::showButtonTip(event, view, option.rect, QStringLiteral("Download"),
                                     QStringLiteral("Delete object")))
        return true;
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
