/*
 * Feeds a page of Worker scripts to a list view and paints each one as a row or a grid card.
 * setScripts() swaps the whole list, the view then asks data() for text by role, and paint() reads
 * the name through the display role and the modified line through the user role, so those two
 * roles tie the model to its delegate. scriptAt() returns the stored script, not the display text.
 */
#include "views/workers/WorkerScriptsModel.h"

#include "config/DesignSystem.h"
#include "models/HiddenCharacters.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/DisplayFormat.h"
#include "views/components/KeyboardFocusRing.h"
#include "views/components/PlainText.h"
#include "views/components/ElidedName.h"

#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>

// Goes through a full model reset, so an attached view loses its selection and current item even
// if most rows are the same. WorkersView::refresh() compares the lists first for that reason.
void WorkerScriptsModel::setScripts(QList<WorkerScript> scripts)
{
    beginResetModel();
    m_scripts = std::move(scripts);
    endResetModel();
}

int WorkerScriptsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_scripts.size());
}

QVariant WorkerScriptsModel::data(const QModelIndex &index, int role) const
{
    // A row past the end gives an empty value here, because at() requires an index in range.
    if (!index.isValid() || index.row() >= m_scripts.size())
        return {};
    const WorkerScript &script = m_scripts.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return shownRowText(script.id);
    case Qt::ToolTipRole:
        return plainToolTip(shownName(script.id));
    case Qt::UserRole:
        return modifiedLine(script);
    default:
        return {};
    }
}

QString WorkerScriptsModel::modifiedLine(const WorkerScript &script)
{
    if (!script.modifiedOn)
        return QStringLiteral("Modified N/A");
    const QString &text = *script.modifiedOn;
    // Only the form with fractional seconds reads as a date.
    static const QRegularExpression withFraction(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d+(Z|[+-]\d{2}:\d{2})$)"));
    // The pattern checks the shape, not the calendar. "2024-05-01T10:00:00Z" has no fraction and
    // is shown as sent; a month of 13 with a fraction matches, but fails isValid() and is shown as
    // sent too.
    if (withFraction.match(text).hasMatch()) {
        const QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (when.isValid())
            return QStringLiteral("Modified ") + DisplayFormat::mediumDateTime(when);
    }
    return QStringLiteral("Modified ") + text;
}

WorkerScriptDelegate::WorkerScriptDelegate(Kind kind, QObject *parent) : QStyledItemDelegate(parent), m_kind(kind) {}

QSize WorkerScriptDelegate::cellSize(int viewportWidth)
{
    constexpr int minimum = 220;
    constexpr int spacing = 12;
    // Fits as many columns of at least 232 pixels (220 plus 12) as it can and shares the width
    // among them. A viewport of 700 leaves 688, so 2 columns of 344; one of 200 is raised to 232
    // and still gets one column.
    const int usable = std::max(minimum + spacing, viewportWidth - spacing);
    const int columns = std::max(1, usable / (minimum + spacing));
    return {usable / columns, 76 + spacing};
}

QSize WorkerScriptDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    if (m_kind == Kind::card)
        return cellSize(option.rect.width());
    return {option.rect.width(), 50};
}

void WorkerScriptDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const UserPreferencesService &prefs = UserPreferencesService::shared();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QRect area = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = (option.state & QStyle::State_HasFocus) && KeyboardFocusRing::hasKeyboardFocus(option.widget);
    if (m_kind == Kind::card) {
        // The gap between cards lies inside the cell: 6 pixels on each side turn the 88 pixel cell
        // height into a 76 pixel card.
        area = area.adjusted(6, 6, -6, -6);
        QPainterPath card;
        // The half pixel inset puts the one pixel outline on pixel centres, so its straight edges
        // stay sharp under antialiasing.
        card.addRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p->fillPath(card, DesignSystem::color(DesignSystem::Color::controlBackground));
        p->setPen(QPen(selected || focused ? prefs.getPrimaryColor() : DesignSystem::color(DesignSystem::Color::separator), 1));
        p->drawPath(card);
        area = area.adjusted(12, 0, -12, 0);
    } else {
        if (selected || focused)
            p->fillRect(area, DesignSystem::color(DesignSystem::Color::blue, 0.12));
        area = area.adjusted(16, 4, -16, -4);
    }
    const int badge = m_kind == Kind::card ? 36 : 34;
    // QRect::center() rounds down for even sizes, hence the + 1: in a card 76 high the centre is
    // 37, so the 36 pixel badge starts at 20 and leaves 20 below.
    const QRect badgeRect(area.left(), area.center().y() - badge / 2 + 1, badge, badge);
    QPainterPath path;
    path.addRoundedRect(QRectF(badgeRect), 8, 8);
    p->fillPath(path, prefs.getPrimaryColor());
    const QPixmap bolt = Symbols::pixmap(QStringLiteral("bolt.fill"), 16, Qt::white, p->device()->devicePixelRatioF());
    p->drawPixmap(QRect(badgeRect.center().x() - 7, badgeRect.center().y() - 7, 16, 16), bolt);

    const QRect textRect(badgeRect.right() + 12, area.top(), area.right() - badgeRect.right() - 12, area.height());
    const QFont titleFont = m_kind == Kind::card ? prefs.getSemiboldFont(14) : prefs.getFont(14);
    const QFont subFont = prefs.getFont(m_kind == Kind::card ? 11 : 10);
    const QFontMetrics tm(titleFont);
    const QFontMetrics sm(subFont);
    // Title, a gap of 2 and subtitle are centred as one block, so the text stays in the middle
    // when the preferred font changes its height.
    const int total = tm.height() + 2 + sm.height();
    const int top = textRect.center().y() - total / 2;
    p->setFont(titleFont);
    p->setPen(DesignSystem::color(DesignSystem::Color::primaryLabel));
    p->drawText(QRect(textRect.left(), top, textRect.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                elidedName(tm, index.data(Qt::DisplayRole).toString(), textRect.width()));
    p->setFont(subFont);
    p->setPen(DesignSystem::color(DesignSystem::Color::secondaryLabel));
    p->drawText(QRect(textRect.left(), top + tm.height() + 2, textRect.width(), sm.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                elidedServerText(sm, index.data(Qt::UserRole).toString(), textRect.width(), Qt::ElideRight));
    if (m_kind == Kind::row) {
        p->setPen(QPen(DesignSystem::color(DesignSystem::Color::separator), 1));
        // Uses the full option.rect, not the inset area, so the separator sits on the last pixel
        // line of the row.
        p->drawLine(option.rect.left() + 16, option.rect.bottom(), option.rect.right() - 16, option.rect.bottom());
    }
    p->restore();
}
