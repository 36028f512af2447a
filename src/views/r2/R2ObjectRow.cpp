#include "views/r2/R2ObjectRow.h"

#include "config/DesignSystem.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "views/r2/R2ListModels.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

using C = DesignSystem::Color;
constexpr int controlSize = 22;

} // namespace

R2ObjectRow::R2ObjectRow(QObject *parent) : QStyledItemDelegate(parent) {}

QSize R2ObjectRow::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width() > 0 ? option.rect.width() : 400, rowHeight};
}

QRect R2ObjectRow::selectBoxRect(const QRect &row)
{
    return {row.left() + 12, row.center().y() - controlSize / 2 + 1, controlSize, controlSize};
}

QRect R2ObjectRow::deleteButtonRect(const QRect &row)
{
    return {row.right() - 12 - controlSize, row.center().y() - controlSize / 2 + 1, controlSize, controlSize};
}

QRect R2ObjectRow::downloadButtonRect(const QRect &row)
{
    return deleteButtonRect(row).translated(-(controlSize + 12), 0);
}

void R2ObjectRow::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect row = option.rect;
    const auto &preferences = UserPreferencesService::shared();
    const qreal dpr = painter->device()->devicePixelRatioF();
    const bool selected = index.data(R2ObjectsListModel::SelectedRole).toBool();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_Selected)
        painter->fillRect(row, DesignSystem::color(C::controlBackground));
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(row, DesignSystem::color(C::controlBackground, 0.6));
    if (option.state & QStyle::State_HasFocus) {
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

    const int docGlyph = 12;
    const int docLeft = box.right() + 12;
    painter->drawPixmap(QRect(docLeft, row.center().y() - docGlyph / 2, docGlyph, docGlyph),
                        Symbols::pixmap(QStringLiteral("doc.fill"), docGlyph, DesignSystem::color(C::secondaryLabel), dpr));

    const qreal textLeft = docLeft + docGlyph + 12;
    const qreal textRight = downloadButtonRect(row).left() - 12;
    const QFont keyFont = preferences.getFont(14);
    const QFont detailFont = preferences.getFont(10);
    const QFontMetricsF keyMetrics(keyFont), detailMetrics(detailFont);
    const qreal blockHeight = keyMetrics.height() + 2 + detailMetrics.height();
    const qreal top = row.center().y() - blockHeight / 2;
    painter->setFont(keyFont);
    painter->setPen(DesignSystem::color(C::primaryLabel));
    painter->drawText(QPointF(textLeft, top + keyMetrics.ascent()),
                      keyMetrics.elidedText(index.data(R2ObjectsListModel::KeyRole).toString(), Qt::ElideMiddle,
                                            std::max<qreal>(0, textRight - textLeft)));
    // Size, "·" and date, 8 points apart.
    painter->setFont(detailFont);
    painter->setPen(DesignSystem::color(C::secondaryLabel));
    qreal x = textLeft;
    const qreal baseline = top + keyMetrics.height() + 2 + detailMetrics.ascent();
    for (const QString &part : {index.data(R2ObjectsListModel::SizeTextRole).toString(), QStringLiteral("·"),
                                index.data(R2ObjectsListModel::DateTextRole).toString()}) {
        const QString shown = detailMetrics.elidedText(part, Qt::ElideRight, std::max<qreal>(0, textRight - x));
        painter->drawText(QPointF(x, baseline), shown);
        x += detailMetrics.horizontalAdvance(shown) + 8;
    }

    const int buttonGlyph = 15;
    const auto drawButton = [&](const QRect &rect, const QString &symbol, const QColor &tint) {
        painter->drawPixmap(QRect(rect.center().x() - buttonGlyph / 2 + 1, rect.center().y() - buttonGlyph / 2 + 1,
                                  buttonGlyph, buttonGlyph),
                            Symbols::pixmap(symbol, buttonGlyph, tint, dpr));
    };
    drawButton(downloadButtonRect(row), QStringLiteral("arrow.down.circle"), DesignSystem::color(C::secondaryLabel));
    drawButton(deleteButtonRect(row), QStringLiteral("trash"), DesignSystem::color(C::red));

    painter->setPen(QPen(DesignSystem::color(C::separator), 1));
    painter->drawLine(QPointF(row.left() + 12, row.bottom() + 0.5), QPointF(row.right() - 12, row.bottom() + 0.5));
    painter->restore();
}

bool R2ObjectRow::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                              const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    const auto hit = [&](const QRect &rect) { return rect.adjusted(-4, -4, 4, 4).contains(at); };
    if (hit(selectBoxRect(option.rect))) {
        emit toggleSelectRequested(index);
        return true;
    }
    if (hit(downloadButtonRect(option.rect))) {
        emit downloadRequested(index);
        return true;
    }
    if (hit(deleteButtonRect(option.rect))) {
        emit deleteRequested(index);
        return true;
    }
    return false;
}

bool R2ObjectRow::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                            const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip) {
        const auto show = [&](const QString &text) {
            QToolTip::showText(event->globalPos(), text, view);
            return true;
        };
        if (downloadButtonRect(option.rect).contains(event->pos()))
            return show(QStringLiteral("Download"));
        if (deleteButtonRect(option.rect).contains(event->pos()))
            return show(QStringLiteral("Delete object"));
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
