/*
 * Builds the sidebar's brand header and a list of sections, and reports which section is open. Two
 * states are kept apart in the list's selection model: the selection is the open page, the current
 * index is where the keyboard stands. Arrow keys move only the current index; a click, Return or
 * Space changes the selection, which is what emits selectionChanged. A selection set from code
 * through setSelectedItem is held back by m_updating, so the caller gets no echo of its own
 * change. The delegate reads the section from each row's ItemRole and takes its colours at paint
 * time.
 */
#include "views/shell/SidebarNavList.h"

#include "config/DesignSystem.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "views/components/BrandIconView.h"
#include "views/components/KeyboardFocusRing.h"
#include "views/components/KitLabel.h"
#include "views/components/PressInPlace.h"
#include "views/components/SeparatorLine.h"

#include <QFrame>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Holds the section as an int. The constructor writes it; the delegate and selectedItem cast it
// back.
constexpr int ItemRole = Qt::UserRole + 1;

// One section row: the icon and the title, a tinted rounded background when selected, a faint one
// when hovered.
class SidebarNavRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {180, 30}; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto item = SidebarItem(index.data(ItemRole).toInt());
        const bool selected = option.state & QStyle::State_Selected;
        const bool hovered = option.state & QStyle::State_MouseOver;
        const QColor primary = UserPreferencesService::shared().getPrimaryColor();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // One pixel is left free above and below, so a 30 pixel row paints a 28 pixel background
        // and neighbours stay 2 pixels apart.
        const QRectF row = QRectF(option.rect).adjusted(0, 1, 0, -1);
        QPainterPath background;
        background.addRoundedRect(row, 8, 8);
        if (selected)
            painter->fillPath(background, DesignSystem::withOpacity(primary, 0.15));
        else if (hovered)
            painter->fillPath(background, DesignSystem::color(DesignSystem::Color::primaryLabel, 0.06));

        const QColor iconColor = selected ? primary : DesignSystem::color(DesignSystem::Color::secondaryLabel);
        // The 14 pixel icon is centred in a 20 pixel column that starts 8 pixels in: 3 pixels
        // remain on either side, and 7 is half its height.
        const QRect icon(int(row.left()) + 8 + 3, int(row.center().y()) - 7, 14, 14);
        painter->drawPixmap(icon, Symbols::pixmap(sidebarIcon(item), 14, iconColor, painter->device()->devicePixelRatioF()));
        painter->setFont(DesignSystem::systemFont(13, selected ? QFont::DemiBold : QFont::Normal));
        painter->setPen(DesignSystem::color(DesignSystem::Color::primaryLabel));
        // The title starts at 36: the 8 pixel inset, the 20 pixel icon column and a gap of 8. The
        // 4 pixels on the right keep it off the edge.
        painter->drawText(row.adjusted(8 + 20 + 8, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, sidebarTitle(item));
        // The row the arrows stand on, while the keyboard is in the list.
        const auto *list = qobject_cast<const QAbstractItemView *>(option.widget);
        if (list && list->currentIndex() == index && KeyboardFocusRing::hasKeyboardFocus(list)) {
            painter->setPen(QPen(DesignSystem::Brand::accent(), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(row.adjusted(1, 1, -1, -1), 7, 7);
        }
        painter->restore();
    }
};

} // namespace

