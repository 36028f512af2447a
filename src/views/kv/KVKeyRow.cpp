#include "views/kv/KVKeyRow.h"

#include "config/DesignSystem.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/DisplayFormat.h"
#include "views/kv/KVListModels.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

using C = DesignSystem::Color;
constexpr int controlSize = 22;

} // namespace

KVKeyRow::KVKeyRow(QObject *parent) : QStyledItemDelegate(parent) {}

QSize KVKeyRow::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width() > 0 ? option.rect.width() : 400, rowHeight};
}

QRect KVKeyRow::selectBoxRect(const QRect &row)
{
    return {row.left() + 12, row.center().y() - controlSize / 2 + 1, controlSize, controlSize};
}

QRect KVKeyRow::deleteButtonRect(const QRect &row)
{
    return {row.right() - 12 - controlSize, row.center().y() - controlSize / 2 + 1, controlSize, controlSize};
}

QRect KVKeyRow::editButtonRect(const QRect &row)
{
    return deleteButtonRect(row).translated(-(controlSize + 12), 0);
}

QString KVKeyRow::expiryText(qint64 expiration)
{
    return QStringLiteral("Expires ") + DisplayFormat::mediumDateTime(QDateTime::fromSecsSinceEpoch(expiration));
}

void KVKeyRow::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect row = option.rect;
    const auto &preferences = UserPreferencesService::shared();
    const qreal dpr = painter->device()->devicePixelRatioF();
    const bool selected = index.data(KVKeysListModel::SelectedRole).toBool();
    const QVariant expiration = index.data(KVKeysListModel::ExpirationRole);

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

    const int keyGlyph = 12;
    const int keyLeft = box.right() + 12;
    painter->drawPixmap(QRect(keyLeft, row.center().y() - keyGlyph / 2, keyGlyph, keyGlyph),
                        Symbols::pixmap(QStringLiteral("key.fill"), keyGlyph, DesignSystem::color(C::secondaryLabel), dpr));

    const qreal textLeft = keyLeft + keyGlyph + 12;
    const qreal textRight = editButtonRect(row).left() - 12;
    const QFont nameFont = preferences.getFont(14);
    const QFont expiryFont = preferences.getFont(10);
    const QFontMetricsF nameMetrics(nameFont), expiryMetrics(expiryFont);
    const bool expires = expiration.isValid();
    const qreal blockHeight = nameMetrics.height() + (expires ? 2 + expiryMetrics.height() : 0);
    const qreal top = row.center().y() - blockHeight / 2;
    painter->setFont(nameFont);
    painter->setPen(DesignSystem::color(C::primaryLabel));
    painter->drawText(QPointF(textLeft, top + nameMetrics.ascent()),
                      nameMetrics.elidedText(index.data(KVKeysListModel::NameRole).toString(), Qt::ElideMiddle,
                                             std::max<qreal>(0, textRight - textLeft)));
    if (expires) {
        painter->setFont(expiryFont);
        painter->setPen(DesignSystem::color(C::secondaryLabel));
        painter->drawText(QPointF(textLeft, top + nameMetrics.height() + 2 + expiryMetrics.ascent()),
                          expiryText(expiration.toLongLong()));
    }

    const int buttonGlyph = 14;
    const auto drawButton = [&](const QRect &rect, const QString &symbol, const QColor &tint) {
        painter->drawPixmap(QRect(rect.center().x() - buttonGlyph / 2 + 1, rect.center().y() - buttonGlyph / 2 + 1,
                                  buttonGlyph, buttonGlyph),
                            Symbols::pixmap(symbol, buttonGlyph, tint, dpr));
    };
    drawButton(editButtonRect(row), QStringLiteral("eye"), DesignSystem::color(C::secondaryLabel));
    drawButton(deleteButtonRect(row), QStringLiteral("trash"), DesignSystem::color(C::red));

    painter->setPen(QPen(DesignSystem::color(C::separator), 1));
    painter->drawLine(QPointF(row.left() + 12, row.bottom() + 0.5), QPointF(row.right() - 12, row.bottom() + 0.5));
    painter->restore();
}

bool KVKeyRow::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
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
    if (hit(editButtonRect(option.rect))) {
        emit editRequested(index);
        return true;
    }
    if (hit(deleteButtonRect(option.rect))) {
        emit deleteRequested(index);
        return true;
    }
    return false;
}

bool KVKeyRow::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                         const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip) {
        const auto show = [&](const QString &text) {
            QToolTip::showText(event->globalPos(), text, view);
            return true;
        };
        if (editButtonRect(option.rect).contains(event->pos()))
            return show(QStringLiteral("View / Edit value"));
        if (deleteButtonRect(option.rect).contains(event->pos()))
            return show(QStringLiteral("Delete key"));
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