SidebarNavList::SidebarNavList(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 0);
    column->setSpacing(0);

    auto *brandRow = new QHBoxLayout;
    brandRow->setContentsMargins(4, 8, 4, 12);
    brandRow->setSpacing(10);
    brandRow->addWidget(new BrandIconView(32, 8));
    auto *name = new KitLabel(QStringLiteral("Larkspan"));
    name->setSystemFont(15, QFont::Bold);
    name->setRole(DesignSystem::Color::primaryLabel);
    brandRow->addWidget(name);
    brandRow->addStretch(1);
    column->addLayout(brandRow);
    column->addWidget(separatorLine());
    column->addSpacing(6);
    auto *caption = new KitLabel(QStringLiteral("Navigation"));
    QFont captionFont = DesignSystem::systemFont(10, QFont::DemiBold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    caption->setFont(captionFont);
    caption->setRole(DesignSystem::Color::secondaryLabel);
    caption->setContentsMargins(4, 0, 4, 4);
    column->addWidget(caption);

    m_model = new QStandardItemModel(this);
    // Rows are appended in the order of allSidebarItems, and setSelectedItem and rowRect count on
    // a section's number being its row. Sorting or filtering this model would break both.
    for (SidebarItem item : allSidebarItems()) {
        auto *row = new QStandardItem(sidebarTitle(item));
        row->setData(int(item), ItemRole);
        row->setEditable(false);
        m_model->appendRow(row);
    }
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("sidebarList"));
    keepItemsInPlaceOnPress(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SidebarNavRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // The keyboard reaches every page from here: the arrows move to a row, Return or Space opens it.
    m_list->setFocusPolicy(Qt::TabFocus); // Tab reaches it; a click leaves the keyboard where it was
    // The delegate draws the ring around the current row itself, so the list as a whole is flagged
    // as marking its own focus.
    m_list->setProperty("marksOwnFocus", true);
    m_list->installEventFilter(this);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_list, 1);

    // Fires for clicks, for the keys handled in eventFilter and for a cleared selection, where
    // selectedItem gives no value. Arrow moves use NoUpdate and therefore never get here.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_updating)
            emit selectionChanged(selectedItem());
    });
    // The accent colour is read on every paint, so repainting the viewport is enough to show a
    // changed preference.
    connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, m_list->viewport(),
            qOverload<>(&QWidget::update));
}

bool SidebarNavList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_list)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn: {
        // The keyboard starts on the page shown, else on the first row.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason) {
            const QModelIndexList selected = m_list->selectionModel()->selectedRows();
            const QModelIndex start = selected.isEmpty() ? m_model->index(0, 0) : selected.first();
            // NoUpdate moves the keyboard position without touching the selection; otherwise
            // tabbing into the list could open a page.
            m_list->selectionModel()->setCurrentIndex(start, QItemSelectionModel::NoUpdate);
        }
        m_list->viewport()->update();
        break;
    }
    case QEvent::FocusOut:
        // The ring depends on focus, so the rows are painted again when focus leaves, just as when
        // it arrives.
        m_list->viewport()->update();
        break;
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keys held with Shift, Ctrl or Alt are left to the list. The keypad modifier is let
        // through because Enter and the arrows on the numeric pad carry it.
        if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier)
            break;
        const int rows = m_model->rowCount();
        const QModelIndex current = m_list->currentIndex();
        // Without a current row the count starts at -1, so Down gives 0, and Up gives max(-2, 0),
        // also 0. On the last of ten rows Down stays at 9: the ends do not wrap.
        int row = current.isValid() ? current.row() : -1;
        switch (key->key()) {
        case Qt::Key_Up:
            row = std::max(row - 1, 0);
            break;
        case Qt::Key_Down:
            row = std::min(row + 1, rows - 1);
            break;
        case Qt::Key_Home:
            row = 0;
            break;
        case Qt::Key_End:
            row = rows - 1;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Opens the row, as a click does.
            if (current.isValid())
                m_list->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
            // Consumed even when there is no current row, so that the list does not act on the
            // same key a second time.
            return true;
        default:
            return QWidget::eventFilter(watched, event);
        }
        // Moving does not open: the page changes only on Return.
        m_list->selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
        m_list->viewport()->update();
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

std::optional<SidebarItem> SidebarNavList::selectedItem() const
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    return SidebarItem(rows.first().data(ItemRole).toInt());
}

void SidebarNavList::setSelectedItem(std::optional<SidebarItem> item)
{
    // Also covers the case where nothing is selected and nothing is asked for, since two empty
    // optionals compare equal.
    if (selectedItem() == item)
        return;
    // The selection model signals during the calls below, before they return, so a flag set just
    // around them is enough to silence the handler.
    m_updating = true;
    if (item)
        m_list->selectionModel()->select(m_model->index(int(*item), 0), QItemSelectionModel::ClearAndSelect);
    else
        m_list->selectionModel()->clearSelection();
    m_updating = false;
}

QRect SidebarNavList::rowRect(SidebarItem item) const
{
    // In the coordinates of the list's viewport, not of this widget.
    return m_list->visualRect(m_model->index(int(item), 0));
}
